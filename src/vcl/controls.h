// Standard controls: labels, buttons, check and radio boxes, group boxes,
// decorations. Captions mark their shortcut letter with "&" and show "&&" as "&".
#pragma once

#include "vcl/classes.h"
#include "vcl/mnemonics.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QColor>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionToolButton>
#include <QToolButton>
#include <memory>

namespace vcl {

// Modal results a button hands to its form.
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2 };

enum class TAlignment { LeftJustify, Center, RightJustify };

// Fonts of the form definitions: family as named there, height as a negative
// character height in pixels.
QFont MakeFont(const QString &family, int height, bool bold = false);

// A font colour the form definition fixes: the control's texts keep it whatever
// the desktop's palette, while disabled texts stay greyed as the desktop shows them.
void SetFontColor(QWidget *control, const QColor &color);

class TLabel : public TControlOf<QLabel>
{
public:
    explicit TLabel(QWidget *parent);
    QString Caption() const override { return text(); }
    void SetCaption(const QString &caption) override;
    void SetAlignment(TAlignment alignment);
    void SetTransparent(bool transparent);
    void SetAutoSize(bool autoSize);

protected:
    void paintEvent(QPaintEvent *) override;
    void changeEvent(QEvent *event) override;

private:
    void AdjustBounds();
    bool autoSize = true;
};

class TCheckBox : public TControlOf<TMnemonicButton<QCheckBox>>
{
public:
    explicit TCheckBox(QWidget *parent) : TControlOf(parent, Windowing::Windowed) {}
    QString Caption() const override { return MnemonicCaption(); }
    void SetCaption(const QString &caption) override { SetMnemonicCaption(caption); }
};

class TRadioButton : public TControlOf<TMnemonicButton<QRadioButton>>
{
public:
    explicit TRadioButton(QWidget *parent) : TControlOf(parent, Windowing::Windowed) {}
    QString Caption() const override { return MnemonicCaption(); }
    void SetCaption(const QString &caption) override { SetMnemonicCaption(caption); }
};

class TButton : public TControlOf<TMnemonicButton<QPushButton>>
{
public:
    explicit TButton(QWidget *parent);
    QString Caption() const override { return MnemonicCaption(); }
    void SetCaption(const QString &caption) override { SetMnemonicCaption(caption); }

    // The default button takes Enter, the cancel button Escape.
    void SetDefault(bool isDefault);
    bool Cancel() const { return cancel; }
    void SetCancel(bool isCancel) { cancel = isCancel; }
    TModalResult ModalResult() const { return modalResult; }
    void SetModalResult(TModalResult result) { modalResult = result; }

    TNotifyEvent OnClick;

protected:
    // A press: the modal result goes to the form first, then OnClick runs.
    virtual void Click();
    // Enter presses the focused button, whether or not it is the default one.
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool cancel = false;
    TModalResult modalResult = mrNone;
};

// A push button with a glyph strip: the normal image, then the greyed one shown
// while the button is disabled.
class TBitBtn : public TButton
{
public:
    enum class Kind { Custom, OK, Cancel };

    explicit TBitBtn(QWidget *parent) : TButton(parent) {}
    void SetKind(Kind kind);
    Kind GetKind() const { return kind; }
    void SetGlyph(const QPixmap &glyph, int numGlyphs = 2);
    // A glyph drawn when it is first needed: a form that waits hidden pays
    // nothing for its glyphs.
    void SetGlyph(QPixmap (*draw)(), int numGlyphs = 2);
    const QPixmap &Glyph() const;

    static constexpr int GlyphMargin = 2;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Kind kind = Kind::Custom;
    mutable QPixmap glyph;
    mutable QPixmap (*drawGlyph)() = nullptr;
    int numGlyphs = 1;
};

// A flat-topped button that never takes the focus; painted by its parent on the
// original platform, so it counts as non-windowed.
class TSpeedButton : public TControlOf<QToolButton>, public TMnemonicOwner
{
public:
    explicit TSpeedButton(QWidget *parent);
    void SetGlyph(const QPixmap &glyph);
    QString Caption() const override { return caption; }
    void SetCaption(const QString &text) override;
    TNotifyEvent OnClick;

