/*
 * Gives the form's basic controls their looks and behaviour on top of Qt widgets. Speed buttons
 * and group boxes keep the caption as written, pass Qt an escaped copy and then report the change,
 * while their painting uses the caption as written. Labels hold it directly and resize themselves
 * to fit. A button press, by mouse or key, arrives through Qt's clicked signal at Click, which
 * passes the modal result to the form before calling OnClick. Helpers build fonts, colour text and
 * find out what lies behind a control.
 */
#include "vcl/controls.h"
#include "vcl/accessibility.h"
#include "vcl/forms.h"
#include "vcl/notebooks.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace vcl {

namespace {

// No free scalable face claims the metrics of the classic Windows sans serif
// faces; Liberation Sans has Arial's metrics and stays crisp at any scale.
void InstallFontSubstitutes()
{
    // The static makes the lambda run once, on the first call, however many fonts are made
    // afterwards.
    static const bool installed = [] {
        QFont::insertSubstitution(QStringLiteral("MS Sans Serif"),
                                  QStringLiteral("Liberation Sans"));
        QFont::insertSubstitution(QStringLiteral("System"), QStringLiteral("Liberation Sans"));
        QFont::insertSubstitution(QStringLiteral("arial"), QStringLiteral("Liberation Sans"));
        return true;
    }();
    (void)installed;
}

// An etched frame whose top runs through the middle of the caption line, and the
// caption on a gap in it.
void PaintGroupFrame(QGroupBox *box, const QString &caption)
{
    QPainter painter(box);
    const QFontMetrics metrics = box->fontMetrics();
    const QPalette &colors = box->palette();
    // In a box 100 wide the dark outline covers x 0 to 98 and the light one 1 to 99, since
    // drawRect reaches one pixel past the width it is given. The extra pixel taken off here keeps
    // both inside the widget.
    const QRect frame = box->rect().adjusted(0, metrics.height() / 2, -1, -1);
    painter.setPen(colors.color(QPalette::Dark));
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    painter.setPen(colors.color(QPalette::Light));
    painter.drawRect(frame.adjusted(1, 1, 0, 0));
    if (caption.isEmpty())
        return;
    const QSize size = metrics.size(Qt::TextShowMnemonic, caption);
    // The gap starts 8 pixels in and is cut off 8 pixels before the right edge, so a long caption
    // leaves both corners of the frame standing: 84 pixels at most in a box 100 wide.
    const QRect titleRect(8, 0, qMin(size.width() + 2, box->width() - 16), metrics.height());
    painter.fillRect(titleRect, colors.color(box->backgroundRole()));
    box->style()->drawItemText(&painter, titleRect,
                               Qt::AlignLeft | Qt::AlignTop | MnemonicTextFlags(box), colors,
                               box->isEnabled(), caption, QPalette::WindowText);
}

} // namespace

// Climbs from the control through its parents until a page or window supplies the background. The
// answer is true only if nothing lower in the stacking order overlaps the control on the way and
// that brush is opaque. The brush means something only when the result is true.
bool OnPlainBackground(const QWidget *control, QBrush &brush)
{
    QRect area = control->geometry(); // in the coordinates of `level`'s parent
    for (const QWidget *level = control; !level->isWindow();) {
        const QWidget *container = level->parentWidget();
        if (!container)
            return false;
        // Qt keeps children in stacking order, lowest first, so the siblings ahead of this level
        // are the ones beneath it and the search can stop on reaching it.
        for (const QObject *child : container->children()) {
            if (child == level)
                break;
            const auto *below = qobject_cast<const QWidget *>(child);
            if (below && !below->isWindow() && !below->isHidden()
                && below->geometry().intersects(area))
                return false;
        }
        if (const auto *box = qobject_cast<const QGroupBox *>(container)) {
            // Inside the frame's lines and below the caption line; the box
            // fills nothing, so what shows is further down.
            if (!dynamic_cast<const TGroupBoxBase *>(box)
                || !box->rect().adjusted(2, box->fontMetrics().height(), -2, -2).contains(area))
                return false;
        } else if (dynamic_cast<const TPage *>(container) || container->isWindow()) {
            brush = container->palette().brush(container->backgroundRole());
            return brush.isOpaque();
        } else if (!qobject_cast<const QStackedWidget *>(container)
                   || container->autoFillBackground()) {
            return false;
        }
        // Moves the area into the next parent's coordinates: a control at (10, 20) in a box at
        // (30, 40) is compared at (40, 60) one level up.
        area.translate(container->pos());
        level = container;
    }
    // Reached, for one, when the control is itself a window, as the loop then never starts.
    return false;
}

