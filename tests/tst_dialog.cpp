// The optimizer dialog as a user meets it: its definition, keys, opening and
// closing, and what a screen reader finds in it.
#include "testsupport.h"
#include "testform.h"
#include "vcl/dialogs.h"

#include <QAccessible>
#include <QApplication>
#include <QFontInfo>
#include <QHeaderView>
#include <QPointer>
#include <QTimer>

using namespace vcl;
using testsupport::Column;
using testsupport::SameRows;

namespace {

using Opened = testsupport::Program;

// Reads the form with a separate, short-lived dialog, so the result shows what the form itself
// holds and not what the dialog under test has pending in its grid. Column 4 holds the captions.
QStringList FormCaptions(Tttestform &form)
{
    Ttshortcut reader;
    reader.TargetForm = &form;
    reader.ScanForm(false);
    return Column(reader, 4);
}

} // namespace

// Each test builds its own form and dialog, so no test depends on another having run. What
// outlives a test are the input box answerer and the global tshortcut; a test that sets either
// must clear it before it returns.
class DialogTest : public QObject
{
    Q_OBJECT

private slots:
    void shouldBeDefinedAsADialog();
    void shouldPlaceEveryControl_data();
    void shouldPlaceEveryControl();
    void shouldDefineTheGrid();
    void shouldKeepTheGridInItsPlace_data();
    void shouldKeepTheGridInItsPlace();
    void shouldCreateAndDestroyParvexWithTheDialog();
    void shouldSetModalResultBeforeOKRuns();
    void shouldShowCurrentCaptionsOnEveryOpening();
    void shouldWriteBackOnlyOnOK();
    void shouldCloseWithKeys_data();
    void shouldCloseWithKeys();
    void shouldPressTheFocusedButtonOnEnter();
    void shouldWalkTheControlsWithTab();
    void shouldLetAScreenReaderReadTheGrid();
    void shouldLetAScreenReaderPressEveryButton();
    void shouldGreyGlyphsOfDisabledButtons();
    // Run under LeakSanitizer, this shows that neither leaks.
    void shouldOpenAndCloseManyTimes();
    void shouldCreateAndDestroyManyDialogs();
};

void DialogTest::shouldBeDefinedAsADialog()
{
    Ttshortcut dialog;
    QCOMPARE(dialog.Name(), QStringLiteral("tshortcut"));
    QCOMPARE(dialog.Caption(), QStringLiteral("Quellmar"));
    QCOMPARE(dialog.size(), QSize(505, 287));
    // Equal minimum and maximum sizes are what keep the user from resizing the dialog; the fixed
    // bounds of the controls rely on that.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QVERIFY(!(dialog.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowMaximizeButtonHint));
    // font() gives back the family that was asked for, QFontInfo the one really used for drawing.
    // Both are checked because text widths depend on the second, so this test needs Liberation
    // Sans to be available.
    QCOMPARE(dialog.font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(QFontInfo(dialog.font()).family(), QStringLiteral("Liberation Sans"));
    QCOMPARE(dialog.font().pixelSize(), 11);
    QVERIFY(dialog.font().bold());
    QCOMPARE(dialog.textfeld->font(), dialog.font());
}

// One row for each control, with bounds in the dialog's coordinates. Caption and glyph are
// compared for buttons alone; the empty values for textfeld and Bevel2 only fill the columns.
void DialogTest::shouldPlaceEveryControl_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("bounds");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("glyph");
    QTest::newRow("OKBtn") << "OKBtn" << QRect(404, 8, 97, 27) << "OK" << QSize(36, 18);
    QTest::newRow("CancelBtn") << "CancelBtn" << QRect(404, 40, 97, 27) << "Abbruch"
                               << QSize(36, 18);
    QTest::newRow("autoassign") << "autoassign" << QRect(404, 88, 97, 27) << "Autoassign"
                                << QSize(36, 19);
    QTest::newRow("clearall") << "clearall" << QRect(404, 120, 97, 27) << "Clear all"
                              << QSize(36, 18);
    QTest::newRow("editlabel") << "editlabel" << QRect(404, 152, 97, 27) << "Edit" << QSize(36, 18);
    QTest::newRow("noshortcut") << "noshortcut" << QRect(404, 184, 97, 27) << "No shortcut"
                                << QSize(36, 18);
    QTest::newRow("textfeld") << "textfeld" << QRect(12, 12, 381, 265) << "" << QSize();
    QTest::newRow("Bevel2") << "Bevel2" << QRect(4, 4, 397, 281) << "" << QSize();
}

