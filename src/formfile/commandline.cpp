#include "formfile/commandline.h"

#include "analysis.h"
#include "formfile/captions.h"
#include "formfile/writer.h"

namespace commandline {

namespace {

using formfile::CaptionRow;
using formfile::FormFile;

QString Place(const FormFile &file, const CaptionRow &row)
{
    const formfile::Location at = file.LocationOf(row.site.offset);
    return QStringLiteral("%1:%2:%3").arg(file.path).arg(at.line).arg(at.column);
}

std::vector<QString> Captions(const std::vector<CaptionRow> &rows, size_t count)
{
    std::vector<QString> captions;
    captions.reserve(count);
    for (size_t i = 0; i < count; ++i)
        captions.push_back(rows[i].caption);
    return captions;
}

// Reads each file in turn and hands it on. A file that cannot be read is told on
// err and makes the status Unreadable; the other files are still handled.
template<class PerForm>
int ForEachForm(const QStringList &files, Scope scope, QTextStream &out, QTextStream &err,
                PerForm perForm)
{
    int status = Clean;
    for (const QString &path : files) {
        FormFile file;
        formfile::FormCaptions walked;
        if (const auto error = formfile::ReadForm(path, file, walked)) {
            err << error->Text() << '\n';
            status = Unreadable;
            continue;
        }
        if (scope == Scope::WholeForm)
            walked.scopes = walked.scopes.Flattened();
        status = qMax(status, perForm(file, walked.rows, walked.scopes));
    }
    out.flush();
    err.flush();
    return status;
}

bool HasLetterOrDigit(const QString &caption)
{
    for (const char32_t c : caption.toUcs4()) {
        if (QChar::isLetterOrNumber(c))
            return true;
    }
    return false;
}

QString LetterText(char32_t letter)
{
    return Quoted(shortcuts::LetterText(letter));
}

} // namespace

Options Parse(const QStringList &arguments)
{
    Options options;
    bool check = false;
    bool autoassign = false;
    bool filesOnly = false;
    for (const QString &argument : arguments) {
        if (filesOnly || !argument.startsWith(u'-') || argument == QLatin1String("-")) {
            options.files << argument;
        } else if (argument == QLatin1String("--")) {
            filesOnly = true;
        } else if (argument == QLatin1String("--check")) {
            check = true;
        } else if (argument == QLatin1String("--missing")) {
            options.missing = true;
        } else if (argument == QLatin1String("--whole-form")) {
            options.scope = Scope::WholeForm;
        } else if (argument == QLatin1String("--autoassign")) {
            autoassign = true;
        } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            options.mode = Options::Mode::Help;
            return options;
        } else if (argument == QLatin1String("--version")) {
            options.mode = Options::Mode::Version;
            return options;
        } else {
            options.mode = Options::Mode::Wrong;
            options.error = QStringLiteral("unknown option %1").arg(argument);
            return options;
        }
    }
    auto wrong = [&](const QString &error) {
        options.mode = Options::Mode::Wrong;
        options.error = error;
        return options;
    };
    if (check && autoassign)
        return wrong(QStringLiteral("--check and --autoassign cannot be used together"));
    if (options.missing && !check)
        return wrong(QStringLiteral("--missing goes with --check"));
    if (check || autoassign) {
        if (options.files.isEmpty())
            return wrong(QStringLiteral("no form file given"));
        options.mode = check ? Options::Mode::Check : Options::Mode::Autoassign;
        return options;
    }
    if (options.files.size() > 1)
        return wrong(QStringLiteral("one form file at a time can be opened in a window"));
    // The demo form is one set already.
    if (options.scope == Scope::WholeForm && options.files.isEmpty())
        return wrong(QStringLiteral("--whole-form goes with a form file"));
    options.mode = options.files.isEmpty() ? Options::Mode::Demo : Options::Mode::Open;
    return options;
}

QString HelpText()
{
    return QStringLiteral(
        "Usage: quellmar [--whole-form] [FILE]\n"
        "       quellmar --check [--missing] [--whole-form] FILE...\n"
        "       quellmar --autoassign [--whole-form] FILE...\n"
        "\n"
        "Finds and fixes keyboard-shortcut conflicts in the captions of a form's\n"
        "controls. Form files are Lazarus .lfm and Delphi text .dfm files.\n"
        "\n"
        "  (no FILE)       open the demo form\n"
        "  FILE            open the form file in a window, with the optimizer on it;\n"
        "                  OK saves the changed captions into the file\n"
        "  --check         report each caption whose shortcut letter repeats that of\n"
        "                  an earlier one seen with it, each letter on a label\n"
        "                  without FocusControl and each letter of a caption not\n"
        "                  shown, as FILE:LINE:COLUMN: warning: ...\n"
        "  --missing       with --check, also a note for each caption without one\n"
        "  --whole-form    judge the form as one set, every letter unique, rather\n"
        "                  than apart by pages and menu levels never seen together\n"
        "  --autoassign    give each caption without a letter a free one and save\n"
        "                  the file; a file with nothing to assign is not touched\n"
        "  --help          show this text\n"
        "  --version       show the program's version\n"
        "\n"
        "Exit status of --check: 0 no warning, 1 some, 2 a file could not be read.\n"
        "Of --autoassign: 0 done, 1 a caption with letters or digits was left\n"
        "without a letter (all taken), 2 a file could not be read or saved.\n"
        "Every file is handled even when one fails.\n");
}

