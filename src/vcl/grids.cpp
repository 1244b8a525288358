#include "vcl/grids.h"
#include "vcl/forms.h"

#include <QAbstractTableModel>
#include <QAccessible>

#include <algorithm>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace vcl {

namespace {
// Cell text sits 2 pixels from the edge the cell's column starts at (the left
// one, or the right one where the view lays columns out right to left), drawn
// exactly as the canvas measures it: one line, no eliding, no mnemonic
// processing, line breaks and tabs taken as the measuring takes them. The grid
// shows raw captions, each in its own reading direction, so "=15" stays "=15".
// The painter is left clipped to the cell; callers save and restore it.
void DrawCellText(QPainter *painter, const QRect &cell, const QString &text,
                  Qt::LayoutDirection view)
{
    if (text.isEmpty())
        return;
    const QFontMetrics metrics = painter->fontMetrics();
    const int baseline = cell.top() + (cell.height() - metrics.height()) / 2 + metrics.ascent();
    painter->setClipRect(cell, Qt::IntersectClip);
    if (view == Qt::RightToLeft) {
        painter->setLayoutDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        painter->drawText(QPoint(cell.right() + 1 - 2 - metrics.horizontalAdvance(text), baseline),
                          text);
    } else {
        painter->drawText(QPoint(cell.left() + 2, baseline), text);
    }
}
} // namespace

// Presents the store to Qt's view: data rows are the store's rows after the fixed
// header row, which the horizontal header shows.
class TStringGridModel : public QAbstractTableModel
{
public:
    explicit TStringGridModel(TStringGrid *grid) : QAbstractTableModel(grid), grid(grid) {}

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : shownRows;
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : shownColumns;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (index.isValid() && grid->CellHint
            && (role == Qt::ToolTipRole || role == Qt::AccessibleDescriptionRole)) {
            const QString hint = grid->CellHint(index.column(), index.row() + shownFixed);
            if (hint.isEmpty())
                return {};
            if (role == Qt::AccessibleDescriptionRole)
                return hint;
            // As rich text, so that no cell text is ever read as markup; its lines
            // are kept as they are, unwrapped.
            return QString(QStringLiteral("<p style=\"white-space:pre\">") + hint.toHtmlEscaped()
                           + QStringLiteral("</p>"));
        }
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
            return {};
        return grid->Cells(index.column(), index.row() + shownFixed);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || shownFixed == 0
            || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
            return {};
        return grid->Cells(section, 0);
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    // Brings the presented shape in line with the grid's counts, keeping the
    // selection whenever only rows at the end come or go.
    void Present()
    {
        const qint32 fixed = grid->FixedRows();
        const qint32 rows = grid->RowCount() - fixed;
        const qint32 cols = grid->ColCount();
        if (fixed != shownFixed || cols != shownColumns) {
            beginResetModel();
            shownFixed = fixed;
            shownRows = rows;
            shownColumns = cols;
            endResetModel();
        } else if (rows > shownRows) {
            beginInsertRows({}, shownRows, rows - 1);
            shownRows = rows;
            endInsertRows();
        } else if (rows < shownRows) {
            beginRemoveRows({}, rows, shownRows - 1);
            shownRows = rows;
            endRemoveRows();
        }
    }

    void CellChanged(qint32 column, qint32 row) { RowsChanged(column, row, row); }

    // Rows first to last of one column, in the grid's numbering.
    void RowsChanged(qint32 column, qint32 first, qint32 last)
    {
        if (column >= shownColumns)
            return;
        if (first < shownFixed)
            emit headerDataChanged(Qt::Horizontal, column, column);
        first = qMax(first, shownFixed) - shownFixed;
        last = qMin(last - shownFixed, shownRows - 1);
        if (first <= last)
            emit dataChanged(index(first, column), index(last, column));
    }

    TStringGrid *grid;
    qint32 shownFixed = -1;
    qint32 shownRows = 0;
    qint32 shownColumns = 0;
};

// The fixed header row, drawn like the grid's fixed cells and as high as the
// grid's row 0.
class TFixedRowHeader : public QHeaderView
{
public:
    explicit TFixedRowHeader(TStringGrid *grid) : QHeaderView(Qt::Horizontal, grid), grid(grid)
    {
        setSectionsClickable(false);
        setHighlightSections(false);
        setStretchLastSection(false);
        setMinimumSectionSize(1);
        setSectionResizeMode(QHeaderView::Fixed);
    }

