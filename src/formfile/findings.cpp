/*
 * Turns the shortcut verdicts on one walked form into worded findings and writes them out as plain
 * lines, workflow commands, JSON or SARIF. ReportForm asks the report which text it takes, runs
 * FindingsOf with UTF-8 bytes or QString accordingly, counts each finding in the tally and passes
 * it to Add. The two line formats write as they go through Utf8Output, while JSON and SARIF
 * collect and write nothing until Finish, so Finish has to be the last call. The rule table is
 * shared state: a rule's position in it indexes the severities and is also the SARIF rule index.
 * The overloaded Append and Assign helpers let one body of FindingsOf word both kinds of text, so
 * a change to one overload needs its twin changed alike.
 */
#include "formfile/findings.h"

#include "analysis.h"
#include "formfile/commandline.h"
#include "formfile/words.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringEncoder>
#include <QUrl>
#include <charconv>
#include <cstring>
#include <iterator>

namespace findings {

namespace utf8 {

namespace {

// The word test and the byte test must agree on what counts as non-ASCII, here any byte with its
// top bit set: Any gets both, one for eight bytes at a time and one for single bytes.
bool IsAscii(std::string_view text)
{
    return !formfile::words::Any(text.data(), text.size(), formfile::words::High,
                                 [](uchar c) { return c >= 0x80; });
}

// Whether a byte is one Quoted escapes.
bool Escaped(uchar c)
{
    // Keep this in step with the word test in AppendQuoted: a byte named here but not there would
    // slip through unescaped whenever the rest of the text is plain.
    return c < 0x20 || c == 0x7F || c == '"' || c == '\\';
}

} // namespace

// Encoded as the output stream encodes, which writes a lone surrogate as
// U+FFFD (toUtf8 would write "?").
void Append(std::string &to, const QString &text)
{
    // Stateless makes the call take its input as complete. A high surrogate at the end of the text
    // is then written as U+FFFD at once, rather than held for a next call that this local encoder
    // never gets.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const QByteArray bytes = encoder(text);
    to.append(bytes.constData(), size_t(bytes.size()));
}

void AppendNumber(std::string &to, int number)
{
    // The longest int, -2147483648, takes 11 characters, so the conversion cannot run out of room
    // and its error code needs no look.
    char digits[16];
    const auto written = std::to_chars(std::begin(digits), std::end(digits), number);
    to.append(digits, written.ptr);
}

// On bytes: every character Quoted escapes is ASCII, and no byte of a longer
// UTF-8 sequence is.
void AppendQuoted(std::string &to, std::string_view text)
{
    using namespace formfile::words;
    static constexpr char Hex[] = "0123456789abcdef";
    to += '"';
    // Mostly nothing to escape, told eight bytes at a time.
    if (!Any(
            text.data(), text.size(),
            [](quint64 word) {
                // A high bit set in the result marks a word with a byte to escape. The four tests
                // are joined with a bitwise or, so a word is judged without a branch.
                return Below(word, 0x20) | Equal(word, 0x7F) | Equal(word, '"') | Equal(word, '\\');
            },
            Escaped)) {
        to += text;
        to += '"';
        return;
    }
    // Runs between escapes are copied whole. For a"b the quote at index 1 copies "a", sets plain
    // to 2 and writes the escaped quote; the append after the loop then adds "b".
    size_t plain = 0; // the start of the run not yet copied
    for (size_t i = 0; i < text.size(); ++i) {
        const uchar c = uchar(text[i]);
        if (!Escaped(c))
            continue;
        to.append(text.substr(plain, i - plain));
        plain = i + 1;
        switch (c) {
        case '"': to += "\\\""; break;
        case '\\': to += "\\\\"; break;
        case '\n': to += "\\n"; break;
        case '\r': to += "\\r"; break;
        case '\t': to += "\\t"; break;
        default:
            // Other control bytes become two lower-case hex digits: 0x1B gives \x1b, its high half
            // indexing Hex at 1 and its low half at 11.
            to += "\\x";
            to += Hex[c >> 4];
            to += Hex[c & 15];
        }
    }
    // The tail after the last escape; it is empty when the text ends in an escaped byte, since
    // plain then equals the size, which substr allows.
    to.append(text.substr(plain));
    to += '"';
}

// A name as written in the file: its bytes are the text when they are ASCII.
void AppendName(std::string &to, std::string_view name)
{
    // The decoding through NameText costs a QString and a second encoding, so it is left to names
    // with bytes above 0x7F.
    if (IsAscii(name))
        to.append(name);
    else
        Append(to, formfile::NameText(name));
}

// A site without a button must have an object, which is read here unchecked.
void AppendControl(std::string &to, const formfile::CaptionSite &site)
{
    if (site.button)
        Append(to, formfile::NameOf(site));
    else
        AppendName(to, site.object->Name());
}

// Most captions are one quoted piece of printable ASCII without a doubled
// quote: their bytes are their text, in every code page the reader takes
// but a named one. Any other is decoded.
void AppendCaption(std::string &to, const formfile::FormFile &file,
                   const formfile::CaptionSite &site)
{
    // A site without a text piece, or a file in a named code page, goes to the decoder: in a named
    // code page even a byte below 0x80 need not be the character it looks like.
    if (site.text && file.encoding != formfile::Encoding::Named) {
        const char *data = file.bytes.constData();
        const qsizetype begin = site.text->span.begin;
        const qsizetype end = site.text->span.end;
        // The span includes the quotes, so it needs at least two bytes. '&Open' spans 7 bytes, of
        // which the 5 between the quotes are checked and copied; '' passes too and adds nothing.
        // The length test comes first because data[end - 1] is not the closing quote of a shorter
        // span.
        if (end - begin >= 2 && data[begin] == '\'' && data[end - 1] == '\''
            && !formfile::words::Any(data + begin + 1, size_t(end - begin - 2),
                                     formfile::words::NotPlain, formfile::words::NotPlainByte)) {
            to.append(data + begin + 1, size_t(end - begin - 2));
            return;
        }
    }
    Append(to, formfile::CaptionOf(file, site));
}

// ASCII text is judged byte by byte without decoding. Other text is taken as UTF-8 and judged by
// whole code points, so that a letter outside the basic plane, two units in a QString, is not
// tested as two surrogates. Empty text gives false.
bool HasLetterOrDigit(std::string_view text)
{
    if (IsAscii(text)) {
        return std::any_of(text.begin(), text.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        });
    }
    const QString decoded = QString::fromUtf8(text.data(), qsizetype(text.size()));
    for (const char32_t c : decoded.toUcs4()) {
        if (QChar::isLetterOrNumber(c))
            return true;
    }
    return false;
}

} // namespace utf8

