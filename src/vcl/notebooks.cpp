#include "vcl/notebooks.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <algorithm>

namespace vcl {

// ---- TIndexGate

void TIndexGate::Request(QObject *sender, int newIndex, const TTabChangeEvent &onChange,
                         const std::function<void(int)> &show)
{
    if (newIndex == index)
        return;
    bool allowChange = true;
    if (onChange)
        onChange(sender, newIndex, allowChange);
    if (!allowChange)
        return;
    index = newIndex;
    Quietly([&] { show(newIndex); });
}

void TIndexGate::Shown(QObject *sender, int newIndex, const TTabChangeEvent &onChange,
                       const std::function<void(int)> &show)
{
    if (applying || newIndex < 0 || newIndex == index)
        return;
    const int previous = index;
    bool allowChange = true;
    if (onChange)
        onChange(sender, newIndex, allowChange);
    if (allowChange)
        index = newIndex;
    else
        Quietly([&] { show(previous); });
}

void TIndexGate::Quietly(const std::function<void()> &change)
{
    const bool wasApplying = applying;
    applying = true;
    change();
    applying = wasApplying;
}

// ---- TNotebook

class TNotebook::PageList : public TStrings {
public:
    explicit PageList(TNotebook *notebook) : notebook(notebook) {}
    int Count() const override { return notebook->count(); }
    QString Get(int index) const override { return notebook->Page(index)->Caption(); }
    void Put(int index, const QString &text) override { notebook->Page(index)->SetCaption(text); }
    void Add(const QString &text) override { notebook->addWidget(new TPage(text, notebook)); }
    QWidget *Objects(int index) const override { return notebook->Page(index); }

    TNotebook *notebook;
};

TNotebook::TNotebook(QWidget *parent)
    : TControlOf(parent, Windowing::Windowed), pages(std::make_unique<PageList>(this))
{
}

TNotebook::~TNotebook() = default;

TStrings &TNotebook::Pages()
{
    return *pages;
}

TPage *TNotebook::Page(int index) const
{
    return static_cast<TPage *>(widget(index));
}

void TNotebook::SetPageIndex(int index)
{
    if (index >= 0 && index < count())
        setCurrentIndex(index);
}

// ---- TTabbedNotebook

class TTabbedNotebook::PageList : public TStrings {
public:
    explicit PageList(TTabbedNotebook *notebook) : notebook(notebook) {}
    int Count() const override { return notebook->count(); }
    QString Get(int index) const override { return notebook->tabs->TabCaption(index); }
    void Put(int index, const QString &text) override
    {
        notebook->Page(index)->SetCaption(text);
        notebook->tabs->SetTabCaption(index, text);
    }
    void Add(const QString &text) override
    {
        notebook->pageIndex.Quietly([&] {
            const int index = notebook->addTab(new TPage(text, notebook), EscapeMnemonics(text));
            notebook->tabs->SetTabCaption(index, text);
        });
        if (notebook->pageIndex.Index() < 0)
            notebook->pageIndex.Adopt(notebook->currentIndex());
    }
    QWidget *Objects(int index) const override { return notebook->Page(index); }

    TTabbedNotebook *notebook;
};

TTabbedNotebook::TTabbedNotebook(QWidget *parent)
    : TControlOf(parent, Windowing::Windowed), pages(std::make_unique<PageList>(this)),
      tabs(new TMnemonicTabBar(this))
{
    setTabBar(tabs);
    connect(this, &QTabWidget::currentChanged, this, [this](int index) {
        pageIndex.Shown(this, index, OnChange, [this](int i) { setCurrentIndex(i); });
    });
}

TTabbedNotebook::~TTabbedNotebook() = default;

TStrings &TTabbedNotebook::Pages()
{
    return *pages;
}

TPage *TTabbedNotebook::Page(int index) const
{
    return static_cast<TPage *>(widget(index));
}

void TTabbedNotebook::SetPageIndex(int index)
{
    if (index >= 0 && index < count())
        pageIndex.Request(this, index, OnChange, [this](int i) { setCurrentIndex(i); });
}

// ---- TTabSet

class TTabSet::TabList : public TStrings {
public:
    explicit TabList(TTabSet *tabSet) : tabSet(tabSet) {}
    int Count() const override { return tabSet->count(); }
    QString Get(int index) const override { return tabSet->TabCaption(index); }
    void Put(int index, const QString &text) override { tabSet->SetTabCaption(index, text); }
    void Add(const QString &text) override
    {
        TTabSet &set = *tabSet;
        set.captions.append(text);
        set.widths.push_back(-1);
        set.lefts.push_back(0);
        // The first tab is selected, as the tab set's index says without asking.
        if (set.current < 0) {
            set.current = 0;
            set.tabIndex.Adopt(0);
        }
        set.MnemonicInserted(&set, set.count() - 1);
        set.Relayout();
    }

