// The caption grid as a user meets it: which keys and clicks act on it, which
// row the commands act on, and how cells are drawn when the view lays its
// columns out right to left.
#include "testsupport.h"
#include "vcl/dialogs.h"

#include <QApplication>
#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>

using namespace vcl;
using testsupport::LabelForm;

namespace {

// Counts the input boxes the dialog opens, each answered with a cancel.
struct Answerer
{
    Answerer()
    {
        SetInputBoxAnswerer([this](const QString &, const QString &, const QString &) {
            ++asked;
            return std::optional<QString> {};
        });
    }
    ~Answerer() { SetInputBoxAnswerer({}); }
    int asked = 0;
};

// Captions "Caption 1" to "Caption 30": the Nr column holds every number a
// typed digit could find, the caption column every letter of "Caption".
QStringList ThirtyCaptions()
{
    QStringList captions;
    for (int i = 1; i <= 30; ++i)
        captions << QStringLiteral("Caption %1").arg(i);
    return captions;
}

// The dialog of a fixture, shown with its grid drawn.
void Show(LabelForm &fixture)
{
    fixture.dialog.show();
    fixture.dialog.textfeld->Sync();
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.dialog));
}

QRect CellRect(const TStringGrid &grid, qint32 column, qint32 row)
{
    return grid.visualRect(grid.model()->index(row - grid.FixedRows(), column));
}

// Everything a widget repaints while it is watched.
class PaintRecorder : public QObject
{
public:
    explicit PaintRecorder(QWidget *widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        return false;
    }
    QRegion painted;
};

// Lets deferred view updates and repaints happen.
void Settle()
{
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

// The highlighted data rows, in the grid's numbering.
QList<qint32> HighlightedRows(const TStringGrid &grid)
{
    QList<qint32> rows;
    for (const QModelIndex &index : grid.selectionModel()->selectedRows())
        rows << index.row() + grid.FixedRows();
    return rows;
}

} // namespace

class GridTest : public QObject
{
    Q_OBJECT

private slots:
    void shouldActOnlyOnNavigationKeys_data();
    void shouldActOnlyOnNavigationKeys();
    void shouldEditOnlyOnTheLeftButtonsDoubleClick_data();
    void shouldEditOnlyOnTheLeftButtonsDoubleClick();
    void shouldHighlightTheRowTheCommandsActOn_data();
    void shouldHighlightTheRowTheCommandsActOn();
    void shouldRepaintOnlyWhatChanged_data();
    void shouldRepaintOnlyWhatChanged();
    void shouldShowWhatAWholeRepaintDraws_data();
    void shouldShowWhatAWholeRepaintDraws();
    void shouldDrawRightToLeftCellsFromTheirStartingEdge_data();
    void shouldDrawRightToLeftCellsFromTheirStartingEdge();
    void shouldLayOutEveryRowAtTheFittedHeight_data();
    void shouldLayOutEveryRowAtTheFittedHeight();
};

void GridTest::shouldActOnlyOnNavigationKeys_data()
{
    // The current cell starts in row 1 of the given column.
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("row");
    const Qt::KeyboardModifiers none;
    QTest::newRow("digit in the Nr column") << 0 << "3" << 0 << none << 1;
    QTest::newRow("digits in the Nr column") << 0 << "12" << 0 << none << 1;
    QTest::newRow("letter in the caption column") << 4 << "c" << 0 << none << 1;
    QTest::newRow("space") << 0 << " " << 0 << none << 1;
    QTest::newRow("Down") << 0 << "" << int(Qt::Key_Down) << none << 2;
    QTest::newRow("Ctrl+End") << 0 << "" << int(Qt::Key_End)
                              << Qt::KeyboardModifiers(Qt::ControlModifier) << 30;
}

void GridTest::shouldActOnlyOnNavigationKeys()
{
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, row);
    LabelForm fixture(ThirtyCaptions());
    Show(fixture);
    TStringGrid &grid = *fixture.dialog.textfeld;
    grid.setFocus();
    grid.setCurrentIndex(grid.model()->index(0, column));
    QCOMPARE(grid.Selection().Top, 1);
    if (!typed.isEmpty())
        QTest::keyClicks(&grid, typed);
    if (key != 0)
        QTest::keyClick(&grid, Qt::Key(key), modifiers);
    QCOMPARE(grid.Selection().Top, row);
    QCOMPARE(HighlightedRows(grid), QList<qint32> {row});
}

