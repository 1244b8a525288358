// The toolkit layer the forms stand on: class tests, captions as drawn, change
// events of the page controls, the string grid's store and the canvas.
#include "formfilesupport.h"
#include "testsupport.h"
#include "vcl/advances.h"
#include "vcl/grids.h"
#include "vcl/notebooks.h"

#include <QAccessible>
#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <memory>
#include <vector>

using namespace vcl;

namespace {

// Records every OnChange of a page control and what the control said its index
// was at that moment.
struct ChangeLog
{
    // One log can watch several controls, and their events then stand in one list in the order
    // they were raised. Passing false for allow makes the handler refuse every change.
    template<class Control>
    void Watch(Control *control, bool allow = true)
    {
        control->OnChange = [this, control, allow](QObject *, int newTab, bool &allowChange) {
            // Asks the control for its index while the event is still running, before the answer
            // is given, so the log shows whether the index had moved too early.
            seen << QPoint(newTab, Index(control));
            allowChange = allow;
        };
    }
    // The overloads let Watch() ask either kind of control, though one calls its index TabIndex
    // and the other PageIndex.
    static int Index(TTabSet *tabs) { return tabs->TabIndex(); }
    static int Index(TTabbedNotebook *book) { return book->PageIndex(); }
    QList<QPoint> seen; // x: the new index, y: the index while the event ran
};

// Both sides of a comparison pass through the same pixel format without alpha, so images differ
// only where their colours do.
QImage Render(QWidget *widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Counts the tabs the style is asked to measure and to draw.
class TabCountingStyle : public QProxyStyle
{
public:
    // A proxy style takes ownership of the style it wraps. A new one is therefore created by name,
    // so that the application's own style is not handed over and deleted.
    TabCountingStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override
    {
        // Other contents are passed on without being counted; the result is always the wrapped
        // style's own.
        if (type == CT_TabBarTab)
            ++measured;
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        if (element == CE_TabBarTab)
            ++drawn;
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    // Counted inside const overrides, hence mutable. A test sets them back to 0 to count one phase
    // alone.
    mutable int measured = 0;
    mutable int drawn = 0;
};

// A tab widget as the notebook used to be one: with a tab bar of its own.
class ReferenceTabWidget : public QTabWidget
{
public:
    explicit ReferenceTabWidget(QWidget *parent) : QTabWidget(parent)
    {
        // Has to happen before the first page is added, which is why it stands in the constructor.
        setTabBar(new QTabBar(this));
    }
};

} // namespace

// Tests of single controls, each on a form built for that test. The form owns the controls created
// with it as parent, so nothing is deleted by hand.
class ToolkitTest : public QObject
{
    Q_OBJECT

public:
    // Compares pixels.
    static void initMain() { testsupport::PinScaleToOne(); }

private slots:
    void shouldTestClassesWithInheritance();
    void shouldDrawCaptionsWithShortcutLetters();
    void shouldShowStringListWrites();
    void shouldReachOnlyShownEnabledControls_data();
    void shouldReachOnlyShownEnabledControls();
    void shouldPressTheFirstOwnerOfASharedLetter_data();
    void shouldPressTheFirstOwnerOfASharedLetter();
    void shouldTellGroupAndDefaultShortcuts();
    void shouldSizeATabAddedWhileShown();
    void shouldLayTabsOutAfterEveryChange_data();
    void shouldLayTabsOutAfterEveryChange();
    void shouldSpreadRadioGroupItemsEvenly_data();
    void shouldSpreadRadioGroupItemsEvenly();
    void shouldMeasureEachNotebookTabOnce_data();
    void shouldMeasureEachNotebookTabOnce();
    void shouldDrawNotebookTabsAsATabWidget_data();
    void shouldDrawNotebookTabsAsATabWidget();
    void shouldSwitchNotebookPagesByKey_data();
    void shouldSwitchNotebookPagesByKey();
    void shouldRaiseChangeBeforeTheIndexChanges();
    void shouldHonourAVeto();
    void shouldStoreCellsColumnFirst();
    void shouldKeepHiddenRowsCells();
    void shouldFixTheHeaderOnlyWithDataRows();
    void shouldMeasureRawText();
    void shouldMeasureATextOutsideAStringAsTheString_data();
    void shouldMeasureATextOutsideAStringAsTheString();
    void shouldMeasureAsQtShapes_data();
    void shouldMeasureAsQtShapes();
    void shouldMeasureEveryRealTextAsQtShapes();
    void shouldIgnoreModalResultOfAModelessForm();
    void shouldPaintWholeOnlyOverPlainBackground_data();
    void shouldPaintWholeOnlyOverPlainBackground();
};

void ToolkitTest::shouldTestClassesWithInheritance()
{
    TForm form;
    // Held as TControl, so the casts below ask for the class at run time and not for the declared
    // type.
    TControl *bit = new TBitBtn(&form);
    TControl *radioGroup = new TRadioGroup(&form);
    QVERIFY(dynamic_cast<TButton *>(bit));
    QVERIFY(dynamic_cast<TBitBtn *>(bit));
    // Code that looks for a TGroupBox does not get a radio group, although both draw a frame with
    // a caption.
    QVERIFY(!dynamic_cast<TGroupBox *>(radioGroup));
    QVERIFY(!dynamic_cast<TButton *>(radioGroup));
    // Labels and speed buttons are the controls without a window of their own; a bitmap button has
    // one.
    QVERIFY(!(new TLabel(&form))->IsWindowed());
    QVERIFY(!(new TSpeedButton(&form))->IsWindowed());
    QVERIFY(bit->IsWindowed());
}

void ToolkitTest::shouldDrawCaptionsWithShortcutLetters()
{
    TForm form;
    form.SetFont(MakeFont("MS Sans Serif", -11));
    // Makes labels that differ in their caption alone, so that any difference between two pictures
    // comes from the text.
    auto makeLabel = [&](const QString &caption) {
        auto *label = new TLabel(&form);
        // A transparent label shows the form's window colour, the one the reference picture is
        // filled with.
        label->SetTransparent(true);
        label->SetCaption(caption);
        return label;
    };
    // "&&" shows as one "&", exactly as plain text would draw it.
    TLabel *doubled = makeLabel("A&&B");
    // The reference is painted by hand with the label's own font and pen, and with "A&B" as plain
    // text without shortcut handling.
    QImage plain(doubled->size(), QImage::Format_RGB32);
    plain.fill(form.palette().color(QPalette::Window));
    {
        // The inner block ends the painter before the image is compared; an image should not be
        // read while it is still being painted on.
        QPainter painter(&plain);
        painter.setFont(doubled->font());
        painter.setPen(doubled->palette().color(QPalette::WindowText));
        painter.drawText(doubled->rect(), Qt::AlignLeft | Qt::AlignTop, "A&B");
    }
    // The label is exactly as wide as its drawn text: no margin is added, and the doubled
    // ampersand counts once.
    QCOMPARE(doubled->width(), doubled->fontMetrics().horizontalAdvance("A&B"));
    QCOMPARE(Render(doubled), plain);

    // The shortcut letter is underlined: only the rows below the baseline differ.
    TLabel *marked = makeLabel("L&abel");
    TLabel *bare = makeLabel("Label");
    // The ampersand takes up no room, so both labels have the same size and can be compared row by
    // row.
    QCOMPARE(marked->size(), bare->size());
    const QImage withLine = Render(marked);
    const QImage without = Render(bare);
    // The ascent is the number of rows above the baseline, so the two copies hold rows 0 to
    // baseline - 1.
    const int baseline = marked->fontMetrics().ascent();
    QCOMPARE(withLine.copy(0, 0, withLine.width(), baseline),
             without.copy(0, 0, without.width(), baseline));
    // With equal rows above the baseline, a difference anywhere must lie below it, where the line
    // is drawn.
    QVERIFY(withLine != without);
}

void ToolkitTest::shouldShowStringListWrites()
{
    // A write shows: the new caption is what a screen reader reads, and its new
    // letter is what Alt reaches.
    TForm form;
    auto *group = new TRadioGroup(&form);
    group->setGeometry(0, 0, 100, 60);
    group->Items().Add("One");
    // Overwrites an entry that already has a button, which tests the change of a caption and not
    // its first setting.
    group->Items().Put(0, "&Uno");
    auto *tabs = new TTabSet(&form);
    tabs->setGeometry(0, 60, 200, 20);
    tabs->Tabs().Add("Left");
    tabs->Tabs().Add("Right");
    tabs->Tabs().Put(1, "&Right");
    auto *book = new TTabbedNotebook(&form);
    book->setGeometry(0, 80, 200, 60);
    book->Pages().Add("Page");
    book->Pages().Add("Other");
    book->Pages().Put(1, "&Other");
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    const testsupport::ScreenReader reader;
    QAccessibleInterface *item
        = QAccessible::queryAccessibleInterface(group->findChild<QRadioButton *>());
    QCOMPARE(item->text(QAccessible::Name), QStringLiteral("Uno"));
    // The tab is asked for through the bar's accessible children, by its index.
    QAccessibleInterface *tab = QAccessible::queryAccessibleInterface(tabs)->child(1);
    QCOMPARE(tab->text(QAccessible::Name), QStringLiteral("Right"));
    // Renaming a page must not replace it: the entry still leads to the same page widget.
    QCOMPARE(book->Pages().Objects(1), book->Page(1));

    QTest::keyClick(&form, Qt::Key_U, Qt::AltModifier);
    // Polls, because a radio button pressed by its letter acts a little later. The tabs below are
    // expected to switch at once.
    QTRY_COMPARE(group->ItemIndex(), 0);
    QTest::keyClick(&form, Qt::Key_R, Qt::AltModifier);
    QCOMPARE(tabs->TabIndex(), 1);
    QTest::keyClick(&form, Qt::Key_O, Qt::AltModifier);
    QCOMPARE(book->PageIndex(), 1);
}

// "focus:" names the control that must have the focus afterwards, "checked:" the one that must
// have been pressed.
void ToolkitTest::shouldReachOnlyShownEnabledControls_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    // The focus goes to the button that is checked, Second, and not to the first one in the box.
    QTest::newRow("group box focuses its checked radio button") << "G"
                                                                << "focus:Second";
    QTest::newRow("a disabled twin leaves one owner, which is pressed") << "D"
                                                                        << "checked:Enabled";
    QTest::newRow("a control on a hidden page does not count") << "P"
                                                               << "checked:Shown";
    // Start has the focus before the key and has to keep it.
    QTest::newRow("a letter no one has does nothing") << "Z"
                                                      << "focus:Start";
    QTest::newRow("of two owners the first is pressed") << "S"
                                                        << "checked:Shared1";
    QTest::newRow("a group box's control later in the focus chain") << "L"
                                                                    << "focus:LateChild";
}

void ToolkitTest::shouldReachOnlyShownEnabledControls()
{
    QFETCH(QString, key);
    QFETCH(QString, expected);
    TForm form;
    form.resize(300, 300);
    // Names, labels and places a control of any of the types used here and returns it, so a call
    // can go on with a setting for that control.
    auto make = [](auto *control, const char *name, const char *caption, int top) {
        control->SetName(name);
        control->SetCaption(caption);
        control->SetBounds(4, top, 120, 20);
        return control;
    };
    auto *start = make(new TCheckBox(&form), "Start", "Start", 0);
    auto *group = make(new TGroupBox(&form), "Group", "&Group", 24);
    // Undoes the height of 20 that make() has set: the lower radio button reaches down to 40 + 20
    // = 60 and has to fit.
    group->resize(140, 70);
    make(new TRadioButton(group), "First", "First", 16)->setChecked(false);
    make(new TRadioButton(group), "Second", "Second", 40)->setChecked(true);
    // Two owners of D, of which the second is disabled. One that can act remains, so the letter is
    // not shared.
    make(new TCheckBox(&form), "Enabled", "&Done", 100);
    make(new TCheckBox(&form), "Disabled", "&Don't", 124)->setEnabled(false);
    auto *book = new TNotebook(&form);
    book->setGeometry(150, 0, 140, 40);
    book->Pages().Add("A");
    book->Pages().Add("B");
    // Page 0 is in front and page 1 hidden, so of the two owners of P just the one on page 0 can
    // be reached.
    make(new TCheckBox(book->Page(0)), "Shown", "&Page", 0);
    make(new TCheckBox(book->Page(1)), "Hidden", "&Put", 0);
    make(new TCheckBox(&form), "Shared1", "&Same", 150);
    make(new TCheckBox(&form), "Shared2", "&Stay", 174);
    // Sets the focus order for the controls that exist so far; those created below are appended by
    // Qt in the order of their creation.
    form.ArrangeTabOrder();
    // Created after the focus order was arranged: the group box's control comes
    // after its sibling in the focus chain.
    auto *late = make(new TGroupBox(&form), "Late", "&Late", 200);
    late->resize(140, 50);
    make(new TCheckBox(&form), "Between", "Between", 260);
    // Between stands in the focus chain ahead of this control, so a search that stops at the first
    // neighbour outside the box would miss it.
    make(new TCheckBox(late), "LateChild", "LateChild", 20);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // A known starting point: a row that expects no reaction can be told from one that moves the
    // focus.
    start->setFocus();

    QTest::keyClick(&form, Qt::Key(QKeySequence(key)[0].key()), Qt::AltModifier);
    const QString kind = expected.section(u':', 0, 0);
    const QString name = expected.section(u':', 1);
    if (kind == "focus") {
        QCOMPARE(QApplication::focusWidget()->objectName(), name);
    } else {
        auto *box = form.findChild<QCheckBox *>(name);
        QTRY_VERIFY(box->isChecked());
    }
    // The twin that shares the letter must be left alone: for D, the box named Disabled may not be
    // checked.
    for (QCheckBox *box : form.findChildren<QCheckBox *>()) {
        if (box->objectName() != name)
            QVERIFY2(!box->isChecked(), qPrintable(box->objectName()));
    }
}

void ToolkitTest::shouldPressTheFirstOwnerOfASharedLetter_data()
{
    // The form's controls, in creation order: kind, name, caption, and for a
    // control inside a group box the box's name after a "/". Every row presses
    // Alt+S twice.
    QTest::addColumn<QStringList>("controls");
    QTest::addColumn<QString>("expected");
    // The kinds are check, disabled, button, nofocus, group, tabs and rename. A step that begins
    // with "after:" is carried out once the form is shown. Parts are divided by spaces, so
    // captions here contain none.
    QTest::newRow("a check box before tabs and a button")
        << QStringList {"check Box &Sa", "tabs Tabs x|&Sb", "button Button &Sd"}
        << "toggled twice:Box";
    QTest::newRow("a tab before a check box")
        << QStringList {"tabs Tabs x|&Sb", "check Box &Sa"} << "tab:1";
    // Being pressed by a letter does not depend on taking the focus.
    QTest::newRow("a button that takes no focus")
        << QStringList {"nofocus Button &Sd", "check Box &Sa"} << "clicked twice:Button";
    // Inner is created last but lies in Group, which comes before Box among the form's children.
    // Its letter is therefore met first.
    QTest::newRow("child order, not focus order: a group box's control first")
        << QStringList {"group Group Group", "check Box &Sa", "check Inner &Sb/Group"}
        << "toggled twice:Inner";
    // The letter of a group box is meant for a control inside it. With none there, the next owner
    // has its turn.
    QTest::newRow("a group box with nothing to focus passes it on")
        << QStringList {"group Empty &Sg", "check Box &Sa"} << "toggled twice:Box";
    QTest::newRow("a group box focuses its control")
        << QStringList {"group Group &Sg", "check Inner Inner/Group", "check Box &Sa"}
        << "focus:Inner";
    QTest::newRow("a disabled first owner passes it on")
        << QStringList {"disabled Off &So", "check Box &Sa"} << "toggled twice:Box";
    // This rename happens while the form is being built, before it is shown; the last row does the
    // same afterwards.
    QTest::newRow("a later caption change counts")
        << QStringList {"check Box &Sa", "check Later &Sb", "rename Box Box"}
        << "toggled twice:Later";
    // Changes while the form is shown.
    QTest::newRow("a first owner destroyed passes it on")
        << QStringList {"check First &Sa", "check Box &Sb", "after:delete First"}
        << "toggled twice:Box";
    QTest::newRow("a first owner hidden passes it on")
        << QStringList {"check First &Sa", "check Box &Sb", "after:hide First"}
        << "toggled twice:Box";
    // The order goes by place among the children, not by when a control became available again.
    QTest::newRow("shown again, it is first again")
        << QStringList {"check First &Sa", "check Box &Sb", "after:hide First", "after:show First"}
        << "toggled twice:First";
    QTest::newRow("enabled again, it is first again")
        << QStringList {"disabled Off &So", "check Box &Sa", "after:enable Off"}
        << "toggled twice:Off";
    // Moving the box into Group puts it ahead of Box, although it was created later.
    QTest::newRow("moved into a group box that comes first")
        << QStringList {"group Group Group", "check Box &Sa", "check Moved &Sb",
                        "after:move Moved/Group"}
        << "toggled twice:Moved";
    QTest::newRow("a caption changed while shown")
        << QStringList {"check Box &Sa", "check Later Later", "after:rename Box Box",
                        "after:rename Later &Sb"}
        << "toggled twice:Later";
}

// Of several controls sharing a letter, Alt plus that letter acts on the first
// in the form's child order that can act on it, exactly as if it were the only
// one; the others never react.
void ToolkitTest::shouldPressTheFirstOwnerOfASharedLetter()
{
    QFETCH(QStringList, controls);
    QFETCH(QString, expected);
    TForm form;
    form.resize(300, 300);
    auto *start = new TCheckBox(&form);
    start->SetName("Start");
    start->SetCaption("Start");
    // Stays null in rows without tabs, which the checks at the end take into account.
    TTabSet *tabs = nullptr;
    QList<TCheckBox *> boxes;
    QList<TButton *> buttons;
    // Start fills the top of the form, so the first listed control goes below it.
    int top = 24;
    QStringList later;
    for (const QString &control : controls) {
        // Set aside without the six characters of "after:" and carried out when the form is on
        // screen.
        if (control.startsWith("after:")) {
            later << control.mid(6);
            continue;
        }
        const QStringList parts = control.split(u' ');
        const QString kind = parts[0], name = parts[1];
        // "&Sb/Group" gives the caption "&Sb" and the parent "Group". Without a slash the second
        // part is empty and the form is the parent.
        const QString caption = parts[2].section(u'/', 0, 0),
                      parentName = parts[2].section(u'/', 1);
        QWidget *parent = parentName.isEmpty() ? static_cast<QWidget *>(&form)
                                               : form.findChild<QWidget *>(parentName);
        TControl *made = nullptr;
        if (kind == "check" || kind == "disabled") {
            auto *box = new TCheckBox(parent);
            box->setEnabled(kind == "check");
            boxes << box;
            made = box;
        } else if (kind == "button" || kind == "nofocus") {
            auto *button = new TButton(parent);
            if (kind == "nofocus")
                button->setFocusPolicy(Qt::NoFocus);
            buttons << button;
            made = button;
        } else if (kind == "group") {
            auto *group = new TGroupBox(parent);
            group->resize(200, 60);
            made = group;
        } else if (kind == "tabs") {
            // Tabs have one caption each and none for the whole, so they are finished here and
            // skip the common naming below. The "|" divides the captions.
            tabs = new TTabSet(parent);
            tabs->SetName(name);
            tabs->setGeometry(4, top, 250, 24);
            for (const QString &tab : caption.split(u'|'))
                tabs->Tabs().Add(tab);
            top += 30;
            continue;
        } else if (kind == "rename") {
            // The control must stand earlier in the list, since it is looked up by its name.
            dynamic_cast<TControl *>(form.findChild<QWidget *>(name))->SetCaption(caption);
            continue;
        }
        made->SetName(name);
        made->SetCaption(caption);
        // Controls of the form are stacked from top to bottom; one in a group box sits at a fixed
        // place just below the caption.
        made->SetBounds(4, parent == &form ? top : 16, 120, 20);
        if (parent == &form)
            top += made->Widget()->height() + 4;
    }
    // The focus order runs against the creation order.
    std::vector<TControl *> chain = ChildControls(&form);
    // Three controls get the numbers 3, 2 and 1, so the last one created comes first by Tab. Code
    // that followed the focus order would pick the wrong owner.
    for (size_t i = 0; i < chain.size(); ++i)
        chain[i]->SetTabOrder(int(chain.size() - i));
    form.ArrangeTabOrder();
    std::vector<std::unique_ptr<QSignalSpy>> clicks;
    for (TButton *button : buttons)
        clicks.push_back(std::make_unique<QSignalSpy>(button, &QPushButton::clicked));
    std::vector<std::unique_ptr<QSignalSpy>> toggleSpies;
    // The spy at index i belongs to the check box at index i, which the deletion below has to
    // preserve.
    for (TCheckBox *box : boxes)
        toggleSpies.push_back(std::make_unique<QSignalSpy>(box, &QCheckBox::toggled));
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    start->setFocus();
    // Remembered so that a switch of tabs can be recognised; -1 stands for a row without tabs.
    const int tabBefore = tabs ? tabs->TabIndex() : -1;
    for (const QString &change : later) {
        const QString what = change.section(u' ', 0, 0), name = change.section(u' ', 1, 1);
        QWidget *widget = form.findChild<QWidget *>(name.section(u'/', 0, 0));
        if (what == "delete") {
            // Box and spy are taken out at the same index before the widget is deleted, so the
            // lists stay in step and hold no dead pointer.
            const auto index = boxes.indexOf(static_cast<TCheckBox *>(widget));
            boxes.removeAt(index);
            toggleSpies.erase(toggleSpies.begin() + index);
            delete widget;
        } else if (what == "hide" || what == "show") {
            widget->setVisible(what == "show");
        } else if (what == "enable") {
            widget->setEnabled(true);
        } else if (what == "move") {
            // Qt hides a widget when it gets a new parent, so it has to be shown again.
            widget->setParent(form.findChild<QWidget *>(name.section(u'/', 1)));
            widget->show();
        } else if (what == "rename") {
            // Takes the rest of the step after the second space as the new caption.
            dynamic_cast<TControl *>(widget)->SetCaption(change.section(u' ', 2));
        }
    }

    // The second press shows that the owner keeps the letter. A press that went to the next one
    // would give two controls one reaction each.
    for (int press = 0; press < 2; ++press) {
        QTest::keyClick(&form, Qt::Key_S, Qt::AltModifier);
        QTest::qWait(150); // a press shows before it acts
    }
    const QString kind = expected.section(u':', 0, 0), name = expected.section(u':', 1);
    // Gathers each watched control that reacted, along with how often, so a wrong reaction stands
    // in the list beside the right one.
    QStringList acted;
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        if (toggleSpies[size_t(i)]->count() > 0)
            acted << QStringLiteral("toggled %1:%2")
                         .arg(toggleSpies[size_t(i)]->count())
                         .arg(boxes[i]->Name());
    }
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        if (clicks[size_t(i)]->count() > 0)
            acted << QStringLiteral("clicked %1:%2")
                         .arg(clicks[size_t(i)]->count())
                         .arg(buttons[i]->Name());
    }
    // The second press finds the tab selected already, so tabs report the index they ended on and
    // not a number of presses.
    if (tabs && tabs->TabIndex() != tabBefore)
        acted << QStringLiteral("tab:%1").arg(tabs->TabIndex());
    if (kind == "focus") {
        QCOMPARE(QApplication::focusWidget()->objectName(), name);
        // Moving the focus must not press anything on the way.
        QCOMPARE(acted, QStringList());
    } else {
        // Brings the row's wording into the form used above: "toggled twice:Box" becomes "toggled
        // 2:Box". A "tab:1" is compared as it stands.
        const QString want = kind.endsWith(" twice")
            ? QStringLiteral("%1 2:%2").arg(kind.section(u' ', 0, 0), name)
            : expected;
        // The whole list is compared with a single entry, which also proves that the other owners
        // stayed still.
        QCOMPARE(acted, QStringList {want});
    }
}

