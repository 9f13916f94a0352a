#include "conditions/ConditionsDetails.h"

#include "conditions/ConditionsAnalysis.h"
#include "conditions/RocSR.h"
#include "fit/FitDetailsAssembly.h"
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

// The likelihood-ratio statistic of a fit, as its report prints it.
double LikelihoodRatioStatistic(const ConditionsFit& fit)
{
    GoodnessOfFit statistics;
    ForEachExpectedConditionsCell(
        fit.table, fit.criteria, fit.mu, fit.sigma,
        [&](double observed, double expected) { statistics.AddCell(observed, expected); });
    return statistics.LikelihoodRatio();
}

// The other model fitted to the same table.
OtherModelFit FitOtherModel(const ConditionsFit& fit)
{
    const ConditionsFit other = FitConditionsTable(fit.table, fit.Conditions(), !fit.unequal);
    if (other.result <= 0)
        return { "", false, 0 };
    return { "", true, LikelihoodRatioStatistic(other) };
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
    ReportedFit reported;
    reported.kind = &ConditionsAnalysis();
    reported.unequal = fit.unequal;
    reported.result = fit.result;
    reported.units = conditions;
    reported.criteria = fit.criteria;
    reported.mu = fit.mu;
    reported.sigma = fit.sigma;
    reported.forEachExpectedCell = [&fit](const ExpectedCellVisitor& cell) {
        ForEachExpectedConditionsCell(fit.table, fit.criteria, fit.mu, fit.sigma, cell);
    };
    reported.information
        = [&fit](std::vector<double>& information, std::vector<double>& covariance) {
              return ConditionsInformation(fit, information, covariance);
          };
    reported.degreesOfFreedom = ConditionsDegreesOfFreedom(conditions, fit.unequal);
    reported.cellTable = [&fit, conditions] { return ConditionsCellTable(fit.table, conditions); };
    // The unequal variance model is identified from 2 conditions on.
    if (ConditionsDegreesOfFreedom(conditions, true) < 0)
        reported.otherModelUnavailable = "the unequal variance model needs at least 2 conditions.";
    reported.fitOtherModel = [&fit] { return FitOtherModel(fit); };
    return AssembleFitDetails(reported);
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
