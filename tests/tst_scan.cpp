// The walk over a form, the caption table it fills and writes back, the marks and
// the fitted grid.
#include "testsupport.h"
#include "testform.h"
#include "vcl/notebooks.h"

#include <QFontMetrics>

using namespace vcl;
using testsupport::Column;
using testsupport::LabelForm;
using testsupport::Row;
using testsupport::Rows;
using testsupport::SameRows;

namespace {

// Builds a named control under parent and returns it for later checks. The parent takes ownership
// in the usual Qt way, so callers don't delete the result. SetCaption is compiled for each
// Control, even where no caption is passed, so a type without it can't be used here.
template<class Control>
Control *Add(QWidget *parent, const QString &name, const QString &caption = {})
{
    auto *control = new Control(parent);
    control->SetName(name);
    // An empty caption is not set, so the control keeps whatever text its constructor gave it.
    if (!caption.isEmpty())
        control->SetCaption(caption);
    return control;
}

// The mark column of the data rows, header left out: index i belongs to table row i + 1. A mark
// "=2" therefore points at index 1 of this list.
QStringList Marks(const Ttshortcut &dialog)
{
    return Column(dialog, 1);
}

} // namespace

// Each test fills a form, points a Ttshortcut at it through TargetForm and calls ScanForm: false
// reads the captions into the table, true writes the table back to the controls. Qt Test runs
// initMain before it creates the application object, and pairs a slot with the slot of the same
// name plus _data, which supplies its rows.
class ScanTest : public QObject
{
    Q_OBJECT

public:
    // Compares pixels.
    static void initMain() { testsupport::PinScaleToOne(); }

private slots:
    void shouldLabelEachKind_data();
    void shouldLabelEachKind();
    void shouldListNonWindowedChildrenFirst();
    void shouldEnterGroupBoxesAtAnyDepth();
    void shouldNeverEnterOtherContainers();
    void shouldListEntriesUnderTheOwnersName();
    void shouldWalkNotebookPagesWithoutListingThem();
    void shouldGiveHeaderOnlyForAnEmptyForm();
    void shouldWriteEveryRowBackToItsControl();
    void shouldMarkCaptionsWrittenBackWithoutARefresh();
    void shouldLeaveCaptionsAloneWhenTableIsUnchanged();
    void shouldScanTheDemoFormToItsTable();
    void shouldKeepRowsInOrderPastSixteenBits();
    void shouldNumberRowsInDecimal_data();
    void shouldNumberRowsInDecimal();
    void shouldMarkTheCaptionsOfTheLatestScan();

    void shouldMarkLetters_data();
    void shouldMarkLetters();
    void shouldHonourNoShortcutMarks_data();
    void shouldHonourNoShortcutMarks();
    void shouldMarkEveryRow();
    void shouldFitColumnsAndRowsToTheirTexts();
    void shouldRefitAfterEveryChange();
    void shouldDrawCellsAsTheyAreMeasured_data();
    void shouldDrawCellsAsTheyAreMeasured();
};

void ScanTest::shouldLabelEachKind_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("type");
    QTest::newRow("label") << "label"
                           << "TLabel";
    QTest::newRow("check box") << "checkbox"
                               << "TCheckbox";
    // The type column holds its own spelling and not the class name: TRadioButton is listed as
    // TRadiobox, TCheckBox as TCheckbox.
    QTest::newRow("radio button") << "radio"
                                  << "TRadiobox";
    // A bit button must be told apart from a plain button and not be listed as TButton.
    QTest::newRow("bit button before button") << "bitbtn"
                                              << "TBitBtn";
    QTest::newRow("button") << "button"
                            << "TButton";
}

// One control per run, so the table must hold exactly one data row. Rows joins the five columns
// with bars: number, mark, type, name, caption. The mark is empty because "&Go" has a letter that
// nothing else uses.
void ScanTest::shouldLabelEachKind()
{
    QFETCH(QString, kind);
    QFETCH(QString, type);
    TForm form;
    const QString caption = QStringLiteral("&Go");
    if (kind == "label")
        Add<TLabel>(&form, "C", caption);
    else if (kind == "checkbox")
        Add<TCheckBox>(&form, "C", caption);
    else if (kind == "radio")
        Add<TRadioButton>(&form, "C", caption);
    else if (kind == "bitbtn")
        Add<TBitBtn>(&form, "C", caption);
    else
        Add<TButton>(&form, "C", caption);
    Ttshortcut dialog;
    // The form has to be set before the scan, which walks whatever TargetForm points to.
    dialog.TargetForm = &form;
    dialog.ScanForm(false);
    QCOMPARE(Rows(dialog), QStringList {"1||" + type + "|C|&Go"});
}

