/*
 * Turns a finished rating fit into the details shown beside its report, and a failed one into a
 * likelihood verdict. RatingDetailsFromFit describes the fit to AssembleFitDetails, partly as
 * values and partly as callbacks that compute expected cells, information, likelihood cells and
 * the other model's fit. RatingVerdictDetails has no fit to start from, so it reads the table
 * again and builds just enough of a RatingFit for RatingCellTable.
 */
#include "rating/RatingDetails.h"

#include "fit/FitDetailsAssembly.h"
#include "fit/FitReport.h"
#include "fit/LikelihoodVerdict.h"
#include "rating/RateSR.h"
#include "rating/RatingAnalysis.h"
#include "rating/RatingScoring.h"
#include "rating/RatingTable.h"

#include <string>

namespace {

// The likelihood-ratio statistic of a fit, as its report prints it.
double LikelihoodRatioStatistic(const RatingFit& fit)
{
    GoodnessOfFit statistics;
    ForEachExpectedRatingCell(
        fit.table, fit.criteria, fit.mu, fit.sigma,
        [&](double observed, double expected) { statistics.AddCell(observed, expected); });
    return statistics.LikelihoodRatio();
}

// The other model fitted to the same table. The table holds the kept categories only, so the
// other fit deletes none and fits exactly the same counts.
OtherModelFit FitOtherModel(const RatingFit& fit)
{
    DiscardingOutputLog progress;
    // The table is passed by value, so the estimator compacts a copy and the first fit keeps its
    // counts.
    const RatingFit other = FitRatingTable(fit.table, static_cast<int>(fit.table.noise.size()),
                                           !fit.unequal, progress);
    // Two kept categories are enough for the equal-variance model but not for the unequal one,
    // which is the case this text names.
    if (!other.Estimated())
        return { "the unequal variance model needs at least 3 categories.", false, 0 };
    // Zero was handled above, so what is left here is FitGaveUp (-500): there is no maximum whose
    // statistic could be compared.
    if (other.result <= 0)
        return { "", false, 0 };
    return { "", true, LikelihoodRatioStatistic(other) };
}

} // namespace

CellTable RatingCellTable(const RatingFit& fit)
{
    CellTable table;
    const std::size_t kept = fit.criteria.size() + 1;
    table.criteria = static_cast<int>(fit.criteria.size());
    table.orderedCriteria = true;
    table.unitNoun = RatingAnalysis().unitNoun;
    table.unitNounPlural = RatingAnalysis().unitNounPlural;
    table.emptyNames = { "noise trials", "signal trials" };
    table.cells.reserve(2 * kept);
    // The totals are summed from the kept counts instead of taken from the table's nn and ns.
    // Those may include deleted categories, and callers that build a RatingFit by hand do not fill
    // them.
    double nn = 0, ns = 0;
    for (std::size_t j = 0; j < kept; ++j) {
        nn += fit.table.noise[j];
        ns += fit.table.signal[j];
    }
    for (std::size_t j = 0; j < kept; ++j) {
        // Indexes of the criteria below and above the category. With three categories and criteria
        // 0 and 1 the pairs are (-1, 0), (0, 1) and (1, 2), where -1 and 2 mean that there is no
        // criterion on that side.
        const auto lo = static_cast<std::ptrdiff_t>(j) - 1;
        const auto hi = static_cast<std::ptrdiff_t>(j);
        const int unit = fit.keptCategories[j];
        table.cells.push_back({ fit.table.noise[j], nn, false, lo, hi, unit, 0 });
        table.cells.push_back({ fit.table.signal[j], ns, true, lo, hi, unit, 1 });
    }
    return table;
}

FitDetails RatingDetailsFromFit(const RatingFit& fit)
{
    // The callbacks set below hold fit by reference, so they may be called only while the caller's
    // fit exists.
    ReportedFit reported;
    reported.kind = &RatingAnalysis();
    reported.unequal = fit.unequal;
    reported.result = fit.result;
    reported.units = static_cast<int>(fit.keptCategories.size());
    reported.deletedCategories = fit.deletedCategories;
    reported.estimated = fit.Estimated();
    reported.criteria = fit.criteria;
    reported.mu = fit.mu;
    reported.sigma = fit.sigma;
    reported.forEachExpectedCell = [&fit](const ExpectedCellVisitor& cell) {
        ForEachExpectedRatingCell(fit.table, fit.criteria, fit.mu, fit.sigma, cell);
    };
    reported.information
        = [&fit](std::vector<double>& information, std::vector<double>& covariance) {
              // RatingInformation takes a = mu / sigma and b = 1 / sigma, because (c - mu) / sigma
              // = b * c - a. With mu 1.5 and sigma 2 these are 0.75 and 0.5, and c = 3 gives 0.75
              // either way.
              const std::size_t kept = fit.criteria.size() + 1;
              return RatingInformation(static_cast<int>(kept), { fit.table.noise.data(), kept },
                                       { fit.table.signal.data(), kept }, fit.criteria,
                                       fit.mu / fit.sigma, 1 / fit.sigma, fit.unequal, information,
                                       covariance);
          };
    reported.degreesOfFreedom = RatingDegreesOfFreedom(reported.units, fit.unequal);
    reported.cellTable = [&fit] { return RatingCellTable(fit); };
    reported.fitOtherModel = [&fit] { return FitOtherModel(fit); };
    return AssembleFitDetails(reported);
}

std::optional<FitDetails> RatingAnalysisDetails(const RatingRunInput& input)
{
    DiscardingOutputLog report;
    const RatingRunOutcome outcome = RunRatingAnalysis(input, report);
    if (!outcome.fit)
        return std::nullopt;
    return RatingDetailsFromFit(*outcome.fit);
}

std::optional<FitDetails> RatingVerdictDetails(const RatingRunInput& input)
{
    try {
        RatingTable table;
        if (ReadRatingTable(input, table))
            return std::nullopt;
        RatingFit fit;
        for (std::size_t j = 0; j < table.noise.size(); ++j) {
            // Tested before the sum below, so that counts of +5 and -5 are not mistaken for an
            // unused category.
            if (table.noise[j] < 0 || table.signal[j] < 0)
                return std::nullopt;
            // The unused categories are dropped here because the failed run left no compacted
            // table to take over.
            if (table.noise[j] + table.signal[j] == 0) {
                fit.deletedCategories.push_back(static_cast<int>(j + 1));
                continue;
            }
            fit.keptCategories.push_back(static_cast<int>(j + 1));
            fit.table.noise.push_back(table.noise[j]);
            fit.table.signal.push_back(table.signal[j]);
        }
        const std::size_t kept = fit.keptCategories.size();
        // The same minimums as in TooFewCategoriesLine; they also keep kept - 1 from wrapping
        // around at zero.
        if (kept < (input.equalVariance ? 2u : 3u))
            return std::nullopt;
        fit.criteria.resize(kept - 1);
        return LikelihoodVerdict(RatingAnalysis(), RatingCellTable(fit), !input.equalVariance,
                                 static_cast<int>(kept), fit.deletedCategories);
    } catch (const std::exception&) {
        return std::nullopt; // a failure or a lack of memory: no verdict beside the report's
    }
}
