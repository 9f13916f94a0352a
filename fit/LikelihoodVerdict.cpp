#include "fit/LikelihoodVerdict.h"

#include "fit/DerivedEstimates.h"
#include "fit/FitReport.h"
#include "gauss/PreciseNormal.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Two maxima this close are one: the searches end within rounding of it.
constexpr double SameLikelihood = 1e-9;

// Whether search s ended higher than best; at the same height a finite maximum beats a
// supremum, which is only approached.
bool Higher(const MaximumSearch& s, const MaximumSearch& best)
{
    const double tolerance = SameLikelihood * (1 + std::fabs(best.logLikelihood));
    if (s.logLikelihood > best.logLikelihood + tolerance)
        return true;
    return s.logLikelihood > best.logLikelihood - tolerance && s.outcome == MaximumOutcome::Finite
           && best.outcome != MaximumOutcome::Finite;
}

// The starts: the observed proportions, and the same mean with the signal distribution half and
// twice as wide, for tables whose proportions point the search at a lower branch; under unequal
// variance also the equal-variance search.
std::optional<MaximumSearch> HighestPoint(const CellTable& table, bool unequal)
{
    const ModelPoint proportions = ProportionStart(table, unequal);
    std::vector<ModelPoint> starts { proportions };
    if (unequal) {
        for (double f : { 0.5, 2.0 }) {
            ModelPoint start = proportions;
            start.a *= f;
            start.b *= f;
            starts.push_back(start);
        }
    }
    std::optional<MaximumSearch> best, equalPath;
    if (unequal) {
        // The equal-variance model lies inside the unequal one: a path to infinity there is one
        // here too (where sigma may not be identified at all, as in conditions that are all
        // alike), and its finite maximum is a start from which the search can go on.
        MaximumSearch equal = MaximiseLikelihood(table, false, ProportionStart(table, false));
        if (equal.outcome == MaximumOutcome::AtInfinity)
            equalPath = std::move(equal);
        else if (equal.outcome == MaximumOutcome::Finite)
            starts.push_back(equal.point);
    }
    for (const ModelPoint& start : starts) {
        MaximumSearch search = MaximiseLikelihood(table, unequal, start);
        if (search.outcome == MaximumOutcome::Undetermined)
            continue;
        if (!best || Higher(search, *best))
            best = std::move(search);
    }
    // The model's own searches describe the way out better where they reach as high.
    if (equalPath && (!best || Higher(*equalPath, *best)))
        best = std::move(equalPath);
    return best;
}

// The cell table and the goodness of fit at the point, one row of cells per unit in the
// table's order.
void SetCells(FitDetails& details, const CellTable& table, const ModelPoint& p)
{
    const auto m = static_cast<std::ptrdiff_t>(table.criteria);
    GoodnessOfFit statistics;
    int rows = 0;
    for (const LikelihoodCell& cell : table.cells) {
        if (cell.lo < 0)
            ++rows;
        double lo = -INFINITY, hi = INFINITY;
        if (cell.lo >= 0)
            lo = cell.signal ? p.b * p.c[static_cast<std::size_t>(cell.lo)] - p.a
                             : p.c[static_cast<std::size_t>(cell.lo)];
        if (cell.hi < m)
            hi = cell.signal ? p.b * p.c[static_cast<std::size_t>(cell.hi)] - p.a
                             : p.c[static_cast<std::size_t>(cell.hi)];
        const double expected = cell.rowTotal * (lo < hi ? PreciseNormalInterval(lo, hi) : 0);
        if (expected > 0 || cell.count != 0)
            statistics.AddCell(cell.count, expected);
        if (details.cells.empty() || details.cells.back().number != cell.unit)
            details.cells.push_back({ cell.unit, {} });
        details.cells.back().cells.push_back(MakeCellDetail(cell.count, expected));
    }
    const int degreesOfFreedom
        = static_cast<int>(table.cells.size()) - rows - details.likelihood.parameters;
    details.goodnessOfFit = MakeGoodnessOfFitDetail(
        statistics.Pearson(), statistics.LikelihoodRatio(), degreesOfFreedom,
        details.likelihood.maximum == MaximumOutcome::Finite);
}

} // namespace

