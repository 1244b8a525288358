// The demo form and start-up: the whole program as a user drives it.
#include "testsupport.h"
#include "testform.h"

#include <QAccessible>
#include <QApplication>
#include <QFontInfo>
#include <QSignalSpy>
#include <QTimer>
#include <memory>
#include <vector>

using namespace vcl;
using testsupport::SameRows;

namespace {

// The program's two forms with the demo form shown, as start-up leaves them.
struct Program : testsupport::Program
{
    // The forms come from the base; just the demo form is shown here. Tests reach the dialog as
    // program.dialog and open it through SpeedButton1.
    Program()
    {
        form.show();
        // Activation is only requested here and arrives later through the event loop, so a test
        // that sends keys still waits for the active window itself.
        form.activateWindow();
    }
};

// Runs the event loop until the program asks to end, or gives up after a while.
bool EndsTheProgram(std::function<void()> action)
{
    bool ended = false;
    // The action is queued, not called, because it has to run inside the loop started below: a
    // quit asked for before exec() has begun would be lost.
    QTimer::singleShot(0, action);
    QTimer timeout;
    timeout.setSingleShot(true);
    // Exit code 1 marks the timeout. An ordinary quit ends the loop with 0, so the code alone
    // tells the two endings apart.
    QObject::connect(&timeout, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    timeout.start(3000);
    // A program that ends returns as soon as it quits; one that keeps running costs the full 3000
    // ms before this yields false. The timer is a local object and cannot fire into a later test's
    // loop.
    ended = QCoreApplication::exec() == 0;
    return ended;
}

// The point is in the widget's own coordinates, as QTest::mouseClick() takes it. For a button of
// 97 by 29 it is (48, 14).
QPoint Center(const QWidget *widget)
{
    return widget->rect().center();
}

} // namespace

// Each test builds its own forms, so a caption written or a page turned in one cannot reach the
// next.
class TestformTest : public QObject
{
    Q_OBJECT

public:
    // Compares pixels.
    static void initMain() { testsupport::PinScaleToOne(); }

private slots:
    void shouldBeDefinedAsTheDemoForm();
    // Qt Test calls a slot ending in _data first; it fills the table from which the slot of the
    // same name without the suffix then runs once per row.
    void shouldPlaceEveryControl_data();
    void shouldPlaceEveryControl();
    void shouldWalkTheControlsInTabOrder();
    void shouldKeepTabsAndPagesInStep();
    void shouldOptimiseEndToEnd();
    void shouldReachControlsWithAltAfterWriteBack_data();
    void shouldReachControlsWithAltAfterWriteBack();
    void shouldEndTheProgram_data();
    void shouldEndTheProgram();
    void shouldKeepEscapeInsideTheTabSet();
    void shouldKeepBlackTextsBlackOnADarkDesktop_data();
    void shouldKeepBlackTextsBlackOnADarkDesktop();
    void shouldPressOnlyTheFocusedButtonOnEnter_data();
    void shouldPressOnlyTheFocusedButtonOnEnter();
    void shouldTellAScreenReaderCaptionsAndShortcuts();
    void shouldTellAScreenReaderTheShortcutsOfTabs_data();
    void shouldTellAScreenReaderTheShortcutsOfTabs();
    void shouldStartWithTheDemoFormAndHiddenDialog();
};

// Checks the form straight after construction, without showing it, so these values must come from
// the constructor and not from a show or layout event.
void TestformTest::shouldBeDefinedAsTheDemoForm()
{
    Tttestform form;
    QCOMPARE(form.Name(), QStringLiteral("ttestform"));
    QCOMPARE(form.Caption(), QStringLiteral("ttestform"));
    QCOMPARE(form.size(), QSize(454, 215));
    // Equal limits mean that the window cannot be resized by the user.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    // QFont reports the family that was asked for, whether or not a font of that name is
    // installed.
    QCOMPARE(form.font().family(), QStringLiteral("System"));
    QCOMPARE(form.font().pixelSize(), 13);
    // QFontInfo, unlike QFont, reports the font that was really matched, so this line depends on
    // the fonts installed on the machine.
    QCOMPARE(QFontInfo(form.Label8->font()).family(), QStringLiteral("Liberation Sans"));
    QCOMPARE(form.Label8->font().pixelSize(), 37);
    QVERIFY(form.Label8->font().bold());
    QCOMPARE(form.Label9->font().pixelSize(), 24);
    // Masking tests the horizontal flag alone; the vertical alignment is left open.
    QVERIFY(form.Label9->alignment() & Qt::AlignHCenter);
    QCOMPARE(form.abbruch->GetKind(), TBitBtn::Kind::Cancel);
    QCOMPARE(form.abbruch->Caption(), QStringLiteral("Abbruch"));
    QCOMPARE(form.abbruch->ModalResult(), mrCancel);
    // The width is twice the height. The dark desktop test reckons with half of it, 18 pixels, as
    // the part of the button's face that the glyph takes up.
    QCOMPARE(form.BitBtn2->Glyph().size(), QSize(36, 18));
    QCOMPARE(form.SpeedButton1->iconSize(), QSize(24, 24));
    // The three page controls have to start on the same index, because
    // shouldKeepTabsAndPagesInStep() then moves them together.
    QCOMPARE(form.TabSet1->TabIndex(), 0);
    QCOMPARE(form.TabbedNotebook1->PageIndex(), 0);
    QCOMPARE(form.Notebook1->PageIndex(), 0);
    // Indexes count from 0, so 2 is the third page. The lists hand captions out as stored, with
    // the ampersand still in them.
    QCOMPARE(form.Notebook1->Pages().Get(2), QStringLiteral("Seite3"));
    QCOMPARE(form.TabbedNotebook1->Pages().Get(1), QStringLiteral("Note&book2"));
    QCOMPARE(form.TabSet1->Tabs().Get(1), QStringLiteral("T&ab2"));
    QCOMPARE(form.RadioGroup1->Items().Count(), 3);
}

// Bounds are relative to the parent. An empty parent means that the parent's name is not checked,
// as for the two controls at the end of the table.
void TestformTest::shouldPlaceEveryControl_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("bounds");
    const struct
    {
        const char *name, *parent;
        QRect bounds;
    } controls[] = {
        {"Shape1", "ttestform", {288, 88, 45, 73}},
        {"Bevel4", "ttestform", {4, 4, 445, 77}},
        {"Bevel3", "ttestform", {288, 88, 45, 73}},
        {"SpeedButton1", "ttestform", {296, 124, 30, 30}},
        {"Bevel1", "ttestform", {4, 84, 273, 83}},
        {"Bevel5", "ttestform", {344, 84, 105, 69}},
        {"CheckBox1", "ttestform", {60, 8, 97, 17}},
        {"RadioGroup1", "ttestform", {176, 8, 113, 69}},
        {"RadioButton2", "ttestform", {60, 62, 113, 17}},
        {"GroupBox1", "ttestform", {296, 8, 145, 69}},
        {"RadioButton7", "GroupBox1", {12, 48, 113, 17}},
        {"abbruch", "ttestform", {348, 156, 97, 29}},
        {"Button1", "ttestform", {348, 88, 97, 29}},
        {"BitBtn2", "ttestform", {348, 120, 97, 29}},
        {"Notebook1", "ttestform", {160, 138, 113, 23}},
        {"TabbedNotebook1", "ttestform", {8, 88, 253, 53}},
        {"TabSet1", "ttestform", {12, 137, 137, 21}},
        {"CheckBox6", "", {8, 4, 97, 17}},
        {"RadioButton6", "", {112, 4, 113, 17}},
    };
    // The control's name also serves as the row's name, so a failure says which control is out of
    // place.
    for (const auto &control : controls)
        QTest::newRow(control.name) << control.name << control.parent << control.bounds;
}