void ToolkitTest::shouldTellGroupAndDefaultShortcuts()
{
    TForm form;
    auto *group = new TGroupBox(&form);
    group->SetCaption("&Group");
    auto *ok = new TBitBtn(&form);
    // The kind makes this the form's default button, which is announced with the Enter key in the
    // platform's own wording.
    ok->SetKind(TBitBtn::Kind::OK);
    auto *tristate = new TCheckBox(&form);
    tristate->SetCaption("&Maybe");
    tristate->setTristate(true);
    tristate->setCheckState(Qt::PartiallyChecked);
    const testsupport::ScreenReader reader;
    QAccessibleInterface *groupAccess = QAccessible::queryAccessibleInterface(group);
    QCOMPARE(groupAccess->role(), QAccessible::Grouping);
    QCOMPARE(groupAccess->text(QAccessible::Name), QStringLiteral("Group"));
    QCOMPARE(groupAccess->text(QAccessible::Accelerator), QStringLiteral("Alt+G"));
    QCOMPARE(QAccessible::queryAccessibleInterface(ok)->text(QAccessible::Accelerator),
             QKeySequence(Qt::Key_Enter).toString(QKeySequence::NativeText));
    // A half-checked box has to be read as mixed, neither as checked nor as unchecked.
    QVERIFY(QAccessible::queryAccessibleInterface(tristate)->state().checkStateMixed);
}