namespace {

// The order matters beyond this table: Severities stores its values by these positions, and SARIF
// results point into the rules list by them. The name is what a config or report calls the rule,
// the summary is one sentence, and the help says what is wrong and how to mend it.
constexpr Rule RuleTable[] = {
    {rule::RepeatedLetter, Severity::Warning,
     "A caption's shortcut letter repeats one that an earlier caption of the same form uses.",
     "Two captions that can be on screen together mark the same letter with \"&\", so Alt and "
     "that letter reaches only one of them, or moves the focus between them and presses none. "
     "Give one of the captions another letter (the optimizer's Autoassign or `quellmar "
     "--autoassign` picks a free one), or remove its \"&\" if it wants no shortcut."},
    {rule::MissingLetter, Severity::Off, "A caption has no shortcut letter.",
     "The caption marks no letter with \"&\", so no Alt key reaches its control. `quellmar "
     "--autoassign` gives it the leftmost free letter of its caption. A control that should have "
     "no shortcut is listed under [no-shortcut] in .quellmar.toml (the optimizer's No shortcut "
     "records it there), and is then not reported."},
    {rule::LabelWithoutTarget, Severity::Warning,
     "A label marks a shortcut letter but has no control to pass it to.",
     "A label's shortcut only works through the control named in its FocusControl property. "
     "Without one, Alt and the letter does nothing, yet the letter looks taken. Set the label's "
     "FocusControl, or remove the \"&\" from its caption."},
    {rule::HiddenLetter, Severity::Warning,
     "A caption marks a shortcut letter that is never shown or never reaches its control.",
     "The control does not show its caption's \"&\" as a shortcut (for example ShowAccelChar is "
     "false), so the letter is neither underlined nor usable. Turn the shortcut display on, or "
     "remove the \"&\" from its caption."},
    {rule::CaptionSetTwice, Severity::Note, "An object sets its Caption more than once.",
     "Loading sets the properties in turn, so only the last Caption of an object is shown; the "
     "optimizer and the checker read and change that one. Remove the Caption lines before it, "
     "so that the file says what the form shows."},
};
// RuleCount sizes the loop that fills the severities from this table, so a rule added here without
// raising it must not compile.
static_assert(std::size(RuleTable) == RuleCount);
const std::vector<Rule> TheRules(std::begin(RuleTable), std::end(RuleTable));

// A form file's path as a SARIF artifact URI: relative paths stay relative to
// the checked folder (GitHub resolves them against the repository), absolute
// ones become file URIs.
QString ArtifactUri(const QString &path)
{
    // Cleaning folds doubled slashes and inner ".." parts, so one file has one URI however its
    // path was spelled.
    QString clean = QDir::cleanPath(path);
    if (clean.startsWith(QLatin1String("./")))
        clean = clean.mid(2);
    // Slashes are kept as separators and anything else outside the unreserved characters is
    // escaped as UTF-8: "my forms/a.lfm" becomes "my%20forms/a.lfm". The result is pure ASCII,
    // which is why reading it back as Latin-1 loses nothing.
    const QByteArray encoded = QUrl::toPercentEncoding(clean, "/");
    if (QDir::isAbsolutePath(clean))
        return QLatin1String("file://") + QString::fromLatin1(encoded);
    return QString::fromLatin1(encoded);
}

// Used for the place of a repeated caption in JSON. The finding's own line and column stand
// directly in its object instead.
QJsonObject PlaceObject(const formfile::Location &at)
{
    return {{QStringLiteral("line"), at.line}, {QStringLiteral("column"), at.column}};
}

// Text pieces, alike for both kinds of finding: QString, or UTF-8 bytes.
// Literals by their length, which the compiler knows.
template<size_t Size>
void Append(std::string &to, const char (&ascii)[Size])
{
    // Size counts the closing null, which is left out. This suits literals only: a char array
    // filled in part would be copied to its full length.
    to.append(ascii, Size - 1);
}
template<size_t Size>
void Append(QString &to, const char (&ascii)[Size])
{
    // The bytes are read as Latin-1, so a literal passed here has to be ASCII, or the two kinds of
    // text would come out different.
    to += QLatin1StringView(ascii, qsizetype(Size - 1));
}
void Append(std::string &to, const std::string &text)
{
    to += text;
}
void Append(QString &to, const QString &text)
{
    to += text;
}
void AppendNumber(std::string &to, int number)
{
    utf8::AppendNumber(to, number);
}
void AppendNumber(QString &to, int number)
{
    to += QString::number(number);
}

void AppendQuoted(std::string &to, const std::string &text)
{
    utf8::AppendQuoted(to, text);
}
void AppendQuoted(QString &to, const QString &text)
{
    // The escapes written here are the ones utf8::AppendQuoted writes by hand; the messages of the
    // different formats match only while both agree.
    to += commandline::Quoted(text);
}

// The Assign functions for bytes clear and refill, so a string used for finding after finding can
// keep its storage.
void Assign(std::string &to, const QString &text)
{
    to.clear();
    utf8::Append(to, text);
}
void Assign(QString &to, const QString &text)
{
    to = text;
}

// For names as the file spells them; the QString twin always decodes, while this one copies ASCII
// names as they are.
void AssignName(std::string &to, std::string_view name)
{
    to.clear();
    utf8::AppendName(to, name);
}
void AssignName(QString &to, std::string_view name)
{
    to = formfile::NameText(name);
}

void AssignControl(std::string &to, const formfile::CaptionSite &site)
{
    to.clear();
    utf8::AppendControl(to, site);
}
void AssignControl(QString &to, const formfile::CaptionSite &site)
{
    to = formfile::NameOf(site);
}

void AssignCaption(std::string &to, const formfile::FormFile &file,
                   const formfile::CaptionSite &site)
{
    to.clear();
    utf8::AppendCaption(to, file, site);
}
void AssignCaption(QString &to, const formfile::FormFile &file, const formfile::CaptionSite &site)
{
    to = formfile::CaptionOf(file, site);
}

void AssignLetter(std::string &to, char32_t letter)
{
    // The short way for ASCII: 'o' becomes 'O' by its distance from 'a', and digits and signs stay
    // as they are. It has to give what LetterText gives, since the QString overload asks that for
    // every letter.
    if (letter < 0x80) {
        to.assign(1, char(letter >= 'a' && letter <= 'z' ? letter - 'a' + 'A' : letter));
        return;
    }
    Assign(to, shortcuts::LetterText(letter));
}
void AssignLetter(QString &to, char32_t letter)
{
    to = shortcuts::LetterText(letter);
}

// A walked row with what WhereText and WherePhrase read of it.
formfile::CaptionRow Placed(const formfile::FormWalk &walk, size_t index)
{
    // Only part, place and path are filled, the rest of the row keeps its defaults, so the result
    // is no use for anything but wording where a caption stands. The place is stored once for a
    // run of rows, and the run's path is an index into the walk's paths.
    formfile::CaptionRow row;
    row.part = walk.rows[index].part;
    const formfile::FormWalk::Run &run = walk.PlaceOf(index);
    row.place = run.place;
    row.path = walk.paths[size_t(run.path)];
    return row;
}

// The same words as SeverityName, without making a QString for each line. The return after the
// switch only serves a value outside the enum.
const char *SeverityText(Severity severity)
{
    switch (severity) {
    case Severity::Off: return "off";
    case Severity::Note: return "note";
    case Severity::Warning: return "warning";
    case Severity::Error: return "error";
    }
    return "";
}

// Writes one line for each finding and no summary. The stream is held by reference and must
// outlive the report.
class GnuReport : public Report
{
public:
    explicit GnuReport(QTextStream &out) : out(out), output(out) {}
    bool TakesUtf8() const override { return true; }
    // "path:line:col: warning: message [rule]", and the line break a piece
    // of its own, as the stream was given them.
    void Add(const Utf8Finding &finding) override
    {
        // Written in place, its length known first: tens of thousands of
        // lines on a large form.
        char numbers[24];
        char *const lineEnd = std::to_chars(numbers, numbers + 12, finding.at.line).ptr;
        char *const columnEnd = std::to_chars(lineEnd, lineEnd + 12, finding.at.column).ptr;
        const std::string_view severity = SeverityText(finding.severity);
        const std::string_view rule = finding.rule;
        std::string &line = output.Buffer();
        const size_t begin = line.size();
        // The 9 counts the punctuation put below: two single colons, two times a colon and a
        // space, a space with an opening bracket, and the closing bracket. The sum must equal
        // exactly what is put: put checks no bounds, and a surplus would leave null bytes in the
        // output.
        line.resize(begin + finding.file.size() + size_t(columnEnd - numbers) + severity.size()
                    + finding.message.size() + rule.size() + 9);
        char *at = line.data() + begin;
        // Copies a piece and moves on. The pointer is good only until the buffer changes size, so
        // nothing may be appended to the line between the resize and the last piece.
        auto put = [&](std::string_view text) {
            std::memcpy(at, text.data(), text.size());
            at += text.size();
        };
        put(finding.file);
        *at++ = ':';
        put({numbers, size_t(lineEnd - numbers)});
        *at++ = ':';
        put({lineEnd, size_t(columnEnd - lineEnd)});
        put(": ");
        put(severity);
        put(": ");
        put(finding.message);
        put(" [");
        put(rule);
        *at++ = ']';
        // This may flush and so empty the buffer. The reference still names the same string
        // afterwards, but begin and at no longer mean anything.
        output.EndPiece();
        Append(line, "\n");
        output.EndPiece();
    }
    // Only findings appear in this format: a form that cannot be read leaves no line here.
    void AddUnreadable(const formfile::FormError &) override {}
    void Flush() override { output.Flush(); }
    void Finish(const Tally &) override
    {
        // The bytes held back go out first, then whatever the stream itself holds.
        output.Flush();
        out.flush();
    }

private:
    QTextStream &out;
    Utf8Output output;
};

// Workflow commands: a property value may not hold ",", ":" or a line break,
// a message no line break.
void AppendCommandText(std::string &to, std::string_view text, bool property)
{
    // One pass over the source characters, so the percent sign of an escape is never escaped
    // again. "50%, a:b" becomes "50%25%2C a%3Ab" as a property and "50%25, a:b" as a message.
    // UTF-8 bytes above 0x7F pass unchanged.
    for (const char c : text) {
        switch (c) {
        case '%': to += "%25"; break;
        case '\r': to += "%0D"; break;
        case '\n': to += "%0A"; break;
        case ':': to += property ? "%3A" : ":"; break;
        case ',': to += property ? "%2C" : ","; break;
        default: to += c;
        }
    }
}

// Workflow commands know "notice" where this program says note. Off would also land there, but
// FindingsOf passes on no finding of a rule that is off.
const char *CommandName(Severity severity)
{
    switch (severity) {
    case Severity::Error: return "error";
    case Severity::Warning: return "warning";
    default: return "notice";
    }
}

// Writes workflow commands such as "::warning file=a.lfm,line=3,col=5,title=...::message". Text
// from outside has to pass through AppendCommandText, or a comma or line break in a path would end
// the property or the command early.
class GithubReport : public Report
{
public:
    explicit GithubReport(QTextStream &out) : out(out), output(out) {}
    bool TakesUtf8() const override { return true; }
    // Piece by piece, as the stream was given them.
    void Add(const Utf8Finding &finding) override
    {
        std::string &line = output.Buffer();
        Append(line, "::");
        output.EndPiece();
        line += CommandName(finding.severity);
        output.EndPiece();
        Append(line, " file=");
        output.EndPiece();
        // The path is a property, so its colons and commas are escaped too; the message further
        // down is not one and keeps them.
        AppendCommandText(line, finding.file, true);
        output.EndPiece();
        Append(line, ",line=");
        output.EndPiece();
        AppendNumber(line, finding.at.line);
        output.EndPiece();
        Append(line, ",col=");
        output.EndPiece();
        AppendNumber(line, finding.at.column);
        output.EndPiece();
        Append(line, ",title=");
        output.EndPiece();
        AppendCommandText(line, finding.rule, true);
        output.EndPiece();
        Append(line, "::");
        output.EndPiece();
        AppendCommandText(line, finding.message, false);
        output.EndPiece();
        Append(line, "\n");
        output.EndPiece();
    }
    void AddUnreadable(const formfile::FormError &error) override
    {
        // Unlike a finding, an error holds QStrings, so its path and message are each turned into
        // UTF-8 in one reused string before they are escaped.
        std::string &line = output.Buffer();
        Append(line, "::error file=");
        output.EndPiece();
        std::string text;
        Assign(text, error.path);
        AppendCommandText(line, text, true);
        output.EndPiece();
        // An error with no place, such as a file that cannot be opened, skips line and column:
        // "::error file=a.lfm,title=unreadable::message".
        if (error.location) {
            Append(line, ",line=");
            output.EndPiece();
            AppendNumber(line, error.location->line);
            output.EndPiece();
            Append(line, ",col=");
            output.EndPiece();
            AppendNumber(line, error.location->column);
            output.EndPiece();
        }
        Append(line, ",title=unreadable::");
        output.EndPiece();
        Assign(text, error.message);
        AppendCommandText(line, text, false);
        output.EndPiece();
        Append(line, "\n");
        output.EndPiece();
    }
    void Flush() override { output.Flush(); }
    void Finish(const Tally &) override
    {
        output.Flush();
        out.flush();
    }

private:
    QTextStream &out;
    Utf8Output output;
};

// Gathers findings and unreadable files in two arrays for one document. It asks for the scope,
// which makes FindingsOf work out where each caption stands.
class JsonReport : public Report
{
public:
    explicit JsonReport(QTextStream &out) : out(out) {}
    bool TakesUtf8() const override { return false; }
    bool ShowsScope() const override { return true; }
    void Add(const Finding &finding) override
    {
        // QJsonObject sorts its keys, so the order written here does not show in the output. A
        // missing letter leaves "letter" as an empty string rather than leaving the key out.
        QJsonObject object {
            {QStringLiteral("file"), finding.file},
            {QStringLiteral("line"), finding.at.line},
            {QStringLiteral("column"), finding.at.column},
            {QStringLiteral("rule"), QLatin1StringView(finding.rule)},
            {QStringLiteral("severity"), SeverityName(finding.severity)},
            {QStringLiteral("letter"), finding.letter},
            {QStringLiteral("caption"), finding.caption},
            {QStringLiteral("control"), finding.control},
            {QStringLiteral("message"), finding.message},
        };
        // The source must not be read without this test: the finding object is reused, and its
        // source still holds the values of an earlier repeat.
        if (finding.repeats) {
            QJsonObject repeats = PlaceObject(finding.source.at);
            repeats.insert(QStringLiteral("caption"), finding.source.caption);
            repeats.insert(QStringLiteral("control"), finding.source.control);
            object.insert(QStringLiteral("repeats"), repeats);
        }
        if (!finding.scope.isEmpty())
            object.insert(QStringLiteral("scope"), finding.scope);
        found.append(object);
    }
    void AddUnreadable(const formfile::FormError &error) override
    {
        QJsonObject object {{QStringLiteral("file"), error.path},
                            {QStringLiteral("message"), error.message}};
        // The line and column keys are absent, not zero, when the error has no place.
        if (error.location) {
            object.insert(QStringLiteral("line"), error.location->line);
            object.insert(QStringLiteral("column"), error.location->column);
        }
        unreadable.append(object);
    }
    void Finish(const Tally &tally) override
    {
        // The counts come from the caller's tally, not from the arrays gathered here, so the two
        // agree only if the same tally was used for every form reported.
        const QJsonObject summary {
            {QStringLiteral("files"), tally.files},
            {QStringLiteral("notes"), tally.notes},
            {QStringLiteral("warnings"), tally.warnings},
            {QStringLiteral("errors"), tally.errors},
            {QStringLiteral("unreadable"), tally.unreadable},
        };
        const QJsonObject document {
            {QStringLiteral("findings"), found},
            {QStringLiteral("unreadable"), unreadable},
            {QStringLiteral("summary"), summary},
        };
        out << QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Indented));
        out.flush();
    }