void TestformTest::shouldPlaceEveryControl()
{
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, bounds);
    Tttestform form;
    // The search goes through the whole tree of children, so controls inside the group box or on a
    // page are found as well. A missing name gives null, which the next line stops at.
    auto *control = form.findChild<QWidget *>(name);
    QVERIFY(control);
    // RadioButton7 shows what relative means: its (12, 48) counts from the corner of GroupBox1,
    // not from that of the form.
    QCOMPARE(control->geometry(), bounds);
    if (!parent.isEmpty())
        QCOMPARE(control->parentWidget()->objectName(), parent);
    // Every caption fits its control as placed.
    if (auto *label = dynamic_cast<TLabel *>(control))
        QVERIFY(label->width()
                >= label->fontMetrics().size(Qt::TextShowMnemonic, label->text()).width());
}

void TestformTest::shouldWalkTheControlsInTabOrder()
{
    // The focus chain from the first control, each control named once, inner
    // widgets of compound controls counted for their owner.
    Tttestform form;
    QStringList chain;
    QWidget *widget = form.CheckBox1;
    // The focus chain is a ring, so the walk ends when it is back at CheckBox1. The test stands at
    // the end of the loop because it would already be met at the start.
    do {
        QWidget *owner = widget;
        // Climbs from an inner widget, such as a button of the radio group, to the nearest
        // TControl around it. Reaching the form means that there is no such owner.
        while (owner && owner != &form && !dynamic_cast<TControl *>(owner))
            owner = owner->parentWidget();
        // An owner enters the list at its first widget that takes the focus by Tab; later widgets
        // of the same owner are passed over.
        if (owner && owner != &form && !chain.contains(owner->objectName())
            && (widget->focusPolicy() & Qt::TabFocus))
            chain << owner->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != form.CheckBox1);
    // The chain holds widgets whether they are visible or not, so controls on pages not in front
    // are listed too: CheckBox4 and CheckBox7 both appear, though they are not shown together.
    QCOMPARE(chain, (QStringList {"CheckBox1",       "CheckBox2",    "RadioButton1", "RadioButton2",
                                  "RadioGroup1",     "RadioButton3", "CheckBox3",    "RadioButton7",
                                  "TabbedNotebook1", "CheckBox5",    "RadioButton5", "CheckBox6",
                                  "RadioButton6",    "Button1",      "BitBtn2",      "abbruch",
                                  "TabSet1",         "CheckBox4",    "RadioButton4", "CheckBox7"}));
}

