#include "rating/RatingDetails.h"

#include "base/Concurrently.h"
#include "base/Failure.h"
#include "fit/FitReport.h"
#include "fit/LikelihoodVerdict.h"
#include "rating/RateSR.h"
#include "rating/RatingAnalysis.h"
#include "rating/RatingScoring.h"
#include "rating/RatingTable.h"

#include <string>

namespace {

// The covariance of a converged fit, or the reason there is none.
void SetCovariance(const RatingFit& fit, FitDetails& details)
{
    if (!fit.Estimated() || fit.result <= 0) {
        details.covarianceNote = "the fit did not converge.";
        return;
    }
    if (fit.criteria.size() > MaxCriteriaWithStandardErrors) {
        details.covarianceNote = TooManyCriteriaNote;
        return;
    }
    const auto kept = static_cast<int>(fit.criteria.size() + 1);
    const std::span<const double> noise(fit.table.noise.data(), fit.criteria.size() + 1);
    const std::span<const double> signal(fit.table.signal.data(), fit.criteria.size() + 1);
    if (!RatingInformation(kept, noise, signal, fit.criteria, fit.mu / fit.sigma, 1 / fit.sigma,
                           fit.unequal, details.information, details.covariance)) {
        details.information.clear();
        details.covarianceNote = "the expected information is singular at the estimates.";
    }
}

// The likelihood-ratio statistic of a fit, as its report prints it.
double LikelihoodRatioStatistic(const RatingFit& fit)
{
    GoodnessOfFit statistics;
    ForEachExpectedRatingCell(
        fit.table, fit.criteria, fit.mu, fit.sigma,
        [&](double observed, double expected) { statistics.AddCell(observed, expected); });
    return statistics.LikelihoodRatio();
}

// The other model fitted to the same table, and the test when both fits converged. The table
// holds the kept categories only, so the other fit deletes none and fits exactly the same
// counts.
void SetEqualVarianceTest(const RatingFit& fit, double likelihoodRatio,
                          std::future<RatingFit>& otherFit, FitDetails& details)
{
    const std::string otherModel = fit.unequal ? "the equal variance" : "the unequal variance";
    if (fit.result <= 0) {
        details.equalVarianceNote = "the fit did not converge.";
        return;
    }
    try {
        const RatingFit other = otherFit.get();
        if (!other.Estimated()) {
            details.equalVarianceNote = "the unequal variance model needs at least 3 categories.";
            return;
        }
        if (other.result <= 0) {
            details.equalVarianceNote = otherModel + " fit did not converge.";
            return;
        }
        const double otherRatio = LikelihoodRatioStatistic(other);
        details.equalVariance = fit.unequal ? MakeEqualVarianceTest(otherRatio, likelihoodRatio)
                                            : MakeEqualVarianceTest(likelihoodRatio, otherRatio);
    } catch (const Failure& failure) {
        details.equalVarianceNote = otherModel + " fit failed: " + FailureBoxText(failure.what());
    }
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
    double nn = 0, ns = 0;
    for (std::size_t j = 0; j < kept; ++j) {
        nn += fit.table.noise[j];
        ns += fit.table.signal[j];
    }
    for (std::size_t j = 0; j < kept; ++j) {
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
    FitDetails details;
    details.kind = &RatingAnalysis();
    details.unequal = fit.unequal;
    details.result = fit.result;
    details.units = static_cast<int>(fit.keptCategories.size());
    details.deletedCategories = fit.deletedCategories;
    details.estimated = fit.Estimated();
    if (!details.estimated)
        return details;

    // A large table takes as long to fit again under the other model as all the rest of the
    // details, so that fit, which the test of equal variance may want, runs beside them.
    const int categories = static_cast<int>(fit.table.noise.size());
    std::future<RatingFit> otherFit
        = StartWork(fit.result > 0 && categories >= ConcurrentFitUnits, [&fit, categories] {
              DiscardingOutputLog progress;
              return FitRatingTable(fit.table, categories, !fit.unequal, progress);
          });
    SetCovariance(fit, details);
    SetEstimateDetails(details, fit.criteria, fit.mu, fit.sigma);

    GoodnessOfFit statistics;
    std::size_t cell = 0;
    details.cells.reserve(fit.keptCategories.size());
    ForEachExpectedRatingCell(
        fit.table, fit.criteria, fit.mu, fit.sigma, [&](double observed, double expected) {
            statistics.AddCell(observed, expected);
            if (cell % 2 == 0) {
                details.cells.push_back({ fit.keptCategories[cell / 2], {} });
                details.cells.back().cells.reserve(2);
            }
            details.cells.back().cells.push_back(MakeCellDetail(observed, expected));
            ++cell;
        });
    details.goodnessOfFit = MakeGoodnessOfFitDetail(
        statistics.Pearson(), statistics.LikelihoodRatio(),
        RatingDegreesOfFreedom(details.units, fit.unequal), fit.result > 0);
    SetEqualVarianceTest(fit, details.goodnessOfFit.likelihoodRatio, otherFit, details);
    SetLikelihoodDetails(details, RatingCellTable(fit),
                         { fit.criteria, fit.mu / fit.sigma, 1 / fit.sigma });
    return details;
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
            if (table.noise[j] < 0 || table.signal[j] < 0)
                return std::nullopt;
            if (table.noise[j] + table.signal[j] == 0) {
                fit.deletedCategories.push_back(static_cast<int>(j + 1));
                continue;
            }
            fit.keptCategories.push_back(static_cast<int>(j + 1));
            fit.table.noise.push_back(table.noise[j]);
            fit.table.signal.push_back(table.signal[j]);
        }
        const std::size_t kept = fit.keptCategories.size();
        if (kept < (input.equalVariance ? 2u : 3u))
            return std::nullopt;
        fit.criteria.resize(kept - 1);
        return LikelihoodVerdict(RatingAnalysis(), RatingCellTable(fit), !input.equalVariance,
                                 static_cast<int>(kept), fit.deletedCategories);
    } catch (const std::exception&) {
        return std::nullopt; // a failure or a lack of memory: no verdict beside the report's
    }
}