private:
    QTextStream &out;
    QJsonArray found;
    QJsonArray unreadable;
};

// Off becomes "none", SARIF's word for a rule that is not raised. It is needed for the rules list,
// where missing-letter style rules are off by default, though no finding carries it.
QString SarifLevel(Severity severity)
{
    switch (severity) {
    case Severity::Error: return QStringLiteral("error");
    case Severity::Warning: return QStringLiteral("warning");
    case Severity::Note: return QStringLiteral("note");
    case Severity::Off: break;
    }
    return QStringLiteral("none");
}

QJsonObject SarifLocation(const QString &file, const formfile::Location &at)
{
    const QJsonObject artifact {{QStringLiteral("uri"), ArtifactUri(file)}};
    const QJsonObject region {{QStringLiteral("startLine"), at.line},
                              {QStringLiteral("startColumn"), at.column}};
    return {{QStringLiteral("physicalLocation"),
             QJsonObject {{QStringLiteral("artifactLocation"), artifact},
                          {QStringLiteral("region"), region}}}};
}

// Collects results and read errors for a single SARIF run. Unreadable files are told as
// notifications of the run rather than as results, since no rule was broken.
class SarifReport : public Report
{
public:
    explicit SarifReport(QTextStream &out) : out(out) {}
    bool TakesUtf8() const override { return false; }
    void Add(const Finding &finding) override
    {
        // ruleIndex must point at the rule of the same id in the list Finish writes. Both follow
        // the order of Rules(), so neither may be sorted or filtered by itself.
        QJsonObject result {
            {QStringLiteral("ruleId"), QLatin1StringView(finding.rule)},
            {QStringLiteral("ruleIndex"), RuleIndex(QLatin1StringView(finding.rule))},
            {QStringLiteral("level"), SarifLevel(finding.severity)},
            {QStringLiteral("message"), QJsonObject {{QStringLiteral("text"), finding.message}}},
            {QStringLiteral("locations"), QJsonArray {SarifLocation(finding.file, finding.at)}},
        };
        // The earlier caption is attached as a related location in the same file. Its id only has
        // to be unique within the result, and there is never more than one.
        if (finding.repeats) {
            QJsonObject related = SarifLocation(finding.file, finding.source.at);
            related.insert(QStringLiteral("id"), 1);
            related.insert(QStringLiteral("message"),
                           QJsonObject {{QStringLiteral("text"),
                                         QStringLiteral("the caption whose letter it repeats")}});
            result.insert(QStringLiteral("relatedLocations"), QJsonArray {related});
        }
        results.append(result);
    }
    void AddUnreadable(const formfile::FormError &error) override
    {
        // The notification carries the error's full Text(); a location is added only when the
        // error has one.
        QJsonObject notification {
            {QStringLiteral("level"), QStringLiteral("error")},
            {QStringLiteral("message"), QJsonObject {{QStringLiteral("text"), error.Text()}}},
        };
        if (error.location)
            notification.insert(QStringLiteral("locations"),
                                QJsonArray {SarifLocation(error.path, *error.location)});
        notifications.append(notification);
    }
    void Finish(const Tally &tally) override
    {
        QJsonArray rules;
        // All rules are listed, whether or not they were broken, with their default severity and
        // not the one a config set. The severity in force shows in the level of each result.
        for (const Rule &rule : Rules()) {
            const QString name = QString::fromLatin1(rule.name);
            const QString summary = QString::fromUtf8(rule.summary);
            const QString help = QString::fromUtf8(rule.help);
            rules.append(QJsonObject {
                {QStringLiteral("id"), name},
                {QStringLiteral("name"), name},
                {QStringLiteral("shortDescription"),
                 QJsonObject {{QStringLiteral("text"), summary}}},
                {QStringLiteral("fullDescription"), QJsonObject {{QStringLiteral("text"), help}}},
                {QStringLiteral("help"),
                 QJsonObject {{QStringLiteral("text"), help}, {QStringLiteral("markdown"), help}}},
                {QStringLiteral("defaultConfiguration"),
                 QJsonObject {{QStringLiteral("level"), SarifLevel(rule.defaultSeverity)}}},
            });
        }
        const QJsonObject driver {
            {QStringLiteral("name"), QStringLiteral("quellmar")},
            {QStringLiteral("version"), QStringLiteral(QUELLMAR_VERSION)},
            {QStringLiteral("semanticVersion"), QStringLiteral(QUELLMAR_VERSION) + ".0"},
            {QStringLiteral("rules"), rules},
        };
        // One unreadable file is enough to mark the run as not successful; findings alone do not.
        const QJsonObject invocation {
            {QStringLiteral("executionSuccessful"), tally.unreadable == 0},
            {QStringLiteral("toolExecutionNotifications"), notifications},
        };
        const QJsonObject run {
            {QStringLiteral("tool"), QJsonObject {{QStringLiteral("driver"), driver}}},
            {QStringLiteral("invocations"), QJsonArray {invocation}},
            // Columns count characters, as in every other format.
            {QStringLiteral("columnKind"), QStringLiteral("unicodeCodePoints")},
            {QStringLiteral("results"), results},
        };
        const QJsonObject document {
            {QStringLiteral("$schema"),
             QStringLiteral("https://json.schemastore.org/sarif-2.1.0.json")},
            {QStringLiteral("version"), QStringLiteral("2.1.0")},
            {QStringLiteral("runs"), QJsonArray {run}},
        };
        out << QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Indented));
        out.flush();
    }

