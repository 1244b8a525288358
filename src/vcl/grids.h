// The string grid: a cell store addressed column first, shown by a table view
// that reads the store directly, so there is one copy of every cell.
#pragma once

#include "vcl/classes.h"

#include <QTableView>
#include <QColor>
#include <climits>
#include <functional>
#include <initializer_list>
#include <memory>
#include <unordered_map>
#include <vector>

namespace vcl {

struct TGridRect
{
    qint32 Left = 0;
    qint32 Top = 0;
    qint32 Right = 0;
    qint32 Bottom = 0;
};

class TCanvas;
class TStringGridModel;
class TFixedRowHeader;
class TGridCellDelegate;

class TStringGrid : public TControlOf<QTableView>
{
public:
    explicit TStringGrid(QWidget *parent);
    ~TStringGrid() override;

    // A cell never written, or beyond the store, reads as the empty string.
    // A copy: a told column's text (below) is made when it is read.
    QString Cells(qint32 column, qint32 row) const;
    void SetCells(qint32 column, qint32 row, const QString &text);

    // A column whose data rows' texts are not stored but told by its owner
    // when they are read, drawn or measured: read gives a row's text, write
    // takes what SetCells writes there. The owner calls TextChanged whenever
    // a row's text changes. Its header cell stays stored.
    // width, when given, measures a row's text as canvas.TextWidth(read(row))
    // would, without making the string.
    struct ToldTexts
    {
        std::function<QString(qint32 row)> read;
        std::function<void(qint32 row, const QString &text)> write;
        std::function<int(qint32 row, TCanvas &canvas)> width;
    };
    void SetToldColumn(qint32 column, ToldTexts texts);
    void TextChanged(qint32 column, qint32 row);
    // The same, when the owner knows the new text's width on the canvas the
    // column is measured on: the column's widest text follows from it, so
    // many such rows need no fresh look at the whole column.
    void TextChanged(qint32 column, qint32 row, int width);
    // Every data row's text of a told column changed.
    void TextsChanged(qint32 column);
    // Rows of a told column whose texts all changed to texts of this width, as
    // TextChanged(column, row, width) for each, told at once.
    void TextsChanged(qint32 column, const std::vector<qint32> &rows, int width);

    // Many data rows of one stored column written at once, rows ascending: each
    // new text is measured on the canvas while it is at hand and moved into its
    // cell, and the view hears of all of them in one notice per column. Costs
    // what SetCells and CellTextWidth cost per row, without their checks and
    // lists made for one row.
    struct RowText
    {
        qint32 row;
        QString text;
    };
    void SetColumnCells(qint32 column, std::vector<RowText> &texts, TCanvas &canvas);

    // A stored cell's text in place, for reading many without a copy each; a
    // told column's data rows and cells beyond the store read as empty.
    const QString &StoredText(qint32 column, qint32 row) const
    {
        static const QString none;
        if (column < 0 || column >= qint32(columns.size()) || row < 0)
            return none;
        const std::vector<Cell> &cells = columns[size_t(column)];
        return size_t(row) < cells.size() ? cells[size_t(row)].text : none;
    }

    // Told of every stored data cell whose text SetCells changes.
    std::function<void(qint32 column, qint32 row)> OnTextChanged;

    // Gives back the room the store keeps for rows it does not hold, once a
    // scan has filled it.
    void FitStore();
    // Room in every stored column for rows 0 to count - 1, for a scan that
    // knows how many it will store: its columns then grow in one step, not by
    // doubling into fresh memory and being copied to their size after.
    void ReserveRows(qint32 count);

    qint32 ColCount() const { return colCount; }
    void SetColCount(qint32 count);
    // Lowering the row count hides the rows beyond it; their cells are kept.
    qint32 RowCount() const { return rowCount; }
    void SetRowCount(qint32 count);
    // The header row is fixed whenever a data row exists; with none it is an
    // ordinary row.
    qint32 FixedRows() const { return rowCount > 1 ? 1 : 0; }

    // Widths of cell texts on a canvas, each measured once per text and font:
    // rewriting a cell with the same text measures nothing, and the widest text of
    // a column is kept up to date from the cells that changed.
    int CellTextWidth(qint32 column, qint32 row, TCanvas &canvas);
    // SetCells, then CellTextWidth, for several columns of one row: a scan
    // storing each text and measuring it while it is at hand, appending rows the
    // view does not show yet at the cost of storing them, the row's checks made
    // once. A text's width, when the caller knows it (a type name shared by many
    // rows), is taken as given instead of measured.
    struct MeasuredText
    {
        qint32 column;
        const QString &text;
        int width = -1; // -1: measure it
    };
    void SetRowMeasured(qint32 row, std::initializer_list<MeasuredText> texts, TCanvas &canvas);
    // The widest text of rows 0 to RowCount - 1 of a column; 0 for an empty one.
    int ColumnTextWidth(qint32 column, TCanvas &canvas);

