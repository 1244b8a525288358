// Writing changed captions back into a form file: each changed caption's value
// rewritten in the file's own syntax, every other byte kept, and the file
// replaced only as a whole, never half-written.
#pragma once

#include "formfile/captions.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace formfile {

// The file's bytes with the captions of the rows changed to the given ones (one
// per row, in row order). Fails, naming the reason, if the result would not
// read back as exactly those captions.
struct Rewritten
{
    QByteArray bytes;
    int changed = 0;
    QString error;
};
Rewritten Rewrite(const FormFile &file, const std::vector<CaptionRow> &rows,
                  const std::vector<QString> &captions);

// The same for the changes of some rows of a walk, proved without reading the
// new text again as a whole: each changed value must read back as the new
// caption, and no change may alter what the walk finds. Refuses, naming the
// reason, when that cannot be shown.
struct CaptionChange
{
    size_t row = 0; // from 0
    QString caption;
};
Rewritten Rewrite(const FormFile &file, const FormWalk &walk,
                  const std::vector<CaptionChange> &changes);

// Replaces the file on disk with the bytes, if it still holds what was read:
// a new file beside it, flushed to the disk, given the original's permissions,
// then renamed over it. Returns the reason on failure; the original is then
// untouched.
std::optional<QString> Save(const FormFile &file, const QByteArray &bytes);

// Writes every byte, going on after a signal interrupts; false on an error.
bool WriteAll(int fd, const QByteArray &bytes);

} // namespace formfile