private:
    QTextStream &out;
    QJsonArray results;
    QJsonArray notifications;
};

} // namespace

// How many rows ahead of its finding a row's text is asked for.
constexpr size_t PrefetchAhead = 4;

// Asks for the text a finding at `offset` reads: from its line mark, where its
// line is counted from, to the caption.
void PrefetchPlace(const formfile::FormFile &file, qsizetype offset)
{
    // Held between the start of the form's body and the end of the bytes, so no address outside
    // the buffer is formed for a caption near either end. The prefetch is only a hint: it changes
    // speed and never a result.
    const qsizetype from = std::max(file.bodyBegin, offset - formfile::FormFile::LineStep);
    const qsizetype to = std::min(file.bytes.size(), offset + 64);
    for (qsizetype at = from; at < to; at += 64)
        __builtin_prefetch(file.bytes.constData() + at);
}

// Words the verdicts of shortcuts::EachFinding in row order. The callback gets the same finding
// object each time, so it must copy what it wants to keep. Places, names and captions are read
// from the file's own bytes through the walk, which must therefore belong to this file.
template<class Text>
void FindingsOf(const formfile::FormFile &file, const formfile::FormWalk &walk,
                const std::u32string &letters, const Judged &judged, bool withScope,
                const std::function<void(const BasicFinding<Text> &)> &each)
{
    using Kind = shortcuts::Finding::Kind;
    // How the rules count here, settled once for all rows.
    static const int Indices[] = {RuleIndex(QLatin1StringView(rule::RepeatedLetter)),
                                  RuleIndex(QLatin1StringView(rule::MissingLetter)),
                                  RuleIndex(QLatin1StringView(rule::LabelWithoutTarget)),
                                  RuleIndex(QLatin1StringView(rule::HiddenLetter)),
                                  RuleIndex(QLatin1StringView(rule::CaptionSetTwice))};
    const Severities &severities = judged.severities;
    // These positions follow the order of Indices above, not that of the rule table.
    const Severity repeated = severities.At(Indices[0]);
    const Severity missing = severities.At(Indices[1]);
    const Severity withoutTarget = severities.At(Indices[2]);
    const Severity hidden = severities.At(Indices[3]);
    const Severity setTwice = severities.At(Indices[4]);

    // One finding, its texts rewritten for each: a row's texts are made only
    // for what is reported of it.
    BasicFinding<Text> finding;
    bool named = false; // the file's path made, which most forms, without findings, never need
    // Resets what a former finding left and fills the parts common to all kinds. It leaves the
    // place and the source alone: the caller sets the place afterwards, and the source counts only
    // while repeats is true.
    auto start = [&](size_t index, const char *name, Severity severity) {
        const formfile::CaptionSite site = walk.rows[index].Site(file);
        if (!named) {
            Assign(finding.file, file.path);
            named = true;
        }
        finding.rule = name;
        finding.severity = severity;
        AssignCaption(finding.caption, file, site);
        AssignControl(finding.control, site);
        finding.letter.clear();
        finding.repeats = false;
        finding.scope.clear();
        if (withScope)
            Assign(finding.scope, formfile::WhereText(Placed(walk, index)));
        finding.message.clear();
    };
    // At each Caption of the row's object that a later one overrides.
    auto addOverridden = [&](size_t index) {
        const formfile::CaptionSite site = walk.rows[index].Site(file);
        const formfile::Object *object = site.object;
        if (!object)
            return;
        // Most objects hold one property of a caption's name length at most,
        // and then none is overridden: told without comparing any name.
        int captionLength = 0;
        // Compares lengths only. An object with Caption and Enabled, both seven letters, counts 2
        // and goes on to the real comparison, while one with Caption alone stops here.
        for (const formfile::Property &property : object->Properties())
            captionLength += object->NameOf(property).size() == std::string_view("Caption").size();
        if (captionLength < 2)
            return;
        const formfile::Property *caption = object->Find("Caption");
        // The row must stand for the very Caption that Find returned, compared by address. An
        // object can have other rows, such as the entries of a list, and without this test its
        // repeated Caption would be told again at each of them.
        if (!caption || site.value != &caption->value)
            return;
        for (const formfile::Property &property : object->Properties()) {
            if (&property == caption
                || !formfile::SamePropertyName(object->NameOf(property), "Caption"))
                continue;
            start(index, rule::CaptionSetTwice, setTwice);
            finding.at = file.LocationOf(object->NameBegin(property));
            Text &message = finding.message;
            Append(message, "Caption of ");
            Text objectName;
            AssignName(objectName, object->Name());
            Append(message, objectName);
            Append(message, " is set again on line ");
            AppendNumber(message, file.LocationOf(object->NameBegin(*caption)).line);
            Append(message, ", and only the last one counts");
            each(finding);
        }
    };
    // Row by row: a Caption set twice is told first at its row.
    size_t noted = 0;
    // The file's flag spares forms without a repeated Caption the walk over their objects.
    const bool overrides = setTwice != Severity::Off && file.captionSetAgain;
    auto noteUpTo = [&](size_t end) {
        if (!overrides)
            return;
        // noted only moves forward, so a row that has several verdicts has its overridden Captions
        // told once.
        for (; noted < end; ++noted)
            addOverridden(noted);
    };
    // "shortcut "L" of "&Label" (Label1)"
    auto shortcutOf = [&]() {
        Text &message = finding.message;
        Append(message, "shortcut ");
        AppendQuoted(message, finding.letter);
        Append(message, " of ");
        AppendQuoted(message, finding.caption);
        Append(message, " (");
        Append(message, finding.control);
        Append(message, ")");
    };
    shortcuts::EachFinding(
        letters, judged.scopes, judged.noShortcut, [&](const shortcuts::Finding &verdict) {
            // Rows are numbered from 1 in a verdict, so passing the number as an end covers the
            // row itself: for row 3 the indices 0, 1 and 2 are noted. This comes before the test
            // for Off, as the rule for repeated Captions has a severity of its own.
            noteUpTo(size_t(verdict.row));
            const Severity severity = verdict.kind == Kind::RepeatedLetter ? repeated
                : verdict.kind == Kind::MissingLetter                      ? missing
                : verdict.kind == Kind::LabelWithoutTarget                 ? withoutTarget
                                                                           : hidden;
            if (severity == Severity::Off)
                return;
            const size_t index = size_t(verdict.row - 1);
            const char *name = verdict.kind == Kind::RepeatedLetter ? rule::RepeatedLetter
                : verdict.kind == Kind::MissingLetter               ? rule::MissingLetter
                : verdict.kind == Kind::LabelWithoutTarget          ? rule::LabelWithoutTarget
                                                                    : rule::HiddenLetter;
            // The text of a row a few ahead is asked of memory now, so that
            // it is in the cache when its finding comes: most rows a check
            // walks give one, and their text was read long before.
            if (index + PrefetchAhead < walk.rows.size())
                PrefetchPlace(file, walk.rows[index + PrefetchAhead].Site(file).Offset());
            // The place first: counting the lines up to it reads the text just
            // before the caption, and so brings the object's name and caption,
            // read next, to the cache.
            const formfile::Location at = file.LocationOf(walk.rows[index].Site(file).Offset());
            start(index, name, severity);
            finding.at = at;
            // Otherwise the letter stays empty, as start left it.
            if (verdict.kind != Kind::MissingLetter && verdict.letter)
                AssignLetter(finding.letter, verdict.letter);
            Text &message = finding.message;
            switch (verdict.kind) {
            case Kind::RepeatedLetter: {
                // The source is a row number from 1 as well, and names the earlier caption that
                // holds the letter.
                const size_t sourceIndex = size_t(verdict.source - 1);
                const formfile::CaptionSite source = walk.rows[sourceIndex].Site(file);
                finding.repeats = true;
                finding.source.at = file.LocationOf(source.Offset());
                AssignCaption(finding.source.caption, file, source);
                AssignControl(finding.source.control, source);
                shortcutOf();
                Append(message, " repeats line ");
                AppendNumber(message, finding.source.at.line);
                Append(message, " ");
                AppendQuoted(message, finding.source.caption);
                Append(message, " (");
                Append(message, finding.source.control);
                Append(message, ")");
                // Where the repeated caption is, when it is not on the form itself.
                const QString where = formfile::WherePhrase(Placed(walk, sourceIndex));
                // An empty phrase adds nothing, not even the space before it.
                if (!where.isEmpty()) {
                    Text phrase;
                    Assign(phrase, where);
                    Append(message, " ");
                    Append(message, phrase);
                }
                break;
            }
            case Kind::MissingLetter:
                Append(message, "no shortcut in ");
                AppendQuoted(message, finding.caption);
                Append(message, " (");
                Append(message, finding.control);
                Append(message, ")");
                break;
            case Kind::LabelWithoutTarget:
                shortcutOf();
                Append(message, " does nothing: the label has no FocusControl");
                break;
            case Kind::HiddenLetter:
                shortcutOf();
                Append(message, " takes a key, but the caption is not shown");
                break;
            }
            each(finding);
        });
    // Rows after the last verdict still have to be noted; in a form without any verdict this is
    // the only place where a repeated Caption is told.
    noteUpTo(walk.rows.size());
}