// Drives the link from both ends, first from the tab set and then from the notebook's own tabs,
// and expects the other two controls to follow each time.
void TestformTest::shouldKeepTabsAndPagesInStep()
{
    Program program;
    Tttestform &form = program.form;
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.TabSet1, Qt::LeftButton, {}, form.TabSet1->tabRect(1).center());
    // TabIndex() and PageIndex() are the toolkit's index, currentIndex() the one used for display.
    // Both are compared because they could drift apart.
    QCOMPARE(form.TabSet1->TabIndex(), 1);
    QCOMPARE(form.TabbedNotebook1->PageIndex(), 1);
    QCOMPARE(form.TabbedNotebook1->currentIndex(), 1);
    QCOMPARE(form.Notebook1->PageIndex(), 1);
    TTabStrip *tabs = form.TabbedNotebook1->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
    QCOMPARE(form.TabbedNotebook1->PageIndex(), 2);
    QCOMPARE(form.TabSet1->TabIndex(), 2);
    QCOMPARE(form.TabSet1->currentIndex(), 2);
    QCOMPARE(form.Notebook1->PageIndex(), 2);
    // A widget is visible only if its parents are too, so this shows that the page of Notebook1
    // really changed, beyond the number it reports.
    QVERIFY(form.CheckBox7->isVisible());
    QVERIFY(!form.CheckBox4->isVisible());
}

