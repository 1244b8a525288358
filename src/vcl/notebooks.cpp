/*
 * Turns pages and selects tabs for three controls: a plain notebook, a notebook with tabs, and a
 * bare tab set. The last two build on TTabStrip, which lays its tabs out lazily, scrolls them and
 * reports each new choice through TabChosen. TIndexGate stands between that choice and the owner's
 * OnChange handler: a change made in code is asked about before anything moves, one made on the
 * tabs is asked about afterwards and put back if refused. In the tabbed notebook the tabs always
 * move first and the page stack then follows whatever tab is current.
 */
#include "vcl/notebooks.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QWheelEvent>
#include <QTabBar>
#include <algorithm>

namespace vcl {

// ---- TIndexGate

void TIndexGate::Request(QObject *sender, int newIndex, const TTabChangeEvent &onChange,
                         const std::function<void(int)> &show)
{
    // Asking for the index already held does nothing, so OnChange is not called for it.
    if (newIndex == index)
        return;
    bool allowChange = true;
    if (onChange)
        onChange(sender, newIndex, allowChange);
    if (!allowChange)
        return;
    // The index is set before the view moves, and the view moves inside Quietly, so the TabChosen
    // this sets off reaches Shown and stops there. OnChange is thus asked once per request.
    index = newIndex;
    Quietly([&] { show(newIndex); });
}

// The view has already moved when this is called, so a refusal has to move it back. Example: index
// 1, the user clicks tab 3, OnChange refuses; index stays 1 and show(1) runs quietly, and the
// Shown that results from it returns at the first test.
void TIndexGate::Shown(QObject *sender, int newIndex, const TTabChangeEvent &onChange,
                       const std::function<void(int)> &show)
{
    if (applying || newIndex < 0 || newIndex == index)
        return;
    // Kept from before the handler runs, because the handler may itself change the index.
    const int previous = index;
    bool allowChange = true;
    if (onChange)
        onChange(sender, newIndex, allowChange);
    if (allowChange)
        index = newIndex;
    else
        Quietly([&] { show(previous); });
}

// Marks the view changes made by the gate itself, so that Shown does not take them for the user's.
// The old value is put back rather than false, so that a nested call does not end the quiet period
// of the outer one.
void TIndexGate::Quietly(const std::function<void()> &change)
{
    const bool wasApplying = applying;
    applying = true;
    change();
    applying = wasApplying;
}

// ---- TNotebook

class TNotebook::PageList : public TStrings
{
public:
    explicit PageList(TNotebook *notebook) : notebook(notebook) {}
    int Count() const override { return notebook->count(); }
    QString Get(int index) const override { return notebook->Page(index)->Caption(); }
    void Put(int index, const QString &text) override { notebook->Page(index)->SetCaption(text); }
    // The page is made a child of the notebook, which therefore deletes it; the list keeps no
    // pages of its own and reads everything from the notebook.
    void Add(const QString &text) override { notebook->addWidget(new TPage(text, notebook)); }
    QWidget *Objects(int index) const override { return notebook->Page(index); }

