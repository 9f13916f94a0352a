#include "conditions/ConditionsDetails.h"

#include "base/Concurrently.h"
#include "base/Failure.h"
#include "conditions/ConditionsAnalysis.h"
#include "conditions/RocSR.h"
#include "fit/FitReport.h"
#include "fit/LikelihoodVerdict.h"
#include "fit/ScoringSystem.h"
#include "gauss/Gauss.h"

#include <string>

namespace {

// The expected information of (c_1..c_M, a[, b]) at the estimates and its inverse. A condition
// is two binomial rows: its noise row depends on its criterion alone (P(no) = Phi(c)), its
// signal row on the criterion and the line (P(no) = Phi(b c - a)). The criteria block is
// therefore diagonal, bordered by a and b. False when a cell probability is not positive or the
// information is singular.
bool ConditionsInformation(const ConditionsFit& fit, std::vector<double>& information,
                           std::vector<double>& covariance)
{
    const ConditionsTable& table = fit.table;
    const auto m = static_cast<std::ptrdiff_t>(fit.criteria.size());
    const double a = fit.mu / fit.sigma, b = 1 / fit.sigma;
    ScoringSystem system(static_cast<int>(m), fit.unequal ? 2 : 1);
    for (std::ptrdiff_t j = 0; j < m; ++j) {
        const auto i = static_cast<std::size_t>(j);
        const double n = table.noiseTrials[i], f = table.falseAlarms[i];
        const double s = table.signalTrials[i], h = table.hits[i];
        const double c = fit.criteria[i];
        const double pNo = NormalCdf(c), fNo = NormalDensity(c);
        const double x = b * c - a;
        const double pMiss = NormalCdf(x), fMiss = NormalDensity(x);
        if (!(pNo > 0 && pNo < 1 && pMiss > 0 && pMiss < 1))
            return false;
        // Each cell: count/P and total/P weights, then its gradient in c_j, a and b.
        system.AddCell((n - f) / pNo, n / pNo, -1, 0, j, fNo, 0, 0);
        system.AddCell(f / (1 - pNo), n / (1 - pNo), -1, 0, j, -fNo, 0, 0);
        system.AddCell((s - h) / pMiss, s / pMiss, -1, 0, j, b * fMiss, -fMiss, c * fMiss);
        system.AddCell(h / (1 - pMiss), s / (1 - pMiss), -1, 0, j, -b * fMiss, fMiss, -c * fMiss);
    }
    information = system.Dense();
    if (!system.Inverse(covariance)) {
        information.clear();
        return false;
    }
    return true;
}

double LikelihoodRatioStatistic(const ConditionsFit& fit)
{
    GoodnessOfFit statistics;
    ForEachExpectedConditionsCell(
        fit.table, fit.criteria, fit.mu, fit.sigma,
        [&](double observed, double expected) { statistics.AddCell(observed, expected); });
    return statistics.LikelihoodRatio();
}

// The other model fitted to the same table, and the test when both fits converged and the
// unequal variance model is identified (at least 2 conditions).
void SetEqualVarianceTest(const ConditionsFit& fit, double likelihoodRatio,
                          std::future<ConditionsFit>& otherFit, FitDetails& details)
{
    const int conditions = fit.Conditions();
    const std::string otherModel = fit.unequal ? "the equal variance" : "the unequal variance";
    if (fit.result <= 0) {
        details.equalVarianceNote = "the fit did not converge.";
        return;
    }
    if (ConditionsDegreesOfFreedom(conditions, true) < 0) {
        details.equalVarianceNote = "the unequal variance model needs at least 2 conditions.";
        return;
    }
    try {
        const ConditionsFit other = otherFit.get();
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

CellTable ConditionsCellTable(const ConditionsTable& table, int conditions)
{
    CellTable cells;
    cells.criteria = conditions;
    cells.orderedCriteria = false;
    cells.unitNoun = ConditionsAnalysis().unitNoun;
    cells.unitNounPlural = ConditionsAnalysis().unitNounPlural;
    cells.emptyNames = { "rejections", "false alarms", "misses", "hits" };
    const auto m = static_cast<std::ptrdiff_t>(conditions);
    cells.cells.reserve(4 * static_cast<std::size_t>(m));
    for (std::ptrdiff_t j = 0; j < m; ++j) {
        const auto i = static_cast<std::size_t>(j);
        const double n = table.noiseTrials[i], f = table.falseAlarms[i];
        const double s = table.signalTrials[i], h = table.hits[i];
        const int unit = static_cast<int>(j + 1);
        cells.cells.push_back({ n - f, n, false, -1, j, unit, 0 });
        cells.cells.push_back({ f, n, false, j, m, unit, 1 });
        cells.cells.push_back({ s - h, s, true, -1, j, unit, 2 });
        cells.cells.push_back({ h, s, true, j, m, unit, 3 });
    }
    return cells;
}

FitDetails ConditionsDetailsFromFit(const ConditionsFit& fit)
{
    const int conditions = fit.Conditions();
    // A large table takes as long to fit again under the other model as all the rest of the
    // details, so that fit, which the test of equal variance may want, runs beside them.
    std::future<ConditionsFit> otherFit
        = StartWork(fit.result > 0 && conditions >= ConcurrentFitUnits, [&fit, conditions] {
              return FitConditionsTable(fit.table, conditions, !fit.unequal);
          });
    FitDetails details;
    details.kind = &ConditionsAnalysis();
    details.unequal = fit.unequal;
    details.result = fit.result;
    details.units = conditions;
    details.estimated = true;

    if (fit.result <= 0)
        details.covarianceNote = "the fit did not converge.";
    else if (fit.criteria.size() > MaxCriteriaWithStandardErrors)
        details.covarianceNote = TooManyCriteriaNote;
    else if (!ConditionsInformation(fit, details.information, details.covariance))
        details.covarianceNote = "the expected information is singular at the estimates.";
    SetEstimateDetails(details, fit.criteria, fit.mu, fit.sigma);

    GoodnessOfFit statistics;
    std::size_t cell = 0;
    // A table of 100,000 conditions has 400,000 cells: each row is allocated once, at its size.
    details.cells.reserve(static_cast<std::size_t>(conditions));
    ForEachExpectedConditionsCell(
        fit.table, fit.criteria, fit.mu, fit.sigma, [&](double observed, double expected) {
            statistics.AddCell(observed, expected);
            if (cell % 4 == 0) {
                details.cells.push_back({ static_cast<int>(cell / 4 + 1), {} });
                details.cells.back().cells.reserve(4);
            }
            details.cells.back().cells.push_back(MakeCellDetail(observed, expected));
            ++cell;
        });
    details.goodnessOfFit = MakeGoodnessOfFitDetail(
        statistics.Pearson(), statistics.LikelihoodRatio(),
        ConditionsDegreesOfFreedom(conditions, fit.unequal), fit.result > 0);
    SetEqualVarianceTest(fit, details.goodnessOfFit.likelihoodRatio, otherFit, details);
    SetLikelihoodDetails(details, ConditionsCellTable(fit.table, conditions),
                         { fit.criteria, fit.mu / fit.sigma, 1 / fit.sigma });
    return details;
}

std::optional<FitDetails> ConditionsAnalysisDetails(const ConditionsRunInput& input)
{
    DiscardingOutputLog report;
    const ConditionsRunOutcome outcome = RunConditionsAnalysis(input, report);
    if (!outcome.fit)
        return std::nullopt;
    return ConditionsDetailsFromFit(*outcome.fit);
}

std::optional<FitDetails> ConditionsVerdictDetails(const ConditionsRunInput& input)
{
    try {
        ConditionsTable table;
        DiscardingOutputLog rows;
        if (ReadAndPrintConditionsRows(input, table, rows))
            return std::nullopt;
        const int conditions = static_cast<int>(table.hits.size());
        if (conditions < 1)
            return std::nullopt;
        return LikelihoodVerdict(ConditionsAnalysis(), ConditionsCellTable(table, conditions),
                                 !input.equalVariance, conditions, {});
    } catch (const std::exception&) {
        return std::nullopt; // a failure or a lack of memory: no verdict beside the report's
    }
}
