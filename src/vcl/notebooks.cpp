#include "vcl/notebooks.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyle>

namespace vcl {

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
    QString Get(int index) const override { return notebook->tabText(index); }
    void Put(int index, const QString &text) override
    {
        notebook->Page(index)->SetCaption(text);
        notebook->setTabText(index, text);
    }
    void Add(const QString &text) override
    {
        notebook->addTab(new TPage(text, notebook), text);
        if (notebook->pageIndex < 0)
            notebook->pageIndex = 0;
    }
    QWidget *Objects(int index) const override { return notebook->Page(index); }

    TTabbedNotebook *notebook;
};

TTabbedNotebook::TTabbedNotebook(QWidget *parent)
    : TControlOf(parent, Windowing::Windowed), pages(std::make_unique<PageList>(this))
{
    connect(this, &QTabWidget::currentChanged, this, [this](int index) { TabClicked(index); });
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
    if (index < 0 || index >= count() || index == pageIndex)
        return;
    bool allowChange = true;
    if (OnChange)
        OnChange(this, index, allowChange);
    if (!allowChange)
        return;
    pageIndex = index;
    applying = true;
    setCurrentIndex(index);
    applying = false;
}

void TTabbedNotebook::TabClicked(int index)
{
    // Qt has already switched when it tells us; PageIndex keeps the old index until
    // OnChange has allowed the change, and a veto switches the page back.
    if (applying || index < 0 || index == pageIndex)
        return;
    const int previous = pageIndex;
    bool allowChange = true;
    if (OnChange)
        OnChange(this, index, allowChange);
    applying = true;
    if (allowChange)
        pageIndex = index;
    else
        setCurrentIndex(previous);
    applying = false;
}

// ---- TTabSet

class TTabSet::TabList : public TStrings {
public:
    explicit TabList(TTabSet *tabSet) : tabSet(tabSet) {}
    int Count() const override { return tabSet->count(); }
    QString Get(int index) const override { return tabSet->tabText(index); }
    void Put(int index, const QString &text) override { tabSet->setTabText(index, text); }
    void Add(const QString &text) override
    {
        tabSet->applying = true;
        tabSet->addTab(text);
        tabSet->applying = false;
        if (tabSet->tabIndex < 0)
            tabSet->tabIndex = tabSet->currentIndex();
    }

    TTabSet *tabSet;
};

TTabSet::TTabSet(QWidget *parent)
    : TControlOf(parent, Windowing::Windowed), tabs(std::make_unique<TabList>(this))
{
    setShape(QTabBar::RoundedSouth);
    setDrawBase(false);
    setExpanding(false);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QTabBar::currentChanged, this, [this](int index) { TabChanged(index); });
}

TTabSet::~TTabSet() = default;

TStrings &TTabSet::Tabs()
{
    return *tabs;
}

void TTabSet::SetTabIndex(int index)
{
    if (index < 0 || index >= count() || index == tabIndex)
        return;
    bool allowChange = true;
    if (OnChange)
        OnChange(this, index, allowChange);
    if (!allowChange)
        return;
    tabIndex = index;
    applying = true;
    setCurrentIndex(index);
    applying = false;
}

void TTabSet::TabChanged(int index)
{
    if (applying || index < 0 || index == tabIndex)
        return;
    const int previous = tabIndex;
    bool allowChange = true;
    if (OnChange)
        OnChange(this, index, allowChange);
    applying = true;
    if (allowChange)
        tabIndex = index;
    else
        setCurrentIndex(previous);
    applying = false;
}

QSize TTabSet::tabSizeHint(int index) const
{
    const QSize size = fontMetrics().size(Qt::TextShowMnemonic, tabText(index));
    return {size.width() + 16, qMax(height(), size.height() + 6)};
}

void TTabSet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPalette &colors = palette();
    painter.setPen(colors.color(QPalette::Shadow));
    painter.drawLine(0, 0, width() - 1, 0);
    int textFlags = Qt::AlignCenter | Qt::TextShowMnemonic;
    if (!style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, this))
        textFlags |= Qt::TextHideMnemonic;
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
                              tabText(index), QPalette::ButtonText);
        if (selected && hasFocus()) {
            painter.setPen(QPen(colors.color(QPalette::ButtonText), 1, Qt::DotLine));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(r.adjusted(5, 2, -5, -3));
        }
    };
    for (int i = 0; i < count(); ++i) {
        if (i != currentIndex())
            drawTab(i);
    }
    if (currentIndex() >= 0)
        drawTab(currentIndex());
}

void TTabSet::keyPressEvent(QKeyEvent *event)
{
    QTabBar::keyPressEvent(event);
    event->accept();
}

} // namespace vcl
