// Form files: reading with exact places, bad input, the walk over a file's
// objects, the writer's cases, safe saving and the command-line modes.
#include "formfile/commandline.h"
#include "formfile/writer.h"
#include "formfilesupport.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <fcntl.h>

using namespace formfile;
using namespace formfilesupport;

namespace {

// A form of every kind the walk knows, and some it skips.
const QByteArray KindsForm = R"(object Form1: TForm1
  Left = 10
  Height = 300
  Top = 20
  Width = 400
  Caption = 'Form caption'
  object CheckBox1: TCheckBox
    Left = 8
    Height = 20
    Top = 8
    Width = 90
    Caption = '&Check'
  end
  object Label1: TLabel
    Left = 8
    Height = 16
    Top = 30
    Width = 40
    Caption = '&Label'
  end
  object Panel1: TPanel
    Left = 8
    Height = 60
    Top = 50
    Width = 200
    Caption = 'Panel caption'
    object Button1: TButton
      Left = 4
      Height = 25
      Top = 4
      Width = 75
      Caption = 'B&utton'
    end
  end
  object PageControl1: TPageControl
    Left = 8
    Height = 80
    Top = 120
    Width = 200
    object TabSheet1: TTabSheet
      Caption = '&First'
      object StaticText1: TStaticText
        Left = 4
        Height = 17
        Top = 4
        Width = 60
        Caption = 'Static'
      end
    end
    object TabSheet2: TTabSheet
      Caption = 'Second'
      object SpeedButton1: TSpeedButton
        Left = 4
        Height = 22
        Top = 4
        Width = 60
        Caption = 'Speed'
      end
    end
  end
  object CheckGroup1: TCheckGroup
    Left = 220
    Height = 80
    Top = 8
    Width = 120
    Caption = 'Group caption'
    Items.Strings = (
      'One'
      'T&wo'
    )
  end
  object ToolBar1: TToolBar
    Left = 0
    Height = 26
    Top = 0
    Width = 400
    object ToggleBox1: TToggleBox
      Left = 0
      Height = 22
      Top = 0
      Width = 60
      Caption = 'Hidden in a tool bar'
    end
  end
  object ToggleBox2: TToggleBox
    Left = 220
    Height = 22
    Top = 100
    Width = 60
    Caption = 'Toggle'
  end
  inline Frame1: TFrame1
    Left = 220
    Height = 50
    Top = 130
    Width = 120
    object RadioButton1: TRadioButton
      Left = 4
      Height = 19
      Top = 4
      Width = 80
      Caption = 'Radio'
    end
  end
  object Notebook1: TNotebook
    Left = 220
    Height = 50
    Top = 190
    Width = 120
    object Page1: TPage
      Caption = 'Page caption'
      object RadioGroup1: TRadioGroup
        Left = 0
        Height = 40
        Top = 0
        Width = 100
        Items.Strings = (
          'R1'
          'R2'
        )
      end
    end
  end
  object MainMenu1: TMainMenu
    Left = 300
    Top = 250
    object MenuItem1: TMenuItem
      Caption = '&File'
    end
  end
end
)";

QString RunCheck(const QStringList &files, bool missing, int *status, QString *errors = nullptr)
{
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    *status = commandline::Check(files, missing, outStream, errStream);
    if (errors)
        *errors = err;
    return out;
}

QString RunAutoassign(const QStringList &files, int *status, QString *errors = nullptr)
{
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    *status = commandline::Autoassign(files, outStream, errStream);
    if (errors)
        *errors = err;
    return out;
}

} // namespace

class FormFileTest : public QObject
{
    Q_OBJECT

private slots:
    void shouldReadValuesWithTheirPlaces();
    void shouldRefuseBadFilesWithPlace_data();
    void shouldRefuseBadFilesWithPlace();
    void shouldWalkEveryKindInChildOrder();
    void shouldRewriteOnlyTheChangedCaption_data();
    void shouldRewriteOnlyTheChangedCaption();
    void shouldRoundTripAnyCaption_data();
    void shouldRoundTripAnyCaption();
    void shouldSaveKeepingPermissionsAndLinks();
    void shouldNotSaveOverAFileChangedOnDisk();
    void shouldNotReplaceWhatANewFileCannotKeep();
    void shouldKeepTheOriginalWhenWritingFails();
    void shouldKeepTheOriginalInAReadOnlyFolder();
    void shouldReportRepeatsAsCompilersDo();
    void shouldCheckEveryFileEvenWhenOneFails();
    void shouldAutoassignAndSave();
    void shouldRunAsACommand();
    void shouldParseTheCommandLine_data();
    void shouldParseTheCommandLine();
};

