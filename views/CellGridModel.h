#pragma once

#include "shell/CellTexts.h"

#include <QAbstractTableModel>

// A data grid as a view over a sparse store of cell texts. The grid has a fixed extent in one
// direction (2 rows of a rating table, 4 columns of a conditions table) and shows a variable
// number of lines in the other. Texts beyond the shown count stay in the store and show again
// when the count grows; showing a large count costs no memory for empty cells.
class CellGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class Growth { Columns, Rows };

    CellGridModel(Growth growth, int fixedExtent, int shownCount, QObject* parent = nullptr);

    CellTexts& Cells() { return cells_; }
    const CellTexts& Cells() const { return cells_; }

    int ShownCount() const { return shown_; }
    void SetShownCount(int count);

    // Replaces the cells with column < columns and row < rows by those of `cells` (which holds
    // no cell outside that block); cells outside the block stay.
    void ReplaceBlock(int columns, int rows, const CellTexts& cells);

    QString CellText(int column, int row) const;
    void SetCellText(int column, int row, const QString& text);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    Growth growth_;
    int fixed_;
    int shown_;
    CellTexts cells_;
};