QFont MakeFont(const QString &family, int height, bool bold)
{
    InstallFontSubstitutes();
    QFont font(family);
    // The sign is dropped, so -11 and 11 both ask for 11 pixels.
    font.setPixelSize(height < 0 ? -height : height);
    font.setBold(bold);
    // The grid and canvas measure raw strings; kerning would make a caption's
    // width depend on its neighbours.
    font.setKerning(false);
    return font;
}

void SetFontColor(QWidget *control, const QColor &color)
{
    QPalette colors = control->palette();
    // The disabled group is left out, so a disabled control keeps the greyed colours of its
    // palette.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        for (QPalette::ColorRole role :
             {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
            colors.setColor(group, role, color);
    }
    control->setPalette(colors);
}

// ---- TLabel

TLabel::TLabel(QWidget *parent) : TControlOf(parent, Windowing::NonWindowed)
{
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextFormat(Qt::PlainText);
    SetTransparent(false);
}

void TLabel::SetCaption(const QString &caption)
{
    if (caption == text())
        return;
    // The text must be in place before AdjustBounds, which measures what text() returns.
    setText(caption);
    AdjustBounds();
    update();
}

void TLabel::SetAlignment(TAlignment alignment)
{
    switch (alignment) {
    case TAlignment::LeftJustify: setAlignment(Qt::AlignLeft | Qt::AlignTop); break;
    case TAlignment::Center: setAlignment(Qt::AlignHCenter | Qt::AlignTop); break;
    case TAlignment::RightJustify: setAlignment(Qt::AlignRight | Qt::AlignTop); break;
    }
}

void TLabel::SetTransparent(bool transparent)
{
    setAutoFillBackground(!transparent);
}

void TLabel::SetAutoSize(bool on)
{
    autoSize = on;
    AdjustBounds();
}

void TLabel::AdjustBounds()
{
    if (!autoSize)
        return;
    // The drawn size: "&" markers take no room, "&&" shows one "&".
    const QSize size = fontMetrics().size(Qt::TextShowMnemonic, text());
    // Keeps the label at least one line high, whatever height the text itself measures.
    const int height = qMax(size.height(), fontMetrics().height());
    QRect bounds = geometry();
    // A right-aligned label grows to the left. With left 10 and width 50, right() is 59; a new
    // text 30 wide sets left to 59 + 1 - 30 = 30, and the right edge stays put. The other
    // alignments keep their left edge.
    if (alignment() & Qt::AlignRight)
        bounds.setLeft(bounds.right() + 1 - size.width());
    else
        bounds.setWidth(size.width());
    bounds.setHeight(height);
    setGeometry(bounds);
}

void TLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()) | MnemonicTextFlags(this),
                          palette(), isEnabled(), text(), foregroundRole());
}

void TLabel::changeEvent(QEvent *event)
{
    // A new font changes the measured size though the text is the same, so the bounds are worked
    // out again.
    if (event->type() == QEvent::FontChange)
        AdjustBounds();
    QLabel::changeEvent(event);
}

// ---- TButton

TButton::TButton(QWidget *parent) : TControlOf(parent, Windowing::Windowed)
{
    // Qt would make the first such button of a dialog its default, and every
    // focused one the default for the time it has the focus; only a button the
    // form defines as default is one.
    setAutoDefault(false);
    // Every press, including the click() made for Enter, comes through this one connection, so
    // Click runs once for each.
    connect(this, &QPushButton::clicked, this, [this] { Click(); });
}

void TButton::SetDefault(bool isDefault)
{
    setDefault(isDefault);
}

void TButton::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the numeric pad carries the keypad modifier, which is masked out so that it counts
    // as plain Enter. With Ctrl, Shift or Alt held, the key goes on to the base class.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        click();
        return;
    }
    TControlOf::keyPressEvent(event);
}

