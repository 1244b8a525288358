// Form files: reading with exact places, bad input, the walk over a file's
// objects, the writer's cases, safe saving and the command-line modes.
#include "analysis.h"
#include "formfile/commandline.h"
#include "formfile/writer.h"
#include "formfilesupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTest>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace formfile;
using namespace formfilesupport;

namespace {
// Runs while the new file is flushed to the disk: after it is written, before
// the old one is replaced, as another program might act then.
std::function<void()> duringFlush;
// The error every copy of an extended attribute fails with, if not 0.
int failAttributes = 0;
} // namespace

// The system's own calls, with a way in for the tests: faults at the moments
// that matter, made in this process, with no hook in the program.
extern "C" int fsync(int fd)
{
    // The action is taken out and the hook cleared before it runs, so it happens once per setting.
    // An action that itself flushes a file, or a second flush in the same save, goes straight to
    // the system. The explicit nullptr is needed because a moved-from std::function holds an
    // unspecified value and might still test true.
    if (duringFlush) {
        const std::function<void()> act = std::move(duringFlush);
        duringFlush = nullptr;
        act();
    }
    // The raw system call is used because a plain call to fsync would come back to this very
    // definition and recurse without end. syscall sets errno and returns -1 on failure, so callers
    // see what the library's function would give them.
    return int(::syscall(SYS_fsync, fd));
}

// The library declares this function as one that does not throw, so the definition must say
// noexcept too or the two declarations would clash. fsync above carries no such mark.
extern "C" int fsetxattr(int fd, const char *name, const void *value, size_t size,
                         int flags) noexcept
{
    // The fault is told as the system tells one, with -1 and errno. Unlike duringFlush the flag is
    // not cleared by use: it stays until a test sets it back to 0, so a test that sets it must
    // also reset it before it returns.
    if (failAttributes) {
        errno = failAttributes;
        return -1;
    }
    return int(::syscall(SYS_fsetxattr, fd, name, value, size, flags));
}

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

// An access list as the system stores it: (tag, permissions, id) per entry.
QByteArray AccessList(std::initializer_list<std::tuple<quint16, quint16, qint64>> entries)
{
    // The result is a header of 4 bytes and then 8 bytes per entry: two for the tag, two for the
    // permissions, four for the id. A list of five entries is thus 4 + 5 * 8 = 44 bytes long.
    // Bytes go out lowest first, whatever the machine's own order.
    QByteArray value;
    // The type of the argument sets how many bytes are written, so the casts at the calls are part
    // of the format. The id comes in as 64 bits and must be narrowed: passed as it is, it would
    // take eight bytes and shift what follows. An id of -1 narrows to 0xFFFFFFFF, four bytes of
    // FF.
    auto append = [&](auto number) {
        for (size_t i = 0; i < sizeof(number); ++i)
            value += char((quint64(number) >> (8 * i)) & 0xFF);
    };
    append(quint32(2));
    for (const auto &[tag, permissions, id] : entries) {
        append(tag);
        append(permissions);
        append(quint32(id));
    }
    return value;
}

// Gives an empty array both for an empty value and for a failed call, a value longer than 4096
// bytes included. errno is left as getxattr set it, so a caller that must tell "absent" from
// "empty" can look at it right after the call.
QByteArray Attribute(const QByteArray &path, const char *name)
{
    char value[4096];
    const ssize_t size = ::getxattr(path.constData(), name, value, sizeof(value));
    return size < 0 ? QByteArray() : QByteArray(value, size);
}

// Runs the checker inside this process, with string-backed streams in place of the standard ones,
// and returns what it wrote to the output. The exit status is stored through status, which must
// not be null; errors may be null when the messages do not matter to the test.
QString RunCheck(const QStringList &files, bool missing, int *status, QString *errors = nullptr,
                 const Encoding &ansi = Encoding::Windows1252)
{
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    *status = commandline::Check(NativePaths(files), missing, outStream, errStream, ansi);
    if (errors)
        *errors = err;
    return out;
}

// The counterpart of RunCheck for assigning letters. It changes the named files on the disk, so it
// must be given files of the test's own folder, and a second run over the same file starts from
// what the first one saved.
QString RunAutoassign(const QStringList &files, int *status, QString *errors = nullptr)
{
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    *status = commandline::Autoassign(NativePaths(files), outStream, errStream);
    if (errors)
        *errors = err;
    return out;
}

} // namespace

// Qt Test calls the private slots in the order of their declaration; a slot whose name ends in
// _data fills the table for its namesake, which then runs once per row. The tests work on folders
// of their own, but duringFlush and failAttributes outlive a test function, so whoever sets them
// has to leave them cleared.
class FormFileTest : public QObject
{
    Q_OBJECT

private slots:
    void shouldReadValuesWithTheirPlaces();
    void shouldPlaceEveryOffsetOfALongFile();
    void shouldKeepWhatTheWalkReads_data();
    void shouldKeepWhatTheWalkReads();
    void shouldKeepTheTreeWhateverItsShape_data();
    void shouldKeepTheTreeWhateverItsShape();
    void shouldRefuseBadFilesWithPlace_data();
    void shouldRefuseBadFilesWithPlace();
    void shouldWalkEveryKindInChildOrder();
    void shouldRewriteOnlyTheChangedCaption_data();
    void shouldRewriteOnlyTheChangedCaption();
    void shouldProveARewriteByItsChangedValues_data();
    void shouldProveARewriteByItsChangedValues();
    void shouldRoundTripAnyCaption_data();
    void shouldRoundTripAnyCaption();
    void shouldFindTheLetterInTheBytesAsInTheText_data();
    void shouldFindTheLetterInTheBytesAsInTheText();
    void shouldReadAndWriteOtherCodePages_data();
    void shouldReadAndWriteOtherCodePages();
    void shouldSaveKeepingPermissionsAndLinks();
    void shouldSaveUnderTheLongestName();
    void shouldKeepAccessListsAndAttributes();
    void shouldLeaveEverythingAsItWasWhenSavingFails_data();
    void shouldLeaveEverythingAsItWasWhenSavingFails();
    void shouldRemoveItsNewFileWhenEnded_data();
    void shouldRemoveItsNewFileWhenEnded();
    void shouldRemoveStaleNewFilesOfItsOwn();
    void shouldReportRepeatsAsCompilersDo();
    void shouldCheckEveryFileEvenWhenOneFails();
    void shouldReadOnlyRegularFiles_data();
    void shouldReadOnlyRegularFiles();
    void shouldKeepNamesAsBytes();
    void shouldAutoassignAndSave();
    void shouldRunAsACommand();
    void shouldParseTheCommandLine_data();
    void shouldParseTheCommandLine();
};

void FormFileTest::shouldReadValuesWithTheirPlaces()
{
    // One form with a value of each syntax the reader knows here, with CR LF throughout. The line
    // numbers checked below count the lines of this literal, so a line added in the middle moves
    // them.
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
                            "  Date = 34700d\r\n"
                            "  Single = 1.5s\r\n"
                            "  Money = -12.34C\r\n"
                            "end\r\n";
    const FormFile file = ParseOrFail("f.lfm", text);
    QCOMPARE(QByteArray(file.Root().ClassName().data(), qsizetype(file.Root().ClassName().size())),
             "TForm");
    // The file writes "Caption" and the lookup asks for "caption": property names are matched
    // without regard to case.
    const Property *caption = file.Root().Find("caption");
    QVERIFY(caption);
    // A doubled quote stands for one quote, #13#10 for CR LF and #$41, in hexadecimal, for "A".
    // Quoted pieces and codes that touch make up one segment, and "+" starts the next, hence two
    // segments for the five pieces.
    QCOMPARE(file.Text(caption->value), QStringLiteral("It's\r\nok joinedA"));
    QCOMPARE(file.Segments(caption->value).size(), size_t(2));
    QCOMPARE(file.LocationOf(caption->value.span.begin).line, 2);
    // The value starts at its opening quote: two spaces, seven letters of "Caption", then a space,
    // "=" and a space fill columns 1 to 12, so the quote stands in column 13.
    QCOMPARE(file.LocationOf(caption->value.span.begin).column, 13);
    const std::vector<const Value *> items = StringEntries(file.Root(), "Items.Strings");
    QCOMPARE(items.size(), size_t(2));
    QCOMPARE(file.Text(*items[1]), QStringLiteral("bc"));
    QCOMPARE(file.LocationOf(items[1]->span.begin).line, 7);
    QCOMPARE(file.LineEnding(), QByteArray("\r\n"));
    // Typed numbers, as Delphi writes dates, singles and currency.
    for (const char *typed : {"Date", "Single", "Money"})
        QCOMPARE(file.Root().Find(typed)->value.kind, Value::Kind::Number);
    // Lines end at CR LF, LF or a lone CR alike.
    const FormFile mixed = ParseOrFail(
        "m.lfm", "object F: TForm\r  Hint = 'a'\r\n  Caption = 'x'\n\r  Tag = 1\rend\r");
    QCOMPARE(mixed.LocationOf(mixed.Root().Find("Caption")->value.span.begin).line, 3);
    QCOMPARE(mixed.LocationOf(mixed.Root().Find("Tag")->value.span.begin).line, 5);
    QCOMPARE(mixed.LocationOf(mixed.Root().Find("Tag")->value.span.begin).column, 9);
    QCOMPARE(mixed.LineEnding(), QByteArray("\r"));
    // Columns count characters, not bytes.
    const FormFile utf8 = ParseOrFail(
        "u.lfm", "object F: TForm\n  Hint = '\xC3\xA4\xC3\xB6'\n  Caption = 'x'\nend\n");
    // The opening quote is in column 10, the two letters in 11 and 12, the closing quote in 13,
    // and the end of the span just past it in 14. Counted in bytes, with two for each letter, the
    // end would be in column 16.
    QCOMPARE(utf8.LocationOf(utf8.Root().Find("Hint")->value.span.end).column, 14);
}