void ToolkitTest::shouldLayTabsOutAfterEveryChange_data()
{
    QTest::addColumn<int>("tabs");
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("selected"); // the tab then selected, to be in sight
    // The steps of a change are divided by ";" and run in order on the shown form. An empty text
    // leaves the tabs as they were added.
    QTest::newRow("all fit") << 3 << "" << 0;
    QTest::newRow("a caption grows") << 3 << "write 0 A much longer first caption" << 0;
    QTest::newRow("every caption rewritten") << 40 << "write all" << 0;
    QTest::newRow("the last of many selected") << 40 << "select 39" << 39;
    QTest::newRow("Right from the first") << 40 << "key right" << 1;
    // From tab 39 one step to the left gives 38, with the row already scrolled to its end.
    QTest::newRow("Left back to the first after the last") << 40 << "select 39;key left" << 38;
    QTest::newRow("the font changes") << 5 << "font" << 0;
    QTest::newRow("right to left") << 3 << "reverse" << 0;
    QTest::newRow("right to left, the last of many selected") << 40 << "reverse;select 39" << 39;
}

// Every tab as wide as its caption plus its margins, side by side from the
// left, the selected one always in sight, and a click finds the tab drawn there.
void ToolkitTest::shouldLayTabsOutAfterEveryChange()
{
    QFETCH(int, tabs);
    QFETCH(QString, change);
    QFETCH(int, selected);
    TForm form;
    form.resize(300, 60);
    auto *set = new TTabSet(&form);
    // Three short tabs fit into 300 pixels and forty do not, so the rows with 40 bring in
    // scrolling and its buttons.
    set->setGeometry(0, 0, 300, 21);
    for (int i = 0; i < tabs; ++i)
        set->Tabs().Add(QStringLiteral("&Tab %1").arg(i));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Skipping empty parts makes an empty change run no step at all.
    for (const QString &step : change.split(u';', Qt::SkipEmptyParts)) {
        // Has to be asked before the next branch, because "write all" begins with "write " as
        // well.
        if (step.startsWith("write all")) {
            for (int i = 0; i < tabs; ++i)
                set->Tabs().Put(i, QStringLiteral("T&ab number %1").arg(i));
        } else if (step.startsWith("write ")) {
            // "write 0 A much longer first caption" gives the index 0 and, from the second space
            // on, a caption that may contain spaces itself.
            set->Tabs().Put(step.section(u' ', 1, 1).toInt(), step.section(u' ', 2));
        } else if (step.startsWith("select ")) {
            set->setCurrentIndex(step.section(u' ', 1).toInt());
        } else if (step == "key right" || step == "key left") {
            // The arrow keys are handled by the row of tabs itself, so it needs the focus first.
            set->setFocus();
            QTest::keyClick(set, step.endsWith("right") ? Qt::Key_Right : Qt::Key_Left);
        } else if (step == "font") {
            set->setFont(MakeFont("arial", -20));
        } else if (step == "reverse") {
            set->setLayoutDirection(Qt::RightToLeft);
        }
    }
    // Lets a layout that was put off until the next turn of the loop take place before anything is
    // measured.
    QCoreApplication::processEvents();
    const bool reversed = set->isRightToLeft();
    QCOMPARE(set->currentIndex(), selected);
    QCOMPARE(set->TabIndex(), selected);
    // Stops one short of the end, since each tab is compared with the one after it.
    for (int i = 0; i + 1 < tabs; ++i) {
        const QRect tab = set->tabRect(i);
        // Measured as drawn, so the ampersand of the shortcut letter adds no width.
        const int drawn = set->fontMetrics().size(Qt::TextShowMnemonic, set->TabCaption(i)).width();
        // The 16 pixels are the margins of both sides together. Below, right() is the last pixel
        // inside a tab, so neighbours without a gap differ by 1.
        QCOMPARE(tab.width(), drawn + 16);
        if (reversed)
            QCOMPARE(set->tabRect(i + 1).right(), tab.left() - 1);
        else
            QCOMPARE(set->tabRect(i + 1).left(), tab.right() + 1);
    }
    const QRect current = set->tabRect(selected);
    QVERIFY(current.left() >= 0);
    QVERIFY(current.right() < set->width());
    // Where everything fits the row starts at the edge: at 0, or from right to left at the last
    // pixel, 299 for a width of 300.
    if (tabs <= 3)
        QCOMPARE(reversed ? set->tabRect(0).right() : set->tabRect(0).left(),
                 reversed ? set->width() - 1 : 0);
    // Scroll buttons lie on top of the tabs, so a tab within the widget's bounds could still be
    // covered by one.
    for (QToolButton *scroll : set->findChildren<QToolButton *>()) {
        if (scroll->isVisible())
            QVERIFY(!current.intersects(scroll->geometry()));
    }
    QCOMPARE(set->tabAt(current.center()), selected);
    // A click on another tab in sight selects it.
    const bool nextOnRight = (selected == 0) != reversed;
    // Looks 2 pixels past the edge of the selected tab, on the side where a neighbour is certain.
    // With tab 39 selected that is the left, or the right in a mirrored row, and finds tab 38.
    const int other
        = set->tabAt(QPoint(nextOnRight ? current.right() + 2 : current.left() - 2, 10));
    QVERIFY(other >= 0 && other != selected);
    QTest::mouseClick(set, Qt::LeftButton, {}, set->tabRect(other).center());
    QCOMPARE(set->TabIndex(), other);
}

