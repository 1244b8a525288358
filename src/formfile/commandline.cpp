#include "formfile/commandline.h"

#include "analysis.h"
#include "formfile/captions.h"
#include "formfile/config.h"
#include "formfile/discovery.h"
#include "formfile/writer.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <filesystem>
#include <set>

namespace commandline {

namespace {

using findings::Severity;
using formfile::CaptionRow;
using formfile::FormFile;

// What a form is checked or fixed with: its config's settings and the command
// line's over them.
struct FormSettings
{
    // Null when no config governs the form.
    const config::Config *config = nullptr;
    findings::Severities severities;
    // Stays empty when the config lists no such controls for the form, so code that is handed it
    // must accept an empty vector as "none".
    std::vector<bool> noShortcut; // one per row
    // What competes with what: the walk's scopes, or one set for the whole form
    // (--whole-form, or the config's scope = "whole-form").
    shortcuts::Scopes scopes;
};

// One run's totals. ForEachForm counts the files and what could not be read, Check adds its
// findings to the tally, and Autoassign adds the changed files and captions, as well as files it
// failed to save.
struct RunCounts
{
    findings::Tally tally;
    qint64 changedFiles = 0;
    qint64 changedCaptions = 0;
};

// Finds the forms under the paths and reads each in turn, with its settings.
// A path, config or file that cannot be read is told on err (and given to
// the report) and counts as unreadable; the other files are still handled.
// Rows without a letter are walked when `letterless` is set, or when the
// settings report a caption without one.
template<class PerForm>
int ForEachForm(const Options &options, QTextStream &out, QTextStream &err, RunCounts &counts,
                findings::Report *report, bool letterless, PerForm perForm)
{
    int status = Clean;
    auto unreadable = [&](const formfile::FormError &error) {
        err << error.Text() << '\n';
        if (report)
            report->AddUnreadable(error);
        ++counts.tally.unreadable;
        status = Unreadable;
    };
    config::Finder finder(options.config);
    if (!options.config.isEmpty()) {
        // A config named on the command line that cannot be read stops the run.
        if (const config::Finder::Result named = finder.For(QByteArrayLiteral(".")); named.error) {
            unreadable(*named.error);
            return status;
        }
    }
    std::vector<std::string> excludes;
    for (const QString &pattern : options.excludes)
        excludes.push_back(pattern.toStdString());
    const std::filesystem::path here(config::Absolute(QByteArrayLiteral(".")).toStdString());
    std::set<const formfile::FormError *> told;
    struct Settled
    {
        const config::Config *config = nullptr;
        FormChoices choices;
        findings::Severities severities;
    };
    std::optional<Settled> settled;
    auto excluded = [&](const QByteArray &path, bool) {
        if (!excludes.empty()) {
            const std::string relative = std::filesystem::path(config::Absolute(path).toStdString())
                                             .lexically_relative(here)
                                             .generic_string();
            for (const std::string &pattern : excludes) {
                if (discovery::GlobMatches(pattern, relative))
                    return true;
            }
        }
        const config::Finder::Result governing = finder.For(path);
        return governing.config && governing.config->Excludes(path);
    };

    const std::vector<QByteArray> paths(options.files.begin(), options.files.end());
    const discovery::Found found = discovery::FindForms(paths, excluded);
    for (const formfile::FormError &error : found.errors)
        unreadable(error);
    if (found.forms.empty() && found.errors.empty()) {
        err << "quellmar: no form file found\n";
        err.flush();
        return Clean;
    }

    for (const QByteArray &path : found.forms) {
        ++counts.tally.files;
        const config::Finder::Result governing = finder.For(path);
        if (governing.error) {
            // A broken config is told once; its forms are not checked by guess.
            if (told.insert(governing.error).second)
                unreadable(*governing.error);
            status = Unreadable;
            continue;
        }
        // What a config settles for its forms is settled once while its forms
        // come in a row.
        if (!settled || settled->config != governing.config) {
            settled.emplace();
            settled->config = governing.config;
            settled->choices = ChoicesFor(options, governing.config);
            if (governing.config) {
                for (const auto &[rule, severity] : governing.config->severities)
                    settled->severities.Set(rule, severity);
            }
            if (options.missing)
                settled->severities.Set(QLatin1StringView(findings::rule::MissingLetter),
                                        Severity::Note);
            for (const auto &[rule, severity] : options.severities)
                settled->severities.Set(rule, severity);
        }
        const FormChoices &choices = settled->choices;
        FormFile file;
        formfile::FormWalk walked;
        std::u32string letters;
        const bool missingTold
            = settled->severities.Of(QLatin1StringView(findings::rule::MissingLetter))
            != Severity::Off;
        if (const auto error = formfile::ReadWalk(
                path, file, walked, letters, choices.ansi, formfile::Keep::Captions,
                letterless || missingTold ? formfile::Rows::Actionable
                                          : formfile::Rows::Lettered)) {
            unreadable(*error);
            continue;
        }
        FormSettings settings;
        settings.config = governing.config;
        settings.severities = settled->severities;
        settings.scopes = choices.scope == Scope::WholeForm ? walked.scopes.Flattened()
                                                            : std::move(walked.scopes);
        // Rows are named, which decodes them, only for a config that lists some.
        if (const std::vector<QString> *controls
            = governing.config ? governing.config->NoShortcutFor(path) : nullptr;
            controls && !controls->empty()) {
            std::vector<CaptionRow> rows;
            rows.reserve(walked.rows.size());
            for (size_t i = 0; i < walked.rows.size(); ++i)
                rows.push_back(formfile::RowOf(file, walked, i));
            settings.noShortcut = config::NoShortcutRows(governing.config, path, rows);
        }
        status = qMax(status, perForm(file, walked, letters, settings));
    }
    if (report)
        report->Flush();
    out.flush();
    err.flush();
    return status;
}

// A line of the command's output made as UTF-8, and given to its stream in
// the pieces it was always given in: the stream passes its text on at the end
// of the piece that makes it hold more than 16K characters, so standard output
// and standard error, sent to one terminal or file, interleave where they did.
struct Line
{
    std::string text;
    std::vector<size_t> ends; // where each piece ends in text
    void Clear()
    {
        text.clear();
        ends.clear();
    }
    void EndPiece() { ends.push_back(text.size()); }
    template<size_t Size>
    void Piece(const char (&ascii)[Size])
    {
        text.append(ascii, Size - 1);
        EndPiece();
    }
    // The same pieces, given to the output that passes them on as the stream
    // would.
    void WriteTo(findings::Utf8Output &output) const
    {
        std::string &to = output.Buffer();
        if (output.Keeps(text.size())) {
            to += text;
            output.EndPiece();
            return;
        }
        size_t begin = 0;
        for (const size_t end : ends) {
            to.append(text, begin, end - begin);
            output.EndPiece();
            begin = end;
        }
    }
    void WriteTo(QTextStream &stream) const
    {
        const QString decoded = QString::fromUtf8(text.data(), qsizetype(text.size()));
        // As many units as bytes: all ASCII, and each piece ends where its
        // bytes do. Otherwise the text is valid UTF-8: a character is a byte
        // that continues none, and one of four bytes is two UTF-16 units.
        const bool ascii = decoded.size() == qsizetype(text.size());
        qsizetype begin = 0;
        qsizetype units = 0;
        size_t at = 0;
        for (const size_t end : ends) {
            if (ascii) {
                units = qsizetype(end);
            } else {
                for (; at < end; ++at) {
                    const uchar c = uchar(text[at]);
                    units += ((c & 0xC0) != 0x80) + (c >= 0xF0);
                }
            }
            stream << QStringView(decoded).sliced(begin, units - begin);
            begin = units;
        }
    }
};

// A file's bytes as lines, each with its line break, decoded for showing.
QStringList Lines(const FormFile &file, const QByteArray &bytes)
{
    QStringList lines;
    // Splits the bytes before decoding. A last line without a break is kept as it is: "a\nb" gives
    // "a\n" and "b", and UnifiedDiff tells from the missing break that the file ends there. Empty
    // bytes give an empty list.
    for (qsizetype begin = 0; begin < bytes.size();) {
        const qsizetype end = bytes.indexOf('\n', begin);
        const qsizetype next = end < 0 ? bytes.size() : end + 1;
        lines << formfile::Decode(file.encoding, bytes.constData() + begin, next - begin);
        begin = next;
    }
    return lines;
}

} // namespace

// Merges the command line with a config, which may be null. The code page is the option's, else
// the config's, else the default that FormChoices starts with; the scope likewise. ForEachForm and
// the window both come through here, so a form is read alike in either.
FormChoices ChoicesFor(const Options &options, const config::Config *config)
{
    FormChoices choices;
    if (options.encoding) {
        choices.ansi = *options.encoding;
    } else if (config && !config->encoding.isEmpty()) {
        // The config refuses a name that is no code page of form files.
        auto named = formfile::Encoding::ForName(config->encoding);
        if (auto *encoding = std::get_if<formfile::Encoding>(&named))
            choices.ansi = std::move(*encoding);
    }
    if (config && config->scope == QLatin1String("whole-form"))
        choices.scope = Scope::WholeForm;
    // An option that was given wins, even over a config that says "whole-form"; otherwise the
    // value settled so far stays.
    choices.scope = options.scope.value_or(choices.scope);
    return choices;
}

// Builds its finder without options.config, because Parse refuses --config unless --check or
// --autoassign is given.
FormChoices ChoicesForWindow(const Options &options, const QByteArray &path)
{
    // A config that cannot be read leaves the defaults; the window says why.
    config::Finder finder;
    return ChoicesFor(options, finder.For(path).config);
}

// Goes through the arguments once, collecting options and paths, and then judges the combination.
// The tests of what goes with what wait until after the loop so that the order of the options does
// not matter: "--missing --check" is as good as "--check --missing". Nothing is printed here; a
// mistake comes back as Mode::Wrong with its message.
Options Parse(const QList<QByteArray> &arguments)
{
    Options options;
    bool check = false;
    bool autoassign = false;
    bool filesOnly = false;
    bool formatGiven = false;
    // Returns the options so that a caller can write "return wrong(...)" and stop at the first
    // mistake.
    auto wrong = [&](const QString &error) {
        options.mode = Options::Mode::Wrong;
        options.error = error;
        return options;
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        // Paths are kept as the raw bytes given, since decoding and encoding again could change a
        // name. A lone "-" counts as a path, and after "--" so does anything, even "--check".
        if (filesOnly || !arguments[i].startsWith('-') || arguments[i] == "-") {
            options.files << arguments[i];
            continue;
        }
        const QString argument = QString::fromLocal8Bit(arguments[i]);
        // "--name=value" and "--name value" alike.
        const qsizetype equals = argument.indexOf(u'=');
        // Split at the first "=" alone, so "--severity=missing-letter=error" has the name
        // "--severity" and the value "missing-letter=error".
        const QString name = equals < 0 ? argument : argument.left(equals);
        std::optional<QString> value;
        QByteArray bytes; // the value as given: a path need not be valid in any encoding
        // Finds the value after "=" or in the next argument, in which case it moves the loop's
        // index past it. The next argument is taken whatever it looks like: in "--exclude --check"
        // the pattern is "--check". With "--format=" the value is empty but present; false is
        // returned only when the arguments have run out.
        auto takeValue = [&]() -> bool {
            if (equals >= 0) {
                value = argument.mid(equals + 1);
                // The "=" is looked up again in the raw bytes, because its position there can
                // differ from that in the decoded text.
                bytes = arguments[i].mid(arguments[i].indexOf('=') + 1);
            } else if (i + 1 < arguments.size()) {
                bytes = arguments[++i];
                value = QString::fromLocal8Bit(bytes);
            }
            return value.has_value();
        };
        // The options that take a value. They are handled ahead of the test below that refuses an
        // "=", so a new one must be added to this list as well as to the branches inside.
        if (name == QLatin1String("--exclude") || name == QLatin1String("--format")
            || name == QLatin1String("--severity") || name == QLatin1String("--config")
            || name == QLatin1String("--encoding")) {
            if (!takeValue())
                return wrong(name == QLatin1String("--encoding")
                                 ? QStringLiteral("--encoding needs the name of a code page")
                                 : QStringLiteral("%1 needs a value").arg(name));
            if (name == QLatin1String("--encoding")) {
                // Holds either the encoding or the message saying why the name will not do. The
                // name is checked here so that a wrong one stops the run before any file is read.
                auto found = formfile::Encoding::ForName(*value);
                if (auto *error = std::get_if<QString>(&found))
                    return wrong(*error);
                options.encoding = std::get<formfile::Encoding>(std::move(found));
            } else if (name == QLatin1String("--exclude")) {
                options.excludes << *value;
            } else if (name == QLatin1String("--format")) {
                const auto format = findings::FormatNamed(*value);
                if (!format)
                    return wrong(
                        QStringLiteral("unknown format \"%1\" (gnu, json, sarif or github)")
                            .arg(*value));
                options.format = *format;
                // Recorded apart because options.format has a value even when none was asked for,
                // and a --format without --check must be refused.
                formatGiven = true;
            } else if (name == QLatin1String("--severity")) {
                const qsizetype at = value->indexOf(u'=');
                // Without an "=", at is -1 and left(-1) is the whole text. So "--severity foo" is
                // refused as an unknown rule, while "--severity missing-letter" passes that test
                // and is refused for having no level.
                const QString rule = value->left(at);
                std::optional<findings::Severity> severity;
                if (at >= 0)
                    severity = findings::SeverityNamed(value->mid(at + 1));
                if (findings::RuleIndex(rule) < 0)
                    return wrong(QStringLiteral("unknown rule \"%1\"").arg(rule));
                if (!severity)
                    return wrong(QStringLiteral("--severity takes RULE=off|note|warning|error"));
                // Kept as a list in the order given; ForEachForm applies it in that order, so the
                // last setting of a rule counts.
                options.severities.emplace_back(rule, *severity);
            } else {
                // The bytes, not the decoded text, because this is a path.
                options.config = bytes;
            }
            continue;
        }
        // What is left are flags, which take no value: "--check=1" is refused here with its full
        // text.
        if (equals >= 0)
            return wrong(QStringLiteral("unknown option %1").arg(argument));
        if (argument == QLatin1String("--")) {
            filesOnly = true;
        } else if (argument == QLatin1String("--check")) {
            check = true;
        } else if (argument == QLatin1String("--missing")) {
            options.missing = true;
        } else if (argument == QLatin1String("--whole-form")) {
            options.scope = Scope::WholeForm;
        } else if (argument == QLatin1String("--autoassign")) {
            autoassign = true;
        } else if (argument == QLatin1String("--dry-run")) {
            options.dryRun = true;
        } else if (argument == QLatin1String("--diff")) {
            options.diff = true;
        } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            // Returns at once: later arguments are not looked at and the combination tests are
            // skipped, so "--missing --help" shows the help.
            options.mode = Options::Mode::Help;
            return options;
        } else if (argument == QLatin1String("--version")) {
            options.mode = Options::Mode::Version;
            return options;
        } else {
            return wrong(QStringLiteral("unknown option %1").arg(argument));
        }
    }
    // From here on the options are complete and judged together; the first rule broken gives the
    // message.
    if (check && autoassign)
        return wrong(QStringLiteral("--check and --autoassign cannot be used together"));
    if ((options.missing || formatGiven || !options.severities.empty()) && !check)
        return wrong(QStringLiteral("--missing, --format and --severity go with --check"));
    if ((options.dryRun || options.diff) && !autoassign)
        return wrong(QStringLiteral("--dry-run and --diff go with --autoassign"));
    if ((!options.excludes.isEmpty() || !options.config.isEmpty()) && !check && !autoassign)
        return wrong(QStringLiteral("--exclude and --config go with --check or --autoassign"));
    // A window needs a file for the encoding to matter, whereas --check and --autoassign accept it
    // even with no path given.
    if (options.encoding && !check && !autoassign && options.files.isEmpty())
        return wrong(QStringLiteral("--encoding goes with a form file"));
    // The demo form is one set already.
    if (options.scope && !check && !autoassign && options.files.isEmpty())
        return wrong(QStringLiteral("--whole-form goes with a form file"));
    if (check || autoassign) {
        // No path at all is a repository without forms: nothing to do, no error.
        options.mode = check ? Options::Mode::Check : Options::Mode::Autoassign;
        return options;
    }
    if (options.files.size() > 1)
        return wrong(QStringLiteral("one form file at a time can be opened in a window"));
    // By now neither batch mode was asked for and there is at most one path.
    options.mode = options.files.isEmpty() ? Options::Mode::Demo : Options::Mode::Open;
    return options;
}