// The check box and the button are created before the labels, yet the labels must come first.
// Within each of the two groups the creation order holds.
void ScanTest::shouldListNonWindowedChildrenFirst()
{
    TForm form;
    auto *box = Add<TCheckBox>(&form, "Box", "Box");
    Add<TButton>(&form, "Button", "Button");
    auto *label = Add<TLabel>(&form, "Label", "Label");
    Add<TLabel>(&form, "Later", "Later");
    // Neither the stacking nor the tab order changes the child order.
    box->raise();
    // In Qt, raise() moves a widget to the end of its parent's children() list. After both calls
    // that list has Button, Later, Box, Label, so a walk that followed it would swap the rows
    // within both groups.
    label->raise();
    form.ArrangeTabOrder();
    Ttshortcut dialog;
    dialog.TargetForm = &form;
    dialog.ScanForm(false);
    QCOMPARE(Column(dialog, 3), (QStringList {"Label", "Later", "Box", "Button"}));
}

// Three nested group boxes, and another one on a notebook page. The boxes themselves get no rows;
// only what they hold is listed.
void ScanTest::shouldEnterGroupBoxesAtAnyDepth()
{
    TForm form;
    auto *outer = Add<TGroupBox>(&form, "Outer", "Outer");
    auto *middle = Add<TGroupBox>(outer, "Middle", "Middle");
    auto *inner = Add<TGroupBox>(middle, "Inner", "Inner");
    Add<TCheckBox>(inner, "Deep", "Deep");
    Add<TLabel>(middle, "MiddleLabel", "MiddleLabel");
    auto *notebook = Add<TNotebook>(&form, "Book");
    notebook->Pages().Add("Page");
    auto *onPage = Add<TGroupBox>(notebook->Page(0), "OnPage", "OnPage");
    Add<TRadioButton>(onPage, "PageRadio", "PageRadio");
    Ttshortcut dialog;
    dialog.TargetForm = &form;
    dialog.ScanForm(false);
    // The rule of labels first applies inside each container: MiddleLabel was created after the
    // Inner box but precedes Deep, which sits in that box. PageRadio comes last because the
    // notebook was added to the form after Outer.
    QCOMPARE(Column(dialog, 3), (QStringList {"MiddleLabel", "Deep", "PageRadio"}));
}

// Controls inside a plain widget, a button or a radio group stay out of the table. The button
// itself has a row. The radio group has none here, because its rows come from its items and it has
// no items.
void ScanTest::shouldNeverEnterOtherContainers()
{
    TForm form;
    auto *panel = new QWidget(&form);
    Add<TCheckBox>(panel, "InPanel", "InPanel");
    auto *button = Add<TButton>(&form, "Button", "Button");
    Add<TLabel>(button, "InButton", "InButton");
    auto *group = Add<TRadioGroup>(&form, "Group", "Group");
    Add<TCheckBox>(group, "InGroup", "InGroup");
    // The speed button carries text and still must not be listed, just like the bevel and the
    // shape, which have none.
    Add<TSpeedButton>(&form, "Speed")->setText("Speed");
    Add<TBevel>(&form, "Bevel");
    Add<TShape>(&form, "Shape");
    Ttshortcut dialog;
    dialog.TargetForm = &form;
    dialog.ScanForm(false);
    QCOMPARE(Column(dialog, 3), QStringList {"Button"});
}

