// What the checker finds, the rules it finds it by, and the formats it reports
// in: compiler lines, one JSON document, SARIF for code scanning, and workflow
// commands for inline annotations.
//
//   Severity, Rule, Rules()   the rule table with each rule's help text
//   Finding, FindingsOf       one caption a rule reports, with its place; a form's
//   Tally                     what a run counted, for the summary and the exit status
//   Report, ReportForm        a writer for one format, fed finding by finding
//   Utf8Output                bytes to a QTextStream's device, for the line formats
#pragma once

#include "formfile/captions.h"
#include "formfile/formfile.h"

#include <QString>
#include <QTextStream>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace findings {

enum class Severity { Off, Note, Warning, Error };

// "off", "note", "warning", "error".
QString SeverityName(Severity severity);
std::optional<Severity> SeverityNamed(QStringView name);

struct Rule
{
    const char *name; // stable: shown in every format and named in configs
    Severity defaultSeverity;
    const char *summary; // one line
    const char *help; // what the rule means and how to fix what it reports
};

// Every rule, in a fixed order (SARIF refers to them by index).
inline constexpr size_t RuleCount = 5;
const std::vector<Rule> &Rules();
// The index of a rule in Rules(), or -1.
int RuleIndex(QStringView name);
int RuleIndex(QLatin1StringView name);

namespace rule {
inline constexpr char RepeatedLetter[] = "repeated-letter";
inline constexpr char MissingLetter[] = "missing-letter";
inline constexpr char LabelWithoutTarget[] = "label-without-target";
inline constexpr char HiddenLetter[] = "hidden-letter";
inline constexpr char CaptionSetTwice[] = "caption-set-twice";
} // namespace rule

// How much each rule counts in a run: the defaults, then a config's, then the
// command line's.
class Severities
{
public:
    Severities();
    Severity Of(QStringView rule) const;
    Severity Of(QLatin1StringView rule) const;
    // By the rule's index in Rules().
    Severity At(int rule) const { return byRule[size_t(rule)]; }
    void Set(QStringView rule, Severity severity);
    void Set(QLatin1StringView rule, Severity severity);

private:
    std::array<Severity, RuleCount> byRule;
};

// A caption (and the one it clashes with, if any) with its place.
template<class Text>
struct BasicRelated
{
    formfile::Location at;
    Text caption;
    Text control;
};

// One caption a rule reports, with its place, in either kind of text: QString
// for the document formats, which must keep every UTF-16 unit as it was
// decoded (JSON writes a lone surrogate as "\ud800"), or UTF-8 bytes for the
// line formats, which write them as they are.
template<class Text>
struct BasicFinding
{
    Text file; // as shown to the user
    formfile::Location at;
    const char *rule = nullptr; // one of rule::
    Severity severity = Severity::Warning;
    Text letter; // the shortcut letter concerned; empty for none
    Text caption;
    Text control;
    bool repeats = false; // whether source is the caption whose letter this one repeats
    BasicRelated<Text> source;
    Text scope; // the set of captions that compete, when a rule has one; made only when asked
    // The human sentence, without place, severity or rule: what the gnu line
    // and the annotations say.
    Text message;
};
using Finding = BasicFinding<QString>;
using Utf8Finding = BasicFinding<std::string>;

// What a form is judged by: its competing sets, the rows that want no
// shortcut, and how much each rule counts.
struct Judged
{
    const shortcuts::Scopes &scopes;
    const std::vector<bool> &noShortcut;
    const Severities &severities;
};

// The findings of one form's captions by the rules the analysis knows, in row
// order, each handed to `each` as it is made; the one finding passed is reused,
// so its texts keep their room. A rule that is off gives none; rows that want
// no shortcut are never missing one. The rows' letters are the walk's, folded
// (FoldedLetterOf). The scope is made only when withScope is set.
template<class Text>
void FindingsOf(const formfile::FormFile &file, const formfile::FormWalk &walk,
                const std::u32string &letters, const Judged &judged, bool withScope,
                const std::function<void(const BasicFinding<Text> &)> &each);

