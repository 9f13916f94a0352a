#include "views/CellGridModel.h"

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

void CellGridModel::ReplaceBlock(int columns, int rows, const CellTexts& cells)
{
    beginResetModel();
    cells_.ClearBlock(columns, rows);
    cells.ForEachCell([&](int column, int row, std::string_view text) {
        if (column < columns && row < rows)
            cells_.SetCell(column, row, text);
    });
    endResetModel();
}

QString CellGridModel::CellText(int column, int row) const
{
    return QString::fromStdString(std::string(cells_.Cell(column, row)));
}

void CellGridModel::SetCellText(int column, int row, const QString& text)
{
    cells_.SetCell(column, row, text.toStdString());
    const bool shown = growth_ == Growth::Columns ? (column < shown_ && row < fixed_)
                                                  : (column < fixed_ && row < shown_);
    if (shown) {
        const QModelIndex at = index(row, column);
        emit dataChanged(at, at, { Qt::DisplayRole, Qt::EditRole });
    }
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
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return CellText(index.column(), index.row());
}

bool CellGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    SetCellText(index.column(), index.row(), value.toString());
    return true;
}

Qt::ItemFlags CellGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}