// The template's body is visible only here, so the two kinds of text it serves are made here. A
// third kind would need its own line and its own set of the helpers above.
template void FindingsOf<QString>(const formfile::FormFile &, const formfile::FormWalk &,
                                  const std::u32string &, const Judged &, bool,
                                  const std::function<void(const Finding &)> &);
template void FindingsOf<std::string>(const formfile::FormFile &, const formfile::FormWalk &,
                                      const std::u32string &, const Judged &, bool,
                                      const std::function<void(const Utf8Finding &)> &);

// Adds this form's findings to the tally by severity. The counts of files and unreadable forms are
// not touched here and remain the caller's to keep.
void ReportForm(Report &report, const formfile::FormFile &file, const formfile::FormWalk &walk,
                const std::u32string &letters, const Judged &judged, Tally &tally)
{
    if (report.TakesUtf8()) {
        FindingsOf<std::string>(file, walk, letters, judged, report.ShowsScope(),
                                [&](const Utf8Finding &finding) {
                                    tally.Count(finding.severity);
                                    report.Add(finding);
                                });
    } else {
        FindingsOf<QString>(file, walk, letters, judged, report.ShowsScope(),
                            [&](const Finding &finding) {
                                tally.Count(finding.severity);
                                report.Add(finding);
                            });
    }
}