    TNotebook *notebook;
};

TNotebook::TNotebook(QWidget *parent)
    : TControlOf(parent, Windowing::Windowed), pages(std::make_unique<PageList>(this))
{}

TNotebook::~TNotebook() = default;

TStrings &TNotebook::Pages()
{
    return *pages;
}

TPage *TNotebook::Page(int index) const
{
    // The cast is unchecked and holds only while every widget in the notebook is a TPage, as those
    // added through Pages() are. An index out of range gives null.
    return static_cast<TPage *>(widget(index));
}

void TNotebook::SetPageIndex(int index)
{
    // An index out of range is dropped silently, and no handler is asked.
    if (index >= 0 && index < count())
        setCurrentIndex(index);
}

// ---- TTabStrip

TTabStrip::TTabStrip(QWidget *parent)
    : QWidget(parent), back(new QToolButton(this)), forward(new QToolButton(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    for (QToolButton *button : {back, forward}) {
        // A click on a scroll button must not take the keyboard from the strip. Auto-repeat keeps
        // scrolling while the button is held down.
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRepeat(true);
        // Hidden explicitly, or they would appear along with the strip; ShownWidth also takes a
        // button not hidden as one that needs room. UpdateScrollButtons shows them when the tabs
        // do not fit.
        button->hide();
    }
    back->setArrowType(Qt::LeftArrow);
    forward->setArrowType(Qt::RightArrow);
    back->setAccessibleName(QStringLiteral("Scroll Left"));
    forward->setAccessibleName(QStringLiteral("Scroll Right"));
    connect(back, &QToolButton::clicked, this, [this] { Scroll(-1); });
    connect(forward, &QToolButton::clicked, this, [this] { Scroll(1); });
}

TTabStrip::~TTabStrip() = default;

void TTabStrip::AddTab(const QString &caption)
{
    captions.append(caption);
    // A width of -1 means not measured yet; the left edge is only a placeholder until LayOut gets
    // to this tab. captions, widths and lefts must always have the same length.
    widths.push_back(-1);
    lefts.push_back(0);
    // The first tab becomes current without a call to TabChosen, so an owner that keeps an index
    // of its own has to adopt 0 itself, as the lists further down do.
    if (current < 0)
        current = 0;
    // Comes after the caption is stored, since the index of shortcut letters reads it back from
    // the strip.
    MnemonicInserted(this, count() - 1);
    Relayout();
}

// The one way the current tab changes once there is one: keys, clicks, the wheel and code all come
// through here. An index out of range is ignored, which callers rely on when they pass -1 for no
// tab or step past an end.
void TTabStrip::setCurrentIndex(int index)
{
    if (index < 0 || index >= count() || index == current)
        return;
    current = index;
    MakeVisible(index);
    update();
    // Comes last, with the strip already consistent, because TabChosen may call setCurrentIndex
    // again to undo a refused change.
    TabChosen(index);
}

void TTabStrip::SetTabCaption(int index, const QString &caption)
{
    if (index < 0 || index >= count() || captions[index] == caption)
        return;
    captions[index] = caption;
    // Only this tab is measured again. Its own left edge still holds, so laidOut may stay as high
    // as index + 1. Example: with five tabs laid out, a new caption for tab 1 lowers laidOut from
    // 5 to 2, and tabs 2 to 4 are placed again when next needed.
    widths[size_t(index)] = -1;
    // Only the tabs after this one move.
    laidOut = qMin(laidOut, index + 1);
    MnemonicChanged(this, index);
    // The event names the tab by its child index and is built only while an accessibility client
    // is listening, so rewriting many captions costs nothing extra otherwise.
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        event.setChild(index);
        QAccessible::updateAccessibility(&event);
    }
    Relayout();
}

void TTabStrip::Relayout()
{
    // Qt merges these requests: one for any number of changes.
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
    update();
}

void TTabStrip::Remeasure()
{
    std::fill(widths.begin(), widths.end(), -1);
    laidOut = 0;
    Relayout();
}

bool TTabStrip::event(QEvent *event)
{
    // The request posted by Relayout arrives here, after the changes that led to it. Only now are
    // all tabs measured to see whether they fit.
    if (event->type() == QEvent::LayoutRequest)
        UpdateScrollButtons();
    return QWidget::event(event);
}

int TTabStrip::TabWidth(int index) const
{
    // Measured on first use and kept until the caption, font or style changes. The reference
    // writes into the cache, although the method is const.
    int &width = widths[size_t(index)];
    if (width < 0)
        width = MeasureTab(captions[index]);
    return width;
}

// Extends the known left edges up to tab `last`, which must be a valid index. laidOut counts the
// edges that hold, so repeated calls cost nothing. Example: widths 40, 60 and 50 give lefts 0, 40
// and 100; the width of `last` itself is not needed for this.
void TTabStrip::LayOut(int last) const
{
    for (; laidOut <= last; ++laidOut)
        lefts[size_t(laidOut)]
            = laidOut == 0 ? 0 : lefts[size_t(laidOut - 1)] + TabWidth(laidOut - 1);
}

int TTabStrip::TotalWidth() const
{
    if (count() == 0)
        return 0;
    LayOut(count() - 1);
    return lefts.back() + TabWidth(count() - 1);
}

// The tab's place as if the layout ran left to right, counted from the first tab in sight. Tabs
// scrolled off have a negative left: with lefts 0, 40, 100 and first at 1, tab 0 starts at -40.
QRect TTabStrip::LogicalTabRect(int index) const
{
    LayOut(index);
    const int origin = first < count() ? (LayOut(first), lefts[size_t(first)]) : 0;
    return QRect(lefts[size_t(index)] - origin, 0, TabWidth(index), height());
}

QRect TTabStrip::tabRect(int index) const
{
    if (index < 0 || index >= count())
        return {};
    // Right to left, the tabs run from the right edge.
    return QStyle::visualRect(layoutDirection(), rect(), LogicalTabRect(index));
}

int TTabStrip::tabAt(const QPoint &point) const
{
    const QPoint logical = QStyle::visualPos(layoutDirection(), rect(), point);
    if (count() == 0 || logical.y() < 0 || logical.y() >= height() || logical.x() < 0
        || logical.x() >= ShownWidth())
        return -1;
    // The search needs every left edge valid and ascending, and those not laid out yet are
    // placeholders. The tab hit is the last one starting at or before x: with lefts 0, 40, 100, x
    // = 40 finds tab 1. Beyond the end of the last tab the answer is -1.
    LayOut(count() - 1);
    const int x = logical.x() + lefts[size_t(first)];
    const auto after = std::upper_bound(lefts.begin(), lefts.end(), x);
    const int index = int(after - lefts.begin()) - 1;
    return index >= 0 && x < lefts[size_t(index)] + TabWidth(index) ? index : -1;
}

void TTabStrip::DrawShownTabs(QPainter &painter, const std::function<void(int index)> &draw) const
{
    // Keeps a tab that is only partly in sight from being drawn beneath the scroll buttons.
    painter.setClipRect(
        QStyle::visualRect(layoutDirection(), rect(), QRect(0, 0, ShownWidth(), height())));
    const int shown = ShownWidth();
    bool currentShown = false;
    // Stops at the first tab that starts past the shown part, so the ones after it are not
    // measured for drawing.
    for (int i = first; i < count() && LogicalTabRect(i).left() < shown; ++i) {
        if (i == currentIndex())
            currentShown = true;
        else
            draw(i);
    }
    // Drawn last, so that where the style lets tabs overlap the selected one lies on top of both
    // neighbours.
    if (currentShown)
        draw(currentIndex());
}

int TTabStrip::ShownWidth() const
{
    // The two buttons are squares as high as the strip: one 120 wide and 20 high leaves 80 for
    // tabs. isVisibleTo also gives the right answer while the strip itself is not on screen.
    return back->isVisibleTo(this) ? width() - 2 * height() : width();
}

void TTabStrip::MakeVisible(int index)
{
    // Whether the scroll buttons take room decides what is in sight.
    UpdateScrollButtons();
    if (index < first) {
        first = index;
    } else {
        // The first tab that lets this one end within the shown part.
        LayOut(index);
        // Example: lefts 0, 40, 100, widths 40, 60, 50, 80 shown, first at 0. For tab 2 the end is
        // 150 and wanted 70; the first left edge at or after 70 is 100, so tab 2 becomes the first
        // one.
        const int end = lefts[size_t(index)] + TabWidth(index);
        const int wanted = end - ShownWidth();
        if (wanted > lefts[size_t(first)]) {
            const auto from
                = std::lower_bound(lefts.begin() + first, lefts.begin() + index + 1, wanted);
            // A tab wider than the shown part has no such edge, and the search ends one past it.
            // The bound then makes that tab itself the first, so its beginning is in sight.
            first = qMin(index, int(from - lefts.begin()));
        }
    }
    // Called again because the buttons are enabled according to `first`, which may have changed.
    UpdateScrollButtons();
}

// Moves only what is in sight; the current tab stays chosen even when it is scrolled away.
void TTabStrip::Scroll(int step)
{
    first = qBound(0, first + step, qMax(0, count() - 1));
    UpdateScrollButtons();
    update();
}

void TTabStrip::UpdateScrollButtons()
{
    // Compared with the full width, not the part left beside the buttons, so the buttons cannot
    // cause the overflow that shows them.
    const bool overflow = TotalWidth() > width();
    // When everything fits there are no buttons to scroll back with, so the row must start at tab
    // 0.
    if (!overflow)
        first = 0;
    const int size = height();
    back->setGeometry(
        QStyle::visualRect(layoutDirection(), rect(), QRect(width() - 2 * size, 0, size, size)));
    forward->setGeometry(
        QStyle::visualRect(layoutDirection(), rect(), QRect(width() - size, 0, size, size)));
    const bool reversed = isRightToLeft();
    back->setArrowType(reversed ? Qt::RightArrow : Qt::LeftArrow);
    forward->setArrowType(reversed ? Qt::LeftArrow : Qt::RightArrow);
    back->setVisible(overflow);
    forward->setVisible(overflow);
    back->setEnabled(first > 0);
    forward->setEnabled(overflow && first < count() - 1);
}

void TTabStrip::changeEvent(QEvent *event)
{
    // Both change how wide a tab comes out, so all cached widths go. A new direction only mirrors
    // the same layout and needs no measuring.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        Remeasure();
    else if (event->type() == QEvent::LayoutDirectionChange)
        Relayout();
    QWidget::changeEvent(event);
}

void TTabStrip::resizeEvent(QResizeEvent *)
{
    Relayout();
}

void TTabStrip::keyPressEvent(QKeyEvent *event)
{
    // The arrows follow the screen, not the tab order: right to left, Left goes to the next tab. A
    // step past either end is refused by setCurrentIndex.
    const bool reversed = isRightToLeft();
    if (event->key() == Qt::Key_Left)
        setCurrentIndex(current + (reversed ? 1 : -1));
    else if (event->key() == Qt::Key_Right)
        setCurrentIndex(current + (reversed ? -1 : 1));
    else
        event->ignore();
}

void TTabStrip::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    setCurrentIndex(tabAt(event->position().toPoint()));
    event->accept();
}