void FormFileTest::shouldReadValuesWithTheirPlaces()
{
    const QByteArray text = "object F: TForm\r\n"
                            "  Caption = 'It''s'#13#10'ok' +\r\n"
                            "    ' joined'#$41\r\n"
                            "  Font.Style = [fsBold, fsItalic]\r\n"
                            "  Items.Strings = (\r\n"
                            "    'a'\r\n"
                            "    'b' + 'c'\r\n"
                            "  )\r\n"
                            "  Columns = <\r\n"
                            "    item\r\n"
                            "      Title.Caption = 'x'\r\n"
                            "    end>\r\n"
                            "  Glyph.Data = {\r\n"
                            "    0A0B 0c0d\r\n"
                            "  }\r\n"
                            "  Size = -1.5E+3\r\n"
                            "  Hex = $FF\r\n"
                            "end\r\n";
    const FormFile file = ParseOrFail("f.lfm", text);
    QCOMPARE(QByteArray(file.root.className.data(), qsizetype(file.root.className.size())),
             "TForm");
    const Property *caption = file.root.Find("caption");
    QVERIFY(caption);
    QCOMPARE(file.Text(caption->value), QStringLiteral("It's\r\nok joinedA"));
    QCOMPARE(file.Segments(caption->value).size(), size_t(2));
    QCOMPARE(file.LocationOf(caption->value.span.begin).line, 2);
    QCOMPARE(file.LocationOf(caption->value.span.begin).column, 13);
    const std::vector<const Value *> items = StringEntries(file.root, "Items.Strings");
    QCOMPARE(items.size(), size_t(2));
    QCOMPARE(file.Text(*items[1]), QStringLiteral("bc"));
    QCOMPARE(file.LocationOf(items[1]->span.begin).line, 7);
    QCOMPARE(file.LineEnding(), QByteArray("\r\n"));
    // Columns count characters, not bytes.
    const FormFile utf8 = ParseOrFail(
        "u.lfm", "object F: TForm\n  Hint = '\xC3\xA4\xC3\xB6'\n  Caption = 'x'\nend\n");
    QCOMPARE(utf8.LocationOf(utf8.root.Find("Hint")->value.span.end).column, 14);
}

