// The cell table of the Fit Details window: observed and expected counts with their residuals.
#include "views/FitDetailsTables.h"

#include "fit/AnalysisKind.h"
#include "views/CoreText.h"

void CellsModel::Prepare(const FitDetails& details)
{
    headings_.clear();
    for (const CellKind& kind : details.kind->cellKinds) {
        const QString label = FromView(kind.label);
        // Three headings per kind of cell fix the column layout that Cell, Text and Tip decode:
        // column / 3 is the kind, column % 3 the quantity.
        headings_ << label + "\nO" << label + "\nE" << label + "\nresidual";
    }
    // "Category 3", "Condition 2".
    unit_ = FromView(details.kind->unitNoun);
    // Indexing the first character of an empty string is out of range, hence the test.
    if (!unit_.isEmpty())
        unit_[0] = unit_[0].toUpper();
    unit_ += " %1";
}

QString CellsModel::Note() const
{
    return "O observed, E expected, residual (O - E) / sqrt(E); * expected fewer than 5.";
}

QString CellsModel::RowName(int row) const
{
    return unit_.arg(Fit().cells[std::size_t(row)].number);
}

const CellDetail* CellsModel::Cell(int row, int column) const
{
    const CellRowDetail& r = Fit().cells[std::size_t(row)];
    const auto k = static_cast<std::size_t>(column / 3);
    // Column 7 gives k = 2, the third kind. A row with fewer cells gives null, which Text and Tip
    // show as empty. The pointer leads into the fit's own data, so it must not be kept past it.
    return k < r.cells.size() && k < Fit().kind->cellKinds.size() ? &r.cells[k] : nullptr;
}

QString CellsModel::Text(int row, int column) const
{
    const CellDetail* cell = Cell(row, column);
    if (!cell)
        return {};
    switch (column % 3) {
    case 0:
        return DetailsNumberText(cell->observed, 0);
    case 1:
        // Both suffixes are two characters long, so a marked number and an unmarked one end at the
        // same place.
        return DetailsNumberText(cell->expected, 2) + (cell->sparse ? " *" : "  ");
    default:
        return DetailsNumberText(cell->residual, 3);
    }
}

QString CellsModel::Tip(int row, int column) const
{
    const CellDetail* cell = Cell(row, column);
    if (cell && column % 3 == 1 && cell->sparse)
        return "Expected fewer than 5: the chi-square approximation is doubtful here.";
    return {};
}
