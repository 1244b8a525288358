// Benchmark of the caption optimizer against the least work its job needs,
// what the user must see included.
//
//   opening    a fresh dialog: ScanForm(false), then shown, against the opening
//              floor: reading every caption and name from the controls, storing
//              and measuring each row's number, name and caption once, by one
//              advance lookup per character in a table made for the dialog's
//              font beforehand, every row's mark found by the form's scopes, and
//              showing the plain-Qt reference of the dialog (below) on that table
//              for the first time (target <= 1.10 at every size, not growing
//              with the size)
//   heavy      Autoassign after Clear all, Clear all and OK, each against the same
//              change made on the shown reference: the captions read, changed and
//              measured as above, the letters chosen by the same scopes, and only
//              the cells that changed repainted (a column that changes width
//              from its left edge on), painted by region as the grid's view
//              paints (target <= 1.3)
//
// The target form is judged as a form file's dialog judges one: its notebook has
// a page per 100 captions, each page a scope of its own, so Autoassign gives
// hundreds of changes at 1,000 captions and more with the size. Every floor's
// table is checked against the dialog's, and a difference is reported.
//   light      a refresh with nothing changed, No shortcut on one row, a
//              cancelled Edit and an Edit that widens the caption column on the
//              shown dialog, each against the same command at 1,000 rows
//              (target <= 1.2)
//   memory     heap bytes in use (mallinfo2) from before the dialog exists to
//              after it opened, per caption row; the target form's own widgets
//              are not counted (target <= 256 bytes at 100,000)
//   start-up   process start to first painted frame of the demo form, against the
//              same demo form built in plain Qt (same widgets, places, fonts,
//              captions and glyphs, none of the toolkit), median of alternating
//              runs (target <= 1.10); a window of the same size that shows one
//              label is printed for scale
//
// The reference is plain Qt: a window of the dialog's size and font with its six
// buttons and glyphs, the bevel around the grid, and a frame in the grid's bounds
// that draws the visible cells as the grid does (header row, cell fill, text 2
// pixels in, a line between columns) in columns as wide as their widest text plus
// 5, with a scroll bar on each side where the cells do not fit, as the grid shows.
//
// Every command, the reference's included, is followed by draining the event
// queue: posted events and zero timers are handled until a pass delivers none,
// so deferred relayouts and repaints are counted where they are caused. Times
// are the best of several runs (the counts are printed); heavy commands start
// each run from a fresh dialog and a freshly scanned table.
//
// Run with QT_QPA_PLATFORM=offscreen or under a virtual X display. Arguments:
// sizes to run instead of the default 1,000, 10,000 and 100,000; --million to
// add 1,000,000 (slow to build); --no-startup to skip the start-up figure;
// --startup-only for the start-up figure alone (--startup-runs=N for other than
// 21 runs of each child). The lists and Alt plus a letter run first, in a
// process of their own (--lists-only runs them alone, --no-lists skips them).
// With --startup-child=quellmar|plain|label|bare the program is one start-up
// child and exits on its first painted frame.

#include "bench_lists.h"
#include "timing.h"
#include "glyphs.h"
#include "shortcut.h"
#include "testform.h"
#include "vcl/controls.h"
#include "vcl/dialogs.h"
#include "vcl/forms.h"
#include "vcl/notebooks.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPaintEvent>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

using namespace vcl;
using benchtiming::BestOf;
using benchtiming::Clock;
using benchtiming::SecondsSince;

namespace {

// Keeps the measured widths alive so the compiler cannot drop the floor loops.
volatile long long sink = 0;

// Bytes the heap holds for the program: what it allocated and has not freed,
// whether or not the allocator reuses freed memory or returns it.
size_t HeapInUse()
{
    const struct mallinfo2 heap = mallinfo2();
    return heap.uordblks + heap.hblkhd;
}

// ---- Draining the event queue

// Counts every event the application delivers, timers and paints included.
class EventCounter : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *) override
    {
        ++delivered;
        return false;
    }
    long delivered = 0;
};

EventCounter *eventCounter = nullptr;
bool drainCapHit = false;

// Handles posted events and due timers until a pass delivers nothing. Objects
// waiting to be deleted go too, as on any return to the event loop, so they do
// not pile up in the queue every later pass walks through.
void Drain()
{
    for (int pass = 0; pass < 100; ++pass) {
        const long before = eventCounter->delivered;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (eventCounter->delivered == before)
            return;
    }
    drainCapHit = true;
}

// ---- The target form

// Captions all carry their "&" on the same letter: Qt keeps mnemonic shortcuts in
// one key-sorted list, and a single key keeps building 100,000 of them linear.
// Each ends in a word of its own letters, so that Autoassign finds a free
// candidate for as many rows as there are candidates.
QString BuiltCaption(int i)
{
    static const char *const words[]
        = {"Browse", "Delete", "Edit", "Find", "Group", "Help", "Jump", "Keep", "Load", "Move",
           "Quit",   "Run",    "Save", "Undo", "View",  "Wrap", "Xref", "Yank", "Zoom"};
    return (i % 10 == 0 ? QStringLiteral("Caption ") : QStringLiteral("&Caption "))
        + QString::number(i) + u' ' + QLatin1String(words[i % std::size(words)]);
}

struct TargetForm
{
    std::unique_ptr<TForm> form;
    std::vector<TControl *> controls; // every captioned control, in creation order
    std::vector<qint32> pageOf; // each control's notebook page, or -1 outside the notebook
    qint32 pages = 0;
    // Which rows compete, in the walk's order, as the opener of a form file sets
    // them: every page of the notebook a scope of its own.
    std::shared_ptr<const shortcuts::Scopes> scopes;
};

// How many notebook pages a form of n captions has: one per 100 captions, as a
// real form keeps a page to what one screen shows, and at least four.
qint32 PagesFor(int n)
{
    return qMax(4, n / 100);
}

struct Container
{
    QWidget *widget;
    qint32 page; // -1: outside the notebook
};

// Containers: the form itself, then a notebook's pages and a group box on the
// form, each of these holding three group boxes of three more, four levels deep.
// The controls are spread evenly over every one of them.
std::vector<Container> BuildContainers(TForm *form, qint32 pages)
{
    std::vector<Container> tops {{form, -1}};
    auto *notebook = new TNotebook(form);
    notebook->SetName(QStringLiteral("Notebook"));
    notebook->SetBounds(0, 0, 600, 400);
    for (qint32 p = 0; p < pages; ++p) {
        notebook->Pages().Add(QStringLiteral("Page %1").arg(p + 1));
        tops.push_back({notebook->Page(p), p});
    }
    int boxNumber = 0;
    auto makeBox = [&](QWidget *parent) {
        auto *box = new TGroupBox(parent);
        box->SetName(QStringLiteral("GroupBox%1").arg(++boxNumber));
        box->SetBounds(4, 4, 580, 380);
        return box;
    };
    tops.push_back({makeBox(form), -1});

    std::vector<Container> all = tops;
    for (const Container &top : std::vector<Container>(tops.begin() + 1, tops.end())) {
        for (int a = 0; a < 3; ++a) {
            TGroupBox *middle = makeBox(top.widget);
            all.push_back({middle, top.page});
            for (int b = 0; b < 3; ++b)
                all.push_back({makeBox(middle), top.page});
        }
    }
    return all;
}

TControl *MakeControl(QWidget *parent, int i)
{
    static const char *const prefixes[] = {"Label", "CheckBox", "RadioButton", "Button"};
    TControl *control = nullptr;
    switch (i % 4) {
    case 0: control = new TLabel(parent); break;
    case 1: control = new TCheckBox(parent); break;
    case 2: control = new TRadioButton(parent); break;
    default: control = new TButton(parent); break;
    }
    control->SetName(QString::fromLatin1(prefixes[i % 4]) + QString::number(i));
    control->SetBounds(8, 16 + (i % 16) * 22, 160, 20);
    control->SetCaption(BuiltCaption(i));
    return control;
}