void FormFileTest::shouldRefuseBadFilesWithPlace_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");
    const QByteArray head = "object F: TForm\n  Caption = 'x'\n";
    QTest::newRow("truncated")
        << "a.lfm" << head
        << "a.lfm:3:1: error: the file ends inside object \"F\"; \"end\" is missing";
    QTest::newRow("open quote") << "a.lfm" << head + "  Hint = 'abc\nend\n"
                                << "a.lfm:3:10: error: string not closed with a quote on its line";
    QTest::newRow("open set") << "a.lfm" << head + "  Anchors = [akTop\n  Width = 1\nend\n"
                              << "a.lfm:4:3: error: expected \",\" or \"]\", found \"Width\"";
    QTest::newRow("open list") << "a.lfm" << head + "  Items.Strings = (\n    'a'\n"
                               << "a.lfm:3:19: error: list not closed with \")\"";
    QTest::newRow("open collection")
        << "a.lfm" << head + "  Columns = <\n    item\n      Width = 1\n"
        << "a.lfm:3:13: error: collection item not closed with \"end\"";
    QTest::newRow("open binary") << "a.lfm" << head + "  Data = {\n  0A0B\n"
                                 << "a.lfm:5:1: error: binary data not closed with '}'";
    QTest::newRow("stray end") << "a.lfm" << head + "end\nend\n"
                               << "a.lfm:4:1: error: unexpected text after the form's last \"end\"";
    QTest::newRow("no object")
        << "a.lfm" << QByteArray("Caption = 'x'\n")
        << "a.lfm:1:1: error: expected \"object\", \"inherited\" or \"inline\", found \"Caption\"";
    QTest::newRow("empty") << "a.lfm" << QByteArray()
                           << "a.lfm:1:1: error: expected \"object\", \"inherited\" or \"inline\", "
                              "found the end of the file";
    QTest::newRow("missing equals")
        << "a.lfm" << head + "  Width 10\nend\n"
        << "a.lfm:3:9: error: expected \"=\" after the property name, found a number";
    QTest::newRow("bad character") << "a.lfm" << head + "  Width = 10 ;\nend\n"
                                   << "a.lfm:3:14: error: unexpected character ';'";
    QTest::newRow("NUL byte") << "a.lfm" << head + QByteArray("  W\0 = 1\nend\n", 13)
                              << "a.lfm:3:4: error: unexpected byte 0x00";
    QTest::newRow("code out of range") << "a.lfm" << head + "  Hint = #99999999\nend\n"
                                       << "a.lfm:3:10: error: character code out of range";
    QTest::newRow("join without string")
        << "a.lfm" << head + "  Hint = 'a' +\nend\n"
        << "a.lfm:4:1: error: expected a string after \"+\", found \"end\"";
    QTest::newRow("binary form")
        << "b.dfm"
        << QByteArray("TPF0\x06TForm1\x05"
                      "Form1",
                      17)
        << "b.dfm: error: this is a binary form file; save it as text first";
    QTest::newRow("compiled-in binary form")
        << "b.dfm" << QByteArray("\xFF\x0A\x00TFORM1\x00\x30\x10\x04\x02\x00\x00TPF0\x06", 22)
        << "b.dfm: error: this is a binary form file; save it as text first";
    QTest::newRow("UTF-16")
        << "a.lfm" << QByteArray("\xFF\xFEo\0b\0", 6)
        << "a.lfm: error: UTF-16 form files are not supported; save it as UTF-8 first";
    QTest::newRow("caption not UTF-8")
        << "a.lfm"
        << QByteArray("object F: TForm\n  object L: TLabel\n"
                      "    Width = 1\n    Caption = 'ab\xE9'\n  end\nend\n")
        << "a.lfm:4:18: error: a caption is not valid UTF-8; is the file in another encoding?";
    QTest::newRow("action's caption not UTF-8")
        << "a.lfm"
        << QByteArray(
               "object F: TForm\n  object B: TButton\n    Width = 1\n    Action = A1\n  end\n"
               "  object L: TActionList\n    object A1: TAction\n      Caption = 'Ouvr\xE9'\n    "
               "end\n  end\nend\n")
        << "a.lfm:8:22: error: a caption is not valid UTF-8; is the file in another encoding?";
    QByteArray deep;
    for (int i = 0; i < MaxDepth + 1; ++i)
        deep += "object P: TPanel\n";
    QTest::newRow("too deep") << "a.lfm" << deep
                              << QStringLiteral(
                                     "a.lfm:%1:1: error: objects nested more than %2 deep")
                                     .arg(MaxDepth + 1)
                                     .arg(MaxDepth);
}

void FormFileTest::shouldRefuseBadFilesWithPlace()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    auto parsed = Parse(name, text);
    QString message;
    if (auto *failure = std::get_if<FormError>(&parsed)) {
        message = failure->Text();
    } else {
        auto walked = ReadCaptions(std::get<FormFile>(parsed));
        QVERIFY2(std::holds_alternative<FormError>(walked), "the file was accepted");
        message = std::get<FormError>(walked).Text();
    }
    QCOMPARE(message, error);
}