// The line index keeps a mark every 256 bytes, made by the reader as it reads
// (a stretch at a time) or, past where it got, as places are asked for, and
// counts from it: every offset of a file of all line endings, long lines, a CR
// LF astride a mark and multi-byte characters must be placed as counting from
// the start does, whatever order they are asked for in, and whether the file
// was read, read up to an error, or not read at all.
void FormFileTest::shouldPlaceEveryOffsetOfALongFile()
{
    // The text is built from fixed rules, not at random, so its length and the places of its long
    // lines are the same in each run. It comes to a little over 49,000 bytes.
    QByteArray text = "object F: TForm\r\n";
    const char *endings[] = {"\n", "\r\n", "\r"};
    // Objects, for the reader marks the lines as it comes to one.
    for (int i = 0; text.size() < 40000; ++i) {
        // The three line ends of an object take different entries of the table, so all three kinds
        // occur in it: for object 0 they are CR LF, LF and CR. The kinds move on by one with the
        // next object.
        text += "  object O" + QByteArray::number(i) + ": TLabel" + endings[(i + 1) % 3];
        text += "    Tag = 'x\xC3\xA4";
        // Every seventh object gets a line of some 5000 bytes, which runs over about twenty marks
        // without a line end. The others get 0 to 12 letters, so that the line ends fall at
        // shifting distances from the marks.
        text += QByteArray(i % 7 == 0 ? 5000 : i % 13, 'y');
        text += "'";
        text += endings[i % 3];
        text += "  end";
        text += endings[(i + 2) % 3];
    }
    // A CR LF whose CR is the last byte before a mark, and one whose LF is; the
    // second also where the reader's stretches meet (every 16 KB).
    for (const qsizetype mark : {qsizetype(256) * 173 - 1, qsizetype(4096) * 12 - 1}) {
        // Filling stops when the text is mark - 1 bytes long, so the closing quote takes offset
        // mark - 1, the CR offset mark and the LF the one after. For the first mark, 44287, the CR
        // stands at 44287 and the LF at 44288, which is 256 * 173. The objects above must stay
        // shorter than that for the filling to hit the place.
        text += "  Pad = '";
        while (text.size() < mark - 1)
            text += 'z';
        text += "'\r\n";
    }
    text += "end\n";
    int line = 1;
    int column = 1;
    std::vector<Location> expected;
    // The place is noted before the byte at it is counted, and the offset just past the last byte
    // has a place as well, so expected holds one entry more than the text has bytes. This plain
    // count from the start is the measure for the index.
    for (qsizetype offset = 0; offset <= text.size(); ++offset) {
        expected.push_back({line, column});
        if (offset == text.size())
            break;
        const char c = text[offset];
        // In a CR LF the CR does not end the line: it takes a column like any character, and the
        // LF after it, still on the same line, ends it. A CR that is the last byte of the text has
        // no LF to wait for and ends its line itself.
        if (c == '\n' || (c == '\r' && (offset + 1 == text.size() || text[offset + 1] != '\n'))) {
            ++line;
            column = 1;
        } else if ((uchar(c) & 0xC0) != 0x80) {
            // Bytes of the form 10xxxxxx continue a character and add no column. For an "ä" in
            // column 5 the first byte is noted as column 5 and the second as column 6, the same
            // column as the character that follows.
            ++column;
        }
    }
    // Two files of the same bytes are put to the test. This one went through the reader, which
    // marks lines as it goes; raw below gets nothing but its bytes, so its index has to be made
    // entirely by the questions asked of it.
    auto read = Parse(QStringLiteral("long.lfm"), text, Encoding::Windows1252, Keep::Captions);
    QVERIFY(std::holds_alternative<FormFile>(read));
    FormFile raw;
    raw.bytes = text;
    // Empty where the file places the offset as counting from the start does.
    auto misplaced = [&](const FormFile &file, qsizetype offset) {
        // The lambda returns a message instead of failing by itself, since QFAIL leaves just the
        // function it is written in: inside the lambda it would end the lambda and let the loop
        // run on through the remaining offsets.
        const Location at = file.LocationOf(offset);
        const Location &want = expected[size_t(offset)];
        if (at.line == want.line && at.column == want.column)
            return QString();
        return QStringLiteral("offset %1: %2:%3, not %4:%5")
            .arg(offset)
            .arg(at.line)
            .arg(at.column)
            .arg(want.line)
            .arg(want.column);
    };
    for (const FormFile *file : {&std::get<FormFile>(read), &raw}) {
        // LocationOf remembers where it got to, so the answers depend on what was asked before.
        // The copies for the three orders are made together, before a place is asked of any of
        // them.
        FormFile forward = *file, backwards = *file, shuffled = *file;
        for (qsizetype offset = 0; offset <= text.size(); ++offset) {
            if (const QString wrong = misplaced(forward, offset); !wrong.isEmpty())
                QFAIL(qPrintable(wrong));
        }
        // Asked for from the end first, the index is made as far as it must be.
        for (qsizetype offset = text.size(); offset >= 0; offset -= 97) {
            // The step of 97 has no common factor with 256, and the text takes more than 500
            // steps, so offsets at every distance from a mark come up although few of them are
            // asked for.
            if (const QString wrong = misplaced(backwards, offset); !wrong.isEmpty())
                QFAIL(qPrintable(QStringLiteral("backwards, ") + wrong));
        }
        // In any order: a place is counted on from the last one asked for when
        // that is on its way, so steps back and forth within and across marks.
        quint32 seed = 7;
        qsizetype offset = 0;
        for (int step = 0; step < 20000; ++step) {
            // A simple generator with a fixed start gives the same walk on each run, so a failure
            // can be repeated. The arithmetic is unsigned, where overflow wraps and is well
            // defined.
            seed = seed * 1103515245u + 12345u;
            // The upper 16 bits, taken modulo 3000 and lowered by 1400, give jumps from -1400 to
            // 1599 bytes, up to about six marks either way. The cast to a signed type has to come
            // before the subtraction: left as quint32, a jump back would wrap to a huge jump
            // forward.
            const qsizetype jump = qsizetype(seed >> 16) % 3000 - 1400;
            // Both ends are valid places to ask for, the one just past the last byte included, so
            // the walk may come to rest on either and stay there until a jump leads away.
            offset = std::clamp<qsizetype>(offset + jump, 0, text.size());
            if (const QString wrong = misplaced(shuffled, offset); !wrong.isEmpty())
                QFAIL(qPrintable(QStringLiteral("in any order, ") + wrong));
        }
    }
    // Read up to an error past the middle: its place counts on from the marks
    // the reader made.
    for (const qsizetype bad : {text.indexOf("    Tag", 30000), text.lastIndexOf("  Pad")}) {
        QByteArray broken = text;
        // One byte is replaced by another, so the text keeps its length and the table of expected
        // places holds for the broken text too. Both offsets point at the first space of an
        // indentation, where "@" cannot begin anything, so the error must stand in column 1 of
        // that line.
        broken[bad] = '@';
        auto failed
            = Parse(QStringLiteral("long.lfm"), broken, Encoding::Windows1252, Keep::Captions);
        QVERIFY(std::holds_alternative<FormError>(failed));
        const std::optional<Location> at = std::get<FormError>(failed).location;
        // The location is optional: some errors, such as those for binary forms, name no place. It
        // is checked before it is read.
        QVERIFY(at);
        QCOMPARE(at->line, expected[size_t(bad)].line);
        QCOMPARE(at->column, expected[size_t(bad)].column);
    }
}

// The store's shapes: what each object, property and list holds must be read
// back whole, and the command line's reading (only the properties its walk
// reads) must walk as the full one does.
// The command line keeps only the properties the walk reads, told first by
// their length and first letter: every one of them is kept, in either case, and
// a name of the same length or first letter is not.
void FormFileTest::shouldKeepWhatTheWalkReads_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("kept");
    for (const char *name :
         {"Menu", "Action", "Caption", "ShowCaption", "ShowButtons", "FocusControl", "Tabs.Strings",
          "ShowAccelChar", "Items.Strings", "OKButton.Caption", "HelpButton.Caption",
          "CloseButton.Caption", "CancelButton.Caption", "OKButton.DefaultCaption",
          "HelpButton.DefaultCaption", "CloseButton.DefaultCaption",
          "CancelButton.DefaultCaption"}) {
        QTest::addRow("%s", name) << QByteArray(name) << true;
        QTest::addRow("%s in lower case", name) << QByteArray(name).toLower() << true;
    }
    // Each name misses by one trait. "Captio" and "Captions" are one letter off in length,
    // "Kaption" has the length but not the first letter, "Cbption" has both and differs later. "#"
    // is here because its code, 0x23, differs from that of "c", 0x63, in a single bit, so a
    // careless folding of case would take one for the other.
    for (const char *name : {"Left", "Captio", "Captions", "Kaption", "#aption", "Cbption",
                             "ShowCaptioN2", "OKButton.Captions", "Items_Strings"})
        QTest::addRow("%s", name) << QByteArray(name) << false;
}

void FormFileTest::shouldKeepWhatTheWalkReads()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, kept);
    // The question is put to the filter directly, without a file, so a wrong answer shows here by
    // name and not as a row missing from some walk.
    QCOMPARE(formfile::WalkReads(std::string_view(name.constData(), size_t(name.size()))), kept);
}

void FormFileTest::shouldKeepTheTreeWhateverItsShape_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("shape"); // each object: "class(properties)[children]"
    QTest::newRow("only a root") << QByteArray("object F: TForm\nend\n") << "TForm(0)[]";
    QTest::newRow("empty objects") << QByteArray("object F: TForm\n  object A: TPanel\n  end\n"
                                                 "  object B: TLabel\n  end\nend\n")
                                   << "TForm(0)[TPanel(0)[]TLabel(0)[]]";
    // Keywords in any case; names that only begin like one are properties.
    QTest::newRow("keywords in any case")
        << QByteArray("OBJECT F: TForm\n  Objects = 1\n  Inline A: TFrame\n    Ends = 2\n"
                      "  END\n  inHERited B: TPanel\n    Inherit = 3\n  eNd\nEnd\n")
        << "TForm(1)[TFrame(1)[]TPanel(1)[]]";
    // Properties belong to the object whose "object" and "end" enclose them, even when a child
    // stands in between: the form counts Tag, Caption and Width, three in all, and the label keeps
    // its one.
    QTest::newRow("properties after children")
        << QByteArray("object F: TForm\n  Tag = 1\n  object L: TLabel\n    Caption = 'a'\n"
                      "  end\n  Caption = 'f'\n  Width = 3\nend\n")
        << "TForm(3)[TLabel(1)[]]";
    // The group counts four properties: Items.Strings, Columns, Glyph.Data and Width. The Items
    // inside the collection's item belong to that item and must not be added to the group's own.
    QTest::newRow("lists, collections and binary data")
        << QByteArray("object F: TForm\n  object R: TRadioGroup\n    Items.Strings = (\n"
                      "      'a'\n      'b'\n      ('c' 'd')\n      'e'\n    )\n"
                      "    Columns = <\n      item\n        Items = ('x' ('y'))\n      end>\n"
                      "    Glyph.Data = {\n      0A0B\n    }\n    Width = 5\n  end\nend\n")
        << "TForm(0)[TRadioGroup(4)[]]";
    QByteArray deep;
    QByteArray ends;
    QString shape;
    // The root counts as the first level, so a chain of MaxDepth objects is the deepest one
    // accepted; one more is refused in shouldRefuseBadFilesWithPlace. The two properties on one
    // line also show that a line end is not needed between properties.
    for (int depth = 1; depth <= MaxDepth; ++depth) {
        deep += "object O" + QByteArray::number(depth) + ": TPanel\n  Caption = 'p' Tag = 1\n";
        ends += "end\n";
        shape += QLatin1String("TPanel(2)[");
    }
    for (int depth = 1; depth <= MaxDepth; ++depth)
        shape += u']';
    QTest::newRow("nested as deep as allowed") << deep + ends << shape;
}