void ToolkitTest::shouldSpreadRadioGroupItemsEvenly_data()
{
    // Splitting the numbers shows that it makes no difference when an entry is added: 2 and 2 have
    // to look like 4 at once.
    QTest::addColumn<int>("before"); // items added before the form is shown
    QTest::addColumn<int>("after"); // and while it is shown
    QTest::newRow("three before showing") << 3 << 0;
    QTest::newRow("one") << 1 << 0;
    QTest::newRow("two more while shown") << 2 << 2;
    QTest::newRow("all while shown") << 0 << 5;
}

// One column below the caption, the entries spread evenly over the rest, however
// many there are and whenever they came.
void ToolkitTest::shouldSpreadRadioGroupItemsEvenly()
{
    QFETCH(int, before);
    QFETCH(int, after);
    TForm form;
    form.resize(200, 150);
    auto *group = new TRadioGroup(&form);
    group->SetCaption("Group");
    group->SetBounds(4, 4, 113, 120);
    for (int i = 0; i < before; ++i)
        group->Items().Add(QStringLiteral("Radio%1").arg(i));
    // Entries up to here are laid out for the first showing; those added below have to move the
    // ones already in place.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    for (int i = 0; i < after; ++i)
        group->Items().Add(QStringLiteral("Radio%1").arg(before + i));
    QCoreApplication::processEvents();
    const QList<QRadioButton *> buttons = group->findChildren<QRadioButton *>();
    QCOMPARE(buttons.size(), before + after);
    // The caption takes one line of text at the top, and the entries share what is left.
    const int top = group->fontMetrics().height();
    // Whole pixels only. With a line of 14 pixels and four entries it is (120 - 14 - 4) / 4 = 25,
    // and the remainder stays free at the bottom.
    const int rowHeight = (group->height() - top - 4) / int(buttons.size());
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        // Each entry starts 8 pixels from the left and is 12 narrower than the group, 101 pixels
        // for a group of 113.
        QCOMPARE(buttons[i]->geometry(),
                 QRect(8, top + int(i) * rowHeight, group->width() - 12, rowHeight));
        // Qt leaves a child hidden when it is added to a parent already on screen, so the group
        // has to show such entries itself.
        QVERIFY(buttons[i]->isVisible());
    }
}

