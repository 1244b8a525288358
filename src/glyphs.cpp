#include "glyphs.h"

#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>
#include <numbers>

namespace glyphs {
namespace {

// Each half of a bit-button strip is this wide; most glyphs are square.
constexpr int kHalf = 18;

QImage blankImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Small glyphs read best with hard pixel edges. The half-pixel shift puts
// integer coordinates on pixel centres, so a one-pixel line covers exactly
// one row or column instead of straddling two.
void beginCrisp(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.translate(0.5, 0.5);
}

QPen strokePen(const QColor &color, qreal width)
{
    return QPen(color, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
}

// Strokes every polyline wide in the rim colour first and only then narrower
// in the body colour, so crossing strokes merge into one shape with a single
// dark rim around the union.
void rimmedStrokes(QPainter &painter, const QList<QPolygonF> &lines, const QColor &rim,
                   const QColor &body, qreal bodyWidth)
{
    painter.setBrush(Qt::NoBrush);
    painter.setPen(strokePen(rim, bodyWidth + 2));
    for (const QPolygonF &line : lines)
        painter.drawPolyline(line);
    painter.setPen(strokePen(body, bodyWidth));
    for (const QPolygonF &line : lines)
        painter.drawPolyline(line);
}

// Disabled look of old bit buttons: the glyph's silhouette engraved into the
// button face, a white copy one pixel down-right under a grey copy. Light
// pixels (highlights, white fills, light panels) stay out of the silhouette so
// the greyed image keeps some of the shape's inner structure rather than
// turning into a solid blob.
QImage greyedFrom(const QImage &normal)
{
    const QImage source = normal.convertToFormat(QImage::Format_ARGB32);
    QImage greyed = blankImage(source.width(), source.height());
    const auto inSilhouette = [&source](int x, int y) {
        const QRgb pixel = source.pixel(x, y);
        return qAlpha(pixel) >= 128 && qGray(pixel) < 160;
    };
    const QRgb highlight = qRgb(255, 255, 255);
    const QRgb shadow = qRgb(128, 128, 128);
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            if (x + 1 < source.width() && y + 1 < source.height() && inSilhouette(x, y))
                greyed.setPixel(x + 1, y + 1, highlight);
        }
    }
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            if (inSilhouette(x, y))
                greyed.setPixel(x, y, shadow);
        }
    }
    return greyed;
}

QPixmap twoImageStrip(const QImage &normal)
{
    QImage strip = blankImage(normal.width() * 2, normal.height());
    QPainter painter(&strip);
    painter.drawImage(0, 0, normal);
    painter.drawImage(normal.width(), 0, greyedFrom(normal));
    painter.end();
    return QPixmap::fromImage(strip);
}

// Single-stroke ampersand in a 20 x 20 box, shared by the ampersand glyph and
// the application icon (and traced the same way in data/quellmar.svg).
// Starts at the tail, climbs to the small upper loop, crosses down into the
// large bowl and ends on the short right arm.
QPainterPath ampersandStroke()
{
    QPainterPath path(QPointF(19, 19));
    path.lineTo(7, 8);
    path.cubicTo(4, 5, 6, 1, 9, 1);
    path.cubicTo(12, 1, 14, 4, 11, 7);
    path.lineTo(5, 12);
    path.cubicTo(2, 15, 4, 19, 8, 19);
    path.cubicTo(12, 19, 16, 16, 18, 10);
    return path;
}

QImage drawOk()
{
    QImage image = blankImage(kHalf, kHalf);
    QPainter painter(&image);
    beginCrisp(painter);
    rimmedStrokes(painter, {QPolygonF({{3, 9}, {7, 13}, {14, 4}})}, QColor(0, 88, 0),
                  QColor(0, 168, 0), 3);
    return image;
}

QImage drawCancel()
{
    QImage image = blankImage(kHalf, kHalf);
    QPainter painter(&image);
    beginCrisp(painter);
    rimmedStrokes(painter, {QPolygonF({{4, 4}, {13, 13}}), QPolygonF({{13, 4}, {4, 13}})},
                  QColor(128, 0, 0), QColor(224, 0, 0), 3);
    return image;
}

