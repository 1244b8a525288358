// The checker as CI runs it: forms found in folders, findings in every format,
// severities and exit statuses, configs up the tree, [no-shortcut] kept by the
// optimizer's OK, --dry-run and --diff, lost output, and the man page.
#include "formfile/commandline.h"
#include "formfile/config.h"
#include "formfile/discovery.h"
#include "formfile/preview.h"
#include "formfilesupport.h"
#include "shortcut.h"
#include "vcl/controls.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <csignal>
#include <cstdio>
#include <sys/stat.h>

using namespace formfilesupport;

namespace {

// Row 1 "&A", row 2 "&a" repeating it (line 8), row 3 "C" without a letter (line 12).
const QByteArray RepeatedForm = "object F: TForm\n"
                                "  object A: TButton\n"
                                "    Width = 1\n"
                                "    Caption = '&A'\n"
                                "  end\n"
                                "  object B: TButton\n"
                                "    Width = 1\n"
                                "    Caption = '&a'\n"
                                "  end\n"
                                "  object C: TButton\n"
                                "    Width = 1\n"
                                "    Caption = 'C'\n"
                                "  end\n"
                                "end\n";
// The one button has the letter X, which nothing else in the form uses, and no caption lacks a
// letter. A check therefore finds nothing here, whichever rules are turned on in these tests.
const QByteArray CleanForm
    = "object F: TForm\n  object L: TButton\n    Width = 1\n    Caption = '&x'\n  end\nend\n";
// The object is never closed, so reading fails at the end of the text. The tests expect the error
// at 2:1, the position just after the single line break.
const QByteArray BrokenForm = "object F: TForm\n";

// A tree of files made in a private folder, which is the current folder while
// the tree lives, so paths read as a user in a repository types them.
struct Tree
{
    // Both members are built before this body runs, so the old folder is already saved when the
    // current folder changes. Saving it later would store the temporary folder itself.
    Tree() : saved(QDir::currentPath()) { QDir::setCurrent(dir.path()); }
    // The body of a destructor runs before the members are destroyed. The process has thus left
    // the temporary folder by the time QTemporaryDir removes it, and the next test starts from the
    // folder this one started from.
    ~Tree() { QDir::setCurrent(saved); }
    // The path is taken from the tree's own folder, not from the current one, so this still works
    // after a test has moved elsewhere. An existing file is replaced whole, which lets a test
    // write the same config several times.
    void Write(const QString &path, const QByteArray &bytes)
    {
        // A plain name such as "top.lfm" has the path ".", for which mkpath has nothing to make.
        // "src/deep/b.lfm" gets both of its folders.
        QDir(dir.path()).mkpath(QFileInfo(path).path());
        QFile file(dir.filePath(path));
        // A short write counts as a failure as well as a file that won't open. qFatal ends the
        // whole program, because results from a half-made tree would mean nothing.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
    }
    // A file that is absent or can't be opened reads as empty bytes, the same as an empty file.
    // Comparing with non-empty text therefore also proves that the file exists.
    QByteArray Bytes(const QString &path) const
    {
        QFile file(dir.filePath(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QTemporaryDir dir;
    QString saved;
};

// What one run in this process left behind: the exit status the program would return, and the text
// of its two output streams kept apart.
struct Run
{
    // Either headless mode overwrites this, and any other mode ends the program, so a Run handed
    // to a test holds a real status.
    int status = -1;
    QString out;
    QString err;
};

// Runs the parsed arguments in this process, without starting the program. It takes raw bytes, so
// a test can pass a path that isn't valid UTF-8, which a QString could not carry.
Run RunWithNative(const QList<QByteArray> &native)
{
    const commandline::Options options = commandline::Parse(native);
    Run run;
    // A QTextStream over a string appends to it at once, so both texts are complete on return
    // without a flush. The streams point into run, which is why it is declared before them.
    QTextStream out(&run.out), err(&run.err);
    if (options.mode == commandline::Options::Mode::Check)
        run.status = commandline::Check(options, out, err);
    else if (options.mode == commandline::Options::Mode::Autoassign)
        run.status = commandline::Autoassign(options, out, err);
    else
        qFatal("not a headless mode: %s", qPrintable(options.error));
    return run;
}

// The usual way in for tests whose paths are ordinary text. The arguments are encoded as file
// names, as a shell would hand them over, and then take the same route as raw bytes.
Run RunWith(const QStringList &arguments)
{
    QList<QByteArray> native;
    for (const QString &argument : arguments)
        native << QFile::encodeName(argument);
    return RunWithNative(native);
}

// Every format's findings as "file|line|column|severity|rule|message", so the
// formats can be compared with one another.
QStringList Findings(const QString &format, const QString &out)
{
    // Text that doesn't parse gives a list of one entry beginning with "not". It can't equal the
    // expected findings, so the comparison that fails also prints the offending line or the
    // parser's message.
    QStringList found;
    if (format == QLatin1String("gnu") || format == QLatin1String("github")) {
        // The rule is anchored in brackets at the end of the line, so a message may itself contain
        // colons, quotes or brackets. The groups come in the order file, line, column, severity,
        // message, rule.
        static const QRegularExpression gnu(
            QStringLiteral("^(.*):(\\d+):(\\d+): (note|warning|error): (.*) \\[([a-z-]+)\\]$"));
        static const QRegularExpression github(QStringLiteral(
            "^::(notice|warning|error) file=(.*),line=(\\d+),col=(\\d+),title=([a-z-]+)::(.*)$"));
        for (const QString &line : out.split(u'\n', Qt::SkipEmptyParts)) {
            if (format == QLatin1String("gnu")) {
                const auto m = gnu.match(line);
                if (!m.hasMatch())
                    return {QStringLiteral("not a gnu line: ") + line};
                // Group 6, the rule, goes before group 5, the message, to give the order promised
                // above. The message stays last because it is free text and could hold a "|".
                found << QStringList {m.captured(1), m.captured(2), m.captured(3),
                                      m.captured(4), m.captured(6), m.captured(5)}
                             .join(u'|');
            } else {
                if (line.contains(QLatin1String(",title=unreadable::")))
                    continue; // not a finding
                const auto m = github.match(line);
                if (!m.hasMatch())
                    return {QStringLiteral("not a workflow command: ") + line};
                // Workflow commands say "notice" where the other formats say "note". Without this
                // mapping the same finding would compare as different.
                const QString severity = m.captured(1) == QLatin1String("notice")
                    ? QStringLiteral("note")
                    : m.captured(1);
                // "%25" has to be undone last. A literal "%3A" is written as "%253A": with this
                // order it becomes "%3A" again, while undoing "%25" first would leave "%3A" for
                // the next step to turn into a colon.
                auto unescape = [](QString text) {
                    return text.replace("%3A", ":").replace("%2C", ",").replace("%25", "%");
                };
                found << QStringList {unescape(m.captured(2)), m.captured(3),
                                      m.captured(4),           severity,
                                      m.captured(5),           unescape(m.captured(6))}
                             .join(u'|');
            }
        }
        return found;
    }
    // The two remaining formats are JSON documents. They are parsed as a whole, so stray text
    // before or after the document is an error here too.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(out.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return {QStringLiteral("not JSON: ") + error.errorString()};
    if (format == QLatin1String("json")) {
        // A field that is missing or of the wrong type reads as an empty string or 0 and doesn't
        // stop the loop. It then shows up as a difference in the joined line.
        for (const QJsonValue &value : document.object().value("findings").toArray()) {
            const QJsonObject f = value.toObject();
            found << QStringList {f["file"].toString(),
                                  QString::number(f["line"].toInt()),
                                  QString::number(f["column"].toInt()),
                                  f["severity"].toString(),
                                  f["rule"].toString(),
                                  f["message"].toString()}
                         .join(u'|');
        }
        return found;
    }
    // SARIF nests its results inside runs. The first run is read and the rest ignored; that there
    // is just one is checked in shouldWriteEveryFormat.
    const QJsonObject run = document.object().value("runs").toArray().at(0).toObject();
    for (const QJsonValue &value : run.value("results").toArray()) {
        const QJsonObject r = value.toObject();
        const QJsonObject physical
            = r["locations"].toArray().at(0).toObject()["physicalLocation"].toObject();
        // SARIF gives the file as a URI, with characters such as spaces percent-encoded. It is
        // decoded so that it reads like the plain path in the other formats.
        QString file = QUrl::fromPercentEncoding(
            physical["artifactLocation"].toObject()["uri"].toString().toUtf8());
        if (file.startsWith(QLatin1String("file://")))
            file = file.mid(7);
        const QJsonObject region = physical["region"].toObject();
        found << QStringList {file,
                              QString::number(region["startLine"].toInt()),
                              QString::number(region["startColumn"].toInt()),
                              r["level"].toString(),
                              r["ruleId"].toString(),
                              r["message"].toObject()["text"].toString()}
                     .join(u'|');
    }
    return found;
}

// The files the gnu lines name, each once, in order.
QStringList FilesNamed(const QString &out)
{
    QStringList files;
    for (const QString &line : out.split(u'\n', Qt::SkipEmptyParts)) {
        // The name ends at the first colon, so this suits trees whose file names have none.
        const QString file = line.section(u':', 0, 0);
        // Only neighbours are folded together. If the findings of one file were split by those of
        // another, its name would appear twice, so a comparison with the result also checks that
        // findings are grouped by file.
        if (files.isEmpty() || files.last() != file)
            files << file;
    }
    return files;
}

// Gives the time with its nanoseconds, since a file rewritten within the same second would look
// untouched if whole seconds were compared.
struct timespec ModificationTime(const QString &path)
{
    // The word "struct" is needed because stat is also the name of the function called below, and
    // the plain name would mean the function.
    struct stat info
    {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        qFatal("cannot stat %s", qPrintable(path));
    return info.st_mtim;
}

// Starts a real process, for what can't be seen from inside this one: closed output, signals and
// the loading of libraries. The child inherits the current folder, so relative paths mean the
// Tree's files. A program that crashed gives -1, which no normal exit status on this platform
// equals.
std::tuple<int, QString, QString> RunProgram(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// The options a text names: "--name" words.
QStringList OptionsIn(const QString &text)
{
    // The look-behind rejects hyphens inside a word or a longer row of hyphens. The match ends at
    // the first character that is neither a lower-case letter nor a hyphen, so "--format=gnu"
    // gives "--format".
    static const QRegularExpression option(QStringLiteral("(?<![\\w-])--[a-z][a-z-]*"));
    QStringList options;
    for (auto it = option.globalMatch(text); it.hasNext();)
        options << it.next().captured();
    // Without duplicates and in sorted order, two texts compare by which options they name,
    // however often and in whatever order they name them.
    options.removeDuplicates();
    options.sort();
    return options;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot with a partner ending
// in _data once for every row that partner adds. The class has no fields. What could leak from one
// test to the next is the current folder, which Tree puts back.
class CheckerTest : public QObject
{
    Q_OBJECT

private slots:
    void shouldMatchGlobs_data();
    void shouldMatchGlobs();
    void shouldFindFormsInFolders_data();
    void shouldFindFormsInFolders();
    void shouldWriteEveryFormat_data();
    void shouldWriteEveryFormat();
    void shouldWriteTheSameBytesToADeviceAsToAString_data();
    void shouldWriteTheSameBytesToADeviceAsToAString();
    void shouldPassPiecesOnWhereTheStreamWould_data();
    void shouldPassPiecesOnWhereTheStreamWould();
    void shouldCountAndExit_data();
    void shouldCountAndExit();
    void shouldUseTheNearestConfig();
    void shouldRefuseABrokenConfig_data();
    void shouldRefuseABrokenConfig();
    void shouldNameEachRowForNoShortcut_data();
    void shouldNameEachRowForNoShortcut();
    void shouldOpenAFormAsItsConfigSays_data();
    void shouldOpenAFormAsItsConfigSays();
    void shouldTellWhatTheProgramDoes_data();
    void shouldTellWhatTheProgramDoes();
    void shouldReadAConfigByItsBytes_data();
    void shouldReadAConfigByItsBytes();
    void shouldNotWaitOnAConfigThatIsNoFile();
    void shouldEditNoShortcutKeepingTheRest_data();
    void shouldEditNoShortcutKeepingTheRest();
    void shouldKeepNoShortcutFromTheDialog();
    void shouldOnlyShowOnDryRunAndDiff_data();
    void shouldOnlyShowOnDryRunAndDiff();
    void shouldReportTheCorpusAlikeInEveryFormat();
    void shouldFailWhenOutputIsLost();
    void shouldLoadNoLibraryFromTheFolderItRunsIn();
    void shouldDocumentEveryOptionInTheManPage();
};

// A pattern without a slash inside it is tried against the names at any depth, and a match on a
// folder takes in what lies below it. With a slash inside, the pattern is held to the whole path
// from its start.
void CheckerTest::shouldMatchGlobs_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("matches");
    QTest::newRow("name at the top") << "vendor"
                                     << "vendor/a.lfm" << true;
    QTest::newRow("name deeper") << "vendor"
                                 << "src/vendor/a.lfm" << true;
    QTest::newRow("name is whole") << "vendor"
                                   << "src/vendors/a.lfm" << false;
    // A slash at the end doesn't tie the pattern to the start of the path, as one in the middle
    // does: "vendor/" still matches "src/vendor".
    QTest::newRow("folder slash") << "vendor/"
                                  << "src/vendor" << true;
    QTest::newRow("star in a name") << "*.dfm"
                                    << "a/b.dfm" << true;
    QTest::newRow("star is case-sensitive") << "*.dfm"
                                            << "a/b.DFM" << false;
    QTest::newRow("question mark") << "?.lfm"
                                   << "a.lfm" << true;
    QTest::newRow("question mark is one") << "?.lfm"
                                          << "ab.lfm" << false;
    QTest::newRow("path from the start") << "src/*.lfm"
                                         << "src/a.lfm" << true;
    // A single star doesn't cross a slash, so it can't stand for "x/a". Reaching deeper folders
    // takes the double star of the rows below.
    QTest::newRow("star stays in its folder") << "src/*.lfm"
                                              << "src/x/a.lfm" << false;
    QTest::newRow("path not elsewhere") << "src/*.lfm"
                                        << "lib/src/a.lfm" << false;
    QTest::newRow("double star, no folder") << "src/**/*.lfm"
                                            << "src/a.lfm" << true;
    QTest::newRow("double star, folders") << "src/**/*.lfm"
                                          << "src/x/y/a.lfm" << true;
    QTest::newRow("double star first") << "**/gen/**"
                                       << "gen/b.lfm" << true;
    QTest::newRow("double star both sides") << "**/gen/**"
                                            << "a/b/gen/c/d.lfm" << true;
    // Names between slashes are compared whole, so "gen" doesn't match the beginning of "general".
    QTest::newRow("double star needs the name") << "**/gen/**"
                                                << "a/general/d.lfm" << false;
}

void CheckerTest::shouldMatchGlobs()
{
    QFETCH(QString, pattern);
    QFETCH(QString, path);
    QFETCH(bool, matches);
    QCOMPARE(discovery::GlobMatches(pattern.toStdString(), path.toStdString()), matches);
}

void CheckerTest::shouldFindFormsInFolders_data()
{
    // The expected lists are for the fixed tree built in the test function. Its hidden folders,
    // .git and src/.cache, are missing from the row for everything, because a search passes over
    // hidden folders it meets on the way.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("files");
    // Sorted by bytes: capitals first.
    QTest::newRow("everything") << QStringList {
        "."} << QStringList {"Upper.LFM",        "mixed.Dfm", "src/a.lfm",   "src/deep/b.lfm",
                             "src/vendor/w.lfm", "top.lfm",   "vendor/v.lfm"};
    // The bare name removes both vendor folders, the one at the top and the one inside src.
    QTest::newRow("a folder by name")
        << QStringList {"--exclude", "vendor", "."}
        << QStringList {"Upper.LFM", "mixed.Dfm", "src/a.lfm", "src/deep/b.lfm", "top.lfm"};
    QTest::newRow("a tree by path")
        << QStringList {"--exclude=src/**", "."}
        << QStringList {"Upper.LFM", "mixed.Dfm", "top.lfm", "vendor/v.lfm"};
    // Several patterns add up. They heed case although the search for forms does not, so "*.lfm"
    // leaves Upper.LFM in.
    QTest::newRow("several excludes")
        << QStringList {"--exclude", "*.lfm", "--exclude", "*.Dfm", "."}
        << QStringList {"Upper.LFM"};
    // Naming a file outright doesn't protect it from an exclude.
    QTest::newRow("a named file excluded")
        << QStringList {"--exclude", "top.lfm", "top.lfm", "src/a.lfm"}
        << QStringList {"src/a.lfm"};
    QTest::newRow("folders and files, in sorted order")
        << QStringList {"top.lfm", "src/deep", "src/a.lfm", "top.lfm"}
        << QStringList {"src/a.lfm", "src/deep/b.lfm", "top.lfm"};
    // The rule on hidden folders is for those met while searching. One given as an argument is
    // searched like any other.
    QTest::newRow("a hidden folder named") << QStringList {".git"} << QStringList {".git/h.lfm"};
    QTest::newRow("a trailing slash")
        << QStringList {"src/deep/"} << QStringList {"src/deep/b.lfm"};
    // Told once, by the first of its spellings in sorted order.
    QTest::newRow("a file by two names")
        << QStringList {"top.lfm", "./top.lfm", "src/deep/../a.lfm", "src/a.lfm"}
        << QStringList {"./top.lfm", "src/a.lfm"};
    // All three arguments lead to one file. "." sorts before "s", so the spelling under
    // "./src/deep/" comes first and is the one told, with its trailing slash not doubled.
    QTest::newRow("a folder by two names")
        << QStringList {"src/deep", "./src/deep/", "src/deep/b.lfm"}
        << QStringList {"./src/deep/b.lfm"};
}

void CheckerTest::shouldFindFormsInFolders()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, files);
    Tree tree;
    // Each of these holds the same repeated letter, so each form that is found prints a line and
    // can be seen in the output. A clean form would be checked silently.
    for (const char *path : {"top.lfm", "Upper.LFM", "mixed.Dfm", "src/a.lfm", "src/deep/b.lfm",
                             ".git/h.lfm", "src/.cache/c.lfm", "vendor/v.lfm", "src/vendor/w.lfm"})
        tree.Write(path, RepeatedForm);
    // This file and the backup beside it hold no form. If the search took either of them, it would
    // count as unreadable and the status below would no longer be Repeated.
    tree.Write("notes.txt", "not a form");
    tree.Write("src/form.lfm.bak", "not a form");
    const Run run = RunWith(QStringList {"--check"} + arguments);
    QCOMPARE(FilesNamed(run.out), files);
    QCOMPARE(run.status, commandline::Repeated);
    // Without a test of what to leave out, the same forms are found as with
    // one that leaves out nothing.
    if (!arguments.contains(QLatin1String("--exclude"))
        && !std::any_of(arguments.begin(), arguments.end(),
                        [](const QString &a) { return a.startsWith(QLatin1String("--")); })) {
        // The direct calls take paths and know no options, which is why rows with an option are
        // kept out of this part.
        std::vector<QByteArray> paths;
        for (const QString &argument : arguments)
            paths.push_back(QFile::encodeName(argument));
        const discovery::Found all = discovery::FindForms(paths, {});
        const discovery::Found none
            = discovery::FindForms(paths, [](const QByteArray &, bool) { return false; });
        QCOMPARE(all.forms, none.forms);
    }
}

void CheckerTest::shouldWriteEveryFormat_data()
{
    QTest::addColumn<QString>("format");
    for (const char *format : {"gnu", "json", "sarif", "github"})
        QTest::newRow(format) << QString::fromLatin1(format);
}

void CheckerTest::shouldWriteEveryFormat()
{
    QFETCH(QString, format);
    Tree tree;
    tree.Write("forms/repeated.lfm", RepeatedForm);
    tree.Write("forms/broken.lfm", BrokenForm);
    // A caption with every character the formats must escape.
    QByteArray odd = RepeatedForm;
    odd.replace("'&a'", "'&a, b: 50%'#10'\"x\"'");
    // The comma in the name tests the escaping of file names, since a comma separates the
    // properties of a workflow command.
    tree.Write("odd,name.lfm", odd);
    // --missing adds the notes for captions without a letter, so every readable form gives one
    // warning and one note.
    const Run run = RunWith({"--check", "--missing", "--format=" + format, "."});
    // An unreadable file outranks the warnings found in the others.
    QCOMPARE(run.status, commandline::Unreadable);
    // Column 15 is where the value starts: four spaces, the 7 letters of "Caption" and the 3
    // characters of " = " come before it, 14 in all.
    const QString repeats = QStringLiteral(
        "|8|15|warning|repeated-letter|shortcut \"A\" of \"&a\" (B) repeats line 4 \"&A\" (A)");
    const QString missing = QStringLiteral("|12|15|note|missing-letter|no shortcut in \"C\" (C)");
    // Files come in sorted order and findings by line within them. The line break in the odd
    // caption appears in the message as a backslash and an "n", so that a finding stays on one
    // line.
    QCOMPARE(Findings(format, run.out),
             (QStringList {"forms/repeated.lfm" + repeats, "forms/repeated.lfm" + missing,
                           "odd,name.lfm|8|15|warning|repeated-letter|shortcut \"A\" of "
                           "\"&a, b: 50%\\n\\\"x\\\"\" (B) repeats line 4 \"&A\" (A)",
                           "odd,name.lfm" + missing}));
    // The unreadable file and the counts go to standard error in every format.
    QVERIFY2(run.err.contains("forms/broken.lfm:2:1: error: "), qPrintable(run.err));
    // Three files were found and two could be read. Those two give a warning and a note each, and
    // the broken one counts among the files as well as the unreadable.
    QVERIFY2(run.err.endsWith("3 files: 2 notes, 2 warnings, 0 errors, 1 unreadable\n"),
             qPrintable(run.err));

    if (format == QLatin1String("gnu")) {
        QVERIFY(run.out.startsWith("forms/repeated.lfm:8:15: warning: shortcut \"A\" of \"&a\" "
                                   "(B) repeats line 4 \"&A\" (A) [repeated-letter]\n"));
    } else if (format == QLatin1String("github")) {
        // The comma is escaped in the file property but not in the message, where it separates
        // nothing. The percent sign has to be escaped in both.
        QVERIFY(run.out.contains("::warning file=odd%2Cname.lfm,line=8,col=15,"
                                 "title=repeated-letter::shortcut \"A\" of \"&a, b: 50%25"));
        // In this format the unreadable file is also written to standard output, because that is
        // where workflow commands go. Findings skips such lines for this reason.
        QVERIFY(run.out.contains("::error file=forms/broken.lfm,line=2,col=1,title=unreadable::"));
    } else if (format == QLatin1String("json")) {
        const QJsonObject document = QJsonDocument::fromJson(run.out.toUtf8()).object();
        const QJsonObject first = document["findings"].toArray().at(0).toObject();
        QCOMPARE(first["letter"].toString(), QStringLiteral("A"));
        QCOMPARE(first["caption"].toString(), QStringLiteral("&a"));
        QCOMPARE(first["control"].toString(), QStringLiteral("B"));
        const QJsonObject repeated = first["repeats"].toObject();
        QCOMPARE(repeated["line"].toInt(), 4);
        QCOMPARE(repeated["column"].toInt(), 15);
        QCOMPARE(repeated["caption"].toString(), QStringLiteral("&A"));
        QCOMPARE(repeated["control"].toString(), QStringLiteral("A"));
        // The second finding is the missing letter, which has no earlier caption to point at. The
        // key is left out altogether, not written as null.
        QVERIFY(!document["findings"].toArray().at(1).toObject().contains("repeats"));
        // JSON carries the caption itself, with a real line break and plain quotes, while the
        // message beside it holds the escaped spelling.
        QCOMPARE(document["findings"].toArray().at(2).toObject()["caption"].toString(),
                 QStringLiteral("&a, b: 50%\n\"x\""));
        const QJsonObject unreadable = document["unreadable"].toArray().at(0).toObject();
        QCOMPARE(unreadable["file"].toString(), QStringLiteral("forms/broken.lfm"));
        QCOMPARE(unreadable["line"].toInt(), 2);
        const QJsonObject summary = document["summary"].toObject();
        QCOMPARE(summary["files"].toInt(), 3);
        QCOMPARE(summary["warnings"].toInt(), 2);
        QCOMPARE(summary["notes"].toInt(), 2);
        QCOMPARE(summary["unreadable"].toInt(), 1);
    } else {
        // What GitHub code scanning requires of an upload, field by field.
        const QJsonObject document = QJsonDocument::fromJson(run.out.toUtf8()).object();
        QCOMPARE(document["version"].toString(), QStringLiteral("2.1.0"));
        QVERIFY(document["$schema"].toString().contains("sarif-2.1.0"));
        const QJsonArray runs = document["runs"].toArray();
        QCOMPARE(runs.size(), 1);
        const QJsonObject driver = runs[0].toObject()["tool"].toObject()["driver"].toObject();
        QCOMPARE(driver["name"].toString(), QStringLiteral("quellmar"));
        const QJsonArray rules = driver["rules"].toArray();
        QStringList ids;
        for (const QJsonValue &value : rules) {
            const QJsonObject rule = value.toObject();
            ids << rule["id"].toString();
            QVERIFY(!rule["shortDescription"].toObject()["text"].toString().isEmpty());
            QVERIFY(!rule["fullDescription"].toObject()["text"].toString().isEmpty());
            QVERIFY(!rule["help"].toObject()["text"].toString().isEmpty());
            QVERIFY(QStringList({"none", "note", "warning", "error"})
                        .contains(rule["defaultConfiguration"].toObject()["level"].toString()));
        }
        // The order counts, not just the set: a result refers to its rule by the index in this
        // list, which the loop below follows.
        QCOMPARE(ids,
                 (QStringList {"repeated-letter", "missing-letter", "label-without-target",
                               "hidden-letter", "caption-set-twice"}));
        // Tells readers that columns count whole characters. Otherwise a character outside the
        // basic plane could be taken for two UTF-16 units and shift the columns after it.
        QCOMPARE(runs[0].toObject()["columnKind"].toString(), QStringLiteral("unicodeCodePoints"));
        for (const QJsonValue &value : runs[0].toObject()["results"].toArray()) {
            const QJsonObject result = value.toObject();
            QCOMPARE(ids.at(result["ruleIndex"].toInt()), result["ruleId"].toString());
            QVERIFY(!result["message"].toObject()["text"].toString().isEmpty());
            const QJsonObject location = result["locations"].toArray().at(0).toObject();
            const QJsonObject artifact
                = location["physicalLocation"].toObject()["artifactLocation"].toObject();
            QVERIFY(QUrl(artifact["uri"].toString()).isValid());
            // Forms found under the current folder keep relative paths, which a reader can then
            // resolve against the root of the repository.
            QVERIFY(QUrl(artifact["uri"].toString()).isRelative());
        }
        const QJsonObject repeatsFirst = runs[0].toObject()["results"].toArray().at(0).toObject();
        QCOMPARE(repeatsFirst["relatedLocations"]
                     .toArray()
                     .at(0)["physicalLocation"]
                     .toObject()["region"]
                     .toObject()["startLine"]
                     .toInt(),
                 4);
        const QJsonObject invocation = runs[0].toObject()["invocations"].toArray().at(0).toObject();
        // One form that couldn't be read is enough to mark the run as not successful. The single
        // notification counted next stands for forms/broken.lfm.
        QCOMPARE(invocation["executionSuccessful"].toBool(), false);
        QCOMPARE(invocation["toolExecutionNotifications"].toArray().size(), 1);
    }
}

void CheckerTest::shouldWriteTheSameBytesToADeviceAsToAString_data()
{
    QTest::addColumn<QString>("format");
    for (const char *format : {"gnu", "json", "sarif", "github"})
        QTest::newRow(format) << QString::fromLatin1(format);
}

// Standard output is a device, which the line formats write UTF-8 to
// directly; a string gets the same text. Both keep what the stream held
// before, the order of findings and unreadable files, and more than one
// chunk's worth.
void CheckerTest::shouldWriteTheSameBytesToADeviceAsToAString()
{
    QFETCH(QString, format);
    Tree tree;
    // The 400 labels all use the letter L, so nearly every one is a repeat and gives a long line.
    // That is what pushes the output past several chunks.
    QByteArray labels = "object F: TForm\n";
    for (int i = 0; i < 400; ++i)
        labels += "  object L" + QByteArray::number(i)
            + ": TLabel\n    Width = 1\n    Caption = '&l" + QByteArray::number(i) + "'\n  end\n";
    labels += "end\n";
    tree.Write("a.lfm", labels);
    // This name sorts between the other two, so the unreadable file falls in the middle of the
    // findings and not at an end, where a wrong order might go unnoticed.
    tree.Write("b.lfm", BrokenForm);
    // A decoded caption, and one with a lone surrogate, which a stream writes
    // as U+FFFD.
    QByteArray odd = RepeatedForm;
    odd.replace("'&A'", "'&\xC3\xA9'");
    odd.replace("'&a'", "'&\xC3\xA9t\xC3\xA9'");
    // 55296 is 0xD800, the first half of a surrogate pair with no second half after it. It has no
    // UTF-8 form of its own, so U+FFFD must take its place.
    odd.replace("'C'", "'C'#55296");
    tree.Write("c.lfm", odd);
    const commandline::Options options
        = commandline::Parse({"--check", "--missing", "--format=" + format.toLatin1(), "."});

    QString text, textErr;
    QTextStream toText(&text), toTextErr(&textErr);
    // Text written to the stream before the check may still be waiting in its buffer. If the
    // direct writing went past that buffer, this line would come out too late or in the wrong
    // place.
    toText << "before\n";
    const int textStatus = commandline::Check(options, toText, toTextErr);

    QBuffer device;
    device.open(QIODevice::WriteOnly);
    QString deviceErr;
    QTextStream toDevice(&device), toDeviceErr(&deviceErr);
    toDevice << "before\n";
    const int deviceStatus = commandline::Check(options, toDevice, toDeviceErr);
    // A stream over a device keeps its last text until it is flushed, while one over a string
    // holds nothing back. Without this the end could be missing from the device.
    toDevice.flush();

    QCOMPARE(deviceStatus, textStatus);
    QCOMPARE(deviceErr, textErr);
    // Makes sure the output was long enough for the writer to pass on more than one chunk. A short
    // run would prove nothing about the joins between chunks.
    QVERIFY(device.data().size() > 16384 * 2);
    QCOMPARE(device.data(), text.toUtf8());
    QVERIFY(device.data().startsWith("before\n"));
    if (format == QLatin1String("gnu")) {
        QVERIFY(device.data().contains(
            "c.lfm:8:15: warning: shortcut \"\xC3\x89\" of \"&\xC3\xA9t\xC3\xA9\" (B) repeats "
            "line 4 \"&\xC3\xA9\" (A) [repeated-letter]\n"));
        // The three bytes are U+FFFD in UTF-8, put in place of the lone surrogate.
        QVERIFY(device.data().contains("no shortcut in \"C\xEF\xBF\xBD\" (C)"));
    }
}

void CheckerTest::shouldPassPiecesOnWhereTheStreamWould_data()
{
    // The rows differ in how UTF-8 bytes relate to UTF-16 units: 1 to 1 for ASCII, 2 to 1 for
    // "\xC3\xA4" and 4 to 2 for the last kind. A stream holds its text in units, so a writer that
    // counted its bytes would pass pieces on at other moments.
    QTest::addColumn<QByteArray>("piece"); // repeated, with its number, then a line break
    QTest::newRow("ASCII") << QByteArray("a.lfm:12:5: warning: shortcut \"L\" of \"&Label\"");
    QTest::newRow("two-byte characters") << QByteArray("caption \"\xC3\xA4\xC3\xB6\xC3\xBC\" of");
    QTest::newRow("four-byte characters, two units each")
        << QByteArray("caption \"\xF0\x9F\x98\x80\" and \"\xF0\x9F\x98\x81\"");
    QTest::newRow("short pieces") << QByteArray("x\xC3\xA4");
}

// The line formats hand standard output their bytes in chunks, where a stream
// given each piece would have passed it on: what reaches the device, and so
// where standard error's lines fall among its lines, is the same after every
// piece.
void CheckerTest::shouldPassPiecesOnWhereTheStreamWould()
{
    QFETCH(QByteArray, piece);
    // Two devices get the same text, one through Utf8Output and the other through a plain stream.
    // Neither stream is flushed inside the loop, since where they pass text on by themselves is
    // what is being compared.
    QBuffer direct, streamed;
    direct.open(QIODevice::WriteOnly);
    streamed.open(QIODevice::WriteOnly);
    QTextStream directStream(&direct), stream(&streamed);
    findings::Utf8Output output(directStream);
    // The number lengthens the piece from one digit to four, so the ends of pieces fall at varying
    // distances from the point where the buffer is full.
    for (int i = 0; i < 8000; ++i) {
        for (const QByteArray &text : {piece + QByteArray::number(i), QByteArray("\n")}) {
            // A piece is first appended and then closed with EndPiece, which is where the output
            // may pass its text on. The line break is a piece of its own, as it is for the stream.
            output.Buffer() += text.toStdString();
            output.EndPiece();
            stream << QString::fromUtf8(text);
            if (direct.data() != streamed.data())
                QFAIL(qPrintable(QStringLiteral("after piece %1: %2 bytes passed on, not %3")
                                     .arg(i)
                                     .arg(direct.data().size())
                                     .arg(streamed.data().size())));
        }
    }
    // Before anything is passed on both devices are empty and equal. This proves that the
    // comparison went on through more than two chunks.
    QVERIFY(streamed.data().size() > 16384 * 2);
}

void CheckerTest::shouldCountAndExit_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("summary");
    QTest::newRow("clean") << QStringList {"clean.lfm"} << commandline::Clean
                           << "1 file: 0 warnings, 0 errors, 0 unreadable";
    // The summary counts every form that was checked, also the clean one, and uses the singular
    // for one.
    QTest::newRow("a warning") << QStringList {"clean.lfm", "repeated.lfm"} << commandline::Repeated
                               << "2 files: 1 warning, 0 errors, 0 unreadable";
    QTest::newRow("a rule turned off")
        << QStringList {"--severity", "repeated-letter=off", "repeated.lfm"} << commandline::Clean
        << "1 file: 0 warnings, 0 errors, 0 unreadable";
    // The repeat is lowered to a note and C's missing letter is one already, which makes 2 notes
    // and a status of Clean. The summary names notes when there are some and leaves them out in
    // the rows without any.
    QTest::newRow("notes do not fail")
        << QStringList {"--missing", "--severity=repeated-letter=note", "repeated.lfm"}
        << commandline::Clean << "1 file: 2 notes, 0 warnings, 0 errors, 0 unreadable";
    // The missing-letter rule is off unless asked for, and setting its severity turns it on
    // without --missing. Only C in the second form lacks a letter, so there is one error next to
    // the usual warning.
    QTest::newRow("a missing letter as an error")
        << QStringList {"--severity", "missing-letter=error", "clean.lfm", "repeated.lfm"}
        << commandline::Repeated << "2 files: 1 warning, 1 error, 0 unreadable";
    QTest::newRow("the last setting wins")
        << QStringList {"--severity", "missing-letter=error", "--severity", "missing-letter=off",
                        "repeated.lfm"}
        << commandline::Repeated << "1 file: 1 warning, 0 errors, 0 unreadable";
    QTest::newRow("unreadable hides no warning")
        << QStringList {"clean.lfm", "broken.lfm", "repeated.lfm"} << commandline::Unreadable
        << "3 files: 1 warning, 0 errors, 1 unreadable";
    // A path that doesn't exist counts as unreadable but not as a file, so the total stays at 1.
    QTest::newRow("a path that is not there")
        << QStringList {"clean.lfm", "absent"} << commandline::Unreadable
        << "1 file: 0 warnings, 0 errors, 1 unreadable";
    // The folder exists but holds just a text file. That is not a failure, and a message takes the
    // place of the counts.
    QTest::newRow("no form at all")
        << QStringList {"empty"} << commandline::Clean << "quellmar: no form file found";
}

void CheckerTest::shouldCountAndExit()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, summary);
    Tree tree;
    tree.Write("clean.lfm", CleanForm);
    tree.Write("repeated.lfm", RepeatedForm);
    tree.Write("broken.lfm", BrokenForm);
    tree.Write("empty/readme.txt", "no forms here");
    const Run run = RunWith(QStringList {"--check"} + arguments);
    QCOMPARE(run.status, status);
    // Messages about unreadable files come first and the summary ends the text, so its last line
    // is compared.
    QCOMPARE(run.err.split(u'\n', Qt::SkipEmptyParts).last(), summary);
}

void CheckerTest::shouldUseTheNearestConfig()
{
    Tree tree;
    tree.Write(".quellmar.toml",
               "# the team's settings\nexclude = [\"gen/**\"]\n[severity]\n"
               "missing-letter = \"warning\"\n");
    tree.Write("a/form.lfm", RepeatedForm);
    tree.Write("gen/form.lfm", RepeatedForm);
    tree.Write("b/.quellmar.toml",
               "scope = \"pages\"\nencoding = \"windows-1251\"\n[severity]\n"
               "repeated-letter = \"off\"\n");
    tree.Write("b/form.lfm", RepeatedForm);
    tree.Write("b/c/form.lfm", RepeatedForm);

    // The nearest config alone counts: b's turns repeats off and knows no
    // missing-letter setting, so that rule is off there again.
    Run run = RunWith({"--check", "."});
    // Both warnings are from a/form.lfm: the repeat at its default severity, and C at the one the
    // top config sets. The two forms below b are checked and counted but silent, and gen is left
    // out of the count.
    QCOMPARE(FilesNamed(run.out), QStringList {"a/form.lfm"});
    QCOMPARE(run.out.count("warning:"), 2);
    QVERIFY2(run.err.endsWith("3 files: 2 warnings, 0 errors, 0 unreadable\n"),
             qPrintable(run.err));
    // Found above the current folder too.
    QDir::setCurrent(tree.dir.filePath("a"));
    // The exclude pattern belongs to the folder of its config. "../gen/form.lfm" is therefore
    // compared as "gen/form.lfm" and left out, although it is named outright and from another
    // folder.
    run = RunWith({"--check", "form.lfm", "../gen/form.lfm"});
    QCOMPARE(FilesNamed(run.out), QStringList {"form.lfm"});
    // The paths that follow are written from the top of the tree again.
    QDir::setCurrent(tree.dir.path());
    // One named explicitly answers for every form.
    run = RunWith({"--check", "--config", ".quellmar.toml", "b"});
    // The config in b, which turns repeats off, is passed over, so both forms show their repeat.
    // "b/c/" sorts before "b/form.lfm".
    QCOMPARE(FilesNamed(run.out), (QStringList {"b/c/form.lfm", "b/form.lfm"}));
    QCOMPARE(run.status, commandline::Repeated);
    // A config asked for by name must exist. Checking with defaults instead would give findings
    // under rules nobody chose, so nothing is checked at all.
    run = RunWith({"--check", "--config", "absent.toml", "b"});
    QCOMPARE(run.status, commandline::Unreadable);
    QCOMPARE(run.out, QString());

    // No shortcut goes into the nearest config, by the path from its folder.
    const config::Recorded recorded = config::RecordNoShortcut("b/c/form.lfm", {"C"});
    QVERIFY(!recorded.error);
    QVERIFY(recorded.changed);
    // The earlier text is kept byte for byte, and the new table follows after a blank line. The
    // key is "c/form.lfm" because the config lies in b.
    QCOMPARE(tree.Bytes("b/.quellmar.toml"),
             QByteArray("scope = \"pages\"\nencoding = \"windows-1251\"\n[severity]\n"
                        "repeated-letter = \"off\"\n\n[no-shortcut]\n\"c/form.lfm\" = [\"C\"]\n"));
    // The option changes one rule and leaves the config's other settings alone. C is reported in
    // b/form.lfm, while b/c/form.lfm stays silent: its C was just recorded and repeats are still
    // off.
    run = RunWith({"--check", "--severity", "missing-letter=warning", "b"});
    QCOMPARE(FilesNamed(run.out), QStringList {"b/form.lfm"});
}

void CheckerTest::shouldRefuseABrokenConfig_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");
    QTest::newRow("not TOML") << QByteArray("exclude = [1\n")
                              << ":1:14: error: Error while parsing array";
    // A wrong value is reported where the value starts: "exclude = " takes 10 characters, so the
    // column is 11. A wrong key is reported at the key, as in the next row.
    QTest::newRow("exclude not a list")
        << QByteArray("exclude = \"x\"\n") << ":1:11: error: exclude must be a list of strings";
    QTest::newRow("unknown key") << QByteArray("# ok\nexcludes = []\n")
                                 << ":2:1: error: unknown key \"excludes\"";
    QTest::newRow("unknown rule") << QByteArray("[severity]\nrepeated = \"off\"\n")
                                  << ":2:1: error: unknown rule \"repeated\"";
    QTest::newRow("unknown severity")
        << QByteArray("[severity]\nrepeated-letter = \"loud\"\n") << ":2:19: error: a severity is";
    QTest::newRow("unknown scope") << QByteArray("scope = \"page\"\n")
                                   << ":1:9: error: scope must be \"pages\" or \"whole-form\"";
    QTest::newRow("unknown encoding") << QByteArray("encoding = \"no-such-code-page\"\n")
                                      << ":1:12: error: unknown encoding \"no-such-code-page\"";
    // A form's syntax is ASCII, so its captions can only be in a code page that leaves ASCII bytes
    // as they are. UTF-16 uses two bytes for such characters.
    QTest::newRow("a code page no form file is in")
        << QByteArray("encoding = \"UTF-16\"\n")
        << ":1:12: error: UTF-16 does not write ASCII as ASCII";
    // Without quotes TOML reads form.lfm as a key "lfm" inside a table "form", so the path would
    // never match. The message asks for the quotes.
    QTest::newRow("a form path unquoted")
        << QByteArray("[no-shortcut]\nform.lfm = [\"A\"]\n") << ":2:1: error: the form's path";
    // The position is that of the wrong element, not of the list: the quoted key takes 10
    // characters, " = " takes 3 and the bracket is column 14, which puts the 1 at 15.
    QTest::newRow("controls not strings")
        << QByteArray("[no-shortcut]\n\"form.lfm\" = [1]\n")
        << ":2:15: error: a [no-shortcut] entry must be a list of strings";
}

