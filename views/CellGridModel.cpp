/*
 * Serves a sparse grid of texts to a Qt item view and records what a command changed, for undo.
 * Edits of single cells go through SetStored, which journals the old text before overwriting it;
 * ReplaceBlock and ClearCells do that step themselves ahead of their bulk changes. A command calls
 * OpenJournal, makes its changes and calls CloseJournal, which turns journal_ or, after a large
 * change, gridBefore_ into one CellEdit. The view learns of changes through a model reset or
 * dataChanged.
 */
#include "views/CellGridModel.h"

namespace {

// Packs the column into the upper 32 bits and the row into the lower: column 1, row 2 gives
// 0x100000002. The row is made unsigned first, so that a negative one could not spread its sign
// bits over the column.
std::uint64_t Key(int column, int row)
{
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(column)) << 32)
           | static_cast<std::uint32_t>(row);
}

} // namespace

CellGridModel::CellGridModel(Growth growth, int fixedExtent, int shownCount, QObject* parent)
    : QAbstractTableModel(parent)
    , growth_(growth)
    , fixed_(fixedExtent)
    , shown_(shownCount)
{
}

void CellGridModel::SetShownCount(int count)
{
    if (count == shown_)
        return;
    beginResetModel();
    shown_ = count;
    endResetModel();
}

// Must run before the cell is written, as it takes the present text for the old one. A cell
// already in the journal keeps its first text.
void CellGridModel::Remember(int column, int row)
{
    if (!journalOpen_ || gridBefore_)
        return;
    const std::uint64_t key = Key(column, row);
    if (journal_.find(key) != journal_.end())
        return;
    // With 200000 cells journalled, the next new one makes the journal give way. That cell is
    // still unchanged here, so the grid copy already holds its old text.
    if (journal_.size() >= MaxJournalledCells) {
        KeepWholeGrid();
        return;
    }
    journal_.emplace(key, CellChange { column, row, std::string(cells_.Cell(column, row)), {} });
}

void CellGridModel::KeepWholeGrid()
{
    // The grid now, with the cells changed so far put back; the copy shares the grid's cells
    // until then.
    gridBefore_ = cells_;
    for (const auto& [key, change] : journal_)
        gridBefore_->SetCell(change.column, change.row, change.before);
    journal_.clear();
}

void CellGridModel::SetStored(int column, int row, std::string_view text)
{
    Remember(column, row);
    cells_.SetCell(column, row, text);
}

void CellGridModel::OpenJournal()
{
    journal_.clear();
    gridBefore_.reset();
    journalOpen_ = true;
}

// Reads the new texts from the grid as it stands now, so a cell changed from 5 to 6 to 7 gives one
// change, 5 to 7, and a cell changed back gives none. The changes come in the hash map's order,
// not by position.
CellEdit CellGridModel::CloseJournal()
{
    journalOpen_ = false;
    CellEdit edit;
    if (gridBefore_) {
        edit.wholeGrid.emplace(std::move(*gridBefore_), cells_);
        gridBefore_.reset();
        return edit;
    }
    for (auto& [key, change] : journal_) {
        change.after = std::string(cells_.Cell(change.column, change.row));
        if (change.after != change.before)
            edit.changes.push_back(std::move(change));
    }
    journal_.clear();
    return edit;
}

void CellGridModel::ReplaceBlock(int columns, int rows, const CellTexts& cells)
{
    beginResetModel();
    // The two counts together bound the cells this call can journal: 150000 old and 100000 new
    // ones go straight to a grid copy, without filling a journal first.
    if (journalOpen_ && cells.FilledCount() + cells_.FilledCount() > MaxJournalledCells)
        KeepWholeGrid();
    const auto inBlock = [&](int column, int row) { return column < columns && row < rows; };
    bool oldInBlock = true, newInBlock = true;
    cells_.ForEachCell([&](int column, int row, std::string_view) {
        if (inBlock(column, row))
            Remember(column, row);
        else
            oldInBlock = false;
    });
    // Cells that are about to gain text are journalled too, with their old text empty, so that
    // undo can empty them again.
    cells.ForEachCell([&](int column, int row, std::string_view) {
        if (inBlock(column, row))
            Remember(column, row);
        else
            newInBlock = false;
    });
    // Sharing would lose old texts outside the block and let in new ones from outside it, so it
    // needs both grids to lie wholly within.
    if (oldInBlock && newInBlock) {
        cells_ = cells; // shares the cells: a loaded table is never held twice
    } else {
        cells_.ClearBlock(columns, rows);
        cells.ForEachCell([&](int column, int row, std::string_view text) {
            if (inBlock(column, row))
                cells_.SetCell(column, row, text);
        });
    }
    endResetModel();
}

void CellGridModel::ClearCells(int left, int top, int columns, int rows)
{
    bool any = false;
    cells_.ForEachCell([&](int column, int row, std::string_view) {
        // Subtracting left, rather than adding it to columns, keeps a very large extent from
        // overflowing.
        if (column >= left && column - left < columns && row >= top && row - top < rows) {
            Remember(column, row);
            any = true;
        }
    });
    if (!any)
        return;
    cells_.ClearBlock(left, top, columns, rows);
    TellViewAllChanged();
}

// Writes nothing to the journal, even while one is open.
void CellGridModel::SetAllCells(const CellTexts& cells)
{
    beginResetModel();
    cells_ = cells;
    endResetModel();
}

void CellGridModel::TellViewAllChanged()
{
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1),
                         { Qt::DisplayRole, Qt::EditRole });
}

QString CellGridModel::CellText(int column, int row) const
{
    return QString::fromStdString(std::string(cells_.Cell(column, row)));
}

// A text outside the shown lines is stored without a signal, as the view has no index for it: with
// 6 columns shown, column 6 (counted from 0) is kept but not announced.
void CellGridModel::SetCellText(int column, int row, const QString& text)
{
    SetStored(column, row, text.toStdString());
    const bool shown = growth_ == Growth::Columns ? (column < shown_ && row < fixed_)
                                                  : (column < fixed_ && row < shown_);
    if (shown) {
        const QModelIndex at = index(row, column);
        emit dataChanged(at, at, { Qt::DisplayRole, Qt::EditRole });
    }
}

void CellGridModel::SetCellTexts(const std::vector<CellChange>& changes, bool toBefore)
{
    for (const CellChange& change : changes)
        SetStored(change.column, change.row, toBefore ? change.before : change.after);
    TellViewAllChanged();
}

int CellGridModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return growth_ == Growth::Rows ? shown_ : fixed_;
}

int CellGridModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return growth_ == Growth::Columns ? shown_ : fixed_;
}

QVariant CellGridModel::data(const QModelIndex& index, int role) const
{
    // Counts line up on the right, as in a spreadsheet.
    if (index.isValid() && role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return CellText(index.column(), index.row());
}

QVariant CellGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::DisplayRole)
        return section + 1;
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool CellGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    // The old text has to be read before SetCellText replaces it. Typing the same text again
    // succeeds but emits no CellTyped.
    CellChange change { index.column(), index.row(),
                        std::string(cells_.Cell(index.column(), index.row())),
                        value.toString().toStdString() };
    SetCellText(index.column(), index.row(), value.toString());
    if (change.before != change.after)
        emit CellTyped(change);
    return true;
}

Qt::ItemFlags CellGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}
