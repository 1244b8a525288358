// The further controls that real form files use: panels and other plain
// containers, static texts, toggle boxes, check groups and page controls, and
// a stand-in for any class the toolkit does not have.
#pragma once

#include "vcl/controls.h"
#include "vcl/notebooks.h"

#include <QFrame>
#include <vector>

namespace vcl {

// A container framed by an outer and an inner bevel, each raised, lowered or
// none, with an optional single line around both; raised outside by default.
// Its caption is shown but has no shortcut letter.
class TPanel : public TControlOf<QFrame>
{
public:
    enum class Bevel { None, Lowered, Raised, Space };

    explicit TPanel(QWidget *parent);
    QString Caption() const override { return caption; }
    void SetCaption(const QString &text) override;
    void SetBevels(Bevel outer, Bevel inner, int bevelWidth, bool singleBorder);
    Bevel BevelOuter() const { return outer; }
    Bevel BevelInner() const { return inner; }
    bool SingleBorder() const { return singleBorder; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString caption;
    Bevel outer = Bevel::Raised;
    Bevel inner = Bevel::None;
    int bevelWidth = 1;
    bool singleBorder = false;
};

// One of the buttons a button panel makes itself (OK, Cancel, Close, Help).
class TPanelBitBtn : public TBitBtn
{
public:
    explicit TPanelBitBtn(QWidget *parent) : TBitBtn(parent) {}
};

// A control of a class the toolkit does not have: a thin frame with its name
// and class, so a form keeps its shape; it may hold controls of its own.
class TStandIn : public TControlOf<QFrame>
{
public:
    TStandIn(QWidget *parent, Windowing windowing, const QString &className);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString className;
};

// A label with a window of its own; Alt plus its letter focuses the control
// after it.
class TStaticTextBase : public QLabel, public TMnemonicOwner
{
public:
    explicit TStaticTextBase(QWidget *parent);
    QString MnemonicCaption(int = 0) const override { return caption; }
    void SetMnemonicCaption(const QString &text);
    bool MnemonicActivate(int) override { return FocusNextControl(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool FocusNextControl();
    QString caption;
};

class TStaticText : public TControlOf<TStaticTextBase>
{
public:
    explicit TStaticText(QWidget *parent) : TControlOf(parent, Windowing::Windowed) {}
    QString Caption() const override { return MnemonicCaption(); }
    void SetCaption(const QString &caption) override { SetMnemonicCaption(caption); }
};

// A push button that stays down until pressed again.
class TToggleBox : public TControlOf<TMnemonicButton<QPushButton>>
{
public:
    explicit TToggleBox(QWidget *parent);
    QString Caption() const override { return MnemonicCaption(); }
    void SetCaption(const QString &caption) override { SetMnemonicCaption(caption); }
};

// A group box whose check boxes are the entries of Items.
class TCheckGroup : public TButtonGroup<QCheckBox>
{
public:
    explicit TCheckGroup(QWidget *parent) : TButtonGroup(parent) {}
};

// A tabbed notebook whose pages are tab sheets.
class TPageControl : public TTabbedNotebook
{
public:
    explicit TPageControl(QWidget *parent) : TTabbedNotebook(parent) {}
};

} // namespace vcl