void Utf8Output::EndPiece()
{
    // UTF-16 units: one for each byte that starts a character, two for one
    // that starts four bytes.
    // Counted in locals: the bytes might otherwise alias the members. Runs of
    // ASCII, a unit a byte, are passed eight bytes at a time.
    const uchar *const data = reinterpret_cast<const uchar *>(buffer.data());
    // The bytes before counted are already in units, so only the piece added since the last call
    // is looked at.
    const size_t end = buffer.size();
    size_t i = counted;
    // Mostly the piece is all ASCII, told by all its words at once, the last
    // one overlapping the others, and its count is its size.
    if (end - counted >= sizeof(quint64)) {
        // Reading the last eight bytes covers the tail without a byte loop. A 13-byte piece is
        // read at 0 and at 5, sharing three bytes, which does no harm as the words are only joined
        // with or. The size test above keeps this read inside the piece.
        quint64 any = formfile::words::At(data + end - sizeof(quint64));
        for (; i + sizeof(quint64) <= end; i += sizeof(quint64))
            any |= formfile::words::At(data + i);
        if (!formfile::words::High(any)) {
            units += qsizetype(end - counted);
            counted = end;
            if (units > Chunk)
                Flush();
            return;
        }
        // The loop has moved i past bytes it did not count, so the slow way starts again at the
        // beginning of the piece.
        i = counted;
    }
    // Stops at the first word with a byte above 0x7F. Up to there each byte is one unit, which
    // gives the starting count below.
    for (quint64 word; i + sizeof word <= end; i += sizeof word) {
        std::memcpy(&word, data + i, sizeof word);
        if (word & 0x8080808080808080u)
            break;
    }
    qsizetype count = qsizetype(i - counted);
    // A continuation byte adds nothing. C3 A9, one accented letter, counts 1 + 0; the four bytes
    // F0 9F 98 80 count 2 + 0 + 0 + 0, the surrogate pair they become in UTF-16.
    for (; i < end; ++i)
        count += ((data[i] & 0xC0) != 0x80) + (data[i] >= 0xF0);
    counted = end;
    units += count;
    // The limit is looked at only between pieces, so a piece should end on a whole character: a
    // flush may decode the buffer by itself, and a character cut in two would be lost.
    if (units > Chunk)
        Flush();
}