    // The view only takes the height, which is the grid's row 0 height; Qt's own
    // hint would measure every header text for a width nothing reads, each time
    // the view lays itself out.
    QSize sizeHint() const override { return QSize(length(), grid->RowHeights(0)); }

protected:
    // The header row is a row of the grid: its double-click is the grid's.
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        event->accept();
        if (event->button() == Qt::LeftButton && grid->OnDblClick)
            grid->OnDblClick(grid);
    }

    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        painter->save();
        painter->fillRect(rect, palette().button());
        painter->setPen(palette().color(QPalette::Light));
        painter->drawLine(rect.topLeft(), rect.topRight());
        painter->drawLine(rect.topLeft(), rect.bottomLeft());
        painter->setPen(palette().color(QPalette::Dark));
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
        painter->drawLine(rect.topRight(), rect.bottomRight());
        painter->setPen(palette().color(QPalette::ButtonText));
        DrawCellText(painter, rect, grid->Cells(logicalIndex, 0), layoutDirection());
        painter->restore();
    }

private:
    TStringGrid *grid;
};

// Data cells: a line between columns, none between rows.
class TGridCellDelegate : public QStyledItemDelegate
{
public:
    explicit TGridCellDelegate(TStringGrid *grid) : QStyledItemDelegate(grid), grid(grid) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette &palette = option.palette;
        painter->save();
        painter->fillRect(option.rect, selected ? palette.highlight() : palette.base());
        if (grid->CellColor) {
            if (const QColor own = grid->CellColor(index.column(), index.row() + grid->FixedRows());
                own.isValid()) {
                QColor shown = own;
                shown.setAlpha(selected ? 110 : 255);
                painter->fillRect(option.rect.adjusted(0, 0, -1, 0), shown);
            }
        }
        painter->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->setFont(option.font);
        DrawCellText(painter, option.rect,
                     grid->Cells(index.column(), index.row() + grid->FixedRows()),
                     option.direction);
        painter->setPen(palette.color(QPalette::Mid));
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->restore();
    }

private:
    TStringGrid *grid;
};