void TestformTest::shouldOptimiseEndToEnd()
{
    Program program;
    Tttestform &form = program.form;
    Ttshortcut &dialog = program.dialog;
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Both start as false, so the test also fails if the steps below never run or stop half-way.
    bool listed = false, assigned = false;
    // Queued before the click on SpeedButton1, because that click does not return until the dialog
    // is closed. These steps run in the event loop the dialog keeps going meanwhile.
    QTimer::singleShot(0, [&] {
        // A failing check inside the lambda leaves the lambda alone; the flags carry the result
        // out to the test.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QCOMPARE(dialog.TargetForm, &form);
        // The rows are compared at this moment and once more after the automatic assignment, since
        // the second step overwrites what the first one found.
        listed = SameRows(testsupport::Rows(dialog), testsupport::DemoTable());
        QTest::mouseClick(dialog.autoassign, Qt::LeftButton, {}, Center(dialog.autoassign));
        assigned = SameRows(testsupport::Rows(dialog), testsupport::DemoTableAfterAutoassign());
        // Closing with OK is what writes the captions back and lets the outer click return.
        QTest::mouseClick(dialog.OKBtn, Qt::LeftButton, {}, Center(dialog.OKBtn));
    });
    QTest::mouseClick(form.SpeedButton1, Qt::LeftButton, {}, Center(form.SpeedButton1));
    QVERIFY(listed);
    QVERIFY(assigned);
    QVERIFY(!dialog.isVisible());
    // From here on the form's own captions are read, which proves that the result left the
    // dialog's grid and reached the controls.
    QCOMPARE(form.Label1->Caption(), QStringLiteral("&Label1"));
    QCOMPARE(form.Label7->Caption(),
             QStringLiteral("with&out forcing you to install it as a component."));
    QCOMPARE(form.RadioGroup1->Items().Get(0), QStringLiteral("Ra&dio1"));
    QCOMPARE(form.RadioGroup1->Items().Get(2), QStringLiteral("Radio&3"));
    QCOMPARE(form.CheckBox7->Caption(), QStringLiteral("CheckBox&7"));
    QCOMPARE(form.Label10->Caption(), QStringLiteral("Label1&0"));
    QCOMPARE(form.TabbedNotebook1->Pages().Get(1), QStringLiteral("Note&book2"));
    // No letter was given to this tab. Its text has to come back exactly as it was defined.
    QCOMPARE(form.TabSet1->Tabs().Get(2), QStringLiteral("Tab3"));
    QCOMPARE(form.Button1->Caption(), QStringLiteral("Button&1"));
    // Captions that have no letter after the run, from here down to SpeedButton1, whose text must
    // stay empty.
    QCOMPARE(form.GroupBox1->Caption(), QStringLiteral("GroupBox1"));
    QCOMPARE(form.RadioGroup1->Caption(), QStringLiteral("RadioGroup1"));
    QCOMPARE(form.Notebook1->Pages().Get(0), QStringLiteral("Seite1"));
    QVERIFY(form.SpeedButton1->text().isEmpty());
    const testsupport::ScreenReader reader;
    // The new captions are on screen, not only in the controls: a screen reader
    // finds them on the radio group's buttons.
    QAccessibleInterface *item = QAccessible::queryAccessibleInterface(
        form.RadioGroup1->findChildren<QRadioButton *>()[0]);
    // The name is the caption without its ampersand and the accelerator is the letter in upper
    // case: "Ra&dio1" is read as "Radio1" with "Alt+D".
    QCOMPARE(item->text(QAccessible::Name), QStringLiteral("Radio1"));
    QCOMPARE(item->text(QAccessible::Accelerator), QStringLiteral("Alt+D"));
}

// The test compares the texts under "reaches" word for word. One that it does not know falls into
// its last branch, the one for RadioButton1, so a new effect needs a branch of its own.
void TestformTest::shouldReachControlsWithAltAfterWriteBack_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("reaches");
    QTest::newRow("Alt+C toggles CheckBox1") << "C"
                                             << "CheckBox1 checked";
    QTest::newRow("Alt+X toggles CheckBox3 in the group box") << "X"
                                                              << "CheckBox3 checked";
    QTest::newRow("Alt+D picks a radio group item") << "D"
                                                    << "Radio1 checked";
    QTest::newRow("Alt+1 presses Button1") << "1"
                                           << "Button1 clicked";
    QTest::newRow("Alt+I presses BitBtn2") << "I"
                                           << "BitBtn2 clicked";
    QTest::newRow("Alt+A switches the tab set") << "A"
                                                << "page 1";
    QTest::newRow("Alt+B picks the first of its three owners") << "B"
                                                               << "RadioButton1 checked";
}

