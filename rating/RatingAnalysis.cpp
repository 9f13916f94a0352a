/*
 * Binds the rating analysis to the general analysis code through one constant table of words, cell
 * labels and functions. Run copies the window's input into a RatingRunInput, has RunRatingAnalysis
 * fit and report it, and turns the outcome into an AnalysisRun with an invalid cell, a note or
 * details. ObservedPoints and DetailsCellTable need no fit: they rebuild what they return from the
 * counts kept in a FitDetails.
 */
#include "rating/RatingAnalysis.h"

#include "fit/LikelihoodVerdict.h"
#include "rating/RatingDataFault.h"
#include "rating/RatingDataFile.h"
#include "rating/RatingDetails.h"
#include "rating/RatingRun.h"

#include <algorithm>

namespace {

constexpr CellKind Cells[] = {
    { "Noise", "noise" },
    { "Signal", "signal" },
};

AnalysisRun Run(const AnalysisInput& input, OutputLog& report, bool wantDetails)
{
    const RatingRunInput ratingInput { input.title, input.tableSize, input.cells,
                                       input.equalVariance };
    // A verdict is computed only for an arithmetic failure whose caller wants details. When there
    // is none, the original failure travels on unchanged.
    const RatingRunOutcome outcome = [&] {
        try {
            return RunRatingAnalysis(ratingInput, report);
        } catch (const Failure& failure) {
            if (wantDetails && ArithmeticFailure(failure))
                if (std::optional<FitDetails> verdict = RatingVerdictDetails(ratingInput))
                    throw FailureWithVerdict(failure, std::move(*verdict));
            throw;
        }
    }();
    AnalysisRun run { outcome.invalidCell, {}, {} };
    // Without a fit a cell did not convert, and the invalid cell is the whole answer.
    if (!outcome.fit)
        return run;
    if (!outcome.fit->Estimated())
        run.note = std::string(TooFewCategoriesLine(outcome.fit->unequal));
    if (wantDetails)
        run.details = RatingDetailsFromFit(*outcome.fit);
    return run;
}

// Noise and signal cells per kept category, in the order entered; the criterion between two
// kept categories has above it every category to its right.
std::vector<ObservedRocPoint> ObservedPoints(const FitDetails& details)
{
    std::vector<ObservedRocPoint> points;
    std::vector<const CellRowDetail*> rows;
    // Both cells of a row are read below, so shorter rows are left out.
    for (const CellRowDetail& row : details.cells)
        if (row.cells.size() >= 2)
            rows.push_back(&row);
    std::sort(rows.begin(), rows.end(),
              [](const CellRowDetail* x, const CellRowDetail* y) { return x->number < y->number; });
    double noiseTotal = 0, signalTotal = 0;
    for (const CellRowDetail* row : rows) {
        noiseTotal += row->cells[0].observed;
        signalTotal += row->cells[1].observed;
    }
    // Negative counts can bring a total to zero or below, where the fractions have no meaning.
    if (noiseTotal <= 0 || signalTotal <= 0)
        return points;
    double noiseAbove = 0, signalAbove = 0;
    // Adds up from the highest category and stops before the first, which would only give the
    // corner (1, 1). Noise counts 10, 20, 30 give 30/60 = 0.5, then 50/60 = 0.833: one point fewer
    // than rows.
    for (std::size_t i = rows.size(); i-- > 1;) {
        noiseAbove += rows[i]->cells[0].observed;
        signalAbove += rows[i]->cells[1].observed;
        points.push_back(ObservedPoint(noiseAbove / noiseTotal, signalAbove / signalTotal));
    }
    return points;
}

// The likelihood's cells of the kept categories, from the counts the details keep: the same
// table RatingCellTable makes from the fit (its criteria only count here).
CellTable DetailsCellTable(const FitDetails& details)
{
    // RatingCellTable reads only the counts, the category numbers and the length of the criteria,
    // so mu, sigma and the result stay at their defaults.
    RatingFit fit;
    for (const CellRowDetail& row : details.cells) {
        fit.table.noise.push_back(row.cells.size() >= 2 ? row.cells[0].observed : 0);
        fit.table.signal.push_back(row.cells.size() >= 2 ? row.cells[1].observed : 0);
        fit.keptCategories.push_back(row.number);
    }
    if (!details.cells.empty())
        fit.criteria.resize(details.cells.size() - 1);
    return RatingCellTable(fit);
}

constexpr AnalysisKind Kind {
    "rating",
    "category",
    "categories",
    "categories_kept",
    true,
    Cells,
    UnitAxis::Columns,
    "Rating  Trials",
    "rating-example.in",
    TrialUnits::ResponseCategories,
    ReadRatingDataFile,
    RatingDataFileLines,
    Run,
    RatingDataFault,
    ObservedPoints,
    DetailsCellTable,
};

} // namespace

const AnalysisKind& RatingAnalysis()
{
    return Kind;
}