void Utf8Output::Flush()
{
    // Both counters describe the buffer that is about to be emptied, and are reset even when there
    // is nothing to write.
    counted = 0;
    units = 0;
    if (buffer.empty())
        return;
    // Bytes go straight to the device only when the stream would have written the same ones: it
    // has a device, encodes as UTF-8 and adds no byte-order mark. A stream that writes into a
    // QString has no device and takes the decoding way.
    QIODevice *device = out.device();
    if (out.status() != QTextStream::Ok) {
        // The stream drops what comes after a failed write; so does this.
    } else if (device && out.encoding() == QStringConverter::Utf8 && !out.generateByteOrderMark()) {
        // What went to the stream itself goes first.
        out.flush();
        // A short write counts as a failure too.
        bool written = device->write(buffer.data(), qint64(buffer.size())) == qint64(buffer.size());
        // As the stream does after each of its writes: a file's own buffer is
        // passed on, so a failure is known now.
        if (auto *file = qobject_cast<QFileDevice *>(device); written && file)
            written = file->flush();
        // The status is how the failure is remembered: the next Flush sees it and drops its bytes,
        // and the owner of the stream can ask for it.
        if (!written)
            out.setStatus(QTextStream::WriteFailed);
    } else {
        out << QString::fromUtf8(buffer.data(), qsizetype(buffer.size()));
    }
    buffer.clear();
}

