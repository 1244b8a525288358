// Shortcut letters of captions, handled by each form itself.
//
// Qt keeps every mnemonic of the application in one flat list and updates it
// one entry at a time whenever a caption changes, which makes rewriting the
// captions of a large form quadratic. Our controls therefore hand Qt their
// captions with every "&" doubled, so Qt registers nothing, draw the real
// caption themselves, and a per-application key filter gives Alt plus a letter
// the meaning Qt would: one control with that letter is pressed (a button
// clicked, a check box toggled, a tab selected, a group box's first control
// focused); several with it take the focus in turn, in focus order.
#pragma once

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTabBar>

namespace vcl {

// A caption with every "&" doubled, so Qt shows it as text and grabs no key.
QString EscapeMnemonics(const QString &caption);

// Text flags that draw a caption's shortcut letter underlined, as the widget's
// style wants it shown.
int MnemonicTextFlags(const QWidget *widget);

// What a widget that draws captions with shortcut letters offers the key filter.
class TMnemonicOwner {
public:
    virtual ~TMnemonicOwner() = default;
    // A tab bar has one caption per tab; other controls have one.
    virtual int MnemonicCount() const { return 1; }
    virtual QString MnemonicCaption(int index) const = 0;
    virtual bool MnemonicAvailable(int) const { return true; }
    // Alt plus the letter when no other control of the window has it.
    virtual void MnemonicActivate(int index) = 0;
    // Alt plus the letter when others share it: the focus comes here.
    virtual void MnemonicFocus(int index) = 0;
};

// Installs the key filter once; every form does it on creation.
void InstallMnemonicDispatcher();

// A Qt button that draws its caption's shortcut letter without registering it.
template <class QtButton> class TMnemonicButton : public QtButton, public TMnemonicOwner {
public:
    explicit TMnemonicButton(QWidget *parent) : QtButton(parent) {}

    QString MnemonicCaption(int = 0) const override { return caption; }
    void SetMnemonicCaption(const QString &text)
    {
        if (text == caption)
            return;
        caption = text;
        this->setText(EscapeMnemonics(text));
    }
    void MnemonicActivate(int) override { this->animateClick(); }
    void MnemonicFocus(int) override
    {
        if (this->focusPolicy() != Qt::NoFocus)
            this->setFocus(Qt::ShortcutFocusReason);
    }

protected:
    void initStyleOption(QStyleOptionButton *option) const override
    {
        QtButton::initStyleOption(option);
        option->text = caption;
    }

private:
    QString caption;
};

// A tab bar whose tab captions carry shortcut letters.
class TMnemonicTabBar : public QTabBar, public TMnemonicOwner {
public:
    explicit TMnemonicTabBar(QWidget *parent);

    QString TabCaption(int index) const { return captions.value(index); }
    void SetTabCaption(int index, const QString &caption);

    int MnemonicCount() const override { return count(); }
    QString MnemonicCaption(int index) const override { return TabCaption(index); }
    bool MnemonicAvailable(int index) const override
    {
        return isTabEnabled(index) && isTabVisible(index);
    }
    void MnemonicActivate(int index) override { setCurrentIndex(index); }
    void MnemonicFocus(int index) override { setCurrentIndex(index); }

protected:
    void initStyleOption(QStyleOptionTab *option, int tabIndex) const override;
    QSize tabSizeHint(int index) const override;
    void tabInserted(int index) override;
    void tabRemoved(int index) override;

private:
    QStringList captions;
};

} // namespace vcl