void ToolkitTest::shouldSizeATabAddedWhileShown()
{
    TForm form;
    form.resize(400, 50);
    auto *tabs = new TTabSet(&form);
    tabs->setGeometry(0, 0, 400, 24);
    // The row gets its sizes for this short caption first, so the wide one below needs a new
    // layout.
    tabs->Tabs().Add("&One");
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    tabs->Tabs().Add("A much w&ider caption");
    const int drawn
        = tabs->fontMetrics().size(Qt::TextShowMnemonic, "A much w&ider caption").width();
    // Strictly wider, because a tab has margins besides its text.
    QVERIFY(tabs->tabRect(1).width() > drawn);
}

void ToolkitTest::shouldMeasureEachNotebookTabOnce_data()
{
    QTest::addColumn<QString>("when");
    QTest::newRow("pages added before the form is shown") << "before";
    QTest::newRow("pages added while it is shown") << "shown";
    QTest::newRow("every caption written back") << "write";
}

// A Qt tab bar measures every tab again whenever one is added or renamed, so n
// pages cost n squared measurements; the notebook measures each tab once for
// any number of changes, and draws only the tabs in sight.
void ToolkitTest::shouldMeasureEachNotebookTabOnce()
{
    QFETCH(QString, when);
    // Large enough to set the two costs far apart: measuring all tabs again after each of 300
    // additions takes 300 * 301 / 2 = 45150 calls.
    constexpr int pages = 300;
    // Declared before the form, as setStyle() does not take ownership and the style has to outlive
    // the tab bar.
    TabCountingStyle style;
    TForm form;
    form.resize(300, 100);
    auto *book = new TTabbedNotebook(&form);
    book->setGeometry(0, 0, 300, 80);
    // Set on the tab bar alone, so other widgets do not add to the counts.
    book->tabBar()->setStyle(&style);
    auto add = [&] {
        for (int i = 0; i < pages; ++i)
            book->Pages().Add(QStringLiteral("&Page %1").arg(i));
    };
    if (when == "before")
        add();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Also true for the "write" row, which needs its pages in place before it renames them.
    if (when != "before")
        add();
    QCoreApplication::processEvents();
    if (when == "write") {
        // Forgets the measuring done for adding the pages, so the limit below applies to the
        // renaming alone.
        style.measured = 0;
        for (int i = 0; i < pages; ++i)
            book->Pages().Put(i, QStringLiteral("P&age number %1").arg(i));
        // Measuring may be put off until the loop runs, so the count is complete only after this.
        QCoreApplication::processEvents();
    }
    // One call for each tab with two to spare: 302 is the most allowed for 300 pages.
    QVERIFY2(style.measured <= pages + 2,
             qPrintable(QStringLiteral("%1 measured").arg(style.measured)));
    QCOMPARE(book->Pages().Count(), pages);
    QCOMPARE(book->Pages().Get(pages - 1),
             when == "write" ? QStringLiteral("P&age number %1").arg(pages - 1)
                             : QStringLiteral("&Page %1").arg(pages - 1));

    TTabStrip *tabs = book->tabBar();
    int inSight = 0;
    // A tab counts as in sight if its left edge lies within the bar, so one that is cut off at the
    // right is included.
    for (int i = 0; i < pages && tabs->tabRect(i).left() < tabs->width(); ++i)
        ++inSight;
    // Makes sure that the next check means something: if all the tabs were in sight, drawing all
    // of them would be correct.
    QVERIFY(inSight > 1 && inSight < pages);
    style.drawn = 0;
    // repaint() paints before it returns, so the count can be read straight away.
    tabs->repaint();
    QVERIFY(style.drawn > 0);
    QVERIFY(style.drawn <= inSight);
}

void ToolkitTest::shouldDrawNotebookTabsAsATabWidget_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("reversed");
    QTest::newRow("the first page") << 0 << false;
    QTest::newRow("the middle page") << 1 << false;
    QTest::newRow("the last page") << 2 << false;
    QTest::newRow("right to left, the first page") << 0 << true;
    QTest::newRow("right to left, the middle page") << 1 << true;
}

// The notebook draws its tabs and frame itself, pixel for pixel as the style
// draws those of a tab widget, shortcut letters included.
void ToolkitTest::shouldDrawNotebookTabsAsATabWidget()
{
    QFETCH(int, selected);
    QFETCH(bool, reversed);
    TForm form;
    form.resize(540, 80);
    if (reversed)
        form.setLayoutDirection(Qt::RightToLeft);
    const QFont font = MakeFont("MS Sans Serif", -11);
    const QStringList captions = {"Notebook1", "Note&book2", "Notebook3"};
    auto *book = new TTabbedNotebook(&form);
    // Both widgets have the same size and stand side by side without overlapping, so their
    // pictures can be compared pixel by pixel.
    book->setGeometry(0, 0, 253, 53);
    book->SetTabFont(font);
    auto *reference = new ReferenceTabWidget(&form);
    reference->setGeometry(270, 0, 253, 53);
    // The two tab bars need the same font, or the tabs would differ in width.
    reference->tabBar()->setFont(font);
    for (const QString &caption : captions) {
        book->Pages().Add(caption);
        // The page is created without a parent, since addTab() gives it one. Using the same page
        // class keeps the page areas alike.
        reference->addTab(new TPage(caption, nullptr), caption);
    }
    book->SetPageIndex(selected);
    reference->setCurrentIndex(selected);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCoreApplication::processEvents();
    // Sizes and places are compared ahead of the pictures, so a failure in the layout is reported
    // in numbers and not as two unequal images.
    QCOMPARE(book->tabBar()->height(), reference->tabBar()->height());
    for (int i = 0; i < captions.size(); ++i)
        QCOMPARE(book->tabBar()->tabRect(i).width(), reference->tabBar()->tabRect(i).width());
    QCOMPARE(book->Page(selected)->geometry(), reference->widget(selected)->geometry());
    QCOMPARE(Render(book), Render(reference));
}

