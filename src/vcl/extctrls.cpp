#include "vcl/extctrls.h"

#include <QPainter>
#include <QStyle>

namespace vcl {

TPanel::TPanel(QWidget *parent) : TControlOf(parent, Windowing::Windowed)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setAutoFillBackground(true);
}

void TPanel::SetCaption(const QString &text)
{
    if (text == caption)
        return;
    caption = text;
    setAccessibleName(text);
    update();
}

void TPanel::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.drawText(contentsRect(), Qt::AlignCenter, caption);
}

TStandIn::TStandIn(QWidget *parent, Windowing windowing, const QString &className)
    : TControlOf(parent, windowing), className(className)
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    // A screen reader tells what stands here, as the frame's text does.
    setAccessibleDescription(className);
    QPalette faint = palette();
    faint.setColor(QPalette::WindowText, palette().color(QPalette::Mid));
    setPalette(faint);
}

void TStandIn::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    QFont small = font();
    small.setPixelSize(qMax(8, qMin(11, height() - 2)));
    painter.setFont(small);
    painter.drawText(contentsRect().adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignTop,
                     objectName() + QLatin1String(": ") + className);
}

TStaticTextBase::TStaticTextBase(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TStaticTextBase::SetMnemonicCaption(const QString &text)
{
    if (text == caption)
        return;
    caption = text;
    setText(EscapeMnemonics(text));
    MnemonicChanged(this, 0);
    update();
}

void TStaticTextBase::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()) | MnemonicTextFlags(this), palette(),
                          isEnabled(), caption, foregroundRole());
}

bool TStaticTextBase::FocusNextControl()
{
    for (QWidget *widget = nextInFocusChain(); widget && widget != this; widget = widget->nextInFocusChain()) {
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisible() && widget->isEnabled()) {
            widget->setFocus(Qt::ShortcutFocusReason);
            return true;
        }
    }
    return false;
}

TToggleBox::TToggleBox(QWidget *parent) : TControlOf(parent, Windowing::Windowed)
{
    setCheckable(true);
    // Enter presses a dialog's default button; a toggle box never is one.
    setAutoDefault(false);
}

class TCheckGroup::ItemList : public TStrings {
public:
    explicit ItemList(TCheckGroup *group) : group(group) {}
    int Count() const override { return int(boxes.size()); }
    QString Get(int index) const override { return boxes.at(index)->MnemonicCaption(); }
    void Put(int index, const QString &text) override { boxes.at(index)->SetMnemonicCaption(text); }
    void Add(const QString &text) override
    {
        auto *box = new TMnemonicButton<QCheckBox>(group);
        box->SetMnemonicCaption(text);
        boxes.push_back(box);
        // Placed all at once when the group is shown or resized, so adding
        // many entries stays linear.
        if (group->isVisible())
            group->ArrangeBoxes();
    }

    TCheckGroup *group;
    std::vector<TMnemonicButton<QCheckBox> *> boxes;
};

TCheckGroup::TCheckGroup(QWidget *parent)
    : TControlOf(parent, Windowing::Windowed), items(std::make_unique<ItemList>(this))
{
}

TCheckGroup::~TCheckGroup() = default;

TStrings &TCheckGroup::Items()
{
    return *items;
}

void TCheckGroup::resizeEvent(QResizeEvent *)
{
    ArrangeBoxes();
}

void TCheckGroup::showEvent(QShowEvent *)
{
    ArrangeBoxes();
}

void TCheckGroup::ArrangeBoxes()
{
    const int count = items->Count();
    if (count == 0)
        return;
    const int top = fontMetrics().height();
    const int rowHeight = qMax(1, (height() - top - 4) / count);
    for (int i = 0; i < count; ++i)
        items->boxes[i]->setGeometry(8, top + i * rowHeight, width() - 12, rowHeight);
}

} // namespace vcl