    TTabSet *tabSet;
};

TTabSet::TTabSet(QWidget *parent)
    : TControlOf(parent, Windowing::Windowed), tabs(std::make_unique<TabList>(this)),
      back(new QToolButton(this)), forward(new QToolButton(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    for (QToolButton *button : {back, forward}) {
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRepeat(true);
        button->hide();
    }
    back->setArrowType(Qt::LeftArrow);
    forward->setArrowType(Qt::RightArrow);
    back->setAccessibleName(QStringLiteral("Scroll Left"));
    forward->setAccessibleName(QStringLiteral("Scroll Right"));
    connect(back, &QToolButton::clicked, this, [this] { Scroll(-1); });
    connect(forward, &QToolButton::clicked, this, [this] { Scroll(1); });
}

TTabSet::~TTabSet() = default;

TStrings &TTabSet::Tabs()
{
    return *tabs;
}

void TTabSet::SetTabIndex(int index)
{
    if (index >= 0 && index < count())
        tabIndex.Request(this, index, OnChange, [this](int i) { setCurrentIndex(i); });
}

void TTabSet::setCurrentIndex(int index)
{
    if (index < 0 || index >= count() || index == current)
        return;
    current = index;
    MakeVisible(index);
    update();
    tabIndex.Shown(this, index, OnChange, [this](int i) { setCurrentIndex(i); });
}

void TTabSet::SetTabCaption(int index, const QString &caption)
{
    if (index < 0 || index >= count() || captions[index] == caption)
        return;
    captions[index] = caption;
    widths[size_t(index)] = -1;
    // Only the tabs after this one move.
    laidOut = qMin(laidOut, index + 1);
    MnemonicChanged(this, index);
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        event.setChild(index);
        QAccessible::updateAccessibility(&event);
    }
    Relayout();
}

void TTabSet::Relayout()
{
    // Qt merges these requests: one for any number of changes.
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
    update();
}

bool TTabSet::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest)
        UpdateScrollButtons();
    return TControlOf::event(event);
}

int TTabSet::TabWidth(int index) const
{
    int &width = widths[size_t(index)];
    if (width < 0)
        width = fontMetrics().size(Qt::TextShowMnemonic, captions[index]).width();
    return width + 16;
}

void TTabSet::LayOut(int last) const
{
    for (; laidOut <= last; ++laidOut)
        lefts[size_t(laidOut)] = laidOut == 0 ? 0 : lefts[size_t(laidOut - 1)] + TabWidth(laidOut - 1);
}

QRect TTabSet::LogicalTabRect(int index) const
{
    LayOut(index);
    const int origin = first < count() ? (LayOut(first), lefts[size_t(first)]) : 0;
    return QRect(lefts[size_t(index)] - origin, 0, TabWidth(index), height());
}

QRect TTabSet::tabRect(int index) const
{
    if (index < 0 || index >= count())
        return {};
    // Right to left, the tabs run from the right edge.
    return QStyle::visualRect(layoutDirection(), rect(), LogicalTabRect(index));
}

