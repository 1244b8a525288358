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
    style()->drawItemText(&painter, contentsRect(), int(alignment()) | MnemonicTextFlags(this),
                          palette(), isEnabled(), caption, foregroundRole());
}

bool TStaticTextBase::FocusNextControl()
{
    for (QWidget *widget = nextInFocusChain(); widget && widget != this;
         widget = widget->nextInFocusChain()) {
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

} // namespace vcl
