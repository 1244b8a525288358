#include "vcl/accessibility.h"
#include "vcl/controls.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QGroupBox>
#include <QHash>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <unordered_set>
#include <vector>

namespace vcl {

QString StripMnemonic(const QString &caption)
{
    QString shown;
    shown.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&') {
            if (i + 1 == caption.size())
                break; // a trailing "&" marks nothing and is not drawn
            ++i;
        }
        shown += caption[i];
    }
    return shown;
}

namespace {

// A caption's shortcut as a screen reader tells it ("Alt+T"), or nothing.
QString MnemonicText(const QString &caption)
{
    return QKeySequence::mnemonic(caption).toString(QKeySequence::NativeText);
}

// A control whose name is its caption as drawn and whose accelerator is the
// caption's shortcut letter, unless the program gave it a name of its own.
class CaptionAccessible : public QAccessibleWidget
{
public:
    using QAccessibleWidget::QAccessibleWidget;

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            const QString name = widget()->accessibleName();
            return name.isEmpty() ? StripMnemonic(Caption()) : name;
        }
        if (t == QAccessible::Accelerator)
            return Mnemonic();
        return QAccessibleWidget::text(t);
    }

protected:
    virtual QString Caption() const = 0;
    QString Mnemonic() const { return MnemonicText(Caption()); }
};

// Qt keeps the "&" in a label's name unless the label has a buddy; ours show the
// caption as drawn and tell their shortcut letter, as buttons do.
class LabelAccessible : public CaptionAccessible
{
public:
    explicit LabelAccessible(TLabel *label) : CaptionAccessible(label, QAccessible::StaticText) {}

protected:
    QString Caption() const override { return static_cast<TLabel *>(widget())->text(); }
};

// Our buttons and group boxes hand Qt their captions with "&" doubled (see
// mnemonics.h), so what Qt would tell a screen reader comes from the real
// caption here instead. The caption is looked up on every call: while a widget
// is being destroyed it is no longer a caption owner and has none.
class OwnerAccessible : public CaptionAccessible
{
public:
    using CaptionAccessible::CaptionAccessible;

protected:
    QString Caption() const override
    {
        const auto *owner = dynamic_cast<const TMnemonicOwner *>(object());
        return owner ? owner->MnemonicCaption(0) : QString();
    }
};

class ButtonAccessible : public OwnerAccessible
{
public:
    explicit ButtonAccessible(QAbstractButton *button) : OwnerAccessible(button, RoleOf(button)) {}

