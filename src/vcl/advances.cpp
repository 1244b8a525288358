/*
 * Measures text by adding up character advances held in 1/64 pixel, learning each character the
 * first time it turns up. Callers share one table per font through Of. Width sums what is known
 * and hands over to LearningWidth as soon as an entry is negative, and that calls Learn for
 * characters not yet tried. Learn accepts a character only after a trial layout agrees with plain
 * addition. A width of -1 means the text has to be measured another way.
 */
#include "vcl/advances.h"

#include <QCoreApplication>
#include <QGlyphRun>
#include <QTextLayout>
#include <cmath>
#include <vector>

namespace vcl {

namespace {

// Fonts hold on to Qt's font caches, which go with the application: the shared
// tables are dropped when it is destroyed.
std::vector<std::shared_ptr<TAdvances>> &SharedTables()
{
    static std::vector<std::shared_ptr<TAdvances>> tables;
    static const bool dropped = [] {
        qAddPostRoutine([] { SharedTables().clear(); });
        return true;
    }();
    (void)dropped;
    return tables;
}

bool MayTake(QChar c)
{
    // Characters from 0x0530 up to 0x1dff lie inside the table's range, so they must be turned
    // away here; many would pass the category and direction tests below.
    if (c.unicode() >= 0x0530 && c.unicode() < 0x1e00)
        return false;
    switch (c.category()) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned: return false;
    default: break;
    }
    const QChar::Direction direction = c.direction();
    return direction == QChar::DirL || direction == QChar::DirEN || direction == QChar::DirES
        || direction == QChar::DirET || direction == QChar::DirCS || direction == QChar::DirWS
        || direction == QChar::DirON;
}

qint64 InFixed(qreal pixels)
{
    // 7.5 pixels become 480, and Rounded turns that back into (480 + 32) >> 6 = 8.
    return std::llround(pixels * 64);
}

} // namespace

TAdvances::TAdvances(const QFont &font) : font(font), metrics(font)
{
    advances.fill(Unknown);
}

std::shared_ptr<TAdvances> TAdvances::Of(const QFont &font)
{
    std::vector<std::shared_ptr<TAdvances>> &tables = SharedTables();
    for (const std::shared_ptr<TAdvances> &table : tables) {
        if (table->font == font)
            return table;
    }
    // Tables of fonts no canvas measures in any more make room.
    if (tables.size() >= 16)
        std::erase_if(tables,
                      [](const std::shared_ptr<TAdvances> &t) { return t.use_count() == 1; });
    // When every table is still held by someone, nothing was dropped above and the list simply
    // grows past sixteen.
    return tables.emplace_back(std::make_shared<TAdvances>(font));
}

int TAdvances::LearningWidth(QStringView text)
{
    qint64 sum = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= Covered)
            return -1;
        qint32 advance = advances[u];
        if (advance < 0) {
            // Refused is tested first so that a character that failed once is not laid out again
            // for each text.
            if (advance == Refused || (advance = Learn(u)) < 0)
                return -1;
        }
        sum += advance;
    }
    return Rounded(sum);
}

qint32 TAdvances::Learn(char16_t u)
{
    const QChar c(u);
    // Marked as refused up front, so each early return below leaves the verdict in the table; only
    // full success overwrites it.
    advances[u] = Refused;
    if (!MayTake(c) || !metrics.inFont(c))
        return Refused;
    const qint64 own = InFixed(metrics.horizontalAdvance(QString(c)));
    if (own < 0 || own > (1 << 24))
        return Refused;

    // The character next to itself and on either side of every one taken: each
    // glyph must stay one per character and sit where the advances before it
    // put it.
    QString probe;
    probe.reserve(2 * taken.size() + 2);
    // With "a" and "b" taken, a new "c" gives "ccacbc", which holds the pairs cc, ca, ac, cb and
    // bc.
    probe += c;
    probe += c;
    for (const QChar other : taken) {
        probe += other;
        probe += c;
    }
    QTextLayout layout(probe, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e9);
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.size() != 1)
        return Refused;
    const QList<QPointF> positions = runs.front().positions();
    if (positions.size() != probe.size())
        return Refused;
    const qint64 left = InFixed(positions.front().x());
    const qint64 baseline = InFixed(positions.front().y());
    qint64 x = left;
    for (qsizetype i = 0; i < probe.size(); ++i) {
        if (InFixed(positions[i].x()) != x || InFixed(positions[i].y()) != baseline)
            return Refused;
        // The entry for c still says Refused at this point, so its own advance has to come from
        // the local value.
        x += probe[i] == c ? own : advances[probe[i].unicode()];
    }
    // The positions say where each glyph starts but not how wide the last one is; the total width
    // covers that.
    if (x - left != InFixed(metrics.horizontalAdvance(probe)))
        return Refused;

    advances[u] = qint32(own);
    taken += c;
    return qint32(own);
}

} // namespace vcl
