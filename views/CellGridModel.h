#pragma once

#include "shell/CellTexts.h"

#include <QAbstractTableModel>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// One cell's text before and after a change, for the undo history.
struct CellChange {
    int column = 0;
    int row = 0;
    std::string before, after;
};

// A data grid as a view over a sparse store of cell texts. The grid has a fixed extent in one
// direction (2 rows of a rating table, 4 columns of a conditions table) and shows a variable
// number of lines in the other. Texts beyond the shown count stay in the store and show again
// when the count grows; showing a large count costs no memory for empty cells. The lines of the
// growing direction are numbered from 1 in the header.
//
// While a journal is open the model remembers the first text of every cell it changes, so that
// a command of many changes becomes one step of the undo history.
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

    // A block replaced with more cells than this is not journalled: keeping the texts before
    // and after for undo would take twice the memory of the table itself.
    static constexpr std::size_t MaxJournalledBlock = 200000;

    void OpenJournal();
    // The cells changed since OpenJournal whose text differs now, and closes the journal; nothing
    // when a block too large to journal was replaced meanwhile.
    std::optional<std::vector<CellChange>> CloseJournal();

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
    void SetStored(int column, int row, std::string_view text);

    Growth growth_;
    int fixed_;
    int shown_;
    CellTexts cells_;
    bool journalOpen_ = false;
    bool journalDropped_ = false;
    std::unordered_map<std::uint64_t, CellChange> journal_;
};
