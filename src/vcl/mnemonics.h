// Shortcut letters of captions, handled by each form itself.
//
// Qt keeps every mnemonic of the application in one flat list and updates it
// one entry at a time whenever a caption changes, which makes rewriting the
// captions of a large form quadratic. Our controls therefore hand Qt their
// captions with every "&" doubled, so Qt registers nothing, draw the real
// caption themselves, and a per-application key filter gives Alt plus a letter
// the meaning the original platform gives it: the first control with that
// letter in the form's child order that can act on it is pressed (a button
// clicked, a check box toggled, a tab selected, a group box's first control
// focused), exactly as if no other control had the letter.
//
// The filter never looks through the form: every caption owner tells an index
// of its letters as its captions change, and the index follows controls being
// shown, hidden, enabled, disabled, moved to another parent and destroyed, so a
// key costs the same on a form of any size.
#pragma once

#include <QBrush>
#include <QCheckBox>
#include <QPainter>
#include <QPaintEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>

namespace vcl {

// A caption with every "&" doubled, so Qt shows it as text and grabs no key.
QString EscapeMnemonics(const QString &caption);

// Text flags that draw a caption's shortcut letter underlined, as the widget's
// style wants it shown.
int MnemonicTextFlags(const QWidget *widget);

// What a widget that draws captions with shortcut letters offers the key filter.
class TMnemonicOwner
{
public:
    TMnemonicOwner();
    virtual ~TMnemonicOwner();
    TMnemonicOwner(const TMnemonicOwner &) = delete;
    TMnemonicOwner &operator=(const TMnemonicOwner &) = delete;

    // A tab bar has one caption per tab; other controls have one.
    virtual int MnemonicCount() const { return 1; }
    virtual QString MnemonicCaption(int index) const = 0;
    virtual bool MnemonicAvailable(int) const { return true; }
    // Alt plus the caption's letter; false when the control cannot act on it,
    // and the letter goes on to the next control that has it.
    virtual bool MnemonicActivate(int index) = 0;

    // Where the owner stands among siblings that are not controls of their own
    // (the buttons of a radio group): the order in which owners were made.
    quint64 MnemonicSequence() const { return sequence; }

protected:
    // The owner's widget `self` tells the index of every change to its captions.
    void MnemonicChanged(QWidget *self, int index);
    void MnemonicInserted(QWidget *self, int index);
    void MnemonicRemoved(QWidget *self, int index);
    void MnemonicMoved(QWidget *self, int from, int to);

private:
    quint64 sequence;
    QWidget *indexed = nullptr; // the widget whose captions the index holds
};

// A row of tabs, each with a caption of its own: what the key filter and screen
// readers need of it.
class TTabRow : public TMnemonicOwner
{
public:
    int MnemonicCount() const override { return TabCount(); }
    bool MnemonicAvailable(int index) const override { return TabSelectable(index); }
    bool MnemonicActivate(int index) override
    {
        SelectTab(index);
        return true;
    }

    virtual int TabCount() const = 0;
    virtual bool TabSelectable(int index) const = 0;
    // Within the widget; tabs scrolled out of sight lie outside it.
    virtual QRect TabBounds(int index) const = 0;
    virtual int TabAtPoint(const QPoint &point) const = 0;
    virtual int CurrentTab() const = 0;
    // As a click on the tab would.
    virtual void SelectTab(int index) = 0;
};

// The shortcut letter Alt must be held with for a caption, as Qt reads it: the
// upper-cased character after the first "&" not doubled; 0 for none.
int MnemonicKey(const QString &caption);

// Installs the key filter once; every form does it on creation.
void InstallMnemonicDispatcher();

// Whether nothing but its containers' plain background lies behind a control:
// no lower sibling under it at any level, no container drawing under it, and a
// page, a group box's inside or a form's face at the bottom, whose brush is set.
bool OnPlainBackground(const QWidget *control, QBrush &brush);

// A Qt button that draws its caption's shortcut letter without registering it.
template<class QtButton>
class TMnemonicButton : public QtButton, public TMnemonicOwner
{
public:
    explicit TMnemonicButton(QWidget *parent) : QtButton(parent) {}

    QString MnemonicCaption(int = 0) const override { return caption; }
    void SetMnemonicCaption(const QString &text)
    {
        if (text == caption)
            return;
        caption = text;
        this->setText(EscapeMnemonics(text));
        this->MnemonicChanged(this, 0);
    }
    bool MnemonicActivate(int) override
    {
        this->animateClick();
        return true;
    }

protected:
    void initStyleOption(QStyleOptionButton *option) const override
    {
        QtButton::initStyleOption(option);
        option->text = caption;
    }

    // On a plain background the control paints its whole rectangle, as the
    // platform's windowed controls do, and tells Qt so: a repaint of it (a
    // press, a change of state) then stops at it instead of repainting all its
    // containers and their other controls beneath it.
    void paintEvent(QPaintEvent *event) override
    {
        if (!backgroundKnown) {
            backgroundKnown = true;
            opaque = OnPlainBackground(this, background);
            this->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
        }
        if (opaque) {
            QPainter painter(this);
            painter.fillRect(event->rect(), background);
        }
        QtButton::paintEvent(event);
    }
    void moveEvent(QMoveEvent *event) override
    {
        ForgetBackground();
        QtButton::moveEvent(event);
    }
    void resizeEvent(QResizeEvent *event) override
    {
        ForgetBackground();
        QtButton::resizeEvent(event);
    }

private:
    // Looked at again when next painted.
    void ForgetBackground()
    {
        if (!backgroundKnown)
            return;
        backgroundKnown = opaque = false;
        this->setAttribute(Qt::WA_OpaquePaintEvent, false);
    }

    QString caption;
    QBrush background;
    bool backgroundKnown = false;
    bool opaque = false;
};

} // namespace vcl