void DialogTest::shouldPlaceEveryControl()
{
    QFETCH(QString, name);
    QFETCH(QRect, bounds);
    QFETCH(QString, caption);
    QFETCH(QSize, glyph);
    Ttshortcut dialog;
    // findChild() sees only controls that exist already, and the grid is built late. Showing the
    // dialog makes sure that textfeld is there to be found.
    dialog.show();
    auto *control = dialog.findChild<QWidget *>(name);
    QVERIFY(control);
    // geometry() is relative to the parent, so the expected bounds mean something only if the
    // dialog itself is the parent.
    QCOMPARE(control->parentWidget(), &dialog);
    QCOMPARE(control->geometry(), bounds);
    if (auto *button = dynamic_cast<TBitBtn *>(control)) {
        QCOMPARE(button->Caption(), caption);
        QCOMPARE(button->Glyph().size(), glyph);
        // The caption fits beside the glyph without clipping.
        const int room = button->width() - TBitBtn::GlyphMargin - glyph.width() / 2;
        // Half the glyph's width is taken off because a button shows 18 of the image's 36 pixels.
        // With a width of 97 that leaves 79 less the margin, and the caption plus 4 spare pixels
        // must fit in it.
        QVERIFY(button->fontMetrics().horizontalAdvance(caption) + 4 <= room);
    }
}

void DialogTest::shouldDefineTheGrid()
{
    Ttshortcut dialog;
    TStringGrid *grid = dialog.textfeld;
    QCOMPARE(grid->ColCount(), 5);
    QCOMPARE(grid->RowCount(), 100);
    QCOMPARE(grid->FixedRows(), 1);
    QCOMPARE(grid->DefaultColWidth(), 90);
    QCOMPARE(grid->ColWidths(3), 90);
    QVERIFY(grid->horizontalHeader()->isVisibleTo(grid));
    QVERIFY(!grid->verticalHeader()->isVisibleTo(grid));
    QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    // With this off, Tab leaves the grid instead of moving from cell to cell, which the walk
    // through the controls with Tab depends on.
    QVERIFY(!grid->tabKeyNavigation());
    QVERIFY(grid->OnDblClick);
    // The fixed row is the horizontal header and not part of the model: 100 rows less 1 gives 99.
    // Grid row n is therefore model row n - 1.
    QCOMPARE(grid->model()->rowCount(), 99);
}

// The value picks what happens before the dialog is shown. "showing" matches neither branch of the
// test, so there the call to show() has to build the grid.
void DialogTest::shouldKeepTheGridInItsPlace_data()
{
    QTest::addColumn<QString>("builtBy");
    QTest::newRow("built by the scan") << "scan";
    QTest::newRow("built by the first showing") << "showing";
    QTest::newRow("built once the main form is drawn") << "start-up";
}