// ---- TTabbedNotebook

// The notebook's tabs, measured and drawn as the style draws a tab bar's on top
// of a tab widget.
class TTabbedNotebook::Tabs : public TTabStrip
{
public:
    explicit Tabs(TTabbedNotebook *notebook) : TTabStrip(notebook), notebook(notebook)
    {
        // As a tab bar: reached with Tab, not taken by a click.
        setFocusPolicy(Qt::TabFocus);
    }

    int RowHeight() const
    {
        // Kept until Remeasure, since the row height depends on font and style and is asked for at
        // every layout of the notebook.
        if (rowHeight < 0)
            rowHeight = TabSize(QString()).height();
        return rowHeight;
    }

protected:
    void TabChosen(int index) override { notebook->TabChosen(index); }
    int MeasureTab(const QString &caption) const override { return TabSize(caption).width(); }
    void Remeasure() override
    {
        // Must be cleared before LayOutParts, which reads RowHeight for the new size of the row.
        rowHeight = -1;
        TTabStrip::Remeasure();
        notebook->LayOutParts();
    }

    // The wheel turns to the page before or after, as over a tab widget's tabs.
    void wheelEvent(QWheelEvent *event) override
    {
        if (!style()->styleHint(QStyle::SH_TabBar_AllowWheelScrolling, nullptr, this)) {
            event->ignore();
            return;
        }
        // Fine-grained wheels send part steps, which add up here: two turns of 60 make one step of
        // 120. One event turns at most one page, however far it went, and what is left over is
        // dropped.
        turned += event->angleDelta().y();
        const int steps = turned / QWheelEvent::DefaultDeltasPerStep;
        if (steps == 0)
            return;
        turned = 0;
        const int before = currentIndex();
        setCurrentIndex(before + (steps > 0 ? -1 : 1));
        // Nothing changed, at either end or after a refusal, so the event is left for the parent
        // to scroll with.
        if (currentIndex() == before)
            event->ignore();
    }

    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionTab shape;
        shape.shape = QTabBar::RoundedNorth;
        const int overlap = style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, &shape, this);
        // The base runs under the tabs only, as a tab bar is no wider than they are.
        const QRect bar = QStyle::visualRect(layoutDirection(), rect(),
                                             QRect(0, 0, qMin(TotalWidth(), width()), height()));
        QStyleOptionTabBarBase base;
        base.initFrom(this);
        base.shape = QTabBar::RoundedNorth;
        base.rect = QRect(bar.left(), height() - overlap, bar.width(), overlap);
        base.tabBarRect = bar;
        base.selectedTabRect = tabRect(currentIndex());
        // Drawn before the tabs, so that they cover the line where they overlap it.
        painter.drawPrimitive(QStyle::PE_FrameTabBarBase, base);

        DrawShownTabs(painter, [&](int index) {
            painter.drawControl(QStyle::CE_TabBarTab, TabOption(index));
        });
    }

