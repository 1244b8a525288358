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
int ForEachForm(const QList<QByteArray> &files, const formfile::Encoding &ansi, QTextStream &out,
                QTextStream &err, PerForm perForm)
{
    int status = Clean;
    for (const QByteArray &path : files) {
        FormFile file;
        std::vector<CaptionRow> rows;
        if (const auto error = formfile::ReadForm(path, file, rows, ansi)) {
            err << error->Text() << '\n';
            status = Unreadable;
            continue;
        }
        status = qMax(status, perForm(file, rows));
    }
    out.flush();
    err.flush();
    return status;
}

QString LetterText(char32_t letter)
{
    return Quoted(QString::fromUcs4(&letter, 1));
}

// A note at each Caption of the row's object that a later one overrides: loading
// sets them in turn, so only the last counts.
void NoteOverriddenCaptions(const FormFile &file, const CaptionRow &row, QTextStream &out)
{
    const formfile::Property *caption
        = row.site.object ? row.site.object->Find("Caption") : nullptr;
    if (!caption || row.site.value != &caption->value)
        return;
    for (const formfile::Property &property : row.site.object->properties) {
        if (&property == caption || !formfile::SamePropertyName(property.name, "Caption"))
            continue;
        const formfile::Location at = file.LocationOf(property.nameBegin);
        out << file.path << ':' << at.line << ':' << at.column << ": note: Caption of "
            << formfile::NameText(row.site.object->name) << " is set again on line "
            << file.LocationOf(caption->nameBegin).line << ", and only the last one counts\n";
    }
}

} // namespace

