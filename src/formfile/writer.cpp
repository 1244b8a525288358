#include "formfile/writer.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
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
        while (offset > 0 && bytes[offset - 1] != '\n')
            --offset;
        return offset;
    };
    QByteArray indent;
    const qsizetype from = lineStart(
        object.properties.empty() ? object.span.begin : object.properties.front().nameBegin);
    for (qsizetype i = from; i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t'); ++i)
        indent += bytes[i];
    if (object.properties.empty())
        indent += "  ";
    // A line of its own right after the last property's value (or the header),
    // so it stays inside the object even where "end" shares that line.
    const qsizetype at = object.propertiesEnd;
    return {{at, at},
            file.LineEnding() + indent + QByteArray(property.data(), qsizetype(property.size()))
                + " = " + value};
}

std::optional<QString> SystemError(const QString &what)
{
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
}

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

} // namespace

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
            edits.push_back(InsertProperty(file, *row.site.object, row.site.property,
                                           EncodeString(file.encoding, captions[i])));
        // A button panel's button shows a caption of its own only when told so.
        if (!row.site.ownCaptionFlag.empty()) {
            const Property *flag = row.site.object->Find(row.site.ownCaptionFlag);
            if (!flag)
                edits.push_back(
                    InsertProperty(file, *row.site.object, row.site.ownCaptionFlag, "False"));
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
        auto reread = Parse(file.path, result.bytes);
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

std::optional<QString> Save(const FormFile &file, const QByteArray &bytes)
{
    // Write through a link to the file it names, so the link stays a link.
    const QFileInfo info(file.path);
    const QString target = info.isSymLink() ? info.canonicalFilePath() : info.absoluteFilePath();
    if (target.isEmpty())
        return QStringLiteral("the file is gone");
    {
        QFile current(target);
        if (!current.open(QIODevice::ReadOnly))
            return QStringLiteral("cannot read the file again: %1").arg(current.errorString());
        if (current.readAll() != file.bytes)
            return QStringLiteral(
                "the file has changed on disk since it was read; nothing was saved");
    }
    const QByteArray targetPath = QFile::encodeName(target);
    struct stat original;
    if (::stat(targetPath.constData(), &original) != 0)
        return SystemError(QStringLiteral("cannot look at the file"));
    // A new file renamed over the old one needs only a writable folder; what the
    // old one says of itself must hold as well.
    if ((original.st_mode & 0222) == 0 || ::access(targetPath.constData(), W_OK) != 0)
        return QStringLiteral("the file is read-only; nothing was saved");
    if (original.st_nlink > 1)
        return QStringLiteral(
            "the file has other names (hard links), which a new file would not keep; "
            "nothing was saved");

    const QFileInfo targetInfo(target);
    QByteArray temporary = QFile::encodeName(targetInfo.absolutePath() + QLatin1String("/.")
                                             + targetInfo.fileName() + QLatin1String(".XXXXXX"));
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return SystemError(QStringLiteral("cannot create a file in the folder"));
    auto fail = [&](const QString &what) {
        std::optional<QString> error = SystemError(what);
        ::close(fd);
        ::unlink(temporary.constData());
        return error;
    };
    if (!WriteAll(fd, bytes))
        return fail(QStringLiteral("cannot write the new file"));
    // The new file must belong to whom the old one did: a group the user is in
    // can be kept, another owner only with privileges.
    if (::fchown(fd, original.st_uid, original.st_gid) != 0) {
        [[maybe_unused]] const int group = ::fchown(fd, uid_t(-1), original.st_gid);
        struct stat made;
        if (::fstat(fd, &made) != 0 || made.st_uid != original.st_uid
            || made.st_gid != original.st_gid) {
            ::close(fd);
            ::unlink(temporary.constData());
            return QStringLiteral(
                "the file belongs to another user or group, which a new file cannot keep; "
                "nothing was saved");
        }
    }
    // After the owner, which may clear the set-id bits.
    if (::fchmod(fd, original.st_mode & 07777) != 0)
        return fail(QStringLiteral("cannot give the new file the original's permissions"));
    if (::fsync(fd) != 0)
        return fail(QStringLiteral("cannot flush the new file to the disk"));
    if (::close(fd) != 0) {
        std::optional<QString> error = SystemError(QStringLiteral("cannot write the new file"));
        ::unlink(temporary.constData());
        return error;
    }
    if (::rename(temporary.constData(), targetPath.constData()) != 0) {
        std::optional<QString> error = SystemError(QStringLiteral("cannot replace the file"));
        ::unlink(temporary.constData());
        return error;
    }
    // The rename itself reaches the disk with the folder.
    const int folder
        = ::open(QFile::encodeName(targetInfo.absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return std::nullopt;
}

} // namespace formfile
