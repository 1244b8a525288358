#include "vcl/accessibility.h"
#include "vcl/controls.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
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

// Qt keeps the "&" in a label's name unless the label has a buddy; ours show the
// caption as drawn and tell their shortcut letter as the accelerator, as buttons do.
class LabelAccessible : public QAccessibleWidget {
public:
    explicit LabelAccessible(TLabel *label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            const QString name = widget()->accessibleName();
            return name.isEmpty() ? StripMnemonic(label()->text()) : name;
        }
        if (t == QAccessible::Accelerator)
            return Mnemonic();
        return QAccessibleWidget::text(t);
    }

private:
    QString Mnemonic() const
    {
        return QKeySequence::mnemonic(label()->text()).toString(QKeySequence::NativeText);
    }
    TLabel *label() const { return static_cast<TLabel *>(widget()); }
};

// Our buttons hand Qt their captions with "&" doubled (see mnemonics.h), so what
// Qt would tell a screen reader comes from the real caption here instead: the
// caption as drawn, its shortcut letter, and the button's press or toggle.
class ButtonAccessible : public QAccessibleWidget {
public:
    ButtonAccessible(QAbstractButton *button, TMnemonicOwner *owner)
        : QAccessibleWidget(button, RoleOf(button)), owner(owner)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name: {
            const QString name = widget()->accessibleName();
            return name.isEmpty() ? StripMnemonic(owner->MnemonicCaption(0)) : name;
        }
        case QAccessible::Accelerator: return Mnemonic();
        default: return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        const QAbstractButton *b = button();
        state.checkable = b->isCheckable();
        state.checked = b->isChecked();
        state.pressed = b->isDown();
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
        if ((action == pressAction() || action == toggleAction()) && !Mnemonic().isEmpty())
            return {Mnemonic()};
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
    QString Mnemonic() const
    {
        return QKeySequence::mnemonic(owner->MnemonicCaption(0)).toString(QKeySequence::NativeText);
    }

    TMnemonicOwner *owner;
};

QAccessibleInterface *Factory(const QString &, QObject *object)
{
    if (auto *label = dynamic_cast<TLabel *>(object))
        return new LabelAccessible(label);
    if (auto *button = qobject_cast<QAbstractButton *>(object)) {
        if (auto *owner = dynamic_cast<TMnemonicOwner *>(object))
            return new ButtonAccessible(button, owner);
    }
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