private:
    QStyleOptionTab BasicOption(const QString &caption) const
    {
        QStyleOptionTab option;
        option.initFrom(this);
        // initFrom copies the state of the whole row, which would make every tab look focused or
        // hovered. TabOption gives the focus back to the selected tab alone.
        option.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
        option.shape = QTabBar::RoundedNorth;
        option.text = caption;
        option.features |= QStyleOptionTab::HasFrame;
        return option;
    }

    QSize TabSize(const QString &caption) const
    {
        const QStyleOptionTab option = BasicOption(caption);
        const int hframe = style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &option, this);
        const int vframe = style()->pixelMetric(QStyle::PM_TabBarTabVSpace, &option, this);
        const QFontMetrics metrics = fontMetrics();
        // The width is taken without the "&" that marks the shortcut letter. The height comes from
        // the font, not the caption, so one row height serves all tabs.
        const QSize contents(metrics.size(Qt::TextShowMnemonic, caption).width() + hframe,
                             metrics.height() + vframe);
        return style()->sizeFromContents(QStyle::CT_TabBarTab, &option, contents, this);
    }

    QStyleOptionTab TabOption(int index) const
    {
        QStyleOptionTab option = BasicOption(TabCaption(index));
        option.rect = tabRect(index);
        option.tabIndex = index;
        const int selected = currentIndex();
        if (index == selected) {
            option.state |= QStyle::State_Selected;
            if (hasFocus())
                option.state |= QStyle::State_HasFocus;
        }
        if (isActiveWindow())
            option.state |= QStyle::State_Active;
        // Styles draw the edge of a tab differently beside the selected one, so each tab is told
        // on which side that one lies, if on either.
        if (index > 0 && index - 1 == selected)
            option.selectedPosition = QStyleOptionTab::PreviousIsSelected;
        else if (index + 1 < count() && index + 1 == selected)
            option.selectedPosition = QStyleOptionTab::NextIsSelected;
        else
            option.selectedPosition = QStyleOptionTab::NotAdjacent;
        const bool beginning = index == 0, end = index == count() - 1;
        option.position = beginning && end ? QStyleOptionTab::OnlyOneTab
            : beginning                    ? QStyleOptionTab::Beginning
            : end                          ? QStyleOptionTab::End
                                           : QStyleOptionTab::Middle;
        return option;
    }

    TTabbedNotebook *notebook;
    mutable int rowHeight = -1;
    int turned = 0; // wheel turns short of a step
};