    QString MnemonicCaption(int = 0) const override { return caption; }
    // It never takes the focus, so its letter always presses it.
    bool MnemonicActivate(int) override
    {
        animateClick();
        return true;
    }

protected:
    void initStyleOption(QStyleOptionToolButton *option) const override;

private:
    QString caption;
};

class TBevel : public TControlOf<QWidget>
{
public:
    enum class Style { Lowered, Raised };
    explicit TBevel(QWidget *parent);
    void SetStyle(Style style);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Style style = Style::Lowered;
};

class TShape : public TControlOf<QWidget>
{
public:
    explicit TShape(QWidget *parent);
    void SetColors(const QColor &fill, const QColor &outline);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor fill = Qt::white;
    QColor outline = Qt::black;
};

// Group boxes draw their frame through the middle of the caption, so the
// controls placed below it stay clear of the line.
// Alt plus its caption's letter focuses the first control inside.
class TGroupBoxBase : public QGroupBox, public TMnemonicOwner
{
public:
    explicit TGroupBoxBase(QWidget *parent) : QGroupBox(parent) {}
    QString MnemonicCaption(int = 0) const override { return caption; }
    void SetMnemonicCaption(const QString &text);
    bool MnemonicActivate(int) override { return FocusFirstControl(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool FocusFirstControl();
    QString caption;
};

class TGroupBox : public TControlOf<TGroupBoxBase>
{
public:
    explicit TGroupBox(QWidget *parent) : TControlOf(parent, Windowing::Windowed) {}
    QString Caption() const override { return MnemonicCaption(); }
    void SetCaption(const QString &caption) override { SetMnemonicCaption(caption); }
};

// A group box whose entries of Items are buttons of one kind, stacked evenly in
// one column below the caption.
template<class Box>
class TButtonGroup : public TControlOf<TGroupBoxBase>
{
public:
    explicit TButtonGroup(QWidget *parent) : TControlOf(parent, Windowing::Windowed), items(this) {}
    QString Caption() const override { return MnemonicCaption(); }
    void SetCaption(const QString &caption) override { SetMnemonicCaption(caption); }
    TStrings &Items() { return items; }

protected:
    using ButtonOf = TMnemonicButton<Box>;
    const std::vector<ButtonOf *> &Buttons() const { return items.buttons; }

    void resizeEvent(QResizeEvent *) override { ArrangeButtons(); }
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            ArrangeButtons();
        return TControlOf::event(event);
    }

private:
    class ItemList : public TStrings
    {
    public:
        explicit ItemList(TButtonGroup *group) : group(group) {}
        int Count() const override { return int(buttons.size()); }
        QString Get(int index) const override { return buttons.at(index)->MnemonicCaption(); }
        void Put(int index, const QString &text) override
        {
            buttons.at(index)->SetMnemonicCaption(text);
        }
        void Add(const QString &text) override
        {
            auto *button = new ButtonOf(group);
            button->SetMnemonicCaption(text);
            buttons.push_back(button);
            // Every entry's place depends on their number: one arrangement for
            // a whole run of additions, before anything is drawn.
            QCoreApplication::postEvent(group, new QEvent(QEvent::LayoutRequest));
            button->show();
        }

        TButtonGroup *group;
        std::vector<ButtonOf *> buttons;
    };

    void ArrangeButtons()
    {
        const int count = items.Count();
        if (count == 0)
            return;
        const int top = fontMetrics().height();
        const int rowHeight = (height() - top - 4) / count;
        for (int i = 0; i < count; ++i)
            items.buttons[i]->setGeometry(8, top + i * rowHeight, width() - 12, rowHeight);
    }

    ItemList items;
};

class TRadioGroup : public TButtonGroup<QRadioButton>
{
public:
    explicit TRadioGroup(QWidget *parent) : TButtonGroup(parent) {}
    int ItemIndex() const;
    void SetItemIndex(int index);
};

} // namespace vcl
