// What a user can reach on a form file: which captions are seen together (pages,
// menus), which take part at all (labels without a target, captions shown as
// they are or not shown), and the button panels' and menus' captions; through
// the marks, Autoassign, the checker's lines, the writer and the dialog.
#include "formfile/captions.h"
#include "formfile/commandline.h"
#include "formfile/findings.h"
#include "formfile/preview.h"
#include "formfile/writer.h"
#include "formfilesupport.h"
#include "shortcut.h"
#include "testform.h"
#include "testsupport.h"
#include "vcl/menus.h"

#include <QRandomGenerator>
#include <QTest>

using namespace formfile;
using formfilesupport::Folder;
using formfilesupport::ParseOrFail;
using testsupport::MakeRandomTree;

namespace {

// One object of a form file, with its property lines and child objects.
QByteArray Obj(const char *kind, const char *name, const QByteArrayList &properties,
               const QByteArrayList &children = {})
{
    // Nothing is indented and every part ends its own line, so the line and column numbers in
    // expected messages can be counted by hand from the nesting of the calls.
    QByteArray text = QByteArray("object ") + name + ": " + kind + '\n';
    for (const QByteArray &property : properties)
        text += property + '\n';
    // Children come after the properties and before the closing "end". A property line therefore
    // never moves because a child is added, but a new property moves every line below it.
    for (const QByteArray &child : children)
        text += child;
    return text + "end\n";
}

// The text goes between the quotes as it is. An apostrophe in it would end the string early, so
// captions passed here must not hold one. The caption's opening quote stands in column 11, the
// column that messages about it name.
QByteArray Caption(const char *caption)
{
    return QByteArray("Caption = '") + caption + '\'';
}

// A control with bounds and a caption.
QByteArray Control(const char *kind, const char *name, const char *caption,
                   const QByteArrayList &more = {})
{
    return Obj(kind, name, QByteArrayList {"Width = 80", "Height = 20", Caption(caption)} + more);
}

QByteArray Sheet(const char *name, const char *caption, const QByteArrayList &children = {})
{
    return Obj("TTabSheet", name, {Caption(caption)}, children);
}

// The page control has no caption of its own and so gives no row; only its sheets do.
QByteArray Pages(const char *name, const QByteArrayList &sheets)
{
    return Obj("TPageControl", name, {"Width = 200", "Height = 100"}, sheets);
}

QByteArray Item(const char *name, const char *caption, const QByteArrayList &children = {})
{
    return Obj("TMenuItem", name, {Caption(caption)}, children);
}

// Children come first among the arguments because most forms need no properties. Any property
// given here is written above the children and pushes their line numbers down by one.
QByteArray Form(const QByteArrayList &children, const QByteArrayList &properties = {})
{
    return Obj("TForm", "Form1", properties, children);
}

// Ties the form to its menu by name, so the TMainMenu in such a form has to be called MainMenu1.
// Its top items are then judged together with the form's controls.
const QByteArray WithMainMenu = "Menu = MainMenu1";

// "Name|mark" per row.
QStringList NamesAndMarks(const FormCaptions &walked, const std::vector<QString> &captions)
{
    // The captions are passed apart from the walked form so that a changed list can be judged
    // against the same scopes. They must be in row order, one for each row. The empty second
    // argument means that no row is wished to go without a shortcut.
    const std::vector<shortcuts::Mark> marks
        = shortcuts::Marks(shortcuts::Letters(captions), {}, walked.scopes);
    QStringList texts;
    // A mark reads "" for nothing to tell, "?" for a caption that still lacks a letter, and "=3"
    // for one that repeats the letter of row 3, counted from 1.
    for (size_t i = 0; i < walked.rows.size(); ++i)
        texts << walked.rows[i].name + u'|' + shortcuts::MarkText(marks[i]);
    return texts;
}

// Returns a copy, so a test can overwrite captions with assigned ones while the walked rows keep
// what the file said.
std::vector<QString> CaptionsOf(const FormCaptions &walked)
{
    std::vector<QString> captions;
    for (const CaptionRow &row : walked.rows)
        captions.push_back(row.caption);
    return captions;
}

// Gives back only what the checker writes to its output stream; the text of the error stream is
// dropped. The result code goes out through status, which must not be null.
QString Check(const QString &path, commandline::Scope scope, int *status)
{
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    *status = commandline::Check({QFile::encodeName(path)}, false, outStream, errStream, scope);
    return out;
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data is not a test itself: it fills
// the table for the slot of the same name, which then runs once for each row.
class ScopesTest : public QObject
{
    Q_OBJECT

private slots:
    void shouldJudgeWhatTheUserCanReach_data();
    void shouldJudgeWhatTheUserCanReach();
    void shouldMarkTheNearestRowSeenTogether();
    void shouldMarkAlikeHoweverManyScopes();
    void shouldFollowChangesAsAWholeAnalysisDoes_data();
    void shouldFollowChangesAsAWholeAnalysisDoes();
    void shouldWriteButtonPanelAndMenuCaptions();
    void shouldTellWhatEachLetterDoes_data();
    void shouldTellWhatEachLetterDoes();
    void shouldFailAutoassignThatFindsNoLetter();
    void shouldShowScopesInTheDialogOfAFormFile();
    void shouldKeepTheDemoDialogAsItIs();
};

void ScopesTest::shouldJudgeWhatTheUserCanReach_data()
{
    // The names and types given here must match the QFETCH lines of the test, and each row must
    // stream its values in this order.
    QTest::addColumn<QByteArray>("form");
    QTest::addColumn<QStringList>("marks"); // "Name|mark" per row
    QTest::addColumn<QStringList>("assigned"); // the captions after Autoassign

    // The tab captions come before the controls on the sheets. "Bold" gets B on both sheets,
    // because a user sees only one of them at a time, so the second B repeats nothing.
    QTest::newRow("a letter on two sheets") << Form({Pages(
        "Pages",
        {Sheet("Sheet1", "&One",
               {Control("TCheckBox", "A1", "&Apply"), Control("TCheckBox", "B1", "Bold")}),
         Sheet("Sheet2", "&Two",
               {Control("TCheckBox", "A2", "&Apply"), Control("TCheckBox", "B2", "Bold")})})})
                                            << QStringList {"Sheet1|", "Sheet2|", "A1|",
                                                            "B1|?",    "A2|",     "B2|?"}
                                            << QStringList {"&One",  "&Two",   "&Apply",
                                                            "&Bold", "&Apply", "&Bold"};
    // Pages of a notebook have no caption to press, so only the two check boxes make rows, and
    // these never meet.
    QTest::newRow("notebook pages")
        << Form({Obj("TNotebook", "Book", {"Width = 100", "Height = 100"},
                     {Obj("TPage", "Page1", {}, {Control("TCheckBox", "A1", "&Apply")}),
                      Obj("TPage", "Page2", {}, {Control("TCheckBox", "A2", "&Apply")})})})
        << QStringList {"A1|", "A2|"} << QStringList {"&Apply", "&Apply"};
    // Tabs stay in view whichever sheet is open, so "&Grid" on the second sheet repeats row 1.
    // Autoassign leaves a caption that already has a letter alone, even a repeated one; "Dots"
    // finds D taken by "&Display" and moves on to o.
    QTest::newRow("a sheet's control against the tab captions")
        << Form({Pages("Pages",
                       {Sheet("General", "&General"),
                        Sheet("Display", "&Display",
                              {Control("TCheckBox", "Grid", "&Grid"),
                               Control("TCheckBox", "Dots", "Dots")})})})
        << QStringList {"General|", "Display|", "Grid|=1", "Dots|?"}
        << QStringList {"&General", "&Display", "&Grid", "D&ots"};
    // An outer tab is seen with everything on its sheet, however deep, so O1 repeats row 1. The A
    // and C on Sheet2 meet nothing in the inner pages of Sheet1. The rows list all of Sheet1's
    // content before Sheet2's.
    QTest::newRow("pages within a page") << Form({Pages(
        "Outer",
        {Sheet("Sheet1", "&Outer",
               {Pages("Inner",
                      {Sheet("SheetA", "&Alpha", {Control("TCheckBox", "B1", "&Cell")}),
                       Sheet("SheetB", "&Bravo",
                             {Control("TCheckBox", "B2", "&Cell"),
                              Control("TCheckBox", "O1", "&Outer")})})}),
         Sheet("Sheet2", "&Second",
               {Control("TCheckBox", "A1", "&Alpha"), Control("TCheckBox", "B3", "&Cell")})})})
                                         << QStringList {"Sheet1|", "Sheet2|", "SheetA|",
                                                         "SheetB|", "B1|",     "B2|",
                                                         "O1|=1",   "A1|",     "B3|"}
                                         << QStringList {"&Outer", "&Second", "&Alpha",
                                                         "&Bravo", "&Cell",   "&Cell",
                                                         "&Outer", "&Alpha",  "&Cell"};
    // The top items of the main menu are in view with the form and with each page: "&File" repeats
    // row 1 on the form itself, and "&Edit" repeats row 3 on a sheet.
    QTest::newRow("a control against the main menu")
        << Form({Control("TCheckBox", "First", "&First name"),
                 Pages("Pages", {Sheet("Sheet1", "Page", {Control("TCheckBox", "Edit", "&Edit")})}),
                 Obj("TMainMenu", "MainMenu1", {},
                     {Item("FileItem", "&File"), Item("EditItem", "&Edit"),
                      Item("HelpItem", "Help")})},
                {WithMainMenu})
        << QStringList {"First|", "Sheet1|?", "Edit|", "FileItem|=1", "EditItem|=3", "HelpItem|?"}
        << QStringList {"&First name", "&Page", "&Edit", "&File", "&Edit", "&Help"};
    // An open submenu is a set of its own, so "&Open" in it does not meet the check box "&Open",
    // but "&Open recent" repeats row 3 beside it. The separator "-" gives no row; if it did, the
    // numbers after it would shift.
    QTest::newRow("two items of one submenu")
        << Form({Control("TCheckBox", "Open", "&Open"),
                 Obj("TMainMenu", "MainMenu1", {},
                     {Item("FileItem", "&File",
                           {Item("OpenItem", "&Open"), Item("RecentItem", "&Open recent"),
                            Item("Line", "-"), Item("QuitItem", "Quit")}),
                      Item("EditItem", "&Edit", {Item("OptionsItem", "&Options")})})},
                {WithMainMenu})
        << QStringList {"Open|",      "FileItem|", "OpenItem|",   "RecentItem|=3",
                        "QuitItem|?", "EditItem|", "OptionsItem|"}
        << QStringList {"&Open", "&File", "&Open", "&Open recent", "&Quit", "&Edit", "&Options"};
    // Each menu level is judged alone, so both "Paste" items can get P, one in each level. An
    // item's submenu is listed right after it, before the next item of its own level.
    QTest::newRow("two popup levels")
        << Form({Control("TCheckBox", "Copy", "&Copy"),
                 Obj("TPopupMenu", "Popup1", {},
                     {Item("CutItem", "&Cut"),
                      Item("MoreItem", "&More",
                           {Item("CopyItem", "&Copy"), Item("CutItem2", "Cu&t"),
                            Item("PasteItem", "Paste")}),
                      Item("PasteItem2", "Paste")}),
                 Obj("TPopupMenu", "Popup2", {}, {Item("CutItem3", "&Cut")})})
        << QStringList {"Copy|",     "CutItem|",    "MoreItem|",    "CopyItem|",
                        "CutItem2|", "PasteItem|?", "PasteItem2|?", "CutItem3|"}
        << QStringList {"&Copy", "&Cut", "&More", "&Copy", "Cu&t", "&Paste", "&Paste", "&Cut"};
    // Found in file order wherever they stand, but not within a menu.
    QTest::newRow("menus within controls") << Form(
        {Obj("TPanel", "Panel", {"Width = 100", "Height = 50"},
             {Control("TCheckBox", "Box", "&Box"),
              Obj("TPopupMenu", "InPanel", {}, {Item("A1", "&Alpha")})}),
         Obj("TToolBar", "Bar", {"Width = 100", "Height = 20"},
             {Obj("TPopupMenu", "InBar", {}, {Item("A2", "&Alpha")})}),
         Obj("TLabel", "Label", {"Width = 80", "Height = 20", Caption("Label")},
             {Obj("TPopupMenu", "InLabel", {}, {Item("A6", "&Alpha")})}),
         Pages("Pages",
               {Sheet("Sheet", "&Sheet",
                      {Obj("TGroupBox", "Group", {"Width = 80", "Height = 40"},
                           {Obj("TPopupMenu", "InGroup", {}, {Item("A3", "&Alpha")})})})}),
         Obj("TPopupMenu", "Top", {},
             {Item("A4", "&Alpha", {Obj("TPopupMenu", "InItem", {}, {Item("A5", "&Alpha")})})})})
                                           << QStringList {"Label|", "Box|", "Sheet|", "A1|",
                                                           "A2|",    "A6|",  "A3|",    "A4|"}
                                           << QStringList {"Label",  "&Box",   "&Sheet", "&Alpha",
                                                           "&Alpha", "&Alpha", "&Alpha", "&Alpha"};
    // Two labels have no control to focus and stay out: "Nice" points past the nearer "&Number" to
    // row 1, and the label "Street" gets neither "?" nor a letter. That leaves S free for the
    // check box of the same caption.
    QTest::newRow("labels with and without a FocusControl")
        << Form({Control("TLabel", "Named", "&Name", {"FocusControl = Edit1"}),
                 Control("TLabel", "Number", "&Number"), Control("TLabel", "Street", "Street"),
                 Control("TStaticText", "Static", "Town"), Obj("TEdit", "Edit1", {"Width = 80"}),
                 Control("TCheckBox", "Nice", "&Nice"), Control("TCheckBox", "Sure", "Street")})
        << QStringList {"Named|", "Number|", "Street|", "Static|", "Nice|=1", "Sure|?"}
        << QStringList {"&Name", "&Number", "Street", "Town", "&Nice", "&Street"};
    // With ShowAccelChar off the ampersand is plain text. So "Tom &Jerry" holds no J for "&Jump"
    // to repeat, and "Plain" is not asked for a letter although it has a target.
    QTest::newRow("ShowAccelChar = False") << Form(
        {Control("TLabel", "Tom", "Tom &Jerry", {"FocusControl = Edit1", "ShowAccelChar = False"}),
         Control("TLabel", "Plain", "Plain", {"FocusControl = Edit1", "ShowAccelChar = False"}),
         Obj("TEdit", "Edit1", {"Width = 80"}), Control("TCheckBox", "Jump", "&Jump")})
                                           << QStringList {"Tom|", "Plain|", "Jump|"}
                                           << QStringList {"Tom &Jerry", "Plain", "&Jump"};
    QTest::newRow("ShowCaption = False")
        << Form({Control("TSpeedButton", "Delete", "&Delete", {"ShowCaption = False"}),
                 Control("TSpeedButton", "Insert", "Insert", {"ShowCaption = False"}),
                 Control("TCheckBox", "Details", "&Details"),
                 Control("TCheckBox", "Icons", "Icons")})
        << QStringList {"Delete|", "Insert|", "Details|=1", "Icons|?"}
        << QStringList {"&Delete", "Insert", "&Details", "&Icons"};
    // The file stores no button captions here, so the rows come from the panel's defaults.
    // "Cancel" becomes "C&ancel" because the C of "&Close" counts although that row comes later:
    // existing letters are kept before new ones are given.
    QTest::newRow("a button panel's default captions")
        << Form({Control("TCheckBox", "Hits", "&Hitcount:"),
                 Obj("TButtonPanel", "Panel", {"Width = 300", "Height = 34"})})
        << QStringList {"Hits|", "Panel.OKButton|", "Panel.CancelButton|?", "Panel.CloseButton|",
                        "Panel.HelpButton|=1"}
        << QStringList {"&Hitcount:", "&OK", "C&ancel", "&Close", "&Help"};
    // The stored caption replaces the default one, and ShowButtons drops the Cancel and Close
    // buttons from the rows altogether.
    QTest::newRow("a button panel's stored captions and ShowButtons")
        << Form({Obj("TButtonPanel", "Panel",
                     {"Width = 300", "OKButton.Caption = '&Apply'",
                      "OKButton.DefaultCaption = False", "ShowButtons = [pbOK, pbHelp]"})})
        << QStringList {"Panel.OKButton|", "Panel.HelpButton|"} << QStringList {"&Apply", "&Help"};
    // OpenItem stores no caption and takes that of its action. The action list stands below the
    // menu in the file, so the link can only be followed once the whole file is known. The action
    // itself makes no row.
    QTest::newRow("an action-linked menu item") << Form(
        {Obj("TMainMenu", "MainMenu1", {},
             {Item("FileItem", "&File",
                   {Obj("TMenuItem", "OpenItem", {"Action = OpenAction"}),
                    Item("OptionsItem", "&Options")})}),
         Obj("TActionList", "Actions", {}, {Obj("TAction", "OpenAction", {Caption("&Open")})})},
        {WithMainMenu}) << QStringList {"FileItem|", "OpenItem|", "OptionsItem|=2"}
                                                << QStringList {"&File", "&Open", "&Options"};
}

void ScopesTest::shouldJudgeWhatTheUserCanReach()
{
    QFETCH(QByteArray, form);
    QFETCH(QStringList, marks);
    QFETCH(QStringList, assigned);
    const FormFile file = ParseOrFail("form.lfm", form);
    const FormCaptions walked = WalkForm(file);
    std::vector<QString> captions = CaptionsOf(walked);
    // The marks are compared before the captions are overwritten below; afterwards they would
    // describe the assigned letters.
    QCOMPARE(NamesAndMarks(walked, captions), marks);
    // The range expression is evaluated once, before any caption changes. Assignment rows count
    // from 1 and the vector from 0, hence the minus one. Rows without an assignment keep their old
    // caption and are compared too.
    for (const shortcuts::Assignment &assignment :
         shortcuts::AutoAssign(captions, {}, walked.scopes))
        captions[size_t(assignment.row - 1)] = assignment.caption;
    QCOMPARE(QStringList(captions.begin(), captions.end()), assigned);
}

// The marks keep for each scope only the last rows of a letter; a search of
// every earlier row with Compete must find the same nearest one, on scope trees
// of any shape.
void ScopesTest::shouldMarkTheNearestRowSeenTogether()
{
    // The fixed seed makes each run draw the same trees and rows, so the round and row in a
    // failure message lead back to the same case.
    QRandomGenerator random(16);
    for (int round = 0; round < 300; ++round) {
        auto [scopes, scopeIds] = MakeRandomTree(random);
        const int rows = 1 + int(random.bounded(40));
        std::u32string letters;
        std::vector<bool> noShortcut;
        for (int r = 0; r < rows; ++r) {
            const shortcuts::Part part
                = random.bounded(6) == 0 ? shortcuts::Part::Inert : shortcuts::Part::Competes;
            scopes.rows.push_back({scopeIds[random.bounded(int(scopeIds.size()))], part});
            // Only three letters, with one row in five left without any, over at most 40 rows:
            // repeats have to be frequent, or the search would seldom have several rows to choose
            // from.
            letters.push_back(random.bounded(5) == 0 ? 0 : U'a' + random.bounded(3));
            noShortcut.push_back(random.bounded(8) == 0);
        }
        const std::vector<shortcuts::Mark> marks = shortcuts::Marks(letters, noShortcut, scopes);
        // Tells for each row already judged whether a later row may point to it. It is filled in
        // row order, as a row's answer depends on that of an earlier one.
        std::vector<bool> isSource(size_t(rows), false);
        for (int p = 0; p < rows; ++p) {
            int nearest = -1;
            if (letters[size_t(p)] != 0
                && scopes.rows[size_t(p)].part == shortcuts::Part::Competes) {
                // Walks upwards and stops at the first row of the same letter that competes. Rows
                // without a letter and inert rows are not searched for at all and keep -1.
                for (int q = p - 1; q >= 0 && nearest < 0; --q) {
                    if (letters[size_t(q)] == letters[size_t(p)]
                        && scopes.Compete(size_t(p), size_t(q)))
                        nearest = q;
                }
            }
            // Only the nearest row counts. If it is no source, the row repeats nothing, even when
            // a source of the same letter stands further up.
            const bool repeat = nearest >= 0 && isSource[size_t(nearest)];
            // A wish for no shortcut keeps a row from being a source unless it repeats one. Take
            // three rows with "a" in one scope: if row 1 has the wish, row 2 repeats nothing but
            // becomes a source, and row 3 is "=2". If only row 2 has it, row 2 is still "=1" and
            // row 3 is "=2".
            isSource[size_t(p)] = repeat || (!noShortcut[size_t(p)] && letters[size_t(p)] != 0);
            const QString expected = repeat ? QStringLiteral("=%1").arg(nearest + 1) : QString();
            // Marks of other kinds are taken as empty, so this compares the repeats alone.
            const QString actual = marks[size_t(p)].kind == shortcuts::Mark::Kind::Repeat
                ? shortcuts::MarkText(marks[size_t(p)])
                : QString();
            QVERIFY2(actual == expected,
                     qPrintable(QStringLiteral("round %1 row %2: %3, not %4")
                                    .arg(round)
                                    .arg(p + 1)
                                    .arg(actual, expected)));
        }
    }
}

// Beyond a table of every scope and letter, the marks are found letter by
// letter; both ways give the same marks.
void ScopesTest::shouldMarkAlikeHoweverManyScopes()
{
    QRandomGenerator random(17);
    shortcuts::Scopes few;
    // A small tree with each kind of relation: the form, two pages that are not seen together, and
    // a set apart from them.
    const shortcuts::Scopes::Id pages = few.AddPages(shortcuts::Scopes::Form);
    const std::vector<shortcuts::Scopes::Id> scopes {shortcuts::Scopes::Form, few.AddPage(pages),
                                                     few.AddPage(pages), few.AddSet()};
    std::u32string letters;
    std::vector<bool> noShortcut;
    for (int r = 0; r < 3000; ++r) {
        few.rows.push_back({scopes[random.bounded(4)], shortcuts::Part::Competes});
        // Forty code points in a row from "a" on, so not all are letters of the alphabet. They
        // serve as plain values to compare.
        letters.push_back(U'a' + random.bounded(40));
        noShortcut.push_back(random.bounded(10) == 0);
    }
    // The copy has the same rows in the same scopes. The sets added to it stay empty, so they can
    // change how the marks are found but not what they are.
    shortcuts::Scopes many = few;
    for (int i = 0; i < 200000; ++i)
        many.AddSet();
    // Makes sure that the larger tree really goes beyond the table: 200,000 added sets times 40
    // letters are 8,000,000 entries, against a bound of 4,194,304.
    QCOMPARE(many.Nodes().size() * 40 > (size_t(1) << 22), true);
    const std::vector<shortcuts::Mark> expected = shortcuts::Marks(letters, noShortcut, few);
    const std::vector<shortcuts::Mark> actual = shortcuts::Marks(letters, noShortcut, many);
    for (size_t p = 0; p < letters.size(); ++p)
        QCOMPARE(shortcuts::MarkText(actual[p]), shortcuts::MarkText(expected[p]));
    // The checker's findings, judged row by row in one table or from the marks
    // letter by letter, are those the marks tell.
    auto told = [&](const shortcuts::Scopes &scopes) {
        QStringList texts;
        for (const shortcuts::Finding &finding : shortcuts::Findings(letters, scopes, noShortcut))
            texts << QStringLiteral("%1 %2 %3 %4")
                         .arg(shortcuts::RuleName(finding.kind))
                         .arg(finding.row)
                         .arg(finding.source)
                         .arg(uint(finding.letter));
        return texts;
    };
    // Every row here competes and has a letter, so repeats are the only findings to expect. The
    // marks do not store the letter, so it is read from the row; p counts from 0 and the findings
    // from 1.
    QStringList fromMarks;
    for (size_t p = 0; p < letters.size(); ++p) {
        if (expected[p].kind == shortcuts::Mark::Kind::Repeat)
            fromMarks << QStringLiteral("repeated-letter %1 %2 %3")
                             .arg(p + 1)
                             .arg(expected[p].source)
                             .arg(uint(letters[p]));
    }
    QCOMPARE(told(few), fromMarks);
    QCOMPARE(told(many), fromMarks);
}

// The marks kept up to date as rows change are always those a whole analysis
// of the rows as they are gives, whatever the tree, the parts and how many rows
// change at once; and the rows told as changed are those whose marks did.
void ScopesTest::shouldFollowChangesAsAWholeAnalysisDoes_data()
{
    QTest::addColumn<int>("atOnce"); // at most this many rows change between updates
    QTest::addColumn<int>("rows"); // at most
    QTest::addColumn<int>("rounds");
    QTest::newRow("one row at a time") << 1 << 60 << 150;
    QTest::newRow("a few rows at a time") << 4 << 60 << 150;
    QTest::newRow("more rows than are judged alone") << 100 << 200 << 150;
    // Lists long enough to be kept in several blocks.
    QTest::newRow("long tables, a few rows at a time") << 3 << 3000 << 8;
}

void ScopesTest::shouldFollowChangesAsAWholeAnalysisDoes()
{
    QFETCH(int, atOnce);
    QFETCH(int, rows);
    QFETCH(int, rounds);
    // The seed depends on the data row's limit, so the four cases draw different trees: 19, 22,
    // 118 and 21.
    QRandomGenerator random(quint32(18 + atOnce));
    auto letter
        = [&random]() -> char32_t { return random.bounded(5) == 0 ? 0 : U'a' + random.bounded(3); };
    for (int round = 0; round < rounds; ++round) {
        auto [scopes, scopeIds] = MakeRandomTree(random);
        const int count = 1 + int(random.bounded(rows));
        std::u32string letters;
        std::vector<bool> wishes;
        for (int r = 0; r < count; ++r) {
            static const shortcuts::Part parts[]
                = {shortcuts::Part::Inert, shortcuts::Part::Hidden, shortcuts::Part::Literal};
            // Rolls 0, 1 and 2 pick one of the three parts that do not compete in full; the other
            // seven out of ten compete.
            const int roll = int(random.bounded(10));
            scopes.rows.push_back({scopeIds[random.bounded(int(scopeIds.size()))],
                                   roll < 3 ? parts[roll] : shortcuts::Part::Competes});
            letters.push_back(letter());
            wishes.push_back(random.bounded(4) == 0);
        }
        shortcuts::LiveMarks live;
        // The whole table is handed over once. All later steps go through Change and Update on the
        // same object, so an error left behind by one step can show in any later one.
        live.Reset(letters, wishes, scopes);
        for (int step = 0; step < 30; ++step) {
            // What the mark cells say before the change: "x" is a wish.
            const std::vector<shortcuts::Mark> before = live.Marks();
            // A wish lives on only where the mark shows it. A row that was wished to have none but
            // is marked as a repeat loses the wish here, and the live marks must have forgotten it
            // as well, or the two would part in a later step.
            for (int r = 0; r < count; ++r)
                wishes[size_t(r)] = before[size_t(r)].kind == shortcuts::Mark::Kind::NoShortcut;
            const int changes = 1 + int(random.bounded(atOnce));
            // The same row may be drawn twice in one step. The last letter and wish then count, in
            // the arrays as well as for Change.
            for (int c = 0; c < changes; ++c) {
                const size_t row = random.bounded(count);
                // One time in three the letter stays and only the wish is drawn anew, so that a
                // change of the wish alone is covered.
                if (random.bounded(3) != 0)
                    letters[row] = letter();
                wishes[row] = random.bounded(4) == 0;
                live.Change(row, letters[row], wishes[row]);
            }
            // Change only reports a row; the marks are read again after this call, which also
            // returns the rows, counted from 0, whose marks are different now.
            std::vector<qint32> told = live.Update();
            const std::vector<shortcuts::Mark> expected = shortcuts::Marks(letters, wishes, scopes);
            std::vector<qint32> differ;
            for (int r = 0; r < count; ++r) {
                const shortcuts::Mark &now = live.Marks()[size_t(r)];
                QVERIFY2(shortcuts::MarkText(now) == shortcuts::MarkText(expected[size_t(r)]),
                         qPrintable(QStringLiteral("round %1 step %2 row %3: %4, not %5")
                                        .arg(round)
                                        .arg(step)
                                        .arg(r + 1)
                                        .arg(shortcuts::MarkText(now),
                                             shortcuts::MarkText(expected[size_t(r)]))));
                // Compares with the copy taken before the step, so a row that was changed but ends
                // with the same mark must not be told.
                if (shortcuts::MarkText(now) != shortcuts::MarkText(before[size_t(r)]))
                    differ.push_back(r);
            }
            // The order of the told rows is left open, but each may be there only once: a row told
            // twice would make the lists differ in length.
            std::sort(told.begin(), told.end());
            QCOMPARE(told, differ);
        }
    }
}

void ScopesTest::shouldWriteButtonPanelAndMenuCaptions()
{
    // Each button starts from another state: OK has the flag set to True, Cancel has neither line,
    // and Help has a caption without the flag.
    const FormFile file = ParseOrFail(
        "form.lfm",
        Form({Obj("TButtonPanel", "Panel",
                  {"Width = 300", "HelpButton.Caption = 'Hilfe'", "OKButton.DefaultCaption = True",
                   "ShowButtons = [pbOK, pbCancel, pbHelp]"}),
              Obj("TMainMenu", "MainMenu1", {}, {Item("FileItem", "File")})},
             {WithMainMenu}));
    // "Hilfe" is read although no flag stands beside it, and the OK button shows its default text.
    // Rewrite takes one new caption for each of these rows, in this order.
    const std::vector<CaptionRow> rows = WalkCaptions(file);
    QCOMPARE(
        formfilesupport::RowTexts(rows),
        (QStringList {"TPanelBitBtn|Panel.OKButton|&OK", "TPanelBitBtn|Panel.CancelButton|Cancel",
                      "TPanelBitBtn|Panel.HelpButton|Hilfe", "TMenuItem|FileItem|File"}));
    // A button's own caption is written with the flag that makes the panel show
    // it: the stored one set to False, a missing one added.
    const Rewritten rewritten = Rewrite(file, rows, {"&Okay", "&Cancel", "&Hilfe", "&File"});
    QVERIFY2(rewritten.error.isEmpty(), qPrintable(rewritten.error));
    const QByteArray &text = rewritten.bytes;
    QVERIFY(text.contains("OKButton.DefaultCaption = False\n"));
    // The old flag has to be replaced in place; adding a second line would leave both values in
    // the file.
    QVERIFY(!text.contains("OKButton.DefaultCaption = True"));
    QVERIFY(text.contains("OKButton.Caption = '&Okay'\n"));
    // With neither line in the file, both are added, the caption first and the flag directly below
    // it.
    QVERIFY(
        text.contains("CancelButton.Caption = '&Cancel'\nCancelButton.DefaultCaption = False\n"));
    QVERIFY(text.contains("HelpButton.Caption = '&Hilfe'\n"));
    QVERIFY(text.contains("HelpButton.DefaultCaption = False\n"));
    QVERIFY(text.contains("object FileItem: TMenuItem\nCaption = '&File'\n"));
    // Reads the written bytes as a new file. The same rows must come back with the new captions,
    // which shows that the added lines are well formed and that the flags take effect.
    QCOMPARE(formfilesupport::RowTexts(WalkCaptions(ParseOrFail("form.lfm", text))),
             (QStringList {"TPanelBitBtn|Panel.OKButton|&Okay",
                           "TPanelBitBtn|Panel.CancelButton|&Cancel",
                           "TPanelBitBtn|Panel.HelpButton|&Hilfe", "TMenuItem|FileItem|&File"}));
}

void ScopesTest::shouldTellWhatEachLetterDoes_data()
{
    QTest::addColumn<QByteArray>("form");
    QTest::addColumn<bool>("wholeForm");
    QTest::addColumn<QStringList>("lines"); // each line after "file:line:column: "
    QTest::addColumn<int>("status");

    const QByteArray twoSheets
        = Form({Pages("Pages",
                      {Sheet("Sheet1", "Editor", {Control("TCheckBox", "A1", "&Apply")}),
                       Sheet("Sheet2", "&Display", {Control("TCheckBox", "A2", "&Apply")})})});
    QTest::newRow("letters on two sheets") << twoSheets << false << QStringList {} << 0;
    // The same file as before, now judged as one set, so the two A meet. The place at the end of
    // the message is that of the repeated row, not of the row complained about.
    QTest::newRow("letters on two sheets, as one set")
        << twoSheets << true
        << QStringList {"warning: shortcut \"A\" of \"&Apply\" (A2) repeats line 10 \"&Apply\" "
                        "(A1) "
                        "on page Editor"}
        << 1;
    QTest::newRow("a submenu against the main menu")
        << Form({Control("TCheckBox", "Fine", "&Fine"),
                 Obj("TMainMenu", "MainMenu1", {},
                     {Item("FileItem", "&File", {Item("A", "&Save"), Item("B", "&Save as")})})},
                {WithMainMenu})
        << false
        << QStringList {"warning: shortcut \"F\" of \"&File\" (FileItem) repeats line 6 \"&Fine\" "
                        "(Fine)",
                        "warning: shortcut \"S\" of \"&Save as\" (B) repeats line 12 \"&Save\" (A) "
                        "in menu "
                        "File"}
        << 1;
    QTest::newRow("two top items of the main menu")
        << Form({Obj("TMainMenu", "MainMenu1", {},
                     {Item("FileItem", "&File"), Item("FormatItem", "&Format")})},
                {WithMainMenu})
        << false
        << QStringList {"warning: shortcut \"F\" of \"&Format\" (FormatItem) repeats line 5 "
                        "\"&File\" "
                        "(FileItem) in the main menu"}
        << 1;
    // The label takes no part in the marks, yet its letter is still worth a warning, since
    // pressing it moves the focus nowhere.
    QTest::newRow("a label without a target")
        << Form({Control("TLabel", "Label1", "&Name")}) << false
        << QStringList {"warning: shortcut \"N\" of \"&Name\" (Label1) does nothing: the label has "
                        "no "
                        "FocusControl"}
        << 1;
    QTest::newRow("a caption not shown")
        << Form({Control("TSpeedButton", "Del", "&Delete", {"ShowCaption = False"})}) << false
        << QStringList {"warning: shortcut \"D\" of \"&Delete\" (Del) takes a key, but the caption "
                        "is "
                        "not shown"}
        << 1;
    // A doubled ampersand stands for one shown ampersand and marks no letter. Taking its second
    // half as a mark would find the same blank in both captions. Captions without a letter are no
    // finding either, so the status stays 0.
    QTest::newRow("literal ampersands") << Form(
        {Control("TCheckBox", "A", "Save && load"), Control("TCheckBox", "B", "Tom && Jerry")})
                                        << false << QStringList {} << 0;
    // Letters beyond ASCII are compared without regard to case as well: the small letter of the
    // second caption repeats the capital of the first, and the message shows it as a capital.
    QTest::newRow("letters in two cases")
        << Form({Control("TCheckBox", "A", "&\xc3\x84ndern"),
                 Control("TCheckBox", "B", "&\xc3\xa4u\xc3\x9f")})
        << false
        << QStringList {"warning: shortcut \"\xc3\x84\" of \"&\xc3\xa4u\xc3\x9f\" (B) repeats line "
                        "5 "
                        "\"&\xc3\x84ndern\" (A)"}
        << 1;
}

void ScopesTest::shouldTellWhatEachLetterDoes()
{
    QFETCH(QByteArray, form);
    QFETCH(bool, wholeForm);
    QFETCH(QStringList, lines);
    QFETCH(int, status);
    Folder folder;
    const QString path = folder.Write("form.lfm", form);
    // Starts at a value that no data row expects, so a status that was never set cannot pass.
    int actual = -1;
    const QString out = Check(
        path, wholeForm ? commandline::Scope::WholeForm : commandline::Scope::Pages, &actual);
    QStringList told;
    for (const QString &line : out.split(u'\n', Qt::SkipEmptyParts)) {
        // Every line must name the file first; what follows the path is cut off further down.
        QVERIFY2(line.startsWith(path + u':'), qPrintable(line));
        // Each line ends with its rule's name, as compilers end theirs.
        const qsizetype rule = line.lastIndexOf(QLatin1String(" ["));
        // Skips the blank and the bracket in front and drops the closing one, so that only the
        // bare rule name is looked up. A negative index means an unknown rule.
        QVERIFY2(rule > 0 && line.endsWith(u']')
                     && findings::RuleIndex(QStringView(line).sliced(rule + 2).chopped(1)) >= 0,
                 qPrintable(line));
        // Takes everything after the first ": ", which ends the position. Later ones stay in the
        // text, as in "does nothing: the label has no FocusControl".
        told << line.left(rule).section(QStringLiteral(": "), 1);
    }
    QCOMPARE(told, lines);
    QCOMPARE(actual, status);
}

void ScopesTest::shouldFailAutoassignThatFindsNoLetter()
{
    // Letters of other scripts with case are given when no A to Z is there, and
    // compare by case folding; a caption left with none fails the run.
    Folder folder;
    const QString path = folder.Write(
        "form.lfm",
        Form({Control("TCheckBox", "A", "\xd0\x94\xd0\xb0"),
              Control("TCheckBox", "B", "\xd0\xb4\xd0\xb0"), Control("TCheckBox", "C", "Go")}));
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    QCOMPARE(commandline::Autoassign({QFile::encodeName(path)}, outStream, errStream),
             commandline::Clean);
    QVERIFY2(out.contains(":5:11: \"\xd0\x94\xd0\xb0\" -> \"&\xd0\x94\xd0\xb0\" (A)\n"),
             qPrintable(out));
    QVERIFY2(out.contains(":10:11: \"\xd0\xb4\xd0\xb0\" -> \"\xd0\xb4&\xd0\xb0\" (B)\n"),
             qPrintable(out));
    QVERIFY2(out.contains(":15:11: \"Go\" -> \"&Go\" (C)\n"), qPrintable(out));
    QVERIFY(err.isEmpty());
    // Here the second caption consists of a single letter, the one the first already has, so
    // nothing is left to give.
    const QString again = folder.Write(
        "again.lfm",
        Form({Control("TCheckBox", "A", "&\xd0\x94"), Control("TCheckBox", "B", "\xd0\xb4")}));
    // The streams write into these strings for the whole test, so each is emptied before the next
    // run whose text is compared.
    out.clear();
    QCOMPARE(commandline::Autoassign({QFile::encodeName(again)}, outStream, errStream),
             commandline::Repeated);
    QCOMPARE(out, QString());
    // The failure goes to the error stream with the caption's position, while the normal output
    // stays empty because no caption was changed.
    QCOMPARE(err, again + ":10:11: error: could not give \"\xd0\xb4\" (B) a letter\n");
    err.clear();
    // A caption with no letter or digit at all could never have one.
    const QString none = folder.Write(
        "none.lfm", Form({Control("TCheckBox", "A", "..."), Control("TCheckBox", "B", "")}));
    out.clear();
    // Captions that could never have a letter are not counted as failures, so the run ends as
    // clean and prints nothing.
    QCOMPARE(commandline::Autoassign({QFile::encodeName(none)}, outStream, errStream),
             commandline::Clean);
    QCOMPARE(out, QString());
}

void ScopesTest::shouldShowScopesInTheDialogOfAFormFile()
{
    const FormFile file = ParseOrFail(
        "form.lfm",
        Form(
            {Control("TLabel", "Tom", "Tom &Jerry", {"FocusControl = A1", "ShowAccelChar = False"}),
             Pages("Pages",
                   {Sheet("Sheet1", "&Editor",
                          {Pages("Inner",
                                 {Sheet("Display", "Dis&play",
                                        {Control("TCheckBox", "A1", "&Apply")})})}),
                    Sheet("Sheet2", "&Keys", {Control("TCheckBox", "A2", "&Apply")})}),
             Obj("TMainMenu", "MainMenu1", {},
                 {Item("EditItem", "&Edit", {Item("OpenItem", "&Open")})})},
            {WithMainMenu}));
    // The preview is declared before the dialog and so destroyed after it; the dialog is set up
    // from it here and later writes captions back to it.
    formfile::TFilePreview preview(file);
    Ttshortcut dialog;
    preview.PrepareOptimizer(dialog);
    // Column 5 tells where a caption is seen, with page names stripped of their ampersand and
    // nested pages joined by an arrow. Rows directly on the form have no place; a caption that
    // takes no part gives its reason instead.
    QCOMPARE(testsupport::Column(dialog, 5),
             (QStringList {"shows & as it is", "", "", "Editor", "Editor \u203a Display", "Keys",
                           "Main menu", "Menu Edit"}));
    QCOMPARE(dialog.textfeld->Cells(5, 0), QStringLiteral("Where"));
    QCOMPARE(testsupport::Column(dialog, 2),
             (QStringList {"TLabel", "TTabSheet", "TTabSheet", "TTabSheet", "TCheckBox",
                           "TCheckBox", "TMenuItem", "TMenuItem"}));
    // Row 7, "&Edit" in the main menu, repeats the tab "&Editor" in row 2. The two "&Apply" are on
    // different pages and have no mark.
    QCOMPARE(testsupport::Column(dialog, 1), (QStringList {"", "", "", "", "", "", "=2", ""}));
    // The dialog is never shown here, so isVisible would be false in any case; isHidden tells
    // whether the box itself was hidden.
    QVERIFY(dialog.wholeform && !dialog.wholeform->isHidden());

    // The whole form as one set: the letters on two pages meet.
    dialog.wholeform->click();
    QVERIFY(dialog.WholeForm);
    QCOMPARE(testsupport::Column(dialog, 1), (QStringList {"", "", "", "", "", "=5", "=2", ""}));
    // A second click has to bring back exactly the first marks, and the commands below rely on the
    // pages being judged apart again.
    dialog.wholeform->click();
    QCOMPARE(testsupport::Column(dialog, 1), (QStringList {"", "", "", "", "", "", "=2", ""}));

    // No command touches a caption that shows "&" as it is.
    dialog.clearallClick(nullptr);
    // Selects the row of "Tom &Jerry", since the next command works on the selected row while the
    // ones around it go over the whole table.
    dialog.textfeld->SetRow(1);
    dialog.noshortcutClick(nullptr);
    dialog.autoassignClick(nullptr);
    QCOMPARE(dialog.textfeld->Cells(4, 1), QStringLiteral("Tom &Jerry"));
    // Elements 4 and 5 of the column are table rows 5 and 6. Both captions lost their letter and
    // got A again, as each page is judged by itself.
    QCOMPARE(testsupport::Column(dialog, 4).mid(4, 2), (QStringList {"&Apply", "&Apply"}));

    // OK writes the menu's items back to the preview's menu.
    dialog.textfeld->SetCells(4, 8, QStringLiteral("O&pen"));
    dialog.AcceptCaptions = nullptr;
    dialog.ScanForm(true);
    // Follows the first menu to "Edit" and on to its first item, the one shown in row 8 of the
    // table.
    QCOMPARE(vcl::Menus(&preview).front()->Items().front()->Items().front()->Caption(),
             QStringLiteral("O&pen"));
}

void ScopesTest::shouldKeepTheDemoDialogAsItIs()
{
    Tttestform form;
    Ttshortcut dialog;
    // Here the dialog works on a live form directly, without a form file's preview; the target has
    // to be set before ScanForm reads the captions from it.
    dialog.TargetForm = &form;
    dialog.ScanForm(false);
    // Five columns means that the last index is 4: there is no "Where" column, and the box for the
    // whole form is not created either.
    QCOMPARE(dialog.textfeld->ColCount(), 5);
    QVERIFY(!dialog.wholeform);
    QVERIFY(testsupport::SameRows(testsupport::Rows(dialog), testsupport::DemoTable()));
}

// The class with Q_OBJECT is defined in this source file, so the code that moc generates for it
// has to be included here, after the class.
QTEST_MAIN(ScopesTest)
#include "tst_scopes.moc"