QImage drawCheckMark()
{
    // One row taller than the others; the long arm uses the extra height.
    QImage image = blankImage(kHalf, kHalf + 1);
    QPainter painter(&image);
    beginCrisp(painter);
    rimmedStrokes(painter, {QPolygonF({{3, 11}, {7, 15}, {15, 3}})}, QColor(0, 128, 0),
                  QColor(48, 200, 48), 2);
    return image;
}

QImage drawProhibition()
{
    QImage image = blankImage(kHalf, kHalf);
    QPainter painter(&image);
    beginCrisp(painter);
    const QRectF ring(2, 2, 13, 13);
    // White inside, as on a road sign, so the bar reads on any button face.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(ring);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(strokePen(QColor(208, 0, 0), 3));
    painter.drawEllipse(ring);
    painter.drawLine(QPointF(5, 5), QPointF(12, 12));
    return image;
}

// Point on a circle at a screen angle in degrees (0 = right, 90 = up).
QPointF onCircle(const QPointF &centre, qreal radius, qreal degrees)
{
    const qreal radians = degrees * std::numbers::pi / 180.0;
    return centre + QPointF(radius * std::cos(radians), -radius * std::sin(radians));
}

// Clockwise arc from one angle to another with an arrowhead at the end.
void arrowArc(QPainter &painter, const QPointF &centre, qreal radius, qreal fromDegrees,
              qreal toDegrees, const QColor &color)
{
    QPolygonF arc;
    for (qreal a = fromDegrees; a >= toDegrees; a -= 10)
        arc << onCircle(centre, radius, a);
    arc << onCircle(centre, radius, toDegrees);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(strokePen(color, 2));
    painter.drawPolyline(arc);

    const qreal radians = toDegrees * std::numbers::pi / 180.0;
    const QPointF heading(std::sin(radians), std::cos(radians)); // clockwise on screen
    const QPointF across(heading.y(), -heading.x());
    const QPointF end = onCircle(centre, radius, toDegrees);
    painter.setPen(QPen(color, 1));
    painter.setBrush(color);
    painter.drawPolygon(QPolygonF({end + heading * 4, end + across * 3, end - across * 3}));
}

QImage drawCirclingArrows()
{
    QImage image = blankImage(kHalf, kHalf);
    QPainter painter(&image);
    beginCrisp(painter);
    const QPointF centre(8.5, 8.5);
    // Two shades so each arrow reads on its own where the two meet.
    // Arcs stop short of each other's tails so each arrowhead stands free.
    arrowArc(painter, centre, 6, 165, 35, QColor(0, 160, 0));
    arrowArc(painter, centre, 6, 345, 215, QColor(0, 104, 0));
    return image;
}

QImage drawOpenDoor()
{
    QImage image = blankImage(kHalf, kHalf);
    QPainter painter(&image);
    beginCrisp(painter);
    const QColor frame(96, 56, 24);
    // Doorway on the right, dark so it reads as an opening, not a wall.
    painter.setPen(frame);
    painter.setBrush(QColor(40, 40, 48));
    painter.drawRect(7, 1, 9, 15);
    // Floor line ties the frame and the swung panel together.
    painter.setPen(QColor(128, 128, 128));
    painter.drawLine(0, 16, 17, 16);
    // Panel hinged on the left post and swung towards the viewer, so its free
    // edge is taller than the hinge edge.
    painter.setPen(frame);
    painter.setBrush(QColor(224, 168, 104));
    painter.drawPolygon(QPolygonF({{7, 1}, {2, 0}, {2, 17}, {7, 16}}));
    // Knob near the free edge.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 216, 0));
    painter.drawRect(3, 8, 1, 1);
    return image;
}