TargetForm BuildTargetForm(int n)
{
    TargetForm target;
    target.form = std::make_unique<TForm>();
    target.form->SetName(QStringLiteral("Target"));
    target.pages = PagesFor(n);
    const std::vector<Container> containers = BuildContainers(target.form.get(), target.pages);
    target.controls.reserve(n);
    target.pageOf.reserve(n);
    for (int i = 0; i < n; ++i) {
        const Container &in = containers[size_t(i) * containers.size() / n];
        target.controls.push_back(MakeControl(in.widget, i));
        target.pageOf.push_back(in.page);
    }
    return target;
}

// Puts back the captions the form was built with, after a write-back changed them.
void RestoreCaptions(TargetForm &target)
{
    for (size_t i = 0; i < target.controls.size(); ++i)
        target.controls[i]->SetCaption(BuiltCaption(int(i)));
}

// ---- The plain-Qt reference

constexpr int Columns = 5;
constexpr qint32 MarkColumn = 1;
constexpr qint32 TypeColumn = 2;
constexpr qint32 CaptionColumn = 4;

// A one-pixel edge: the top and left sides in one colour, the bottom and right
// in the other, as a raised cell or a lowered bevel is drawn.
void DrawEdges(QPainter &painter, const QRect &rect, const QColor &topLeft,
               const QColor &bottomRight)
{
    painter.setPen(topLeft);
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    painter.setPen(bottomRight);
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
}

// The caption table as the reference holds it: texts, their widths, and the
// widest text of each column.
struct ReferenceTable
{
    std::array<std::vector<QString>, Columns> cells; // cells[c][r], row 0 the header
    std::array<std::vector<int>, Columns> widths;
    std::array<int, Columns> widest {};
    qint32 Rows() const { return qint32(cells[0].size()); }
};

// The reference's grid: a sunken frame drawing the visible cells as the grid does.
class ReferenceGrid : public QFrame
{
public:
    ReferenceGrid(QWidget *parent, ReferenceTable &table, int rowHeight)
        : QFrame(parent),
          table(table),
          rowHeight(rowHeight),
          vertical(new QScrollBar(Qt::Vertical, this)),
          horizontal(new QScrollBar(Qt::Horizontal, this))
    {
        setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        setAttribute(Qt::WA_OpaquePaintEvent);
        vertical->hide();
        horizontal->hide();
    }

    // Each scroll bar shown when the cells do not fit its way, the room the other
    // one takes counted, and sized to the part in sight as the grid's are.
    void ArrangeScrollBars()
    {
        const QRect area = contentsRect();
        const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        const int contentWidth = ColumnLeft(Columns) - frameWidth();
        const qint64 contentHeight = qint64(table.Rows()) * rowHeight;
        bool needVertical = contentHeight > area.height();
        const bool needHorizontal = contentWidth > area.width() - (needVertical ? extent : 0);
        needVertical = contentHeight > area.height() - (needHorizontal ? extent : 0);
        const int shownWidth = area.width() - (needVertical ? extent : 0);
        const int shownHeight = area.height() - (needHorizontal ? extent : 0);
        if (needVertical) {
            const int shownRows = qMax(1, shownHeight / rowHeight);
            vertical->setGeometry(area.right() + 1 - extent, area.top(), extent, shownHeight);
            vertical->setRange(0, qMax(0, table.Rows() - shownRows));
            vertical->setPageStep(shownRows);
        }
        if (needHorizontal) {
            horizontal->setGeometry(area.left(), area.bottom() + 1 - extent, shownWidth, extent);
            horizontal->setRange(0, contentWidth - shownWidth);
            horizontal->setPageStep(shownWidth);
        }
        vertical->setVisible(needVertical);
        horizontal->setVisible(needHorizontal);
    }

    int ColumnLeft(int column) const
    {
        int left = frameWidth();
        for (int c = 0; c < column; ++c)
            left += table.widest[c] + 5;
        return left;
    }
    QRect CellRect(int column, qint32 row) const
    {
        return QRect(ColumnLeft(column), frameWidth() + row * rowHeight, table.widest[column] + 5,
                     rowHeight);
    }
    bool Visible(qint32 row) const { return frameWidth() + row * rowHeight < height(); }
    // The part the cells are seen in, left of and above the scroll bars: the
    // grid's view repaints nothing else when cells change.
    QRect CellArea() const
    {
        QRect area = contentsRect();
        if (vertical->isVisible())
            area.setRight(vertical->x() - 1);
        if (horizontal->isVisible())
            area.setBottom(horizontal->y() - 1);
        return area;
    }
    // A cell whose text changed.
    void CellChanged(int column, qint32 row)
    {
        if (Visible(row))
            update(CellRect(column, row) & CellArea());
    }
    // A column that changed width: it and everything right of it move.
    void ColumnResized(int column)
    {
        ArrangeScrollBars();
        update(QRect(ColumnLeft(column), 0, width(), height()) & CellArea());
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // By region, as the grid's view paints: the cells that changed, not the
        // box around them.
        const QRegion &dirty = event->region();
        QPainter painter(this);
        for (const QRect &part : dirty)
            painter.fillRect(part, palette().base());
        const QFontMetrics metrics = painter.fontMetrics();
        const QRect area = contentsRect();
        const qint32 rows = table.Rows();
        for (qint32 row = 0; row < rows && frameWidth() + row * rowHeight < area.bottom(); ++row) {
            for (int column = 0; column < Columns; ++column) {
                const QRect cell = CellRect(column, row);
                if (!dirty.intersects(cell))
                    continue;
                if (row == 0) {
                    painter.fillRect(cell, palette().button());
                    DrawEdges(painter, cell, palette().color(QPalette::Light),
                              palette().color(QPalette::Dark));
                    painter.setPen(palette().color(QPalette::ButtonText));
                } else {
                    painter.fillRect(cell, palette().base());
                    painter.setPen(palette().color(QPalette::Text));
                }
                const int baseline
                    = cell.top() + (cell.height() - metrics.height()) / 2 + metrics.ascent();
                painter.save();
                painter.setClipRect(cell & area, Qt::IntersectClip);
                painter.drawText(QPoint(cell.left() + 2, baseline), table.cells[column][row]);
                painter.restore();
                if (row > 0) {
                    painter.setPen(palette().color(QPalette::Mid));
                    painter.drawLine(cell.topRight(), cell.bottomRight());
                }
            }
        }
        painter.end();
        QFrame::paintEvent(event);
    }

private:
    ReferenceTable &table;
    int rowHeight;
    QScrollBar *vertical;
    QScrollBar *horizontal;
};

// The dialog's glyphs, drawn once outside any timing.
const std::vector<std::pair<QString, QPixmap>> &ReferenceButtons()
{
    static const std::vector<std::pair<QString, QPixmap>> buttons = {
        {QStringLiteral("OK"), glyphs::okGlyph()},
        {QStringLiteral("Abbruch"), glyphs::cancelGlyph()},
        {QStringLiteral("Autoassign"), glyphs::checkMarkGlyph()},
        {QStringLiteral("Clear all"), glyphs::prohibitionGlyph()},
        {QStringLiteral("Edit"), glyphs::circlingArrowsGlyph()},
        {QStringLiteral("No shortcut"), glyphs::openDoorGlyph()},
    };
    return buttons;
}