void TestformTest::shouldReachControlsWithAltAfterWriteBack()
{
    QFETCH(QString, key);
    QFETCH(QString, reaches);
    Program program;
    Tttestform &form = program.form;
    Ttshortcut &dialog = program.dialog;
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // Queued first, for the call of SpeedButton1Click() below blocks until OK has closed the
    // dialog.
    QTimer::singleShot(0, [&] {
        dialog.autoassignClick(nullptr);
        dialog.OKBtn->click();
    });
    form.SpeedButton1Click(form.SpeedButton1);
    // Closing the dialog gives the activation back a little later; a key sent before that would
    // miss the form.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // CheckBox2 is the target of none of the rows, so no result can come from the control that
    // merely has the focus.
    form.CheckBox2->setFocus();

    // The spies are set up after the dialog has closed and so count nothing but clicks caused by
    // the key below.
    QSignalSpy button1(form.Button1, &QPushButton::clicked);
    QSignalSpy bitBtn2(form.BitBtn2, &QPushButton::clicked);
    // Turns the row's text into a key code: "C" becomes Qt::Key_C and "1" becomes Qt::Key_1.
    const Qt::Key letter = Qt::Key(QKeySequence(key)[0].key());
    QTest::keyClick(&form, letter, Qt::AltModifier);
    // These checks poll, since a press by shortcut shows the button as pressed before it acts.
    if (reaches == "CheckBox1 checked")
        QTRY_VERIFY(form.CheckBox1->isChecked());
    else if (reaches == "CheckBox3 checked")
        QTRY_VERIFY(form.CheckBox3->isChecked());
    else if (reaches == "Radio1 checked")
        QTRY_COMPARE(form.RadioGroup1->ItemIndex(), 0);
    else if (reaches == "Button1 clicked")
        QTRY_COMPARE(button1.count(), 1);
    else if (reaches == "BitBtn2 clicked")
        QTRY_COMPARE(bitBtn2.count(), 1);
    else if (reaches == "page 1") {
        // The letter belongs to the second tab, "T&ab2", and the other two page controls have to
        // follow it to index 1.
        QTRY_COMPARE(form.TabSet1->TabIndex(), 1);
        QCOMPARE(form.TabbedNotebook1->PageIndex(), 1);
        QCOMPARE(form.Notebook1->PageIndex(), 1);
    } else {
        // RadioButton1, RadioButton2 and the tab "Note&book2" share B: the first of
        // them in child order is pressed, every time, and the others never.
        QTRY_VERIFY(form.RadioButton1->isChecked());
        // A second press tells the difference: Qt's own handling of a shared shortcut would move
        // on to the next owner here.
        QTest::keyClick(&form, letter, Qt::AltModifier);
        // A fixed wait is needed because RadioButton1 is checked already: polling would succeed at
        // once, before a wrong owner had time to react.
        QTest::qWait(150);
        QVERIFY(form.RadioButton1->isChecked());
        QVERIFY(!form.RadioButton2->isChecked());
        QCOMPARE(form.TabbedNotebook1->PageIndex(), 0);
        QCOMPARE(QApplication::focusWidget(), form.RadioButton1);
    }
}

void TestformTest::shouldEndTheProgram_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("abbruch clicked") << "click";
    QTest::newRow("Escape on a check box") << "escape";
    QTest::newRow("the demo form closed") << "close";
}

// Uses the global forms that CreateForm() fills in, as the real program does, and runs the loop
// through EndsTheProgram().
void TestformTest::shouldEndTheProgram()
{
    QFETCH(QString, how);
    int argc = 0;
    TApplication application(argc, nullptr);
    application.CreateForm(ttestform);
    application.CreateForm(tshortcut);
    // Shown by hand, because Run() is not called in this test.
    ttestform->show();
    QVERIFY(QTest::qWaitForWindowActive(ttestform));
    QVERIFY(EndsTheProgram([&] {
        if (how == "click") {
            QTest::mouseClick(ttestform->abbruch, Qt::LeftButton, {}, Center(ttestform->abbruch));
        } else if (how == "escape") {
            // The key starts at an ordinary control, not at abbruch itself, so it has to find its
            // way to the ending from there.
            ttestform->CheckBox1->setFocus();
            QTest::keyClick(ttestform->CheckBox1, Qt::Key_Escape);
        } else {
            ttestform->close();
        }
    }));
}

void TestformTest::shouldKeepEscapeInsideTheTabSet()
{
    Program program;
    QVERIFY(QTest::qWaitForWindowActive(&program.form));
    program.form.TabSet1->setFocus();
    // The expected result is that nothing ends, so this passes only after the timeout has run out.
    QVERIFY(!EndsTheProgram([&] { QTest::keyClick(program.form.TabSet1, Qt::Key_Escape); }));
}

void TestformTest::shouldKeepBlackTextsBlackOnADarkDesktop_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("Label8") << "Label8";
    QTest::newRow("Label9") << "Label9";
    QTest::newRow("the dialog's OK button") << "OKBtn";
    QTest::newRow("the dialog's Autoassign button") << "autoassign";
    // "disabled" is not the name of a control: the test takes the button "editlabel" for it and
    // disables it.
    QTest::newRow("a disabled dialog button") << "disabled";
}