// Radio items, tabs and tabbed notebook pages each take a row whose name column is that of the
// control owning them. The captions of the form and of the radio group appear nowhere.
void ScanTest::shouldListEntriesUnderTheOwnersName()
{
    TForm form;
    form.SetCaption("Form caption");
    auto *group = Add<TRadioGroup>(&form, "Group", "Group caption");
    for (const char *item : {"One", "Two", "Three"})
        group->Items().Add(item);
    auto *tabs = Add<TTabSet>(&form, "Tabs");
    tabs->Tabs().Add("&Left");
    tabs->Tabs().Add("&Right");
    auto *tabbed = Add<TTabbedNotebook>(&form, "Tabbed");
    tabbed->Pages().Add("A");
    tabbed->Pages().Add("B");
    // The box is created before the label on the same page, so rows 8 and 9 also show that labels
    // go first within a page.
    Add<TCheckBox>(tabbed->Page(0), "Box", "Box");
    Add<TLabel>(tabbed->Page(0), "Label", "Label");
    Add<TLabel>(tabbed->Page(1), "Second", "Second");
    Ttshortcut dialog;
    dialog.TargetForm = &form;
    dialog.ScanForm(false);
    // Both page captions of the tabbed notebook (rows 6 and 7) precede the contents of any page
    // (rows 8 to 10). Captions without an ampersand are marked "?", while "&Left" and "&Right"
    // have different letters and stay unmarked.
    const QStringList expected = {
        "1|?|TRadiogroup|Group|One",    "2|?|TRadiogroup|Group|Two", "3|?|TRadiogroup|Group|Three",
        "4||TTabset|Tabs|&Left",        "5||TTabset|Tabs|&Right",    "6|?|TTabbednotebook|Tabbed|A",
        "7|?|TTabbednotebook|Tabbed|B", "8|?|TLabel|Label|Label",    "9|?|TCheckbox|Box|Box",
        "10|?|TLabel|Second|Second",
    };
    QVERIFY(SameRows(Rows(dialog), expected));
}

// Unlike a tabbed notebook, a TNotebook gives its page names no rows. The pages are filled in
// reverse, so the result shows that the walk follows page order and not the order in which the
// boxes were created.
void ScanTest::shouldWalkNotebookPagesWithoutListingThem()
{
    TForm form;
    auto *notebook = Add<TNotebook>(&form, "Book");
    notebook->Pages().Add("First page");
    notebook->Pages().Add("Second page");
    Add<TCheckBox>(notebook->Page(1), "Two", "Two");
    Add<TCheckBox>(notebook->Page(0), "One", "One");
    Ttshortcut dialog;
    dialog.TargetForm = &form;
    dialog.ScanForm(false);
    QCOMPARE(Column(dialog, 4), (QStringList {"One", "Two"}));
}

void ScanTest::shouldGiveHeaderOnlyForAnEmptyForm()
{
    TForm form;
    Add<TBevel>(&form, "Bevel");
    Ttshortcut dialog;
    // Before the first scan the grid has 100 rows; the scan must cut them down to the header, as
    // the bevel gives no row.
    QCOMPARE(dialog.textfeld->RowCount(), 100);
    dialog.TargetForm = &form;
    dialog.ScanForm(false);
    QCOMPARE(dialog.textfeld->RowCount(), 1);
    QCOMPARE(Row(dialog, 0), QStringLiteral("Nr||Typ|Name|Caption"));
    // The hidden rows' cells stay, and no analysis touches them.
    dialog.textfeld->SetCells(1, 1, "kept");
    // Row 1 lies beyond RowCount at this point. A refresh that ran over it would replace "kept"
    // with a mark, and would add an entry to the letters.
    dialog.RefreshGrid();
    QCOMPARE(dialog.textfeld->Cells(1, 1), QStringLiteral("kept"));
    QVERIFY(dialog.ShortcutLetters().empty());
}