// A window of the dialog's size and font: six buttons and the grid.
class ReferenceWindow : public QWidget
{
public:
    ReferenceWindow(ReferenceTable &table, const QFont &font)
    {
        setWindowFlags(Qt::Dialog);
        setWindowTitle(QStringLiteral("Quellmar"));
        setFixedSize(505, 287);
        setFont(font);
        int top = 8;
        for (const auto &[caption, glyph] : ReferenceButtons()) {
            auto *button = new QPushButton(
                QIcon(glyph.copy(0, 0, glyph.width() / 2, glyph.height())), caption, this);
            button->setGeometry(404, top, 97, 27);
            top += top == 40 ? 48 : 32;
        }
        // The dialog's choice of judging the form as one set, which it shows
        // whenever the form has scopes.
        (new QCheckBox(QStringLiteral("Whole form"), this))->setGeometry(404, 220, 97, 20);
        grid = new ReferenceGrid(this, table, QFontMetrics(font).height() + 2);
        grid->setGeometry(12, 12, 381, 265);
        grid->ArrangeScrollBars();
    }
    ReferenceGrid *grid;

protected:
    // The dialog's lowered bevel around the grid.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QRect bevel(4, 4, 397, 281);
        DrawEdges(painter, bevel, palette().color(QPalette::Dark),
                  palette().color(QPalette::Light));
    }
};

// ---- Floors

// The least measuring: one advance per character from a table made for the
// font beforehand, the sum rounded as Qt's layout rounds it. The benchmark's
// texts are ASCII, which in these fonts measures exactly so (the toolkit's
// tests compare such widths with Qt's on every real caption).
class FloorWidths
{
public:
    explicit FloorWidths(const QFont &font) : metrics(font)
    {
        const QFontMetricsF exact(font);
        for (char16_t c = 0; c < 128; ++c)
            fixed[c] = std::llround(exact.horizontalAdvance(QString(QChar(c))) * 64);
    }
    int operator()(const QString &text) const
    {
        qint64 sum = 0;
        for (const QChar c : text) {
            if (c.unicode() < 0x20 || c.unicode() >= 128)
                return metrics.horizontalAdvance(text);
            sum += fixed[c.unicode()];
        }
        return int((sum + 32) >> 6);
    }

private:
    QFontMetrics metrics;
    std::array<qint64, 128> fixed {};
};

struct Row
{
    QString type;
    TControl *control;
    qint32 page; // the notebook page the control is on, or -1
};

// The walk's result as a list, so the floors pay nothing for finding controls.
std::vector<Row> WalkOrder(const Ttshortcut &dialog, const TargetForm &target)
{
    std::unordered_map<QString, size_t> byName;
    for (size_t i = 0; i < target.controls.size(); ++i)
        byName.emplace(target.controls[i]->Name(), i);
    std::vector<Row> rows;
    for (qint32 r = 1; r < dialog.textfeld->RowCount(); ++r) {
        const size_t i = byName.at(dialog.textfeld->Cells(3, r));
        rows.push_back(
            {dialog.textfeld->Cells(TypeColumn, r), target.controls[i], target.pageOf[i]});
    }
    return rows;
}

// The form's scopes in the walk's order: the form, the notebook in it, and a
// scope per page. Every caption competes, the labels' as if they had targets.
std::shared_ptr<const shortcuts::Scopes> ScopesOf(const std::vector<Row> &rows, qint32 pages)
{
    auto scopes = std::make_shared<shortcuts::Scopes>();
    const shortcuts::Scopes::Id notebook = scopes->AddPages(shortcuts::Scopes::Form);
    std::vector<shortcuts::Scopes::Id> pageScope;
    for (qint32 p = 0; p < pages; ++p)
        pageScope.push_back(scopes->AddPage(notebook));
    for (const Row &row : rows)
        scopes->rows.push_back(
            {row.page < 0 ? shortcuts::Scopes::Form : pageScope[size_t(row.page)],
             shortcuts::Part::Competes});
    return scopes;
}

// Set when a floor meets a caption beyond what it handles (a letter outside
// ASCII); its figures would not be the dialog's work then.
bool floorOutOfRange = false;

// The character after the first single "&", or 0: "&&" marks none. at is
// where that "&" stands, or -1.
char16_t FloorLetter(const QString &caption, qsizetype *at = nullptr)
{
    const qsizetype size = caption.size();
    qsizetype q = caption.indexOf(u'&');
    while (q >= 0 && q + 1 < size && caption[q + 1] == u'&')
        q = caption.indexOf(u'&', q + 2);
    if (at)
        *at = q;
    return q >= 0 && q + 1 < size ? caption[q + 1].unicode() : 0;
}

// ASCII folded as Unicode folds it; any other letter is out of the floors' range.
qint32 FloorKey(char16_t letter)
{
    if (letter >= 128) {
        floorOutOfRange = true;
        return 0;
    }
    return letter >= u'A' && letter <= u'Z' ? letter + 32 : letter;
}

// The least a collecting scan does: every row's number, type, name and caption
// stored and measured; every row's letter found and its mark ("?", or "=n"
// after the nearest earlier row it competes with that has the same letter)
// stored and measured. A row on a page competes with the rows of its page and
// those outside the notebook; a row outside it, with every row.
void FloorCollect(const std::vector<Row> &rows, qint32 pages, const FloorWidths &widthOf,
                  ReferenceTable &table)
{
    static const QString headers[Columns] = {QStringLiteral("Nr"), QString(), QStringLiteral("Typ"),
                                             QStringLiteral("Name"), QStringLiteral("Caption")};
    static const QString missing = QStringLiteral("?");
    for (int c = 0; c < Columns; ++c) {
        table.cells[c].clear();
        table.cells[c].reserve(rows.size() + 1);
        table.widths[c].clear();
        table.widths[c].reserve(rows.size() + 1);
        table.cells[c].push_back(headers[c]);
        table.widths[c].push_back(widthOf(headers[c]));
        table.widest[c] = qMax(1, table.widths[c].back());
    }
    auto add = [&](int column, QString text, int width) {
        table.widest[column] = qMax(table.widest[column], width);
        table.cells[column].push_back(std::move(text));
        table.widths[column].push_back(width);
    };
    std::unordered_map<const QChar *, int> typeWidths;
    // The last row with each letter: per page, outside the notebook, on any page.
    std::vector<std::array<qint32, 128>> lastOnPage(static_cast<size_t>(pages),
                                                    std::array<qint32, 128> {});
    std::array<qint32, 128> lastOutside {}, lastOnAnyPage {};
    const int missingWidth = widthOf(missing);
    qint32 number = 1;
    for (const Row &row : rows) {
        QString nr = QString::number(number);
        const int nrWidth = widthOf(nr);
        add(0, std::move(nr), nrWidth);
        const QString &caption = row.control->Caption();
        if (const char16_t letter = FloorLetter(caption); letter == 0) {
            add(MarkColumn, missing, missingWidth);
        } else {
            const qint32 key = FloorKey(letter);
            qint32 nearest;
            if (row.page >= 0) {
                qint32 &own = lastOnPage[size_t(row.page)][key];
                nearest = qMax(own, lastOutside[key]);
                own = lastOnAnyPage[key] = number;
            } else {
                nearest = qMax(lastOutside[key], lastOnAnyPage[key]);
                lastOutside[key] = number;
            }
            if (nearest > 0) {
                QString mark = QLatin1Char('=') + QString::number(nearest);
                const int markWidth = widthOf(mark);
                add(MarkColumn, std::move(mark), markWidth);
            } else {
                add(MarkColumn, QString(), 0);
            }
        }
        auto [type, fresh] = typeWidths.emplace(row.type.constData(), 0);
        if (fresh)
            type->second = widthOf(row.type);
        add(TypeColumn, row.type, type->second);
        QString name = row.control->Name();
        const int nameWidth = widthOf(name);
        add(3, std::move(name), nameWidth);
        add(CaptionColumn, caption, widthOf(caption));
        ++number;
    }
    sink = sink + table.widest[CaptionColumn];
}

