// Real form files that no one here wrote: every one opens or is refused with
// its reason, saving unchanged captions keeps every byte, Autoassign saved and
// read again gives exactly the assigned captions, and mutated files never crash.
#include "analysis.h"
#include "formfile/commandline.h"
#include "formfile/writer.h"
#include "formfilesupport.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <unordered_map>

using namespace formfile;
using namespace formfilesupport;

namespace {

std::vector<QString> CaptionsOf(const std::vector<CaptionRow> &rows)
{
    std::vector<QString> captions;
    for (const CaptionRow &row : rows)
        captions.push_back(row.caption);
    return captions;
}

// The captions after one Autoassign, each row judged among those it is seen with.
std::vector<QString> Autoassigned(const formfile::FormCaptions &walked)
{
    std::vector<QString> captions = CaptionsOf(walked.rows);
    for (const shortcuts::Assignment &assigned : shortcuts::AutoAssign(captions, {}, walked.scopes))
        captions[assigned.row - 1] = assigned.caption;
    return captions;
}

// One damaged copy of a file: a cut, flipped bytes, a stray quote or bracket or
// "end", a huge number, deep nesting or a very long string.
QByteArray Mutated(QByteArray bytes, QRandomGenerator &random)
{
    if (bytes.isEmpty())
        return bytes;
    const int at = int(random.bounded(bytes.size()));
    switch (random.bounded(9)) {
    case 0: bytes.truncate(at); break;
    case 1:
        for (int i = 0; i < 4; ++i)
            bytes[int(random.bounded(bytes.size()))] = char(random.bounded(256));
        break;
    case 2: bytes.insert(at, '\''); break;
    case 3: bytes.insert(at, "([<{"[random.bounded(4)]); break;
    case 4: bytes.insert(at, ")]>}"[random.bounded(4)]); break;
    case 5: bytes.insert(at, random.bounded(2) ? "\nend\n" : "\nobject X: TPanel\n"); break;
    case 6: bytes.insert(at, " 99999999999999999999999999999999999999 #99999999999 "); break;
    case 7: {
        QByteArray deep;
        for (int i = 0; i < 300; ++i)
            deep += "object P: TPanel\nWidth = 1\n";
        bytes.insert(at, deep);
        break;
    }
    default: bytes.insert(at, "'" + QByteArray(70000, 'w') + "'"); break;
    }
    return bytes;
}

// A caption with characters put in and taken out at random places: quotes,
// code marks, joins, control characters, halves of surrogate pairs, letters.
QString EditedCaption(QString caption, QRandomGenerator &random)
{
    static const char16_t awkward[] = {u'\'', u'#', u'+',   u'&',  0,      9,      10,   13,  0x7F,
                                       0x80,  0xE9, 0x20AC, 0x416, 0xD83D, 0xDE00, u' ', u'a'};
    for (int edits = int(random.bounded(4)); edits >= 0; --edits) {
        const int at = int(random.bounded(caption.size() + 1));
        if (random.bounded(2) && !caption.isEmpty() && at < caption.size())
            caption.remove(at, 1 + int(random.bounded(3)));
        else
            caption.insert(at, QChar(awkward[random.bounded(int(std::size(awkward)))]));
    }
    return caption;
}

} // namespace

class CorpusTest : public QObject
{
    Q_OBJECT

private slots:
    void shouldOpenEveryFileOrSayWhy();
    void shouldKeepEveryByteWhenNothingChanges();
    void shouldSaveAutoassignExactly();
    void shouldWarnOnlyOfCaptionsSeenTogether();
    void shouldListButtonPanelsAndMenus();
    void shouldSurviveDamagedFiles();
};

void CorpusTest::shouldOpenEveryFileOrSayWhy()
{
    REQUIRE_CORPUS();
    int opened = 0;
    QStringList refused;
    size_t rows = 0;
    for (const QString &path : CorpusFiles()) {
        auto read = Read(path);
        if (auto *error = std::get_if<FormError>(&read)) {
            refused << error->Text();
            continue;
        }
        auto walked = ReadCaptions(std::get<FormFile>(read));
        if (auto *error = std::get_if<FormError>(&walked)) {
            refused << error->Text();
            continue;
        }
        rows += std::get<std::vector<CaptionRow>>(walked).size();
        ++opened;
    }
    // The one binary form of the corpus is the one file refused, with its reason.
    QCOMPARE(refused.size(), 1);
    QVERIFY2(refused.front().endsWith(
                 "TV_Add_Remove_U1.dfm: error: this is a binary form file; save it as text first"),
             qPrintable(refused.front()));
    QCOMPARE(opened, CorpusFiles().size() - 1);
    qInfo("%d files, %zu captions in the table", opened, rows);
    QVERIFY(rows > 4000);
}