void GridTest::shouldEditOnlyOnTheLeftButtonsDoubleClick_data()
{
    QTest::addColumn<bool>("onHeader");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<int>("edits");
    QTest::newRow("left, data row") << false << Qt::LeftButton << 1;
    QTest::newRow("right, data row") << false << Qt::RightButton << 0;
    QTest::newRow("middle, data row") << false << Qt::MiddleButton << 0;
    QTest::newRow("left, header row") << true << Qt::LeftButton << 1;
    QTest::newRow("right, header row") << true << Qt::RightButton << 0;
}

void GridTest::shouldEditOnlyOnTheLeftButtonsDoubleClick()
{
    QFETCH(bool, onHeader);
    QFETCH(Qt::MouseButton, button);
    QFETCH(int, edits);
    LabelForm fixture({"One", "Two", "Three"});
    Show(fixture);
    TStringGrid &grid = *fixture.dialog.textfeld;
    QHeaderView *header = grid.horizontalHeader();
    QWidget *target = onHeader ? header->viewport() : grid.viewport();
    const QPoint at = onHeader
        ? QPoint(header->sectionViewportPosition(4) + 4, header->height() / 2)
        : CellRect(grid, 4, 2).center();
    Answerer answerer;
    QTest::mouseDClick(target, button, {}, at);
    QCOMPARE(answerer.asked, edits);
}

void GridTest::shouldHighlightTheRowTheCommandsActOn_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("row");
    QTest::newRow("Ctrl+click on the highlighted row") << "ctrl-click 2" << 2;
    QTest::newRow("Ctrl+click on another row") << "ctrl-click 3" << 3;
    QTest::newRow("Ctrl+Space") << "ctrl-space" << 2;
    QTest::newRow("click, then Ctrl+click on it") << "click 3, ctrl-click 3" << 3;
}

void GridTest::shouldHighlightTheRowTheCommandsActOn()
{
    QFETCH(QString, action);
    QFETCH(int, row);
    LabelForm fixture({"One", "Two", "Three", "Four"});
    Show(fixture);
    TStringGrid &grid = *fixture.dialog.textfeld;
    grid.setFocus();
    grid.SetRow(2);
    for (const QString &step : action.split(QStringLiteral(", "))) {
        const QStringList words = step.split(u' ');
        if (words[0] == QLatin1String("ctrl-space")) {
            QTest::keyClick(&grid, Qt::Key_Space, Qt::ControlModifier);
        } else {
            const Qt::KeyboardModifiers modifiers
                = words[0] == QLatin1String("ctrl-click") ? Qt::ControlModifier : Qt::NoModifier;
            QTest::mouseClick(grid.viewport(), Qt::LeftButton, modifiers,
                              CellRect(grid, 3, words[1].toInt()).center());
        }
    }
    QCOMPARE(grid.Selection().Top, row);
    QCOMPARE(HighlightedRows(grid), QList<qint32> {row});
}

void GridTest::shouldRepaintOnlyWhatChanged_data()
{
    // No command here changes a row number, so the Nr column is never repainted;
    // a command that changes a shown caption repaints it.
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("captionRepainted");
    QTest::newRow("refresh") << "refresh" << 50 << false;
    QTest::newRow("cancelled edit") << "cancelled edit" << 50 << false;
    QTest::newRow("no shortcut") << "no shortcut" << 50 << true;
    QTest::newRow("widening edit") << "widening edit" << 50 << true;
    QTest::newRow("autoassign") << "autoassign" << 50 << true;
    QTest::newRow("clear all") << "clear all" << 50 << true;
    QTest::newRow("clear all, more rows than changes are listed") << "clear all" << 6000 << true;
}