void FormFileTest::shouldWalkEveryKindInChildOrder()
{
    const FormFile file = ParseOrFail("kinds.lfm", KindsForm);
    const QStringList expected = {
        "TLabel|Label1|&Label", // non-windowed first, though written after the check box
        "TCheckBox|CheckBox1|&Check", // classes named as the file names them
        "TButton|Button1|B&utton", // inside a panel; the panel's caption is not listed
        "TTabSheet|TabSheet1|&First", // the sheets' captions, each under its own name
        "TTabSheet|TabSheet2|Second", //
        "TStaticText|StaticText1|Static", // then the sheets' controls, page by page
        "TSpeedButton|SpeedButton1|Speed",
        "TCheckGroup|CheckGroup1|One", // the entries, not the group's caption
        "TCheckGroup|CheckGroup1|T&wo",
        "TToggleBox|ToggleBox2|Toggle", // the one in the tool bar is never reached
        "TRadioButton|RadioButton1|Radio", // inside an embedded frame
        "TRadioGroup|RadioGroup1|R1", // on a notebook page; the page is not listed
        "TRadioGroup|RadioGroup1|R2", //
        "TMenuItem|MenuItem1|&File", // menus after the controls
    };
    QCOMPARE(RowTexts(WalkCaptions(file)), expected);
    // An embedded frame is a container whatever class it names, and stands
    // with the windowed controls.
    const FormFile frames
        = ParseOrFail("frames.lfm",
                      "object F: TForm\n"
                      "  object B1: TButton\n    Width = 1\n    Caption = '&One'\n  end\n"
                      "  inline Fr: TSpeedButton\n    Width = 1\n"
                      "    object B2: TButton\n      Width = 1\n      Caption = '&Two'\n    end\n"
                      "  end\n"
                      "  object L1: TLabel\n    Width = 1\n    Caption = '&Three'\n  end\n"
                      "end\n");
    QCOMPARE(RowTexts(WalkCaptions(frames)),
             (QStringList {"TLabel|L1|&Three", "TButton|B1|&One", "TButton|B2|&Two"}));
}

void FormFileTest::shouldRewriteOnlyTheChangedCaption_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QByteArray>("after");
    auto form = [](const QByteArray &label, const QByteArray &end = "\n") {
        return "object F: TForm" + end + "  object L: TLabel" + end + "    Width = 10" + end + label
            + "  end" + end + "end" + end;
    };
    QTest::newRow("quote") << "a.lfm" << form("    Caption = 'It''s'\n") << 0 << "It's &me"
                           << form("    Caption = 'It''s &me'\n");
    QTest::newRow("codes kept where untouched")
        << "a.lfm" << form("    Caption = 'One'#13#10'Two'\n") << 0 << "One\r\n&Two"
        << form("    Caption = 'One'#13#10'&Two'\n");
    QTest::newRow("control character written as code")
        << "a.lfm" << form("    Caption = 'Tab'\n") << 0 << "&Tab\there"
        << form("    Caption = '&Tab'#9'here'\n");
    QTest::newRow("join: only the changed segment")
        << "a.dfm" << form("    Caption = 'First part, ' +\n      'second part'\n") << 0
        << "First part, &second part"
        << form("    Caption = 'First part, ' +\n      '&second part'\n");
    QTest::newRow("join: a change across segments")
        << "a.dfm" << form("    Caption = 'ab' +\n      'cd'\n") << 0 << "aXd"
        << form("    Caption = 'aXd'\n");
    QTest::newRow("emptied") << "a.lfm" << form("    Caption = '&&'\n") << 0 << ""
                             << form("    Caption = ''\n");
    QTest::newRow("filled from empty")
        << "a.lfm" << form("    Caption = ''\n") << 0 << "&New" << form("    Caption = '&New'\n");
    QTest::newRow("caption not a string") << "a.lfm" << form("    Caption = Nothing\n") << 0
                                          << "&Some" << form("    Caption = '&Some'\n");
    QTest::newRow("action's caption, own one added")
        << "a.lfm"
        << QByteArray("object F: TForm\n  object B: TButton\n    Width = 9\n    Action = "
                      "OpenAction\n  end\n"
                      "  object Actions: TActionList\n    object OpenAction: TAction\n      "
                      "Caption = 'Open'\n"
                      "    end\n  end\nend\n")
        << 0 << "&Open"
        << QByteArray(
               "object F: TForm\n  object B: TButton\n    Width = 9\n    Action = OpenAction\n"
               "    Caption = '&Open'\n  end\n  object Actions: TActionList\n    object "
               "OpenAction: TAction\n"
               "      Caption = 'Open'\n    end\n  end\nend\n");
    QTest::newRow("no Caption line, end on the header's line")
        << "a.lfm"
        << QByteArray("object F: TForm\n  object P: TPageControl\n    Width = 9\n    object S: "
                      "TTabSheet end\n"
                      "  end\nend\n")
        << 0 << "&Sheet"
        << QByteArray(
               "object F: TForm\n  object P: TPageControl\n    Width = 9\n    object S: TTabSheet\n"
               "      Caption = '&Sheet' end\n  end\nend\n");
    QTest::newRow("no Caption line")
        << "a.lfm" << form("") << 0 << "&Named" << form("    Caption = '&Named'\n");
    QTest::newRow("no Caption line, CRLF") << "a.lfm" << form("", "\r\n") << 0 << "&Named"
                                           << form("    Caption = '&Named'\r\n", "\r\n");
    QTest::newRow("CRLF kept") << "a.lfm" << form("    Caption = 'Name'\r\n", "\r\n") << 0
                               << "&Name" << form("    Caption = '&Name'\r\n", "\r\n");
    QTest::newRow("dfm: outside Windows-1252")
        << "a.dfm" << form("    Caption = 'Caf\xE9'\n") << 0
        << QString::fromUtf8("&Caf\xC3\xA9 \xD0\x96\xE2\x82\xAC")
        << form("    Caption = '&Caf\xE9 '#1046'\x80'\n");
    QTest::newRow("dfm with UTF-8 mark")
        << "a.dfm"
        << "\xEF\xBB\xBF" + form("    Caption = 'x'\n") << 0 << QString::fromUtf8("&\xD0\x96")
        << "\xEF\xBB\xBF" + form("    Caption = '&\xD0\x96'\n");
    QTest::newRow("lfm: any character as it is")
        << "a.lfm" << form("    Caption = 'x'\n") << 0
        << QString::fromUtf8("&\xD0\x96 \xF0\x9F\x98\x80")
        << form("    Caption = '&\xD0\x96 \xF0\x9F\x98\x80'\n");
    QTest::newRow("list entry") << "a.lfm"
                                << QByteArray("object F: TForm\n  object G: TRadioGroup\n    Width "
                                              "= 9\n    Items.Strings = (\n      'One'\n"
                                              "      'Two'\n    )\n  end\nend\n")
                                << 1 << "T&wo"
                                << QByteArray("object F: TForm\n  object G: TRadioGroup\n    Width "
                                              "= 9\n    Items.Strings = (\n      'One'\n"
                                              "      'T&wo'\n    )\n  end\nend\n");
}