// The table as the dialog shows it now, widths measured: the starting point
// of a command's floor, set up untimed.
void CopyTable(const Ttshortcut &dialog, const QFont &font, ReferenceTable &table)
{
    const QFontMetrics metrics(font);
    for (int c = 0; c < Columns; ++c) {
        table.cells[c].clear();
        table.widths[c].clear();
        table.widest[c] = 1;
        for (qint32 r = 0; r < dialog.textfeld->RowCount(); ++r) {
            table.cells[c].push_back(dialog.textfeld->Cells(c, r));
            table.widths[c].push_back(metrics.horizontalAdvance(table.cells[c].back()));
            table.widest[c] = qMax(table.widest[c], table.widths[c].back());
        }
    }
}

// After changing some captions: the caption column's widest text found again if
// it may have gone, and the column repainted if its width changed.
void RefitCaptions(ReferenceTable &table, ReferenceGrid &grid, int widestBefore,
                   bool widestMayHaveGone)
{
    if (widestMayHaveGone) {
        int widest = 1;
        for (const int width : table.widths[CaptionColumn])
            widest = qMax(widest, width);
        table.widest[CaptionColumn] = widest;
    }
    if (table.widest[CaptionColumn] != widestBefore)
        grid.ColumnResized(CaptionColumn);
}

// A mark written when it changes, its cell repainted.
void SetMark(ReferenceTable &table, ReferenceGrid &grid, qint32 row, const QString &mark)
{
    if (table.cells[MarkColumn][row] != mark) {
        table.cells[MarkColumn][row] = mark;
        grid.CellChanged(MarkColumn, row);
    }
}

// The caption without its single "&"s; each "&&" stays.
void FloorRemoveMarks(QString &caption)
{
    if (!caption.contains(QLatin1String("&&"))) {
        caption.remove(u'&');
        return;
    }
    QString kept;
    for (qsizetype q = 0; q < caption.size(); ++q) {
        if (caption[q] != u'&')
            kept += caption[q];
        else if (q + 1 < caption.size() && caption[q + 1] == u'&')
            kept += QLatin1String("&&"), ++q;
    }
    caption = kept;
}

// Clear all: every marking "&" removed, the changed captions measured, and
// every row but those that want none marked "?": no letter is left anywhere.
void FloorClearAll(ReferenceTable &table, ReferenceGrid &grid, const FloorWidths &widthOf)
{
    static const QString missing = QStringLiteral("?");
    static const QString none = QStringLiteral("x");
    const int widestBefore = table.widest[CaptionColumn];
    bool widestMayHaveGone = false;
    std::vector<QString> &captions = table.cells[CaptionColumn];
    for (qint32 r = 1; r < table.Rows(); ++r) {
        if (!captions[r].contains(u'&'))
            continue;
        FloorRemoveMarks(captions[r]);
        int &width = table.widths[CaptionColumn][r];
        widestMayHaveGone = widestMayHaveGone || width == widestBefore;
        width = widthOf(captions[r]);
        grid.CellChanged(CaptionColumn, r);
    }
    for (qint32 r = 1; r < table.Rows(); ++r) {
        if (table.cells[MarkColumn][r] != none)
            SetMark(table, grid, r, missing);
    }
    RefitCaptions(table, grid, widestBefore, widestMayHaveGone);
}

// Autoassign by the form's scopes: the letters held, as one bit per digit and
// letter A to Z for each page, outside the notebook and on any page; then for
// each row without one the leftmost candidate that no row it competes with
// holds, marked with an "&", measured, and its mark cleared.
void FloorAutoassign(ReferenceTable &table, ReferenceGrid &grid, const std::vector<Row> &rows,
                     qint32 pages, const FloorWidths &widthOf)
{
    static const QString none = QStringLiteral("x");
    auto bit = [](char16_t c) -> quint64 {
        if (c >= u'0' && c <= u'9')
            return quint64(1) << (c - u'0');
        if (c >= u'a' && c <= u'z')
            return quint64(1) << (10 + c - u'a');
        if (c >= u'A' && c <= u'Z')
            return quint64(1) << (10 + c - u'A');
        return 0;
    };
    std::vector<quint64> onPage(size_t(pages), 0);
    quint64 outside = 0, onAnyPage = 0;
    std::vector<QString> &captions = table.cells[CaptionColumn];
    const qint32 count = table.Rows() - 1;
    std::vector<qsizetype> marking(size_t(count) + 1);
    for (qint32 r = 1; r <= count; ++r) {
        const char16_t letter = FloorLetter(captions[r], &marking[size_t(r)]);
        if (letter == 0)
            continue;
        FloorKey(letter);
        const qint32 page = rows[size_t(r - 1)].page;
        (page >= 0 ? onPage[size_t(page)] : outside) |= bit(letter);
        if (page >= 0)
            onAnyPage |= bit(letter);
    }
    const int widestBefore = table.widest[CaptionColumn];
    for (qint32 r = 1; r <= count; ++r) {
        QString &caption = captions[r];
        if (table.cells[MarkColumn][r] == none || caption.size() >= 255)
            continue;
        const qsizetype at = marking[size_t(r)];
        if (at >= 0 && at + 1 < caption.size())
            continue; // it has a letter
        const qint32 page = rows[size_t(r - 1)].page;
        quint64 &own = page >= 0 ? onPage[size_t(page)] : outside;
        const quint64 held = own | (page >= 0 ? outside : onAnyPage);
        const qsizetype end = at < 0 ? caption.size() : at;
        for (qsizetype q = 0; q < end; ++q) {
            const char16_t c = caption.at(q).unicode(); // read without detaching
            if (c >= 128)
                floorOutOfRange = true;
            const quint64 b = bit(c);
            if (b == 0 || (held & b))
                continue;
            own |= b;
            if (page >= 0)
                onAnyPage |= b;
            caption.insert(q, u'&');
            const int width = widthOf(caption);
            table.widths[CaptionColumn][r] = width;
            table.widest[CaptionColumn] = qMax(table.widest[CaptionColumn], width);
            grid.CellChanged(CaptionColumn, r);
            SetMark(table, grid, r, QString());
            break;
        }
    }
    RefitCaptions(table, grid, widestBefore, false);
}

// OK: every control whose caption differs from its row's gets the row's.
void FloorWriteBack(const std::vector<Row> &rows, const ReferenceTable &table)
{
    for (size_t i = 0; i < rows.size(); ++i) {
        const QString &caption = table.cells[CaptionColumn][i + 1];
        if (rows[i].control->Caption() != caption)
            rows[i].control->SetCaption(caption);
    }
}

// ---- The dialog

std::vector<QString> CaptionCells(const Ttshortcut &dialog)
{
    std::vector<QString> cells;
    for (qint32 row = 1; row < dialog.textfeld->RowCount(); ++row)
        cells.push_back(dialog.textfeld->Cells(CaptionColumn, row));
    return cells;
}

using Cells = std::array<std::vector<QString>, Columns>;

// Every cell the dialog shows, column by column, to check a floor's table by.
Cells DialogCells(const Ttshortcut &dialog)
{
    Cells cells;
    for (int c = 0; c < Columns; ++c) {
        for (qint32 row = 0; row < dialog.textfeld->RowCount(); ++row)
            cells[c].push_back(dialog.textfeld->Cells(c, row));
    }
    return cells;
}

size_t CountChanged(const std::vector<QString> &before, const std::vector<QString> &after)
{
    size_t changed = 0;
    for (size_t i = 0; i < after.size(); ++i)
        changed += i >= before.size() || before[i] != after[i];
    return changed;
}