void CheckerTest::shouldRefuseABrokenConfig()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    Tree tree;
    tree.Write("forms/.quellmar.toml", text);
    tree.Write("forms/form.lfm", RepeatedForm);
    tree.Write("other/form.lfm", RepeatedForm);
    // Two folders hold the same form and just one has the broken config, so the test can tell a
    // refusal for that folder from a refusal of the whole run.
    const Run run = RunWith({"--check", "."});
    QCOMPARE(run.status, commandline::Unreadable);
    QVERIFY2(run.err.startsWith("forms/.quellmar.toml" + error), qPrintable(run.err));
    // The forms it governs are not checked by guess; the others are.
    QCOMPARE(FilesNamed(run.out), QStringList {"other/form.lfm"});
    // The optimizer's OK cannot record into it, but need not when there is nothing to record.
    QVERIFY(config::RecordNoShortcut("forms/form.lfm", {"C"}).error);
    // With no controls to record the broken config isn't an obstacle, so OK in the dialog isn't
    // spoiled by a file it has no need to change.
    QVERIFY(!config::RecordNoShortcut("forms/form.lfm", {}).error);
    QCOMPARE(tree.Bytes("forms/.quellmar.toml"), text);
}

void CheckerTest::shouldReadAConfigByItsBytes_data()
{
    QTest::addColumn<QByteArray>("folder");
    QTest::addColumn<bool>("named"); // by --config, else found beside the form
    QTest::newRow("found, UTF-8") << QByteArray("forms") << false;
    // The byte 0xFF occurs nowhere in valid UTF-8. A path that took a detour through decoded text
    // would come back changed, and the config would not be found.
    QTest::newRow("found, not UTF-8") << QByteArray("f\xff") << false;
    QTest::newRow("named, not UTF-8") << QByteArray("f\xff") << true;
}

