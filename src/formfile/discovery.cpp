#include "formfile/discovery.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <unordered_set>
#include <sys/stat.h>

namespace discovery {

namespace {

// Plain characters and "?" are used up in step on both sides; a star tries each place where the
// rest of the pattern could go on, by recursion. Both views must run out together for a match.
bool Matches(std::string_view pattern, std::string_view path)
{
    while (!pattern.empty()) {
        if (pattern.substr(0, 2) == "**") {
            pattern.remove_prefix(2);
            if (pattern.empty())
                return true;
            if (pattern.front() == '/') {
                // "**/": none or more whole segments.
                pattern.remove_prefix(1);
                for (size_t at = 0;; ++at) {
                    if (Matches(pattern, path.substr(at)))
                        return true;
                    at = path.find('/', at);
                    if (at == std::string_view::npos)
                        return false;
                }
            }
            // "**" inside a segment is a plain "*".
            for (size_t at = 0; at <= path.size() && (at == 0 || path[at - 1] != '/'); ++at) {
                if (Matches(pattern, path.substr(at)))
                    return true;
            }
            return false;
        }
        const char c = pattern.front();
        if (c == '*') {
            pattern.remove_prefix(1);
            for (size_t at = 0; at <= path.size(); ++at) {
                if (Matches(pattern, path.substr(at)))
                    return true;
                if (at < path.size() && path[at] == '/')
                    return false;
            }
            return false;
        }
        if (path.empty() || (c == '?' ? path.front() == '/' : c != path.front()))
            return false;
        pattern.remove_prefix(1);
        path.remove_prefix(1);
    }
    return path.empty();
}

formfile::FormError SystemError(const QByteArray &path, int error)
{
    // Folders the walk meets are shown as any path is; the reader shows files.
    return {formfile::DisplayPath(path), std::nullopt,
            QString::fromLocal8Bit(std::strerror(error))};
}

void Search(const QByteArray &folder, const QByteArray &prefix, const Excluded &excluded,
            Found &found)
{
    DIR *listing = ::opendir(folder.constData());
    if (!listing) {
        found.errors.push_back(SystemError(folder, errno));
        return;
    }
    std::vector<QByteArray> folders;
    // Most entries of a source tree are neither forms nor folders: their
    // paths are made in one buffer, and kept only for what is taken.
    QByteArray path = prefix;
    auto pathOf = [&](std::string_view name) -> const QByteArray & {
        path.resize(prefix.size());
        path.append(name.data(), qsizetype(name.size()));
        return path;
    };
    errno = 0;
    while (const dirent *entry = ::readdir(listing)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        unsigned char type = entry->d_type;
        if (type == DT_REG && !IsFormName(name))
            continue;
        if (type == DT_DIR && name.front() == '.')
            continue;
        if (type == DT_UNKNOWN || type == DT_LNK) {
            // A link counts as what it names, but a linked folder is not entered:
            // links can make a tree endless.
            struct stat own;
            if (::lstat(pathOf(name).constData(), &own) != 0)
                continue;
            if (S_ISLNK(own.st_mode)) {
                struct stat named;
                type = ::stat(path.constData(), &named) == 0 && S_ISREG(named.st_mode) ? DT_REG
                                                                                       : DT_LNK;
            } else {
                type = S_ISDIR(own.st_mode) ? DT_DIR : S_ISREG(own.st_mode) ? DT_REG : DT_UNKNOWN;
            }
        }
        if (type == DT_DIR) {
            if (name.front() != '.')
                folders.push_back(pathOf(name));
        } else if (type == DT_REG && IsFormName(name)) {
            const QByteArray &form = pathOf(name);
            if (!excluded || !excluded(form, false))
                found.forms.push_back(form);
        }
        errno = 0;
    }
    if (errno != 0)
        found.errors.push_back(SystemError(folder, errno));
    ::closedir(listing);
    for (const QByteArray &folderPath : folders) {
        if (!excluded || !excluded(folderPath, true))
            Search(folderPath, folderPath + '/', excluded, found);
    }
}

// Whether no part of a path is empty (a doubled or trailing slash), "." or "..".
bool IsPlainPath(std::string_view path)
{
    if (path.empty())
        return false;
    size_t begin = path.front() == '/' ? 1 : 0;
    while (true) {
        const size_t end = std::min(path.find('/', begin), path.size());
        const std::string_view part = path.substr(begin, end - begin);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (end == path.size())
            return true;
        begin = end + 1;
    }
}

} // namespace

bool GlobMatches(std::string_view pattern, std::string_view path)
{
    // "build/" thus becomes the segment pattern "build"; a lone "/" is left as it is.
    while (pattern.size() > 1 && pattern.back() == '/')
        pattern.remove_suffix(1);
    if (pattern.find('/') != std::string_view::npos)
        return Matches(pattern, path);
    // A segment pattern: any one segment of the path.
    for (size_t begin = 0; begin <= path.size();) {
        const size_t end = std::min(path.find('/', begin), path.size());
        if (Matches(pattern, path.substr(begin, end - begin)))
            return true;
        begin = end + 1;
    }
    return false;
}

bool IsFormName(std::string_view name)
{
    if (name.size() < 5 || name[name.size() - 4] != '.')
        return false;
    auto lower = [&](size_t fromEnd) {
        const char c = name[name.size() - fromEnd];
        return char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    };
    return (lower(3) == 'l' || lower(3) == 'd') && lower(2) == 'f' && lower(1) == 'm';
}

Found FindForms(const std::vector<QByteArray> &paths, const Excluded &excluded)
{
    Found found;
    for (const QByteArray &path : paths) {
        struct stat info;
        if (::stat(path.constData(), &info) != 0) {
            found.errors.push_back(
                errno == ENOENT ? formfile::FormError {formfile::DisplayPath(path), std::nullopt,
                                                       QStringLiteral("no such file or folder")}
                                : SystemError(path, errno));
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            if (excluded && excluded(path, true))
                continue;
            // "." lists its files by their plain names.
            const bool here = path == "." || path == "./";
            Search(path,
                   here                     ? QByteArray()
                       : path.endsWith('/') ? path
                                            : path + '/',
                   excluded, found);
        } else if (!excluded || !excluded(path, false)) {
            found.forms.push_back(path);
        }
    }
    std::sort(found.forms.begin(), found.forms.end());
    found.forms.erase(std::unique(found.forms.begin(), found.forms.end()), found.forms.end());
    // One path spells each form once: the walk of a folder meets each name
    // once, and never "." or "..".
    if (paths.size() <= 1)
        return found;
    // One file by two spellings of its path ("a.lfm" and "./a.lfm", a folder
    // named twice) is one form: its findings are told once. Names that differ
    // by a link are the user's to give, and are each told.
    std::error_code noFolder;
    const std::string here = std::filesystem::current_path(noFolder).native();
    std::unordered_set<std::string> seen;
    const auto again
        = std::remove_if(found.forms.begin(), found.forms.end(), [&](const QByteArray &path) {
              const std::string_view named(path.constData(), size_t(path.size()));
              // A path without "." or ".." parts or doubled slashes is its own
              // normal form once made absolute; most are.
              if (!noFolder && IsPlainPath(named)) {
                  std::string absolute;
                  if (named.front() != '/') {
                      absolute.reserve(here.size() + 1 + named.size());
                      absolute = here;
                      if (absolute.back() != '/')
                          absolute += '/';
                  }
                  absolute += named;
                  return !seen.insert(std::move(absolute)).second;
              }
              const std::filesystem::path spelled(path.toStdString());
              std::error_code failed;
              const std::filesystem::path absolute = std::filesystem::absolute(spelled, failed);
              return !seen.insert((failed ? spelled : absolute).lexically_normal().native()).second;
          });
    found.forms.erase(again, found.forms.end());
    return found;
}

} // namespace discovery