// Puts a different text into each row and checks which control receives it. Captions that have no
// row, such as those of the group box, the radio group and the notebook page, must come through
// untouched.
void ScanTest::shouldWriteEveryRowBackToItsControl()
{
    TForm form;
    auto *label = Add<TLabel>(&form, "Label", "Label");
    auto *box = Add<TGroupBox>(&form, "Box", "Box caption");
    auto *check = Add<TCheckBox>(box, "Check", "Check");
    auto *group = Add<TRadioGroup>(&form, "Group", "Group caption");
    group->Items().Add("One");
    group->Items().Add("Two");
    auto *tabs = Add<TTabSet>(&form, "Tabs");
    tabs->Tabs().Add("Tab");
    auto *tabbed = Add<TTabbedNotebook>(&form, "Tabbed");
    tabbed->Pages().Add("Page");
    auto *onPage = Add<TRadioButton>(tabbed->Page(0), "OnPage", "OnPage");
    auto *notebook = Add<TNotebook>(&form, "Book");
    notebook->Pages().Add("Sheet");
    auto *bit = Add<TBitBtn>(notebook->Page(0), "Bit", "Bit");

    Ttshortcut dialog;
    dialog.TargetForm = &form;
    dialog.ScanForm(false);
    // The header plus eight entries: label, check box, two radio items, tab, tabbed page, radio
    // button and bit button.
    QCOMPARE(dialog.textfeld->RowCount(), 9);
    // Starts at 1 to spare the header. Each text carries its row number, so a caption written to
    // the wrong control shows up at once.
    for (qint32 row = 1; row < dialog.textfeld->RowCount(); ++row)
        dialog.textfeld->SetCells(4, row, QStringLiteral("&New %1").arg(row));
    dialog.ScanForm(true);

    // Walk order: the label, the group box's check box, then the other windowed
    // controls in creation order.
    QCOMPARE(label->Caption(), QStringLiteral("&New 1"));
    QCOMPARE(check->Caption(), QStringLiteral("&New 2"));
    QCOMPARE(group->Items().Get(0), QStringLiteral("&New 3"));
    QCOMPARE(group->Items().Get(1), QStringLiteral("&New 4"));
    QCOMPARE(tabs->Tabs().Get(0), QStringLiteral("&New 5"));
    QCOMPARE(tabbed->Pages().Get(0), QStringLiteral("&New 6"));
    QCOMPARE(onPage->Caption(), QStringLiteral("&New 7"));
    QCOMPARE(bit->Caption(), QStringLiteral("&New 8"));
    QCOMPARE(box->Caption(), QStringLiteral("Box caption"));
    QCOMPARE(group->Caption(), QStringLiteral("Group caption"));
    QCOMPARE(notebook->Pages().Get(0), QStringLiteral("Sheet"));
    // The write-back scan leaves the table as it was.
    QCOMPARE(dialog.textfeld->RowCount(), 9);
    QCOMPARE(dialog.textfeld->Cells(4, 8), QStringLiteral("&New 8"));
}

void ScanTest::shouldMarkCaptionsWrittenBackWithoutARefresh()
{
    // A write-back refreshes the marks only when the table changed since the
    // last refresh; here the captions were written with none in between.
    LabelForm fixture({"One", "Two", "&Three"});
    // The fixture has already been scanned here. "One" and "Two" have no ampersand, "&Three" has a
    // letter of its own.
    QCOMPARE(fixture.Marks(), QStringList({"?", "?", ""}));
    fixture.dialog.textfeld->SetCells(4, 1, QStringLiteral("&One"));
    fixture.dialog.textfeld->SetCells(4, 2, QStringLiteral("&Thee"));
    fixture.dialog.ScanForm(true);
    // The new captions give the letters O, T and T, so row 3 repeats row 2 and both question marks
    // go.
    QCOMPARE(fixture.Marks(), QStringList({"", "", "=2"}));
    // Written back again with nothing changed, the marks stay.
    fixture.dialog.ScanForm(true);
    QCOMPARE(fixture.Marks(), QStringList({"", "", "=2"}));
}

void ScanTest::shouldLeaveCaptionsAloneWhenTableIsUnchanged()
{
    Tttestform form;
    Ttshortcut dialog;
    dialog.TargetForm = &form;
    dialog.ScanForm(false);
    const QStringList before = Rows(dialog);
    // Writes the same captions back; the scan after it reads them from the controls again, so a
    // caption altered or misplaced on the way would change the rows.
    dialog.ScanForm(true);
    dialog.ScanForm(false);
    QCOMPARE(Rows(dialog), before);
    // The group box has no row, so comparing the tables would not reveal a change to its caption.
    QCOMPARE(form.GroupBox1->Caption(), QStringLiteral("GroupBox1"));
}

void ScanTest::shouldScanTheDemoFormToItsTable()
{
    Tttestform form;
    Ttshortcut dialog;
    dialog.TargetForm = &form;
    dialog.ScanForm(false);
    // The header and 37 entries.
    QCOMPARE(dialog.textfeld->RowCount(), 38);
    QVERIFY(SameRows(Rows(dialog), testsupport::DemoTable()));
}