void CheckerTest::shouldReadAConfigByItsBytes()
{
    QFETCH(QByteArray, folder);
    QFETCH(bool, named);
    Tree tree;
    // The folder and its files are made with C functions, which take the bytes as they are.
    // Tree::Write goes through QString and could not name them.
    QCOMPARE(::mkdir(folder.constData(), 0777), 0);
    auto write = [](const QByteArray &path, const QByteArray &bytes) {
        FILE *stream = std::fopen(path.constData(), "wb");
        QVERIFY(stream
                && std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream)
                    == size_t(bytes.size()));
        std::fclose(stream);
    };
    write(folder + "/form.lfm", RepeatedForm);
    write(folder + "/.quellmar.toml", "[severity]\nrepeated-letter = \"off\"\n");
    QList<QByteArray> arguments {"--check"};
    if (named)
        arguments << "--config" << folder + "/.quellmar.toml";
    // RunWith would encode its arguments from QString, so the raw bytes go in directly.
    const Run run = RunWithNative(arguments << folder);
    // The form has a repeated letter, so no warning here means the config that turns the rule off
    // was really read. Comparing the whole text rules out any other message.
    QVERIFY2(run.err == "1 file: 0 warnings, 0 errors, 0 unreadable\n", qPrintable(run.err));
    QCOMPARE(run.status, commandline::Clean);
}