// The constructor's own deferred work is run here, outside any timing.
std::unique_ptr<Ttshortcut> FreshDialog(TargetForm &target)
{
    auto dialog = std::make_unique<Ttshortcut>();
    dialog->TargetForm = target.form.get();
    dialog->Competition = target.scopes;
    // As the program does once its main form is on the screen, long before
    // anyone can open the dialog.
    dialog->BuildDeferred();
    Drain();
    return dialog;
}

// Opening as the speed button does it, shown modelessly so the benchmark goes on.
void Open(Ttshortcut &dialog)
{
    dialog.ScanForm(false);
    dialog.show();
    Drain();
}

// A filled dialog on screen, as its commands see it.
std::unique_ptr<Ttshortcut> OpenDialog(TargetForm &target)
{
    auto dialog = FreshDialog(target);
    Open(*dialog);
    return dialog;
}

// The untimed steps free tens of thousands of small blocks (copying a table
// for a floor drops the one before it). The allocator keeps them aside and
// merges them on the next request for a large block, walking every one of
// them: whichever timed part asked first paid for the steps before it, up to
// half a millisecond at 10,000 rows. A large request here does that merging
// untimed, before each command and each floor alike.
void SettleHeap()
{
    void *volatile block = std::malloc(64 * 1024);
    std::free(block);
}

// The reference window on a table, shown and drawn, ready for a command.
std::unique_ptr<ReferenceWindow> ShownReference(ReferenceTable &table, const QFont &font)
{
    auto window = std::make_unique<ReferenceWindow>(table, font);
    window->show();
    Drain();
    SettleHeap();
    return window;
}

// Before a timed command: whatever the untimed steps left queued drawn, and the
// blocks they freed merged, so the command pays for neither. (A refresh with
// nothing changed does no work, so it warms no cache.)
void Rewarm(Ttshortcut &dialog)
{
    dialog.RefreshGrid();
    Drain();
    SettleHeap();
}

// The first rows whose caption holds an "&", for commands that remove one.
std::vector<qint32> RowsWithAmpersand(const Ttshortcut &dialog, size_t wanted)
{
    std::vector<qint32> rows;
    for (qint32 row = 1; row < dialog.textfeld->RowCount() && rows.size() < wanted; ++row) {
        if (dialog.textfeld->Cells(CaptionColumn, row).contains(u'&'))
            rows.push_back(row);
    }
    return rows;
}

// What the input box answers while the benchmark runs: nothing (a cancelled
// edit) unless a text is set.
std::optional<QString> inputBoxAnswer;

// ---- One size

struct Result
{
    int n = 0;
    int runs = 0;
    int heavyRuns = 0;
    int lightRuns = 41;
    double build = 0;
    double openingFloor = 0;
    double opening = 0;
    double refresh = 0;
    double noShortcut = 0;
    double cancelledEdit = 0;
    double widenedEdit = 0;
    double clearAll = 0, clearAllFloor = 0;
    double autoassign = 0, autoassignFloor = 0;
    double writeBack = 0, writeBackFloor = 0;
    size_t clearAllChanged = 0, autoassignChanged = 0, written = 0;
    std::vector<const char *> floorsDiffer; // floors whose table is not the dialog's
    double bytesPerRow = 0;
    bool rowsMatch = true;
};

// Opening on fresh dialogs against the reference on fresh windows; the first
// opening also gives the memory figure.
void MeasureOpening(TargetForm &target, const QFont &font, const FloorWidths &widthOf,
                    Result &result)
{
    const size_t before = HeapInUse();
    auto dialog = FreshDialog(target);
    const auto start = Clock::now();
    Open(*dialog);
    result.opening = SecondsSince(start);
    result.bytesPerRow = (double(HeapInUse()) - double(before)) / result.n;
    result.rowsMatch = dialog->textfeld->RowCount() == result.n + 1;
    const std::vector<Row> rows = WalkOrder(*dialog, target);
    const Cells opened = DialogCells(*dialog);
    dialog.reset();
    Drain();

    auto openDialog = [&] {
        return BestOf(
            1, [&] { dialog = FreshDialog(target); }, [&] { Open(*dialog); },
            [&] {
                dialog.reset();
                Drain();
            });
    };
    // The floor's table is made anew for each run, as the dialog is, rather
    // than filled again in the room the run before left in it.
    ReferenceTable table;
    std::unique_ptr<ReferenceWindow> window;
    bool floorDiffers = false;
    auto openFloor = [&] {
        return BestOf(
            1, nullptr,
            [&] {
                FloorCollect(rows, target.pages, widthOf, table);
                window = std::make_unique<ReferenceWindow>(table, font);
                window->show();
                Drain();
            },
            [&] {
                window.reset();
                Drain();
                floorDiffers = floorDiffers || table.cells != opened;
                table = ReferenceTable();
            });
    };
    // The two take turns at going first, so that a machine growing slower or
    // faster while they run weighs on both alike.
    result.openingFloor = 1e300;
    for (int run = 0; run < result.runs; ++run) {
        if (run % 2 == 0) {
            result.openingFloor = std::min(result.openingFloor, openFloor());
            result.opening = std::min(result.opening, openDialog());
        } else {
            result.opening = std::min(result.opening, openDialog());
            result.openingFloor = std::min(result.openingFloor, openFloor());
        }
    }
    if (floorDiffers)
        result.floorsDiffer.push_back("opening");
}

// Light commands take well under a millisecond at any size, so each is taken
// the best of many runs.
void MeasureLightCommands(TargetForm &target, Result &result)
{
    auto dialog = OpenDialog(target);
    Ttshortcut &d = *dialog;
    result.refresh = BestOf(result.lightRuns, nullptr, [&] {
        d.RefreshGrid();
        Drain();
    });

    std::vector<qint32> rows = RowsWithAmpersand(d, size_t(result.lightRuns));
    if (rows.empty())
        rows.push_back(1);
    // The row is chosen, and its highlight drawn, before the command is timed,
    // as the user sees the row chosen before pressing the button.
    size_t next = 0;
    result.noShortcut = BestOf(
        int(rows.size()),
        [&] {
            d.textfeld->SetRow(rows[next++]);
            Drain();
        },
        [&] {
            d.noshortcutClick(nullptr);
            Drain();
        });

    d.textfeld->SetRow(qMin(d.textfeld->RowCount() - 1, 3));
    Drain();
    result.cancelledEdit = BestOf(result.lightRuns, nullptr, [&] {
        d.editlabelClick(nullptr);
        Drain();
    });

    // Each run widens the caption column to the same width, from the caption
    // the row had, which is put back untimed after the run.
    const QString before = d.textfeld->Cells(CaptionColumn, 3);
    result.widenedEdit = BestOf(
        result.lightRuns,
        [&] {
            inputBoxAnswer
                = before + QStringLiteral(" and a good deal wider than any caption here");
        },
        [&] {
            d.editlabelClick(nullptr);
            Drain();
        },
        [&] {
            inputBoxAnswer = before;
            d.editlabelClick(nullptr);
            Drain();
            inputBoxAnswer.reset();
        });
}