// The definitions make these texts black: on a dark desktop they stay black
// rather than turning light, so nothing drawn there is much lighter than what
// lies beneath the text. A disabled button still looks disabled.
void TestformTest::shouldKeepBlackTextsBlackOnADarkDesktop()
{
    QFETCH(QString, control);
    // Declared before the program, so the forms are built under the dark palette and are gone
    // again before it is.
    const testsupport::DesktopPalette dark(testsupport::DarkPalette());
    Program program;
    Tttestform &form = program.form;
    Ttshortcut &dialog = program.dialog;
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QImage image;
    QColor ground;
    if (control.startsWith("Label")) {
        // Transparent labels: the form shows through, the red shape under "Try".
        auto *label = form.findChild<TLabel *>(control);
        // The form is grabbed, not the label, so the picture includes what is drawn beneath the
        // transparent text.
        image = form.grab(label->geometry()).toImage();
        ground = control == "Label9" ? QColor(Qt::red) : form.palette().color(QPalette::Window);
    } else {
        auto *button = dialog.findChild<TBitBtn *>(control == "disabled" ? "editlabel" : control);
        button->setEnabled(control != "disabled");
        // Only the caption's part of the face, away from the glyph and the frame.
        const int left = TBitBtn::GlyphMargin + button->Glyph().width() / 2 + 2;
        // Leaves 4 pixels free at the top, the right and the bottom, so that the light and dark
        // lines of the frame do not count as text.
        image = button->grab(QRect(left, 4, button->width() - left - 4, button->height() - 8))
                    .toImage();
        ground = button->palette().color(QPalette::Button);
    }
    // Each starts at the opposite end of its range, so the first pixel already sets both.
    int lightest = 0, darkest = 255;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            lightest = qMax(lightest, pixel.lightness());
            darkest = qMin(darkest, pixel.lightness());
        }
    }
    // The text of a disabled button has to be greyed, so no pixel may come near black, and the
    // limits below do not apply.
    if (control == "disabled") {
        QVERIFY2(darkest > 20, qPrintable(QString::number(darkest)));
        return;
    }
    // Proves that dark text was drawn at all; an empty picture would pass the check that follows.
    QVERIFY2(darkest < 20, qPrintable(QString::number(darkest)));
    // The limit lies half-way between the ground and white. For a ground of lightness 50 it is (50
    // + 255) / 2 = 152, which text turned white would exceed.
    QVERIFY2(lightest < (ground.lightness() + 255) / 2,
             qPrintable(QStringLiteral("%1 over %2").arg(lightest).arg(ground.lightness())));
}

void TestformTest::shouldPressOnlyTheFocusedButtonOnEnter_data()
{
    QTest::addColumn<QString>("focusBefore");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("pressed");
    QTest::newRow("on a check box") << ""
                                    << "CheckBox1"
                                    << "";
    QTest::newRow("on Button1") << ""
                                << "Button1"
                                << "Button1";
    QTest::newRow("on BitBtn2") << ""
                                << "BitBtn2"
                                << "BitBtn2";
    // A button that had the focus before must not go on answering Enter once the focus has left
    // it.
    QTest::newRow("on a check box after Button1") << "Button1"
                                                  << "CheckBox1"
                                                  << "";
    QTest::newRow("on a tab set after BitBtn2") << "BitBtn2"
                                                << "TabSet1"
                                                << "";
}