// Written out by hand: a change to Parse's options, the default severities or the exit codes has
// to be made here too.
QString HelpText()
{
    return QStringLiteral(
        "Usage: quellmar [--whole-form] [--encoding NAME] [FILE]\n"
        "       quellmar --check [OPTION]... [PATH]...\n"
        "       quellmar --autoassign [--dry-run|--diff] [OPTION]... [PATH]...\n"
        "\n"
        "Finds and fixes keyboard-shortcut conflicts in the captions of a form's\n"
        "controls. Form files are Lazarus .lfm and Delphi text .dfm files; a folder\n"
        "is searched for them, hidden folders skipped.\n"
        "\n"
        "  (no FILE)            open the demo form\n"
        "  FILE                 open the form file in a window, with the optimizer on\n"
        "                       it; OK saves the changed captions into the file\n"
        "  --check              report each caption whose shortcut letter repeats that\n"
        "                       of an earlier one seen with it, each letter on a label\n"
        "                       without FocusControl and each letter of a caption not\n"
        "                       shown, as FILE:LINE:COLUMN: warning: ... [RULE]\n"
        "  --missing            with --check, also a note for each caption without one\n"
        "                       (short for --severity missing-letter=note)\n"
        "  --whole-form         judge the form as one set, every letter unique, rather\n"
        "                       than apart by pages and menu levels never seen together\n"
        "  --format=FORMAT      with --check: gnu (the default), json, sarif or github\n"
        "  --severity RULE=LEVEL  with --check: how a rule counts: off, note, warning\n"
        "                       or error\n"
        "  --autoassign         give each caption without a letter a free one and save\n"
        "                       the file; a file with nothing to assign is not touched\n"
        "  --dry-run            with --autoassign, print what would change, save nothing\n"
        "  --diff               with --autoassign, print a unified diff, save nothing\n"
        "  --exclude GLOB       leave out matching files and folders (\"*\" within a\n"
        "                       name, \"**\" across folders); may be repeated\n"
        "  --config FILE        the config to use instead of the nearest .quellmar.toml\n"
        "  --encoding NAME      the code page of .dfm files without a byte-order mark\n"
        "                       (windows-1251, GBK, ...; the default is windows-1252)\n"
        "  --help               show this text\n"
        "  --version            show the program's version\n"
        "\n"
        "Rules: repeated-letter (warning), missing-letter (off), label-without-target\n"
        "(warning), hidden-letter (warning), caption-set-twice (note).\n"
        "\n"
        "The nearest .quellmar.toml up the folder tree from each form sets exclude,\n"
        "[severity], scope, encoding and [no-shortcut], the controls that want no\n"
        "shortcut; the optimizer's OK records its No shortcut rows there.\n"
        "\n"
        "Exit status of --check: 0 nothing counts as a warning or error, 1 something\n"
        "does, 2 a path, file or config could not be read, or output could not be\n"
        "written. Of --autoassign: 0 done, 1 a caption with letters or digits was\n"
        "left without a letter (all taken), 2 a file could not be read or saved;\n"
        "with --dry-run or --diff, 1 also when something would change. Every file\n"
        "is handled even when one fails; --check, --dry-run and --diff end with a\n"
        "summary of the counts on standard error.\n");
}