// Keys and modifiers are kept as numbers, so one column also has room for the wheel, written as 1
// or -1.
void ToolkitTest::shouldSwitchNotebookPagesByKey_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("reversed");
    QTest::addColumn<int>("to");
    QTest::newRow("Right to the next tab") << 0 << int(Qt::Key_Right) << 0 << false << 1;
    QTest::newRow("Left at the first stays") << 0 << int(Qt::Key_Left) << 0 << false << 0;
    // In a mirrored row the next tab stands to the left, so the Left key goes up from 1 to 2.
    QTest::newRow("right to left, Left to the next tab")
        << 1 << int(Qt::Key_Left) << 0 << true << 2;
    // With Ctrl+Tab the pages form a ring, while the arrow keys stop at the ends.
    QTest::newRow("Ctrl+Tab from the last to the first")
        << 2 << int(Qt::Key_Tab) << int(Qt::ControlModifier) << false << 0;
    QTest::newRow("Ctrl+Shift+Tab from the first to the last")
        << 0 << int(Qt::Key_Backtab) << int(Qt::ControlModifier | Qt::ShiftModifier) << false << 2;
    QTest::newRow("Ctrl+PageDown to the next")
        << 1 << int(Qt::Key_PageDown) << int(Qt::ControlModifier) << false << 2;
    QTest::newRow("Ctrl+PageUp to the one before")
        << 1 << int(Qt::Key_PageUp) << int(Qt::ControlModifier) << false << 0;
    // Not keys: the wheel turned over the tabs, one step away from or towards the user.
    QTest::newRow("the wheel towards the user to the next") << 1 << -1 << 0 << false << 2;
    QTest::newRow("the wheel away to the one before") << 1 << 1 << 0 << false << 0;
}