// The demo form defines no default button: Enter presses the focused button
// and nothing else, and no button is drawn or announced as the default.
void TestformTest::shouldPressOnlyTheFocusedButtonOnEnter()
{
    QFETCH(QString, focusBefore);
    QFETCH(QString, focus);
    QFETCH(QString, pressed);
    Program program;
    Tttestform &form = program.form;
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // A spy is a QObject and cannot be copied or moved, hence the pointers. The spy at index i
    // belongs to the button at index i.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    const QList<QPushButton *> buttons = form.findChildren<QPushButton *>();
    // Every push button is watched, so a click on one that the row does not name shows up as well.
    for (QPushButton *button : buttons)
        spies.push_back(std::make_unique<QSignalSpy>(button, &QPushButton::clicked));
    if (!focusBefore.isEmpty())
        form.findChild<QWidget *>(focusBefore)->setFocus();
    QWidget *target = form.findChild<QWidget *>(focus);
    target->setFocus();
    // Without this a focus that was refused would go unnoticed, and Enter would be tested on the
    // wrong control.
    QCOMPARE(QApplication::focusWidget(), target);
    const testsupport::ScreenReader reader;
    // Runs while the target has the focus, so not even the focused button may count as the
    // default.
    for (QPushButton *button : buttons) {
        QVERIFY2(!button->isDefault(), qPrintable(button->objectName()));
        QAccessibleInterface *access = QAccessible::queryAccessibleInterface(button);
        QVERIFY(!access->state().defaultButton);
        QVERIFY(access->text(QAccessible::Accelerator) != QStringLiteral("Enter"));
    }
    QTest::keyClick(target, Qt::Key_Return);
    QStringList clicked;
    for (size_t i = 0; i < spies.size(); ++i) {
        if (spies[i]->count() > 0)
            clicked << buttons[qsizetype(i)]->objectName();
    }
    // The names are joined by commas, so a second button pressed by mistake shows in the text.
    // With none pressed the text is empty, as those rows expect.
    QCOMPARE(clicked.join(u','), pressed);
}

void TestformTest::shouldTellAScreenReaderCaptionsAndShortcuts()
{
    Tttestform form;
    // An empty key means that no accelerator may be announced.
    const struct
    {
        QWidget *control;
        const char *name, *key;
    } expected[] = {
        {form.Label2, "Label2", "Alt+A"},
        {form.Label1, "Label1", ""},
        {form.CheckBox1, "CheckBox1", ""},
        {form.RadioButton1, "RadioButton1", "Alt+B"},
        {form.BitBtn2, "Ignorieren", "Alt+I"},
        {form.abbruch, "Abbruch", ""},
        {form.SpeedButton1, "Open the shortcut optimizer", ""},
    };
    const testsupport::ScreenReader reader;
    for (const auto &control : expected) {
        QAccessibleInterface *access = QAccessible::queryAccessibleInterface(control.control);
        QVERIFY(access);
        QCOMPARE(access->text(QAccessible::Name), QString::fromUtf8(control.name));
        // Null for controls that offer no actions, which is why the key binding is compared only
        // behind a check.
        QAccessibleActionInterface *actions = access->actionInterface();
        QCOMPARE(access->text(QAccessible::Accelerator), QString::fromUtf8(control.key));
        // Push buttons also tell it as the key binding of their press action.
        const QString press = QAccessibleActionInterface::pressAction();
        // Skipped where the row has no key. value(0) gives an empty text when no binding exists,
        // so a missing one fails the comparison instead of reading past the list.
        if (actions && actions->actionNames().contains(press) && *control.key)
            QCOMPARE(actions->keyBindingsForAction(press).value(0), QString::fromUtf8(control.key));
    }
}

void TestformTest::shouldTellAScreenReaderTheShortcutsOfTabs_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("written"); // written back before asking; "": as defined
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");
    QTest::newRow("&Tab1") << "TabSet1" << 0 << ""
                           << "Tab1"
                           << "Alt+T";
    QTest::newRow("T&ab2") << "TabSet1" << 1 << ""
                           << "Tab2"
                           << "Alt+A";
    QTest::newRow("Tab3") << "TabSet1" << 2 << ""
                          << "Tab3"
                          << "";
    QTest::newRow("Note&book2") << "TabbedNotebook1" << 1 << ""
                                << "Notebook2"
                                << "Alt+B";
    QTest::newRow("Notebook3") << "TabbedNotebook1" << 2 << ""
                               << "Notebook3"
                               << "";
    // The last four rows change a caption first: a letter is added, moved to another place, added
    // at the front and taken away.
    QTest::newRow("Tab3 written back as Ta&b3") << "TabSet1" << 2 << "Ta&b3"
                                                << "Tab3"
                                                << "Alt+B";
    QTest::newRow("&Tab1 written back as Tab&1") << "TabSet1" << 0 << "Tab&1"
                                                 << "Tab1"
                                                 << "Alt+1";
    QTest::newRow("Notebook1 written back as &Notebook1") << "TabbedNotebook1" << 0 << "&Notebook1"
                                                          << "Notebook1"
                                                          << "Alt+N";
    QTest::newRow("Note&book2 written back without a letter")
        << "TabbedNotebook1" << 1 << "Notebook2"
        << "Notebook2"
        << "";
}