// QUELLMAR_VERSION must be defined as a string literal by the build, since QStringLiteral takes
// nothing else.
QString VersionText()
{
    return QStringLiteral("quellmar %1\n").arg(QStringLiteral(QUELLMAR_VERSION));
}

// Puts a caption in quotes with quotes, backslashes and control characters escaped, so that a
// message stays on one line whatever the caption holds. Other characters, accented letters
// included, pass unchanged.
QString Quoted(const QString &text)
{
    QString quoted;
    quoted.reserve(text.size() + 2);
    quoted += u'"';
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"': quoted += QLatin1String("\\\""); break;
        case u'\\': quoted += QLatin1String("\\\\"); break;
        case u'\n': quoted += QLatin1String("\\n"); break;
        case u'\r': quoted += QLatin1String("\\r"); break;
        case u'\t': quoted += QLatin1String("\\t"); break;
        default:
            // Control characters without a short form become two hex digits, zero-padded: 0x07 is
            // shown as \x07 and 0x1B as \x1b.
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                quoted += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                quoted += c;
        }
    }
    quoted += u'"';
    return quoted;
}

int Check(const Options &options, QTextStream &out, QTextStream &err)
{
    RunCounts counts;
    const std::unique_ptr<findings::Report> report = findings::MakeReport(options.format, out);
    int status = ForEachForm(options, out, err, counts, report.get(), false,
                             [&](const FormFile &file, const formfile::FormWalk &walk,
                                 const std::u32string &letters, const FormSettings &settings) {
                                 findings::ReportForm(
                                     *report, file, walk, letters,
                                     {settings.scopes, settings.noShortcut, settings.severities},
                                     counts.tally);
                                 return Clean;
                             });
    report->Finish(counts.tally);
    if (status != Unreadable && counts.tally.warnings + counts.tally.errors > 0)
        status = Repeated;
    if (counts.tally.files > 0 || counts.tally.unreadable > 0)
        err << counts.tally.Summary() << '\n';
    err.flush();
    return status;
}

