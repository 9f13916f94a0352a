/*
 * Turns the fitted criteria, mu and sigma into the figures of the details: derived estimates, Wald
 * and profile intervals, p-values and information criteria. FitDetails carries the state from step
 * to step. SetEstimateDetails needs unequal and the covariance in place before it runs;
 * SetLikelihoodDetails comes after it, because the profile searches take their steps from the
 * standard errors. When the likelihood has no finite maximum, that second step removes the
 * standard errors again.
 */
#include "fit/FitDetails.h"

#include "base/CheckedMath.h"
#include "fit/ChiSquare.h"
#include "fit/DerivedEstimates.h"
#include "gauss/Gauss.h"

#include <algorithm>
#include <cmath>

namespace {

// The (a, b) block of the covariance of (c_1..c_m, a[, b]); b's entries are 0 under equal
// variance, where b is fixed.
struct LineCovariance {
    double aa = 0, ab = 0, bb = 0;
};

// Needs criteria and parameterNames filled and a matrix of n * n values, since it indexes without
// checks. With 3 criteria and unequal variance n = 5 and ia = 3: aa is element 18, ab 19 and bb
// 24.
LineCovariance LineBlock(const FitDetails& details)
{
    const auto n = static_cast<std::size_t>(details.parameterNames.size());
    const std::size_t ia = static_cast<std::size_t>(details.criteria.size());
    LineCovariance v;
    v.aa = details.covariance[ia * n + ia];
    if (details.unequal) {
        v.ab = details.covariance[ia * n + ia + 1];
        v.bb = details.covariance[(ia + 1) * n + ia + 1];
    }
    return v;
}

// The delta method: the standard error of f(a, b) from its gradient (ga, gb).
std::optional<double> DeltaError(const LineCovariance& v, LineGradient g)
{
    const double ga = g.a, gb = g.b;
    const double variance = ga * ga * v.aa + 2 * ga * gb * v.ab + gb * gb * v.bb;
    // Written as a negation so that NaN is rejected along with negative values, which rounding can
    // give for a nearly singular matrix.
    if (!(variance >= 0) || !std::isfinite(variance))
        return std::nullopt;
    return std::sqrt(variance);
}

// Without a standard error the bounds are left as they are; SetEstimateDetails has already emptied
// them by then.
void SetError(EstimateDetail& detail, std::optional<double> standardError)
{
    detail.standardError = standardError;
    if (!standardError)
        return;
    detail.lower = detail.estimate - WaldZ95 * *standardError;
    detail.upper = detail.estimate + WaldZ95 * *standardError;
}

} // namespace

CellDetail MakeCellDetail(double observed, double expected)
{
    CellDetail cell;
    cell.observed = observed;
    cell.expected = expected;
    // An expected count of 0 gives residual 0 instead of a division by zero. Observed 12 against
    // expected 9 gives 3 / 3 = 1.
    cell.residual = expected > 0 ? (observed - expected) / std::sqrt(expected) : 0;
    cell.sparse = expected < SparseExpectedCount;
    return cell;
}

GoodnessOfFitDetail MakeGoodnessOfFitDetail(double pearson, double likelihoodRatio,
                                            int degreesOfFreedom, bool converged)
{
    // The statistics and degrees of freedom are kept even then; just the p-values stay empty.
    if (!converged)
        return { pearson, likelihoodRatio, degreesOfFreedom, {}, {} };
    return { pearson, likelihoodRatio, degreesOfFreedom, ChiSquarePValue(pearson, degreesOfFreedom),
             ChiSquarePValue(likelihoodRatio, degreesOfFreedom) };
}

EqualVarianceTest MakeEqualVarianceTest(double equalLikelihoodRatio, double unequalLikelihoodRatio)
{
    // The order of the arguments matters: the equal model is the restricted one and fits no better
    // at its maximum, so its statistic is the larger. 7.5 against 3.2 gives 4.3.
    const double statistic = equalLikelihoodRatio - unequalLikelihoodRatio;
    return { equalLikelihoodRatio, unequalLikelihoodRatio, statistic,
             ChiSquarePValue(statistic, 1) };
}

// The order is that of the rows and columns of the covariance: LineBlock relies on a following the
// last criterion and b following a.
std::vector<std::string> ParameterNames(int criteria, bool unequal)
{
    std::vector<std::string> names;
    for (int j = 1; j <= criteria; ++j)
        names.push_back("c" + std::to_string(j));
    names.emplace_back("a");
    if (unequal)
        names.emplace_back("b");
    return names;
}