// Clear all, then Autoassign, then OK, each run on a fresh dialog so every
// changed text is new to its width cache; each floor makes the same change on
// the shown reference, starting from the table the command started from.
// Copying the table for a floor walks through every cell and drives the
// dialog out of the processor's caches, while the floor's own table is fresh in
// them: an untimed refresh brings the dialog back before its command.
// The command and its floor share the captions, and the second of them finds
// them in the caches and the allocator's free blocks sorted by the first: for
// Clear all and Autoassign the two take turns at going first.
void MeasureHeavyCommands(TargetForm &target, const QFont &font, const FloorWidths &widthOf,
                          Result &result)
{
    result.clearAll = result.autoassign = result.writeBack = 1e300;
    result.clearAllFloor = result.autoassignFloor = result.writeBackFloor = 1e300;
    auto keepBest = [](double &best, const std::function<void()> &work) {
        best = std::min(best, BestOf(1, nullptr, work));
    };
    for (int run = 0; run < result.heavyRuns; ++run) {
        auto dialog = OpenDialog(target);
        Ttshortcut &d = *dialog;
        const std::vector<Row> rows = WalkOrder(d, target);

        // The command on the dialog, then its floor on the reference, or the
        // floor first on odd runs; the dialog is the active window again
        // before its command.
        auto inTurn
            = [&](const std::function<void()> &command, const std::function<void()> &floor) {
                  if (run % 2 == 0) {
                      command();
                      floor();
                      Drain();
                  } else {
                      floor();
                      Drain();
                      command();
                  }
              };

        ReferenceTable table;
        CopyTable(d, font, table);
        const std::vector<QString> scanned = CaptionCells(d);
        inTurn(
            [&] {
                Rewarm(d);
                keepBest(result.clearAll, [&] {
                    d.clearallClick(nullptr);
                    Drain();
                });
            },
            [&] {
                auto window = ShownReference(table, font);
                keepBest(result.clearAllFloor, [&] {
                    FloorClearAll(table, *window->grid, widthOf);
                    Drain();
                });
            });
        const std::vector<QString> cleared = CaptionCells(d);
        result.clearAllChanged = CountChanged(scanned, cleared);
        if (run == 0 && table.cells != DialogCells(d))
            result.floorsDiffer.push_back("clear all");

        CopyTable(d, font, table);
        inTurn(
            [&] {
                Rewarm(d);
                keepBest(result.autoassign, [&] {
                    d.autoassignClick(nullptr);
                    Drain();
                });
            },
            [&] {
                auto window = ShownReference(table, font);
                keepBest(result.autoassignFloor, [&] {
                    FloorAutoassign(table, *window->grid, rows, target.pages, widthOf);
                    Drain();
                });
            });
        const std::vector<QString> assigned = CaptionCells(d);
        result.autoassignChanged = CountChanged(cleared, assigned);
        if (run == 0 && table.cells != DialogCells(d))
            result.floorsDiffer.push_back("autoassign");
        Drain();

        // Both write-backs start from the same state: the form's captions as
        // built, the table just copied and the dialog refreshed. Run right after
        // restoring the captions, the floor would find every control it writes
        // fresh in the caches, and the dialog none.
        CopyTable(d, font, table);
        Rewarm(d);
        keepBest(result.writeBackFloor, [&] {
            FloorWriteBack(rows, table);
            Drain();
        });
        RestoreCaptions(target);
        Drain();
        CopyTable(d, font, table);
        Rewarm(d);
        keepBest(result.writeBack, [&] {
            d.OKBtnClick(nullptr);
            Drain();
        });
        result.written = assigned.size();
        dialog.reset();
        RestoreCaptions(target);
        Drain();
    }
}

// The form's scopes, as an opener has them before the dialog opens: the walk's
// order taken from a scan, untimed.
void SetScopes(TargetForm &target)
{
    target.scopes.reset();
    auto dialog = OpenDialog(target);
    target.scopes = ScopesOf(WalkOrder(*dialog, target), target.pages);
    dialog.reset();
    Drain();
}

// Fonts, glyph caches and the allocator warmed on a small form, untimed, so the
// first size measured is not charged for them.
void WarmUp(const QFont &font, const FloorWidths &widthOf)
{
    TargetForm target = BuildTargetForm(500);
    SetScopes(target);
    for (int i = 0; i < 3; ++i) {
        auto dialog = OpenDialog(target);
        ReferenceTable table;
        FloorCollect(WalkOrder(*dialog, target), target.pages, widthOf, table);
        ShownReference(table, font);
        dialog->clearallClick(nullptr);
        Drain();
    }
}

Result MeasureSize(int n, const QFont &font, const FloorWidths &widthOf)
{
    Result result;
    result.n = n;
    result.runs = n >= 1000000 ? 2 : n >= 100000 ? 3 : 7;
    result.heavyRuns = n >= 100000 ? 2 : 7;

    std::fprintf(stderr, "N=%d: building the form...\n", n);
    auto start = Clock::now();
    TargetForm target = BuildTargetForm(n);
    Drain();
    result.build = SecondsSince(start);
    SetScopes(target);

    std::fprintf(stderr, "N=%d: opening...\n", n);
    MeasureOpening(target, font, widthOf, result);
    std::fprintf(stderr, "N=%d: commands...\n", n);
    MeasureLightCommands(target, result);
    MeasureHeavyCommands(target, font, widthOf, result);

    // Tearing down 100,000 widgets costs Qt more than all of the above, and
    // proves nothing about the optimizer: the last form is left to exit.
    if (n >= 100000)
        (void)target.form.release();
    return result;
}

// ---- Start-up