// The grid is built after the other controls; a screen reader, the drawing and
// the tab order still find it where the definition puts it.
void DialogTest::shouldKeepTheGridInItsPlace()
{
    QFETCH(QString, builtBy);
    int argc = 0;
    TApplication application(argc, nullptr);
    Tttestform *form = nullptr;
    Ttshortcut *shown = nullptr;
    // CreateForm() fills in the pointer it is given, so both calls must come before the reference
    // to the dialog is taken. The form comes first and is the main form that the start-up case
    // waits for.
    application.CreateForm(form);
    application.CreateForm(shown);
    Ttshortcut &dialog = *shown;
    // Start-up builds no grid; the main form's first frame comes first.
    QVERIFY(!dialog.findChild<TStringGrid *>());
    if (builtBy == "scan") {
        dialog.TargetForm = form;
        dialog.ScanForm(false);
    } else if (builtBy == "start-up") {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        // The dialog is still hidden here, and the grid appears only while events are handled
        // after the main form is exposed. The check therefore has to poll instead of looking once.
        QTRY_VERIFY(dialog.findChild<TStringGrid *>());
    }
    dialog.show();
    // Must exist before the interface is asked for, since controls describe themselves only while
    // a screen reader is listening.
    const testsupport::ScreenReader reader;
    QAccessibleInterface *access = QAccessible::queryAccessibleInterface(&dialog);
    QStringList children;
    for (int i = 0; i < access->childCount(); ++i)
        children << access->child(i)->object()->objectName();
    // Bevel2 is a child like the others and is listed here, but it takes no Tab focus and so is
    // missing from the chain below. The grid must stand between autoassign and editlabel in both
    // lists, although it was built last.
    QCOMPARE(children,
             (QStringList {"Bevel2", "OKBtn", "CancelBtn", "autoassign", "textfeld", "editlabel",
                           "clearall", "noshortcut"}));
    QStringList chain;
    // The focus chain is a ring with no end of its own, so the loop stops after seven names.
    // Widgets that do not accept Tab are passed over without being counted.
    for (QWidget *widget = dialog.OKBtn; chain.size() < 7; widget = widget->nextInFocusChain()) {
        if (widget->focusPolicy() & Qt::TabFocus)
            chain << widget->objectName();
    }
    QCOMPARE(chain,
             (QStringList {"OKBtn", "CancelBtn", "autoassign", "textfeld", "editlabel", "clearall",
                           "noshortcut"}));
}

// A QPointer turns null when its object is destroyed. Leaving the inner block destroys the dialog,
// so a null pointer afterwards shows that Parvex1 went with it.
void DialogTest::shouldCreateAndDestroyParvexWithTheDialog()
{
    QPointer<TParvex> parvex;
    {
        Ttshortcut dialog;
        parvex = dialog.Parvex1;
        QVERIFY(parvex);
        QCOMPARE(parvex->Name(), QStringLiteral("Parvex1"));
        QCOMPARE(parvex->parent(), &dialog);
        QVERIFY(!parvex->isWidgetType());
    }
    QVERIFY(parvex.isNull());
}

void DialogTest::shouldSetModalResultBeforeOKRuns()
{
    Opened opened;
    TModalResult during = mrNone;
    bool visibleDuring = false;
    // Takes the place of the button's handler, notes the state at the moment of the click and then
    // calls OKBtnClick(), so the usual work is still done. The result must already be mrOk while
    // the dialog is still visible; it is hidden only afterwards.
    opened.dialog.OKBtn->OnClick = [&](QObject *sender) {
        during = opened.dialog.ModalResult();
        visibleDuring = opened.dialog.isVisible();
        opened.dialog.OKBtnClick(sender);
    };
    const TModalResult result = opened.Open([&] { opened.dialog.OKBtn->click(); });
    QCOMPARE(during, mrOk);
    QVERIFY(visibleDuring);
    QCOMPARE(result, mrOk);
    QVERIFY(!opened.dialog.isVisible());
}

void DialogTest::shouldShowCurrentCaptionsOnEveryOpening()
{
    Opened opened;
    opened.Open([&] {
        QCOMPARE(opened.dialog.focusWidget(), opened.dialog.OKBtn);
        // Chooses the row that noshortcutClick() marks with "x". Together with the captions from
        // Autoassign this leaves changes in the grid that would show at the next opening if it
        // were not filled afresh.
        opened.dialog.textfeld->SetRow(1);
        opened.dialog.noshortcutClick(nullptr);
        opened.dialog.autoassignClick(nullptr);
        opened.dialog.CancelBtn->click();
    });
    // Cancel wrote nothing; the next opening shows the form's own captions and no "x".
    opened.Open([&] {
        QVERIFY(SameRows(testsupport::Rows(opened.dialog), testsupport::DemoTable()));
        QCOMPARE(opened.dialog.focusWidget(), opened.dialog.OKBtn);
        opened.dialog.CancelBtn->click();
    });
}