// Overwrites every estimate first, which also drops old intervals, and only then adds standard
// errors, so the estimates stand even when there is no covariance.
void SetEstimateDetails(FitDetails& details, std::span<const double> criteria, double mu,
                        double sigma)
{
    // As the report (FitReport.cpp, PrintEstimates) computes them.
    const double z = ReportAreaZ(mu, sigma);
    details.mu = { mu, {}, {}, {}, {} };
    details.sigma = { sigma, {}, {}, {}, {} };
    details.dE = { details.unequal ? ReportDE(mu, sigma) : mu, {}, {}, {}, {} };
    details.dA = { details.unequal ? ReportDA(z) : mu, {}, {}, {}, {} };
    details.az = { ReportAz(z), {}, {}, {}, {} };
    // For mu = 1.5 and sigma = 1.25 the line has a = 1.2 and b = 0.8.
    details.intercept = { CheckedDivide(mu, sigma), {}, {}, {}, {} };
    details.slope = { CheckedDivide(1, sigma), {}, {}, {}, {} };
    details.criteria.assign(criteria.size(), {});
    details.logLikelihoodRatios.assign(criteria.size(), 0);
    for (std::size_t j = 0; j < criteria.size(); ++j) {
        // As PrintCriteria computes it.
        const double c = criteria[j];
        // The log of the ratio of the normal density (mu, sigma) to the standard normal one at c.
        // For mu = 1, sigma = 1 and c = 1.5, d = -0.5 and q = 0.25, so the result is (2.25 - 0.25)
        // * 0.5 = 1.
        const double d = CheckedDivide(mu - c, sigma);
        const double q = CheckedStore(d * d);
        details.criteria[j].estimate = c;
        details.logLikelihoodRatios[j] = CheckedStore((c * c - q) * 0.5 - CheckedLn(sigma));
    }
    details.parameterNames = ParameterNames(static_cast<int>(criteria.size()), details.unequal);
    const std::size_t n = details.parameterNames.size();
    // An empty matrix ends here too, as n is at least 1 (a is always a parameter). The size check
    // also guards the indexing below.
    if (details.covariance.size() != n * n)
        return;

    for (std::size_t j = 0; j < criteria.size(); ++j) {
        const double variance = details.covariance[j * n + j];
        SetError(details.criteria[j],
                 variance >= 0 ? std::optional<double>(std::sqrt(variance)) : std::nullopt);
    }
    const LineCovariance v = LineBlock(details);
    const double a = details.intercept.estimate;
    const double b = details.slope.estimate;
    // Sigma and the slope are fixed at 1 here, so they get no standard error. The gradient (1, 0)
    // picks out the variance of a.
    if (!details.unequal) {
        // mu = d(e) = d(a) = a; z = a / sqrt(2).
        const std::optional<double> error = DeltaError(v, { 1, 0 });
        SetError(details.mu, error);
        SetError(details.dE, error);
        SetError(details.dA, error);
        SetError(details.intercept, error);
    } else {
        SetError(details.mu, DeltaError(v, MuGradient(a, b)));
        SetError(details.sigma, DeltaError(v, SigmaGradient(b)));
        SetError(details.dE, DeltaError(v, DEGradient(a, b)));
        SetError(details.dA, DeltaError(v, DAGradient(a, b)));
        SetError(details.intercept, DeltaError(v, { 1, 0 }));
        SetError(details.slope, DeltaError(v, { 0, 1 }));
    }
    // A(z) = Phi(z), z = a / sqrt(1 + b^2): the interval of z mapped through Phi.
    const std::optional<double> zError
        = DeltaError(v, details.unequal ? AreaZGradient(a, b) : EqualAreaZGradient());
    // SetError does not fit here, as the interval is not symmetric about A(z). With z = 1 and an
    // error of 0.2, z runs from 0.608 to 1.392 and A(z) from about 0.73 to 0.92 around 0.84.
    if (zError) {
        details.az.standardError = NormalDensity(z) * *zError;
        details.az.lower = NormalCdf(z - WaldZ95 * *zError);
        details.az.upper = NormalCdf(z + WaldZ95 * *zError);
    }
}

// Estimates, profile intervals and parameterNames stay. The emptied covariance is what tells
// PrintFitDetails to leave out the matrices.
void ClearStandardErrors(FitDetails& details, const std::string& note)
{
    details.information.clear();
    details.covariance.clear();
    details.covarianceNote = note;
    auto clear = [](EstimateDetail& e) {
        e.standardError.reset();
        e.lower.reset();
        e.upper.reset();
    };
    for (EstimateDetail* e : { &details.mu, &details.sigma, &details.dE, &details.dA, &details.az,
                               &details.intercept, &details.slope })
        clear(*e);
    for (EstimateDetail& e : details.criteria)
        clear(e);
}