void FormFileTest::shouldKeepTheTreeWhateverItsShape()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, shape);
    auto all = Parse(QStringLiteral("f.lfm"), text);
    // The same text is read twice, once with all properties and once with those the walk needs.
    // The shape is checked on the full reading only, since the other drops properties and would
    // count fewer.
    auto captions = Parse(QStringLiteral("f.lfm"), text, Encoding::Windows1252, Keep::Captions);
    QVERIFY(std::holds_alternative<FormFile>(all));
    QVERIFY(std::holds_alternative<FormFile>(captions));
    const FormFile &full = std::get<FormFile>(all);
    // A std::function, because the lambda calls itself by name to go down into the children. The
    // result spells out class, number of properties and children in order, so one string
    // comparison covers the whole tree.
    std::function<QString(const Object &)> shapeOf = [&](const Object &object) {
        QString text = NameText(object.ClassName()) + u'('
            + QString::number(object.Properties().size()) + QLatin1String(")[");
        size_t count = 0;
        for (const Object &child : object.Children()) {
            text += shapeOf(child);
            ++count;
        }
        // The count kept and the children linked agree.
        if (count != object.Children().size())
            text += QLatin1String("count differs");
        return text + u']';
    };
    QCOMPARE(shapeOf(full.Root()), shape);
    // A list's entries, a nested list's too, in order.
    if (const Object *group
        = full.Root().Children().empty() ? nullptr : &*full.Root().Children().begin();
        group && group->ClassName() == "TRadioGroup") {
        // Reached just for the row whose first child is a TRadioGroup. The nested list is one
        // entry of the outer one, which gives 'a', 'b', the list and 'e', four entries, with "e"
        // at index 3.
        const Property *items = group->Find("Items.Strings");
        QVERIFY(items);
        const std::span<const Value> entries = group->Items(items->value);
        QCOMPARE(entries.size(), size_t(4));
        QCOMPARE(full.Text(entries[3]), QStringLiteral("e"));
        // Inside the nested list 'c' and 'd' stand side by side without a "+", so they are two
        // entries and not one joined string.
        QCOMPARE(group->Items(entries[2]).size(), size_t(2));
        QCOMPARE(full.Text(group->Items(entries[2])[1]), QStringLiteral("d"));
        QCOMPARE(group->Find("Glyph.Data")->value.kind, Value::Kind::Binary);
        QCOMPARE(group->Find("Columns")->value.kind, Value::Kind::Collection);
    }
    const std::vector<CaptionRow> rows = WalkCaptions(full);
    const std::vector<CaptionRow> fewer = WalkCaptions(std::get<FormFile>(captions));
    // The rows are compared as texts, since the two walks ran over different files and their rows
    // refer to places in different stores.
    QCOMPARE(RowTexts(fewer), RowTexts(rows));
    // A copy of the file shares its store: the tree stays whole after the
    // original is gone.
    FormFile copy;
    {
        const FormFile original = std::get<FormFile>(all);
        copy = original;
    }
    // This empties the file that full refers to, so from here on nothing but copy may be used. The
    // original it was copied from has already gone out of scope with the block above.
    all = FormFile();
    QCOMPARE(shapeOf(copy.Root()), shape);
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
    QTest::newRow("open quote, CR line ends")
        << "a.lfm" << QByteArray("object F: TForm\r  Caption = 'x'\r  Hint = 'abc\rend\r")
        << "a.lfm:3:10: error: string not closed with a quote on its line";
    // An open set is noticed at the first thing that cannot go on with it, so the error points at
    // "Width" on the next line and not at the bracket.
    QTest::newRow("open set") << "a.lfm" << head + "  Anchors = [akTop\n  Width = 1\nend\n"
                              << "a.lfm:4:3: error: expected \",\" or \"]\", found \"Width\"";
    // An unclosed list is reported at its opening bracket, in column 19, and so is an unclosed
    // collection below at its "<". Binary data differs: its error stands where the file ends.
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
    QTest::newRow("letters after a typed number") << "a.lfm" << head + "  Date = 12dx\nend\n"
                                                  << "a.lfm:3:10: error: malformed number";
    // The length has to be given because the text holds a NUL, at which a plain conversion from
    // the literal would stop. The 13 bytes run from the two spaces to the last line end.
    QTest::newRow("NUL byte") << "a.lfm" << head + QByteArray("  W\0 = 1\nend\n", 13)
                              << "a.lfm:3:4: error: unexpected byte 0x00";
    QTest::newRow("code out of range") << "a.lfm" << head + "  Hint = #99999999\nend\n"
                                       << "a.lfm:3:10: error: character code out of range";
    QTest::newRow("join without string")
        << "a.lfm" << head + "  Hint = 'a' +\nend\n"
        << "a.lfm:4:1: error: expected a string after \"+\", found \"end\"";
    // The literal is cut in two after \x05 because a hexadecimal escape takes in as many hex
    // digits as follow, and the "F" of "Form1" is one. The error names no line, as lines mean
    // nothing in such a file.
    QTest::newRow("binary form")
        << "b.dfm"
        << QByteArray("TPF0\x06TForm1\x05"
                      "Form1",
                      17)
        << "b.dfm: error: this is a binary form file; save it as text first";
    // Here "TPF0" does not come first but after other bytes, so looking at the first four bytes of
    // the file would not be enough to know a binary form. The length is given because of the NULs
    // in between.
    QTest::newRow("compiled-in binary form")
        << "b.dfm" << QByteArray("\xFF\x0A\x00TFORM1\x00\x30\x10\x04\x02\x00\x00TPF0\x06", 22)
        << "b.dfm: error: this is a binary form file; save it as text first";
    // Wide encodings named, by their mark or by their NUL bytes.
    const QString wide = QStringLiteral(
        "; form files are read as UTF-8 or an ANSI code page: save it as UTF-8 first");
    const QString object = QStringLiteral("object F: TForm\nend\n");
    // The default flag writes no byte-order mark, so the same text can be had with the mark and
    // without it. Without the mark the reader has just the pattern of NUL bytes to go by.
    auto encoded = [&](QStringConverter::Encoding encoding, bool mark) {
        QStringEncoder encoder(
            encoding, mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        return QByteArray(encoder.encode(object));
    };
    const struct
    {
        // The names leave their parenthesis open on purpose: the expected messages close it either
        // at once or after ", by its byte-order mark".
        const char *name;
        QStringConverter::Encoding encoding;
    } wides[] = {{"UTF-16 (little-endian", QStringConverter::Utf16LE},
                 {"UTF-16 (big-endian", QStringConverter::Utf16BE},
                 {"UTF-32 (little-endian", QStringConverter::Utf32LE},
                 {"UTF-32 (big-endian", QStringConverter::Utf32BE}};
    for (const auto &[name, encoding] : wides) {
        // The text is plain ASCII, so in UTF-16 each letter has one NUL beside it and in UTF-32
        // three. An "o" is 6F 00 in little-endian UTF-16 and 6F 00 00 00 in little-endian UTF-32.
        const QString every = QString::fromLatin1(name).startsWith(u"UTF-16")
            ? QStringLiteral("every other byte is NUL")
            : QStringLiteral("three bytes in four are NUL");
        QTest::addRow("%s, by its mark)", name) << "a.dfm" << encoded(encoding, true)
                                                << "a.dfm: error: the file is "
                + QString::fromLatin1(name) + ", by its byte-order mark)" + wide;
        QTest::addRow("%s, no mark)", name) << "a.lfm" << encoded(encoding, false)
                                            << "a.lfm: error: the file looks like "
                + QString::fromLatin1(name) + "): " + every + wide;
    }
    // The reader accepts this file; the error comes when the captions are read. It points at the
    // offending byte itself: the quote is in column 15, "ab" in 16 and 17, and the stray byte in
    // 18.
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
    // None of these objects is closed. The depth is judged as soon as the header one too many is
    // met, on line MaxDepth + 1, before the missing "end" lines could be noticed.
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
    // Errors come from two stages: Parse judges the syntax, and ReadCaptions the encoding of the
    // captions it needs. A row passes whichever stage refuses the file, as long as the message is
    // the same; a file that gets through both fails the test.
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
    // L1 is written last and comes first, as labels do. Fr gives no row of its own despite its
    // class, and its button takes its turn among the windowed controls, after B1.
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
    // The label's part must bring its own line end, and may be empty for an object that has no
    // caption at all. The second argument sets the line end of the remaining lines, so a row with
    // CR LF has to use it in both places.
    auto form = [](const QByteArray &label, const QByteArray &end = "\n") {
        return "object F: TForm" + end + "  object L: TLabel" + end + "    Width = 10" + end + label
            + "  end" + end + "end" + end;
    };
    QTest::newRow("quote") << "a.lfm" << form("    Caption = 'It''s'\n") << 0 << "It's &me"
                           << form("    Caption = 'It''s &me'\n");
    // The changed stretch is found by comparing old and new text, so the codes for the line break
    // stay as they were and the new "&" goes into the second quoted piece.
    QTest::newRow("codes kept where untouched")
        << "a.lfm" << form("    Caption = 'One'#13#10'Two'\n") << 0 << "One\r\n&Two"
        << form("    Caption = 'One'#13#10'&Two'\n");
    // A control character cannot stand between quotes, so the string is closed before the tab, the
    // tab is written as #9 and a new quote is opened after it.
    QTest::newRow("control character written as code")
        << "a.lfm" << form("    Caption = 'Tab'\n") << 0 << "&Tab\there"
        << form("    Caption = '&Tab'#9'here'\n");
    QTest::newRow("join: only the changed segment")
        << "a.dfm" << form("    Caption = 'First part, ' +\n      'second part'\n") << 0
        << "First part, &second part"
        << form("    Caption = 'First part, ' +\n      '&second part'\n");
    // "abcd" becomes "aXd": the "a" at the start and the "d" at the end are common, and the "bc"
    // between them lies across the join. Both segments are touched, so they are replaced by a
    // single one and the "+" goes.
    QTest::newRow("join: a change across segments")
        << "a.dfm" << form("    Caption = 'ab' +\n      'cd'\n") << 0 << "aXd"
        << form("    Caption = 'aXd'\n");
    QTest::newRow("emptied") << "a.lfm" << form("    Caption = '&&'\n") << 0 << ""
                             << form("    Caption = ''\n");
    QTest::newRow("filled from empty")
        << "a.lfm" << form("    Caption = ''\n") << 0 << "&New" << form("    Caption = '&New'\n");
    // The value is a bare name and not a string, so there is no text to keep parts of: the whole
    // value is replaced.
    QTest::newRow("caption not a string") << "a.lfm" << form("    Caption = Nothing\n") << 0
                                          << "&Some" << form("    Caption = '&Some'\n");
    // The button gets a Caption line of its own after its last property, and the action keeps
    // "Open" unchanged. A change in the action would reach any other control that shows it.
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
    // With "end" on the header's line there is no line to insert before. A line break is made
    // after the class name, the caption is indented two spaces deeper than its object, and "end"
    // stays behind it on the new line.
    QTest::newRow("no Caption line, end on the header's line")
        << "a.lfm"
        << QByteArray("object F: TForm\n  object P: TPageControl\n    Width = 9\n    object S: "
                      "TTabSheet end\n"
                      "  end\nend\n")
        << 0 << "&Sheet"
        << QByteArray(
               "object F: TForm\n  object P: TPageControl\n    Width = 9\n    object S: TTabSheet\n"
               "      Caption = '&Sheet' end\n  end\nend\n");
    QTest::newRow("no Caption line, an object without a name")
        << "a.lfm"
        << QByteArray("object F: TForm\n  object P: TPageControl\n    Width = 9\n    object "
                      "TTabSheet\n    end\n  end\nend\n")
        << 0 << "&Sheet"
        << QByteArray("object F: TForm\n  object P: TPageControl\n    Width = 9\n    object "
                      "TTabSheet\n      Caption = '&Sheet'\n    end\n  end\nend\n");
    // The new line goes after the last property, here Tag, though that one stands behind a child.
    // Put straight after the header it would be valid as well, but the expected bytes fix the
    // place.
    QTest::newRow("no Caption line, a property after a child")
        << "a.lfm"
        << QByteArray("object F: TForm\n  object P: TPageControl\n    Width = 9\n    object S: "
                      "TTabSheet\n      object L: TLabel\n        Width = 1\n      end\n"
                      "      Tag = 1\n    end\n  end\nend\n")
        << 0 << "&Sheet"
        << QByteArray("object F: TForm\n  object P: TPageControl\n    Width = 9\n    object S: "
                      "TTabSheet\n      object L: TLabel\n        Width = 1\n      end\n"
                      "      Tag = 1\n      Caption = '&Sheet'\n    end\n  end\nend\n");
    QTest::newRow("no Caption line")
        << "a.lfm" << form("") << 0 << "&Named" << form("    Caption = '&Named'\n");
    QTest::newRow("no Caption line, CRLF") << "a.lfm" << form("", "\r\n") << 0 << "&Named"
                                           << form("    Caption = '&Named'\r\n", "\r\n");
    QTest::newRow("no Caption line, CR")
        << "a.lfm" << form("", "\r") << 0 << "&Named" << form("    Caption = '&Named'\r", "\r");
    // A name too far before its value for the record to tell the distance.
    QTest::newRow("a name far from its value")
        << "a.lfm" << form("    Caption" + QByteArray(70000, ' ') + "= 'Far'\n") << 0 << "&Far"
        << form("    Caption" + QByteArray(70000, ' ') + "= '&Far'\n");
    // A property set twice takes the later value when the form is loaded, so it is the second line
    // that is changed, and the first is left as it is.
    QTest::newRow("two Caption lines: the last counts")
        << "a.lfm" << form("    Caption = 'First'\n    Caption = 'Last'\n") << 0 << "&Last"
        << form("    Caption = 'First'\n    Caption = '&Last'\n");
    // EF BB BF is the character U+FEFF inside a string, wherever it stands.
    QTest::newRow("U+FEFF at a piece's start")
        << "a.lfm" << form("    Caption = '\xEF\xBB\xBFZero width'\n") << 0
        << QString(QChar(0xFEFF)) + "&Zero width"
        << form("    Caption = '\xEF\xBB\xBF&Zero width'\n");
    QTest::newRow("U+FEFF after a quote")
        << "a.lfm" << form("    Caption = 'It''\xEF\xBB\xBFs'\n") << 0
        << "&It'" + QString(QChar(0xFEFF)) + 's' << form("    Caption = '&It''\xEF\xBB\xBFs'\n");
    QTest::newRow("CRLF kept") << "a.lfm" << form("    Caption = 'Name'\r\n", "\r\n") << 0
                               << "&Name" << form("    Caption = '&Name'\r\n", "\r\n");
    // The letter U+0416 is not in Windows-1252 and is written as its decimal code, #1046. The euro
    // sign is in it, as the byte 80, and so goes between quotes like the rest.
    QTest::newRow("dfm: outside Windows-1252")
        << "a.dfm" << form("    Caption = 'Caf\xE9'\n") << 0
        << QString::fromUtf8("&Caf\xC3\xA9 \xD0\x96\xE2\x82\xAC")
        << form("    Caption = '&Caf\xE9 '#1046'\x80'\n");
    // The byte-order mark makes this .dfm file UTF-8, so the same letter needs no code here and is
    // written as its two bytes. The mark itself must survive the rewrite.
    QTest::newRow("dfm with UTF-8 mark")
        << "a.dfm"
        << "\xEF\xBB\xBF" + form("    Caption = 'x'\n") << 0 << QString::fromUtf8("&\xD0\x96")
        << "\xEF\xBB\xBF" + form("    Caption = '&\xD0\x96'\n");
    QTest::newRow("lfm: any character as it is")
        << "a.lfm" << form("    Caption = 'x'\n") << 0
        << QString::fromUtf8("&\xD0\x96 \xF0\x9F\x98\x80")
        << form("    Caption = '&\xD0\x96 \xF0\x9F\x98\x80'\n");
    // Row 1 is the second entry, since an entry of the list is a row of its own. The first entry's
    // bytes must not change.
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
    // The rewrite takes a caption for each row, in the order of the walk, and finds what to do by
    // comparing them with the rows. So the list starts as a copy of the present captions and one
    // entry is exchanged.
    captions[row] = caption;
    const Rewritten rewritten = Rewrite(file, rows, captions);
    QCOMPARE(rewritten.error, QString());
    QCOMPARE(rewritten.changed, 1);
    // The whole file is compared, not just the caption, so a change to spacing, line ends or any
    // other property would show here.
    QCOMPARE(rewritten.bytes, after);
    // Unchanged captions give back the very same bytes.
    std::vector<QString> unchanged;
    for (const CaptionRow &each : rows)
        unchanged.push_back(each.caption);
    // With nothing to change the count must be 0, even for a caption that comes from an action or
    // has no line of its own: an equal text is no reason to write one.
    const Rewritten same = Rewrite(file, rows, unchanged);
    QCOMPARE(same.changed, 0);
    QCOMPARE(same.bytes, before);
}