// With 40000 labels the row numbers pass 32767, the largest value of a signed 16-bit integer. A
// row index or number kept in such a type would turn negative from row 32768 on.
void ScanTest::shouldKeepRowsInOrderPastSixteenBits()
{
    TForm form;
    const int count = 40000;
    for (int i = 1; i <= count; ++i)
        Add<TLabel>(&form, QStringLiteral("L%1").arg(i), QStringLiteral("Caption %1").arg(i));
    Ttshortcut dialog;
    dialog.TargetForm = &form;
    dialog.ScanForm(false);
    QCOMPARE(dialog.textfeld->RowCount(), count + 1);
    // The first row, the rows around the 16-bit limit and the last row.
    for (qint32 row : {1, 32767, 32768, 32769, count})
        QCOMPARE(Row(dialog, row), QStringLiteral("%1|?|TLabel|L%1|Caption %1").arg(row));
    dialog.textfeld->SetCells(4, 33000, "&Changed");
    dialog.ScanForm(true);
    // The form holds labels only, so the cast is valid and table row n is child n - 1: row 33000
    // is child 32999.
    QCOMPARE(static_cast<TLabel *>(ChildControls(&form)[32999])->Caption(),
             QStringLiteral("&Changed"));
}

void ScanTest::shouldMarkLetters_data()
{
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QStringList>("marks");
    // A repeat names the closest row above with the same letter, not the first one: "&Axe" in row
    // 4 gets "=3", though row 1 has an A too.
    QTest::newRow("nearest earlier row")
        << QStringList {"&Apple", "&Bob", "&Ant", "&Axe"} << QStringList {"", "", "=1", "=3"};
    QTest::newRow("same letter in label and tab")
        << QStringList {"L&abel2", "T&ab2"} << QStringList {"", "=1"};
    QTest::newRow("a to z fold") << QStringList {"&open", "x&O"} << QStringList {"", "=1"};
    QTest::newRow("accented letters fold")
        << QStringList {"&\u00c4ndern", "&\u00e4u\u00dferst"} << QStringList {"", "=1"};
    QTest::newRow("Cyrillic letters fold")
        << QStringList {"&\u0414\u0430", "&\u0434\u0430"} << QStringList {"", "=1"};
    // An ampersand with nothing after it gives no letter, so the row counts as having none.
    QTest::newRow("lone trailing ampersand") << QStringList {"Foo&"} << QStringList {"?"};
    QTest::newRow("no ampersand, empty") << QStringList {"Foo", ""} << QStringList {"?", "?"};
    QTest::newRow("doubled ampersand marks no letter")
        << QStringList {"Save && load", "Tom && Jerry"} << QStringList {"?", "?"};
    // Ampersands are read in pairs from the left. In "&&&Load" the first two form a literal
    // ampersand and the third marks L, which repeats the l of row 1. "A&&" is left without a
    // letter.
    QTest::newRow("letter after the first single ampersand")
        << QStringList {"Save && &load", "&&&Load", "A&&"} << QStringList {"", "=1", "?"};
    QTest::newRow("space and digit count")
        << QStringList {"& x", "& y", "&1", "&1"} << QStringList {"", "=1", "", "=3"};
    // The letter of "a&b&c" is b; the later &c is ignored, so "&C" in row 2 repeats nothing.
    QTest::newRow("first ampersand decides") << QStringList {"a&b&c", "&C"} << QStringList {"", ""};
    // The two different characters share their first UTF-16 unit, D83D, and differ only in the
    // second. Comparing single QChars would wrongly mark row 2 as "=1".
    QTest::newRow("characters beyond the basic plane")
        << QStringList {"&\U0001F600", "&\U0001F601", "&\U0001F600"} << QStringList {"", "", "=1"};
}

void ScanTest::shouldMarkLetters()
{
    QFETCH(QStringList, captions);
    QFETCH(QStringList, marks);
    LabelForm fixture(captions);
    QCOMPARE(Marks(fixture.dialog), marks);
}