// Tabs are read as buttons are: the caption as drawn, the shortcut letter as
// accelerator and as the key of the tab's press action, which selects the tab.
void TestformTest::shouldTellAScreenReaderTheShortcutsOfTabs()
{
    QFETCH(QString, control);
    QFETCH(int, tab);
    QFETCH(QString, written);
    QFETCH(QString, name);
    QFETCH(QString, key);
    Program program;
    Tttestform &form = program.form;
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Both kinds of bar are handled as plain widgets from here on; the cast gives the two branches
    // a common type.
    QWidget *bar = control == "TabSet1" ? static_cast<QWidget *>(form.TabSet1)
                                        : form.TabbedNotebook1->tabBar();
    const testsupport::ScreenReader reader;
    if (!written.isEmpty()) {
        // Asked once before the write-back, so a remembered answer would show.
        QAccessible::queryAccessibleInterface(bar)->child(tab)->text(QAccessible::Name);
        // Put() is called on the string list, so the bar has to notice the change by itself.
        if (control == "TabSet1")
            form.TabSet1->Tabs().Put(tab, written);
        else
            form.TabbedNotebook1->Pages().Put(tab, written);
    }
    QAccessibleInterface *barAccess = QAccessible::queryAccessibleInterface(bar);
    QVERIFY(barAccess);
    QCOMPARE(barAccess->role(), QAccessible::PageTabList);
    // Just the tabs count as children.
    QCOMPARE(barAccess->childCount(), 3);
    QAccessibleInterface *access = barAccess->child(tab);
    QVERIFY(access);
    QCOMPARE(access->role(), QAccessible::PageTab);
    // Going down to the tab and asking for its place and its parent has to lead back to the start.
    QCOMPARE(barAccess->indexOfChild(access), tab);
    QCOMPARE(access->parent(), barAccess);
    QCOMPARE(access->text(QAccessible::Name), name);
    QCOMPARE(access->text(QAccessible::Accelerator), key);
    QAccessibleActionInterface *actions = access->actionInterface();
    QVERIFY(actions);
    const QString press = QAccessibleActionInterface::pressAction();
    QVERIFY(actions->actionNames().contains(press));
    // A tab without a letter has an empty list of bindings, not a list with one empty text.
    QCOMPARE(actions->keyBindingsForAction(press),
             key.isEmpty() ? QStringList() : QStringList {key});
    // Tab 0 is selected at first, so exactly one of the pair is: for tab 0 it is compared with tab
    // 1, for tabs 1 and 2 with tab 0.
    QVERIFY(barAccess->child(tab == 0 ? 1 : 0)->state().selected != access->state().selected);
    // For tab 0 the action changes nothing, and the checks below still have to hold.
    actions->doAction(press);
    QCOMPARE(dynamic_cast<TTabRow *>(bar)->CurrentTab(), tab);
    QVERIFY(access->state().selected);
    QCOMPARE(form.TabbedNotebook1->PageIndex(), tab);
    QCOMPARE(form.TabSet1->TabIndex(), tab);
}

void TestformTest::shouldStartWithTheDemoFormAndHiddenDialog()
{
    int argc = 0;
    TApplication application(argc, nullptr);
    application.CreateForm(ttestform);
    application.CreateForm(tshortcut);
    QCOMPARE(application.MainForm(), ttestform);
    bool formShown = false, dialogHidden = false;
    // Runs once Run() has its loop going, so it sees what start-up has shown. Closing the form is
    // what lets Run() return.
    QTimer::singleShot(0, [&] {
        formShown = ttestform->isVisible();
        dialogHidden = !tshortcut->isVisible();
        ttestform->close();
    });
    // Blocks until the queued step has closed the main form; 0 is the code of an ordinary end.
    QCOMPARE(application.Run(), 0);
    QVERIFY(formShown);
    QVERIFY(dialogHidden);
}

// The generated main() calls initMain() before it creates the application object, which is the
// moment at which display scaling can still be settled.
QTEST_MAIN(TestformTest)
#include "tst_testform.moc"