int TTabSet::tabAt(const QPoint &point) const
{
    const QPoint logical = QStyle::visualPos(layoutDirection(), rect(), point);
    if (count() == 0 || logical.y() < 0 || logical.y() >= height() || logical.x() < 0
        || logical.x() >= ShownWidth())
        return -1;
    LayOut(count() - 1);
    const int x = logical.x() + lefts[size_t(first)];
    const auto after = std::upper_bound(lefts.begin(), lefts.end(), x);
    const int index = int(after - lefts.begin()) - 1;
    return index >= 0 && x < lefts[size_t(index)] + TabWidth(index) ? index : -1;
}

int TTabSet::ShownWidth() const
{
    return back->isVisibleTo(this) ? width() - 2 * height() : width();
}

QSize TTabSet::sizeHint() const
{
    int total = 0;
    if (count() > 0) {
        LayOut(count() - 1);
        total = lefts.back() + TabWidth(count() - 1);
    }
    return {total, fontMetrics().height() + 6};
}

void TTabSet::MakeVisible(int index)
{
    // Whether the scroll buttons take room decides what is in sight.
    UpdateScrollButtons();
    if (index < first) {
        first = index;
    } else {
        // The first tab that lets this one end within the shown part.
        LayOut(index);
        const int end = lefts[size_t(index)] + TabWidth(index);
        const int wanted = end - ShownWidth();
        if (wanted > lefts[size_t(first)]) {
            const auto from = std::lower_bound(lefts.begin() + first, lefts.begin() + index + 1, wanted);
            first = qMin(index, int(from - lefts.begin()));
        }
    }
    UpdateScrollButtons();
}

void TTabSet::Scroll(int step)
{
    first = qBound(0, first + step, qMax(0, count() - 1));
    UpdateScrollButtons();
    update();
}

void TTabSet::UpdateScrollButtons()
{
    const bool overflow = sizeHint().width() > width();
    if (!overflow)
        first = 0;
    const int size = height();
    back->setGeometry(QStyle::visualRect(layoutDirection(), rect(), QRect(width() - 2 * size, 0, size, size)));
    forward->setGeometry(QStyle::visualRect(layoutDirection(), rect(), QRect(width() - size, 0, size, size)));
    const bool reversed = isRightToLeft();
    back->setArrowType(reversed ? Qt::RightArrow : Qt::LeftArrow);
    forward->setArrowType(reversed ? Qt::LeftArrow : Qt::RightArrow);
    back->setVisible(overflow);
    forward->setVisible(overflow);
    back->setEnabled(first > 0);
    forward->setEnabled(overflow && first < count() - 1);
}

void TTabSet::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        std::fill(widths.begin(), widths.end(), -1);
        laidOut = 0;
        Relayout();
    } else if (event->type() == QEvent::LayoutDirectionChange) {
        Relayout();
    }
    TControlOf::changeEvent(event);
}

void TTabSet::resizeEvent(QResizeEvent *)
{
    Relayout();
}

void TTabSet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPalette &colors = palette();
    painter.setPen(colors.color(QPalette::Shadow));
    painter.drawLine(0, 0, width() - 1, 0);
    painter.setClipRect(QStyle::visualRect(layoutDirection(), rect(), QRect(0, 0, ShownWidth(), height())));
    const int textFlags = Qt::AlignCenter | MnemonicTextFlags(this);
    // Unselected tabs first, so the selected one overlaps its neighbours.
    auto drawTab = [&](int index) {
        const QRect r = tabRect(index).adjusted(0, 0, -1, -1);
        const bool selected = index == currentIndex();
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
    const int shown = ShownWidth();
    bool currentShown = false;
    for (int i = first; i < count() && LogicalTabRect(i).left() < shown; ++i) {
        if (i == currentIndex())
            currentShown = true;
        else
            drawTab(i);
    }
    if (currentShown)
        drawTab(currentIndex());
}

void TTabSet::keyPressEvent(QKeyEvent *event)
{
    const bool reversed = isRightToLeft();
    if (event->key() == Qt::Key_Left)
        setCurrentIndex(current + (reversed ? 1 : -1));
    else if (event->key() == Qt::Key_Right)
        setCurrentIndex(current + (reversed ? -1 : 1));
    event->accept();
}

void TTabSet::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    setCurrentIndex(tabAt(event->position().toPoint()));
    event->accept();
}

} // namespace vcl