// The command line's rewrite reads back only the values it changed: what it
// writes must be what the whole-file proof writes, and it must refuse what
// would read back otherwise or change what the walk finds.
void FormFileTest::shouldProveARewriteByItsChangedValues_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("refused");
    const QByteArray menu = "object F: TForm\n  Menu = M\n  object M: TMainMenu\n"
                            "    object A: TMenuItem\n      Caption = 'File'\n"
                            "      object B: TMenuItem\n        Caption = 'Open'\n      end\n"
                            "    end\n  end\nend\n";
    QTest::newRow("a caption") << menu << 1 << "&Open" << false;
    // A menu item captioned "-" is a separator line, which has no caption to offer, so a walk over
    // the new file would lack a row the old one had. That is why both this and the next row are
    // refused.
    QTest::newRow("a menu item becoming a separator") << menu << 1 << "-" << true;
    QTest::newRow("a menu item with a submenu becoming a separator") << menu << 0 << "-" << true;
    const QByteArray list = "object F: TForm\n  object R: TRadioGroup\n    Width = 1\n"
                            "    Items.Strings = ('a'1 'b')\n  end\nend\n";
    QTest::newRow("an entry") << list << 0 << "&a" << false;
    // "#9" written before the "1" that follows would read as one code, "#91".
    QTest::newRow("an entry's code running into what follows") << list << 0 << "a\t" << true;
    // The caption has three segments, with the line break written as codes between two pluses. A
    // change within 'cd' touches the last one alone.
    const QByteArray joined = "object F: TForm\n  object L: TButton\n    Width = 1\n"
                              "    Caption = 'ab' + #13#10 + 'cd'\n  end\nend\n";
    QTest::newRow("one segment of a joined caption") << joined << 0 << "ab\r\n&cd" << false;
    QTest::newRow("a control without a caption")
        << QByteArray("object F: TForm\n  object B: TButton\n    Width = 1\n  end\nend\n") << 0
        << "&Go" << false;
    // B has no caption of its own and names A in its Action, so both rows show "Go". A change to
    // B's row is fine, as it gives B its own line and leaves A alone; the row above it, which
    // changes what B shows unasked, is not.
    const QByteArray linked = "object F: TForm\n  object A: TButton\n    Width = 1\n"
                              "    Caption = 'Go'\n  end\n  object B: TButton\n    Width = 1\n"
                              "    Action = A\n  end\nend\n";
    // B shows A's caption: changing A's alone would change B's.
    QTest::newRow("a caption another control shows") << linked << 0 << "&Go" << true;
    QTest::newRow("a control showing another's caption") << linked << 1 << "G&o" << false;
    const QByteArray panel = "object F: TForm\n  object P: TButtonPanel\n    Width = 1\n"
                             "    ShowButtons = [pbOK]\n    Tag = 'x'end\nend\n";
    // The flag inserted before "end" with nothing between would read "Falseend".
    QTest::newRow("a panel button before an \"end\" that touches it")
        << panel << 0 << "O&K" << true;
    QByteArray spaced = panel;
    // The same form with a line break before "end" and nothing else changed. That it is accepted
    // shows that the refusal above comes from the touching "end" and not from the panel button as
    // such.
    spaced.replace("'x'end", "'x'\n  end");
    QTest::newRow("a panel button") << spaced << 0 << "O&K" << false;
}