bool ArithmeticFailure(const Failure& failure)
{
    const std::string_view message = failure.what();
    return message == DivisionByZeroMessage || message == InvalidOperationMessage
           || message == OverflowMessage;
}

std::optional<FitDetails> LikelihoodVerdict(const AnalysisKind& kind, const CellTable& table,
                                            bool unequal, int units,
                                            std::vector<int> deletedCategories)
{
    for (const LikelihoodCell& cell : table.cells)
        if (cell.count < 0 || !(cell.rowTotal > 0) || !std::isfinite(cell.count))
            return std::nullopt;
    // Each row's proportions sum to 1, so a row of n cells tells n - 1 of them.
    int proportions = 0;
    for (const LikelihoodCell& cell : table.cells)
        proportions += cell.lo >= 0 ? 1 : 0;
    const int parameters = table.criteria + (unequal ? 2 : 1);
    const std::optional<MaximumSearch> best
        = parameters > proportions ? std::nullopt : HighestPoint(table, unequal);
    if (!best && parameters <= proportions)
        return std::nullopt;

    FitDetails details;
    details.kind = &kind;
    details.unequal = unequal;
    details.units = units;
    details.deletedCategories = std::move(deletedCategories);
    details.estimated = true;
    details.reportFailed = true;
    details.equalVarianceNote = "the report failed.";

    LikelihoodDetail& l = details.likelihood;
    l.searched = true;
    l.parameters = parameters;
    l.trials = table.Trials();
    if (!best) {
        // A single condition under unequal variance: its two proportions cannot fix a
        // criterion, mu and sigma.
        details.estimated = false;
        l.maximum = MaximumOutcome::Undetermined;
        l.note = "the model has " + std::to_string(parameters)
                 + " parameters, but the table gives only " + std::to_string(proportions)
                 + " independent proportions, so they are not all determined; the equal "
                   "variance model has one parameter fewer";
        l.profileNote = "the maximum could not be located.";
        return details;
    }
    l.maximum = best->outcome;
    l.steps = best->steps;
    l.logLikelihood = best->logLikelihood;
    l.reportLogLikelihood = best->logLikelihood; // the estimates shown are the search's
    l.aic = -2 * l.logLikelihood + 2 * l.parameters;
    l.bic = -2 * l.logLikelihood + l.parameters * std::log(std::max(l.trials, 1.0));

    const ModelPoint& p = best->point;
    const bool finite = best->outcome == MaximumOutcome::Finite;
    try {
        if (!finite)
            details.covarianceNote = "there is no finite maximum.";
        else if (p.c.size() > MaxCriteriaWithStandardErrors)
            details.covarianceNote = TooManyCriteriaNote;
        else if (!TableInformation(table, unequal, p, details.information, details.covariance))
            details.covarianceNote = "the expected information is singular at the maximum.";
        SetEstimateDetails(details, p.c, p.Mu(), p.Sigma());
        SetCells(details, table, p);
    } catch (const Failure&) {
        // Far out on a path to infinity the report's arithmetic can fail again; the verdict
        // stands without the estimates' derived figures.
        ClearStandardErrors(details, "there is no finite maximum.");
    }

    if (!finite) {
        l.note = AtInfinityCause(table, *best);
        l.corrections = FitCorrectedTables(table, unequal);
        l.profileNote = "there is no finite maximum.";
        ClearStandardErrors(details, "there is no finite maximum.");
        return details;
    }
    l.mu = p.Mu();
    l.sigma = p.Sigma();
    l.dE = unequal ? PreciseDE(p.a, p.b) : l.mu;
    l.dA = unequal ? PreciseDA(p.a, p.b) : l.mu;
    l.az = PreciseAzFromDA(l.dA);
    l.criteria = p.c;
    if (p.c.size() > MaxCriteriaWithStandardErrors)
        l.profileNote = "profile intervals are computed for at most 2000 criteria.";
    else
        SetProfileIntervals(details, table, *best);
    return details;
}
