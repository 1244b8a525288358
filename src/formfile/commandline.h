// The program's command line: a form file to open in a window, or the headless
// modes that check or fix form files for editors and CI.
#pragma once

#include "formfile/findings.h"
#include "formfile/formfile.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <optional>
#include <utility>
#include <vector>

namespace config {
struct Config;
}

namespace commandline {

// What competes with what: captions seen together (pages of one page control
// and menu levels apart), or the whole form as one set.
enum class Scope { Pages, WholeForm };

struct Options
{
    enum class Mode { Demo, Open, Check, Autoassign, Help, Version, Wrong };
    Mode mode = Mode::Demo;
    bool missing = false;
    // --whole-form, if given; else the config's scope, else Pages.
    std::optional<Scope> scope;
    // Files and folders as given: a name is bytes, not always UTF-8.
    QList<QByteArray> files;
    // The code page of .dfm files without a byte-order mark, if given; else the
    // config's, else Windows-1252.
    std::optional<formfile::Encoding> encoding;
    QStringList excludes;
    findings::Format format = findings::Format::Gnu;
    // In the order given; later ones win.
    std::vector<std::pair<QString, findings::Severity>> severities;
    QByteArray config; // a config named explicitly, instead of the nearest one
    bool dryRun = false;
    bool diff = false;
    QString error; // for Wrong
};

// The arguments after the program's name.
Options Parse(const QList<QByteArray> &arguments);

// How a form is read and judged: --encoding and --whole-form over the config's
// encoding and scope, else Windows-1252 and by pages.
struct FormChoices
{
    formfile::Encoding ansi = formfile::Encoding::Windows1252;
    Scope scope = Scope::Pages;
};
FormChoices ChoicesFor(const Options &options, const config::Config *config);
// The same for the form file opened in the window, with its nearest config.
FormChoices ChoicesForWindow(const Options &options, const QByteArray &path);

QString HelpText();
QString VersionText();

// Exit statuses of the headless modes.
constexpr int Clean = 0;
constexpr int Repeated = 1; // something counts as a warning or an error
constexpr int Unreadable = 2; // a file or config could not be read (or saved, or output written)

// The findings of every form under the paths, in the chosen format, and a
// summary on err. 0: nothing counts as a warning or error; 1: something does;
// 2: a path, file or config could not be read.
int Check(const Options &options, QTextStream &out, QTextStream &err);
// The same with the defaults and --missing alone.
int Check(const QList<QByteArray> &files, bool missing, QTextStream &out, QTextStream &err,
          const std::optional<formfile::Encoding> &ansi = std::nullopt);
int Check(const QList<QByteArray> &files, bool missing, QTextStream &out, QTextStream &err,
          Scope scope);

// Autoassign on each form's table, saved as OK saves; one line per changed
// caption. 0: all done; 1: a caption with letters or digits found no free
// letter; 2: a file could not be read or saved. With --dry-run or --diff
// nothing is saved, and 1 also tells that something would change.
int Autoassign(const Options &options, QTextStream &out, QTextStream &err);
int Autoassign(const QList<QByteArray> &files, QTextStream &out, QTextStream &err,
               const std::optional<formfile::Encoding> &ansi = std::nullopt);
int Autoassign(const QList<QByteArray> &files, QTextStream &out, QTextStream &err, Scope scope);

// A unified diff of one file's change, as git shows it, three lines of context.
QString UnifiedDiff(const QString &path, const QStringList &oldLines, const QStringList &newLines);

// A caption as one line of a message: quotes, backslashes and control characters
// escaped as in C.
QString Quoted(const QString &text);

} // namespace commandline