// Keys on the focused tabs and the wheel over them switch pages as in a tab
// widget, through OnChange.
void ToolkitTest::shouldSwitchNotebookPagesByKey()
{
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, reversed);
    QFETCH(int, to);
    TForm form;
    form.resize(300, 100);
    if (reversed)
        form.setLayoutDirection(Qt::RightToLeft);
    auto *book = new TTabbedNotebook(&form);
    book->setGeometry(0, 0, 300, 80);
    for (const char *name : {"A", "B", "C"})
        book->Pages().Add(name);
    // Set before the log watches, so the starting page does not appear in it.
    book->SetPageIndex(from);
    ChangeLog log;
    log.Watch(book);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    book->setFocus();
    // The notebook passes the focus on to its tabs, which are what the keys have to reach.
    QCOMPARE(QApplication::focusWidget(), book->tabBar());
    if (key == 1 || key == -1) {
        const QPoint at = book->tabBar()->tabRect(from).center();
        // The turn is given as an angle: 1 is one step away from the user, a positive delta, and
        // -1 one step towards them.
        QWheelEvent wheel(at, book->tabBar()->mapToGlobal(at), {},
                          QPoint(0, key * QWheelEvent::DefaultDeltasPerStep), Qt::NoButton, {},
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(book->tabBar(), &wheel);
    } else {
        QTest::keyClick(book->tabBar(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    }
    QCOMPARE(book->PageIndex(), to);
    // Staying on the same page raises nothing. Otherwise there is one event, holding the new index
    // and the one still reported.
    const QList<QPoint> raised = to == from ? QList<QPoint>() : QList<QPoint>({QPoint(to, from)});
    QCOMPARE(log.seen, raised);
    // The index alone could be right with the wrong page in front, so each page's visibility is
    // checked.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(book->Page(i)->isVisible(), i == to);
}

void ToolkitTest::shouldRaiseChangeBeforeTheIndexChanges()
{
    TForm form;
    auto *tabs = new TTabSet(&form);
    auto *book = new TTabbedNotebook(&form);
    for (const char *name : {"A", "B", "C"}) {
        tabs->Tabs().Add(name);
        book->Pages().Add(name);
    }
    ChangeLog log;
    // Watched only after the entries are in, so selecting the first one as it is added is not
    // logged.
    log.Watch(tabs);
    log.Watch(book);
    tabs->SetTabIndex(0); // already there: nothing raised
    book->SetPageIndex(0);
    QVERIFY(log.seen.isEmpty());
    // Two ways lead to a change: the toolkit's setter here, and the index of the row of tabs, as a
    // click sets it, below.
    tabs->SetTabIndex(2);
    book->SetPageIndex(1);
    // A click on a tab raises the same event, with the old index still reported.
    book->tabBar()->setCurrentIndex(2);
    tabs->setCurrentIndex(1);
    // Traced in order: the tabs go from 0 to 2, the book from 0 to 1, then the book from 1 to 2
    // and the tabs from 2 to 1. Each y is the index before the step.
    QCOMPARE(log.seen, (QList<QPoint> {{2, 0}, {1, 0}, {2, 1}, {1, 2}}));
    QCOMPARE(tabs->TabIndex(), 1);
    QCOMPARE(book->PageIndex(), 2);
}

void ToolkitTest::shouldHonourAVeto()
{
    TForm form;
    auto *tabs = new TTabSet(&form);
    auto *book = new TTabbedNotebook(&form);
    for (const char *name : {"A", "B"}) {
        tabs->Tabs().Add(name);
        book->Pages().Add(name);
    }
    ChangeLog log;
    // From here on both controls have a handler that refuses every change.
    log.Watch(tabs, false);
    log.Watch(book, false);
    tabs->SetTabIndex(1);
    book->SetPageIndex(1);
    tabs->setCurrentIndex(1);
    book->setCurrentIndex(1);
    // Each of the four attempts has to ask; a control may not take an earlier refusal as its
    // answer.
    QCOMPARE(log.seen.size(), 4);
    QCOMPARE(tabs->TabIndex(), 0);
    // The row of tabs must not show the refused tab either, so the index used for display is
    // checked beside the toolkit's.
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(book->PageIndex(), 0);
    QCOMPARE(book->currentIndex(), 0);
}

void ToolkitTest::shouldStoreCellsColumnFirst()
{
    TForm form;
    TStringGrid grid(&form);
    grid.SetColCount(5);
    grid.SetRowCount(3);
    // The column comes first: this is column 4 in row 1.
    grid.SetCells(4, 1, "four-one");
    grid.SetCells(1, 2, "one-two");
    QCOMPARE(grid.Cells(4, 1), QStringLiteral("four-one"));
    // The place of the first cell with column and row exchanged, which must be empty. It also lies
    // below the last row, 2.
    QCOMPARE(grid.Cells(1, 4), QString());
    // The model takes the row first and does not count the header, so column 4 in row 1 of the
    // grid is row 0, column 4 there.
    QCOMPARE(grid.model()->index(0, 4).data().toString(), QStringLiteral("four-one"));
    // Reading outside the grid gives an empty text and no error.
    QCOMPARE(grid.Cells(7, 70000), QString());
    // Counts are 32-bit.
    grid.SetRowCount(70000);
    // A row number above 65535, which would come out as another row if it were cut to 16 bits.
    grid.SetCells(0, 69999, "last");
    QCOMPARE(grid.RowCount(), 70000);
    // One less than the grid's count, because the header is not a row of the model; the last row,
    // 69999, is 69998 there.
    QCOMPARE(grid.model()->rowCount(), 69999);
    QCOMPARE(grid.model()->index(69998, 0).data().toString(), QStringLiteral("last"));
}

void ToolkitTest::shouldKeepHiddenRowsCells()
{
    TForm form;
    TStringGrid grid(&form);
    grid.SetRowCount(10);
    grid.SetCells(2, 8, "kept");
    // Row 8 now lies outside the grid, yet its cell must not be thrown away.
    grid.SetRowCount(3);
    // Three rows less the header.
    QCOMPARE(grid.model()->rowCount(), 2);
    // A hidden cell can still be read by its old position.
    QCOMPARE(grid.Cells(2, 8), QStringLiteral("kept"));
    grid.SetRowCount(10);
    // Shown again without being written a second time: grid row 8 is row 7 of the model.
    QCOMPARE(grid.model()->index(7, 2).data().toString(), QStringLiteral("kept"));
}

void ToolkitTest::shouldFixTheHeaderOnlyWithDataRows()
{
    TForm form;
    TStringGrid grid(&form);
    grid.SetCells(0, 0, "Nr");
    grid.SetCells(0, 1, "1");
    // One header and one data row, the fewest with which the header stays fixed.
    grid.SetRowCount(2);
    QCOMPARE(grid.FixedRows(), 1);
    // The text of grid row 0 is served as the header of the columns, not as a cell.
    QCOMPARE(grid.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Nr"));
    QCOMPARE(grid.Selection().Top, 1);
    // With the header alone it becomes an ordinary row, and the selection is on it.
    grid.SetRowCount(1);
    // The model now counts from grid row 0, so its index moves by one against the state with a
    // header.
    QCOMPARE(grid.FixedRows(), 0);
    QCOMPARE(grid.model()->rowCount(), 1);
    QCOMPARE(grid.model()->index(0, 0).data().toString(), QStringLiteral("Nr"));
    QCOMPARE(grid.Selection().Top, 0);
    grid.SetRowCount(2);
    QCOMPARE(grid.FixedRows(), 1);
    // Going back to two rows must also lead the selection off the header again.
    QCOMPARE(grid.Selection().Top, 1);
}

void ToolkitTest::shouldMeasureRawText()
{
    TForm form;
    form.SetFont(MakeFont("MS Sans Serif", -11, true));
    const QFontMetrics metrics(form.font());
    // The ampersand is measured as a character of its own, unlike in a caption, where it marks the
    // letter and takes no room.
    QCOMPARE(form.Canvas().TextWidth("&Apply"), metrics.horizontalAdvance("&Apply"));
    QVERIFY(form.Canvas().TextWidth("&Apply") > metrics.horizontalAdvance("Apply"));
    QCOMPARE(form.Canvas().TextWidth(""), 0);
    QCOMPARE(form.Canvas().TextHeight("Ag"), metrics.height());
    // A change of font measures anew.
    form.SetFont(MakeFont("MS Sans Serif", -22, true));
    // The metrics are made again from the form's font, as the ones above still belong to the
    // smaller size.
    QCOMPARE(form.Canvas().TextWidth("&Apply"),
             QFontMetrics(form.font()).horizontalAdvance("&Apply"));
}

// Plain, empty, combining and non-Latin texts, so that the view is measured right whether its
// width comes from a table or from Qt.
void ToolkitTest::shouldMeasureATextOutsideAStringAsTheString_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("mark") << QStringLiteral("=12345");
    QTest::newRow("empty") << QString();
    QTest::newRow("shaped by Qt") << QStringLiteral("\u0556\u0561\u0575\u056c");
    QTest::newRow("combining mark") << QStringLiteral("e\u0301te\u0301");
    QTest::newRow("Latin-1 signs") << QStringLiteral("\u00bf\u00a1\u00a7");
}

void ToolkitTest::shouldMeasureATextOutsideAStringAsTheString()
{
    QFETCH(QString, text);
    TForm form;
    form.SetFont(MakeFont("MS Sans Serif", -11, true));
    // A copy on the stack, as a mark formatted to be measured is.
    std::array<char16_t, 32> chars {};
    // The array holds 32 UTF-16 units, so a new row must not be longer than that.
    std::copy(text.utf16(), text.utf16() + text.size(), chars.begin());
    // The length is passed along, since the end of a view is not marked by a zero.
    const QStringView view(chars.data(), text.size());
    QCOMPARE(form.Canvas().ViewWidth(view), QFontMetrics(form.font()).horizontalAdvance(text));
    // The two ways of measuring on the canvas must agree with each other as well as with Qt.
    QCOMPARE(form.Canvas().ViewWidth(view), form.Canvas().TextWidth(text));
}

namespace {

// The dialog's font first, then the demo's, then one whose "ff" is a ligature.
std::vector<QFont> MeasuredFonts()
{
    // The only font here that is not made by MakeFont(). It is chosen for its ligatures, where two
    // letters become one shape and adding up single widths could go wrong.
    QFont ligatures(QStringLiteral("DejaVu Sans"));
    ligatures.setPixelSize(12);
    ligatures.setKerning(false);
    // The order matters: the tests treat the font at index 0 as the dialog's and ask more of it
    // than of the others.
    return {MakeFont("MS Sans Serif", -11, true),
            MakeFont("MS Sans Serif", -11),
            MakeFont("System", -13),
            MakeFont("arial", -37, true),
            MakeFont("arial", -24, true),
            ligatures};
}

// Texts whose width the advance table gives that Qt's measuring does not.
QStringList WrongWidths(TAdvances &table, const QStringList &texts, int *vouched = nullptr)
{
    // Built from the table's own font, so both sides measure the same thing.
    const QFontMetrics metrics(table.Font());
    TCanvas canvas;
    canvas.SetFont(table.Font());
    QStringList wrong;
    for (const QString &text : texts) {
        const int expected = metrics.horizontalAdvance(text);
        const int width = table.Width(text);
        // A negative width means that the table does not vouch for the text, which is no mistake.
        // The canvas has no such way out: its answer must equal Qt's for every text.
        if ((width >= 0 && width != expected) || canvas.TextWidth(text) != expected)
            wrong << QStringLiteral("%1 in %2 %3px: %4 (table %5)")
                         .arg(text, table.Font().family())
                         .arg(table.Font().pixelSize())
                         .arg(expected)
                         .arg(width);
        // Counts the texts that the table answered itself; callers that do not need the number
        // pass nothing.
        if (vouched && width >= 0)
            ++*vouched;
    }
    return wrong;
}

} // namespace

void ToolkitTest::shouldMeasureAsQtShapes_data()
{
    QTest::addColumn<QString>("text");
    // Whether the table is expected to give a width itself. False stands for texts it has to leave
    // to Qt, such as those with joiners, combining marks or control characters.
    QTest::addColumn<bool>("vouched");
    QTest::newRow("ASCII") << QStringLiteral("&Find && Replace... (Ctrl+F) [1/2] ~x_y@z") << true;
    QTest::newRow("Latin-1 and Latin Extended")
        << QStringLiteral("Größe ändern: Øre, œuvre, Łódź, ½ «€»") << true;
    QTest::newRow("no-break space") << QStringLiteral("10\u00a0km") << true;
    QTest::newRow("Greek and Cyrillic") << QStringLiteral("Αρχείο и Файл") << true;
    QTest::newRow("punctuation") << QStringLiteral("\u201cQuoted\u201d \u2013 wait\u2026") << true;
    QTest::newRow("Armenian") << QStringLiteral("Ֆայլ") << false;
    QTest::newRow("Thai") << QStringLiteral("ไฟล์") << false;
    QTest::newRow("joiner") << QStringLiteral("a\u200db") << false;
    QTest::newRow("right-to-left mark") << QStringLiteral("a\u200fb") << false;
    QTest::newRow("ligature") << QStringLiteral("Stuff offline, affine, flow") << true;
    QTest::newRow("Arabic") << QStringLiteral("ملف جديد") << false;
    QTest::newRow("Arabic in Latin") << QStringLiteral("File ملف") << false;
    QTest::newRow("Hebrew") << QStringLiteral("קובץ") << false;
    QTest::newRow("Devanagari") << QStringLiteral("फ़ाइल खोलें") << false;
    QTest::newRow("combining acute") << QStringLiteral("e\u0301te\u0301") << false;
    QTest::newRow("Cyrillic combining mark") << QStringLiteral("Б\u0483") << false;
    QTest::newRow("emoji") << QStringLiteral("Save \U0001F4BE") << false;
    QTest::newRow("emoji joined") << QStringLiteral("\U0001F469\u200D\U0001F4BB") << false;
    // Put together from a single code unit, because a half pair is not a character that a literal
    // could spell.
    QTest::newRow("lone surrogate") << QString(QChar(0xd800)) + u'a' << false;
    QTest::newRow("CJK") << QStringLiteral("文件(&F)") << false;
    QTest::newRow("tab") << QStringLiteral("Name\tValue") << false;
    // The length is given, or the text would end at the zero in its middle.
    QTest::newRow("NUL") << QString::fromUtf16(u"a\0b", 3) << false;
    QTest::newRow("string terminator") << QStringLiteral("ab\u009ccd") << false;
    QTest::newRow("soft hyphen") << QStringLiteral("Ab\u00adschnitt") << false;
    QTest::newRow("line separator") << QStringLiteral("a\u2028b") << false;
}

void ToolkitTest::shouldMeasureAsQtShapes()
{
    QFETCH(QString, text);
    QFETCH(bool, vouched);
    const std::vector<QFont> fonts = MeasuredFonts();
    for (size_t f = 0; f < fonts.size(); ++f) {
        // A new table for each font, so no width learnt for one size can serve another.
        TAdvances table(fonts[f]);
        // Learnt after the letters a caption mostly holds, so the new
        // characters meet them as neighbours.
        table.Width(
            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"));
        // Checks the table and the canvas together; the list holds a readable line for a mismatch
        // and is empty if all is well.
        const QStringList wrong = WrongWidths(table, {text});
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
        // The dialog's font holds every character of the vouched rows.
        if (f == 0)
            QCOMPARE(table.Width(text) >= 0, vouched);
    }
}

// Every type, name and caption of the demo form and of Lazarus's forms, in the
// dialog's and the demo's fonts: each first met in a table that learnt the
// texts before it, as a long-running program's table has.
void ToolkitTest::shouldMeasureEveryRealTextAsQtShapes()
{
    Tttestform demo;
    Ttshortcut dialog;
    // Set directly, so the dialog can scan the form without being opened.
    dialog.TargetForm = &demo;
    dialog.ScanForm(false);
    QStringList demoTexts;
    // Starts at 1 because row 0 is the header.
    for (qint32 row = 1; row < dialog.textfeld->RowCount(); ++row) {
        for (qint32 column = 0; column < dialog.textfeld->ColCount(); ++column)
            demoTexts << dialog.textfeld->Cells(column, row);
    }
    // Guards against an empty scan, with which the comparisons below would pass without testing
    // anything.
    QVERIFY(demoTexts.size() > 100);
    QStringList corpusTexts;
    for (const QString &path : formfilesupport::CorpusFiles()) {
        auto read = formfile::Read(path);
        // Anything but a form file in the result, such as a failed read, is passed over without
        // failing the test.
        if (const auto *file = std::get_if<formfile::FormFile>(&read)) {
            for (const formfile::CaptionRow &row : formfile::WalkCaptions(*file))
                corpusTexts << row.type << row.name << row.caption;
        }
    }
    const std::vector<QFont> fonts = MeasuredFonts();
    for (size_t f = 0; f < fonts.size(); ++f) {
        // One table serves both lists for a font, so the later texts meet what the earlier ones
        // have taught it.
        TAdvances table(fonts[f]);
        int vouched = 0;
        QStringList wrong = WrongWidths(table, demoTexts, &vouched);
        // The demo's texts are plain ASCII: none may go the slow way.
        if (f == 0)
            QCOMPARE(vouched, demoTexts.size());
        // Here the table may decline, so nothing is counted; the widths must still be right.
        wrong += WrongWidths(table, corpusTexts);
        // At most 20 lines are printed, as one faulty character could spoil a great many texts.
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 20).join(u'\n')));
    }
    // Comes last on purpose: without the corpus the demo's texts have been checked already, and a
    // failure among them is not hidden by the skip.
    if (corpusTexts.isEmpty())
        QSKIP("the corpus of real form files is missing: install Debian's lazarus-src-2.2 "
              "(./quellmar.sh test does); the demo's texts passed");
}