    int ColWidths(qint32 column) const { return colWidths.at(column); }
    void SetColWidths(qint32 column, int width);
    int RowHeights(qint32 row) const;
    void SetRowHeights(qint32 row, int height);
    // Every row, the header row included, this high: one height kept for all,
    // so this costs the same for any number of rows.
    void SetAllRowHeights(int height);
    int DefaultColWidth() const { return defaultColWidth; }
    void SetDefaultColWidth(int width);
    int DefaultRowHeight() const { return defaultRowHeight; }

    // Whole rows are selected; the rectangle spans every column of the cursor row.
    TGridRect Selection() const;
    void SetRow(qint32 row);

    TNotifyEvent OnDblClick;

    // A data cell's own background, mixed with the selection's when selected;
    // none (an invalid colour) leaves the grid's. Asked for cells being painted.
    std::function<QColor(qint32 column, qint32 row)> CellColor;
    // A data cell's tooltip, which screen readers also read as its description;
    // none (an empty text) for no tooltip.
    std::function<QString(qint32 column, qint32 row)> CellHint;

    // Brings the view up to date with the store now instead of on the next turn
    // of the event loop.
    void Sync();

    // Grows with every change of a cell's text, so a reader can tell whether
    // anything was written since it last looked.
    quint64 TextChanges() const { return textChanges; }

    void keyboardSearch(const QString &search) override;

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    QItemSelectionModel::SelectionFlags
    selectionCommand(const QModelIndex &index, const QEvent *event = nullptr) const override;
    // Repaints only the visible part of the cells that changed.
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;

private:
    friend class TStringGridModel;
    friend class TFixedRowHeader;
    friend class TGridCellDelegate;
    struct Cell
    {
        QString text;
        int width = -1; // measured width of text, -1 until measured
        bool pending = false; // changed since the view last heard of it
        bool unmeasured = false; // on its column's list of cells to measure
    };
    // How many cells of a column's rows 0 to RowCount - 1 have each width, so
    // the widest text is found again at once when it goes; cells changed since
    // are taken out of the count and listed until they are measured anew.
    struct ColumnWidth
    {
        bool known = false;
        int widest = 0;
        std::vector<qint32> cellsOfWidth;
        std::vector<qint32> changed; // rows
    };
    struct PendingChange
    {
        qint32 column;
        qint32 row;
        QString before; // for a told column, none: its owner told of a change
    };
    // Rows written in a column once the list of changes overflowed.
    struct ChangedRange
    {
        qint32 first = INT_MAX;
        qint32 last = -1;
    };

    void ScheduleSync();
    void ApplySizes();
    void ForgetWidths(TCanvas &canvas);
    void Overflow();
    void ResizeOtherRowsAgain();
    void ColumnChanged(qint32 column, qint32 row, Cell &cell, int width);
    void ForgetColumn(qint32 column);
    void CountWidth(ColumnWidth &known, int width);
    void NotifyChangedCells();
    void RepaintRows(qint32 column, const std::vector<qint32> &rows);
    void Listed(qint32 column, qint32 row, Cell &cell);
    bool IsTold(qint32 column) const
    {
        return column < qint32(told.size()) && told[size_t(column)].read != nullptr;
    }
    QString TextAt(qint32 column, qint32 row) const;
    int MeasureText(qint32 column, qint32 row, TCanvas &canvas) const;
    void Written(qint32 column, qint32 row, Cell &cell, const QString &before, int width = -1);

    std::vector<std::vector<Cell>> columns; // columns[c][r]
    std::vector<ToldTexts> told; // per column; none for a stored one
    std::vector<ColumnWidth> columnWidths;
    quint64 measuredGeneration = 0;
    // Cells written since the last sync, each with its text before the first
    // write, so the view only hears of real changes; past a limit each column
    // only keeps the span of rows written. Header cells are always kept apart,
    // so the header hears of nothing but its own changes.
    std::vector<PendingChange> pendingChanges;
    std::vector<PendingChange> pendingHeader;
    std::vector<ChangedRange> changedRanges; // per column, while overflowed
    // Data rows of each column changed since the last sync whose texts are
    // known to differ from what the view showed: the bulk writes', in the
    // order written. They never overflow; a cell listed here is pending too.
    std::vector<std::vector<qint32>> changedRows;
    // Set while the grid tells its model's users of cells it has repainted
    // itself, so the view does not repaint them again.
    bool announcing = false;
    bool overflowed = false;
    static constexpr size_t PendingLimit = 4096;
    quint64 textChanges = 0;
    qint32 colCount = 5;
    qint32 rowCount = 5;
    qint32 shownFixedRows = -1; // the fixed rows the model last presented
    int defaultColWidth = 64;
    int defaultRowHeight = 24;
    std::vector<int> colWidths;
    // All rows share one height; the rare row of another height is kept apart,
    // and rows whose height the view has not yet been given wait in a list.
    int rowHeight = defaultRowHeight;
    std::unordered_map<qint32, int> otherRowHeights;
    std::vector<qint32> rowsToResize;
    int shownHeaderHeight = -1;
    bool sizesDirty = false;
    bool syncQueued = false;
    TStringGridModel *gridModel = nullptr;
    TFixedRowHeader *header = nullptr;
};

} // namespace vcl