QImage drawRunningFigure()
{
    QImage image = blankImage(kHalf, kHalf);
    QPainter painter(&image);
    beginCrisp(painter);
    const QColor green(0, 152, 0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(green);
    painter.drawEllipse(QRectF(10, 0, 4, 4));
    // Leaning forward, heading right.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(strokePen(green, 2));
    painter.drawPolyline(QPolygonF({{11, 5}, {8, 10}})); // body
    painter.drawPolyline(QPolygonF({{10, 6}, {13, 8}, {15, 7}})); // front arm
    painter.drawPolyline(QPolygonF({{10, 6}, {6, 6}, {4, 8}})); // back arm
    painter.drawPolyline(QPolygonF({{8, 10}, {12, 12}, {12, 16}})); // front leg
    painter.drawPolyline(QPolygonF({{8, 10}, {6, 14}, {2, 14}})); // back leg
    return image;
}

QImage drawAmpersand()
{
    QImage image = blankImage(24, 24);
    QPainter painter(&image);
    // Curves this tight need smoothing to look like a letter at all.
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Scaled down a little to leave a clear gap above the underline.
    painter.translate(3, 1);
    painter.scale(0.9, 0.9);
    painter.setPen(QPen(Qt::black, 3.4, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(ampersandStroke());
    painter.resetTransform();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(2, 21, 20, 2, Qt::black);
    return image;
}

// The icon motif of data/quellmar.svg in its 64 x 64 coordinates: a key cap
// showing an underlined Q, with an ampersand badge on its corner.
void paintAppIcon(QPainter &painter, int size)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.scale(size / 64.0, size / 64.0);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x4a, 0x53, 0x63));
    painter.drawRoundedRect(QRectF(4, 6, 56, 54), 9, 9);
    QLinearGradient face(0, 8, 0, 50);
    face.setColorAt(0, QColor(0xf7, 0xf8, 0xfa));
    face.setColorAt(1, QColor(0xd8, 0xdc, 0xe3));
    painter.setBrush(face);
    painter.drawRoundedRect(QRectF(9, 8, 46, 42), 6, 6);

    const QColor ink(0x1f, 0x2a, 0x3a);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ink, 5));
    painter.drawEllipse(QPointF(27, 27), 10, 10);
    painter.setPen(QPen(ink, 5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(31, 31), QPointF(38, 38));
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    painter.drawRoundedRect(QRectF(15, 41, 26, 4), 1, 1);

    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(QColor(0xe8, 0x71, 0x1c));
    painter.drawEllipse(QPointF(50, 14), 10, 10);
    painter.translate(44, 8);
    painter.scale(0.6, 0.6);
    painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(ampersandStroke());
}

} // namespace

QPixmap okGlyph()
{
    static const QPixmap pixmap = twoImageStrip(drawOk());
    return pixmap;
}

QPixmap cancelGlyph()
{
    static const QPixmap pixmap = twoImageStrip(drawCancel());
    return pixmap;
}

QPixmap checkMarkGlyph()
{
    static const QPixmap pixmap = twoImageStrip(drawCheckMark());
    return pixmap;
}

QPixmap prohibitionGlyph()
{
    static const QPixmap pixmap = twoImageStrip(drawProhibition());
    return pixmap;
}

QPixmap circlingArrowsGlyph()
{
    static const QPixmap pixmap = twoImageStrip(drawCirclingArrows());
    return pixmap;
}

QPixmap openDoorGlyph()
{
    static const QPixmap pixmap = twoImageStrip(drawOpenDoor());
    return pixmap;
}

QPixmap runningFigureGlyph()
{
    static const QPixmap pixmap = twoImageStrip(drawRunningFigure());
    return pixmap;
}

QPixmap ampersandGlyph()
{
    static const QPixmap pixmap = QPixmap::fromImage(drawAmpersand());
    return pixmap;
}

namespace {
// Paints the icon at whatever size is asked for, when it is asked for: start-up
// pays nothing for sizes no one shows.
class AppIconEngine : public QIconEngine
{
public:
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override
    {
        const int size = qMin(rect.width(), rect.height());
        painter->save();
        painter->translate(rect.topLeft());
        paintAppIcon(*painter, size);
        painter->restore();
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QImage image = blankImage(size.width(), size.height());
        QPainter painter(&image);
        paint(&painter, QRect(QPoint(), size), mode, state);
        painter.end();
        return QPixmap::fromImage(image);
    }
    QIconEngine *clone() const override { return new AppIconEngine; }
};
} // namespace

QIcon appIcon()
{
    return QIcon(new AppIconEngine);
}

} // namespace glyphs