// A file that could not be read, and where.
struct Unreadable
{
    formfile::FormError error;
};

struct Tally
{
    qint64 files = 0;
    qint64 notes = 0;
    qint64 warnings = 0;
    qint64 errors = 0;
    qint64 unreadable = 0;
    void Count(Severity severity);
    // "867 files: 27 warnings, 0 errors, 1 unreadable"
    QString Summary() const;
};

enum class Format { Gnu, Json, Sarif, Github };
std::optional<Format> FormatNamed(QStringView name);

// A line's pieces as UTF-8, encoded as the output stream encodes text, for
// the command line's own lines too. Each appends.
namespace utf8 {
void Append(std::string &to, const QString &text);
void AppendNumber(std::string &to, int number);
// As commandline::Quoted.
void AppendQuoted(std::string &to, std::string_view text);
// A row's caption and its control's name, as CaptionOf and NameOf give them.
void AppendCaption(std::string &to, const formfile::FormFile &file,
                   const formfile::CaptionSite &site);
void AppendControl(std::string &to, const formfile::CaptionSite &site);
// A name or class as NameText gives it.
void AppendName(std::string &to, std::string_view name);
// Whether the text has a letter or a digit, as QChar tells them.
bool HasLetterOrDigit(std::string_view text);
} // namespace utf8

// Standard output as UTF-8 bytes: what the line formats compose goes to the
// stream's device as it is, with no QString on the way. A stream on a string,
// or one that writes another encoding, gets the text decoded instead.
//
// Text is appended to Buffer() in pieces, each ended with EndPiece(). A stream
// passes its text on at the end of the piece that makes it hold more than 16K
// characters; so does this, with the pieces the stream would have been given,
// so that standard output and standard error, sent to one terminal or file,
// interleave where they would.
class Utf8Output
{
public:
    explicit Utf8Output(QTextStream &out) : out(out) {}
    ~Utf8Output() { Flush(); }
    Utf8Output(const Utf8Output &) = delete;
    Utf8Output &operator=(const Utf8Output &) = delete;
    std::string &Buffer() { return buffer; }
    void EndPiece();
    // Whether pieces of that many bytes in all, ended one by one, would pass
    // nothing on: a character is at least a byte, so they hold no more
    // characters than bytes. They may then be ended as one.
    bool Keeps(size_t bytes) const { return units + qsizetype(bytes) <= Chunk; }
    void Flush();
    // Gives the stream what is held, unflushed, as the stream would hold it
    // had it been given the pieces: at most 16K characters, which it keeps.
    // The count goes on from there, so what the stream is given after still
    // passes on where it would. For the stream to be written to directly next.
    void Hand();

private:
    static constexpr qsizetype Chunk = 16384; // the stream's, in UTF-16 units
    QTextStream &out;
    std::string buffer;
    size_t counted = 0; // how much of buffer its units count
    qsizetype units = 0;
};

// A writer for one format. Line formats write each finding as it comes; the
// document formats gather them and write the document at Finish.
class Report
{
public:
    virtual ~Report() = default;
    // Which findings the format takes: UTF-8 ones (Add(const Utf8Finding &))
    // or QString ones (Add(const Finding &)).
    virtual bool TakesUtf8() const = 0;
    // Whether the format shows each finding's scope.
    virtual bool ShowsScope() const { return false; }
    virtual void Add(const Finding &) {}
    virtual void Add(const Utf8Finding &) {}
    virtual void AddUnreadable(const formfile::FormError &error) = 0;
    // Writes out what is held back for writing, before anything else is.
    virtual void Flush() {}
    virtual void Finish(const Tally &tally) = 0;
};

std::unique_ptr<Report> MakeReport(Format format, QTextStream &out);

// Reports one form's findings in the report's own kind of text, counting them.
void ReportForm(Report &report, const formfile::FormFile &file, const formfile::FormWalk &walk,
                const std::u32string &letters, const Judged &judged, Tally &tally);

} // namespace findings
