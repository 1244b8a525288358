#include "formfile/writer.h"

#include <QList>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <iterator>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace formfile {

namespace {

struct Edit
{
    Span span; // replaced bytes; empty for an insertion
    QByteArray text;
};

// Changes one string value. Only the "+"-joined segments that hold the change
// are written anew, so a caption that gains or loses an "&" keeps the shape it
// had in the file.
Edit EditString(const FormFile &file, const Value &value, const QString &old,
                const QString &caption)
{
    const std::vector<StringSegment> segments = file.Segments(value);
    std::vector<qsizetype> segmentStart; // first unit of each segment
    qsizetype units = 0;
    for (const StringSegment &segment : segments) {
        segmentStart.push_back(units);
        units += file.Text(segment.span).size();
    }
    const qsizetype oldSize = old.size();
    qsizetype prefix = 0;
    while (prefix < oldSize && prefix < caption.size() && old[prefix] == caption[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < oldSize - prefix && suffix < caption.size() - prefix
           && old[oldSize - 1 - suffix] == caption[caption.size() - 1 - suffix])
        ++suffix;
    // The changed units of the old text, [first, last]. An insertion joins the
    // segment of the unit after it: an "&" belongs with the letter it marks.
    qsizetype firstUnit = prefix;
    qsizetype lastUnit = oldSize - suffix - 1;
    if (lastUnit < firstUnit)
        firstUnit = lastUnit = prefix < oldSize ? prefix : qMax<qsizetype>(prefix - 1, 0);
    auto segmentOf = [&](qsizetype unit) {
        const auto next = std::upper_bound(segmentStart.begin(), segmentStart.end(), unit);
        return qsizetype(next - segmentStart.begin()) - 1;
    };
    qsizetype first = segmentOf(firstUnit);
    qsizetype last = segmentOf(lastUnit);
    // Segments that decode to nothing sit between the changed ones' neighbours;
    // an empty old text is written anew whole.
    if (oldSize == 0) {
        first = 0;
        last = qsizetype(segments.size()) - 1;
    }
    const qsizetype keptBefore = segmentStart[first];
    const qsizetype keptAfter
        = last + 1 < qsizetype(segmentStart.size()) ? oldSize - segmentStart[last + 1] : 0;
    const QStringView middle
        = QStringView(caption).mid(keptBefore, caption.size() - keptBefore - keptAfter);
    return {{segments[first].span.begin, segments[last].span.end},
            EncodeString(file.encoding, middle)};
}

// A new "Caption = …" line (or another property's) for an object that had
// none, after its last property, indented as its properties are.
Edit InsertProperty(const FormFile &file, const Object &object, std::string_view property,
                    const QByteArray &value)
{
    const QByteArray &bytes = file.bytes;
    auto lineStart = [&](qsizetype offset) {
        while (offset > 0 && bytes[offset - 1] != '\n' && bytes[offset - 1] != '\r')
            --offset;
        return offset;
    };
    QByteArray indent;
    const PropertyPlaces places = PlacesOf(file, object);
    const bool none = places.firstBegin < 0;
    const qsizetype from = lineStart(none ? object.begin : places.firstBegin);
    for (qsizetype i = from; i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t'); ++i)
        indent += bytes[i];
    if (none)
        indent += "  ";
    // A line of its own right after the last property's value (or the header),
    // so it stays inside the object even where "end" shares that line.
    const qsizetype at = places.end;
    return {{at, at},
            file.LineEnding() + indent + QByteArray(property.data(), qsizetype(property.size()))
                + " = " + value};
}

std::optional<QString> SystemError(const QString &what)
{
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
}

std::optional<QString> ChangedOnDisk()
{
    return QStringLiteral("the file has changed on disk since it was read; nothing was saved");
}

// Whether a file is the one looked at before, as it was: the same file, not
// written, not changed in its permissions, owner, links or attributes.
bool SameFile(const struct stat &before, const struct stat &after)
{
    return before.st_dev == after.st_dev && before.st_ino == after.st_ino
        && before.st_size == after.st_size && before.st_mtim.tv_sec == after.st_mtim.tv_sec
        && before.st_mtim.tv_nsec == after.st_mtim.tv_nsec
        && before.st_ctim.tv_sec == after.st_ctim.tv_sec
        && before.st_ctim.tv_nsec == after.st_ctim.tv_nsec;
}

// The temporary a save writes beside the form: a short name whatever the form's
// is, known as ours by its start, so one left by a killed save can be found.
constexpr char TemporaryStart[] = ".quellmar-";
constexpr size_t TemporaryNameSize = sizeof(TemporaryStart) - 1 + 6; // mkstemp's XXXXXX
// A running save holds a lock on its temporary and keeps writing it; one that
// is unlocked and untouched for this long belongs to no running save (the lock
// follows the name's making within a moment).
constexpr time_t StaleSeconds = 10;

void RemoveStaleTemporaries(const QByteArray &folder)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir);
    const time_t now = ::time(nullptr);
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strlen(name) != TemporaryNameSize
            || std::strncmp(name, TemporaryStart, sizeof(TemporaryStart) - 1) != 0)
            continue;
        struct stat named;
        if (::fstatat(dirFd, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)
            || named.st_uid != ::geteuid() || named.st_nlink != 1
            || now - named.st_mtime < StaleSeconds)
            continue;
        const int fd = ::openat(dirFd, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0
            && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
            ::unlinkat(dirFd, name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

// The temporary being written, for the handler of the signals that end the
// program: it is removed before the program ends. Kept in static storage, as a
// signal handler may touch nothing else.
constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
char pendingPath[PATH_MAX];
volatile sig_atomic_t pendingSet = 0;
struct sigaction previousActions[std::size(EndingSignals)];
bool handlerInstalled[std::size(EndingSignals)];

void RemovePendingAndEnd(int signal)
{
    const int savedErrno = errno;
    if (pendingSet) {
        ::unlink(pendingPath);
        pendingSet = 0;
    }
    // What the signal did before now does it: by default, end the program.
    for (size_t i = 0; i < std::size(EndingSignals); ++i) {
        if (EndingSignals[i] == signal)
            ::sigaction(signal, &previousActions[i], nullptr);
    }
    ::raise(signal);
    errno = savedErrno;
}

// A new file in the folder, locked and removed again unless renamed; removed as
// well if a signal ends the program meanwhile.
struct Temporary
{
    explicit Temporary(const QByteArray &folder)
    {
        path = folder + (folder.endsWith('/') ? "" : "/") + TemporaryStart + "XXXXXX";
        if (size_t(path.size()) >= sizeof(pendingPath)) {
            errno = ENAMETOOLONG;
            return;
        }
        // No signal between the name's making and its handler's knowing it.
        sigset_t ending, before;
        sigemptyset(&ending);
        for (const int signal : EndingSignals)
            sigaddset(&ending, signal);
        ::pthread_sigmask(SIG_BLOCK, &ending, &before);
        fd = ::mkostemp(path.data(), O_CLOEXEC);
        const int savedErrno = errno;
        if (fd >= 0) {
            ::flock(fd, LOCK_EX | LOCK_NB);
            std::memcpy(pendingPath, path.constData(), size_t(path.size()) + 1);
            pendingSet = 1;
            for (size_t i = 0; i < std::size(EndingSignals); ++i) {
                struct sigaction current;
                handlerInstalled[i] = false;
                // An ignored signal stays ignored: it ends nothing (nohup).
                if (::sigaction(EndingSignals[i], nullptr, &current) != 0
                    || current.sa_handler == SIG_IGN)
                    continue;
                struct sigaction action = {};
                action.sa_handler = RemovePendingAndEnd;
                sigemptyset(&action.sa_mask);
                handlerInstalled[i]
                    = ::sigaction(EndingSignals[i], &action, &previousActions[i]) == 0;
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        errno = savedErrno;
    }
    ~Temporary()
    {
        const int savedErrno = errno;
        if (fd >= 0)
            ::close(fd);
        if (pendingSet && !renamed)
            ::unlink(path.constData());
        pendingSet = 0;
        for (size_t i = 0; i < std::size(EndingSignals); ++i) {
            if (handlerInstalled[i])
                ::sigaction(EndingSignals[i], &previousActions[i], nullptr);
            handlerInstalled[i] = false;
        }
        errno = savedErrno;
    }
    bool Close()
    {
        const int result = ::close(fd);
        fd = -1;
        return result == 0;
    }
    void Renamed()
    {
        renamed = true;
        pendingSet = 0;
    }

    QByteArray path;
    int fd = -1;
    bool renamed = false;
};

// An attribute list as the system gives it: names, each ended by a NUL.
// Empty where the file system keeps no attributes.
std::optional<QByteArray> AttributeNames(const std::function<ssize_t(char *, size_t)> &list)
{
    QByteArray names;
    for (;;) {
        const ssize_t size = list(nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP ? std::optional<QByteArray>(QByteArray()) : std::nullopt;
        names.resize(size);
        const ssize_t got = list(names.data(), size_t(names.size()));
        if (got >= 0) {
            names.resize(got);
            return names;
        }
        if (errno != ERANGE)
            return std::nullopt;
    }
}

std::optional<QByteArray> AttributeValue(const std::function<ssize_t(char *, size_t)> &get)
{
    QByteArray value;
    for (;;) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0)
            return std::nullopt;
        value.resize(size);
        const ssize_t got = get(value.data(), size_t(value.size()));
        if (got >= 0) {
            value.resize(got);
            return value;
        }
        if (errno != ERANGE)
            return std::nullopt;
    }
}

QList<QByteArray> SplitNames(const QByteArray &names)
{
    QList<QByteArray> split = names.split('\0');
    split.removeAll(QByteArray());
    return split;
}

// Gives the new file exactly the extended attributes of the original, its
// access list (system.posix_acl_access) among them; what the new file got by
// itself, such as a folder's default access list, goes. On failure, why: the
// file is then not replaced, rather than saved with other rights.
std::optional<QString> CopyAttributes(const QByteArray &from, int to)
{
    auto failed = [](const QString &what, const QByteArray &name,
                     const QString &why = QStringLiteral("which a new file would lose")) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        return QStringLiteral("cannot %1 the extended attribute %2 (%3), %4; nothing was saved")
            .arg(what, QString::fromUtf8(name), reason, why);
    };
    const std::optional<QByteArray> names = AttributeNames(
        [&](char *list, size_t size) { return ::listxattr(from.constData(), list, size); });
    if (!names)
        return failed(QStringLiteral("list"), "names");
    const QList<QByteArray> originalNames = SplitNames(*names);
    for (const QByteArray &name : originalNames) {
        const std::optional<QByteArray> value = AttributeValue([&](char *data, size_t size) {
            return ::getxattr(from.constData(), name.constData(), data, size);
        });
        if (!value) {
            if (errno == ENODATA)
                continue; // gone since it was listed
            return failed(QStringLiteral("read"), name);
        }
        const std::optional<QByteArray> had = AttributeValue(
            [&](char *data, size_t size) { return ::fgetxattr(to, name.constData(), data, size); });
        if (had == value)
            continue;
        if (::fsetxattr(to, name.constData(), value->constData(), size_t(value->size()), 0) != 0)
            return failed(QStringLiteral("copy"), name);
    }
    const std::optional<QByteArray> own
        = AttributeNames([&](char *list, size_t size) { return ::flistxattr(to, list, size); });
    if (!own)
        return SystemError(QStringLiteral("cannot list the new file's extended attributes"));
    for (const QByteArray &name : SplitNames(*own)) {
        if (!originalNames.contains(name) && ::fremovexattr(to, name.constData()) != 0
            && errno != ENODATA)
            return failed(QStringLiteral("remove"), name,
                          QStringLiteral("which the new file got and the original lacks"));
    }
    return std::nullopt;
}

} // namespace

bool WriteAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

Rewritten Rewrite(const FormFile &file, const std::vector<CaptionRow> &rows,
                  const std::vector<QString> &captions)
{
    Rewritten result;
    std::vector<Edit> edits;
    for (size_t i = 0; i < rows.size() && i < captions.size(); ++i) {
        const CaptionRow &row = rows[i];
        if (row.caption == captions[i])
            continue;
        ++result.changed;
        if (row.site.value && row.site.value->kind == Value::Kind::String)
            edits.push_back(EditString(file, *row.site.value, row.caption, captions[i]));
        else if (row.site.value)
            edits.push_back({row.site.value->span, EncodeString(file.encoding, captions[i])});
        else
            edits.push_back(InsertProperty(file, *row.site.object, row.site.Property(),
                                           EncodeString(file.encoding, captions[i])));
        // A button panel's button shows a caption of its own only when told so.
        if (!row.site.OwnCaptionFlag().empty()) {
            const Property *flag = row.site.object->Find(row.site.OwnCaptionFlag());
            if (!flag)
                edits.push_back(
                    InsertProperty(file, *row.site.object, row.site.OwnCaptionFlag(), "False"));
            else if (file.bytes
                         .mid(flag->value.span.begin, flag->value.span.end - flag->value.span.begin)
                         .compare("False", Qt::CaseInsensitive)
                     != 0)
                edits.push_back({flag->value.span, "False"});
        }
    }
    // Insertions at one place stay in the order they were made.
    std::stable_sort(edits.begin(), edits.end(),
                     [](const Edit &a, const Edit &b) { return a.span.begin < b.span.begin; });

    const QByteArray &bytes = file.bytes;
    qsizetype size = bytes.size();
    for (const Edit &edit : edits)
        size += edit.text.size() - (edit.span.end - edit.span.begin);
    result.bytes.reserve(size);
    qsizetype at = 0;
    for (const Edit &edit : edits) {
        result.bytes.append(bytes.constData() + at, edit.span.begin - at);
        result.bytes.append(edit.text);
        at = edit.span.end;
    }
    result.bytes.append(bytes.constData() + at, bytes.size() - at);

    // Proof before anything is saved: the new text reads back as the new captions.
    if (result.changed > 0) {
        auto reread = Parse(file.path, result.bytes, file.encoding, Keep::Captions);
        if (auto *error = std::get_if<FormError>(&reread)) {
            result.error
                = QStringLiteral("the changed file would not read back (%1)").arg(error->Text());
            return result;
        }
        const std::vector<CaptionRow> after = WalkCaptions(std::get<FormFile>(reread));
        bool same = after.size() == rows.size();
        for (size_t i = 0; same && i < after.size(); ++i)
            same = after[i].caption == (i < captions.size() ? captions[i] : rows[i].caption);
        if (!same)
            result.error
                = QStringLiteral("the changed file would not read back as the new captions");
    }
    return result;
}

Rewritten Rewrite(const FormFile &file, const FormWalk &walk,
                  const std::vector<CaptionChange> &changes)
{
    Rewritten result;
    // Each edit and what its new text must read back as: a string of the new
    // caption (its whole value, from `value`), or the identifier False.
    struct Proved
    {
        Edit edit;
        Span value; // the whole old value; for an insertion, empty at its place
        qsizetype valueInText = -1; // for an insertion: where the value starts in its text
        std::optional<QString> caption; // none for a flag
    };
    std::vector<Proved> edits;
    std::vector<const Value *> edited; // values given a new text
    std::vector<const Object *> givenCaption; // objects given a Caption property
    std::vector<bool> changedRow(walk.rows.size());
    for (const CaptionChange &change : changes) {
        if (change.row >= walk.rows.size())
            continue;
        const CaptionSite site = walk.rows[change.row].Site(file);
        const QString old = CaptionOf(file, site);
        if (old == change.caption)
            continue;
        ++result.changed;
        changedRow[change.row] = true;
        // A menu item whose caption is "-" is a separator, which the walk
        // leaves out with its submenu: the rows would no longer be these.
        if (change.caption == QLatin1String("-") && site.object->ClassName() == "TMenuItem") {
            result.error
                = QStringLiteral("the changed file would not read back as the new captions");
            return result;
        }
        if (site.value) {
            edited.push_back(site.value);
            Edit edit = site.value->kind == Value::Kind::String
                ? EditString(file, *site.value, old, change.caption)
                : Edit {site.value->span, EncodeString(file.encoding, change.caption)};
            edits.push_back({std::move(edit), site.value->span, -1, change.caption});
        } else {
            const QByteArray value = EncodeString(file.encoding, change.caption);
            Edit edit = InsertProperty(file, *site.object, site.Property(), value);
            const qsizetype valueInText = edit.text.size() - value.size();
            if (!site.button)
                givenCaption.push_back(site.object);
            edits.push_back({std::move(edit), {}, valueInText, change.caption});
            edits.back().value = edits.back().edit.span;
        }
        // A button panel's button shows a caption of its own only when told so.
        if (!site.OwnCaptionFlag().empty()) {
            const Property *flag = site.object->Find(site.OwnCaptionFlag());
            if (!flag) {
                Edit edit = InsertProperty(file, *site.object, site.OwnCaptionFlag(), "False");
                const qsizetype valueInText = edit.text.size() - 5;
                edits.push_back({std::move(edit), {}, valueInText, std::nullopt});
                edits.back().value = edits.back().edit.span;
            } else if (file.bytes
                           .mid(flag->value.span.begin,
                                flag->value.span.end - flag->value.span.begin)
                           .compare("False", Qt::CaseInsensitive)
                       != 0) {
                edits.push_back({{flag->value.span, "False"}, flag->value.span, -1, std::nullopt});
            }
        }
    }
    if (edits.empty()) {
        result.bytes = file.bytes; // shared, not copied
        return result;
    }
    auto refuse = [&] {
        result.bytes.clear();
        result.error = QStringLiteral("the changed file would not read back as the new captions");
        return result;
    };
    // The walk reads a caption from another object's Caption only through an
    // Action link: a row that is not changed must not read an edited value, nor
    // be linked to an object that is given a Caption.
    std::sort(edited.begin(), edited.end());
    std::sort(givenCaption.begin(), givenCaption.end());
    for (size_t i = 0; i < walk.rows.size(); ++i) {
        const CaptionSite site = walk.rows[i].Site(file);
        if (changedRow[i])
            continue;
        if (site.text && std::binary_search(edited.begin(), edited.end(), site.text))
            return refuse();
        if (!givenCaption.empty() && !site.value && !site.button) {
            const Property *link = site.object->Find("Action");
            if (!link || link->value.kind != Value::Kind::Identifier)
                continue;
            const std::string_view name(file.bytes.constData() + link->value.span.begin,
                                        size_t(link->value.span.end - link->value.span.begin));
            for (const Object *object : givenCaption) {
                if (object->Name() == name)
                    return refuse();
            }
        }
    }

    // Insertions at one place stay in the order they were made.
    std::stable_sort(edits.begin(), edits.end(), [](const Proved &a, const Proved &b) {
        return a.edit.span.begin < b.edit.span.begin;
    });
    const QByteArray &bytes = file.bytes;
    qsizetype size = bytes.size();
    for (size_t i = 0; i < edits.size(); ++i) {
        const Edit &edit = edits[i].edit;
        // Two edits of one place would write over each other.
        if (i > 0 && edit.span.begin < edits[i - 1].edit.span.end)
            return refuse();
        size += edit.text.size() - (edit.span.end - edit.span.begin);
    }
    result.bytes.reserve(size);
    std::vector<qsizetype> newBegin; // where each edit's text starts in the new bytes
    newBegin.reserve(edits.size());
    qsizetype at = 0;
    for (const Proved &proved : edits) {
        result.bytes.append(bytes.constData() + at, proved.edit.span.begin - at);
        newBegin.push_back(result.bytes.size());
        result.bytes.append(proved.edit.text);
        at = proved.edit.span.end;
    }
    result.bytes.append(bytes.constData() + at, bytes.size() - at);

    // Proof before anything is saved, without reading the file again: every
    // other byte is as it was, so the reader reads every other token as before,
    // provided each new text is read back as one value of the kind it must be,
    // ending where it ends (a "#9" before a digit would not), and decodes to the
    // new caption.
    FormFile changed;
    changed.bytes = result.bytes;
    changed.encoding = file.encoding;
    changed.bodyBegin = file.bodyBegin;
    // How far the edits before each one move the text after them.
    std::vector<qsizetype> shift(edits.size() + 1, 0);
    for (size_t i = 0; i < edits.size(); ++i)
        shift[i + 1] = shift[i] + edits[i].edit.text.size()
            - (edits[i].edit.span.end - edits[i].edit.span.begin);
    for (size_t i = 0; i < edits.size(); ++i) {
        const Proved &proved = edits[i];
        Span value;
        if (proved.valueInText >= 0) {
            value = {newBegin[i] + proved.valueInText, newBegin[i] + proved.edit.text.size()};
        } else {
            // A value's edit lies within it: its start is moved only by edits
            // before it, which come before this one.
            value = {proved.value.begin + shift[i], 0};
            size_t last = i;
            while (last + 1 < edits.size() && edits[last + 1].edit.span.end <= proved.value.end
                   && edits[last + 1].edit.span.begin < proved.value.end)
                ++last;
            value.end = proved.value.end + shift[last + 1];
        }
        const std::optional<ValueAt> read = ReadValueAt(result.bytes, value.begin);
        const Value::Kind kind = proved.caption ? Value::Kind::String : Value::Kind::Identifier;
        if (!read || read->kind != kind || read->end != value.end)
            return refuse();
        if (proved.caption && changed.Text(value) != *proved.caption)
            return refuse();
    }
    return result;
}

std::optional<QString> Save(const FormFile &file, const QByteArray &bytes)
{
    // Write through a link to the file it names, so the link stays a link.
    char *resolved = ::realpath(file.nativePath.constData(), nullptr);
    if (!resolved) {
        if (errno == ENOENT)
            return QStringLiteral("the file is gone; nothing was saved");
        return SystemError(QStringLiteral("cannot find the file"));
    }
    const QByteArray target(resolved);
    ::free(resolved);
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash > 0 ? target.left(slash) : QByteArray("/");

    // Compared as it is read, here and at the last look: a large form is not
    // held twice.
    bool same = false;
    struct stat original;
    if (const std::optional<QString> error = CompareRegularFile(target, file.bytes, same, original))
        return QStringLiteral("the file %1; nothing was saved").arg(*error);
    if (!same)
        return ChangedOnDisk();
    // A new file renamed over the old one needs only a writable folder; what the
    // old one says of itself must hold as well, and so must what the folder says.
    if ((original.st_mode & 0222) == 0 || ::access(target.constData(), W_OK) != 0)
        return QStringLiteral("the file is read-only; nothing was saved");
    if (original.st_nlink > 1)
        return QStringLiteral(
            "the file has other names (hard links), which a new file would not keep; "
            "nothing was saved");
    struct stat folderStatus;
    if (::stat(folder.constData(), &folderStatus) == 0
        && ((folderStatus.st_mode & 0222) == 0 || ::access(folder.constData(), W_OK) != 0))
        return QStringLiteral("the file's folder is read-only; nothing was saved");

    RemoveStaleTemporaries(folder);
    Temporary temporary(folder);
    if (temporary.fd < 0)
        return SystemError(QStringLiteral("cannot create a file in the folder"));
    const int fd = temporary.fd;
    if (!WriteAll(fd, bytes))
        return SystemError(QStringLiteral("cannot write the new file"));
    // The new file must belong to whom the old one did: a group the user is in
    // can be kept, another owner only with privileges.
    if (::fchown(fd, original.st_uid, original.st_gid) != 0) {
        [[maybe_unused]] const int group = ::fchown(fd, uid_t(-1), original.st_gid);
        struct stat made;
        if (::fstat(fd, &made) != 0 || made.st_uid != original.st_uid
            || made.st_gid != original.st_gid)
            return QStringLiteral(
                "the file belongs to another user or group, which a new file cannot keep; "
                "nothing was saved");
    }
    // After the owner, which may clear the set-id bits; before the attributes,
    // whose access list is the last word on the permissions.
    if (::fchmod(fd, original.st_mode & 07777) != 0)
        return SystemError(QStringLiteral("cannot give the new file the original's permissions"));
    if (const std::optional<QString> error = CopyAttributes(target, fd))
        return error;
    if (::fsync(fd) != 0)
        return SystemError(QStringLiteral("cannot flush the new file to the disk"));
    if (!temporary.Close())
        return SystemError(QStringLiteral("cannot write the new file"));

    // The last look, as close to the rename as it can be: the very file read,
    // unchanged in what it says of itself and in every byte.
    struct stat now;
    if (const std::optional<QString> error = CompareRegularFile(target, file.bytes, same, now))
        return QStringLiteral("the file %1; nothing was saved").arg(*error);
    if (!SameFile(original, now) || !same)
        return ChangedOnDisk();
    if (::stat(target.constData(), &now) != 0 || !SameFile(original, now))
        return ChangedOnDisk();
    if (::rename(temporary.path.constData(), target.constData()) != 0)
        return SystemError(QStringLiteral("cannot replace the file"));
    temporary.Renamed();
    // The rename itself reaches the disk with the folder.
    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return std::nullopt;
}

} // namespace formfile