void CorpusTest::shouldKeepEveryByteWhenNothingChanges()
{
    REQUIRE_CORPUS();
    for (const QString &path : CorpusFiles()) {
        auto read = Read(path);
        if (std::holds_alternative<FormError>(read))
            continue;
        const FormFile &file = std::get<FormFile>(read);
        const std::vector<CaptionRow> rows = WalkCaptions(file);
        const Rewritten same = Rewrite(file, rows, CaptionsOf(rows));
        QVERIFY2(same.changed == 0 && same.bytes == file.bytes, qPrintable(path));
        // The command line keeps only the properties its walk reads: it must
        // see the same rows, at the same places, in the same scopes.
        auto fewer = Read(path, formfile::Encoding::Windows1252, formfile::Keep::Captions);
        const formfile::FormCaptions all = formfile::WalkForm(file);
        const formfile::FormCaptions kept = formfile::WalkForm(std::get<FormFile>(fewer));
        QVERIFY2(RowTexts(kept.rows) == RowTexts(all.rows), qPrintable(path));
        for (size_t i = 0; i < all.rows.size(); ++i) {
            QVERIFY2(kept.rows[i].site.Offset() == all.rows[i].site.Offset()
                         && kept.rows[i].path == all.rows[i].path
                         && kept.scopes.rows[i].scope == all.scopes.rows[i].scope
                         && kept.scopes.rows[i].part == all.scopes.rows[i].part,
                     qPrintable(path));
        }
    }
}

void CorpusTest::shouldSaveAutoassignExactly()
{
    REQUIRE_CORPUS();
    Folder folder;
    int changedFiles = 0;
    int untouchable = 0;
    for (const QString &path : CorpusFiles()) {
        auto read = Read(path);
        if (std::holds_alternative<FormError>(read))
            continue;
        const FormFile &original = std::get<FormFile>(read);
        const formfile::FormCaptions walked = formfile::WalkForm(original);
        const std::vector<QString> expected = Autoassigned(walked);
        const QString copy = folder.Write(QFileInfo(path).fileName(), original.bytes);

        // A caption that still lacks a letter fails the run, which says so.
        const std::vector<shortcuts::Finding> left = shortcuts::Findings(expected, walked.scopes);
        const bool unserved
            = std::any_of(left.begin(), left.end(), [&](const shortcuts::Finding &finding) {
                  const auto points = expected[size_t(finding.row - 1)].toUcs4();
                  return finding.kind == shortcuts::Finding::Kind::MissingLetter
                      && std::any_of(points.begin(), points.end(),
                                     [](char32_t c) { return QChar::isLetterOrNumber(c); });
              });
        const int status = unserved ? commandline::Repeated : commandline::Clean;
        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        QCOMPARE(commandline::Autoassign({QFile::encodeName(copy)}, outStream, errStream), status);
        QCOMPARE(err.contains(QLatin1String(": error: could not give ")), unserved);
        QVERIFY2(err.count(u'\n') == err.count(QLatin1String(": error: could not give ")),
                 qPrintable(err));
        auto saved = Read(copy);
        QVERIFY2(std::holds_alternative<FormFile>(saved), qPrintable(path));
        QVERIFY2(CaptionsOf(WalkCaptions(std::get<FormFile>(saved))) == expected, qPrintable(path));
        if (out.contains(QLatin1String(" -> ")))
            ++changedFiles;
        // Nothing is written into a caption that shows "&" as it is or is not
        // shown at all, nor into a label that reaches nothing.
        for (size_t i = 0; i < walked.rows.size(); ++i) {
            if (walked.rows[i].part == shortcuts::Part::Competes)
                continue;
            ++untouchable;
            QVERIFY2(expected[i] == walked.rows[i].caption,
                     qPrintable(path + u' ' + walked.rows[i].name));
        }

        // A second run finds nothing to do and leaves the file alone.
        const QByteArray once = folder.Bytes(QFileInfo(path).fileName());
        // The command line proves its rewrite by the values it changed; it must
        // write what the rewrite proved by reading the whole file again writes.
        if (out.contains(QLatin1String(" -> ")))
            QVERIFY2(once == Rewrite(original, walked.rows, expected).bytes, qPrintable(path));
        out.clear();
        QCOMPARE(commandline::Autoassign({QFile::encodeName(copy)}, outStream, errStream), status);
        QVERIFY2(!out.contains(QLatin1String(" -> ")), qPrintable(out));
        QCOMPARE(folder.Bytes(QFileInfo(path).fileName()), once);
        QFile::remove(copy);
    }
    QVERIFY(changedFiles > 100);
    QVERIFY(untouchable > 100);
}