void TButton::Click()
{
    // The form gets its result first, so it is already set when OnClick runs. In a window that is
    // not a TForm this step does nothing and OnClick is still called.
    if (modalResult != mrNone) {
        if (auto *form = dynamic_cast<TForm *>(window()))
            form->SetModalResult(modalResult);
    }
    if (OnClick)
        OnClick(this);
}

// ---- TBitBtn

void TBitBtn::SetKind(Kind newKind)
{
    kind = newKind;
    // The preset kinds overwrite caption and modal result, so a form wanting others must set them
    // after the kind. Custom changes nothing, not even what an earlier kind has set.
    switch (kind) {
    case Kind::Custom: break;
    case Kind::OK:
        SetCaption(QStringLiteral("OK"));
        SetDefault(true);
        SetModalResult(mrOk);
        break;
    case Kind::Cancel:
        SetCaption(QStringLiteral("Abbruch"));
        SetCancel(true);
        SetModalResult(mrCancel);
        break;
    }
}

void TBitBtn::SetGlyph(const QPixmap &newGlyph, int count)
{
    glyph = newGlyph;
    // Forgets a drawing function still waiting to run; otherwise Glyph would replace the new
    // picture with that function's result.
    drawGlyph = nullptr;
    numGlyphs = qMax(1, count);
    update();
}

// Stores only the function, so the picture is not drawn until Glyph is first asked for it, usually
// when painting.
void TBitBtn::SetGlyph(QPixmap (*draw)(), int count)
{
    glyph = QPixmap();
    drawGlyph = draw;
    // At least one, because paintEvent divides the strip's width by this number.
    numGlyphs = qMax(1, count);
    update();
}

const QPixmap &TBitBtn::Glyph() const
{
    if (drawGlyph) {
        glyph = drawGlyph();
        // Cleared after the first call, so later paints reuse the stored picture.
        drawGlyph = nullptr;
    }
    return glyph;
}

void TBitBtn::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The caption is saved before the option is emptied, as it is painted separately below, next
    // to the glyph.
    const QString caption = option.text;
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButtonBevel, option);

    // A pressed button shifts its face like the platform's own buttons do.
    const int shift = isDown() ? 1 : 0;
    int textLeft = 0;
    const QPixmap &strip = Glyph();
    if (!strip.isNull()) {
        const int imageWidth = strip.width() / numGlyphs;
        // A strip 32 wide with two pictures gives 16 each; a disabled button takes the second,
        // starting at x = 16. With a single picture it is used in both states.
        const int imageIndex = (!isEnabled() && numGlyphs > 1) ? 1 : 0;
        const int top = (height() - strip.height()) / 2;
        painter.drawPixmap(GlyphMargin + shift, top + shift, strip, imageIndex * imageWidth, 0,
                           imageWidth, strip.height());
        textLeft = GlyphMargin + imageWidth;
    }
    // The caption is centred in the space right of the glyph, not across the whole button.
    const QRect textRect
        = QRect(textLeft, 0, width() - textLeft, height()).translated(shift, shift);
    style()->drawItemText(&painter, textRect, Qt::AlignCenter | MnemonicTextFlags(this), palette(),
                          isEnabled(), caption, QPalette::ButtonText);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(4, 4, -4, -4);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

// ---- TSpeedButton

TSpeedButton::TSpeedButton(QWidget *parent) : TControlOf(parent, Windowing::NonWindowed)
{
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    connect(this, &QToolButton::clicked, this, [this] {
        if (OnClick)
            OnClick(this);
    });
}

void TSpeedButton::SetGlyph(const QPixmap &glyph)
{
    setIcon(QIcon(glyph));
    setIconSize(glyph.size());
}

void TSpeedButton::SetCaption(const QString &text)
{
    if (text == caption)
        return;
    // Stored before MnemonicChanged is called, so that anyone asking for the caption in response
    // gets the new one.
    caption = text;
    setText(EscapeMnemonics(text));
    MnemonicChanged(this, 0);
    // The choice depends on the icon held at this moment, so a glyph meant to stand beside the
    // text has to be set before the caption.
    setToolButtonStyle(caption.isEmpty()     ? Qt::ToolButtonIconOnly
                           : icon().isNull() ? Qt::ToolButtonTextOnly
                                             : Qt::ToolButtonTextBesideIcon);
}