void SetProfileIntervals(FitDetails& details, const CellTable& table, const MaximumSearch& maximum)
{
    // An estimate without a standard error passes 0 as its step.
    auto scale = [](const EstimateDetail& e) { return e.standardError.value_or(0); };
    const bool unequal = details.unequal;
    const ProfileInterval mu
        = FindProfileInterval(table, unequal, maximum, Profiled::Mu, scale(details.mu));
    details.mu.profile = mu;
    if (!unequal) {
        // d' = d(e) = d(a) = a.
        details.dE.profile = mu;
        details.dA.profile = mu;
        details.az.profile = AreaInterval(mu);
        return;
    }
    details.sigma.profile
        = FindProfileInterval(table, unequal, maximum, Profiled::Sigma, scale(details.sigma));
    details.dE.profile
        = FindProfileInterval(table, unequal, maximum, Profiled::DE, scale(details.dE));
    details.dA.profile
        = FindProfileInterval(table, unequal, maximum, Profiled::DA, scale(details.dA));
    // Must follow the search for d(a), whose interval it dereferences. A(z) rises with d(a), so
    // mapping the endpoints spares a search of its own.
    details.az.profile = AreaInterval(*details.dA.profile);
}

void SetLikelihoodDetails(FitDetails& details, const CellTable& table, const ModelPoint& point)
{
    LikelihoodDetail& l = details.likelihood;
    l.searched = true;
    l.parameters = table.criteria + (details.unequal ? 2 : 1);
    l.trials = table.Trials();
    l.reportLogLikelihood = TableLogLikelihood(table, point);

    const MaximumSearch search = MaximiseLikelihood(table, details.unequal, point);
    l.maximum = search.outcome;
    l.steps = search.steps;
    l.logLikelihood = search.logLikelihood;
    // Without a likelihood at the starting point the search result is not used, whatever it says.
    // Known() is then false, which marks the figures derived from this 0 as meaningless.
    if (!l.reportLogLikelihood) {
        l.maximum = MaximumOutcome::Undetermined;
        l.logLikelihood = 0;
    }
    // Set before the outcome is examined, so each outcome has them. L = -100, k = 5 and n = 200
    // give AIC 210 and BIC about 226.5; the floor of 1 trial keeps the logarithm from going below
    // 0.
    l.aic = -2 * l.logLikelihood + 2 * l.parameters;
    l.bic = -2 * l.logLikelihood + l.parameters * std::log(std::max(l.trials, 1.0));

    switch (l.maximum) {
    case MaximumOutcome::AtInfinity:
        l.note = AtInfinityCause(table, search);
        l.corrections = FitCorrectedTables(table, details.unequal);
        l.profileNote = "there is no finite maximum.";
        ClearStandardErrors(details, "there is no finite maximum.");
        return;
    // The Wald standard errors are kept here, unlike at infinity, where they are cleared.
    case MaximumOutcome::Undetermined:
        l.note = l.reportLogLikelihood
                     ? "the scoring steps found no point of higher likelihood to go on from"
                     : "a cell with a count has probability 0 at the report's estimates";
        l.profileNote = "the maximum could not be located.";
        return;
    case MaximumOutcome::Finite:
        break;
    }

    // Reached only for a finite maximum; otherwise mu, sigma and the rest keep their defaults.
    const ModelPoint& p = search.point;
    l.mu = p.Mu();
    l.sigma = p.Sigma();
    l.dE = details.unequal ? PreciseDE(p.a, p.b) : l.mu;
    l.dA = details.unequal ? PreciseDA(p.a, p.b) : l.mu;
    l.az = PreciseAzFromDA(l.dA);
    l.criteria = p.c;
    l.shortOfMaximum = l.logLikelihood - *l.reportLogLikelihood > ShortOfMaximum;

    if (details.criteria.size() > MaxCriteriaWithStandardErrors) {
        l.profileNote = "profile intervals are computed for at most 2000 criteria.";
        return;
    }
    SetProfileIntervals(details, table, search);
}

// Meant for a maximum at infinity: for an undetermined one the note holds a different kind of
// reason.
std::string NoFiniteMaximumMessage(const LikelihoodDetail& likelihood)
{
    return "no finite maximum: " + likelihood.note;
}