void FormFileTest::shouldRewriteOnlyTheChangedCaption()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, before);
    QFETCH(int, row);
    QFETCH(QString, caption);
    QFETCH(QByteArray, after);
    const FormFile file = ParseOrFail(name, before);
    const std::vector<CaptionRow> rows = WalkCaptions(file);
    std::vector<QString> captions;
    for (const CaptionRow &each : rows)
        captions.push_back(each.caption);
    captions[row] = caption;
    const Rewritten rewritten = Rewrite(file, rows, captions);
    QCOMPARE(rewritten.error, QString());
    QCOMPARE(rewritten.changed, 1);
    QCOMPARE(rewritten.bytes, after);
    // Unchanged captions give back the very same bytes.
    std::vector<QString> unchanged;
    for (const CaptionRow &each : rows)
        unchanged.push_back(each.caption);
    const Rewritten same = Rewrite(file, rows, unchanged);
    QCOMPARE(same.changed, 0);
    QCOMPARE(same.bytes, before);
}

void FormFileTest::shouldRoundTripAnyCaption_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    // Quotes, NUL, text that looks like codes and joins, control and C1
    // characters, characters outside Windows-1252, lone surrogates, a pair.
    QString awkward = QString::fromUtf16(u"'\0#13''+ \x7f\x80\x9f\u00ff\u0100\u20ac", 16);
    awkward += QChar(0xD800) + QStringLiteral("x") + QChar(0xDFFF) + QChar(0xFFFE)
        + QString::fromUtf16(u"\U0001F600 &&");
    for (const char *name : {"a.lfm", "a.dfm"}) {
        QTest::addRow("%s empty", name) << name << QString();
        QTest::addRow("%s awkward", name) << name << awkward;
        QTest::addRow("%s long", name) << name << QString(5000, u'\'');
    }
}

void FormFileTest::shouldRoundTripAnyCaption()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    const FormFile file = ParseOrFail(
        name,
        "object F: TForm\n  object B: TButton\n    Width = 1\n    Caption = 'old'\n  end\nend\n");
    const std::vector<CaptionRow> rows = WalkCaptions(file);
    const Rewritten rewritten = Rewrite(file, rows, {caption});
    QCOMPARE(rewritten.error, QString());
    const FormFile again = ParseOrFail(name, rewritten.bytes);
    QCOMPARE(WalkCaptions(again).front().caption, caption);
}

