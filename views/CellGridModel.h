#pragma once

#include "shell/CellTexts.h"

#include <QAbstractTableModel>

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// One cell's text before and after a change, for the undo history.
struct CellChange {
    int column = 0;
    int row = 0;
    std::string before, after;
};

// What a command did to the cells, for the undo history: the cells it changed or, when it
// changed very many, the whole grid before and after it (copies that share their cells, so
// keeping them costs little beside the grid itself).
struct CellEdit {
    std::vector<CellChange> changes;
    std::optional<std::pair<CellTexts, CellTexts>> wholeGrid; // before, after

    bool Empty() const { return changes.empty() && !wholeGrid; }
};

// A data grid as a view over a sparse store of cell texts. The grid has a fixed extent in one
// direction (2 rows of a rating table, 4 columns of a conditions table) and shows a variable
// number of lines in the other. Texts beyond the shown count stay in the store and show again
// when the count grows; showing a large count costs no memory for empty cells. The lines of the
// growing direction are numbered from 1 in the header.
//
// While a journal is open the model remembers the first text of every cell it changes, so that
// a command of many changes becomes one step of the undo history; beyond MaxJournalledCells it
// keeps the grid as it was before the command instead.
class CellGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class Growth { Columns, Rows };

    CellGridModel(Growth growth, int fixedExtent, int shownCount, QObject* parent = nullptr);

    CellTexts& Cells() { return cells_; }
    const CellTexts& Cells() const { return cells_; }

    Growth GrowthDirection() const { return growth_; }
    int FixedExtent() const { return fixed_; }
    int ShownCount() const { return shown_; }
    void SetShownCount(int count);

    // Replaces the cells with column < columns and row < rows by those of `cells` within that
    // block; cells outside the block stay. When the grid then holds no other cells it shares
    // `cells` instead of copying them.
    void ReplaceBlock(int columns, int rows, const CellTexts& cells);

    QString CellText(int column, int row) const;
    void SetCellText(int column, int row, const QString& text);
    // Sets many cells and tells the view once.
    void SetCellTexts(const std::vector<CellChange>& changes, bool toBefore);
    // Empties the block of `columns` by `rows` cells from (left, top), in time proportional to
    // the cells that hold text.
    void ClearCells(int left, int top, int columns, int rows);
    // Puts the whole grid back as it was (an undo step of a large change).
    void SetAllCells(const CellTexts& cells);

    // A command that changes more cells than this keeps the whole grid as it was instead of
    // each cell's text before and after: a journal of a million cells would take many times
    // the memory of the table itself, and seconds to make.
    static constexpr std::size_t MaxJournalledCells = 200000;

    void OpenJournal();
    // The cells changed since OpenJournal whose text differs now, or the whole grid before and
    // after, and closes the journal.
    CellEdit CloseJournal();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // A cell was typed into through the view's editor.
    void CellTyped(const CellChange& change);

private:
    void Remember(int column, int row);
    // The journal gives way to a copy of the grid as it was when the journal opened.
    void KeepWholeGrid();
    void SetStored(int column, int row, std::string_view text);
    void TellViewAllChanged();

    Growth growth_;
    int fixed_;
    int shown_;
    CellTexts cells_;
    bool journalOpen_ = false;
    std::unordered_map<std::uint64_t, CellChange> journal_;
    std::optional<CellTexts> gridBefore_; // in place of the journal, for a large change
};
