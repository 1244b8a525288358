#include "vcl/accessibility.h"
#include "vcl/controls.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeySequence>
#include <QPushButton>
#include <QRadioButton>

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

// A control whose name is its caption as drawn and whose accelerator is the
// caption's shortcut letter, unless the program gave it a name of its own.
class CaptionAccessible : public QAccessibleWidget {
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
    QString Mnemonic() const
    {
        return QKeySequence::mnemonic(Caption()).toString(QKeySequence::NativeText);
    }
};

// Qt keeps the "&" in a label's name unless the label has a buddy; ours show the
// caption as drawn and tell their shortcut letter, as buttons do.
class LabelAccessible : public CaptionAccessible {
public:
    explicit LabelAccessible(TLabel *label) : CaptionAccessible(label, QAccessible::StaticText) {}

protected:
    QString Caption() const override { return static_cast<TLabel *>(widget())->text(); }
};

// Our buttons and group boxes hand Qt their captions with "&" doubled (see
// mnemonics.h), so what Qt would tell a screen reader comes from the real
// caption here instead. The caption is looked up on every call: while a widget
// is being destroyed it is no longer a caption owner and has none.
class OwnerAccessible : public CaptionAccessible {
public:
    using CaptionAccessible::CaptionAccessible;

protected:
    QString Caption() const override
    {
        const auto *owner = dynamic_cast<const TMnemonicOwner *>(object());
        return owner ? owner->MnemonicCaption(0) : QString();
    }
};

class ButtonAccessible : public OwnerAccessible {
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

class GroupBoxAccessible : public OwnerAccessible {
public:
    explicit GroupBoxAccessible(QWidget *box) : OwnerAccessible(box, QAccessible::Grouping) {}
};

QAccessibleInterface *Factory(const QString &, QObject *object)
{
    if (auto *label = dynamic_cast<TLabel *>(object))
        return new LabelAccessible(label);
    if (!dynamic_cast<TMnemonicOwner *>(object))
        return nullptr;
    if (auto *button = qobject_cast<QAbstractButton *>(object))
        return new ButtonAccessible(button);
    if (auto *box = qobject_cast<QGroupBox *>(object))
        return new GroupBoxAccessible(box);
    return nullptr;
}

} // namespace

void InstallAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
}

} // namespace vcl