void FormFileTest::shouldSaveKeepingPermissionsAndLinks()
{
    Folder folder;
    const QString path = folder.Write("form.lfm", KindsForm);
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
    const QString link = folder.Path("link.lfm");
    QVERIFY(QFile::link(path, link));

    auto read = Read(link);
    const FormFile &file = std::get<FormFile>(read);
    const QByteArray changed = KindsForm + "\n";
    QCOMPARE(Save(file, changed), std::nullopt);
    QCOMPARE(folder.Bytes("form.lfm"), changed);
    QVERIFY(QFileInfo(link).isSymLink());
    struct stat status;
    QVERIFY(::stat(QFile::encodeName(path).constData(), &status) == 0);
    QCOMPARE(int(status.st_mode & 07777), 0640);
    // Nothing is left beside it.
    QCOMPARE(QDir(folder.dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(),
             2);
}

void FormFileTest::shouldNotSaveOverAFileChangedOnDisk()
{
    Folder folder;
    const QString path = folder.Write("form.lfm", KindsForm);
    auto read = Read(path);
    const QByteArray theirs = KindsForm + "// edited elsewhere\n";
    folder.Write("form.lfm", theirs);
    const std::optional<QString> error = Save(std::get<FormFile>(read), "mine");
    QVERIFY(error);
    QVERIFY2(error->contains("changed on disk"), qPrintable(*error));
    QCOMPARE(folder.Bytes("form.lfm"), theirs);
}

void FormFileTest::shouldNotReplaceWhatANewFileCannotKeep()
{
    Folder folder;
    // A read-only file stays as it is, though its folder may be written.
    const QString path = folder.Write("readonly.lfm", KindsForm);
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
    auto read = Read(path);
    std::optional<QString> error = Save(std::get<FormFile>(read), "mine");
    QVERIFY(error && error->contains("read-only"));
    QCOMPARE(folder.Bytes("readonly.lfm"), KindsForm);
    // A new file would not carry the old one's other names.
    const QString linked = folder.Write("linked.lfm", KindsForm);
    QVERIFY(::link(QFile::encodeName(linked).constData(),
                   QFile::encodeName(folder.Path("other.lfm")).constData())
            == 0);
    read = Read(linked);
    error = Save(std::get<FormFile>(read), "mine");
    QVERIFY(error && error->contains("hard links"));
    QCOMPARE(folder.Bytes("linked.lfm"), KindsForm);
    QCOMPARE(folder.Bytes("other.lfm"), KindsForm);
}

void FormFileTest::shouldKeepTheOriginalWhenWritingFails()
{
    // A limit on the size of files written fails the write as a full disk does.
    Folder folder;
    const QString path = folder.Write("form.lfm", KindsForm);
    auto read = Read(path);
    struct rlimit saved;
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 100;
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
    const std::optional<QString> error = Save(std::get<FormFile>(read), QByteArray(1000, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    QVERIFY(error);
    QVERIFY2(error->startsWith("cannot write the new file"), qPrintable(*error));
    QCOMPARE(folder.Bytes("form.lfm"), KindsForm);
    QCOMPARE(QDir(folder.dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(),
             1);
}

void FormFileTest::shouldKeepTheOriginalInAReadOnlyFolder()
{
    if (::geteuid() == 0)
        QSKIP("the superuser may write into any folder");
    Folder folder;
    const QString path = folder.Write("form.lfm", KindsForm);
    auto read = Read(path);
    QVERIFY(::chmod(QFile::encodeName(folder.dir.path()).constData(), 0555) == 0);
    const std::optional<QString> error = Save(std::get<FormFile>(read), "mine");
    ::chmod(QFile::encodeName(folder.dir.path()).constData(), 0755);
    QVERIFY(error);
    QVERIFY2(error->startsWith("cannot create a file in the folder"), qPrintable(*error));
    QCOMPARE(folder.Bytes("form.lfm"), KindsForm);
}

void FormFileTest::shouldReportRepeatsAsCompilersDo()
{
    Folder folder;
    const QString path = folder.Write("form.lfm",
                                      "object F: TForm\n"
                                      "  object R1: TRadioButton\n"
                                      "    Width = 1\n"
                                      "    Caption = 'Radio&Button1'\n"
                                      "  end\n"
                                      "  object R2: TRadioButton\n"
                                      "    Width = 1\n"
                                      "    Caption = 'Radio&Button2'\n"
                                      "  end\n"
                                      "  object R3: TRadioButton\n"
                                      "    Width = 1\n"
                                      "    Caption = 'Say \"&b\"'#10'again'\n"
                                      "  end\n"
                                      "  object B: TButton\n"
                                      "    Width = 1\n"
                                      "  end\n"
                                      "end\n");
    int status = -1;
    QCOMPARE(
        RunCheck({path}, false, &status),
        path
            + ":8:15: warning: shortcut \"B\" of \"Radio&Button2\" (R2) repeats line 4 "
              "\"Radio&Button1\" (R1)\n"
            + path
            + ":12:15: warning: shortcut \"B\" of \"Say \\\"&b\\\"\\nagain\" (R3) repeats line 8 "
              "\"Radio&Button2\" (R2)\n");
    QCOMPARE(status, commandline::Repeated);
    QCOMPARE(RunCheck({path}, true, &status).split('\n').last(1), QStringList {""});
    QVERIFY(
        RunCheck({path}, true, &status).endsWith(path + ":14:3: note: no shortcut in \"\" (B)\n"));
}

void FormFileTest::shouldCheckEveryFileEvenWhenOneFails()
{
    Folder folder;
    const QString clean = folder.Write(
        "clean.lfm",
        "object F: TForm\n  object L: TLabel\n    Width = 1\n    Caption = 'x'\n  end\nend\n");
    const QString broken = folder.Write("broken.lfm", "object F: TForm\n");
    const QString repeated = folder.Write("repeated.dfm",
                                          "object F: TForm\n  object A: TButton\n    Width = 1\n"
                                          "    Caption = '&A'\n  end\n  object B: TButton\n"
                                          "    Width = 1\n    Caption = '&a'\n  end\nend\n");
    int status = -1;
    QString errors;
    QCOMPARE(RunCheck({clean}, false, &status), QString());
    QCOMPARE(status, commandline::Clean);
    const QString out
        = RunCheck({broken, repeated, folder.Path("absent.lfm"), clean}, false, &status, &errors);
    QCOMPARE(status, commandline::Unreadable);
    QCOMPARE(out.count(QStringLiteral("warning:")), 1);
    QVERIFY2(errors.startsWith(broken + ":2:1: error: "), qPrintable(errors));
    QVERIFY2(errors.contains(folder.Path("absent.lfm") + ": error: "), qPrintable(errors));
    RunCheck({repeated, clean}, false, &status);
    QCOMPARE(status, commandline::Repeated);
}

void FormFileTest::shouldAutoassignAndSave()
{
    Folder folder;
    const QString path = folder.Write("form.lfm", KindsForm);
    const QString done = folder.Write(
        "done.lfm",
        "object F: TForm\n  object L: TLabel\n    Width = 1\n    Caption = '&x'\n  end\nend\n");
    struct stat before;
    QVERIFY(::stat(QFile::encodeName(done).constData(), &before) == 0);
    int status = -1;
    const QString out = RunAutoassign({path, done}, &status);
    QCOMPARE(status, commandline::Clean);
    QVERIFY2(out.startsWith(path + ":51:17: \"Second\" -> \"&Second\" (TabSheet2)\n"),
             qPrintable(out));
    auto read = Read(path);
    const QStringList captions = RowTexts(WalkCaptions(std::get<FormFile>(read)));
    // A static text without a FocusControl gets no letter: it would reach nothing.
    QCOMPARE(captions.mid(3, 5),
             (QStringList {"TTabSheet|TabSheet1|&First", "TTabSheet|TabSheet2|&Second",
                           "TStaticText|StaticText1|Static", "TSpeedButton|SpeedButton1|S&peed",
                           "TCheckGroup|CheckGroup1|&One"}));
    // Nothing left to assign: the file is not touched.
    QCOMPARE(RunAutoassign({path}, &status), QString());
    struct stat after;
    QVERIFY(::stat(QFile::encodeName(done).constData(), &after) == 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    QString errors;
    RunAutoassign({folder.Path("absent.lfm")}, &status, &errors);
    QCOMPARE(status, commandline::Unreadable);
}

void FormFileTest::shouldRunAsACommand()
{
    Folder folder;
    const QString repeated = folder.Write("repeated.dfm",
                                          "object F: TForm\n  object A: TButton\n    Width = 1\n"
                                          "    Caption = '&A'\n  end\n  object B: TButton\n"
                                          "    Width = 1\n    Caption = '&a'\n  end\nend\n");
    const QString broken = folder.Write("broken.lfm", "object F: TForm\n  Caption = 'x\nend\n");
    auto run = [](const QStringList &arguments, bool display) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!display) {
            for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
                environment.remove(QString::fromLatin1(name));
        }
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(QUELLMAR_PROGRAM), arguments);
        process.waitForFinished(60000);
        return std::make_tuple(process.exitCode(),
                               QString::fromUtf8(process.readAllStandardOutput()),
                               QString::fromUtf8(process.readAllStandardError()));
    };
    // No display is needed to check, nor to be told a file is bad.
    auto [status, out, err] = run({"--check", repeated}, false);
    QCOMPARE(status, commandline::Repeated);
    QCOMPARE(out,
             repeated + ":8:15: warning: shortcut \"A\" of \"&a\" (B) repeats line 4 \"&A\" (A)\n");
    std::tie(status, out, err) = run({broken}, false);
    QCOMPARE(status, commandline::Unreadable);
    QCOMPARE(err, broken + ":2:13: error: string not closed with a quote on its line\n");
    std::tie(status, out, err) = run({"--version"}, false);
    QCOMPARE(status, 0);
    QVERIFY(out.startsWith("quellmar "));
    std::tie(status, out, err) = run({"--check"}, false);
    QCOMPARE(status, commandline::Unreadable);
    QVERIFY(err.contains("no form file given"));
}

void FormFileTest::shouldParseTheCommandLine_data()
{
    using Mode = commandline::Options::Mode;
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("files");
    QTest::newRow("demo") << QStringList {} << int(Mode::Demo) << QStringList {};
    QTest::newRow("open") << QStringList {"a.lfm"} << int(Mode::Open) << QStringList {"a.lfm"};
    QTest::newRow("check") << QStringList {"--check", "a.lfm", "b.dfm"} << int(Mode::Check)
                           << QStringList {"a.lfm", "b.dfm"};
    QTest::newRow("dash file") << QStringList {"--check", "--", "-x.lfm"} << int(Mode::Check)
                               << QStringList {"-x.lfm"};
    QTest::newRow("autoassign") << QStringList {"--autoassign", "a.lfm"} << int(Mode::Autoassign)
                                << QStringList {"a.lfm"};
    QTest::newRow("help") << QStringList {"--help", "--bogus"} << int(Mode::Help) << QStringList {};
    QTest::newRow("version") << QStringList {"--version"} << int(Mode::Version) << QStringList {};
    QTest::newRow("unknown") << QStringList {"--bogus"} << int(Mode::Wrong) << QStringList {};
    QTest::newRow("check without file")
        << QStringList {"--check"} << int(Mode::Wrong) << QStringList {};
    QTest::newRow("both modes") << QStringList {"--check", "--autoassign", "a.lfm"}
                                << int(Mode::Wrong) << QStringList {"a.lfm"};
    QTest::newRow("missing alone")
        << QStringList {"--missing", "a.lfm"} << int(Mode::Wrong) << QStringList {"a.lfm"};
    QTest::newRow("two windows") << QStringList {"a.lfm", "b.lfm"} << int(Mode::Wrong)
                                 << QStringList {"a.lfm", "b.lfm"};
    QTest::newRow("whole form") << QStringList {"--check", "--whole-form", "a.lfm"}
                                << int(Mode::Check) << QStringList {"a.lfm"};
    QTest::newRow("whole form of the demo")
        << QStringList {"--whole-form"} << int(Mode::Wrong) << QStringList {};
}

void FormFileTest::shouldParseTheCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, mode);
    QFETCH(QStringList, files);
    const commandline::Options options = commandline::Parse(arguments);
    QCOMPARE(int(options.mode), mode);
    QCOMPARE(options.files, files);
    QCOMPARE(options.error.isEmpty(), mode != int(commandline::Options::Mode::Wrong));
    QCOMPARE(options.scope == commandline::Scope::WholeForm,
             arguments.contains(QLatin1String("--whole-form")));
}

QTEST_GUILESS_MAIN(FormFileTest)
#include "tst_formfile.moc"