QString VersionText()
{
    return QStringLiteral("quellmar %1\n").arg(QStringLiteral(QUELLMAR_VERSION));
}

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
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                quoted += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                quoted += c;
        }
    }
    quoted += u'"';
    return quoted;
}

int Check(const QStringList &files, bool missing, QTextStream &out, QTextStream &err, Scope scope)
{
    return ForEachForm(files, scope, out, err,
                       [&](const FormFile &file, const std::vector<CaptionRow> &rows,
                           const shortcuts::Scopes &scopes) {
                           int status = Clean;
                           using Kind = shortcuts::Finding::Kind;
                           for (const shortcuts::Finding &finding :
                                shortcuts::Findings(Captions(rows, rows.size()), scopes)) {
                               const CaptionRow &row = rows[size_t(finding.row - 1)];
                               const QString what = QStringLiteral("shortcut %1 of %2 (%3)")
                                                        .arg(LetterText(finding.letter),
                                                             Quoted(row.caption), row.name);
                               switch (finding.kind) {
                               case Kind::RepeatedLetter: {
                                   const CaptionRow &source = rows[size_t(finding.source - 1)];
                                   // Where the repeated caption is, when it is not on the form
                                   // itself.
                                   const QString where = formfile::WherePhrase(source);
                                   out << Place(file, row) << ": warning: " << what
                                       << " repeats line "
                                       << file.LocationOf(source.site.offset).line << ' '
                                       << Quoted(source.caption) << " (" << source.name << ')'
                                       << (where.isEmpty() ? QString() : u' ' + where) << '\n';
                                   status = Repeated;
                                   break;
                               }
                               case Kind::MissingLetter:
                                   if (missing)
                                       out << Place(file, row) << ": note: no shortcut in "
                                           << Quoted(row.caption) << " (" << row.name << ")\n";
                                   break;
                               case Kind::LabelWithoutTarget:
                                   out << Place(file, row) << ": warning: " << what
                                       << " does nothing: the label has no FocusControl\n";
                                   status = Repeated;
                                   break;
                               case Kind::HiddenLetter:
                                   out << Place(file, row) << ": warning: " << what
                                       << " takes a key, but the caption is not shown\n";
                                   status = Repeated;
                                   break;
                               }
                           }
                           return status;
                       });
}

int Autoassign(const QStringList &files, QTextStream &out, QTextStream &err, Scope scope)
{
    return ForEachForm(
        files, scope, out, err,
        [&](const FormFile &file, const std::vector<CaptionRow> &rows,
            const shortcuts::Scopes &scopes) {
            const std::vector<QString> before = Captions(rows, rows.size());
            const std::vector<shortcuts::Assignment> assigned
                = shortcuts::AutoAssign(before, {}, scopes);
            std::vector<QString> captions = before;
            for (const shortcuts::Assignment &assignment : assigned)
                captions[size_t(assignment.row - 1)] = assignment.caption;
            if (!assigned.empty()) {
                const formfile::Rewritten rewritten = formfile::Rewrite(file, rows, captions);
                std::optional<QString> failure;
                if (!rewritten.error.isEmpty())
                    failure = rewritten.error;
                else
                    failure = formfile::Save(file, rewritten.bytes);
                if (failure) {
                    err << file.path << ": error: not saved: " << *failure << '\n';
                    return Unreadable;
                }
                for (const shortcuts::Assignment &assignment : assigned) {
                    const CaptionRow &row = rows[size_t(assignment.row - 1)];
                    out << Place(file, row) << ": " << Quoted(row.caption) << " -> "
                        << Quoted(assignment.caption) << " (" << row.name << ")\n";
                }
            }
            // A caption that still wants a letter found none free: the run did
            // not do what was asked of it. One with no letter or digit at all
            // ("", "...", "+") could never have one, and is no failure.
            int status = Clean;
            for (const shortcuts::Finding &finding : shortcuts::Findings(captions, scopes)) {
                const QString &caption = captions[size_t(finding.row - 1)];
                if (finding.kind != shortcuts::Finding::Kind::MissingLetter
                    || !HasLetterOrDigit(caption))
                    continue;
                const CaptionRow &row = rows[size_t(finding.row - 1)];
                out << Place(file, row) << ": error: could not give " << Quoted(caption) << " ("
                    << row.name << ") a letter\n";
                status = Repeated;
            }
            return status;
        });
}

} // namespace commandline