void CheckerTest::shouldNotWaitOnAConfigThatIsNoFile()
{
    Tree tree;
    tree.Write("forms/form.lfm", RepeatedForm);
    // Opening a FIFO for reading waits until someone writes to it, and here nobody does. A checker
    // that simply opened the config would hang, so it has to look at the kind of file first.
    QCOMPARE(::mkfifo("forms/.quellmar.toml", 0666), 0);
    const Run run = RunWith({"--check", "."});
    QVERIFY2(run.err.startsWith("forms/.quellmar.toml: error: is a FIFO"), qPrintable(run.err));
    QCOMPARE(run.status, commandline::Unreadable);
}

void CheckerTest::shouldNameEachRowForNoShortcut_data()
{
    QTest::addColumn<QByteArray>("form");
    QTest::addColumn<QStringList>("keys");
    // A control with one caption goes by its name, and an entry of a list by the name and its
    // index from 0.
    QTest::newRow("controls and entries")
        << QByteArray("object F: TForm\n"
                      "  object B: TButton\n    Width = 1\n    Caption = 'Apply'\n  end\n"
                      "  object R: TRadioGroup\n    Width = 1\n"
                      "    Items.Strings = (\n      'One'\n      'Two'\n    )\n  end\n"
                      "end\n")
        << QStringList {"B", "R[0]", "R[1]"};
    // A panel's button is named through the panel. CancelButton and HelpButton have no caption in
    // the file and get their rows from ShowButtons, so default captions can be marked as well.
    QTest::newRow("a button panel's own and default captions")
        << QByteArray("object F: TForm\n"
                      "  object P: TButtonPanel\n    Width = 1\n"
                      "    OKButton.Caption = 'Fine'\n    OKButton.DefaultCaption = False\n"
                      "    ShowButtons = [pbOK, pbCancel, pbHelp]\n  end\n"
                      "  object R: TRadioGroup\n    Width = 1\n"
                      "    Items.Strings = (\n      'One'\n    )\n  end\n"
                      "end\n")
        << QStringList {"P.OKButton", "P.CancelButton", "P.HelpButton", "R[0]"};
}