void Utf8Output::Hand()
{
    // Gives the bytes to the stream rather than to its device, and leaves it to the stream when
    // they are written on.
    if (buffer.empty())
        return;
    out << QString::fromUtf8(buffer.data(), qsizetype(buffer.size()));
    buffer.clear();
    // Has to go back with the emptied buffer, or EndPiece would take the first bytes added next
    // for counted ones.
    counted = 0;
}

QString SeverityName(Severity severity)
{
    switch (severity) {
    case Severity::Off: return QStringLiteral("off");
    case Severity::Note: return QStringLiteral("note");
    case Severity::Warning: return QStringLiteral("warning");
    case Severity::Error: return QStringLiteral("error");
    }
    return {};
}

std::optional<Severity> SeverityNamed(QStringView name)
{
    // Goes through SeverityName, so reading and writing cannot drift apart. The match is exact:
    // "warning" is found, "Warning" is not and gives nullopt.
    for (Severity severity : {Severity::Off, Severity::Note, Severity::Warning, Severity::Error}) {
        if (name == SeverityName(severity))
            return severity;
    }
    return std::nullopt;
}

const std::vector<Rule> &Rules()
{
    return TheRules;
}

// Gives -1 for an unknown name, so a result from outside text must be tested before it is used as
// an index. The overload below does the same for Latin-1 names, without first making UTF-16 of
// them.
int RuleIndex(QStringView name)
{
    for (size_t i = 0; i < TheRules.size(); ++i) {
        if (name == QLatin1StringView(TheRules[i].name))
            return int(i);
    }
    return -1;
}

int RuleIndex(QLatin1StringView name)
{
    for (size_t i = 0; i < TheRules.size(); ++i) {
        if (name == QLatin1StringView(TheRules[i].name))
            return int(i);
    }
    return -1;
}

// Starts from the defaults of the rule table; Set then changes single rules.
Severities::Severities()
{
    for (size_t i = 0; i < RuleCount; ++i)
        byRule[i] = TheRules[i].defaultSeverity;
}

Severity Severities::Of(QStringView rule) const
{
    const int index = RuleIndex(rule);
    // An unknown rule counts as off.
    return index < 0 ? Severity::Off : byRule[size_t(index)];
}

Severity Severities::Of(QLatin1StringView rule) const
{
    const int index = RuleIndex(rule);
    return index < 0 ? Severity::Off : byRule[size_t(index)];
}

void Severities::Set(QStringView rule, Severity severity)
{
    // An unknown name is passed over in silence, so a caller that wants to report it has to ask
    // RuleIndex first.
    if (const int index = RuleIndex(rule); index >= 0)
        byRule[size_t(index)] = severity;
}

void Severities::Set(QLatin1StringView rule, Severity severity)
{
    if (const int index = RuleIndex(rule); index >= 0)
        byRule[size_t(index)] = severity;
}

void Tally::Count(Severity severity)
{
    switch (severity) {
    case Severity::Note: ++notes; break;
    case Severity::Warning: ++warnings; break;
    case Severity::Error: ++errors; break;
    case Severity::Off: break;
    }
}

QString Tally::Summary() const
{
    // Only a count of exactly 1 takes the singular, so zero reads "0 warnings".
    auto counted = [](qint64 count, const char *one, const char *many) {
        return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
    };
    QString text = counted(files, "file", "files") + QLatin1String(": ");
    // Notes are named only when there are some, while the other counts always show: one file with
    // two warnings and one error gives "1 file: 2 warnings, 1 error, 0 unreadable".
    if (notes > 0)
        text += counted(notes, "note", "notes") + QLatin1String(", ");
    return text + counted(warnings, "warning", "warnings") + QLatin1String(", ")
        + counted(errors, "error", "errors") + QLatin1String(", ")
        + QStringLiteral("%1 unreadable").arg(unreadable);
}

// Names are matched exactly, in lower case; an unknown one gives nullopt, and choosing a default
// or an error is left to the caller.
std::optional<Format> FormatNamed(QStringView name)
{
    if (name == QLatin1String("gnu"))
        return Format::Gnu;
    if (name == QLatin1String("json"))
        return Format::Json;
    if (name == QLatin1String("sarif"))
        return Format::Sarif;
    if (name == QLatin1String("github"))
        return Format::Github;
    return std::nullopt;
}

// The report keeps a reference to the stream, which must live at least as long. The return after
// the switch serves only a value outside the enum, which gets the plain lines.
std::unique_ptr<Report> MakeReport(Format format, QTextStream &out)
{
    switch (format) {
    case Format::Gnu: return std::make_unique<GnuReport>(out);
    case Format::Json: return std::make_unique<JsonReport>(out);
    case Format::Sarif: return std::make_unique<SarifReport>(out);
    case Format::Github: return std::make_unique<GithubReport>(out);
    }
    return std::make_unique<GnuReport>(out);
}

} // namespace findings
