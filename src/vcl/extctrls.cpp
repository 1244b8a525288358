/*
 * Draws or sets up four controls on top of Qt widgets: a bevelled panel, a framed placeholder
 * naming a class, a static text with a shortcut letter, and a toggle button. The panel and the
 * static text keep their caption in a member, and their paint handlers draw from it. Setters
 * therefore store the new state first and then ask for a repaint. For the panel, the contents
 * margins must match what its paint handler draws.
 */
#include "vcl/extctrls.h"

#include <QPainter>
#include <QStyle>

namespace vcl {

TPanel::TPanel(QWidget *parent) : TControlOf(parent, Windowing::Windowed)
{
    setFrameStyle(QFrame::NoFrame);
    setAutoFillBackground(true);
    // Runs the members' starting values through the setter, so the margins fit them from the
    // start.
    SetBevels(outer, inner, bevelWidth, singleBorder);
}

void TPanel::SetBevels(Bevel newOuter, Bevel newInner, int width, bool single)
{
    outer = newOuter;
    inner = newInner;
    bevelWidth = qBound(0, width, 100);
    singleBorder = single;
    // The client area lies inside the border and both bevels, as children and
    // the caption expect.
    const int frame = (single ? 1 : 0) + (outer != Bevel::None ? bevelWidth : 0)
        + (inner != Bevel::None ? bevelWidth : 0);
    // A single border with a raised outer bevel, no inner one and width 2 gives 1 + 2 + 0 = 3
    // pixels per side. Bevel::Space counts towards this too.
    setContentsMargins(frame, frame, frame, frame);
    update();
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
    QRect edge = rect();
    if (singleBorder) {
        painter.setPen(palette().color(QPalette::Shadow));
        // A one-pixel pen draws a rectangle one pixel wider and higher than its size, hence the
        // -1.
        painter.drawRect(edge.adjusted(0, 0, -1, -1));
        edge.adjust(1, 1, -1, -1);
    }
    // Each ring shrinks edge, so the inner bevel starts where the outer one ended.
    for (const Bevel bevel : {outer, inner}) {
        if (bevel == Bevel::None)
            continue;
        const QColor light = palette().color(QPalette::Light);
        const QColor dark = palette().color(QPalette::Dark);
        for (int i = 0; i < bevelWidth && edge.width() > 1 && edge.height() > 1; ++i) {
            // A Space bevel draws nothing but still moves edge inward.
            if (bevel != Bevel::Space) {
                painter.setPen(bevel == Bevel::Raised ? light : dark);
                painter.drawLine(edge.topLeft(), edge.topRight());
                painter.drawLine(edge.topLeft(), edge.bottomLeft());
                painter.setPen(bevel == Bevel::Raised ? dark : light);
                painter.drawLine(edge.bottomLeft(), edge.bottomRight());
                painter.drawLine(edge.topRight(), edge.bottomRight());
            }
            edge.adjust(1, 1, -1, -1);
        }
    }
    painter.drawText(contentsRect(), Qt::AlignCenter, caption);
}

TStandIn::TStandIn(QWidget *parent, Windowing windowing, const QString &className)
    : TControlOf(parent, windowing), className(className)
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    // A screen reader tells what stands here, as the frame's text does.
    setAccessibleDescription(className);
    QPalette faint = palette();
    // The plain frame and the text both use WindowText, so this one colour fades both.
    faint.setColor(QPalette::WindowText, palette().color(QPalette::Mid));
    setPalette(faint);
}

void TStandIn::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    QFont small = font();
    // Height 40 gives 11 pixels, height 11 gives 9, height 6 gives 8.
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

// The focus chain is a ring, so the walk ends on returning to this widget, with false if nothing
// could take the focus.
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