namespace {

// The page controls above each object and the page it is on in each, outermost
// first, found from the file's own tree.
using PageChain = std::vector<std::pair<const formfile::Object *, const formfile::Object *>>;
std::unordered_map<const formfile::Object *, PageChain> PageChains(const FormFile &file)
{
    std::unordered_map<const formfile::Object *, PageChain> chains;
    auto visit = [&](auto &self, const formfile::Object &object, const PageChain &chain) -> void {
        chains.emplace(&object, chain);
        const bool pages = object.ClassName() == "TPageControl" || object.ClassName() == "TNotebook"
            || object.ClassName() == "TTabbedNotebook";
        for (const formfile::Object &child : object.Children()) {
            PageChain inner = chain;
            if (pages)
                inner.emplace_back(&object, &child);
            self(self, child, inner);
        }
    };
    visit(visit, file.Root(), {});
    return chains;
}

// Whether two chains part on different pages of one page control.
bool OnDifferentPages(const PageChain &a, const PageChain &b)
{
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i].first != b[i].first)
            return false;
        if (a[i].second != b[i].second)
            return true;
    }
    return false;
}

} // namespace

void CorpusTest::shouldWarnOnlyOfCaptionsSeenTogether()
{
    REQUIRE_CORPUS();
    // Re-measured each run: the warnings of the flat rule, and how many of them
    // are between pages never on screen together.
    int flatRepeats = 0, apart = 0, scopedRepeats = 0;
    for (const QString &path : CorpusFiles()) {
        auto read = Read(path);
        if (std::holds_alternative<FormError>(read))
            continue;
        const FormFile &file = std::get<FormFile>(read);
        const formfile::FormCaptions walked = formfile::WalkForm(file);
        const auto chains = PageChains(file);
        // A tab's caption is seen with its page control, not on its page.
        auto chainOf = [&](const CaptionRow &row) {
            PageChain chain = chains.at(row.site.object);
            if (row.type == QLatin1String("TTabSheet") || row.type == QLatin1String("TTabPage"))
                chain.pop_back();
            return chain;
        };
        auto isControl = [](const CaptionRow &row) {
            return row.place == formfile::Place::Form || row.place == formfile::Place::Page;
        };
        const std::vector<QString> captions = CaptionsOf(walked.rows);
        for (const shortcuts::Finding &finding : shortcuts::Findings(captions, walked.scopes)) {
            if (finding.kind != shortcuts::Finding::Kind::RepeatedLetter)
                continue;
            ++scopedRepeats;
            const CaptionRow &row = walked.rows[size_t(finding.row - 1)];
            const CaptionRow &source = walked.rows[size_t(finding.source - 1)];
            if (isControl(row) && isControl(source))
                QVERIFY2(!OnDifferentPages(chainOf(row), chainOf(source)),
                         qPrintable(path + u' ' + row.name + u' ' + source.name));
        }
        for (const shortcuts::Finding &finding :
             shortcuts::Findings(captions, walked.scopes.Flattened())) {
            if (finding.kind != shortcuts::Finding::Kind::RepeatedLetter)
                continue;
            ++flatRepeats;
            const CaptionRow &row = walked.rows[size_t(finding.row - 1)];
            const CaptionRow &source = walked.rows[size_t(finding.source - 1)];
            if (isControl(row) && isControl(source)
                && OnDifferentPages(chainOf(row), chainOf(source)))
                ++apart;
        }
    }
    qInfo("repeated letters: %d judged by pages and menus, %d as one set, %d of them on "
          "different pages",
          scopedRepeats, flatRepeats, apart);
    QVERIFY(apart > 0);
    QVERIFY(scopedRepeats < flatRepeats);
}