void CheckerTest::shouldNameEachRowForNoShortcut()
{
    QFETCH(QByteArray, form);
    QFETCH(QStringList, keys);
    Tree tree;
    tree.Write("f.lfm", form);
    formfile::FormFile file;
    std::vector<formfile::CaptionRow> rows;
    QVERIFY(!formfile::ReadForm(QByteArrayLiteral("f.lfm"), file, rows));
    // The keys come in the order of the rows, one for each, which the index comparison further
    // down depends on.
    const std::vector<QString> named = config::RowKeys(rows);
    QCOMPARE(QStringList(named.begin(), named.end()), keys);
    // Each name marks its own row and no other.
    for (qsizetype i = 0; i < keys.size(); ++i) {
        tree.Write(".quellmar.toml", "[no-shortcut]\n\"f.lfm\" = [\"" + keys[i].toUtf8() + "\"]\n");
        // A Finder made anew in each round can hold nothing from the config of the round before.
        config::Finder finder;
        const std::vector<bool> marked
            = config::NoShortcutRows(finder.For("f.lfm").config, "f.lfm", rows);
        // For the key "R[1]" of the first form just row 2 may be marked. A match on the control's
        // name alone would mark "R[0]" too.
        for (qsizetype row = 0; row < keys.size(); ++row)
            QVERIFY2(marked[size_t(row)] == (row == i), qPrintable(keys[i]));
    }
}