int Check(const QList<QByteArray> &files, bool missing, QTextStream &out, QTextStream &err,
          const std::optional<formfile::Encoding> &ansi)
{
    Options options;
    options.files = files;
    // With no encoding passed, the config's code page or the default applies, as ChoicesFor
    // settles it.
    options.encoding = ansi;
    options.missing = missing;
    return Check(options, out, err);
}

int Check(const QList<QByteArray> &files, bool missing, QTextStream &out, QTextStream &err,
          Scope scope)
{
    Options options;
    options.files = files;
    options.missing = missing;
    // The scope is a plain value here, so it is set in the options and overrides a config's scope
    // in either direction.
    options.scope = scope;
    return Check(options, out, err);
}

int Autoassign(const Options &options, QTextStream &out, QTextStream &err)
{
    RunCounts counts;
    const bool saving = !options.dryRun && !options.diff;
    // The lines that say a caption found no letter, tens of thousands on a
    // large form, go to err as UTF-8 that passes on where the stream's own
    // text would: while nothing else is written to err, the pieces it holds
    // are known. Anything else written to it (a file that cannot be read or
    // saved) ends that, and the lines go through the stream itself.
    err.flush();
    findings::Utf8Output errLines(err);
    bool errKnown = true;
    int status = ForEachForm(
        options, out, err, counts, nullptr, true,
        [&](const FormFile &file, const formfile::FormWalk &walk, const std::u32string &letters,
            const FormSettings &settings) {
            if (counts.tally.unreadable > 0)
                errKnown = false;
            // Captions are decoded only for the rows served and reported.
            auto captionOf
                = [&](size_t row) { return formfile::CaptionOf(file, walk.rows[row].Site(file)); };
            const std::vector<shortcuts::Assignment> assigned
                = shortcuts::AutoAssign(letters, captionOf, settings.noShortcut, settings.scopes);
            std::u32string after = letters;
            std::vector<formfile::CaptionChange> changes;
            changes.reserve(assigned.size());
            for (const shortcuts::Assignment &assignment : assigned) {
                const size_t row = size_t(assignment.row - 1);
                after[row] = shortcuts::Folded(shortcuts::LetterOf(assignment.caption));
                changes.push_back({row, assignment.caption});
            }
            // Assignments come in row order.
            auto changeOf = [&](size_t row) -> const formfile::CaptionChange * {
                const auto found = std::lower_bound(
                    changes.begin(), changes.end(), row,
                    [](const formfile::CaptionChange &change, size_t r) { return change.row < r; });
                return found != changes.end() && found->row == row ? &*found : nullptr;
            };
            // Each line is made as UTF-8 in one buffer: a large form tells tens
            // of thousands.
            Line line;
            std::string text;
            std::string path; // the file's, made for its first line
            auto startLine = [&](const formfile::CaptionSite &site) {
                if (path.empty())
                    findings::utf8::Append(path, file.path);
                const formfile::Location at = file.LocationOf(site.Offset());
                line.Clear();
                line.text = path;
                line.text += ':';
                findings::utf8::AppendNumber(line.text, at.line);
                line.text += ':';
                findings::utf8::AppendNumber(line.text, at.column);
                line.EndPiece();
            };
            // A caption in quotes, and a control's name in brackets after it,
            // each a piece of the line.
            auto quotedPiece = [&](std::string_view caption) {
                findings::utf8::AppendQuoted(line.text, caption);
                line.EndPiece();
            };
            auto controlPiece = [&](const formfile::CaptionSite &site) {
                line.Piece(" (");
                findings::utf8::AppendControl(line.text, site);
                line.EndPiece();
            };
            int result = Clean;
            if (!assigned.empty()) {
                const formfile::Rewritten rewritten = formfile::Rewrite(file, walk, changes);
                std::optional<QString> failure;
                if (!rewritten.error.isEmpty())
                    failure = rewritten.error;
                else if (saving)
                    failure = formfile::Save(file, rewritten.bytes);
                if (failure) {
                    errLines.Hand();
                    errKnown = false;
                    err << file.path << ": error: not saved: " << *failure << '\n';
                    ++counts.tally.unreadable;
                    return Unreadable;
                }
                ++counts.changedFiles;
                counts.changedCaptions += qint64(assigned.size());
                if (options.diff) {
                    out << UnifiedDiff(file.path, Lines(file, file.bytes),
                                       Lines(file, rewritten.bytes));
                } else {
                    for (const formfile::CaptionChange &change : changes) {
                        const formfile::CaptionSite site = walk.rows[change.row].Site(file);
                        startLine(site);
                        line.Piece(": ");
                        text.clear();
                        findings::utf8::AppendCaption(text, file, site);
                        quotedPiece(text);
                        line.Piece(" -> ");
                        text.clear();
                        findings::utf8::Append(text, change.caption);
                        quotedPiece(text);
                        controlPiece(site);
                        line.Piece(")\n");
                        line.WriteTo(out);
                    }
                }
                // Nothing saved: something to change counts as --check's
                // findings do.
                if (!saving)
                    result = Repeated;
            }
            // A caption that still wants a letter found none free: the run did
            // not do what was asked of it. One with no letter or digit at all
            // ("", "...", "+") could never have one, and is no failure.
            shortcuts::EachFinding(after, settings.scopes, settings.noShortcut,
                                   [&](const shortcuts::Finding &finding) {
                                       if (finding.kind != shortcuts::Finding::Kind::MissingLetter)
                                           return;
                                       const size_t row = size_t(finding.row - 1);
                                       const formfile::CaptionSite site = walk.rows[row].Site(file);
                                       text.clear();
                                       if (const formfile::CaptionChange *change = changeOf(row))
                                           findings::utf8::Append(text, change->caption);
                                       else
                                           findings::utf8::AppendCaption(text, file, site);
                                       if (!findings::utf8::HasLetterOrDigit(text))
                                           return;
                                       // On err, so that --diff's output stays a patch.
                                       startLine(site);
                                       line.Piece(": error: could not give ");
                                       quotedPiece(text);
                                       controlPiece(site);
                                       line.Piece(") a letter\n");
                                       if (errKnown)
                                           line.WriteTo(errLines);
                                       else
                                           line.WriteTo(err);
                                       result = Repeated;
                                   });
            // What comes next on err may be written to it directly.
            errLines.Hand();
            return result;
        });
    out.flush();
    // A run that saves tells each change; one that only shows them sums them up.
    if (!saving && (counts.tally.files > 0 || counts.tally.unreadable > 0)) {
        err << counts.tally.files << (counts.tally.files == 1 ? " file: " : " files: ")
            << counts.changedCaptions << (counts.changedCaptions == 1 ? " caption" : " captions")
            << " to assign in " << counts.changedFiles
            << (counts.changedFiles == 1 ? " file, " : " files, ") << counts.tally.unreadable
            << " unreadable\n";
    }
    err.flush();
    return status;
}