// An "x" in the mark column is set by hand and says that the row needs no shortcut. The rows give
// the marks before a refresh and those expected after it.
void ScanTest::shouldHonourNoShortcutMarks_data()
{
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("x stays and gets no ?")
        << QStringList {"Foo"} << QStringList {"x"} << QStringList {"x"};
    // The x only suppresses the question mark. A row that repeats a letter loses its x to the "="
    // mark.
    QTest::newRow("x row with a repeated letter is marked")
        << QStringList {"&Quit", "&Quiet"} << QStringList {"", "x"} << QStringList {"", "=1"};
    // Row 1 keeps its x, and because of it "&Quiet" in row 2 does not count as a repeat.
    QTest::newRow("x row is never a source")
        << QStringList {"&Quit", "&Quiet"} << QStringList {"x", ""} << QStringList {"x", ""};
    // Row 2 turns from "x" into "=1" and from then on counts as a source, so row 3 points to row 2
    // and not to row 1.
    QTest::newRow("a replaced x becomes a source")
        << QStringList {"&A", "&A", "&A"} << QStringList {"", "x", ""}
        << QStringList {"", "=1", "=2"};
}

void ScanTest::shouldHonourNoShortcutMarks()
{
    QFETCH(QStringList, captions);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    LabelForm fixture(captions);
    for (qsizetype i = 0; i < before.size(); ++i)
        fixture.dialog.textfeld->SetCells(1, qint32(i + 1), before[i]);
    fixture.dialog.RefreshGrid();
    QCOMPARE(Marks(fixture.dialog), after);
    // The second refresh starts from the marks the first one wrote and must not change them.
    fixture.dialog.RefreshGrid();
    QCOMPARE(Marks(fixture.dialog), after);
}

void ScanTest::shouldMarkEveryRow()
{
    // A repeat far down a long table is marked like any other.
    QStringList captions;
    // Odd indexes hold "&Same", so these captions land in the even table rows 2, 4, 6 and so on,
    // each repeating the row two above it.
    for (int i = 0; i < 300; ++i)
        captions << (i % 2 ? "&Same" : "None");
    LabelForm fixture(captions);
    const QStringList marks = Marks(fixture.dialog);
    QCOMPARE(marks.size(), 300);
    // There is one entry per data row, including the rows whose caption has no letter.
    QCOMPARE(fixture.dialog.ShortcutLetters().size(), size_t(300));
    QCOMPARE(marks[0], QStringLiteral("?"));
    QCOMPARE(marks[3], QStringLiteral("=2"));
    QCOMPARE(marks[254], QStringLiteral("?"));
    // Index 255 is table row 256, the first that no longer fits in a byte; its nearest earlier
    // "&Same" is in row 254.
    QCOMPARE(marks[255], QStringLiteral("=254"));
    QCOMPARE(marks[299], QStringLiteral("=298"));
}

// A column is as wide as its widest text, header included, plus 5 pixels; a row is as high as the
// font plus 2. Texts are measured as stored, with their ampersands.
void ScanTest::shouldFitColumnsAndRowsToTheirTexts()
{
    LabelForm fixture({"&Short", "&A much longer caption", "&Mid"});
    const Ttshortcut &dialog = fixture.dialog;
    const QFontMetrics metrics(dialog.font());
    for (qint32 column = 0; column < 5; ++column) {
        int widest = 0;
        for (qint32 row = 0; row < dialog.textfeld->RowCount(); ++row)
            widest = qMax(widest, metrics.horizontalAdvance(dialog.textfeld->Cells(column, row)));
        // The mark column is empty throughout, header included: 1 + 5.
        QCOMPARE(dialog.textfeld->ColWidths(column), qMax(widest, 1) + 5);
    }
    // S, A and M are all different, so no row has a mark, and the minimum of 1 plus 5 applies.
    QCOMPARE(dialog.textfeld->ColWidths(1), 6);
    QVERIFY(dialog.textfeld->ColWidths(4) > metrics.horizontalAdvance("Caption") + 5);
    for (qint32 row = 0; row < dialog.textfeld->RowCount(); ++row)
        QCOMPARE(dialog.textfeld->RowHeights(row), metrics.height() + 2);
    // The header's "Typ" and "Caption" bound their columns from below.
    LabelForm narrow({"&i"});
    QCOMPARE(narrow.dialog.textfeld->ColWidths(4), metrics.horizontalAdvance("Caption") + 5);
    // In the type column the data wins over the header, since "TLabel" is wider than "Typ". The
    // metrics come from the first dialog, so both dialogs must use the same font.
    QCOMPARE(narrow.dialog.textfeld->ColWidths(2), metrics.horizontalAdvance("TLabel") + 5);
}