    QString text(QAccessible::Text t) const override
    {
        // As Qt tells it: the default button is reached with Enter.
        auto *push = qobject_cast<const QPushButton *>(object());
        if (t == QAccessible::Accelerator && push && push->isDefault())
            return QKeySequence(Qt::Key_Enter).toString(QKeySequence::NativeText);
        return OwnerAccessible::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        const QAbstractButton *b = button();
        state.checkable = b->isCheckable();
        state.checked = b->isChecked();
        state.pressed = b->isDown();
        if (auto *check = qobject_cast<const QCheckBox *>(b))
            state.checkStateMixed = check->checkState() == Qt::PartiallyChecked;
        if (auto *push = qobject_cast<const QPushButton *>(b))
            state.defaultButton = push->isDefault();
        return state;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (button()->isEnabled())
            names << (button()->isCheckable() ? toggleAction() : pressAction());
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override
    {
        if (!button()->isEnabled())
            return;
        if (action == pressAction())
            button()->animateClick();
        else if (action == toggleAction())
            button()->click();
        else
            QAccessibleWidget::doAction(action);
    }

    QStringList keyBindingsForAction(const QString &action) const override
    {
        const QString mnemonic = Mnemonic();
        if ((action == pressAction() || action == toggleAction()) && !mnemonic.isEmpty())
            return {mnemonic};
        return QAccessibleWidget::keyBindingsForAction(action);
    }

private:
    static QAccessible::Role RoleOf(const QAbstractButton *button)
    {
        if (qobject_cast<const QCheckBox *>(button))
            return QAccessible::CheckBox;
        if (qobject_cast<const QRadioButton *>(button))
            return QAccessible::RadioButton;
        return QAccessible::Button;
    }
    QAbstractButton *button() const { return static_cast<QAbstractButton *>(widget()); }
};

class StaticTextAccessible : public OwnerAccessible
{
public:
    explicit StaticTextAccessible(QWidget *text) : OwnerAccessible(text, QAccessible::StaticText) {}
};

class GroupBoxAccessible : public OwnerAccessible
{
public:
    explicit GroupBoxAccessible(QWidget *box) : OwnerAccessible(box, QAccessible::Grouping) {}
};

// One tab of a row of tabs: named by its caption as drawn, with the caption's
// letter as accelerator and as the key of its press action, as buttons have
// them. It reads the row afresh on every call, so a caption written later is
// what it tells.
class TabAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    TabAccessible(QWidget *widget, TTabRow *row, int index) : widget(widget), row(row), index(index)
    {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface
            ? static_cast<QAccessibleActionInterface *>(this)
            : nullptr;
    }
    bool isValid() const override { return widget && index < row->TabCount(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return widget ? widget->window()->windowHandle() : nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override
    {
        return QAccessible::queryAccessibleInterface(widget.data());
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessible::Role role() const override { return QAccessible::PageTab; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name)
            return StripMnemonic(row->MnemonicCaption(index));
        if (t == QAccessible::Accelerator)
            return MnemonicText(row->MnemonicCaption(index));
        return {};
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect tab = row->TabBounds(index);
        return QRect(widget->mapToGlobal(tab.topLeft()), tab.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.selectable = true;
        state.selected = index == row->CurrentTab();
        state.focused = state.selected && widget->hasFocus();
        state.disabled = !widget->isEnabled() || !row->TabSelectable(index);
        state.invisible = !widget->isVisible();
        state.offscreen = !widget->rect().intersects(row->TabBounds(index));
        return state;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &action) override
    {
        if (action == pressAction() && isValid() && !state().disabled)
            row->SelectTab(index);
    }
    QStringList keyBindingsForAction(const QString &action) const override
    {
        const QString key = text(QAccessible::Accelerator);
        if (action == pressAction() && !key.isEmpty())
            return {key};
        return {};
    }

private:
    QPointer<QWidget> widget; // the row, while it lives
    TTabRow *row;
    int index;
};

// The row lists its tabs as its children. Their interfaces are made on demand,
// one per place, and live as long as the row's.
class TabRowAccessible : public QAccessibleWidget
{
public:
    TabRowAccessible(QWidget *widget, TTabRow *row)
        : QAccessibleWidget(widget, QAccessible::PageTabList), row(row)
    {}
    ~TabRowAccessible() override
    {
        for (QAccessible::Id id : std::as_const(tabs))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return row->TabCount(); }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= row->TabCount())
            return nullptr;
        if (const auto found = tabs.constFind(index); found != tabs.cend())
            return QAccessible::accessibleInterface(*found);
        auto *tab = new TabAccessible(widget(), row, index);
        tabs.insert(index, QAccessible::registerAccessibleInterface(tab));
        return tab;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (auto tab = tabs.cbegin(); tab != tabs.cend(); ++tab) {
            if (QAccessible::accessibleInterface(tab.value()) == child)
                return tab.key();
        }
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        return child(row->TabAtPoint(widget()->mapFromGlobal(QPoint(x, y))));
    }
    QAccessibleInterface *focusChild() const override
    {
        return widget()->hasFocus() ? child(row->CurrentTab()) : nullptr;
    }

private:
    TTabRow *row;
    mutable QHash<int, QAccessible::Id> tabs;
};

// While no screen reader listens, Qt still asks for an interface whenever a
// caption is set or a widget shown, and keeps what it gets as long as the
// widget lives: tens of thousands of descriptions no one reads, made while the
// user waits for a form. Until a screen reader starts, every object gets this
// placeholder instead, which tells nothing and costs next to nothing; when one
// starts, the placeholders are dropped, so each object is described afresh,
// in full, when it is first asked about.
class DormantAccessible : public QAccessibleInterface
{
public:
    explicit DormantAccessible(QObject *object) : target(object) { All().insert(this); }
    ~DormantAccessible() override { All().erase(this); }

    // Invalid, so that Qt passes no event on for it.
    bool isValid() const override { return false; }
    QObject *object() const override { return target; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return nullptr; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text) const override { return {}; }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::NoRole; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.invalid = true;
        return state;
    }

    // Kept to the very end: Qt deletes what its cache holds late in the exit.
    static std::unordered_set<DormantAccessible *> &All()
    {
        static auto *all = new std::unordered_set<DormantAccessible *>;
        return *all;
    }

private:
    QObject *target;
};

// Whether a screen reader listens: the platform says so, or has told the
// observer below (as QAccessible::setActive does).
bool listening = false;

bool ScreenReaderListens()
{
    return listening || QAccessible::isActive();
}

class Listener : public QAccessible::ActivationObserver
{
public:
    void accessibilityActiveChanged(bool active) override
    {
        listening = active;
        if (!active)
            return;
        std::vector<QAccessible::Id> dormant;
        dormant.reserve(DormantAccessible::All().size());
        for (DormantAccessible *placeholder : DormantAccessible::All())
            dormant.push_back(QAccessible::uniqueId(placeholder));
        for (const QAccessible::Id id : dormant)
            QAccessible::deleteAccessibleInterface(id);
    }
};

QAccessibleInterface *Factory(const QString &, QObject *object)
{
    if (!ScreenReaderListens())
        return new DormantAccessible(object);
    if (auto *label = dynamic_cast<TLabel *>(object))
        return new LabelAccessible(label);
    if (!dynamic_cast<TMnemonicOwner *>(object))
        return nullptr;
    if (auto *row = dynamic_cast<TTabRow *>(object))
        return new TabRowAccessible(static_cast<QWidget *>(object), row);
    if (auto *button = qobject_cast<QAbstractButton *>(object))
        return new ButtonAccessible(button);
    if (auto *box = qobject_cast<QGroupBox *>(object))
        return new GroupBoxAccessible(box);
    // A static text: told as drawn, with its shortcut letter.
    if (auto *text = qobject_cast<QLabel *>(object))
        return new StaticTextAccessible(text);
    return nullptr;
}

} // namespace

void InstallAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        // Never removed: the platform may tell of a screen reader until the end.
        static Listener *const listener = new Listener;
        QAccessible::installActivationObserver(listener);
        return true;
    }();
    (void)installed;
}

} // namespace vcl