void GridTest::shouldRepaintOnlyWhatChanged()
{
    QFETCH(QString, command);
    QFETCH(int, rows);
    QFETCH(bool, captionRepainted);
    QStringList captions;
    for (int i = 1; i <= rows; ++i)
        captions
            << (i % 10 == 0 ? QStringLiteral("Caption %1") : QStringLiteral("&Caption %1")).arg(i);
    LabelForm fixture(captions);
    Ttshortcut &dialog = fixture.dialog;
    Show(fixture);
    TStringGrid &grid = *dialog.textfeld;
    grid.SetRow(3);
    if (command == QLatin1String("autoassign"))
        dialog.clearallClick(nullptr);
    Settle();

    PaintRecorder recorder(grid.viewport());
    int headerTold = 0;
    connect(grid.model(), &QAbstractItemModel::headerDataChanged, this, [&] { ++headerTold; });
    if (command == QLatin1String("refresh")) {
        dialog.RefreshGrid();
    } else if (command == QLatin1String("cancelled edit")) {
        Answerer answerer;
        dialog.editlabelClick(nullptr);
    } else if (command == QLatin1String("widening edit")) {
        SetInputBoxAnswerer([](const QString &, const QString &, const QString &) {
            return std::optional<QString>(QStringLiteral("A caption wider than every other one"));
        });
        dialog.editlabelClick(nullptr);
        SetInputBoxAnswerer({});
    } else if (command == QLatin1String("no shortcut")) {
        dialog.noshortcutClick(nullptr);
    } else if (command == QLatin1String("autoassign")) {
        dialog.autoassignClick(nullptr);
    } else {
        dialog.clearallClick(nullptr);
    }
    Settle();

    const QRect numbers(grid.columnViewportPosition(0), 0, grid.columnWidth(0),
                        grid.viewport()->height());
    QVERIFY2(!recorder.painted.intersects(numbers), qPrintable(command));
    QCOMPARE(recorder.painted.intersects(CellRect(grid, 4, 3)), captionRepainted);
    QCOMPARE(headerTold, 0);
}

void GridTest::shouldShowWhatAWholeRepaintDraws_data()
{
    // Each command changes the width of the mark column, the caption column or
    // both, so the columns after a changed one move while cells in them change.
    // Scrolled, the rows changed lie above the viewport, in it and below it.
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("repeated");
    QTest::addColumn<bool>("scrolled");
    QTest::newRow("clear all, marks of repeats become missing") << "clear all" << true << false;
    QTest::newRow("autoassign, missing marks go") << "autoassign" << false << false;
    QTest::newRow("no shortcut on a repeat") << "no shortcut" << true << false;
    QTest::newRow("a cell of a moved column changed") << "moved cell" << true << false;
    QTest::newRow("clear all, scrolled") << "clear all" << true << true;
}

// What the window shows after a command is what drawing all of the grid anew
// shows: moving columns along never leaves an old pixel behind.
void GridTest::shouldShowWhatAWholeRepaintDraws()
{
    QFETCH(QString, command);
    QFETCH(bool, repeated);
    QFETCH(bool, scrolled);
    QStringList captions;
    for (int i = 1; i <= 40; ++i)
        captions
            << (repeated ? QStringLiteral("&Caption %1") : QStringLiteral("Caption %1")).arg(i);
    LabelForm fixture(captions);
    Ttshortcut &dialog = fixture.dialog;
    Show(fixture);
    TStringGrid &grid = *dialog.textfeld;
    grid.SetRow(5);
    Settle();
    if (scrolled) {
        QScrollBar *bar = grid.verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum() / 2);
        Settle();
    }
    if (command == QLatin1String("clear all")) {
        dialog.clearallClick(nullptr);
    } else if (command == QLatin1String("autoassign")) {
        dialog.autoassignClick(nullptr);
    } else if (command == QLatin1String("no shortcut")) {
        dialog.noshortcutClick(nullptr);
    } else {
        // Written in the turn the column before it narrows.
        grid.SetCells(3, 7, QStringLiteral("Renamed"));
        grid.SetColWidths(1, grid.ColWidths(1) - 4);
    }
    Settle();
    QScreen *screen = dialog.screen();
    const QImage shown = screen->grabWindow(dialog.winId()).toImage();
    grid.viewport()->repaint();
    grid.horizontalHeader()->viewport()->repaint();
    const QImage drawn = screen->grabWindow(dialog.winId()).toImage();
    QVERIFY(!shown.isNull());
    QVERIFY2(shown == drawn, qPrintable(command));
}

void GridTest::shouldDrawRightToLeftCellsFromTheirStartingEdge_data()
{
    QTest::addColumn<qint32>("column");
    QTest::addColumn<qint32>("row");
    QTest::addColumn<QString>("text");
    QTest::newRow("mark") << qint32(1) << qint32(2) << "=1";
    QTest::newRow("caption") << qint32(4) << qint32(2) << "&again";
    QTest::newRow("type") << qint32(2) << qint32(3) << "TLabel";
}