namespace {
// Each column's width as fitting computes it, from scratch, rows 0 to RowCount - 1.
QList<int> FreshWidths(const Ttshortcut &dialog)
{
    const QFontMetrics metrics(dialog.font());
    QList<int> widths;
    for (qint32 column = 0; column < 5; ++column) {
        // Starts at 1 and not 0, so a column of empty cells comes out as 6.
        int widest = 1;
        for (qint32 row = 0; row < dialog.textfeld->RowCount(); ++row)
            widest = qMax(widest, metrics.horizontalAdvance(dialog.textfeld->Cells(column, row)));
        widths << widest + 5;
    }
    return widths;
}

// The widths the grid holds now, in the same column order as FreshWidths, so the two lists can be
// compared directly.
QList<int> Widths(const Ttshortcut &dialog)
{
    QList<int> widths;
    for (qint32 column = 0; column < 5; ++column)
        widths << dialog.textfeld->ColWidths(column);
    return widths;
}
} // namespace

void ScanTest::shouldRefitAfterEveryChange()
{
    // The grid remembers widths; every way a widest text can go must show.
    LabelForm fixture({"&Short", "A much, much longer caption", "&Mid", "x"});
    Ttshortcut &dialog = fixture.dialog;
    QCOMPARE(Widths(dialog), FreshWidths(dialog));
    // Row 2 held the widest caption. The column has to shrink to the next widest text, which a
    // remembered maximum that only grows would miss.
    dialog.textfeld->SetCells(4, 2, "Tiny");
    dialog.RefreshGrid();
    QCOMPARE(Widths(dialog), FreshWidths(dialog));
    // Two writes to one cell before a single refresh: the wide text is gone again by then and must
    // leave no trace in the width.
    dialog.textfeld->SetCells(4, 2, "Wider again than anything before it");
    dialog.textfeld->SetCells(4, 2, "Back to short");
    dialog.RefreshGrid();
    QCOMPARE(Widths(dialog), FreshWidths(dialog));
    // No RefreshGrid follows this click or the next one, so both commands have to refit the
    // columns themselves.
    dialog.clearallClick(nullptr);
    QCOMPARE(Widths(dialog), FreshWidths(dialog));
    dialog.autoassignClick(nullptr);
    QCOMPARE(Widths(dialog), FreshWidths(dialog));
    // A smaller form hides the longer rows; hidden cells do not count.
    LabelForm small({"&a"});
    dialog.TargetForm = &small.form;
    dialog.ScanForm(false);
    // Row 3 is now beyond RowCount but still holds its old text, which shows that the width check
    // below really has leftover cells to ignore.
    QCOMPARE(dialog.textfeld->Cells(4, 3), QStringLiteral("&Mid"));
    QCOMPARE(Widths(dialog), FreshWidths(dialog));
    // A new font measures everything anew.
    dialog.SetFont(MakeFont("MS Sans Serif", -20, true));
    dialog.RefreshGrid();
    // FreshWidths takes its metrics from the dialog's current font, so the expected widths change
    // along with it.
    QCOMPARE(Widths(dialog), FreshWidths(dialog));
}

void ScanTest::shouldDrawCellsAsTheyAreMeasured_data()
{
    QTest::addColumn<QString>("caption");
    QTest::newRow("plain") << "Plain text";
    // If the breaks were drawn as new lines, END would begin at the left edge or fall outside the
    // cell, and the ink would end well short of the measured width.
    QTest::newRow("line breaks") << "Ab\n\n\n\n\n\n\n\nEND";
    QTest::newRow("tab") << "ab\tcd";
    QTest::newRow("carriage return and control") << "x\r\ny\x01z";
}

