/*
 * Reads the TOML config that governs form files, finds which one applies to a path, and edits its
 * table of controls left without a shortcut. Loading goes from bytes through the TOML parser to a
 * checked Config, or to an error with its place in the file. Finder climbs from a form's folder to
 * the nearest config and keeps what it found for each folder, so its answers point into objects it
 * owns and last as long as it does. Recording a choice looks up the governing config, edits its
 * text in place so that comments and layout survive, parses the result again as proof, and only
 * then writes. Forms are matched by their path relative to the config's folder, so both sides are
 * made absolute first.
 */
#include "formfile/config.h"

#include "formfile/discovery.h"
#include "formfile/writer.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <toml++/toml.h>
#include <unistd.h>

namespace config {

namespace {

// Used for looking the table up and for writing its header, so an edited file is read back under
// the same name.
const char NoShortcutTable[] = "no-shortcut";
const char SeverityTable[] = "severity";

formfile::FormError ErrorAt(const QByteArray &path, const toml::source_region &where,
                            const QString &message)
{
    std::optional<formfile::Location> at;
    if (where.begin.line > 0)
        at = formfile::Location {int(where.begin.line), int(where.begin.column)};
    return {formfile::DisplayPath(path), at, message};
}

// The view need not end in a null byte, so its length is passed along.
QString Text(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The parser reports bad TOML by throwing; the exception ends here and becomes an error value. On
// failure the result is empty and error is set; on success error is left alone.
std::optional<toml::table> ParseToml(const QByteArray &path, const QByteArray &text,
                                     formfile::FormError &error)
{
    try {
        return toml::parse(std::string_view(text.constData(), size_t(text.size())),
                           std::string_view(path.constData(), size_t(path.size())));
    } catch (const toml::parse_error &failure) {
        error = ErrorAt(path, failure.source(), Text(failure.description()));
        return std::nullopt;
    }
}

// Checks the whole table strictly: the first unknown key, wrong type or bad value ends it with an
// error placed at that node, and the partly filled Config is dropped.
std::variant<Config, formfile::FormError> FromTable(const QByteArray &path, const toml::table &root)
{
    Config config;
    config.path = path;
    // Kept absolute, because KeyOf and Excludes work out relative paths against it by text alone,
    // which needs both paths absolute.
    config.folder = QByteArray::fromStdString(
        std::filesystem::path(Absolute(path).toStdString()).parent_path().native());
    auto wrong = [&](const toml::node &node, const QString &message) {
        return ErrorAt(path, node.source(), message);
    };
    // Appends to into as it goes, so on an error it may hold the items before the wrong one; the
    // callers return at once and never use them.
    auto strings = [&](const toml::node &node, const QString &key,
                       std::vector<QString> &into) -> std::optional<formfile::FormError> {
        const toml::array *array = node.as_array();
        if (!array)
            return wrong(node, QStringLiteral("%1 must be a list of strings").arg(key));
        for (const toml::node &item : *array) {
            const auto *text = item.as_string();
            if (!text)
                return wrong(item, QStringLiteral("%1 must be a list of strings").arg(key));
            into.push_back(Text(text->get()));
        }
        return std::nullopt;
    };
    for (auto &&[key, node] : root) {
        const std::string_view name = key.str();
        if (name == "exclude") {
            std::vector<QString> patterns;
            if (auto error = strings(node, QStringLiteral("exclude"), patterns))
                return *error;
            for (const QString &pattern : patterns)
                config.exclude.push_back(pattern.toStdString());
        } else if (name == "scope") {
            const auto *text = node.as_string();
            if (!text || (text->get() != "pages" && text->get() != "whole-form"))
                return wrong(node, QStringLiteral("scope must be \"pages\" or \"whole-form\""));
            config.scope = Text(text->get());
        } else if (name == "encoding") {
            const auto *text = node.as_string();
            if (!text)
                return wrong(node, QStringLiteral("encoding must be a string"));
            // Refused as --encoding refuses it, here where the place is known,
            // rather than at each form it governs.
            const QString encoding = Text(text->get());
            const auto named = formfile::Encoding::ForName(encoding);
            if (const auto *error = std::get_if<QString>(&named))
                return wrong(node, *error);
            config.encoding = encoding;
        } else if (name == SeverityTable) {
            const toml::table *table = node.as_table();
            if (!table)
                return wrong(node, QStringLiteral("[severity] must be a table of rule = level"));
            for (auto &&[rule, level] : *table) {
                const QString ruleName = Text(rule.str());
                if (findings::RuleIndex(ruleName) < 0)
                    return ErrorAt(path, rule.source(),
                                   QStringLiteral("unknown rule \"%1\"").arg(ruleName));
                const auto *text = level.as_string();
                // A level that is not a string becomes an empty optional here, so it gets the same
                // message as an unknown word.
                const auto severity = text ? findings::SeverityNamed(Text(text->get()))
                                           : std::optional<findings::Severity>();
                if (!severity)
                    return wrong(level,
                                 QStringLiteral("a severity is \"off\", \"note\", \"warning\" "
                                                "or \"error\""));
                config.severities.emplace_back(ruleName, *severity);
            }
        } else if (name == NoShortcutTable) {
            const toml::table *table = node.as_table();
            if (!table)
                return wrong(node,
                             QStringLiteral("[no-shortcut] must be a table of \"form path\" = "
                                            "[controls]"));
            for (auto &&[form, controls] : *table) {
                std::vector<QString> names;
                // An unquoted name with a dot is a dotted key in TOML: main.lfm = ["Button1"]
                // parses as a table main holding lfm. Testing for a table first gives a message
                // that names the missing quotes instead of asking for a list.
                if (controls.is_table())
                    return wrong(controls,
                                 QStringLiteral("the form's path must be quoted, as in "
                                                "\"forms/main.lfm\" = [\"Button1\"]"));
                if (auto error = strings(controls, QStringLiteral("a [no-shortcut] entry"), names))
                    return *error;
                // The key is kept as written and later compared exactly with KeyOf's normalised
                // path, so an entry for "./forms/main.lfm" does not match the form
                // "forms/main.lfm".
                config.noShortcut[Text(form.str())] = std::move(names);
            }
        } else {
            return ErrorAt(path, key.source(),
                           QStringLiteral("unknown key \"%1\"").arg(Text(name)));
        }
    }
    return config;
}

// The byte offset of a toml++ place (line, and column in characters) in text.
qsizetype OffsetOf(const QByteArray &text, const toml::source_position &at)
{
    qsizetype offset = 0;
    for (toml::source_index line = 1; line < at.line && offset >= 0; ++line) {
        offset = text.indexOf('\n', offset);
        if (offset >= 0)
            ++offset;
    }
    // Fewer lines than asked for: the place is taken as the end of the text.
    if (offset < 0)
        return text.size();
    for (toml::source_index column = 1; column < at.column && offset < text.size(); ++column) {
        ++offset;
        // Continuation bytes of UTF-8 have the form 10xxxxxx; skipping them makes one column step
        // one character, not one byte.
        while (offset < text.size() && (uchar(text[offset]) & 0xC0) == 0x80)
            ++offset;
    }
    return offset;
}

QByteArray Quoted(const QString &text)
{
    QByteArray quoted = "\"";
    for (const char c : text.toUtf8()) {
        if (c == '"' || c == '\\')
            quoted += '\\' + QByteArray(1, c);
        else if (uchar(c) < 0x20 || c == 0x7F)
            quoted
                += QStringLiteral("\\u%1").arg(int(uchar(c)), 4, 16, QLatin1Char('0')).toLatin1();
        else
            quoted += c;
    }
    return quoted + '"';
}

// One line without its line break, such as "forms/main.lfm" = ["Button1", "Button2"].
QByteArray Entry(const QString &formKey, const std::vector<QString> &controls)
{
    QByteArray entry = Quoted(formKey) + " = [";
    for (size_t i = 0; i < controls.size(); ++i)
        entry += (i ? ", " : "") + Quoted(controls[i]);
    return entry + ']';
}

// Looks at begin up to but not including end; an empty range counts as only space.
bool OnlySpace(const QByteArray &text, qsizetype begin, qsizetype end)
{
    for (qsizetype i = begin; i < end; ++i) {
        if (text[i] != ' ' && text[i] != '\t')
            return false;
    }
    return true;
}

qsizetype LineStart(const QByteArray &text, qsizetype offset)
{
    // At offset 0 the search would start from -1, which Qt takes as the last character, so that
    // case is answered directly. With no earlier line break, lastIndexOf gives -1 and the sum is
    // 0.
    return offset == 0 ? 0 : text.lastIndexOf('\n', offset - 1) + 1;
}

// Past the line's end, its line break included.
qsizetype NextLine(const QByteArray &text, qsizetype offset)
{
    const qsizetype end = text.indexOf('\n', offset);
    return end < 0 ? text.size() : end + 1;
}

// A new file that appears only whole, and never over one made in the meantime.
std::optional<QString> CreateNew(const QByteArray &path, const QByteArray &bytes)
{
    // Reads errno, so it has to be called before another system call can change it.
    auto failed = [](const char *what) {
        return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                            QString::fromLocal8Bit(std::strerror(errno)));
    };
    const std::filesystem::path target(path.toStdString());
    // In the target's own folder, because a hard link cannot cross file systems. mkstemp replaces
    // the X's in this buffer, which then holds the real name.
    QByteArray temporary
        = QByteArray::fromStdString((target.parent_path() / ".quellmar.XXXXXX").native());
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return failed("cannot create a file in the folder");
    // The mask can be read only by setting one, so the old value is put back at once. mkstemp
    // makes the file private to its owner; fchmod then gives it the usual permissions, 0644 under
    // a mask of 022.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    bool written = ::fchmod(fd, 0666 & ~mask) == 0 && formfile::WriteAll(fd, bytes);
    // Flushed before the link is made, so the final name does not appear ahead of the contents on
    // disk.
    written = written && ::fsync(fd) == 0;
    std::optional<QString> error;
    if (!written)
        error = failed("cannot write the new file");
    // Closing can report a late write failure, so it counts too, but an earlier error is kept.
    if (::close(fd) != 0 && !error)
        error = failed("cannot write the new file");
    // A link, unlike a rename, refuses a name that exists.
    if (!error && ::link(temporary.constData(), path.constData()) != 0)
        error = errno == EEXIST ? QStringLiteral("the file was created by someone else meanwhile")
                                : failed("cannot create the file");
    ::unlink(temporary.constData());
    // Flushes the new directory entry as well. By now the file exists, so a failure here is not
    // reported.
    if (!error) {
        const int folder = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
    }
    return error;
}

} // namespace

// Works on the text of the path: the file need not exist and symbolic links are not followed. If
// the current folder cannot be determined, the path is only normalised and may stay relative. A
// trailing slash is kept.
QByteArray Absolute(const QByteArray &path)
{
    std::error_code failed;
    const std::filesystem::path absolute
        = std::filesystem::absolute(std::filesystem::path(path.toStdString()), failed);
    return QByteArray::fromStdString((failed ? std::filesystem::path(path.toStdString()) : absolute)
                                         .lexically_normal()
                                         .native());
}

// With the config in /p, the form /p/forms/main.lfm gives "forms/main.lfm", and /q/a.lfm gives
// "../q/a.lfm".
QString Config::KeyOf(const QByteArray &formPath) const
{
    const std::filesystem::path relative
        = std::filesystem::path(Absolute(formPath).toStdString())
              .lexically_relative(std::filesystem::path(folder.toStdString()));
    return QFile::decodeName(QByteArray::fromStdString(relative.generic_string()));
}

// Null when the form has no entry; an entry with an empty list gives a pointer to an empty vector.
// The pointer leads into this Config's own map and must not outlive it.
const std::vector<QString> *Config::NoShortcutFor(const QByteArray &formPath) const
{
    const auto found = noShortcut.find(KeyOf(formPath));
    return found == noShortcut.end() ? nullptr : &found->second;
}

bool Config::Excludes(const QByteArray &path) const
{
    if (exclude.empty())
        return false;
    const std::string relative = std::filesystem::path(Absolute(path).toStdString())
                                     .lexically_relative(folder.toStdString())
                                     .generic_string();
    for (const std::string &pattern : exclude) {
        if (discovery::GlobMatches(pattern, relative))
            return true;
    }
    return false;
}

std::variant<Config, formfile::FormError> Load(const QByteArray &path)
{
    // By its bytes, as forms are: a folder's name need not be UTF-8. Only a
    // regular file is read, so a FIFO in its place is told, not waited on.
    QByteArray text;
    struct stat status;
    if (const std::optional<QString> failure = formfile::ReadRegularFile(path, text, status))
        return formfile::FormError {formfile::DisplayPath(path), std::nullopt, *failure};
    formfile::FormError error;
    const std::optional<toml::table> root = ParseToml(path, text, error);
    if (!root)
        return error;
    return FromTable(path, *root);
}

Finder::Finder(QByteArray explicitPath) : explicitPath(std::move(explicitPath)) {}

// The pointers in the result stay valid while the Finder lives. The current folder is read once,
// at the first call, so a later change of it is not noticed for relative paths.
Finder::Result Finder::For(const QByteArray &path)
{
    // Asked for every form and folder: a path needs normalising only when it
    // has "." or ".." parts or doubled slashes, and is made in one buffer.
    if (here.isEmpty())
        here = Absolute(QByteArrayLiteral("."));
    if (path.startsWith('/')) {
        absolute = path;
    } else {
        absolute.resize(0);
        absolute.reserve(here.size() + 1 + path.size());
        absolute.append(here).append('/').append(path);
    }
    const char *const end = absolute.constEnd();
    bool plain = !absolute.endsWith('/');
    for (const char *at = absolute.constBegin(); plain && at < end; ++at) {
        at = static_cast<const char *>(std::memchr(at, '/', size_t(end - at)));
        if (!at)
            break;
        // A slash followed by any dot counts as not plain, so a hidden name such as /a/.b is
        // normalised too; that costs time but changes nothing.
        plain = at + 1 == end || (at[1] != '.' && at[1] != '/');
    }
    if (!plain)
        absolute = Absolute(path);
    const qsizetype slash = absolute.lastIndexOf('/');
    // For "/a.lfm" the last slash is at 0 and the folder is "/". A path ending in a slash stands
    // for its own folder: "/a/b/" is looked up in /a/b, but "/a/b" in /a. The view points into
    // absolute, so it is copied before being kept.
    const QByteArrayView folder
        = slash <= 0 ? QByteArrayView("/") : QByteArrayView(absolute).first(slash);
    // Paths come folder by folder: most ask what the one before asked.
    if (!last || folder != QByteArrayView(lastFolder)) {
        lastFolder = folder.toByteArray();
        last = Nearest(lastFolder);
    }
    return *last;
}

// The config that governs the path or, when none was loaded, the place for a new one beside the
// form.
QByteArray Finder::PathFor(const QByteArray &path)
{
    const Result found = For(path);
    if (found.config)
        return found.config->path;
    const std::filesystem::path absolute(Absolute(path).toStdString());
    return QByteArray::fromStdString((absolute.parent_path() / FileName).native());
}

// Recurses upwards and stores an answer for each folder passed, so a sibling folder's search stops
// at the first shared parent. Finding no config, and failing to load one, are stored as well.
Finder::Result Finder::Nearest(const QByteArray &folder)
{
    if (const auto known = byFolder.find(folder); known != byFolder.end())
        return known->second;
    Result result;
    QByteArray candidate = explicitPath;
    if (candidate.isEmpty()) {
        candidate = folder + (folder.endsWith('/') ? "" : "/") + FileName;
        struct stat info;
        // Only a missing name or a folder sends the search upwards. Anything else with that name
        // is handed to Load, so one that cannot be read gives an error instead of being passed
        // over for a config further up.
        if (::stat(candidate.constData(), &info) != 0 || S_ISDIR(info.st_mode)) {
            // For's folders are absolute and normal: the parent ends at the
            // last slash, and the root has none.
            const qsizetype slash = folder.lastIndexOf('/');
            if (folder.startsWith('/') && folder.size() > 1) {
                result = Nearest(slash == 0 ? QByteArrayLiteral("/") : folder.left(slash));
            } else if (!folder.startsWith('/')) {
                const std::filesystem::path here(folder.toStdString());
                const std::filesystem::path parent = here.parent_path();
                // The root and the empty path are their own parents; without this test the
                // recursion would not end.
                if (parent != here)
                    result = Nearest(QByteArray::fromStdString(parent.native()));
            }
            // Nothing to load at this level: result already holds the parent's answer, or is empty
            // at the top.
            candidate.clear();
        }
    } else if (!byFolder.empty()) {
        // One named config answers for every folder.
        result = byFolder.begin()->second;
        candidate.clear();
    }
    if (!candidate.isEmpty()) {
        auto loaded = Load(candidate);
        if (auto *error = std::get_if<formfile::FormError>(&loaded)) {
            // Told as the user would name it: relative to the current folder when below it.
            const std::filesystem::path relative
                = std::filesystem::path(candidate.toStdString())
                      .lexically_relative(Absolute(QByteArrayLiteral(".")).toStdString());
            if (!relative.empty() && *relative.begin() != "..")
                error->path = formfile::DisplayPath(QByteArray::fromStdString(relative.native()));
        }
        if (auto *error = std::get_if<formfile::FormError>(&loaded)) {
            // Held by unique_ptr, so the objects stay put when the vectors grow and pointers
            // handed out earlier remain good.
            errors.push_back(std::make_unique<formfile::FormError>(std::move(*error)));
            result.error = errors.back().get();
        } else {
            configs.push_back(std::make_unique<Config>(std::get<Config>(std::move(loaded))));
            result.config = configs.back().get();
        }
    }
    byFolder.emplace(folder, result);
    return result;
}

// Gives one key for each row, in the same order, so callers can pair them by index. Rows for
// RadioGroup1's own Caption and then two of its entries give RadioGroup1, RadioGroup1[0] and
// RadioGroup1[1].
std::vector<QString> RowKeys(const std::vector<formfile::CaptionRow> &rows)
{
    std::vector<QString> keys;
    keys.reserve(rows.size());
    const formfile::Object *owner = nullptr;
    int entry = 0;
    for (const formfile::CaptionRow &row : rows) {
        const formfile::Object *object = row.site.object;
        const formfile::Property *caption = object ? object->Find("Caption") : nullptr;
        // An entry of a string list stands for itself, not for its owner's Caption.
        const bool isEntry
            = object && row.site.value && (!caption || row.site.value != &caption->value);
        // A button panel's button is named as the table names it, apart from
        // its panel and the panel's other buttons.
        if (row.site.Property() != "Caption") {
            keys.push_back(row.name);
            owner = nullptr;
            continue;
        }
        if (!isEntry) {
            keys.push_back(object ? formfile::NameText(object->Name()) : row.name);
            owner = nullptr;
            continue;
        }
        // Numbering goes on only while neighbouring rows belong to the same object; another kind
        // of row in between clears owner and the count starts again from 0.
        if (object != owner) {
            owner = object;
            entry = 0;
        }
        keys.push_back(formfile::NameText(object->Name()) + QStringLiteral("[%1]").arg(entry++));
    }
    return keys;
}

// Flags parallel to rows, all false without a config or an entry for the form. Listed names that
// match no row are ignored, and rows sharing a key are all marked.
std::vector<bool> NoShortcutRows(const Config *config, const QByteArray &formPath,
                                 const std::vector<formfile::CaptionRow> &rows)
{
    std::vector<bool> wanted(rows.size());
    const std::vector<QString> *controls = config ? config->NoShortcutFor(formPath) : nullptr;
    if (!controls || controls->empty())
        return wanted;
    const std::vector<QString> keys = RowKeys(rows);
    for (size_t i = 0; i < rows.size(); ++i)
        wanted[i] = std::find(controls->begin(), controls->end(), keys[i]) != controls->end();
    return wanted;
}

// Returns the new text, or the same text when there is no entry and none is wanted. An empty
// result is not in itself a failure, since an empty text can come back unchanged, so callers go by
// error, which must be empty on entry because success does not clear it.
QByteArray EditNoShortcut(const QByteArray &text, const QString &formKey,
                          const std::vector<QString> &controls, QString &error)
{
    const QByteArray path = QByteArrayLiteral("config");
    formfile::FormError parseError;
    std::optional<toml::table> root = ParseToml(path, text, parseError);
    if (!root) {
        error = parseError.Text();
        return {};
    }
    // A single CRLF anywhere makes the added lines end in CRLF.
    const QByteArray eol
        = text.contains("\r\n") ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
    const std::string key = formKey.toStdString();
    QByteArray edited = text;
    toml::table *table = (*root)[NoShortcutTable].as_table();
    if (table && table->is_inline()) {
        error = QStringLiteral("[no-shortcut] is written inline; write it as a table of its own "
                               "lines to let it be edited");
        return {};
    }
    // These point into root, which therefore has to live until the edit is done.
    const toml::key *found = nullptr;
    const toml::node *value = nullptr;
    toml::source_position last {};
    if (table) {
        for (auto &&[name, node] : *table) {
            if (name.str() == key) {
                found = &name;
                value = &node;
            }
            // toml++ walks a table in key order, not file order, so the entry furthest down is
            // found by comparing line numbers.
            if (node.source().end.line > last.line)
                last = node.source().end;
        }
    }
    if (found) {
        const qsizetype begin = OffsetOf(text, found->source().begin);
        const qsizetype end = OffsetOf(text, value->source().end);
        if (!controls.empty()) {
            // Only the bytes from the key to the end of its value are replaced; a comment behind
            // them stays.
            edited = text.left(begin) + Entry(formKey, controls) + text.mid(end);
        } else {
            // The entry's own lines go with it, a comment after it included.
            const qsizetype lineBegin = LineStart(text, begin);
            const qsizetype lineEnd = NextLine(text, end);
            const qsizetype rest = text.indexOf('#', end);
            // True when only blanks stand before the entry and only blanks or a comment after it.
            // Otherwise just the entry's own bytes are cut and the rest of the line is kept.
            const bool ownLines = OnlySpace(text, lineBegin, begin)
                && (OnlySpace(text, end, lineEnd - (text.mid(lineEnd - 2, 2) == "\r\n" ? 2 : 1))
                    || (rest >= 0 && rest < lineEnd && OnlySpace(text, end, rest)));
            edited = ownLines ? text.left(lineBegin) + text.mid(lineEnd)
                              : text.left(begin) + text.mid(end);
        }
    } else if (!controls.empty()) {
        const QByteArray entry = Entry(formKey, controls) + eol;
        if (table) {
            // After the table's last entry, or its header when it has none.
            const toml::source_position after = last.line > 0 ? last : table->source().begin;
            const qsizetype at = NextLine(text, OffsetOf(text, after));
            // The last line has no line break, so one is added first; the new entry would
            // otherwise run on from it.
            const bool broken = at == text.size() && !text.endsWith('\n');
            edited = text.left(at) + (broken ? eol : QByteArray()) + entry + text.mid(at);
        } else {
            if (!edited.isEmpty() && !edited.endsWith('\n'))
                edited += eol;
            if (!edited.isEmpty())
                edited += eol;
            // An empty config becomes the header line and the entry line; after existing text, a
            // blank line separates the two.
            edited += QByteArray("[") + NoShortcutTable + ']' + eol + entry;
        }
    } else {
        return text;
    }

    // Proof: everything but this entry reads as before, and the entry as meant.
    formfile::FormError rereadError;
    std::optional<toml::table> reread = ParseToml(path, edited, rereadError);
    bool same = reread.has_value();
    if (same) {
        // The wanted result is built from the parsed values, apart from the text edit, and the two
        // are compared. An absent table is made an empty one on both sides, so that difference
        // alone does not fail the check.
        toml::table expected = *root;
        toml::table *own = expected[NoShortcutTable].as_table();
        if (!own) {
            expected.insert(NoShortcutTable, toml::table {});
            own = expected[NoShortcutTable].as_table();
        }
        if (controls.empty()) {
            own->erase(key);
        } else {
            toml::array list;
            for (const QString &control : controls)
                list.push_back(control.toStdString());
            own->insert_or_assign(key, std::move(list));
        }
        toml::table actual = *reread;
        if (!actual.contains(NoShortcutTable))
            actual.insert(NoShortcutTable, toml::table {});
        same = actual == expected;
    }
    if (!same) {
        error = QStringLiteral("the config's [no-shortcut] table is written in a way that cannot "
                               "be edited safely; nothing was changed");
        return {};
    }
    return edited;
}

// Brings the form's entry in line with controls and writes only if the list changes. A missing
// config is created; an existing one is edited and replaced.
Recorded RecordNoShortcut(const QByteArray &formPath, const std::vector<QString> &controls)
{
    Recorded recorded;
    // A new Finder has nothing remembered, so the config is read as it is now. It also owns what
    // governing and before point to, and so has to outlive them.
    Finder finder;
    const Finder::Result governing = finder.For(formPath);
    recorded.configPath = finder.PathFor(formPath);
    if (governing.error) {
        // Nothing to record need not wait for the config to be mended.
        if (!controls.empty())
            recorded.error = governing.error->Text();
        return recorded;
    }
    const std::vector<QString> none;
    const std::vector<QString> *before
        = governing.config ? governing.config->NoShortcutFor(formPath) : nullptr;
    // Those already listed keep their place; new ones follow them.
    std::vector<QString> wanted;
    for (const QString &control : before ? *before : none) {
        if (std::find(controls.begin(), controls.end(), control) != controls.end()
            && std::find(wanted.begin(), wanted.end(), control) == wanted.end())
            wanted.push_back(control);
    }
    for (const QString &control : controls) {
        if (std::find(wanted.begin(), wanted.end(), control) == wanted.end())
            wanted.push_back(control);
    }
    if (wanted == (before ? *before : none))
        return recorded;

    // Stays empty when there is no config yet, and the edit then builds the whole file from
    // nothing. The list is not empty in that case, since an empty one would have equalled none
    // above.
    QByteArray text;
    if (governing.config) {
        struct stat status;
        if (std::optional<QString> failure
            = formfile::ReadRegularFile(recorded.configPath, text, status)) {
            recorded.error = std::move(failure);
            return recorded;
        }
    }
    // Only the folder is filled in, which is all KeyOf needs; this way a config that does not
    // exist yet gives keys by the same rule as a loaded one.
    Config where;
    where.folder = QByteArray::fromStdString(
        std::filesystem::path(recorded.configPath.toStdString()).parent_path().native());
    QString error;
    const QByteArray edited = EditNoShortcut(text, where.KeyOf(formPath), wanted, error);
    if (!error.isEmpty()) {
        recorded.error = error;
        return recorded;
    }
    if (governing.config) {
        // Saved as a form file is: beside it, flushed, renamed over it.
        formfile::FormFile file;
        file.nativePath = recorded.configPath;
        file.path = formfile::DisplayPath(recorded.configPath);
        file.bytes = text;
        recorded.error = formfile::Save(file, edited);
    } else {
        // Refuses a config that has appeared since the search, so its contents are not
        // overwritten.
        recorded.error = CreateNew(recorded.configPath, edited);
    }
    recorded.changed = !recorded.error;
    return recorded;
}

} // namespace config