void GridTest::shouldDrawRightToLeftCellsFromTheirStartingEdge()
{
    // Columns run from the right; each text starts 2 pixels from its cell's
    // right edge and reads in its own direction, as a reference drawing of it
    // shows.
    QFETCH(qint32, column);
    QFETCH(qint32, row);
    QFETCH(QString, text);
    struct Reversed
    {
        Reversed() { QApplication::setLayoutDirection(Qt::RightToLeft); }
        ~Reversed() { QApplication::setLayoutDirection(Qt::LeftToRight); }
    } reversed;
    LabelForm fixture({"&a", "&again", "plain"});
    Show(fixture);
    TStringGrid &grid = *fixture.dialog.textfeld;
    QCOMPARE(grid.Cells(column, row), text);
    QVERIFY(CellRect(grid, 0, row).left() > CellRect(grid, 4, row).left());
    const QRect cell = CellRect(grid, column, row);
    // The column line at the cell's edge is left out of the comparison.
    const QRect inner(0, 0, cell.width() - 1, cell.height());
    const QImage drawn
        = grid.viewport()->grab(cell).toImage().convertToFormat(QImage::Format_RGB32);

    QImage expected(drawn.size(), QImage::Format_RGB32);
    expected.setDevicePixelRatio(drawn.devicePixelRatio());
    expected.fill(grid.palette().color(QPalette::Base));
    QPainter painter(&expected);
    painter.setFont(grid.font());
    painter.setPen(grid.palette().color(QPalette::Text));
    painter.setLayoutDirection(Qt::LeftToRight);
    const QFontMetrics metrics = painter.fontMetrics();
    const int baseline = (cell.height() - metrics.height()) / 2 + metrics.ascent();
    painter.drawText(QPoint(cell.width() - 2 - metrics.horizontalAdvance(text), baseline), text);
    painter.end();

    const qreal ratio = drawn.devicePixelRatio();
    const QRect pixels(0, 0, qRound(inner.width() * ratio) - 1, qRound(inner.height() * ratio));
    QCOMPARE(drawn.copy(pixels), expected.copy(pixels));
}

void GridTest::shouldLayOutEveryRowAtTheFittedHeight_data()
{
    QTest::addColumn<int>("fontHeight");
    QTest::addColumn<int>("rowHeight");
    QTest::newRow("fitted before the grid is shown") << 0 << 0;
    QTest::newRow("fitted anew to a smaller font on the shown grid") << 8 << 0;
    QTest::newRow("fitted anew to a larger font on the shown grid") << 20 << 0;
    QTest::newRow("lower rows on the shown grid") << 0 << 9;
    QTest::newRow("taller rows on the shown grid") << 0 << 31;
}

// The rows change height all at once, without the view hearing of each: every
// row must still stand at the new height, the scroll range fit them and the
// whole view be drawn anew.
void GridTest::shouldLayOutEveryRowAtTheFittedHeight()
{
    QFETCH(int, fontHeight);
    QFETCH(int, rowHeight);
    LabelForm fixture(ThirtyCaptions());
    Ttshortcut &dialog = fixture.dialog;
    Show(fixture);
    TStringGrid &grid = *dialog.textfeld;
    Settle();
    PaintRecorder recorder(grid.viewport());
    if (fontHeight > 0) {
        dialog.SetFont(MakeFont(QStringLiteral("MS Sans Serif"), -fontHeight, true));
        dialog.RefreshGrid();
    } else if (rowHeight > 0) {
        grid.SetAllRowHeights(rowHeight);
    }
    Settle();
    const int height = rowHeight > 0 ? rowHeight : dialog.Canvas().TextHeight(QString()) + 2;
    QCOMPARE(grid.RowHeights(1), height);
    const int top = CellRect(grid, 0, 1).top();
    for (qint32 row = 1; row < grid.RowCount(); ++row)
        QCOMPARE(CellRect(grid, 0, row),
                 QRect(0, top + (row - 1) * height, grid.columnWidth(0), height));
    if (fontHeight > 0 || rowHeight > 0)
        QVERIFY((QRegion(grid.viewport()->rect()) - recorder.painted).isEmpty());

    // Scrolled to the end, the last row is in sight with no room for another.
    QScrollBar *bar = grid.verticalScrollBar();
    bar->setValue(bar->maximum());
    Settle();
    const QRect last = CellRect(grid, 0, grid.RowCount() - 1);
    QVERIFY(last.bottom() < grid.viewport()->height());
    QVERIFY(last.bottom() + height >= grid.viewport()->height());
}

QTEST_MAIN(GridTest)
#include "tst_grid.moc"
