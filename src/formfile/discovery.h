// Finding the form files under the paths a user names: folders searched
// recursively for .lfm and .dfm, hidden folders skipped, excludes applied, and
// every path kept as the bytes the system gave, never decoded on the way.
#pragma once

#include "formfile/formfile.h"

#include <QByteArray>
#include <functional>
#include <string_view>
#include <vector>

namespace discovery {

// A glob over a slash-separated path: "*" is any run within one segment, "?"
// one character of one, "**" any number of whole segments. A pattern without a
// slash names a segment anywhere in the path; one with a slash the path from
// its start.
bool GlobMatches(std::string_view pattern, std::string_view path);

// Whether a file name ends in .lfm or .dfm, in any case.
bool IsFormName(std::string_view name);

// Asked for every folder met on the way down (so a whole tree is left out at
// once) and for every form file, named or found.
using Excluded = std::function<bool(const QByteArray &path, bool isFolder)>;

struct Found
{
    std::vector<QByteArray> forms; // sorted by bytes, each once
    std::vector<formfile::FormError> errors; // paths that do not exist or cannot be listed
};

// Files are taken as they are named, whatever their extension; folders are
// searched.
Found FindForms(const std::vector<QByteArray> &paths, const Excluded &excluded);

} // namespace discovery