void TSpeedButton::initStyleOption(QStyleOptionToolButton *option) const
{
    QToolButton::initStyleOption(option);
    // Qt filled in the escaped text; painting needs the caption as written, or a marker would show
    // up as a plain "&".
    option->text = caption;
}

// ---- TBevel

TBevel::TBevel(QWidget *parent) : TControlOf(parent, Windowing::NonWindowed)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TBevel::SetStyle(Style newStyle)
{
    style = newStyle;
    update();
}

void TBevel::paintEvent(QPaintEvent *)
{
    // A box frame: dark on the shadowed edges, light on the lit ones.
    QPainter painter(this);
    const QColor shadow = palette().color(QPalette::Dark);
    const QColor light = palette().color(QPalette::Light);
    const QColor topLeft = style == Style::Lowered ? shadow : light;
    const QColor bottomRight = style == Style::Lowered ? light : shadow;
    const QRect r = rect();
    painter.setPen(topLeft);
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    // Drawn second, so the bottom-left and top-right corner pixels take this colour.
    painter.setPen(bottomRight);
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
}

// ---- TShape

TShape::TShape(QWidget *parent) : TControlOf(parent, Windowing::NonWindowed)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TShape::SetColors(const QColor &newFill, const QColor &newOutline)
{
    fill = newFill;
    outline = newOutline;
    update();
}

void TShape::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(outline);
    painter.setBrush(fill);
    // One less each way, because the pen's line falls one pixel beyond the given size: 39 wide
    // paints x 0 to 39 in a shape 40 wide.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---- TGroupBoxBase

void TGroupBoxBase::SetMnemonicCaption(const QString &text)
{
    if (text == caption)
        return;
    caption = text;
    setTitle(EscapeMnemonics(text));
    MnemonicChanged(this, 0);
    update();
}

void TGroupBoxBase::paintEvent(QPaintEvent *)
{
    PaintGroupFrame(this, caption);
}

// Returns false, leaving the focus where it was, when the box holds nothing that can take it.
bool TGroupBoxBase::FocusFirstControl()
{
    // The checked radio button if there is one, else the first control that
    // takes the focus, in focus order. The box's own controls say what to look
    // for, so the walk along the focus chain ends where it is found rather than
    // going round the whole form.
    auto takesFocus = [](const QWidget *widget) {
        // A control that takes the focus only by mouse click does not count, nor does one that is
        // hidden, for example on a page not showing.
        return (widget->focusPolicy() & Qt::TabFocus) && widget->isVisible() && widget->isEnabled();
    };
    auto checkedRadio = [](const QWidget *widget) {
        const auto *radio = qobject_cast<const QRadioButton *>(widget);
        return radio && radio->isChecked();
    };
    int candidates = 0;
    bool anyChecked = false;
    for (const QWidget *widget : findChildren<QWidget *>()) {
        if (takesFocus(widget)) {
            ++candidates;
            anyChecked = anyChecked || checkedRadio(widget);
        }
    }
    QWidget *first = nullptr;
    // The walk ends once every candidate has been met, or on coming back round to the box.
    for (QWidget *widget = nextInFocusChain(); candidates > 0 && widget && widget != this;
         widget = widget->nextInFocusChain()) {
        // The chain may lead through controls outside the box, which must neither be chosen nor
        // lower the count.
        if (!isAncestorOf(widget) || !takesFocus(widget))
            continue;
        --candidates;
        if (!first)
            first = widget;
        // With three candidates and the third a checked radio button, the first is remembered and
        // then replaced by the third. With none checked, the first one met ends the walk.
        if (!anyChecked || checkedRadio(widget)) {
            first = widget;
            break;
        }
    }
    if (!first)
        return false;
    first->setFocus(Qt::ShortcutFocusReason);
    return true;
}

// ---- TRadioGroup

int TRadioGroup::ItemIndex() const
{
    const auto &buttons = Buttons();
    for (int i = 0; i < int(buttons.size()); ++i) {
        if (buttons[i]->isChecked())
            return i;
    }
    return -1;
}

void TRadioGroup::SetItemIndex(int index)
{
    // An index outside the list, -1 included, leaves the present choice as it is.
    if (index >= 0 && index < int(Buttons().size()))
        Buttons()[index]->setChecked(true);
}

} // namespace vcl