void CheckerTest::shouldOpenAFormAsItsConfigSays_data()
{
    QTest::addColumn<QByteArray>("config"); // empty: none
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<bool>("wholeForm");
    // The values used when nothing else is said: code page windows-1252, and a scope other than
    // the whole form.
    QTest::newRow("no config") << QByteArray() << QStringList {} << "windows-1252" << false;
    QTest::newRow("the config's code page")
        << QByteArray("encoding = \"windows-1251\"\n") << QStringList {} << "windows-1251" << false;
    QTest::newRow("--encoding over the config's")
        << QByteArray("encoding = \"windows-1251\"\n") << QStringList {"--encoding", "windows-1250"}
        << "windows-1250" << false;
    QTest::newRow("the config's scope")
        << QByteArray("scope = \"whole-form\"\n") << QStringList {} << "windows-1252" << true;
    QTest::newRow("--whole-form over the config's pages")
        << QByteArray("scope = \"pages\"\n") << QStringList {"--whole-form"} << "windows-1252"
        << true;
    // For the window a config that can't be used is no reason not to open the form, whereas
    // --check refuses the forms such a config governs.
    QTest::newRow("a broken config leaves the defaults")
        << QByteArray("scope = 1\n") << QStringList {} << "windows-1252" << false;
}

void CheckerTest::shouldOpenAFormAsItsConfigSays()
{
    QFETCH(QByteArray, config);
    QFETCH(QStringList, arguments);
    QFETCH(QString, encoding);
    QFETCH(bool, wholeForm);
    Tree tree;
    if (!config.isEmpty())
        tree.Write("forms/.quellmar.toml", config);
    // The form lies one folder below the config, so the choices must come from a search up the
    // tree.
    tree.Write("forms/sub/form.dfm", CleanForm);
    const commandline::Options options
        = commandline::Parse(NativePaths(arguments << "forms/sub/form.dfm"));
    // A form named without --check or --autoassign means opening the window. RunWith ends the
    // program in that mode, so the choices are asked for directly.
    QCOMPARE(options.mode, commandline::Options::Mode::Open);
    const commandline::FormChoices choices
        = commandline::ChoicesForWindow(options, options.files.front());
    QCOMPARE(choices.ansi.Name(), encoding);
    QCOMPARE(choices.scope == commandline::Scope::WholeForm, wholeForm);
}

void CheckerTest::shouldTellWhatTheProgramDoes_data()
{
    // Each phrase has to stand word for word in both the help text and the man page, so a change
    // to one of them must be made in the other and here.
    QTest::addColumn<QString>("told");
    QTest::newRow("labels and hidden captions")
        << "each letter on a label without FocusControl and each letter of a caption not shown";
    QTest::newRow("no free letter")
        << "1 a caption with letters or digits was left without a letter (all taken)";
    QTest::newRow("the summary") << "--check, --dry-run and --diff end with a summary";
}