void FormFileTest::shouldProveARewriteByItsChangedValues()
{
    QFETCH(QByteArray, text);
    QFETCH(int, row);
    QFETCH(QString, caption);
    QFETCH(bool, refused);
    const FormFile file = ParseOrFail("f.lfm", text);
    const FormWalk walk = Walk(file);
    QVERIFY(size_t(row) < walk.rows.size());
    // This form of Rewrite is given the walk and a list of changes, each a row's index with its
    // new caption, where the one below is given a caption for every row.
    const Rewritten local = Rewrite(file, walk, {{size_t(row), caption}});
    QCOMPARE(!local.error.isEmpty(), refused);
    // The whole-file proof judges alike.
    const std::vector<CaptionRow> rows = WalkCaptions(file);
    std::vector<QString> captions;
    for (const CaptionRow &each : rows)
        captions.push_back(each.caption);
    captions[size_t(row)] = caption;
    const Rewritten whole = Rewrite(file, rows, captions);
    // The shorter proof may neither let through what the full one refuses nor refuse what it lets
    // through. A refused row ends here, since there are no bytes to compare.
    QCOMPARE(!whole.error.isEmpty(), refused);
    if (refused)
        return;
    // Being accepted is not enough: the two ways must agree byte for byte, or the command line and
    // the other callers would write the same change differently.
    QCOMPARE(local.bytes, whole.bytes);
    QCOMPARE(local.changed, 1);
}

void FormFileTest::shouldRoundTripAnyCaption_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    // Quotes, NUL, text that looks like codes and joins, control and C1
    // characters, characters outside Windows-1252, lone surrogates, a pair.
    QString awkward = QString::fromUtf16(u"'\0#13''+ \x7f\x80\x9f\u00ff\u0100\u20ac", 16);
    // A surrogate without its partner has no form in UTF-8 or Windows-1252, so a plain conversion
    // would lose it. The "x" keeps the two apart, as side by side they would form a valid pair.
    // The last part holds such a pair, for contrast, and a doubled "&".
    awkward += QChar(0xD800) + QStringLiteral("x") + QChar(0xDFFF) + QChar(0xFFFE)
        + QString::fromUtf16(u"\U0001F600 &&");
    for (const char *name : {"a.lfm", "a.dfm"}) {
        QTest::addRow("%s empty", name) << name << QString();
        QTest::addRow("%s awkward", name) << name << awkward;
        // A caption of nothing but quotes doubles in length when written, 10,000 characters for
        // 5000, since each quote inside a string is written twice.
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
    // The proof is by reading the written bytes back as a new file. How the caption was written
    // does not matter here, just that the same text returns.
    QCOMPARE(WalkCaptions(again).front().caption, caption);
}

// The letter is found in a caption's bytes, eight at a time where it is long
// enough: one byte that is not plain ASCII, a quote or an "&" anywhere in it
// (in the last eight, which overlap the ones before, too) must give what the
// decoded text gives.
void FormFileTest::shouldFindTheLetterInTheBytesAsInTheText_data()
{
    QTest::addColumn<QByteArray>("quoted");
    // The lengths lie around 8 and 16. One byte or 7 are too short for a step of eight, 8 and 16
    // fill the steps exactly, and 9, 12, 15 and 17 leave a rest, which is covered by a last step
    // that overlaps the one before.
    for (int length : {1, 7, 8, 9, 12, 15, 16, 17}) {
        for (const char *odd : {"\x1F", "\x7F", "\xC4", "''", "&", "&&", "&x", "&\xC4", "&\x7F"}) {
            for (int at : {0, length / 2, length - 1}) {
                QByteArray inner(length, 'a');
                // One "a" gives way to one or two bytes, so the caption may end up a byte longer
                // than length: 8 letters with "&x" at 7 become 9 bytes, with the "&" in the first
                // eight and its letter outside them.
                inner.replace(at, 1, odd);
                // The odd bytes go into the row's name as hexadecimal, since some of them are
                // control characters or no valid text and could not be printed.
                QTest::addRow("%d bytes, %s at %d", length, QByteArray(odd).toHex().constData(), at)
                    << "'" + inner + "'";
            }
        }
    }
    // Here the "&" is written as the code #38 and its letter stands in the next quoted piece. A
    // search within the quoted bytes alone would find no "&", while the decoded text is
    // "abcdefgh&x" with the letter x.
    QTest::newRow("joined pieces") << QByteArray("'abcdefgh'#38'x'");
}

void FormFileTest::shouldFindTheLetterInTheBytesAsInTheText()
{
    QFETCH(QByteArray, quoted);
    // The extension decides how the bytes are read. A lone C4 is the letter "Ä" in a .dfm file,
    // read as Windows-1252, but an incomplete character in a .lfm file, read as UTF-8. The two
    // ways of finding the letter must agree in both.
    for (const char *name : {"a.lfm", "a.dfm"}) {
        const FormFile file = ParseOrFail(
            name,
            "object F: TForm\n  object B: TButton\n    Caption = " + quoted + "\n  end\nend\n");
        const std::vector<CaptionRow> rows = WalkCaptions(file);
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(FoldedLetterOf(file, rows.front().site),
                 shortcuts::Folded(shortcuts::LetterOf(rows.front().caption)));
    }
}

// .dfm files in another ANSI code page, told by name: read, reported, written
// in it, with a code for what it cannot hold.
void FormFileTest::shouldReadAndWriteOtherCodePages_data()
{
    QTest::addColumn<QString>("codePage");
    QTest::addColumn<QByteArray>("caption"); // in the code page, quoted
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("changed");
    QTest::addColumn<QByteArray>("written");
    // Columns count characters in these encodings too. The opening quote is in column 15; four
    // letters of one byte put the end in column 21, and two letters of two bytes each put it in
    // column 19.
    QTest::addColumn<int>("endColumn"); // just past the caption's closing quote
    QTest::addColumn<QByteArray>("invalid"); // a caption the code page cannot read, if any
    // Windows-1251 gives every byte a character.
    QTest::newRow("windows-1251") << "cp1251" << QByteArray("'\xD4\xE0\xE9\xEB'")
                                  << QString::fromUtf8("Файл") << QString::fromUtf8("&Файл 中 Ж")
                                  << QByteArray("'&\xD4\xE0\xE9\xEB '#20013' \xC6'") << 21
                                  << QByteArray();
    // The emoji is beyond GBK and becomes two codes, 55357 and 56832, the two halves of its
    // surrogate pair. In the last column D6 is the first byte of a two-byte character, and the
    // closing quote cannot be its second.
    QTest::newRow("GBK") << "GBK" << QByteArray("'\xCE\xC4\xBC\xFE'") << QString::fromUtf8("文件")
                         << QString::fromUtf8("&文件 \xF0\x9F\x98\x80 中")
                         << QByteArray("'&\xCE\xC4\xBC\xFE '#55357#56832' \xD6\xD0'") << 19
                         << QByteArray("'ab\xD6'");
}

void FormFileTest::shouldReadAndWriteOtherCodePages()
{
    QFETCH(QString, codePage);
    QFETCH(QByteArray, caption);
    QFETCH(QString, text);
    QFETCH(QString, changed);
    QFETCH(QByteArray, written);
    QFETCH(int, endColumn);
    QFETCH(QByteArray, invalid);
    auto named = Encoding::ForName(codePage);
    QVERIFY(std::holds_alternative<Encoding>(named));
    const Encoding encoding = std::get<Encoding>(named);
    // Two buttons, so that a caption can be checked next to another one. The second defaults to
    // '&x'; further down it gets the same caption as the first, to make the checker report a
    // repeat.
    auto form = [](const QByteArray &first, const QByteArray &second = "'&x'") {
        return "object F: TForm\n  object A: TButton\n    Width = 1\n    Caption = " + first
            + "\n  end\n  object B: TButton\n    Width = 1\n    Caption = " + second
            + "\n  end\nend\n";
    };
    Folder folder;
    const QString path = folder.Write("form.dfm", form(caption));
    FormFile file;
    std::vector<CaptionRow> rows;
    const auto error = ReadForm(path, file, rows, encoding);
    QVERIFY2(!error, error ? qPrintable(error->Text()) : "");
    QCOMPARE(rows.front().caption, text);
    QCOMPARE(file.LocationOf(rows.front().site.value->span.end).column, endColumn);

    // The second caption is passed on unchanged, so the rewritten file has to equal the form built
    // from the expected first caption and the default second one.
    const Rewritten rewritten = Rewrite(file, rows, {changed, QStringLiteral("&x")});
    QCOMPARE(rewritten.error, QString());
    QCOMPARE(rewritten.bytes, form(written));
    // Not told, the file reads as Windows-1252: the same bytes, other letters.
    FormFile latin;
    // rows is filled anew from the second file, while file keeps the bytes of the first reading.
    // The bytes are the same in both; just the letters made of them differ.
    QVERIFY(!ReadForm(path, latin, rows));
    QVERIFY(rows.front().caption != text);
    QCOMPARE(latin.bytes, file.bytes);

    // The checker shows the captions as they are.
    folder.Write("form.dfm", form(written, written));
    int status = -1;
    const QString out = RunCheck({path}, false, &status, nullptr, encoding);
    // Both buttons now carry the same caption and so the same letter, which gives a warning that
    // quotes the text. The characters must appear as themselves, whether the file holds them as
    // bytes or as codes.
    QCOMPARE(status, commandline::Repeated);
    QVERIFY2(out.contains(commandline::Quoted(changed)), qPrintable(out));
    // A caption's bytes that are not of the code page are refused with their place.
    if (invalid.isEmpty())
        return;
    folder.Write("form.dfm", form(invalid));
    QString errors;
    RunCheck({path}, false, &status, &errors, encoding);
    QCOMPARE(status, commandline::Unreadable);
    // The place is that of the bad byte, column 18: the quote in 15, then "ab". The summary counts
    // the file as unreadable, with neither a warning nor an error.
    QCOMPARE(errors,
             path + ":4:18: error: a caption is not valid " + encoding.Name()
                 + "; is the file in another encoding?\n"
                 + "1 file: 0 warnings, 0 errors, 1 unreadable\n");
}