// The pages, one shown at a time. A stacked widget would do, but it moves each
// new page below its siblings, looking through all of them to find it; here the
// pages stay in the order they were added.
class TTabbedNotebook::PageStack : public QWidget
{
public:
    explicit PageStack(QWidget *parent) : QWidget(parent) {}

    int Count() const { return int(pages.size()); }
    int Current() const { return current; }
    TPage *Page(int index) const
    {
        return index >= 0 && index < Count() ? pages[size_t(index)] : nullptr;
    }

    void Add(const QString &caption)
    {
        auto *page = new TPage(caption, this);
        pages.push_back(page);
        if (current < 0) {
            current = 0;
            page->setGeometry(rect());
        } else {
            // Hidden pages are not kept at the stack's size: resizeEvent fits only the current
            // one, and Show fits the next before it appears.
            page->hide();
        }
    }

    void Show(int index)
    {
        if (index == current || !Page(index))
            return;
        TPage *previous = Page(current);
        TPage *next = Page(index);
        // Read before the old page is hidden, because Qt moves the focus elsewhere when the widget
        // that has it disappears.
        QWidget *focus = window()->focusWidget();
        const bool focusWasOnPage = focus && previous && previous->isAncestorOf(focus);
        // Holds back painting, so the two pages swap in one repaint with no empty stack in
        // between.
        setUpdatesEnabled(false);
        if (previous) {
            previous->clearFocus();
            previous->hide();
        }
        current = index;
        next->setGeometry(rect());
        next->show();
        // The focus moves along to the new page, as in a stacked widget.
        if (focusWasOnPage) {
            // A page visited before gets the focus back on the control that last had it. Otherwise
            // the focus chain is walked once round from the old control to the first one on the
            // new page that can be reached with Tab; if there is none, the page itself is focused.
            if (QWidget *remembered = next->focusWidget()) {
                remembered->setFocus();
            } else {
                QWidget *candidate = focus;
                while ((candidate = candidate->nextInFocusChain()) != focus) {
                    if ((candidate->focusPolicy() & Qt::TabFocus) == Qt::TabFocus
                        && !candidate->focusProxy() && candidate->isVisibleTo(next)
                        && candidate->isEnabled() && next->isAncestorOf(candidate)) {
                        candidate->setFocus();
                        break;
                    }
                }
                if (candidate == focus)
                    next->setFocus();
            }
        }
        setUpdatesEnabled(true);
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        if (TPage *page = Page(current))
            page->setGeometry(rect());
    }

private:
    std::vector<TPage *> pages; // children, deleted with this
    int current = -1;
};

