#include "vcl/notebooks.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyle>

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
        tabSet->tabIndex.Quietly([&] {
            const int index = tabSet->addTab(EscapeMnemonics(text));
            tabSet->SetTabCaption(index, text);
        });
        if (tabSet->tabIndex.Index() < 0)
            tabSet->tabIndex.Adopt(tabSet->currentIndex());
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
    connect(this, &QTabBar::currentChanged, this, [this](int index) {
        tabIndex.Shown(this, index, OnChange, [this](int i) { setCurrentIndex(i); });
    });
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

QSize TTabSet::tabSizeHint(int index) const
{
    const QSize size = fontMetrics().size(Qt::TextShowMnemonic, TabCaption(index));
    return {size.width() + 16, qMax(height(), size.height() + 6)};
}

void TTabSet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPalette &colors = palette();
    painter.setPen(colors.color(QPalette::Shadow));
    painter.drawLine(0, 0, width() - 1, 0);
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