void ToolkitTest::shouldIgnoreModalResultOfAModelessForm()
{
    TForm form;
    auto *ok = new TBitBtn(&form);
    ok->SetKind(TBitBtn::Kind::OK);
    form.show();
    ok->click();
    QCoreApplication::processEvents();
    // The click does leave its result on the form. Only the closing is tied to a modal run.
    QCOMPARE(form.ModalResult(), mrOk);
    QVERIFY(form.isVisible());
}

// Where a windowed control stands: on the form, inside a group box, on a
// notebook page, across a group box's frame, or over a shape drawn beneath it.
void ToolkitTest::shouldPaintWholeOnlyOverPlainBackground_data()
{
    QTest::addColumn<QString>("place");
    // Whether the control is expected to paint its whole area itself, without relying on what lies
    // beneath.
    QTest::addColumn<bool>("whole");
    QTest::newRow("on the form") << QStringLiteral("form") << true;
    QTest::newRow("inside a group box") << QStringLiteral("box") << true;
    QTest::newRow("on a notebook page") << QStringLiteral("page") << true;
    QTest::newRow("across a group box's frame") << QStringLiteral("frame") << false;
    QTest::newRow("over a shape") << QStringLiteral("shape") << false;
    // The shape is not in the control's own parent but behind it, so looking at the siblings alone
    // would not find it.
    QTest::newRow("over a shape behind its group box")
        << QStringLiteral("shape under box") << false;
}

// Painted whole or not, the form looks as it does with Qt's own check box in
// the control's place; painted whole, a repaint of it stops at it.
void ToolkitTest::shouldPaintWholeOnlyOverPlainBackground()
{
    QFETCH(QString, place);
    QFETCH(bool, whole);
    // Builds the same scene twice with the check box as the one difference, so the two pictures
    // can be compared.
    auto build = [&](TForm &form, auto makeBox) {
        form.SetDialogBorder(240, 160);
        QPalette face = form.palette();
        // A fixed colour, so the ground does not depend on the desktop's palette.
        face.setColor(QPalette::Window, QColor(0xd4, 0xd0, 0xc8));
        form.setPalette(face);
        // Covers both rows with a shape, on the form and behind the group box.
        if (place.startsWith(u"shape")) {
            auto *shape = new TShape(&form);
            shape->SetColors(Qt::red, Qt::blue);
            // Reaches from 30 to 89 in both directions, so a check box at (40, 40) lies partly
            // over it.
            shape->SetBounds(30, 30, 60, 60);
        }
        QWidget *parent = &form;
        QRect bounds(40, 40, 97, 17);
        if (place == u"box" || place == u"frame" || place == u"shape under box") {
            auto *box = new TGroupBox(&form);
            box->SetCaption(QStringLiteral("Box"));
            box->SetBounds(20, 20, 200, 120);
            parent = box;
            // Places inside the box count from its corner. At -6 the control starts outside and
            // crosses the left frame; at (20, 20) it lands at (40, 40) on the form, over the shape
            // where there is one.
            bounds = place == u"frame" ? QRect(-6, 40, 97, 17) : QRect(20, 20, 97, 17);
        } else if (place == u"page") {
            auto *notebook = new TNotebook(&form);
            notebook->SetBounds(20, 20, 200, 120);
            notebook->Pages().Add(QStringLiteral("One"));
            // The first page added is the one in front, so the control on it can be seen.
            parent = notebook->Page(0);
            bounds = QRect(10, 10, 97, 17);
        }
        QWidget *box = makeBox(parent);
        box->setGeometry(bounds);
        form.show();
        (void)QTest::qWaitForWindowExposed(&form);
        // Painted once more, as a press paints it, after the first showing.
        box->repaint();
        // Lets paint events still waiting be handled before the form is grabbed.
        QCoreApplication::processEvents();
    };
    TForm ours;
    // Carries the toolkit's check box out of the lambda, since build() does not return it.
    QWidget *control = nullptr;
    build(ours, [&](QWidget *parent) {
        auto *box = new TCheckBox(parent);
        box->SetCaption(QStringLiteral("Check"));
        control = box;
        return box;
    });
    TForm plain;
    build(plain, [](QWidget *parent) { return new QCheckBox(QStringLiteral("Check"), parent); });
    // build() ignores the result of its wait, so a form that did not appear is caught here.
    QVERIFY(ours.isVisible() && plain.isVisible());
    QCOMPARE(Render(&ours), Render(&plain));
    // With this attribute set Qt does not paint the background under the widget, which is right
    // only if the widget fills every pixel itself.
    QCOMPARE(control->testAttribute(Qt::WA_OpaquePaintEvent), whole);
}

QTEST_MAIN(ToolkitTest)
#include "tst_toolkit.moc"