Options Parse(const QList<QByteArray> &arguments)
{
    Options options;
    bool check = false;
    bool autoassign = false;
    bool filesOnly = false;
    bool encodingNext = false;
    bool encodingGiven = false;
    auto setEncoding = [&](const QByteArray &name) {
        encodingGiven = true;
        auto found = formfile::Encoding::ForName(QString::fromLocal8Bit(name));
        if (auto *error = std::get_if<QString>(&found)) {
            options.mode = Options::Mode::Wrong;
            options.error = *error;
            return false;
        }
        options.encoding = std::get<formfile::Encoding>(std::move(found));
        return true;
    };
    for (const QByteArray &argument : arguments) {
        if (encodingNext) {
            encodingNext = false;
            if (!setEncoding(argument))
                return options;
        } else if (filesOnly || !argument.startsWith('-') || argument == "-") {
            options.files << argument;
        } else if (argument == "--") {
            filesOnly = true;
        } else if (argument == "--check") {
            check = true;
        } else if (argument == "--missing") {
            options.missing = true;
        } else if (argument == "--autoassign") {
            autoassign = true;
        } else if (argument == "--encoding") {
            encodingNext = true;
        } else if (argument.startsWith("--encoding=")) {
            if (!setEncoding(argument.mid(qsizetype(sizeof("--encoding=")) - 1)))
                return options;
        } else if (argument == "--help" || argument == "-h") {
            options.mode = Options::Mode::Help;
            return options;
        } else if (argument == "--version") {
            options.mode = Options::Mode::Version;
            return options;
        } else {
            options.mode = Options::Mode::Wrong;
            options.error
                = QStringLiteral("unknown option %1").arg(formfile::DisplayPath(argument));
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
    if (encodingNext)
        return wrong(QStringLiteral("--encoding needs the name of a code page"));
    if (encodingGiven && options.files.isEmpty())
        return wrong(QStringLiteral("--encoding goes with a form file"));
    if (check || autoassign) {
        if (options.files.isEmpty())
            return wrong(QStringLiteral("no form file given"));
        options.mode = check ? Options::Mode::Check : Options::Mode::Autoassign;
        return options;
    }
    if (options.files.size() > 1)
        return wrong(QStringLiteral("one form file at a time can be opened in a window"));
    options.mode = options.files.isEmpty() ? Options::Mode::Demo : Options::Mode::Open;
    return options;
}

QString HelpText()
{
    return QStringLiteral(
        "Usage: quellmar [--encoding NAME] [FILE]\n"
        "       quellmar --check [--missing] [--encoding NAME] FILE...\n"
        "       quellmar --autoassign [--encoding NAME] FILE...\n"
        "\n"
        "Finds and fixes keyboard-shortcut conflicts in the captions of a form's\n"
        "controls. Form files are Lazarus .lfm and Delphi text .dfm files.\n"
        "\n"
        "  (no FILE)       open the demo form\n"
        "  FILE            open the form file in a window, with the optimizer on it;\n"
        "                  OK saves the changed captions into the file\n"
        "  --check         report each caption whose shortcut letter repeats an\n"
        "                  earlier one's, as FILE:LINE:COLUMN: warning: ...\n"
        "  --missing       with --check, also a note for each caption without one\n"
        "  --autoassign    give each caption without a letter a free one and save\n"
        "                  the file; a file with nothing to assign is not touched\n"
        "  --encoding NAME\n"
        "                  the code page of .dfm files without a byte-order mark,\n"
        "                  as ICU names it: windows-1251, GBK (windows-1252 if not\n"
        "                  given); .lfm files are always UTF-8\n"
        "  --help          show this text\n"
        "  --version       show the program's version\n"
        "\n"
        "Exit status of --check: 0 no repeated letter, 1 some, 2 a file could not\n"
        "be read. Of --autoassign: 0 done, 2 a file could not be read or saved.\n"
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

int Check(const QList<QByteArray> &files, bool missing, QTextStream &out, QTextStream &err,
          const formfile::Encoding &ansi)
{
    return ForEachForm(
        files, ansi, out, err, [&](const FormFile &file, const std::vector<CaptionRow> &rows) {
            int status = Clean;
            const size_t count = qMin(rows.size(), size_t(shortcuts::LetterCapacity));
            const std::u32string letters = shortcuts::Letters(Captions(rows, count));
            const std::vector<shortcuts::Mark> marks = shortcuts::Marks(letters, {});
            for (size_t i = 0; i < rows.size(); ++i) {
                const CaptionRow &row = rows[i];
                NoteOverriddenCaptions(file, row, out);
                if (i >= count)
                    continue;
                if (marks[i].kind == shortcuts::Mark::Kind::Repeat) {
                    const CaptionRow &source = rows[marks[i].source - 1];
                    out << Place(file, row) << ": warning: shortcut " << LetterText(letters[i])
                        << " of " << Quoted(row.caption) << " (" << row.name << ") repeats line "
                        << file.LocationOf(source.site.offset).line << ' ' << Quoted(source.caption)
                        << " (" << source.name << ")\n";
                    status = Repeated;
                } else if (missing && marks[i].kind == shortcuts::Mark::Kind::Missing) {
                    out << Place(file, row) << ": note: no shortcut in " << Quoted(row.caption)
                        << " (" << row.name << ")\n";
                }
            }
            return status;
        });
}

int Autoassign(const QList<QByteArray> &files, QTextStream &out, QTextStream &err,
               const formfile::Encoding &ansi)
{
    return ForEachForm(
        files, ansi, out, err, [&](const FormFile &file, const std::vector<CaptionRow> &rows) {
            const size_t count = qMin(rows.size(), size_t(shortcuts::LetterCapacity));
            const std::vector<shortcuts::Assignment> assigned
                = shortcuts::AutoAssign(Captions(rows, count), {});
            if (assigned.empty())
                return Clean;
            std::vector<QString> captions = Captions(rows, rows.size());
            for (const shortcuts::Assignment &assignment : assigned)
                captions[assignment.row - 1] = assignment.caption;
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
                const CaptionRow &row = rows[assignment.row - 1];
                out << Place(file, row) << ": " << Quoted(row.caption) << " -> "
                    << Quoted(assignment.caption) << " (" << row.name << ")\n";
            }
            return Clean;
        });
}

} // namespace commandline