int Autoassign(const QList<QByteArray> &files, QTextStream &out, QTextStream &err,
               const std::optional<formfile::Encoding> &ansi)
{
    Options options;
    options.files = files;
    // No other option is set, so this acts as a plain --autoassign and writes the files.
    options.encoding = ansi;
    return Autoassign(options, out, err);
}

int Autoassign(const QList<QByteArray> &files, QTextStream &out, QTextStream &err, Scope scope)
{
    Options options;
    options.files = files;
    options.scope = scope;
    return Autoassign(options, out, err);
}

// Returns a unified diff of two lists of lines, or an empty string when they are equal. It first
// turns both lists into one sequence of steps, then cuts hunks out of that sequence. Lines are
// expected to carry their own line breaks, as Lines makes them.
QString UnifiedDiff(const QString &path, const QStringList &oldLines, const QStringList &newLines)
{
    // A line-by-line walk that, where the files part, looks for the nearest
    // place they meet again (two equal lines in a row, or both ends). Caption
    // edits are small and local, so this finds them in linear time; where no
    // meeting is near, one line is taken as replaced and the walk goes on.
    enum class Kind { Same, Removed, Added };
    // Both indexes are set for each kind. For a removed line newIndex is the next new line not yet
    // used, and the reverse for an added one, so that a hunk can start with any kind of step and
    // still know its place on both sides.
    struct Step
    {
        Kind kind;
        qsizetype oldIndex;
        qsizetype newIndex;
    };
    const qsizetype n = oldLines.size();
    const qsizetype m = newLines.size();
    // Expects a <= n and b <= m, and tests for the ends before indexing. One side at its end with
    // lines left on the other is no meeting. Asking for two equal lines keeps a common line such
    // as "end" from joining unrelated places; one is enough when it is the last of either side.
    auto meets = [&](qsizetype a, qsizetype b) {
        if (a == n || b == m)
            return a == n && b == m;
        return oldLines[a] == newLines[b]
            && (a + 1 == n || b + 1 == m || oldLines[a + 1] == newLines[b + 1]);
    };
    std::vector<Step> steps;
    // Bounds the search: k runs to 200 with k + 1 splits each, so a spot where no meeting is found
    // costs at most 20300 tries.
    constexpr qsizetype Reach = 200;
    qsizetype a = 0;
    qsizetype b = 0;
    while (a < n || b < m) {
        if (a < n && b < m && oldLines[a] == newLines[b]) {
            steps.push_back({Kind::Same, a++, b++});
            continue;
        }
        qsizetype skipOld = -1;
        qsizetype skipNew = -1;
        // k is the number of lines skipped on both sides together, x those of them on the old
        // side, so the smallest edit is found first. For old A B C and new A X C, the walk parts
        // at B and X; k = 1 finds nothing, and k = 2 with x = 1 meets at C, giving one line
        // removed and one added.
        for (qsizetype k = 1; k <= Reach && skipOld < 0; ++k) {
            for (qsizetype x = 0; x <= k; ++x) {
                // The bounds come first because meets must not be asked about a place past either
                // end.
                if (a + x <= n && b + k - x <= m && meets(a + x, b + k - x)) {
                    skipOld = x;
                    skipNew = k - x;
                    break;
                }
            }
        }
        // The loop above runs only while a side has lines left, so at least one of the two counts
        // is 1 here and the walk always moves on.
        if (skipOld < 0) {
            skipOld = a < n ? 1 : 0;
            skipNew = b < m ? 1 : 0;
        }
        // Removals go before additions, which gives the usual order of a hunk.
        for (qsizetype i = 0; i < skipOld; ++i)
            steps.push_back({Kind::Removed, a++, b});
        for (qsizetype i = 0; i < skipNew; ++i)
            steps.push_back({Kind::Added, a, b++});
    }

    QString diff;
    if (std::all_of(steps.begin(), steps.end(), [](const Step &s) { return s.kind == Kind::Same; }))
        return diff;
    // The a/ and b/ prefixes let patch -p1 and git apply take the diff for a relative path; an
    // absolute path is left as it is.
    const bool relative = !QDir::isAbsolutePath(path);
    diff += QLatin1String("--- ") + (relative ? QLatin1String("a/") : QLatin1String()) + path
        + u'\n' + QLatin1String("+++ ") + (relative ? QLatin1String("b/") : QLatin1String()) + path
        + u'\n';
    auto line = [&](QChar prefix, const QString &text) {
        diff += prefix;
        diff += text;
        // Only a file's last line can lack its break. The marker is then written on a line of its
        // own, which tells patch tools not to add one.
        if (!text.endsWith(u'\n'))
            diff += QLatin1String("\n\\ No newline at end of file\n");
    };
    constexpr qsizetype Context = 3;
    const qsizetype total = qsizetype(steps.size());
    // Positions in steps, not line numbers, of the lines that differ, in rising order.
    std::vector<qsizetype> changes;
    for (qsizetype i = 0; i < total; ++i) {
        if (steps[size_t(i)].kind != Kind::Same)
            changes.push_back(i);
    }
    for (size_t c = 0; c < changes.size();) {
        // A hunk: context before, changes joined while at most twice the context
        // lies between them, context after.
        const qsizetype begin = qMax<qsizetype>(0, changes[c] - Context);
        size_t last = c;
        // Changes at steps 10 and 17 have 6 equal lines between them and share a hunk. At 10 and
        // 18 there are 7: the first hunk ends with step 13, the next begins at 15, and so hunks
        // neither overlap nor touch.
        while (last + 1 < changes.size() && changes[last + 1] - changes[last] - 1 <= 2 * Context)
            ++last;
        const qsizetype end = qMin(total, changes[last] + Context + 1);
        c = last + 1;
        qsizetype oldCount = 0;
        qsizetype newCount = 0;
        for (qsizetype j = begin; j < end; ++j) {
            // An equal line counts on both sides, a removed one on the old side alone, an added
            // one on the new side alone.
            oldCount += steps[size_t(j)].kind != Kind::Added;
            newCount += steps[size_t(j)].kind != Kind::Removed;
        }
        const Step &first = steps[size_t(begin)];
        // start is an index from 0, the output counts from 1, and a count of 1 is left out: index
        // 4 with 1 line gives "5", with 3 lines "5,3". An added file's old side, index 0 with no
        // lines, gives "0,0".
        auto range = [](qsizetype start, qsizetype count) {
            // An empty side names the line before it, as diff does.
            const qsizetype shown = count == 0 ? start : start + 1;
            return count == 1 ? QString::number(shown)
                              : QString::number(shown) + u',' + QString::number(count);
        };
        diff += QLatin1String("@@ -") + range(first.oldIndex, oldCount) + QLatin1String(" +")
            + range(first.newIndex, newCount) + QLatin1String(" @@\n");
        for (qsizetype j = begin; j < end; ++j) {
            const Step &step = steps[size_t(j)];
            switch (step.kind) {
            case Kind::Same: line(u' ', oldLines[step.oldIndex]); break;
            case Kind::Removed: line(u'-', oldLines[step.oldIndex]); break;
            case Kind::Added: line(u'+', newLines[step.newIndex]); break;
            }
        }
    }
    return diff;
}

} // namespace commandline