TStringGrid::TStringGrid(QWidget *parent) : TControlOf(parent, Windowing::Windowed)
{
    gridModel = new TStringGridModel(this);
    header = new TFixedRowHeader(this);
    // The header first, so the model is handed to it once, with the view's.
    setHorizontalHeader(header);
    setModel(gridModel);
    // The view would repaint all of itself after a column resize whenever it
    // is scrolled fully right, which it always is when everything fits;
    // ApplySizes repaints only what moved instead.
    disconnect(header, SIGNAL(sectionResized(int, int, int)), this,
               SLOT(columnResized(int, int, int)));
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(defaultRowHeight);
    setItemDelegate(new TGridCellDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // Tab leaves the grid for the next control, as in any dialog.
    setTabKeyNavigation(false);

    columns.resize(colCount);
    changedRows.resize(colCount);
    columnWidths.assign(colCount, {});
    colWidths.assign(colCount, defaultColWidth);
    gridModel->Present();
    // The sizes reach the view when it is first shown: a grid that waits hidden,
    // as the dialog's does from start-up on, lays out nothing before it is used.
    sizesDirty = true;
}

TStringGrid::~TStringGrid() = default;

QString TStringGrid::Cells(qint32 column, qint32 row) const
{
    if (column < 0 || column >= qint32(columns.size()) || row < 0)
        return QString();
    if (row > 0 && IsTold(column))
        return told[size_t(column)].read(row);
    const std::vector<Cell> &cells = columns[column];
    return row < qint32(cells.size()) ? cells[row].text : QString();
}

QString TStringGrid::TextAt(qint32 column, qint32 row) const
{
    if (row > 0 && IsTold(column))
        return told[size_t(column)].read(row);
    return columns[column][row].text;
}

int TStringGrid::MeasureText(qint32 column, qint32 row, TCanvas &canvas) const
{
    if (row > 0 && IsTold(column) && told[size_t(column)].width)
        return told[size_t(column)].width(row, canvas);
    return canvas.TextWidth(TextAt(column, row));
}

void TStringGrid::SetCells(qint32 column, qint32 row, const QString &text)
{
    if (column < 0 || column >= colCount || row < 0)
        return;
    if (row > 0 && IsTold(column)) {
        if (told[size_t(column)].write)
            told[size_t(column)].write(row, text);
        return;
    }
    std::vector<Cell> &cells = columns[column];
    if (row >= qint32(cells.size())) {
        if (text.isEmpty())
            return;
        // A scan fills rows one after another.
        if (row == qint32(cells.size()))
            cells.emplace_back();
        else
            cells.resize(row + 1);
    }
    Cell &cell = cells[row];
    if (cell.text == text)
        return;
    Written(column, row, cell, cell.text);
    cell.text = text;
    if (row > 0 && OnTextChanged)
        OnTextChanged(column, row);
}

void TStringGrid::SetToldColumn(qint32 column, ToldTexts texts)
{
    if (column < 0 || column >= colCount)
        return;
    if (told.size() <= size_t(column))
        told.resize(size_t(column) + 1);
    told[size_t(column)] = std::move(texts);
    // The cells stay for their widths; their texts go.
    std::vector<Cell> &cells = columns[column];
    if (cells.size() < size_t(rowCount))
        cells.resize(size_t(rowCount));
    for (size_t row = 1; row < cells.size(); ++row)
        cells[row].text = QString();
    ForgetColumn(column);
    columnWidths[column] = {};
    for (Cell &cell : cells)
        cell.width = -1;
    gridModel->RowsChanged(column, 0, rowCount - 1);
}

void TStringGrid::TextChanged(qint32 column, qint32 row)
{
    if (column < 0 || column >= colCount || row <= 0 || !IsTold(column))
        return;
    std::vector<Cell> &cells = columns[column];
    if (row >= qint32(cells.size()))
        cells.resize(size_t(row) + 1);
    Written(column, row, cells[row], QString());
}

void TStringGrid::TextChanged(qint32 column, qint32 row, int width)
{
    if (column < 0 || column >= colCount || row <= 0 || !IsTold(column))
        return;
    std::vector<Cell> &cells = columns[column];
    if (row >= qint32(cells.size()))
        cells.resize(size_t(row) + 1);
    Written(column, row, cells[row], QString(), qMax(width, -1));
}

void TStringGrid::TextsChanged(qint32 column, const std::vector<qint32> &rows, int width)
{
    if (column < 0 || column >= colCount || !IsTold(column))
        return;
    std::vector<Cell> &cells = columns[column];
    const bool counted = columnWidths[column].known;
    width = qMax(width, -1);
    changedRows[column].reserve(changedRows[column].size() + rows.size());
    for (const qint32 row : rows) {
        if (row <= 0)
            continue;
        if (row >= qint32(cells.size()))
            cells.resize(size_t(row) + 1);
        Cell &cell = cells[row];
        ++textChanges;
        Listed(column, row, cell);
        if (counted && row < rowCount)
            ColumnChanged(column, row, cell, width);
        cell.width = cell.unmeasured ? -1 : width;
    }
    ScheduleSync();
}

void TStringGrid::SetColumnCells(qint32 column, std::vector<RowText> &texts, TCanvas &canvas)
{
    if (column < 0 || column >= colCount)
        return;
    if (IsTold(column)) {
        // Its owner keeps the texts.
        for (RowText &write : texts)
            SetCells(column, write.row, write.text);
        return;
    }
    if (canvas.FontGeneration() != measuredGeneration)
        ForgetWidths(canvas);
    std::vector<Cell> &cells = columns[column];
    const bool counted = columnWidths[column].known;
    changedRows[column].reserve(changedRows[column].size() + texts.size());
    for (RowText &write : texts) {
        const qint32 row = write.row;
        if (row <= 0) {
            // The header keeps its own notices.
            SetCells(column, row, write.text);
            continue;
        }
        if (row >= qint32(cells.size())) {
            if (write.text.isEmpty())
                continue;
            cells.resize(size_t(row) + 1);
        }
        Cell &cell = cells[row];
        if (cell.text == write.text)
            continue;
        ++textChanges;
        const int width = canvas.TextWidth(write.text);
        Listed(column, row, cell);
        if (counted && row < rowCount)
            ColumnChanged(column, row, cell, width);
        cell.width = cell.unmeasured ? -1 : width;
        cell.text = std::move(write.text);
        if (OnTextChanged)
            OnTextChanged(column, row);
    }
    ScheduleSync();
}

// A data cell whose text is known to have changed: the view hears of it at
// the next sync, unless it shows no such row yet or the cell is already
// pending.
inline void TStringGrid::Listed(qint32 column, qint32 row, Cell &cell)
{
    if (cell.pending || row >= gridModel->shownFixed + gridModel->shownRows)
        return;
    cell.pending = true;
    changedRows[column].push_back(row);
}

void TStringGrid::TextsChanged(qint32 column)
{
    if (column < 0 || column >= colCount || !IsTold(column))
        return;
    ++textChanges;
    ForgetColumn(column);
    std::vector<Cell> &cells = columns[column];
    for (size_t row = 1; row < cells.size(); ++row)
        cells[row].width = -1;
    if (rowCount > 1) {
        if (!overflowed)
            Overflow();
        ChangedRange &range = changedRanges[column];
        range.first = qMin(range.first, 1);
        range.last = qMax(range.last, rowCount - 1);
    }
    ScheduleSync();
}

// Bookkeeping of a cell about to take a new text: the view to be told, the
// column's widths, the count of changes. width is the new text's, or -1 when
// it is to be measured.
void TStringGrid::Written(qint32 column, qint32 row, Cell &cell, const QString &before, int width)
{
    ++textChanges;
    if (row == 0) {
        if (!cell.pending) {
            cell.pending = true;
            pendingHeader.push_back({column, row, before});
        }
    } else if (row >= gridModel->shownFixed + gridModel->shownRows) {
        // A row the view does not show yet: it reads the row's cells when the
        // row is inserted, as a scan's rows are at its end.
    } else if (overflowed) {
        ChangedRange &range = changedRanges[column];
        range.first = qMin(range.first, row);
        range.last = qMax(range.last, row);
    } else if (!cell.pending) {
        if (pendingChanges.size() < PendingLimit) {
            cell.pending = true;
            pendingChanges.push_back({column, row, before});
        } else {
            Overflow();
            ChangedRange &range = changedRanges[column];
            range.first = qMin(range.first, row);
            range.last = qMax(range.last, row);
        }
    }
    if (row < rowCount && columnWidths[column].known)
        ColumnChanged(column, row, cell, width);
    // A cell on the list of changes is counted when the list is read, which
    // measures it.
    cell.width = cell.unmeasured ? -1 : width;
    ScheduleSync();
}

void TStringGrid::ReserveRows(qint32 count)
{
    for (qint32 column = 0; column < qint32(columns.size()); ++column) {
        if (!IsTold(column))
            columns[size_t(column)].reserve(size_t(qMax(count, 0)));
    }
}

void TStringGrid::FitStore()
{
    for (std::vector<Cell> &cells : columns) {
        if (cells.capacity() > cells.size() + cells.size() / 8)
            cells.shrink_to_fit();
    }
}

// From here on each column keeps the span of rows written; the cells listed so
// far join their column's span.
void TStringGrid::Overflow()
{
    overflowed = true;
    changedRanges.assign(colCount, {});
    for (const PendingChange &change : pendingChanges) {
        columns[change.column][change.row].pending = false;
        ChangedRange &range = changedRanges[change.column];
        range.first = qMin(range.first, change.row);
        range.last = qMax(range.last, change.row);
    }
    pendingChanges.clear();
}

// The cell's old text leaves its column's count now; the new one joins it when
// it is measured.
void TStringGrid::ColumnChanged(qint32 column, qint32 row, Cell &cell, int width)
{
    ColumnWidth &known = columnWidths[column];
    if (!known.known || row >= rowCount)
        return;
    if (cell.width >= 0 && cell.width < qint32(known.cellsOfWidth.size()))
        --known.cellsOfWidth[cell.width];
    if (cell.unmeasured)
        return;
    if (width >= 0) {
        CountWidth(known, width);
        return;
    }
    // Past a point a fresh look at the whole column is cheaper.
    if (known.changed.size() > size_t(rowCount / 4) + 16) {
        ForgetColumn(column);
        return;
    }
    cell.unmeasured = true;
    known.changed.push_back(row);
}

void TStringGrid::ForgetColumn(qint32 column)
{
    ColumnWidth &known = columnWidths[column];
    std::vector<Cell> &cells = columns[column];
    for (const qint32 row : known.changed) {
        if (row < qint32(cells.size()))
            cells[row].unmeasured = false;
    }
    known = {};
}

inline void TStringGrid::CountWidth(ColumnWidth &known, int width)
{
    if (width >= qint32(known.cellsOfWidth.size()))
        known.cellsOfWidth.resize(size_t(width) + 1);
    ++known.cellsOfWidth[width];
    known.widest = qMax(known.widest, width);
}

int TStringGrid::CellTextWidth(qint32 column, qint32 row, TCanvas &canvas)
{
    if (canvas.FontGeneration() != measuredGeneration)
        ForgetWidths(canvas);
    if (column < 0 || column >= colCount || row < 0 || row >= qint32(columns[column].size()))
        return 0;
    Cell &cell = columns[column][row];
    if (cell.width < 0) {
        cell.width = MeasureText(column, row, canvas);
        if (cell.unmeasured) {
            cell.unmeasured = false;
            ColumnWidth &known = columnWidths[column];
            if (known.known && row < rowCount)
                CountWidth(known, cell.width);
        }
    }
    return cell.width;
}

void TStringGrid::SetRowMeasured(qint32 row, std::initializer_list<MeasuredText> texts,
                                 TCanvas &canvas)
{
    if (canvas.FontGeneration() != measuredGeneration)
        ForgetWidths(canvas);
    // Past the rows counted and shown, a text after the last stored cell of its
    // column has no old text to compare, no change to list and no widest text to
    // update: it is appended.
    const bool beyond
        = row > 0 && row >= rowCount && row >= gridModel->shownFixed + gridModel->shownRows;
    bool appended = false;
    for (const MeasuredText &cell : texts) {
        if (beyond && cell.column >= 0 && cell.column < colCount && !cell.text.isEmpty()
            && !IsTold(cell.column)) {
            std::vector<Cell> &cells = columns[cell.column];
            if (row == qint32(cells.size())) {
                ++textChanges;
                cells.push_back(
                    {cell.text, cell.width >= 0 ? cell.width : canvas.TextWidth(cell.text)});
                appended = true;
                continue;
            }
        }
        SetCells(cell.column, row, cell.text);
        CellTextWidth(cell.column, row, canvas);
    }
    if (appended)
        ScheduleSync();
}

int TStringGrid::ColumnTextWidth(qint32 column, TCanvas &canvas)
{
    if (canvas.FontGeneration() != measuredGeneration)
        ForgetWidths(canvas);
    if (column < 0 || column >= colCount)
        return 0;
    ColumnWidth &known = columnWidths[column];
    if (known.known) {
        std::vector<qint32> changed;
        changed.swap(known.changed);
        for (const qint32 row : changed)
            CellTextWidth(column, row, canvas);
        // The widest texts may have gone: the next width that some cell has.
        while (known.widest > 0 && known.cellsOfWidth[known.widest] <= 0)
            --known.widest;
    } else {
        // A fresh look at the whole column: no cell is on a list of changes
        // here, so each is measured if it never was and counted.
        known = {true, 0, {}, {}};
        std::vector<Cell> &cells = columns[column];
        if (IsTold(column) && cells.size() < size_t(rowCount))
            cells.resize(size_t(rowCount));
        const qint32 rows = qMin(rowCount, qint32(cells.size()));
        for (qint32 row = 0; row < rows; ++row) {
            Cell &cell = cells[row];
            if (cell.width < 0)
                cell.width = MeasureText(column, row, canvas);
            CountWidth(known, cell.width);
        }
    }
    return known.widest;
}

void TStringGrid::ForgetWidths(TCanvas &canvas)
{
    measuredGeneration = canvas.FontGeneration();
    for (std::vector<Cell> &cells : columns) {
        for (Cell &cell : cells) {
            cell.width = -1;
            cell.unmeasured = false;
        }
    }
    for (ColumnWidth &known : columnWidths)
        known = {};
}

void TStringGrid::SetColCount(qint32 count)
{
    count = qMax(1, count);
    if (count == colCount)
        return;
    // The model is reset below, which repaints everything: pending changes, some
    // perhaps in columns about to go, are dropped first.
    for (std::vector<PendingChange> *changes : {&pendingChanges, &pendingHeader}) {
        for (const PendingChange &change : *changes) {
            if (change.column < count)
                columns[change.column][change.row].pending = false;
        }
        changes->clear();
    }
    for (qint32 column = 0; column < qint32(changedRows.size()); ++column) {
        for (const qint32 row : changedRows[column])
            columns[column][row].pending = false;
        changedRows[column].clear();
    }
    overflowed = false;
    changedRanges.clear();
    for (qint32 column = 0; column < colCount; ++column)
        ForgetColumn(column);
    colCount = count;
    columns.resize(count);
    changedRows.resize(count);
    columnWidths.assign(count, {});
    colWidths.resize(count, defaultColWidth);
    gridModel->Present();
    ResizeOtherRowsAgain();
    sizesDirty = true;
    ScheduleSync();
}

void TStringGrid::SetRowCount(qint32 count)
{
    count = qMax(1, count);
    if (count == rowCount)
        return;
    rowCount = count;
    // Rows came into view or left it: the widest texts are looked at anew.
    for (qint32 column = 0; column < colCount; ++column)
        ForgetColumn(column);
    const bool hadRows = gridModel->rowCount() > 0;
    gridModel->Present();
    ResizeOtherRowsAgain();
    header->setVisible(FixedRows() > 0);
    if (!hadRows || !currentIndex().isValid())
        SetRow(FixedRows());
    sizesDirty = true;
    ScheduleSync();
}

int TStringGrid::RowHeights(qint32 row) const
{
    if (row < 0 || row >= rowCount)
        return defaultRowHeight;
    const auto other = otherRowHeights.find(row);
    return other == otherRowHeights.end() ? rowHeight : other->second;
}

void TStringGrid::SetColWidths(qint32 column, int width)
{
    if (column < 0 || column >= colCount || colWidths[column] == width)
        return;
    colWidths[column] = width;
    sizesDirty = true;
    ScheduleSync();
}

void TStringGrid::SetRowHeights(qint32 row, int height)
{
    if (row < 0 || row >= rowCount || RowHeights(row) == height)
        return;
    if (height == rowHeight)
        otherRowHeights.erase(row);
    else
        otherRowHeights[row] = height;
    rowsToResize.push_back(row);
    sizesDirty = true;
    ScheduleSync();
}

// Rows the view lays out anew come back at the default height.
void TStringGrid::ResizeOtherRowsAgain()
{
    for (const auto &[row, other] : otherRowHeights)
        rowsToResize.push_back(row);
}

void TStringGrid::SetAllRowHeights(int height)
{
    if (height == rowHeight && otherRowHeights.empty())
        return;
    for (const auto &[row, other] : otherRowHeights)
        rowsToResize.push_back(row);
    otherRowHeights.clear();
    rowHeight = height;
    sizesDirty = true;
    ScheduleSync();
}

void TStringGrid::SetDefaultColWidth(int width)
{
    defaultColWidth = width;
    colWidths.assign(colCount, width);
    sizesDirty = true;
    ScheduleSync();
}

TGridRect TStringGrid::Selection() const
{
    const QModelIndex current = currentIndex();
    const qint32 row = current.isValid() ? current.row() + gridModel->shownFixed : FixedRows();
    return {0, row, colCount - 1, row};
}

void TStringGrid::SetRow(qint32 row)
{
    const qint32 modelRow = row - gridModel->shownFixed;
    if (modelRow < 0 || modelRow >= gridModel->shownRows)
        return;
    const QModelIndex index = gridModel->index(modelRow, 0);
    selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TStringGrid::ScheduleSync()
{
    if (syncQueued)
        return;
    syncQueued = true;
    QMetaObject::invokeMethod(
        this, [this] { Sync(); }, Qt::QueuedConnection);
}

void TStringGrid::Sync()
{
    syncQueued = false;
    // Sizes first: the columns that only moved are moved along with their
    // pixels, and the changed cells are then told where they now stand.
    // A hidden grid has no layout to keep: its sizes wait for it to be shown.
    if (sizesDirty && isVisible()) {
        sizesDirty = false;
        ApplySizes();
    }
    NotifyChangedCells();
}

void TStringGrid::showEvent(QShowEvent *event)
{
    if (sizesDirty) {
        sizesDirty = false;
        ApplySizes();
    }
    QTableView::showEvent(event);
}

void TStringGrid::NotifyChangedCells()
{
    std::vector<PendingChange> header;
    header.swap(pendingHeader);
    for (const PendingChange &change : header) {
        columns[change.column][change.row].pending = false;
        if (columns[change.column][change.row].text != change.before)
            gridModel->CellChanged(change.column, change.row);
    }
    // The cells that really changed, by column, each column's rows in order.
    // Telling the view can write cells again: the lists are taken first.
    std::vector<std::vector<qint32>> changed;
    changed.swap(changedRows);
    changedRows.resize(size_t(colCount));
    std::vector<PendingChange> changes;
    changes.swap(pendingChanges);
    for (const PendingChange &change : changes) {
        Cell &cell = columns[change.column][change.row];
        cell.pending = false;
        if (IsTold(change.column) || cell.text != change.before)
            changed[change.column].push_back(change.row);
    }
    for (qint32 column = 0; column < qint32(changed.size()); ++column) {
        std::vector<qint32> &rows = changed[column];
        if (rows.empty())
            continue;
        // Commands change rows top to bottom, so the rows are mostly in order.
        if (!std::is_sorted(rows.begin(), rows.end()))
            std::sort(rows.begin(), rows.end());
        for (const qint32 row : rows) {
            if (column < colCount)
                columns[column][row].pending = false;
        }
    }
    // The grid repaints the changed cells the user sees, then tells the
    // model's users of each column's changed rows in one notice spanning them:
    // a command that changes many rows costs one notice per column, not one
    // per run of neighbouring rows.
    for (qint32 column = 0; column < qint32(changed.size()) && column < colCount; ++column) {
        const std::vector<qint32> &rows = changed[column];
        if (rows.empty())
            continue;
        RepaintRows(column, rows);
        announcing = true;
        gridModel->RowsChanged(column, rows.front(), rows.back());
        announcing = false;
    }
    // The lists keep their room for the next command, unless one was written
    // while the view was told.
    for (qint32 column = 0; column < qint32(changed.size()) && column < colCount; ++column) {
        if (changedRows[column].empty() && changed[column].capacity() <= 65536) {
            changed[column].clear();
            changedRows[column].swap(changed[column]);
        }
    }
    if (overflowed) {
        overflowed = false;
        std::vector<ChangedRange> ranges;
        ranges.swap(changedRanges);
        for (qint32 column = 0; column < qint32(ranges.size()); ++column) {
            if (ranges[column].first <= ranges[column].last)
                gridModel->RowsChanged(column, ranges[column].first, ranges[column].last);
        }
    }
}

// The part of a column's changed rows (ascending, in the grid's numbering)
// that is in sight, repainted as runs of neighbouring rows; the rows above and
// below the viewport are found by halving, not looked at.
void TStringGrid::RepaintRows(qint32 column, const std::vector<qint32> &rows)
{
    if (!isVisible() || column >= gridModel->shownColumns)
        return;
    const qint32 fixed = gridModel->shownFixed;
    const qint32 end = fixed + gridModel->shownRows;
    const QRect &area = viewport()->rect();
    auto cellRect = [&](qint32 row) { return visualRect(gridModel->index(row - fixed, column)); };
    auto first = std::lower_bound(rows.begin(), rows.end(), fixed);
    first = std::partition_point(first, rows.end(), [&](qint32 row) {
        return row < end && cellRect(row).bottom() < area.top();
    });
    const auto last = std::partition_point(first, rows.end(), [&](qint32 row) {
        return row < end && cellRect(row).top() <= area.bottom();
    });
    for (auto run = first; run != last;) {
        auto next = run + 1;
        while (next != last && *next == *(next - 1) + 1)
            ++next;
        const QRect changed = (cellRect(*run) | cellRect(*(next - 1))) & area;
        if (!changed.isEmpty())
            viewport()->update(changed);
        run = next;
    }
}

void TStringGrid::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                              const QList<int> &)
{
    if (!topLeft.isValid() || !bottomRight.isValid())
        return;
    if (isVisible() && !announcing) {
        // Rows far off screen lie far outside the viewport; what is left is the
        // part of the changed cells the user sees.
        const QRect changed = (visualRect(topLeft) | visualRect(bottomRight)) & viewport()->rect();
        if (!changed.isEmpty())
            viewport()->update(changed);
    }
#if QT_CONFIG(accessibility)
    if (QAccessible::isActive()) {
        QAccessibleTableModelChangeEvent event(this, QAccessibleTableModelChangeEvent::DataChanged);
        event.setFirstRow(topLeft.row());
        event.setFirstColumn(topLeft.column());
        event.setLastRow(bottomRight.row());
        event.setLastColumn(bottomRight.column());
        QAccessible::updateAccessibility(&event);
    }
#endif
}

// Only what a resize moves is repainted: a column from its left edge on, every
// row when the common height changes; the view itself repaints the rows below
// a row of another height.
void TStringGrid::ApplySizes()
{
    qint32 firstResized = -1;
    const int scrolledBefore = horizontalScrollBar()->value();
    // Where each column stood and how wide it was before.
    std::vector<int> placedAt(static_cast<size_t>(colCount));
    std::vector<int> widthBefore(static_cast<size_t>(colCount));
    for (qint32 c = 0; c < colCount; ++c) {
        placedAt[size_t(c)] = columnViewportPosition(c);
        widthBefore[size_t(c)] = header->sectionSize(c);
    }
    for (qint32 c = 0; c < colCount; ++c) {
        if (header->sectionSize(c) != colWidths[c]) {
            header->resizeSection(c, colWidths[c]);
            if (firstResized < 0)
                firstResized = c;
        }
    }
    const bool headerResized = shownHeaderHeight != RowHeights(0);
    if (headerResized) {
        shownHeaderHeight = RowHeights(0);
        header->updateGeometry();
    }
    // Every data row takes the header's default size, so one height costs
    // nothing per row; only rows of another height are resized one by one. The
    // header would tell the view of each row it resizes, and the view answer
    // every one with a deferred relayout; all rows move here, so one relayout
    // and one repaint below do it.
    QHeaderView *rows = verticalHeader();
    const bool rowsResized = rows->defaultSectionSize() != rowHeight;
    if (rowsResized) {
        const QSignalBlocker quiet(rows);
        rows->setDefaultSectionSize(rowHeight);
    }
    if (firstResized >= 0 || headerResized || rowsResized)
        updateGeometries();
    if (rowsResized && isVisible()) {
        viewport()->update();
    } else if (firstResized >= 0 && isVisible() && !isRightToLeft() && !headerResized
               && horizontalScrollBar()->value() == scrolledBefore) {
        // Only the resized columns are drawn again; a run of columns after the
        // first of them that kept their widths has only moved, and its pixels
        // are moved along.
        const QRect &all = viewport()->rect();
        for (qint32 c = firstResized; c < colCount;) {
            const int x = columnViewportPosition(c);
            if (widthBefore[size_t(c)] != columnWidth(c)) {
                const int right = c + 1 == colCount ? all.width() : x + columnWidth(c);
                viewport()->update(QRect(x, 0, right - x, all.height()) & all);
                ++c;
                continue;
            }
            qint32 last = c;
            while (last + 1 < colCount && widthBefore[size_t(last + 1)] == columnWidth(last + 1))
                ++last;
            const int from = placedAt[size_t(c)];
            const int left = qMin(from, x);
            const int right = last + 1 == colCount
                ? all.width()
                : qMax(columnViewportPosition(last) + columnWidth(last),
                       placedAt[size_t(last)] + widthBefore[size_t(last)]);
            const QRect moved = QRect(left, 0, right - left, all.height()) & all;
            if (from != x && !moved.isEmpty())
                viewport()->scroll(x - from, 0, moved);
            c = last + 1;
        }
    } else if (firstResized >= 0 && isVisible()) {
        // The resized column and every column after it moved or changed.
        const int x = columnViewportPosition(firstResized);
        const QRect &all = viewport()->rect();
        viewport()->update(isRightToLeft()
                               ? QRect(0, 0, x + columnWidth(firstResized), all.height())
                               : QRect(x, 0, all.width() - x, all.height()));
    }

    std::vector<qint32> resized;
    resized.swap(rowsToResize);
    const qint32 first = gridModel->shownFixed;
    for (const qint32 row : resized) {
        const qint32 shown = row - first;
        if (shown >= 0 && shown < gridModel->shownRows
            && rows->sectionSize(shown) != RowHeights(row))
            rows->resizeSection(shown, RowHeights(row));
    }
}

void TStringGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Only the left button's double-click is the grid's double-click.
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
    if (OnDblClick)
        OnDblClick(this);
}

void TStringGrid::keyPressEvent(QKeyEvent *event)
{
    // Only moving, Enter, Escape and Tab mean something here; a typed character
    // must not move the row the commands act on (Qt would search for it), and
    // Space must not toggle the row's highlight.
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Enter:
    case Qt::Key_Return:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab: QTableView::keyPressEvent(event); break;
    default: event->ignore(); break;
    }
}

void TStringGrid::keyboardSearch(const QString &)
{
    // Text composed by an input method searches nothing either.
}

QItemSelectionModel::SelectionFlags TStringGrid::selectionCommand(const QModelIndex &index,
                                                                  const QEvent *) const
{
    // The highlighted row is always the current one, the row the commands act
    // on: no click or key with Ctrl takes the highlight away from it.
    return index.isValid() ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                           : QItemSelectionModel::NoUpdate;
}

} // namespace vcl