class TTabbedNotebook::PageList : public TStrings
{
public:
    explicit PageList(TTabbedNotebook *notebook) : notebook(notebook) {}
    int Count() const override { return notebook->count(); }
    QString Get(int index) const override { return notebook->tabs->TabCaption(index); }
    void Put(int index, const QString &text) override
    {
        // The caption is held twice, by the page and by its tab, and both have to change together;
        // Get reads the tab's.
        notebook->Page(index)->SetCaption(text);
        notebook->tabs->SetTabCaption(index, text);
    }
    void Add(const QString &text) override
    {
        TTabbedNotebook &book = *notebook;
        // The page comes before the tab, so that no tab is ever without a page behind it.
        book.stack->Add(text);
        book.tabs->AddTab(text);
        // The first page is shown, as the notebook's index says without asking.
        if (book.pageIndex.Index() < 0)
            book.pageIndex.Adopt(0);
        // The tabs take room from the first one on.
        if (book.count() == 1)
            book.LayOutParts();
    }
    QWidget *Objects(int index) const override { return notebook->Page(index); }

    TTabbedNotebook *notebook;
};

TTabbedNotebook::TTabbedNotebook(QWidget *parent)
    : TControlOf(parent, Windowing::Windowed),
      pages(std::make_unique<PageList>(this)),
      tabs(new Tabs(this)),
      stack(new PageStack(this))
{
    // As a tab widget: the tabs take the focus for it.
    setFocusPolicy(Qt::TabFocus);
    // Focus given to the notebook goes to the tab row, whose arrow keys turn the pages.
    setFocusProxy(tabs);
    LayOutParts();
}

TTabbedNotebook::~TTabbedNotebook() = default;

TStrings &TTabbedNotebook::Pages()
{
    return *pages;
}