void CheckerTest::shouldTellWhatTheProgramDoes()
{
    QFETCH(QString, told);
    // Both texts with their line breaks and the page's markup taken out.
    auto plain = [](QString text) {
        // In the page's source \fB, \fI and \fR switch the font and would stand in the middle of a
        // phrase.
        static const QRegularExpression font(QStringLiteral("\\\\f[BIR]"));
        text.replace(QLatin1String("\\-"), QLatin1String("-")).remove(font);
        // Turns every run of spaces and line breaks into one space, so a phrase is found wherever
        // either text happens to wrap.
        return text.simplified();
    };
    QFile page(QStringLiteral(QUELLMAR_MAN_PAGE));
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QString help = plain(commandline::HelpText());
    QVERIFY2(help.contains(told), qPrintable(help));
    const QString manual = plain(QString::fromUtf8(page.readAll()));
    QVERIFY2(manual.contains(told), qPrintable(manual));
}

void CheckerTest::shouldEditNoShortcutKeepingTheRest_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QStringList>("controls");
    QTest::addColumn<QByteArray>("after"); // empty: refused
    QTest::newRow("a new config") << QByteArray() << QStringList {"A"}
                                  << QByteArray("[no-shortcut]\n\"f.lfm\" = [\"A\"]\n");
    // The last line has no line break, so one is added before the blank line. Otherwise the table
    // header would become part of the comment.
    QTest::newRow("a new table after the settings")
        << QByteArray("# team\nexclude = [\"x\"] # vendored") << QStringList {"A", "R[2]"}
        << QByteArray("# team\nexclude = [\"x\"] # vendored\n\n[no-shortcut]\n"
                      "\"f.lfm\" = [\"A\", \"R[2]\"]\n");
    // The entry goes right after the last one of its table, before the blank line. At the end of
    // the text it would land in [severity].
    QTest::newRow("an entry after the others")
        << QByteArray("[no-shortcut]\n# main window\n\"a.lfm\" = [\"X\"] # why\n\n"
                      "[severity]\nmissing-letter = \"note\"\n")
        << QStringList {"A"}
        << QByteArray("[no-shortcut]\n# main window\n\"a.lfm\" = [\"X\"] # why\n"
                      "\"f.lfm\" = [\"A\"]\n\n[severity]\nmissing-letter = \"note\"\n");
    QTest::newRow("an entry in an empty table")
        << QByteArray("[no-shortcut] # none yet\n[severity]\n") << QStringList {"A"}
        << QByteArray("[no-shortcut] # none yet\n\"f.lfm\" = [\"A\"]\n[severity]\n");
    // Just the list is replaced, so the indentation before the key and the comment after the value
    // both stay.
    QTest::newRow("an entry changed in place")
        << QByteArray("[no-shortcut]\n  \"f.lfm\" = [\"A\"] # keep\n\"g.lfm\" = []\n")
        << QStringList {"A", "B"}
        << QByteArray("[no-shortcut]\n  \"f.lfm\" = [\"A\", \"B\"] # keep\n\"g.lfm\" = []\n");
    // The value is replaced from bracket to bracket, so a comment inside the list goes with it.
    QTest::newRow("a long entry made short")
        << QByteArray("[no-shortcut]\n\"f.lfm\" = [\n  \"A\", # one\n  \"B\",\n]\n"
                      "\"g.lfm\" = [\"C\"]\n")
        << QStringList {"A"}
        << QByteArray("[no-shortcut]\n\"f.lfm\" = [\"A\"]\n\"g.lfm\" = [\"C\"]\n");
    QTest::newRow("an entry removed with its line")
        << QByteArray("# team\n[no-shortcut]\n\"f.lfm\" = [\"A\"] # gone\n\"g.lfm\" = [\"C\"]\n")
        << QStringList {} << QByteArray("# team\n[no-shortcut]\n\"g.lfm\" = [\"C\"]\n");
    // New lines take the line ends the file already uses, here CR and LF, so the file doesn't end
    // up with a mixture.
    QTest::newRow("line ends kept")
        << QByteArray("[no-shortcut]\r\n\"g.lfm\" = [\"C\"]\r\n") << QStringList {"A"}
        << QByteArray("[no-shortcut]\r\n\"g.lfm\" = [\"C\"]\r\n\"f.lfm\" = [\"A\"]\r\n");
    QTest::newRow("nothing to remove")
        << QByteArray("# team\n") << QStringList {} << QByteArray("# team\n");
    // Neither this spelling nor the dotted one in the next row has a [no-shortcut] header under
    // which an entry could be added. They are refused, and the caller gets an error with empty
    // bytes.
    QTest::newRow("an inline table refused")
        << QByteArray("no-shortcut = { \"g.lfm\" = [\"C\"] }\n") << QStringList {"A"}
        << QByteArray();
    QTest::newRow("a dotted table refused")
        << QByteArray("no-shortcut.\"g.lfm\" = [\"C\"]\nscope = \"pages\"\n") << QStringList {"A"}
        << QByteArray();
}

void CheckerTest::shouldEditNoShortcutKeepingTheRest()
{
    QFETCH(QByteArray, before);
    QFETCH(QStringList, controls);
    QFETCH(QByteArray, after);
    QString error;
    const QByteArray edited
        = config::EditNoShortcut(before, QStringLiteral("f.lfm"),
                                 std::vector<QString>(controls.begin(), controls.end()), error);
    QCOMPARE(edited, after);
    // Either there is a new text or there is an error, never both and never neither.
    QCOMPARE(error.isEmpty(), !after.isEmpty());
}

void CheckerTest::shouldKeepNoShortcutFromTheDialog()
{
    Tree tree;
    tree.Write("forms/form.lfm", RepeatedForm);
    const QString path = tree.dir.filePath("forms/form.lfm");
    auto read = formfile::Read(path);
    formfile::TFilePreview preview(std::get<formfile::FormFile>(std::move(read)));
    Ttshortcut dialog;
    // OpenOptimizer doesn't return until the dialog closes, so the work is queued beforehand and
    // runs once the dialog is up. For the same reason the captured references are still valid when
    // the timer fires.
    auto openAnd = [&](const std::function<void()> &work) {
        QTimer::singleShot(0, [&] {
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
            work();
            dialog.OKBtn->click();
            // A dialog that OK left open is closed, so a fault fails the checks
            // below rather than hanging the test.
            QTimer::singleShot(0, [&] {
                if (dialog.isVisible())
                    dialog.CancelBtn->click();
            });
        });
        preview.OpenOptimizer(dialog);
        QVERIFY(!dialog.isVisible());
    };

    // No shortcut on C: recorded in a new config beside the form on OK.
    openAnd([&] {
        // Row 3 is C, as rows count from 1 in the order of the file. The handler acts on the
        // selected row, so the row must be set first.
        dialog.textfeld->SetRow(3);
        dialog.noshortcutClick(nullptr);
    });
    QCOMPARE(tree.Bytes("forms/.quellmar.toml"),
             QByteArray("[no-shortcut]\n\"form.lfm\" = [\"C\"]\n"));
    QVERIFY2(preview.StatusText().contains("forms/.quellmar.toml"),
             qPrintable(preview.StatusText()));
    // Marking C changes no caption, so the form keeps its bytes, including the repeat on B, which
    // OK doesn't force anyone to resolve.
    QCOMPARE(tree.Bytes("forms/form.lfm"), RepeatedForm);

    // The checker and --autoassign leave C alone now.
    Run run = RunWith({"--check", "--missing", "forms"});
    QVERIFY2(!run.out.contains("missing-letter"), qPrintable(run.out));
    // C is the only caption in the form without a letter. With it marked there is nothing to
    // assign, hence no output and a status of Clean.
    run = RunWith({"--autoassign", "--dry-run", "forms"});
    QCOMPARE(run.out, QString());
    QCOMPARE(run.status, commandline::Clean);

    // The next opening starts with C marked; a comment of the user's survives.
    tree.Write("forms/.quellmar.toml",
               "# decided in review\n[no-shortcut]\n\"form.lfm\" = [\"C\"] # a status text\n");
    // The same dialog object is opened again, so what it shows must come from the config just
    // written and not from its last use.
    openAnd([&] {
        QCOMPARE(dialog.textfeld->Cells(1, 3), QStringLiteral("x"));
        // Given a letter that repeats A's, C is no longer "x".
        dialog.textfeld->SetCells(4, 3, QStringLiteral("&a"));
        dialog.RefreshGrid();
        QCOMPARE(dialog.textfeld->Cells(1, 3), QStringLiteral("=2"));
    });
    // C has a letter now, so its entry goes, together with the comment on its line. The user's
    // comment above and the table header stay.
    QCOMPARE(tree.Bytes("forms/.quellmar.toml"),
             QByteArray("# decided in review\n[no-shortcut]\n"));

    // A config that cannot be written: the captions are saved all the same, the
    // dialog closes and the form shows them; what was not recorded is told.
    QStringList told;
    // Collects the messages in a list, where they can be counted afterwards, and answers false.
    preview.ShowError = [&](const QString &message, bool) {
        told << message;
        return false;
    };
    const QByteArray config = QFile::encodeName(tree.dir.filePath("forms/.quellmar.toml"));
    // Without write permission the config can be read but not changed, while the form beside it
    // can still be saved.
    QVERIFY(::chmod(config.constData(), 0444) == 0);
    // C was saved as "&a" by the opening before. Marking it again takes the letter away, so this
    // time there is a caption to save as well as an entry to record.
    openAnd([&] {
        dialog.textfeld->SetRow(3);
        dialog.noshortcutClick(nullptr);
    });
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.front().contains("were not recorded"), qPrintable(told.front()));
    QVERIFY(tree.Bytes("forms/form.lfm").contains("Caption = 'a'"));
    // The control in the preview must match the saved file even though the recording failed, or
    // the window would show a caption that no longer exists.
    QCOMPARE(preview.findChild<vcl::TButton *>("C")->Caption(), QStringLiteral("a"));
    QCOMPARE(tree.Bytes("forms/.quellmar.toml"),
             QByteArray("# decided in review\n[no-shortcut]\n"));
}