// Renders the caption column and looks for the rightmost dark pixel in the cell of the caption
// under test.
void ScanTest::shouldDrawCellsAsTheyAreMeasured()
{
    // The fitted width holds the text as drawn: its ink ends where the
    // measured width says, inside the cell.
    QFETCH(QString, caption);
    LabelForm fixture({"&first", caption});
    Ttshortcut &dialog = fixture.dialog;
    dialog.show();
    dialog.textfeld->Sync();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTableView *view = dialog.textfeld;
    // Model row 1 is the second caption, which is table row 2: the header is not counted among the
    // model's rows.
    const QRect cell = view->visualRect(view->model()->index(1, 4));
    // The cell's coordinates can index this image directly only while one logical pixel is one
    // image pixel, hence the pinned scale.
    const QImage image = view->viewport()->grab().toImage();
    // Stays -1 if no dark pixel is found. The outer loop runs from left to right, so the last
    // assignment leaves the rightmost one.
    int inkRight = -1;
    for (int x = cell.left(); x < cell.right(); ++x)
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            if (qGray(image.pixel(x, y)) < 100)
                inkRight = x;
    const int measured = QFontMetrics(dialog.font()).horizontalAdvance(caption);
    QVERIFY(inkRight >= 0);
    // The text is taken to start 2 pixels inside the cell. Ink may stop a little before the
    // measured advance, as a glyph can have blank space on its right: for a measured width of 60
    // the last dark pixel must lie 56 to 60 from the start.
    QVERIFY2(inkRight - (cell.left() + 2) >= measured - 4,
             qPrintable(QStringLiteral("ink ends at %1, measured %2")
                            .arg(inkRight - cell.left() - 2)
                            .arg(measured)));
    QVERIFY(inkRight - (cell.left() + 2) <= measured);
    QCOMPARE(cell.width(), dialog.textfeld->ColWidths(4));
}

void ScanTest::shouldNumberRowsInDecimal_data()
{
    QTest::addColumn<qint32>("value");
    // Covers changes in the number of digits, zero and both ends of the range. The lowest value is
    // written as a subtraction because 2147483648 does not fit an int; its literal would have a
    // wider type and the list could no longer be deduced.
    for (const qint32 value : {0, 7, 10, 99, 100, 65536, 999999, 2147483647, -1, -2147483647 - 1})
        QTest::newRow(qPrintable(QString::number(value))) << value;
}

void ScanTest::shouldNumberRowsInDecimal()
{
    QFETCH(qint32, value);
    // The lowest value is the hard case: its positive counterpart does not fit in 32 bits, so
    // simply negating it would overflow.
    QCOMPARE(NumText(value), QString::number(value));
}

// The letters a scan finds serve the refresh after it alone: a second scan of
// other captions, larger or smaller, is marked by its own.
void ScanTest::shouldMarkTheCaptionsOfTheLatestScan()
{
    TForm form;
    auto *first = Add<TLabel>(&form, "L1", "&Apple");
    auto *second = Add<TLabel>(&form, "L2", "&Banana");
    Ttshortcut dialog;
    dialog.TargetForm = &form;
    dialog.ScanForm(false);
    QCOMPARE(Marks(dialog), QStringList({"", ""}));
    second->SetCaption("&Avocado");
    Add<TLabel>(&form, "L3", "&Banana");
    dialog.ScanForm(false);
    // The rows are now &Apple, &Avocado and &Banana. With letters left over from the first scan,
    // row 2 would still count as B and row 3 would have none.
    QCOMPARE(Marks(dialog), QStringList({"", "=1", ""}));
    QCOMPARE(Widths(dialog), FreshWidths(dialog));
    // Nothing scanned since: a command judges the table, not the last scan.
    dialog.textfeld->SetCells(4, 1, "&Banana");
    dialog.RefreshGrid();
    // Only the table was edited, giving B, A, B, so row 3 now repeats row 1 while the first label
    // itself still reads "&Apple".
    QCOMPARE(Marks(dialog), QStringList({"", "", "=1"}));
    // Deleting the label also takes it off the form, so the next scan finds two controls and drops
    // the edited row 1.
    delete first;
    dialog.ScanForm(false);
    QCOMPARE(Marks(dialog), QStringList({"", ""}));
    QCOMPARE(Widths(dialog), FreshWidths(dialog));
}

// Supplies main. The moc file included after it is needed because a class with Q_OBJECT is defined
// in this source file and not in a header.
QTEST_MAIN(ScanTest)
#include "tst_scan.moc"