TPage *TTabbedNotebook::Page(int index) const
{
    return stack->Page(index);
}

int TTabbedNotebook::count() const
{
    return tabs->count();
}

int TTabbedNotebook::currentIndex() const
{
    return stack->Current();
}

TTabStrip *TTabbedNotebook::tabBar() const
{
    return tabs;
}

void TTabbedNotebook::SetTabFont(const QFont &font)
{
    tabs->setFont(font);
}

void TTabbedNotebook::SetPageIndex(int index)
{
    // Goes through the tabs, not straight to the stack: moving them calls TabChosen, where the
    // gate keeps quiet and the stack shows the page.
    if (index >= 0 && index < count())
        pageIndex.Request(this, index, OnChange, [this](int i) { tabs->setCurrentIndex(i); });
}

void TTabbedNotebook::setCurrentIndex(int index)
{
    // Works as a click on the tab would: the tabs move first and OnChange is asked afterwards.
    tabs->setCurrentIndex(index);
}

void TTabbedNotebook::TabChosen(int index)
{
    // A veto has put the tabs back by the time the gate returns.
    pageIndex.Shown(this, index, OnChange, [this](int i) { tabs->setCurrentIndex(i); });
    // Takes the tabs' index, not the argument, since after a refusal they differ. The page asked
    // for is then never shown, and Show does nothing because the old one is still current. This
    // also runs for changes the gate makes itself, which is how SetPageIndex turns the page.
    stack->Show(tabs->currentIndex());
}

QStyleOptionTabWidgetFrame TTabbedNotebook::FrameOption() const
{
    QStyleOptionTabWidgetFrame option;
    option.initFrom(this);
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    option.shape = QTabBar::RoundedNorth;
    // No corner widgets, which the style reads as sizes.
    option.leftCornerWidgetSize = option.rightCornerWidgetSize = QSize(0, 0);
    // The tab row spans the notebook; its tabs start at the leading edge.
    option.tabBarSize = QSize(width(), count() > 0 ? tabs->RowHeight() : 0);
    return option;
}

void TTabbedNotebook::LayOutParts()
{
    // One option serves both rectangles, so the tab row and the pages meet as the style expects.
    // With no tabs the row has height 0 and takes no room.
    const QStyleOptionTabWidgetFrame option = FrameOption();
    tabs->setGeometry(style()->subElementRect(QStyle::SE_TabWidgetTabBar, &option, this));
    stack->setGeometry(style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, this));
    update();
}

void TTabbedNotebook::resizeEvent(QResizeEvent *)
{
    LayOutParts();
}

void TTabbedNotebook::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::LayoutDirectionChange)
        LayOutParts();
    TControlOf::changeEvent(event);
}

void TTabbedNotebook::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionTabWidgetFrame option = FrameOption();
    // Must be worked out while option.rect is still the whole notebook; only afterwards is that
    // replaced by the pane to be drawn.
    const QRect pane = style()->subElementRect(QStyle::SE_TabWidgetTabPane, &option, this);
    option.tabBarRect = tabs->geometry();
    // The strip gives the rectangle in its own coordinates, while the frame is drawn in the
    // notebook's.
    option.selectedTabRect = tabs->tabRect(tabs->currentIndex()).translated(tabs->pos());
    option.rect = pane;
    painter.drawPrimitive(QStyle::PE_FrameTabWidget, option);
}

// Gets the keys that the tabs or a control on a page left unhandled. Ctrl with Tab or Page Down
// goes forward, Ctrl with Shift and Tab or with Page Up goes back, and both wrap around.
void TTabbedNotebook::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const bool control = event->modifiers() & Qt::ControlModifier;
    const bool cycle = key == Qt::Key_Tab || key == Qt::Key_Backtab;
    const bool turn = key == Qt::Key_PageUp || key == Qt::Key_PageDown;
    if (!control || !(cycle || turn) || count() < 2) {
        event->ignore();
        return;
    }
    int step = key == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier) ? -1 : 1;
    if (turn)
        step = key == Qt::Key_PageUp ? -1 : 1;
    // Adding the count keeps the left side of % from going negative: on page 0 of 3, a step of -1
    // gives (0 - 1 + 3) % 3 = 2, the last page.
    setCurrentIndex((currentIndex() + step + count()) % count());
}