void CheckerTest::shouldOnlyShowOnDryRunAndDiff_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("out");
    // C's own letter is free, since A and B both use A, so "C" becomes "&C". B's repeat isn't
    // touched: the mode gives letters to captions that have none.
    QTest::newRow("dry run") << "--dry-run"
                             << "form.lfm:12:15: \"C\" -> \"&C\" (C)\n";
    QTest::newRow("diff") << "--diff"
                          << "--- a/form.lfm\n+++ b/form.lfm\n@@ -9,6 +9,6 @@\n   end\n"
                             "   object C: TButton\n     Width = 1\n-    Caption = 'C'\n"
                             "+    Caption = '&C'\n   end\n end\n";
}

void CheckerTest::shouldOnlyShowOnDryRunAndDiff()
{
    QFETCH(QString, option);
    QFETCH(QString, out);
    Tree tree;
    tree.Write("form.lfm", RepeatedForm);
    tree.Write("done.lfm", CleanForm);
    const struct timespec before = ModificationTime("form.lfm");
    QTest::qWait(10); // a save would show in the time
    const Run run = RunWith({"--autoassign", option, "."});
    QCOMPARE(run.out, out);
    // Captions that would be assigned give the same status as findings do, so a script can tell
    // from it that a form still needs work.
    QCOMPARE(run.status, commandline::Repeated);
    // The clean form is counted among the files but has nothing to assign.
    QCOMPARE(run.err, QStringLiteral("2 files: 1 caption to assign in 1 file, 0 unreadable\n"));
    QCOMPARE(tree.Bytes("form.lfm"), RepeatedForm);
    // Equal bytes alone would not show a file that was rewritten with the same content. The time
    // would.
    const struct timespec after = ModificationTime("form.lfm");
    QCOMPARE(after.tv_sec, before.tv_sec);
    QCOMPARE(after.tv_nsec, before.tv_nsec);
    // Nothing to change: nothing shown, status 0.
    QCOMPARE(RunWith({"--autoassign", option, "done.lfm"}).status, commandline::Clean);
}

void CheckerTest::shouldReportTheCorpusAlikeInEveryFormat()
{
    REQUIRE_CORPUS();
    QStringList gnu;
    for (const char *format : {"gnu", "json", "sarif", "github"}) {
        const Run run = RunWith(
            {"--check", "--missing", QStringLiteral("--format=") + format, CorpusFolder()});
        const QStringList found = Findings(QString::fromLatin1(format), run.out);
        // The first round is "gnu", and its findings become the measure for the other three
        // formats.
        if (gnu.isEmpty()) {
            gnu = found;
            // Guards against an empty or tiny result, with which all formats would agree without
            // proving much.
            QVERIFY(gnu.size() > 100);
            // The notes from --missing could make up the number by themselves, so repeats are
            // asked for separately.
            QVERIFY(gnu.filter("|repeated-letter|").size() > 10);
        } else {
            QVERIFY2(found.size() == gnu.size(), qPrintable(found.first()));
            QCOMPARE(found, gnu);
        }
        // The corpus holds one binary form, which is unreadable.
        QVERIFY2(run.err.endsWith(" 1 unreadable\n"), qPrintable(run.err.right(200)));
    }
}

void CheckerTest::shouldFailWhenOutputIsLost()
{
    Tree tree;
    tree.Write("form.lfm", RepeatedForm);
    const QString program = QStringLiteral(QUELLMAR_PROGRAM);
    // Standard output full, or closed: the findings are lost, which is told.
    for (const char *redirect : {">/dev/full", ">&-"}) {
        // The shell sets up the redirection, and "$0" is the program because it is the first
        // argument after the script. /dev/full fails every write as a full disk would, and ">&-"
        // starts the program with its output closed.
        const auto [status, out, err] = RunProgram(
            "/bin/sh", {"-c", QStringLiteral("\"$0\" --check form.lfm %1").arg(redirect), program});
        // The form itself can be read, but findings nobody received must not pass for an ordinary
        // result, so the status is the one for failures.
        QCOMPARE(status, commandline::Unreadable);
        QVERIFY2(err.contains("quellmar: cannot write to standard output: "), qPrintable(err));
    }
    // The same command with its output intact shows that the status above came from the lost
    // output and not from the form.
    const auto [status, out, err] = RunProgram(program, {"--check", "form.lfm"});
    QCOMPARE(status, commandline::Repeated);
    QVERIFY(err.endsWith("1 file: 1 warning, 0 errors, 0 unreadable\n"));
    // A reader that stops early ends the run by SIGPIPE, as it ends any filter.
    if (!CorpusFiles().isEmpty()) {
        // pipefail makes the pipeline return the program's status, where head would otherwise hide
        // it with its own 0. The corpus is used because its output is long enough for the program
        // to be still writing when head has gone.
        const auto [piped, pipedOut, pipedErr]
            = RunProgram("/bin/bash",
                         {"-c",
                          "set -o pipefail; \"$0\" --check --missing \"$1\" | "
                          "head -1 >/dev/null",
                          program, CorpusFolder()});
        // A shell reports a process ended by a signal as 128 plus the signal's number, for SIGPIPE
        // 128 + 13 = 141.
        QCOMPARE(piped, 128 + SIGPIPE);
        QVERIFY2(!pipedErr.contains("cannot write"), qPrintable(pipedErr));
    }
}

void CheckerTest::shouldLoadNoLibraryFromTheFolderItRunsIn()
{
    // A repository checked in CI is someone else's: a library in it named as
    // one of the program's must not be loaded in place of the system's.
    Tree tree;
    tree.Write("form.lfm", RepeatedForm);
    QFile planted(QStringLiteral(QUELLMAR_PLANTED));
    QVERIFY(planted.open(QIODevice::ReadOnly));
    const QByteArray library = planted.readAll();
    // The names are those under which the loader looks for the libraries the program needs. A
    // search that began in the current folder would come upon these copies.
    for (const char *name : {"libQt6Widgets.so.6", "libQt6Gui.so.6", "libQt6Core.so.6",
                             "libQt6DBus.so.6", "libtomlplusplus.so.3"})
        tree.Write(QString::fromLatin1(name), library);
    // The child starts in the Tree's folder, where the planted files lie. The usual summary and
    // status show that it got through its work with the proper libraries.
    const auto [status, out, err]
        = RunProgram(QStringLiteral(QUELLMAR_PROGRAM), {"--check", "form.lfm"});
    QVERIFY2(err.endsWith("1 file: 1 warning, 0 errors, 0 unreadable\n"), qPrintable(err));
    QCOMPARE(status, commandline::Repeated);
}

void CheckerTest::shouldDocumentEveryOptionInTheManPage()
{
    QFile page(QStringLiteral(QUELLMAR_MAN_PAGE));
    QVERIFY(page.open(QIODevice::ReadOnly));
    // The page writes a hyphen as "\-".
    const QString text = QString::fromUtf8(page.readAll()).replace(QLatin1String("\\-"), "-");
    // The lists must be equal, so an option missing from the page fails as surely as one the page
    // still names after it has left the help.
    QCOMPARE(OptionsIn(text), OptionsIn(commandline::HelpText()));
    // The version is what follows the first space of the version text. It is trimmed so that a
    // line break at the end doesn't spoil the search.
    QVERIFY(text.contains(commandline::VersionText().section(u' ', 1).trimmed()));
}

// Supplies main with the application object that the dialog test needs. The generated file
// included below is required because a class with Q_OBJECT is defined in this source file and not
// in a header.
QTEST_MAIN(CheckerTest)
#include "tst_checker.moc"
