// Page controls: the notebook (pages without tabs), the tabbed notebook and the
// tab set (tabs without pages).
#pragma once

#include "vcl/classes.h"
#include "vcl/mnemonics.h"

#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <memory>

namespace vcl {

// Raised before the index changes; clearing AllowChange vetoes the change.
using TTabChangeEvent = std::function<void(QObject *Sender, int NewTab, bool &AllowChange)>;

// The index a page control reports to the program. A change is offered to
// OnChange before it takes effect and can be vetoed. A click has already switched
// Qt's widget by the time we hear of it, so a veto switches the widget back.
class TIndexGate {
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
class TPage : public QWidget {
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

class TNotebook : public TControlOf<QStackedWidget> {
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

class TTabbedNotebook : public TControlOf<QTabWidget> {
public:
    explicit TTabbedNotebook(QWidget *parent);
    ~TTabbedNotebook() override;
    TStrings &Pages();
    TPage *Page(int index) const;
    int PageIndex() const { return pageIndex.Index(); }
    void SetPageIndex(int index);
    void SetTabFont(const QFont &font) { tabs->setFont(font); }
    TTabChangeEvent OnChange;

private:
    class PageList;
    std::unique_ptr<PageList> pages;
    TMnemonicTabBar *tabs;
    TIndexGate pageIndex;
};

class TTabSet : public TControlOf<TMnemonicTabBar> {
public:
    explicit TTabSet(QWidget *parent);
    ~TTabSet() override;
    TStrings &Tabs();
    int TabIndex() const { return tabIndex.Index(); }
    void SetTabIndex(int index);
    TTabChangeEvent OnChange;

protected:
    // The tab set takes every key itself: none reaches its form.
    void keyPressEvent(QKeyEvent *event) override;
    // Tabs as narrow as their captions, so a small tab set shows all of them.
    QSize tabSizeHint(int index) const override;
    // Tabs hang below a line, the selected one joined to it.
    void paintEvent(QPaintEvent *) override;

private:
    class TabList;
    std::unique_ptr<TabList> tabs;
    TIndexGate tabIndex;
};

} // namespace vcl