// ---- TTabSet

class TTabSet::TabList : public TStrings
{
public:
    explicit TabList(TTabSet *tabSet) : tabSet(tabSet) {}
    int Count() const override { return tabSet->count(); }
    QString Get(int index) const override { return tabSet->TabCaption(index); }
    void Put(int index, const QString &text) override { tabSet->SetTabCaption(index, text); }
    void Add(const QString &text) override
    {
        tabSet->AddTab(text);
        // The first tab is selected, as the tab set's index says without asking.
        if (tabSet->tabIndex.Index() < 0)
            tabSet->tabIndex.Adopt(0);
    }

    TTabSet *tabSet;
};

TTabSet::TTabSet(QWidget *parent)
    : TControlOf(parent, Windowing::Windowed), tabs(std::make_unique<TabList>(this))
{}

TTabSet::~TTabSet() = default;

TStrings &TTabSet::Tabs()
{
    return *tabs;
}

void TTabSet::SetTabIndex(int index)
{
    // Here the control is its own strip, so the gate moves it directly; the TabChosen that follows
    // is ignored as the gate's own doing.
    if (index >= 0 && index < count())
        tabIndex.Request(this, index, OnChange, [this](int i) { setCurrentIndex(i); });
}

void TTabSet::TabChosen(int index)
{
    tabIndex.Shown(this, index, OnChange, [this](int i) { setCurrentIndex(i); });
}

int TTabSet::MeasureTab(const QString &caption) const
{
    // Tabs as wide as their captions, so a small tab set shows all of them.
    return fontMetrics().size(Qt::TextShowMnemonic, caption).width() + 16;
}

QSize TTabSet::sizeHint() const
{
    return {TotalWidth(), fontMetrics().height() + 6};
}

void TTabSet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPalette &colors = palette();
    painter.setPen(colors.color(QPalette::Shadow));
    painter.drawLine(0, 0, width() - 1, 0);
    const int textFlags = Qt::AlignCenter | MnemonicTextFlags(this);
    auto drawTab = [&](int index) {
        const QRect r = tabRect(index).adjusted(0, 0, -1, -1);
        const bool selected = index == currentIndex();
        // Tabs hang from the line along the top edge. The others start just below it and leave it
        // whole; the selected one starts on it, and the line in the base colour further down then
        // wipes it out there, joining the tab to what lies above.
        const int top = selected ? 0 : 1;
        const QPolygon outline({QPoint(r.left(), top), QPoint(r.left() + 4, r.bottom() - 1),
                                QPoint(r.right() - 4, r.bottom() - 1), QPoint(r.right(), top)});
        painter.setBrush(selected ? colors.base() : colors.button());
        painter.setPen(colors.color(QPalette::Shadow));
        painter.drawPolygon(outline);
        if (selected) {
            painter.setPen(colors.color(QPalette::Base));
            painter.drawLine(r.left() + 1, 0, r.right() - 1, 0);
        }
        painter.setPen(colors.color(QPalette::ButtonText));
        style()->drawItemText(&painter, r.adjusted(0, 0, 0, -2), textFlags, colors, isEnabled(),
                              TabCaption(index), QPalette::ButtonText);
        if (selected && hasFocus()) {
            painter.setPen(QPen(colors.color(QPalette::ButtonText), 1, Qt::DotLine));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(r.adjusted(5, 2, -5, -3));
        }
    };
    // Only the tabs in sight are measured and drawn.
    DrawShownTabs(painter, drawTab);
}

void TTabSet::keyPressEvent(QKeyEvent *event)
{
    TTabStrip::keyPressEvent(event);
    // Takes back the ignore of the strip, so no key that arrives here goes on to the parent. Ctrl
    // with Page Down, for one, does not turn the page of a notebook the tab set stands in.
    event->accept();
}

} // namespace vcl