void FormFileTest::shouldSaveKeepingPermissionsAndLinks()
{
    Folder folder;
    const QString path = folder.Write("form.lfm", KindsForm);
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
    const QString link = folder.Path("link.lfm");
    QVERIFY(QFile::link(path, link));

    // The file is opened by the link's name, so the save has to find out where the link leads.
    // Renaming the new file over the link itself would leave the old contents in form.lfm and turn
    // the link into a plain file.
    auto read = Read(link);
    const FormFile &file = std::get<FormFile>(read);
    const QByteArray changed = KindsForm + "\n";
    QCOMPARE(Save(file, changed), std::nullopt);
    QCOMPARE(folder.Bytes("form.lfm"), changed);
    QVERIFY(QFileInfo(link).isSymLink());
    struct stat status;
    QVERIFY(::stat(QFile::encodeName(path).constData(), &status) == 0);
    // st_mode holds the kind of file in its upper bits; the mask leaves the permissions. The mode
    // 0640 is checked because a newly created file would not normally get it by itself.
    QCOMPARE(int(status.st_mode & 07777), 0640);
    // Nothing is left beside it.
    QCOMPARE(QDir(folder.dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(),
             2);
}

void FormFileTest::shouldSaveUnderTheLongestName()
{
    // As long as a name may be: the new file beside it cannot take its name.
    Folder folder;
    // 251 letters and the 4 of ".lfm" make 255 bytes, the limit for a name on the usual Linux file
    // systems. One more character, as a suffix for a temporary name would need, makes the name
    // impossible to create.
    const QString name = QString(255 - 4, u'n') + QLatin1String(".lfm");
    const QString path = folder.Write(name, KindsForm);
    auto read = Read(path);
    const QByteArray changed = KindsForm + "\n";
    QCOMPARE(Save(std::get<FormFile>(read), changed), std::nullopt);
    QCOMPARE(FolderState(folder.dir.path()),
             QStringList {name + " 6644 " + QString::fromLatin1(changed)});
}

void FormFileTest::shouldKeepAccessListsAndAttributes()
{
    Folder folder;
    const QString path = folder.Write("form.lfm", KindsForm);
    const QByteArray native = QFile::encodeName(path);
    if (::setxattr(native.constData(), "user.note", "kept", 4, 0) != 0)
        QSKIP(qPrintable("the temporary folder's file system does not allow extended attributes ("
                         + QString::fromLocal8Bit(std::strerror(errno)) + "); nothing to test"));
    // u:nobody:rw-, group::r--, mask::rw-: the group bits of the mode are the
    // mask, and a new file made with the mode alone gives the group write access.
    const QByteArray acl = AccessList(
        {{0x01, 6, -1}, {0x02, 6, 65534}, {0x04, 4, -1}, {0x10, 6, -1}, {0x20, 4, -1}});
    if (::setxattr(native.constData(), "system.posix_acl_access", acl.constData(),
                   size_t(acl.size()), 0)
        != 0)
        QSKIP(qPrintable("the temporary folder's file system does not allow access lists ("
                         + QString::fromLocal8Bit(std::strerror(errno)) + "); nothing to test"));
    // The folder gives new files an access list that the next file lacks.
    const QString plain = folder.Write("plain.lfm", KindsForm);
    // The order matters here. Both files are written before the folder gets its default list, so
    // neither has it, while a new file made in the folder from now on inherits it. The save makes
    // such a file and has to put the old file's state in place of what was inherited.
    const QByteArray inherited = AccessList(
        {{0x01, 7, -1}, {0x02, 7, 65534}, {0x04, 5, -1}, {0x10, 7, -1}, {0x20, 5, -1}});
    QVERIFY(::setxattr(QFile::encodeName(folder.dir.path()).constData(), "system.posix_acl_default",
                       inherited.constData(), size_t(inherited.size()), 0)
            == 0);
    struct stat before;
    QVERIFY(::stat(native.constData(), &before) == 0);

    auto read = Read(path);
    const QByteArray changed = KindsForm + "\n";
    QCOMPARE(Save(std::get<FormFile>(read), changed), std::nullopt);
    QCOMPARE(folder.Bytes("form.lfm"), changed);
    QCOMPARE(Attribute(native, "user.note"), QByteArray("kept"));
    // The list must be the file's own, byte for byte, and not the folder's default, which grants
    // more. Equal modes alone would not show the difference, as the group bits show the mask and
    // not the group's entry.
    QCOMPARE(Attribute(native, "system.posix_acl_access"), acl);
    struct stat after;
    QVERIFY(::stat(native.constData(), &after) == 0);
    QCOMPARE(after.st_mode, before.st_mode);

    read = Read(plain);
    QCOMPARE(Save(std::get<FormFile>(read), changed), std::nullopt);
    QCOMPARE(Attribute(QFile::encodeName(plain), "system.posix_acl_access"), QByteArray());
    // An empty result could also mean an empty value, so errno tells that the attribute is absent.
    // It still holds what getxattr set in the line above; a system call put in between could
    // change it.
    QCOMPARE(errno, ENODATA);
}

void FormFileTest::shouldLeaveEverythingAsItWasWhenSavingFails_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("told");
    QTest::newRow("read-only file") << "read-only file"
                                    << "the file is read-only; nothing was saved";
    QTest::newRow("read-only folder") << "read-only folder"
                                      << "the file's folder is read-only; nothing was saved";
    QTest::newRow("hard links") << "hard links"
                                << "other names (hard links)";
    QTest::newRow("deleted") << "deleted"
                             << "the file is gone; nothing was saved";
    QTest::newRow("changed on disk") << "changed on disk"
                                     << "the file has changed on disk since it was read";
    QTest::newRow("replaced by a folder")
        << "replaced by a folder"
        << "the file is a folder, not a form file; nothing was saved";
    QTest::newRow("replaced by a FIFO") << "replaced by a FIFO"
                                        << "the file is a FIFO, not a form file; nothing was saved";
    // The message is the system's text for a write beyond the size limit, which is how the test
    // brings the failure about; a disk that is really full would give another text after the same
    // beginning.
    QTest::newRow("disk full") << "disk full"
                               << "cannot write the new file: File too large";
    QTest::newRow("attributes not copied") << "attributes not copied"
                                           << "cannot copy the extended attribute user.note";
    // While the new file is written: the last look before the rename sees it.
    QTest::newRow("changed while saving") << "changed while saving"
                                          << "the file has changed on disk since it was read";
    QTest::newRow("touched while saving") << "touched while saving"
                                          << "the file has changed on disk since it was read";
    QTest::newRow("FIFO while saving") << "FIFO while saving"
                                       << "the file is a FIFO, not a form file";
}

void FormFileTest::shouldLeaveEverythingAsItWasWhenSavingFails()
{
    QFETCH(QString, fault);
    QFETCH(QString, told);
    Folder folder;
    const QString path = folder.Write("form.lfm", KindsForm);
    const QByteArray native = QFile::encodeName(path);
    const QByteArray folderPath = QFile::encodeName(folder.dir.path());
    // The file is read first and the fault made afterwards, so that the save meets a state that
    // differs from the one it was told of.
    auto read = Read(path);
    QVERIFY(std::holds_alternative<FormFile>(read));
    std::function<void()> undo = [] {};
    auto replaceByFifo
        = [&] { return QFile::remove(path) && ::mkfifo(native.constData(), 0644) == 0; };
    if (fault == "read-only file") {
        QVERIFY(::chmod(native.constData(), 0444) == 0);
    } else if (fault == "read-only folder") {
        QVERIFY(::chmod(folderPath.constData(), 0555) == 0);
        // Without this the folder could not be emptied when the test is over, as removing a file
        // needs write access to its folder. The links and replaced files need no such step, since
        // they go with the folder.
        undo = [&] { ::chmod(folderPath.constData(), 0755); };
    } else if (fault == "hard links") {
        // The save puts a new file under one name. Another name of the old file would go on
        // showing the old contents, so the two would silently part; hence a file with several
        // names is refused.
        QVERIFY(::link(native.constData(), QFile::encodeName(folder.Path("other.lfm")).constData())
                == 0);
    } else if (fault == "deleted") {
        QVERIFY(QFile::remove(path));
    } else if (fault == "changed on disk") {
        folder.Write("form.lfm", KindsForm + "// edited elsewhere\n");
    } else if (fault == "replaced by a folder") {
        QVERIFY(QFile::remove(path) && QDir().mkdir(path));
    } else if (fault == "replaced by a FIFO") {
        QVERIFY(replaceByFifo());
    } else if (fault == "disk full") {
        // A limit on the size of files written fails the write as a full disk does.
        struct rlimit saved;
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
        // A write beyond the limit first raises SIGXFSZ, which by default ends the process. With
        // the signal ignored, the write fails with an error instead, and that is what the save is
        // to be tested with.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        // Just the soft limit is lowered. The hard limit stays as it was, so the process may raise
        // the soft one again without special rights. The 1000 bytes saved below are well over the
        // 100 allowed.
        small.rlim_cur = 100;
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
        // These two are captured by value because they are local to this branch and gone by the
        // time undo is called. The other branches refer to variables of the whole function or to
        // globals.
        undo = [saved, previousHandler] {
            ::setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, previousHandler);
        };
    } else if (fault == "attributes not copied") {
        if (::setxattr(native.constData(), "user.note", "kept", 4, 0) != 0)
            QSKIP("the temporary folder's file system does not allow extended attributes");
        failAttributes = EPERM;
        undo = [] { failAttributes = 0; };
    }
    // Whatever is there once the fault is made, the new file apart.
    QStringList state = FolderState(folder.dir.path());
    auto whileSaving = [&](const std::function<bool()> &change) {
        // change is copied into the action, as the parameter no longer exists when the flush
        // comes. state is captured by reference, for it has to be taken again after the change:
        // the other program's doing must remain, and the save must add nothing to it.
        duringFlush = [&, change] {
            QVERIFY(change());
            // At this moment the save's own new file lies in the folder too. It is left out by its
            // prefix, since it must be gone when the save has failed.
            state = FolderState(folder.dir.path()).filter(QRegularExpression("^(?!\\.quellmar-)"));
        };
    };
    if (fault == "changed while saving") {
        whileSaving([&] {
            folder.Write("form.lfm", KindsForm + "// edited elsewhere\n");
            return true;
        });
    } else if (fault == "touched while saving") {
        // The same bytes written again: only the file's times tell.
        whileSaving([&] {
            // The access time is left alone and the modification time set far into the past. Size
            // and contents stay the same, so a comparison of those would not notice that the file
            // was written.
            struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
            return ::utimensat(AT_FDCWD, native.constData(), times, 0) == 0;
        });
    } else if (fault == "FIFO while saving") {
        whileSaving(replaceByFifo);
    }

    const std::optional<QString> error = Save(std::get<FormFile>(read), QByteArray(1000, 'x'));
    // Undone before anything is checked, because a failing check returns from the function at once
    // and would leave the size limit or the attribute fault in force for the tests that follow.
    undo();
    // A save that gives up before its flush would leave the action waiting, and it refers to
    // variables of this function; the next flush in another test would then run it.
    duringFlush = nullptr;
    QVERIFY(error);
    QVERIFY2(error->contains(told), qPrintable(*error));
    // The names and contents in the folder are as the fault left them: no new file stays behind,
    // and the other program's change is neither undone nor overwritten.
    QCOMPARE(FolderState(folder.dir.path()), state);
}