// Three openings in a row on one form: OK without a change must write back the same captions,
// Cancel must drop what Autoassign did, and OK after Autoassign must write it. The second has to
// leave the form as it was for the third to prove anything.
void DialogTest::shouldWriteBackOnlyOnOK()
{
    Opened opened;
    const QStringList original = FormCaptions(opened.form);
    QCOMPARE(opened.Open([&] { opened.dialog.OKBtn->click(); }), mrOk);
    QCOMPARE(FormCaptions(opened.form), original);

    QCOMPARE(opened.Open([&] {
        opened.dialog.autoassignClick(nullptr);
        opened.dialog.CancelBtn->click();
    }),
             mrCancel);
    QCOMPARE(FormCaptions(opened.form), original);

    QCOMPARE(opened.Open([&] {
        opened.dialog.autoassignClick(nullptr);
        opened.dialog.OKBtn->click();
    }),
             mrOk);
    QCOMPARE(FormCaptions(opened.form), Column(opened.dialog, 4));
    // Comparing form and grid alone would also pass if Autoassign had changed nothing. This known
    // caption shows that a letter really was assigned and written.
    QCOMPARE(opened.form.CheckBox1->Caption(), QStringLiteral("&CheckBox1"));
}

void DialogTest::shouldCloseWithKeys_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("written");
    QTest::newRow("Enter on the grid") << "enter-grid" << int(mrOk) << true;
    QTest::newRow("Enter on OK") << "enter-ok" << int(mrOk) << true;
    QTest::newRow("Escape on the grid") << "escape-grid" << int(mrCancel) << false;
    QTest::newRow("Escape on Autoassign") << "escape-button" << int(mrCancel) << false;
    QTest::newRow("Closing the window") << "close" << int(mrCancel) << false;
}

// Autoassign runs first so that writing back can be seen: Label1 becomes "&Label1" on the form if
// the dialog closed with OK and stays "Label1" if it was cancelled.
void DialogTest::shouldCloseWithKeys()
{
    QFETCH(QString, how);
    QFETCH(int, result);
    QFETCH(bool, written);
    Opened opened;
    Ttshortcut &dialog = opened.dialog;
    const TModalResult closedWith = opened.Open([&] {
        dialog.autoassignClick(nullptr);
        if (how == "enter-grid" || how == "escape-grid")
            dialog.textfeld->setFocus();
        if (how == "escape-button")
            dialog.autoassign->setFocus();
        // Keys go to whatever really has the focus. "enter-ok" sets none and relies on the dialog
        // opening with the focus on OKBtn.
        QWidget *focus = QApplication::focusWidget();
        if (how.startsWith("enter"))
            QTest::keyClick(focus, Qt::Key_Return);
        else if (how.startsWith("escape"))
            QTest::keyClick(focus, Qt::Key_Escape);
        else
            dialog.close();
    });
    QCOMPARE(int(closedWith), result);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(opened.form.Label1->Caption(),
             written ? QStringLiteral("&Label1") : QStringLiteral("Label1"));
}

void DialogTest::shouldPressTheFocusedButtonOnEnter()
{
    Opened opened;
    Ttshortcut &dialog = opened.dialog;
    // Noted while the dialog is open and checked after it has closed. A failed QVERIFY inside the
    // callback would return from it before the click that closes the dialog.
    bool stillOpen = false;
    bool okStaysDefault = false;
    opened.Open([&] {
        dialog.autoassign->setFocus();
        // Has to be read before the key is pressed, while autoassign has the focus. Qt can pass
        // the default mark to a focused button, and here it must stay with OK.
        okStaysDefault = dialog.OKBtn->isDefault() && !dialog.autoassign->isDefault();
        QTest::keyClick(dialog.autoassign, Qt::Key_Return);
        // Lets anything the key press has queued take effect first, so that a dialog about to
        // close is not taken for one that stays open.
        QCoreApplication::processEvents();
        stillOpen = dialog.isVisible();
        dialog.CancelBtn->click();
    });
    QVERIFY(stillOpen);
    // OK stays the default while another button has the focus.
    QVERIFY(okStaysDefault);
    // Shows that Enter pressed Autoassign and not the default button. The grid keeps its cells
    // after Cancel, so they can still be read here.
    QCOMPARE(dialog.textfeld->Cells(4, 1), QStringLiteral("&Label1"));
}

