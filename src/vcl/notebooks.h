// Page controls: the notebook (pages without tabs), the tabbed notebook and the
// tab set (tabs without pages).
#pragma once

#include "vcl/classes.h"
#include "vcl/mnemonics.h"

#include <QStackedWidget>
#include <QStyleOptionTabWidgetFrame>
#include <QToolButton>
#include <functional>
#include <memory>
#include <vector>

class QPainter;

namespace vcl {

// Raised before the index changes; clearing AllowChange vetoes the change.
using TTabChangeEvent = std::function<void(QObject *Sender, int NewTab, bool &AllowChange)>;

// The index a page control reports to the program. A change is offered to
// OnChange before it takes effect and can be vetoed. A click has already switched
// Qt's widget by the time we hear of it, so a veto switches the widget back.
class TIndexGate
{
public:
    int Index() const { return index; }
    // A change the program asks for.
    void Request(QObject *sender, int newIndex, const TTabChangeEvent &onChange,
                 const std::function<void(int)> &show);
    // A change the user made on the widget.
    void Shown(QObject *sender, int newIndex, const TTabChangeEvent &onChange,
               const std::function<void(int)> &show);
    // Widget changes made by the program itself, which must not come back as Shown.
    void Quietly(const std::function<void()> &change);
    void Adopt(int newIndex) { index = newIndex; }

private:
    int index = -1;
    bool applying = false;
};

// One page of a notebook: a container whose caption names it in Pages.
class TPage : public QWidget
{
public:
    TPage(const QString &caption, QWidget *parent) : QWidget(parent), caption(caption)
    {
        // Pages wear the face colour of the form, as their controls expect.
        setAutoFillBackground(true);
    }
    QString Caption() const { return caption; }
    void SetCaption(const QString &text) { caption = text; }

private:
    QString caption;
};

class TNotebook : public TControlOf<QStackedWidget>
{
public:
    explicit TNotebook(QWidget *parent);
    ~TNotebook() override;
    TStrings &Pages();
    TPage *Page(int index) const;
    int PageIndex() const { return currentIndex(); }
    void SetPageIndex(int index);

private:
    class PageList;
    std::unique_ptr<PageList> pages;
};

// A row of tabs that keeps its captions and their measured widths itself and
// lays the tabs out once for any number of changes, before they are next drawn
// or looked at, so building or rewriting n tabs costs n steps; a Qt tab bar
// re-lays out and re-measures every tab on each of them. A tab is measured once
// after each change to it; only the tabs in sight are drawn, and scroll buttons
// show when the tabs do not fit.
class TTabStrip : public QWidget, public TTabRow
{
public:
    explicit TTabStrip(QWidget *parent);
    ~TTabStrip() override;

    int count() const { return int(captions.size()); }
    int currentIndex() const { return current; }
    // As a click on the tab does: the owner hears of it through TabChosen.
    void setCurrentIndex(int index);
    QRect tabRect(int index) const;
    int tabAt(const QPoint &point) const;
    QString TabCaption(int index) const { return captions.value(index); }
    void SetTabCaption(int index, const QString &caption);
    // A tab at the end; the first one is selected without being chosen.
    void AddTab(const QString &caption);

    QString MnemonicCaption(int index) const override { return TabCaption(index); }
    int TabCount() const override { return count(); }
    bool TabSelectable(int index) const override { return index >= 0 && index < count(); }
    QRect TabBounds(int index) const override { return tabRect(index); }
    int TabAtPoint(const QPoint &point) const override { return tabAt(point); }
    int CurrentTab() const override { return current; }
    void SelectTab(int index) override { setCurrentIndex(index); }

protected:
    // The selected tab changed on the widget: by a click, a key, a letter.
    virtual void TabChosen(int index) = 0;
    // The tab's whole width, caption and margins.
    virtual int MeasureTab(const QString &caption) const = 0;
    // Every tab is to be measured anew (the font or style changed).
    virtual void Remeasure();
    // All tabs side by side, as wide as they want to be.
    int TotalWidth() const;
    // The width the tabs are shown in, scroll buttons left out.
    int ShownWidth() const;
    // The place of the tab as if laid out left to right.
    QRect LogicalTabRect(int index) const;
    // Clips the painter to the room left for tabs and draws only the tabs in
    // sight, the selected one last, over its neighbours.
    void DrawShownTabs(QPainter &painter, const std::function<void(int index)> &draw) const;
    // Left and Right select the neighbouring tab; other keys go on.
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *) override;
    bool event(QEvent *event) override;

    int first = 0; // the tab at the left edge

private:
    // Tabs changed: laid out again, once, before they are next drawn.
    void Relayout();
    int TabWidth(int index) const;
    // Places of the tabs up to `last`, from the first tab's left edge.
    void LayOut(int last) const;
    void MakeVisible(int index);
    void Scroll(int step);
    void UpdateScrollButtons();

    QStringList captions;
    mutable std::vector<int> widths; // the tab's measured width; -1: not measured
    mutable std::vector<int> lefts; // valid for the first `laidOut` tabs
    mutable int laidOut = 0;
    int current = -1;
    QToolButton *back;
    QToolButton *forward;
};

// Pages with a row of tabs above them, drawn as the style draws a tab widget's.
class TTabbedNotebook : public TControlOf<QWidget>
{
public:
    explicit TTabbedNotebook(QWidget *parent);
    ~TTabbedNotebook() override;
    TStrings &Pages();
    TPage *Page(int index) const;
    int PageIndex() const { return pageIndex.Index(); }
    void SetPageIndex(int index);
    void SetTabFont(const QFont &font);
    TTabChangeEvent OnChange;

    int count() const;
    int currentIndex() const;
    // As a click on the tab does: OnChange may veto it.
    void setCurrentIndex(int index);
    TTabStrip *tabBar() const;

protected:
    // Ctrl+Tab and Ctrl+PageDown go to the next page, with Shift or PageUp back.
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void changeEvent(QEvent *event) override;

private:
    class PageList;
    class Tabs;
    class PageStack;
    void TabChosen(int index);
    // The tabs on top, the pages inside the frame below them.
    void LayOutParts();
    QStyleOptionTabWidgetFrame FrameOption() const;

    std::unique_ptr<PageList> pages;
    Tabs *tabs;
    PageStack *stack;
    TIndexGate pageIndex;
};

// A row of tabs without pages, hanging below a line.
class TTabSet : public TControlOf<TTabStrip>
{
public:
    explicit TTabSet(QWidget *parent);
    ~TTabSet() override;
    TStrings &Tabs();
    int TabIndex() const { return tabIndex.Index(); }
    void SetTabIndex(int index);
    TTabChangeEvent OnChange;

    QSize sizeHint() const override;

protected:
    void TabChosen(int index) override;
    int MeasureTab(const QString &caption) const override;
    // The tab set takes every key itself: none reaches its form.
    void keyPressEvent(QKeyEvent *event) override;
    // Tabs hang below a line, the selected one joined to it.
    void paintEvent(QPaintEvent *) override;

private:
    class TabList;
    std::unique_ptr<TabList> tabs;
    TIndexGate tabIndex;
};

} // namespace vcl
