// Real form files that no one here wrote: every one opens or is refused with
// its reason, saving unchanged captions keeps every byte, Autoassign saved and
// read again gives exactly the assigned captions, and mutated files never crash.
#include "analysis.h"
#include "formfile/commandline.h"
#include "formfile/writer.h"
#include "formfilesupport.h"

#include <QRandomGenerator>
#include <QTest>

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

// The captions after one Autoassign over the analysed rows.
std::vector<QString> Autoassigned(const std::vector<CaptionRow> &rows)
{
    std::vector<QString> captions = CaptionsOf(rows);
    const std::vector<QString> analysed(captions.begin(),
                                        captions.begin() + qMin(captions.size(), size_t(shortcuts::LetterCapacity)));
    for (const shortcuts::Assignment &assigned : shortcuts::AutoAssign(analysed, {}))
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
    case 0:
        bytes.truncate(at);
        break;
    case 1:
        for (int i = 0; i < 4; ++i)
            bytes[int(random.bounded(bytes.size()))] = char(random.bounded(256));
        break;
    case 2:
        bytes.insert(at, '\'');
        break;
    case 3:
        bytes.insert(at, "([<{"[random.bounded(4)]);
        break;
    case 4:
        bytes.insert(at, ")]>}"[random.bounded(4)]);
        break;
    case 5:
        bytes.insert(at, random.bounded(2) ? "\nend\n" : "\nobject X: TPanel\n");
        break;
    case 6:
        bytes.insert(at, " 99999999999999999999999999999999999999 #99999999999 ");
        break;
    case 7: {
        QByteArray deep;
        for (int i = 0; i < 300; ++i)
            deep += "object P: TPanel\nWidth = 1\n";
        bytes.insert(at, deep);
        break;
    }
    default:
        bytes.insert(at, "'" + QByteArray(70000, 'w') + "'");
        break;
    }
    return bytes;
}

} // namespace

class CorpusTest : public QObject {
    Q_OBJECT

private slots:
    void shouldOpenEveryFileOrSayWhy();
    void shouldKeepEveryByteWhenNothingChanges();
    void shouldSaveAutoassignExactly();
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
    QVERIFY2(refused.front().endsWith("TV_Add_Remove_U1.dfm: error: this is a binary form file; save it as text first"),
             qPrintable(refused.front()));
    QCOMPARE(opened, 866);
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
    }
}

void CorpusTest::shouldSaveAutoassignExactly()
{
    REQUIRE_CORPUS();
    Folder folder;
    int changedFiles = 0;
    for (const QString &path : CorpusFiles()) {
        auto read = Read(path);
        if (std::holds_alternative<FormError>(read))
            continue;
        const FormFile &original = std::get<FormFile>(read);
        const std::vector<QString> expected = Autoassigned(WalkCaptions(original));
        const QString copy = folder.Write(QFileInfo(path).fileName(), original.bytes);

        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        QCOMPARE(commandline::Autoassign({copy}, outStream, errStream), commandline::Clean);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        auto saved = Read(copy);
        QVERIFY2(std::holds_alternative<FormFile>(saved), qPrintable(path));
        QVERIFY2(CaptionsOf(WalkCaptions(std::get<FormFile>(saved))) == expected, qPrintable(path));
        if (!out.isEmpty())
            ++changedFiles;

        // A second run finds nothing to do and leaves the file alone.
        const QByteArray once = folder.Bytes(QFileInfo(path).fileName());
        out.clear();
        QCOMPARE(commandline::Autoassign({copy}, outStream, errStream), commandline::Clean);
        QVERIFY2(out.isEmpty(), qPrintable(out));
        QCOMPARE(folder.Bytes(QFileInfo(path).fileName()), once);
        QFile::remove(copy);
    }
    QVERIFY(changedFiles > 100);
}

void CorpusTest::shouldSurviveDamagedFiles()
{
    REQUIRE_CORPUS();
    const QStringList files = CorpusFiles();
    QRandomGenerator random(20261222);
    int accepted = 0;
    const int rounds = 3000;
    for (int round = 0; round < rounds; ++round) {
        const QString path = files[int(random.bounded(files.size()))];
        QFile in(path);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray damaged = Mutated(in.readAll(), random);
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
        const Rewritten rewritten = Rewrite(file, rows, Autoassigned(rows));
        QVERIFY2(rewritten.error.isEmpty(), qPrintable(path + ": " + rewritten.error));
    }
    qInfo("%d of %d damaged files were still sound", accepted, rounds);
}

QTEST_GUILESS_MAIN(CorpusTest)
#include "tst_corpus.moc"