void CorpusTest::shouldListButtonPanelsAndMenus()
{
    REQUIRE_CORPUS();
    // Counted from the files' own objects: every shown button of a button panel
    // and every menu item but separators is a row.
    int mainMenus = 0, popupMenus = 0, items = 0, linked = 0, panels = 0, buttons = 0;
    for (const QString &path : CorpusFiles()) {
        auto read = Read(path);
        if (std::holds_alternative<FormError>(read))
            continue;
        const FormFile &file = std::get<FormFile>(read);
        int fileItems = 0, fileButtons = 0;
        auto visit = [&](auto &self, const formfile::Object &object, bool inMenu) -> void {
            if (object.ClassName() == "TMainMenu")
                ++mainMenus;
            if (object.ClassName() == "TPopupMenu")
                ++popupMenus;
            if (object.ClassName() == "TButtonPanel") {
                ++panels;
                const formfile::Property *shown = object.Find("ShowButtons");
                const QByteArray set = shown
                    ? file.bytes.mid(shown->value.span.begin,
                                     shown->value.span.end - shown->value.span.begin)
                    : QByteArray("pbOK pbCancel pbClose pbHelp");
                for (const char *button : {"pbOK", "pbCancel", "pbClose", "pbHelp"})
                    fileButtons += QString::fromLatin1(set)
                                       .split(QRegularExpression(QStringLiteral("[^A-Za-z]+")))
                                       .contains(QLatin1String(button));
            }
            const bool menu
                = inMenu || object.ClassName() == "TMainMenu" || object.ClassName() == "TPopupMenu";
            if (inMenu && object.ClassName() == "TMenuItem") {
                const formfile::Property *caption = object.Find("Caption");
                const bool separator = caption && file.Text(caption->value) == QLatin1String("-");
                if (!separator) {
                    ++fileItems;
                    linked += !caption && object.Find("Action");
                }
            }
            for (const formfile::Object &child : object.Children())
                self(self, child, menu);
        };
        visit(visit, file.Root(), false);
        items += fileItems;
        buttons += fileButtons;
        const std::vector<CaptionRow> rows = WalkCaptions(file);
        auto rowsOf = [&](const char *type) {
            return int(std::count_if(rows.begin(), rows.end(), [type](const CaptionRow &row) {
                return row.type == QLatin1String(type);
            }));
        };
        QVERIFY2(rowsOf("TMenuItem") == fileItems, qPrintable(path));
        QVERIFY2(rowsOf("TPanelBitBtn") == fileButtons, qPrintable(path));
    }
    qInfo("%d main menus and %d popup menus with %d items (%d linked to an action); %d button "
          "panels showing %d buttons",
          mainMenus, popupMenus, items, linked, panels, buttons);
    QVERIFY(items > 0 && linked > 0 && buttons > 0);
}

void CorpusTest::shouldSurviveDamagedFiles()
{
    REQUIRE_CORPUS();
    const QStringList files = CorpusFiles();
    QRandomGenerator random(20261222);
    int accepted = 0;
    // More rounds for a deeper search: QUELLMAR_FUZZ_ROUNDS=100000.
    const int rounds = qEnvironmentVariableIntValue("QUELLMAR_FUZZ_ROUNDS") > 0
        ? qEnvironmentVariableIntValue("QUELLMAR_FUZZ_ROUNDS")
        : 3000;
    for (int round = 0; round < rounds; ++round) {
        const QString path = files[int(random.bounded(files.size()))];
        QFile in(path);
        QVERIFY(in.open(QIODevice::ReadOnly));
        // Every other round keeps the file whole, so the writer meets sound files
        // with captions changed into anything.
        const QByteArray damaged = random.bounded(2) ? Mutated(in.readAll(), random) : in.readAll();
        auto parsed = Parse(path, damaged);
        if (auto *error = std::get_if<FormError>(&parsed)) {
            QVERIFY2(!error->message.isEmpty(), qPrintable(path));
            continue;
        }
        const FormFile &file = std::get<FormFile>(parsed);
        auto walked = ReadCaptions(file);
        if (std::holds_alternative<FormError>(walked))
            continue;
        ++accepted;
        // Whatever was accepted can be changed and reads back as changed.
        const std::vector<CaptionRow> &rows = std::get<std::vector<CaptionRow>>(walked);
        const Rewritten rewritten = Rewrite(file, rows, Autoassigned(formfile::WalkForm(file)));
        QVERIFY2(rewritten.error.isEmpty(), qPrintable(path + ": " + rewritten.error));
        // And so can any caption be changed into any text.
        std::vector<QString> edited = CaptionsOf(rows);
        for (QString &caption : edited) {
            if (random.bounded(3) == 0)
                caption = EditedCaption(caption, random);
        }
        const Rewritten anyText = Rewrite(file, rows, edited);
        QVERIFY2(anyText.error.isEmpty(), qPrintable(path + ": " + anyText.error));
    }
    qInfo("%d of %d files, half of them damaged, were sound", accepted, rounds);
}

QTEST_GUILESS_MAIN(CorpusTest)
#include "tst_corpus.moc"