// Ends the process once the watched window's first paint has been flushed.
class FirstPaintExit : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !armed) {
            armed = true;
            QTimer::singleShot(0, [] {
                std::fflush(nullptr);
                std::_Exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool armed = false;
};

// The demo form's client size, which the plain windows copy.
constexpr int DemoWidth = 454;
constexpr int DemoHeight = 215;

// The demo form in plain Qt: the same kinds of widget, places, sizes, fonts,
// captions and glyphs, made with Qt's own widgets and nothing of the toolkit.
void BuildPlainDemo(QWidget &window)
{
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("System"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("arial"), QStringLiteral("Liberation Sans"));
    auto font = [](const char *family, int pixels, bool bold = false) {
        QFont f(QString::fromLatin1(family));
        f.setPixelSize(pixels);
        f.setBold(bold);
        f.setKerning(false);
        return f;
    };
    window.setWindowTitle(QStringLiteral("ttestform"));
    window.setFixedSize(DemoWidth, DemoHeight);
    window.setFont(font("System", 13));
    auto place = [](QWidget *widget, int x, int y, int w, int h) {
        widget->setGeometry(x, y, w, h);
        return widget;
    };
    auto bevel = [&](int x, int y, int w, int h, QFrame::Shadow shadow) {
        auto *frame = new QFrame(&window);
        frame->setFrameStyle(QFrame::Box | shadow);
        place(frame, x, y, w, h);
    };
    auto *shape = place(new QWidget(&window), 288, 88, 45, 73);
    QPalette red = shape->palette();
    red.setColor(QPalette::Window, Qt::red);
    shape->setPalette(red);
    shape->setAutoFillBackground(true);
    bevel(4, 4, 445, 77, QFrame::Sunken);
    bevel(284, 84, 53, 81, QFrame::Sunken);
    bevel(288, 88, 45, 73, QFrame::Raised);
    auto label = [&](QWidget *parent, const char *text, int x, int y, int w, int h) {
        return static_cast<QLabel *>(
            place(new QLabel(QString::fromLatin1(text), parent), x, y, w, h));
    };
    label(&window, "Label1", 8, 6, 44, 16);
    label(&window, "L&abel2", 8, 24, 44, 16);
    label(&window, "Label3", 8, 42, 44, 16);
    label(&window, "Label4", 8, 60, 44, 16);
    label(&window, "This is only a runtime-demo.", 8, 168, 185, 16);
    label(&window, "It will show the way Tobrin works", 8, 184, 267, 16);
    label(&window, "without forcing you to install it as a component.", 8, 200, 305, 16);
    auto *speed = static_cast<QToolButton *>(place(new QToolButton(&window), 296, 124, 30, 30));
    speed->setIcon(QIcon(glyphs::ampersandGlyph()));
    speed->setIconSize(QSize(24, 24));
    speed->setAutoRaise(true);
    QLabel *vux = label(&window, "VUX", 360, 180, 79, 44);
    vux->setFont(font("arial", 37, true));
    QLabel *tryLabel = label(&window, "Try", 292, 93, 37, 29);
    tryLabel->setFont(font("arial", 24, true));
    tryLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    bevel(4, 84, 273, 83, QFrame::Sunken);
    bevel(344, 84, 105, 69, QFrame::Sunken);

    auto check = [&](QWidget *parent, const char *text, int x, int y) {
        place(new QCheckBox(QString::fromLatin1(text), parent), x, y, 97, 17);
    };
    auto radio = [&](QWidget *parent, const char *text, int x, int y) {
        place(new QRadioButton(QString::fromLatin1(text), parent), x, y, 113, 17);
    };
    check(&window, "CheckBox1", 60, 8);
    check(&window, "CheckBox2", 60, 26);
    auto *radioGroup
        = place(new QGroupBox(QStringLiteral("RadioGroup1"), &window), 176, 8, 113, 69);
    for (int i = 0; i < 3; ++i)
        radio(radioGroup, QStringLiteral("Radio%1").arg(i + 1).toLatin1().constData(), 8,
              16 + i * 17);
    radio(&window, "Radio&Button1", 60, 44);
    radio(&window, "Radio&Button2", 60, 62);
    auto *groupBox = place(new QGroupBox(QStringLiteral("GroupBox1"), &window), 296, 8, 145, 69);
    radio(groupBox, "RadioButton3", 12, 16);
    check(groupBox, "CheckBox3", 12, 32);
    radio(groupBox, "RadioButton7", 12, 48);
    auto button = [&](const char *text, int y, QPixmap glyph) {
        auto *push = new QPushButton(QString::fromLatin1(text), &window);
        if (!glyph.isNull())
            push->setIcon(QIcon(glyph.copy(0, 0, glyph.width() / 2, glyph.height())));
        place(push, 348, y, 97, 29);
    };
    button("Abbruch", 156, glyphs::cancelGlyph());
    button("Button1", 88, QPixmap());
    button("&Ignorieren", 120, glyphs::runningFigureGlyph());

    auto *notebook
        = static_cast<QStackedWidget *>(place(new QStackedWidget(&window), 160, 138, 113, 23));
    for (int p = 0; p < 3; ++p)
        notebook->addWidget(new QWidget);
    check(notebook->widget(0), "CheckBox4", 4, 4);
    radio(notebook->widget(1), "RadioButton4", 4, 4);
    check(notebook->widget(2), "CheckBox7", 4, 4);

    auto *tabbed = static_cast<QTabWidget *>(place(new QTabWidget(&window), 8, 88, 253, 53));
    tabbed->tabBar()->setFont(font("MS Sans Serif", 11));
    QWidget *pages[3];
    for (int p = 0; p < 3; ++p) {
        pages[p] = new QWidget;
        tabbed->addTab(pages[p],
                       p == 1 ? QStringLiteral("Note&book2")
                              : QStringLiteral("Notebook%1").arg(p + 1));
    }
    label(pages[0], "Label10", 8, 4, 52, 16);
    check(pages[0], "CheckBox5", 72, 4);
    label(pages[1], "Label11", 20, 4, 52, 16);
    radio(pages[1], "RadioButton5", 80, 4);
    check(pages[2], "CheckBox6", 8, 4);
    radio(pages[2], "RadioButton6", 112, 4);

    auto *tabs = static_cast<QTabBar *>(place(new QTabBar(&window), 12, 137, 137, 21));
    tabs->setFont(font("MS Sans Serif", 11));
    for (const char *tab : {"&Tab1", "T&ab2", "Tab3"})
        tabs->addTab(QString::fromLatin1(tab));
}

// "quellmar": as the program starts, both forms created and the main one shown.
// "plain": the demo form built in plain Qt. "label": a window with one line of
// text, which pays for loading the font database as any program that draws
// text does. "bare": the same window empty.
int RunStartupChild(int argc, char **argv, const QString &kind)
{
    FirstPaintExit exitOnPaint;
    if (kind == QLatin1String("quellmar")) {
        TApplication application(argc, argv);
        QApplication::setWindowIcon(glyphs::appIcon());
        application.CreateForm(ttestform);
        application.CreateForm(tshortcut);
        ttestform->installEventFilter(&exitOnPaint);
        return application.Run();
    }
    QApplication app(argc, argv);
    QWidget window;
    window.resize(DemoWidth, DemoHeight);
    if (kind == QLatin1String("plain"))
        BuildPlainDemo(window);
    else if (kind == QLatin1String("label"))
        (new QLabel(QStringLiteral("Label1"), &window))->move(8, 6);
    window.installEventFilter(&exitOnPaint);
    window.show();
    return app.exec();
}

// Wall time of one child run, or a negative value when it failed.
double TimeChild(const QString &kind)
{
    QProcess child;
    child.setStandardOutputFile(QProcess::nullDevice());
    child.setStandardErrorFile(QProcess::nullDevice());
    const auto start = Clock::now();
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--startup-child=") + kind});
    if (!child.waitForFinished(30000) || child.exitStatus() != QProcess::NormalExit
        || child.exitCode() != 0)
        return -1;
    return SecondsSince(start);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

struct Startup
{
    double real = 0;
    double plain = 0;
    double bare = 0;
    double label = 0;
    bool ok = true;
    bool measured = false;
};

// The children take turns, so a slow spell of the machine hits all of them.
Startup MeasureStartup(int runs)
{
    std::fprintf(stderr, "start-up: %d runs of each child...\n", runs);
    std::vector<double> real, plain, bare, label;
    Startup startup;
    startup.measured = true;
    for (int i = 0; i < runs; ++i) {
        real.push_back(TimeChild(QStringLiteral("quellmar")));
        plain.push_back(TimeChild(QStringLiteral("plain")));
        label.push_back(TimeChild(QStringLiteral("label")));
        bare.push_back(TimeChild(QStringLiteral("bare")));
        if (real.back() < 0 || plain.back() < 0 || bare.back() < 0 || label.back() < 0)
            startup.ok = false;
    }
    startup.real = Median(real);
    startup.plain = Median(plain);
    startup.bare = Median(bare);
    startup.label = Median(label);
    return startup;
}

// ---- Report

// One table row: a value per size, starred when it misses its limit.
void PrintRow(const char *label, const std::vector<Result> &results,
              const std::function<double(const Result &)> &value, const char *format,
              const char *target = "", double limit = 0)
{
    std::printf("%-38s", label);
    for (const Result &r : results) {
        char cell[32];
        std::snprintf(cell, sizeof cell, format, value(r));
        std::printf("%11s%c", cell, limit > 0 && value(r) > limit ? '*' : ' ');
    }
    std::printf(" %s\n", target);
}

void PrintStartup(const Startup &startup);

void PrintReport(const std::vector<Result> &results, const Startup &startup)
{
    std::printf("\nCaption optimizer benchmark, times in ms, * = over target\n\n");
    std::printf("%-38s", "captions N");
    for (const Result &r : results)
        std::printf("%11d ", r.n);
    std::printf(" target\n");
    std::printf("%-38s", "runs: opening / heavy / light (best of)");
    for (const Result &r : results) {
        char cell[32];
        std::snprintf(cell, sizeof cell, "%d / %d / %d", r.runs, r.heavyRuns, r.lightRuns);
        std::printf("%11s ", cell);
    }
    std::printf("\n");
    PrintRow(
        "build target form [s, untimed]", results, [](const Result &r) { return r.build; }, "%.2f");
    PrintRow(
        "opening floor: collect 3N + show", results,
        [](const Result &r) { return r.openingFloor * 1e3; }, "%.2f");
    PrintRow(
        "opening: scan, marks, fit, show", results, [](const Result &r) { return r.opening * 1e3; },
        "%.2f");
    PrintRow(
        "  opening / floor", results, [](const Result &r) { return r.opening / r.openingFloor; },
        "%.2f", "<= 1.10, flat", 1.10);
    PrintRow(
        "  opening, us per caption", results, [](const Result &r) { return r.opening * 1e6 / r.n; },
        "%.3f");

    std::printf("heavy commands against the same change on the shown reference:\n");
    PrintRow(
        "  autoassign, after clear all", results,
        [](const Result &r) { return r.autoassign * 1e3; }, "%.3f");
    PrintRow(
        "    floor", results, [](const Result &r) { return r.autoassignFloor * 1e3; }, "%.3f");
    PrintRow(
        "    captions changed", results,
        [](const Result &r) { return double(r.autoassignChanged); }, "%.0f");
    PrintRow(
        "    / floor", results, [](const Result &r) { return r.autoassign / r.autoassignFloor; },
        "%.2f", "<= 1.3", 1.3);
    PrintRow(
        "  clear all", results, [](const Result &r) { return r.clearAll * 1e3; }, "%.2f");
    PrintRow(
        "    floor", results, [](const Result &r) { return r.clearAllFloor * 1e3; }, "%.2f");
    PrintRow(
        "    captions changed", results, [](const Result &r) { return double(r.clearAllChanged); },
        "%.0f");
    PrintRow(
        "    / floor", results, [](const Result &r) { return r.clearAll / r.clearAllFloor; },
        "%.2f", "<= 1.3", 1.3);
    PrintRow(
        "  OK, after autoassign", results, [](const Result &r) { return r.writeBack * 1e3; },
        "%.2f");
    PrintRow(
        "    floor", results, [](const Result &r) { return r.writeBackFloor * 1e3; }, "%.2f");
    PrintRow(
        "    captions written", results, [](const Result &r) { return double(r.written); }, "%.0f");
    PrintRow(
        "    / floor", results, [](const Result &r) { return r.writeBack / r.writeBackFloor; },
        "%.2f", "<= 1.3", 1.3);

    const Result *reference = nullptr;
    for (const Result &r : results) {
        if (r.n == 1000)
            reference = &r;
    }
    std::printf("light commands on the shown dialog, and x the same at 1,000 rows:\n");
    auto light = [&](const char *label, const char *ratioLabel, double Result::*time) {
        PrintRow(
            label, results, [time](const Result &r) { return r.*time * 1e3; }, "%.3f");
        if (reference)
            PrintRow(
                ratioLabel, results, [&](const Result &r) { return r.*time / (reference->*time); },
                "%.2f", "<= 1.2", 1.2);
    };
    light("  refresh, nothing changed", "    / at 1,000", &Result::refresh);
    light("  no shortcut, one row", "    / at 1,000", &Result::noShortcut);
    light("  cancelled edit", "    / at 1,000", &Result::cancelledEdit);
    light("  edit widening the caption column", "    / at 1,000", &Result::widenedEdit);

    std::printf("\n");
    PrintRow(
        "memory per row [bytes]", results, [](const Result &r) { return r.bytesPerRow; }, "%.0f",
        "<= 256 at 100,000");
    for (const Result &r : results) {
        if (!r.rowsMatch)
            std::printf("WARNING: N=%d: the scan did not collect N rows\n", r.n);
        for (const char *floor : r.floorsDiffer)
            std::printf("WARNING: N=%d: the %s floor's table is not the dialog's\n", r.n, floor);
    }
    if (floorOutOfRange)
        std::printf("WARNING: a floor met a letter outside ASCII, which it does not handle\n");
    if (drainCapHit)
        std::printf("WARNING: the event queue did not run dry after some command\n");
    if (startup.measured)
        PrintStartup(startup);
}

void PrintStartup(const Startup &startup)
{
    std::printf("\nstart-up to first paint, median of alternating runs:\n");
    if (!startup.ok)
        std::printf("  WARNING: a start-up child failed\n");
    const double ratio = startup.real / startup.plain;
    std::printf("  quellmar %.1f ms, the demo form in plain Qt %.1f ms: ratio %.2f%s (target <= "
                "1.10)\n",
                startup.real * 1e3, startup.plain * 1e3, ratio, ratio > 1.10 ? "*" : "");
    std::printf("  for scale: a window with one label %.1f ms (quellmar / it %.2f), an empty "
                "window %.1f ms\n",
                startup.label * 1e3, startup.real / startup.label, startup.bare * 1e3);
}

// Sizes on the command line (e.g. "1000 10000") replace the default three;
// --million adds 1,000,000.
std::vector<int> Sizes(int argc, char **argv)
{
    std::vector<int> sizes;
    bool million = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--million") == 0)
            million = true;
        else if (const int n = std::atoi(argv[i]); n > 0)
            sizes.push_back(n);
    }
    if (sizes.empty())
        sizes = {1000, 10000, 100000};
    if (million)
        sizes.push_back(1000000);
    return sizes;
}

} // namespace

int main(int argc, char **argv)
{
    static const char childOption[] = "--startup-child=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], childOption, sizeof childOption - 1) == 0)
            return RunStartupChild(argc, argv,
                                   QString::fromLatin1(argv[i] + sizeof childOption - 1));
    }
    auto hasArgument = [&](const char *name) {
        return std::any_of(argv + 1, argv + argc,
                           [name](const char *a) { return std::strcmp(a, name) == 0; });
    };
    const bool skipStartup = hasArgument("--no-startup");
    int startupRuns = 21;
    static const char runsOption[] = "--startup-runs=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], runsOption, sizeof runsOption - 1) == 0)
            startupRuns = std::max(1, std::atoi(argv[i] + sizeof runsOption - 1));
    }

    QApplication app(argc, argv);
    if (hasArgument("--startup-only")) {
        PrintStartup(MeasureStartup(startupRuns));
        std::fflush(stdout);
        return 0;
    }
    EventCounter counter;
    eventCounter = &counter;
    app.installEventFilter(&counter);
    if (hasArgument("--lists-only") || hasArgument("--no-lists")) {
        RunListBenchmarks(argc, argv);
    } else {
        // The lists and keys build and tear down forms of 100,000 controls,
        // which leave the allocator's memory in pieces: they run in a process
        // of their own, so the dialog is measured in one that holds only its
        // forms, as a user's does (after them, its commands varied by up to a
        // half from run to run, and their floors did not).
        std::fflush(stdout);
        QProcess lists;
        lists.setProcessChannelMode(QProcess::ForwardedChannels);
        lists.start(QCoreApplication::applicationFilePath(),
                    QCoreApplication::arguments().mid(1) << QStringLiteral("--lists-only"));
        if (!lists.waitForFinished(-1) || lists.exitStatus() != QProcess::NormalExit
            || lists.exitCode() != 0)
            std::printf("WARNING: the lists' and keys' process failed\n");
    }
    SetInputBoxAnswerer(
        [](const QString &, const QString &, const QString &) { return inputBoxAnswer; });

    // The dialog's measuring font, taken from a dialog so it follows any change there.
    const QFont font = Ttshortcut().Canvas().Font();

    const Startup startup = skipStartup ? Startup {} : MeasureStartup(startupRuns);
    const FloorWidths widthOf(font);
    WarmUp(font, widthOf);
    std::vector<Result> results;
    for (int n : Sizes(argc, argv))
        results.push_back(MeasureSize(n, font, widthOf));
    PrintReport(results, startup);
    std::fflush(stdout);
    // The largest target form was left standing; skip tearing it down.
    std::_Exit(0);
}