void FormFileTest::shouldRemoveItsNewFileWhenEnded_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void FormFileTest::shouldRemoveItsNewFileWhenEnded()
{
    QFETCH(int, signal);
    Folder folder;
    const QString path = folder.Write("form.lfm", KindsForm);
    auto read = Read(path);
    const QStringList state = FolderState(folder.dir.path());
    // The save runs in a child process, since it is to be killed. The child has its own copy of
    // the file read above and of duringFlush, so the hook it sets does not exist in the parent.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // Ended by the signal in the middle of the save, as the default does.
        for (const int ending : {SIGINT, SIGTERM, SIGHUP})
            std::signal(ending, SIG_DFL);
        // raise sends the signal while the new file is written but not yet in place, the moment at
        // which it would be left lying there.
        duringFlush = [signal] { ::raise(signal); };
        Save(std::get<FormFile>(read), QByteArray(1000, 'x'));
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // It is not enough that the file is removed. The process must still end by the signal, so that
    // whoever started it sees it was interrupted. A child that survived would have left with exit
    // code 0 and would fail here.
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), signal);
    QCOMPARE(FolderState(folder.dir.path()), state);
}

void FormFileTest::shouldRemoveStaleNewFilesOfItsOwn()
{
    Folder folder;
    const QString path = folder.Write("form.lfm", KindsForm);
    auto leave = [&](const QString &name, bool old) {
        folder.Write(name, "left behind");
        if (old) {
            // The modification time is set back by an hour, to make the file look abandoned; the
            // access time is left as it is.
            const struct timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
            ::utimensat(AT_FDCWD, QFile::encodeName(folder.Path(name)).constData(), times, 0);
        }
    };
    leave(".quellmar-AbC123", true); // a killed save's
    leave(".quellmar-Fresh1", false); // just made by another
    leave(".quellmar-Held12", true); // still written by another, which holds its lock
    // The name has seven characters after the dash where the others have six, and the next one has
    // no dash at all. Both are old enough, so it must be the name that saves them.
    leave(".quellmar-notours", true);
    leave(".quellmarXyZ789", true);
    const int held
        = ::open(QFile::encodeName(folder.Path(".quellmar-Held12")).constData(), O_RDONLY);
    // The lock belongs to this opening of the file and not to the process, so the save, which has
    // to open the file for itself, meets the lock although it runs in the same process. The file
    // is as old as the abandoned one, and the lock alone protects it.
    QVERIFY(held >= 0 && ::flock(held, LOCK_EX) == 0);
    auto read = Read(path);
    QCOMPARE(Save(std::get<FormFile>(read), KindsForm + "\n"), std::nullopt);
    ::close(held);
    // Of the five leftovers just ".quellmar-AbC123" is gone: it has a name of the right form, is
    // old and is not locked. Hidden files have to be asked for, since all these names begin with a
    // dot.
    QCOMPARE(QDir(folder.dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList {".quellmar-Fresh1", ".quellmar-Held12", ".quellmar-notours",
                           ".quellmarXyZ789", "form.lfm"}));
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
    // The third button's warning points to the second and not to the first: a repeat is told
    // against the nearest one before it. The "b" of R3 counts as "B", and in the message its
    // quotes and line break are escaped, so that a warning stays on one line.
    QCOMPARE(
        RunCheck({path}, false, &status),
        path
            + ":8:15: warning: shortcut \"B\" of \"Radio&Button2\" (R2) repeats line 4 "
              "\"Radio&Button1\" (R1) [repeated-letter]\n"
            + path
            + ":12:15: warning: shortcut \"B\" of \"Say \\\"&b\\\"\\nagain\" (R3) repeats line 8 "
              "\"Radio&Button2\" (R2) [repeated-letter]\n");
    QCOMPARE(status, commandline::Repeated);
    QCOMPARE(RunCheck({path}, true, &status).split('\n').last(1), QStringList {""});
    QVERIFY(RunCheck({path}, true, &status)
                .endsWith(path + ":14:3: note: no shortcut in \"\" (B) [missing-letter]\n"));
    // A Caption set twice: the last counts, the other is noted.
    const QString twice = folder.Write("twice.lfm",
                                       "object F: TForm\n"
                                       "  object L: TButton\n"
                                       "    Width = 1\n"
                                       "    Caption = '&First'\n"
                                       "    caption = '&Last'\n"
                                       "  end\n"
                                       "  object B: TButton\n"
                                       "    Width = 1\n"
                                       "    Caption = '&Forward'\n"
                                       "  end\n"
                                       "end\n");
    // If the first line counted, "F" would be repeated by "&Forward" and the status would be
    // Repeated. The two lines are spelled "Caption" and "caption" and are still the same property.
    // A note leaves the status at Clean.
    QCOMPARE(RunCheck({twice}, false, &status),
             twice
                 + ":4:5: note: Caption of L is set again on line 5, and only the last one "
                   "counts [caption-set-twice]\n");
    QCOMPARE(status, commandline::Clean);
    // So on a label that has neither a target nor a letter, whose row no other
    // check would look at.
    const QString label = folder.Write("label.lfm",
                                       "object F: TForm\n"
                                       "  object L: TLabel\n"
                                       "    Width = 1\n"
                                       "    Caption = 'First'\n"
                                       "    Caption = 'Last'\n"
                                       "  end\n"
                                       "end\n");
    QCOMPARE(RunCheck({label}, false, &status),
             label
                 + ":4:5: note: Caption of L is set again on line 5, and only the last one "
                   "counts [caption-set-twice]\n");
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
    // One status has to stand for all files, and an unreadable file outweighs a repeat. The broken
    // file comes first in the list, so the warning counted below shows that the run went on after
    // it.
    QCOMPARE(status, commandline::Unreadable);
    QCOMPARE(out.count(QStringLiteral("warning:")), 1);
    QVERIFY2(errors.contains(broken + ":2:1: error: "), qPrintable(errors));
    QVERIFY2(errors.contains(folder.Path("absent.lfm") + ": error: "), qPrintable(errors));
    RunCheck({repeated, clean}, false, &status);
    QCOMPARE(status, commandline::Repeated);
}

void FormFileTest::shouldReadOnlyRegularFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("told");
    QTest::newRow("FIFO") << "FIFO"
                          << "is a FIFO, not a form file";
    QTest::newRow("device") << "device"
                            << "is a character device, not a form file";
    QTest::newRow("too large") << "too large"
                               << "is larger than 1 GB, which no form file is; it was not read";
}

void FormFileTest::shouldReadOnlyRegularFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, told);
    Folder folder;
    QString path = folder.Path("thing.lfm");
    const QByteArray native = QFile::encodeName(path);
    if (kind == "FIFO") {
        QVERIFY(::mkfifo(native.constData(), 0644) == 0);
    } else if (kind == "device") {
        // Reading this device would never come to an end, so the kind of file must be found out
        // before its contents are read.
        path = QStringLiteral("/dev/zero");
    } else {
        // Sparse: no disk space taken.
        QFile file(path);
        // One byte over the limit is the smallest size that must be refused. resize extends the
        // file with a hole, which reads as zeros.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(MaxFileSize + 1));
    }
    // Through a link as well: what it names counts.
    const QString link = folder.Path("link.lfm");
    QVERIFY(QFile::link(path, link));
    const QString repeated = folder.Write("repeated.dfm",
                                          "object F: TForm\n  object A: TButton\n    Width = 1\n"
                                          "    Caption = '&A'\n  end\n  object B: TButton\n"
                                          "    Width = 1\n    Caption = '&a'\n  end\nend\n");
    int status = -1;
    QString errors;
    const QString out = RunCheck({path, link, repeated}, false, &status, &errors);
    QCOMPARE(status, commandline::Unreadable);
    // Forms are taken in the order of their paths.
    QStringList toldOfEach {path + ": error: " + told + '\n', link + ": error: " + told + '\n'};
    // The expected order depends on the row, as /dev/zero sorts apart from the test's folder, so
    // the messages are sorted here by the same rule and not written out in a fixed order.
    toldOfEach.sort();
    QCOMPARE(errors, toldOfEach.join(QString()) + "3 files: 1 warning, 0 errors, 2 unreadable\n");
    QCOMPARE(out.count(QStringLiteral("warning:")), 1);
    RunAutoassign({path}, &status, &errors);
    QCOMPARE(status, commandline::Unreadable);
    // Assigning letters refuses the file with the same message. It adds no summary line, so the
    // message is all there is.
    QCOMPARE(errors, path + ": error: " + told + '\n');
}