void DialogTest::shouldWalkTheControlsWithTab()
{
    Opened opened;
    Ttshortcut &dialog = opened.dialog;
    QStringList visited;
    opened.Open([&] {
        // Each name is noted before Tab is pressed, giving the seven controls in order. The eighth
        // name, taken after the loop, must be OKBtn again, which shows that the walk is a closed
        // circle.
        for (int i = 0; i < 7; ++i) {
            visited << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        visited << QApplication::focusWidget()->objectName();
        dialog.CancelBtn->click();
    });
    QCOMPARE(visited,
             (QStringList {"OKBtn", "CancelBtn", "autoassign", "textfeld", "editlabel", "clearall",
                           "noshortcut", "OKBtn"}));
}

void DialogTest::shouldLetAScreenReaderReadTheGrid()
{
    Tttestform form;
    Ttshortcut dialog;
    dialog.TargetForm = &form;
    dialog.ScanForm(false);
    dialog.show();
    dialog.textfeld->Sync();
    // No screen reader listens yet: nothing is described, however often Qt asks.
    QAccessibleInterface *unheard = QAccessible::queryAccessibleInterface(dialog.textfeld);
    QVERIFY(!unheard || !unheard->isValid());
    // One that starts later reads the table all the same.
    const testsupport::ScreenReader reader;
    // Asked for again instead of using the earlier answer, which was given while nobody listened
    // and describes nothing.
    QAccessibleInterface *grid = QAccessible::queryAccessibleInterface(dialog.textfeld);
    QVERIFY(grid);
    QCOMPARE(grid->role(), QAccessible::Table);
    QAccessibleTableInterface *table = grid->tableInterface();
    QVERIFY(table);
    QCOMPARE(table->columnCount(), 5);
    // The grid has 38 rows for this form, and the header is not counted as one of the table's.
    QCOMPARE(table->rowCount(), 37);
    QCOMPARE(table->columnDescription(2), QStringLiteral("Typ"));
    QCOMPARE(table->columnDescription(4), QStringLiteral("Caption"));
    // Row 36 is far below the visible part of the grid.
    QAccessibleInterface *cell = table->cellAt(35, 4);
    QVERIFY(cell);
    // The table counts rows from 0 without the header, so its row 35 is grid row 36; columns have
    // the same numbers in both. The "&" is read out as part of the text, since the table shows
    // captions as they are stored.
    QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("T&ab2"));
    QCOMPARE(table->cellAt(35, 1)->text(QAccessible::Name), QStringLiteral("=2"));
}

