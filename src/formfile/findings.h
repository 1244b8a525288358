// What the checker finds, the rules it finds it by, and the formats it reports
// in: compiler lines, one JSON document, SARIF for code scanning, and workflow
// commands for inline annotations.
//
//   Severity, Rule, Rules()   the rule table with each rule's help text
//   Finding, FindingsOf       one caption a rule reports, with its place; a form's
//   Tally                     what a run counted, for the summary and the exit status
//   Report                    a writer for one format, fed finding by finding
#pragma once

#include "formfile/captions.h"
#include "formfile/formfile.h"

#include <QString>
#include <QTextStream>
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
const std::vector<Rule> &Rules();
// The index of a rule in Rules(), or -1.
int RuleIndex(QStringView name);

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
    Severity Of(const QString &rule) const;
    void Set(const QString &rule, Severity severity);

private:
    std::vector<Severity> byRule;
};

// A caption (and the one it clashes with, if any) with its place.
struct Related
{
    formfile::Location at;
    QString caption;
    QString control;
};

struct Finding
{
    QString file; // as shown to the user
    formfile::Location at;
    QString rule;
    Severity severity = Severity::Warning;
    QString letter; // the shortcut letter concerned; empty for none
    QString caption;
    QString control;
    std::optional<Related> repeats; // the caption whose letter this one repeats
    QString scope; // the set of captions that compete, when a rule has one
    // The human sentence, without place, severity or rule: what the gnu line
    // and the annotations say.
    QString message;
};

// The findings of one form's captions by the rules the analysis knows, in row
// order. A rule that is off gives none; rows that want no shortcut are never
// missing one.
// The rows' letters are the walk's, folded (FoldedLetterOf).
std::vector<Finding> FindingsOf(const formfile::FormFile &file, const formfile::FormWalk &walk,
                                const std::u32string &letters, const shortcuts::Scopes &scopes,
                                const std::vector<bool> &noShortcut, const Severities &severities);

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

// A writer for one format. Line formats write each finding as it comes; the
// document formats gather them and write the document at Finish.
class Report
{
public:
    virtual ~Report() = default;
    virtual void Add(const Finding &finding) = 0;
    virtual void AddUnreadable(const formfile::FormError &error) = 0;
    virtual void Finish(const Tally &tally) = 0;
};

std::unique_ptr<Report> MakeReport(Format format, QTextStream &out);

// "path:line:col: warning: message [rule]".
QString GnuLine(const Finding &finding);

} // namespace findings