void FormFileTest::shouldKeepNamesAsBytes()
{
    Folder folder;
    // Not UTF-8: an ISO 8859-1 "é".
    const QByteArray native = QFile::encodeName(folder.dir.path()) + "/caf\xe9.lfm";
    const QByteArray form
        = "object F: TForm\n  object B: TButton\n    Width = 1\n    Caption = 'Go'\n  end\nend\n";
    {
        // The file is made with the system's own call because the name holds a byte that is not
        // valid UTF-8, and a QString made from it would not give the same byte back.
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, form.constData(), size_t(form.size())), ssize_t(form.size()));
        ::close(fd);
    }
    const QString shown = folder.dir.path() + "/caf\\xe9.lfm";
    QCOMPARE(DisplayPath(native), shown);
    // Valid characters are shown as they are, and a byte that belongs to none is shown as \x and
    // two digits. The text stays printable and still tells which file is meant.
    QCOMPARE(DisplayPath("caf\xc3\xa9 \xff\xfe.lfm"),
             QString::fromUtf8("caf\xc3\xa9 \\xff\\xfe.lfm"));

    // From the program's arguments on, as the system passes them.
    QProcess process;
    // QProcess takes its arguments as QString, which cannot carry the raw byte. The shell makes
    // the name instead: \351 is the octal form of E9, $0 is the program and $1 the folder. exec
    // puts the program in the shell's place, so the output read is its own.
    process.start("/bin/sh",
                  {"-c", "exec \"$0\" --check --missing \"$1/$(printf 'caf\\351.lfm')\"",
                   QStringLiteral(QUELLMAR_PROGRAM), folder.dir.path()});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()),
             QStringLiteral("1 file: 1 note, 0 warnings, 0 errors, 0 unreadable\n"));
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()),
             shown + ":4:15: note: no shortcut in \"Go\" (B) [missing-letter]\n");

    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    // The save has to find the file by its bytes as well. Had the name gone through the escaped
    // form shown in messages, the file could not be opened.
    QCOMPARE(commandline::Autoassign({native}, outStream, errStream), commandline::Clean);
    QCOMPARE(err, QString());
    QCOMPARE(out, shown + ":4:15: \"Go\" -> \"&Go\" (B)\n");
    QByteArray saved = form;
    saved.replace("'Go'", "'&Go'");
    {
        QFile file;
        // Opened by descriptor for the same reason as above; AutoCloseHandle hands the descriptor
        // to the QFile, which closes it.
        QVERIFY(file.open(::open(native.constData(), O_RDONLY), QIODevice::ReadOnly,
                          QFileDevice::AutoCloseHandle));
        QCOMPARE(file.readAll(), saved);
    }
}

void FormFileTest::shouldAutoassignAndSave()
{
    Folder folder;
    const QString path = folder.Write("form.lfm", KindsForm);
    const QString done = folder.Write(
        "done.lfm",
        "object F: TForm\n  object L: TLabel\n    Width = 1\n    Caption = '&x'\n  end\nend\n");
    // Kept to show later that a form with nothing to assign is not saved: a save puts a new file
    // in the old one's place, which would change the inode even if the bytes were equal.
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
    // Inode and modification time together cover both ways of writing: a new file renamed into
    // place, and the old one written again.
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
        // QT_QPA_PLATFORM goes as well, since it could name a platform that works without a
        // display and would let the program open its window after all.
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
             repeated
                 + ":8:15: warning: shortcut \"A\" of \"&a\" (B) repeats line 4 \"&A\" (A) "
                   "[repeated-letter]\n");
    // The file is read before a display is looked for, so a bad form is reported with its place,
    // in the same words as the checker's, even where no window could be shown.
    std::tie(status, out, err) = run({broken}, false);
    QCOMPARE(status, commandline::Unreadable);
    QCOMPARE(err, broken + ":2:13: error: string not closed with a quote on its line\n");
    // A sound form, but no window can be shown.
    std::tie(status, out, err) = run({repeated}, false);
    QCOMPARE(status, commandline::Unreadable);
    QVERIFY2(err.contains(repeated + ": showing the form needs a display")
                 && err.contains("--check") && err.contains("--autoassign"),
             qPrintable(err));
    std::tie(status, out, err) = run({}, false);
    QCOMPARE(status, commandline::Unreadable);
    QVERIFY2(err.contains("the demo form needs a display"), qPrintable(err));
    std::tie(status, out, err)
        = run({"--check", "--encoding", "no-such-code-page", repeated}, false);
    QCOMPARE(status, commandline::Unreadable);
    QVERIFY2(err.contains("unknown encoding \"no-such-code-page\""), qPrintable(err));
    std::tie(status, out, err) = run({"--version"}, false);
    QCOMPARE(status, 0);
    QVERIFY(out.startsWith("quellmar "));
    // A repository without forms passes: the run says so and succeeds.
    std::tie(status, out, err) = run({"--check"}, false);
    QCOMPARE(status, commandline::Clean);
    QCOMPARE(err, QStringLiteral("quellmar: no form file found\n"));
}

void FormFileTest::shouldParseTheCommandLine_data()
{
    using Mode = commandline::Options::Mode;
    QTest::addColumn<QByteArrayList>("arguments");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArrayList>("files");
    QTest::newRow("demo") << QByteArrayList {} << int(Mode::Demo) << QByteArrayList {};
    QTest::newRow("open") << QByteArrayList {"a.lfm"} << int(Mode::Open)
                          << QByteArrayList {"a.lfm"};
    QTest::newRow("check") << QByteArrayList {"--check", "a.lfm", "b.dfm"} << int(Mode::Check)
                           << QByteArrayList {"a.lfm", "b.dfm"};
    QTest::newRow("dash file") << QByteArrayList {"--check", "--", "-x.lfm"} << int(Mode::Check)
                               << QByteArrayList {"-x.lfm"};
    QTest::newRow("autoassign") << QByteArrayList {"--autoassign", "a.lfm"} << int(Mode::Autoassign)
                                << QByteArrayList {"a.lfm"};
    // --help wins over the unknown option after it, so a user who mistyped something still gets
    // the help.
    QTest::newRow("help") << QByteArrayList {"--help", "--bogus"} << int(Mode::Help)
                          << QByteArrayList {};
    QTest::newRow("version") << QByteArrayList {"--version"} << int(Mode::Version)
                             << QByteArrayList {};
    QTest::newRow("unknown") << QByteArrayList {"--bogus"} << int(Mode::Wrong) << QByteArrayList {};
    QTest::newRow("check without file")
        << QByteArrayList {"--check"} << int(Mode::Check) << QByteArrayList {};
    // A wrong combination is judged once the whole line has been read, so the files are listed
    // although the mode is Wrong. The same goes for --missing without --check below.
    QTest::newRow("both modes") << QByteArrayList {"--check", "--autoassign", "a.lfm"}
                                << int(Mode::Wrong) << QByteArrayList {"a.lfm"};
    QTest::newRow("missing alone")
        << QByteArrayList {"--missing", "a.lfm"} << int(Mode::Wrong) << QByteArrayList {"a.lfm"};
    QTest::newRow("name not UTF-8") << QByteArrayList {"--check", "n\xff.lfm"} << int(Mode::Check)
                                    << QByteArrayList {"n\xff.lfm"};
    // A window shows one form, so without a mode a second file is an error; --check above takes
    // several.
    QTest::newRow("two windows") << QByteArrayList {"a.lfm", "b.lfm"} << int(Mode::Wrong)
                                 << QByteArrayList {"a.lfm", "b.lfm"};
    QTest::newRow("encoding") << QByteArrayList {"--check", "--encoding", "GBK", "a.dfm"}
                              << int(Mode::Check) << QByteArrayList {"a.dfm"};
    QTest::newRow("encoding=") << QByteArrayList {"--encoding=windows-1251", "a.dfm"}
                               << int(Mode::Open) << QByteArrayList {"a.dfm"};
    // An unknown encoding ends the reading at once, and a.dfm after it is not listed. In the row
    // where the name of the encoding is missing, the file came first and is.
    QTest::newRow("unknown encoding") << QByteArrayList {"--check", "--encoding", "bogus", "a.dfm"}
                                      << int(Mode::Wrong) << QByteArrayList {};
    QTest::newRow("encoding not written as ASCII")
        << QByteArrayList {"--encoding=UTF-16", "a.dfm"} << int(Mode::Wrong) << QByteArrayList {};
    QTest::newRow("encoding without name") << QByteArrayList {"--check", "a.dfm", "--encoding"}
                                           << int(Mode::Wrong) << QByteArrayList {"a.dfm"};
    QTest::newRow("whole form") << QByteArrayList {"--check", "--whole-form", "a.lfm"}
                                << int(Mode::Check) << QByteArrayList {"a.lfm"};
    QTest::newRow("whole form of the demo")
        << QByteArrayList {"--whole-form"} << int(Mode::Wrong) << QByteArrayList {};
}

void FormFileTest::shouldParseTheCommandLine()
{
    QFETCH(QByteArrayList, arguments);
    QFETCH(int, mode);
    QFETCH(QByteArrayList, files);
    const commandline::Options options = commandline::Parse(arguments);
    QCOMPARE(int(options.mode), mode);
    QCOMPARE(options.files, files);
    // The text of the error and the mode Wrong go together both ways: a wrong command line must
    // explain itself, and a good one must leave no message.
    QCOMPARE(options.error.isEmpty(), mode != int(commandline::Options::Mode::Wrong));
    // The scope follows from the option alone, even in the row where the option makes the command
    // line wrong.
    QCOMPARE(options.scope == commandline::Scope::WholeForm,
             arguments.contains(QByteArrayLiteral("--whole-form")));
}

// The test runs with a core application, without widgets or a display. The .moc file is included
// below because a class with Q_OBJECT that is defined in a source file needs its generated code in
// the same file.
QTEST_GUILESS_MAIN(FormFileTest)
#include "tst_formfile.moc"