void DialogTest::shouldLetAScreenReaderPressEveryButton()
{
    Ttshortcut dialog;
    tshortcut = &dialog;
    // A form with a single label gives a table with one caption, so all four buttons work on grid
    // row 1 without a row being chosen first.
    TForm form;
    auto *label = new TLabel(&form);
    label->SetCaption("Plain");
    dialog.TargetForm = &form;
    dialog.ScanForm(false);
    const QList<QPair<TBitBtn *, QString>> buttons = {{dialog.autoassign, "Autoassign"},
                                                      {dialog.clearall, "Clear all"},
                                                      {dialog.editlabel, "Edit"},
                                                      {dialog.noshortcut, "No shortcut"}};
    // Answers the input box that Edit opens, so the test does not wait for a user to type.
    SetInputBoxAnswerer([](auto &, auto &, auto &) { return std::optional<QString>("&Edited"); });
    const testsupport::ScreenReader reader;
    for (const auto &[button, name] : buttons) {
        QAccessibleInterface *access = QAccessible::queryAccessibleInterface(button);
        QCOMPARE(access->role(), QAccessible::Button);
        QCOMPARE(access->text(QAccessible::Name), name);
        QVERIFY(access->actionInterface());
        // This only starts the press; the button's handler runs later, from the event loop.
        // Results can be checked only after waiting.
        access->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    // Qt animates an accessible press; Autoassign, Clear all, Edit and No
    // shortcut then run in that order.
    QTRY_COMPARE(dialog.textfeld->Cells(1, 1), QStringLiteral("x"));
    // No shortcut runs last and sets the "x", so by now Edit has put in "&Edited" and No shortcut
    // has taken the "&" out again.
    QCOMPARE(dialog.textfeld->Cells(4, 1), QStringLiteral("Edited"));
    // The answerer and tshortcut are global. Both are reset here because the dialog is about to be
    // destroyed and later tests must not meet either of them.
    SetInputBoxAnswerer({});
    tshortcut = nullptr;
}

void DialogTest::shouldGreyGlyphsOfDisabledButtons()
{
    Ttshortcut dialog;
    dialog.show();
    const QImage enabled = dialog.autoassign->grab().toImage();
    dialog.autoassign->setEnabled(false);
    const QImage disabled = dialog.autoassign->grab().toImage();
    // The part of the button where the glyph is drawn: 18 pixels of the image's width, and 19 high
    // with 4 above and below in a button of 27. The numbers are image pixels, so they fit at a
    // device pixel ratio of 1.
    const QRect glyph(TBitBtn::GlyphMargin, 4, 18, 19);
    QVERIFY(enabled.copy(glyph) != disabled.copy(glyph));
    // The greyed image has no green left in it.
    bool green = false;
    for (int y = glyph.top(); y <= glyph.bottom(); ++y)
        for (int x = glyph.left(); x <= glyph.right(); ++x) {
            const QColor c = disabled.pixelColor(x, y);
            // Green must lead both red and blue by more than 40. In a grey pixel the three are
            // equal, so it never counts; (100, 150, 100) would count and (100, 130, 100) would
            // not.
            green |= c.green() > c.red() + 40 && c.green() > c.blue() + 40;
        }
    QVERIFY(!green);
}

void DialogTest::shouldOpenAndCloseManyTimes()
{
    Opened opened;
    SetInputBoxAnswerer(
        [](auto &, auto &, const QString &text) { return std::optional<QString>(text + "&"); });
    for (int i = 0; i < 40; ++i) {
        opened.Open([&] {
            opened.dialog.autoassignClick(nullptr);
            // Rows run from 1 to 37 and then start again, so round 37 is back at row 1 and the
            // fixed row 0 is never chosen. Odd rounds close with OK and even ones with Cancel, so
            // both ways out are repeated.
            opened.dialog.textfeld->SetRow(1 + i % 37);
            opened.dialog.editlabelClick(nullptr);
            opened.dialog.noshortcutClick(nullptr);
            (i % 2 ? opened.dialog.OKBtn : opened.dialog.CancelBtn)->click();
        });
    }
    SetInputBoxAnswerer({});
    // 37 captions and the fixed row: opening the dialog again and again must refill the table and
    // not add to it.
    QCOMPARE(opened.dialog.textfeld->RowCount(), 38);
}

void DialogTest::shouldCreateAndDestroyManyDialogs()
{
    Tttestform form;
    for (int i = 0; i < 20; ++i) {
        // Each dialog is destroyed at the end of its round while the form lives on, so the form
        // must not be left depending on a dialog that has scanned it.
        auto dialog = std::make_unique<Ttshortcut>();
        dialog->TargetForm = &form;
        dialog->ScanForm(false);
        dialog->show();
        dialog->textfeld->Sync();
        // Lets the work queued by showing the dialog run while the dialog still exists, so
        // destruction is tested on one that has really been used.
        QCoreApplication::processEvents();
    }
}

// Widgets, focus and grabbed images need a QApplication, which this macro creates before the first
// test runs.
QTEST_MAIN(DialogTest)
#include "tst_dialog.moc"
