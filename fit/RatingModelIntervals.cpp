/*
 * Fits a model and then measures how precisely the table determines its parameters. FitRatingModel
 * takes the unrestricted maximum from FitRatingModelHeld and stops there unless it is finite.
 * SetStandardErrors then reads the curvature of the likelihood at that point, and ProfileOf refits
 * the model with one parameter held at trial values until the likelihood has dropped far enough.
 * The standard errors must come first, since ProfileOf takes its first step from them.
 */
#include "fit/RatingModelFit.h"

#include "fit/DenseSymmetric.h"
#include "gauss/PreciseNormal.h"

#include <boost/math/tools/toms748_solve.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

// The intervals of a rating model's maximum: standard errors from the observed information and
// profile-likelihood intervals of the model's own parameters.

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();

// Standard errors from the observed information in the natural parameters, over those not on
// a bound; the derived estimates by the delta method.
void SetStandardErrors(const RatingModel& model, const RatingCounts& table, RatingModelFit& fit)
{
    // Estimates on a bound are left out, because the likelihood need not be flat there and its
    // curvature gives no standard error. The free parameters come first in the joint vector and
    // the free criteria after them.
    std::vector<std::size_t> freeShape, freeCriteria;
    for (std::size_t i = 0; i < model.parameters.size(); ++i)
        if (!fit.estimates[i].onBoundary)
            freeShape.push_back(i);
    for (std::size_t j = 0; j < fit.criteria.size(); ++j)
        if (!fit.criterionEstimates[j].onBoundary)
            freeCriteria.push_back(j);
    const std::size_t n = freeShape.size() + freeCriteria.size();
    std::vector<double> shape = fit.shape, criteria = fit.criteria;
    // Maps a position in the joint vector to the working copies of shape and criteria, so trial
    // points never touch the fit itself.
    auto at = [&](std::size_t i) -> double& {
        return i < freeShape.size() ? shape[freeShape[i]] : criteria[freeCriteria[i - freeShape.size()]];
    };
    auto f = [&](const std::vector<double>& x) {
        for (std::size_t i = 0; i < n; ++i)
            at(i) = x[i];
        const std::optional<double> l = RatingModelLogLikelihood(model, table, shape, criteria);
        // A trial point outside the model counts as infinitely unlikely instead of stopping the
        // calculation.
        return l ? *l : -Infinity;
    };
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = at(i);
    std::vector<double> g, h, covariance;
    Derivatives(f, x, fit.logLikelihood, g, h);
    // The observed information is the negative of the matrix of second derivatives, and its
    // inverse estimates the covariance.
    for (double& v : h)
        v = -v;
    // If the curvature is not finite or cannot be inverted, all standard errors stay absent, those
    // of the derived estimates included.
    if (std::any_of(h.begin(), h.end(), [](double v) { return !std::isfinite(v); })
        || !InvertSymmetric(h, n, covariance))
        return;
    for (std::size_t i = 0; i < n; ++i) {
        const double se = std::sqrt(covariance[i * n + i]);
        if (i < freeShape.size())
            fit.estimates[freeShape[i]].standardError = se;
        else if (!model.criteriaAreRates)
            fit.criterionEstimates[freeCriteria[i - freeShape.size()]].standardError = se;
        else // g = 1 - Phi(c): dg/dc = -phi(c)
            fit.criterionEstimates[freeCriteria[i - freeShape.size()]].standardError
                = se * PreciseNormalDensity(fit.criteria[freeCriteria[i - freeShape.size()]]);
    }
    // The gradient is a central difference with a step that scales with the parameter: at 1.5 it
    // is 2.5e-6. Only the parameters' block of the covariance is needed, since a derived value
    // depends on no criterion.
    for (std::size_t d = 0; d < model.derived.size(); ++d) {
        std::vector<double> gradient(freeShape.size());
        for (std::size_t i = 0; i < freeShape.size(); ++i) {
            std::vector<double> s = fit.shape;
            const double step = 1e-6 * (1 + std::fabs(s[freeShape[i]]));
            s[freeShape[i]] += step;
            const double up = model.derived[d].value(s);
            s[freeShape[i]] -= 2 * step;
            gradient[i] = (up - model.derived[d].value(s)) / (2 * step);
        }
        double variance = 0;
        for (std::size_t i = 0; i < freeShape.size(); ++i)
            for (std::size_t j = 0; j < freeShape.size(); ++j)
                variance += gradient[i] * covariance[i * n + j] * gradient[j];
        // A variance that rounding has made negative, or NaN, fails this test and leaves the error
        // absent.
        if (variance >= 0)
            fit.estimates[model.parameters.size() + d].standardError = std::sqrt(variance);
    }
}

// The 95% profile-likelihood interval of model parameter i: where 2 (L_max - L_held) reaches
// the chi-square quantile on each side, or the bound (an open one, or infinity) when it never
// does.
ProfileInterval ProfileOf(const RatingModel& model, const RatingCounts& table,
                          const RatingModelFit& fit, std::size_t i)
{
    ProfileInterval interval;
    const ModelParameter& p = model.parameters[i];
    const double estimate = fit.shape[i];
    const std::optional<double> se = fit.estimates[i].standardError;
    const RatingModelFit* warm = &fit;
    RatingModelFit last;
    bool failed = false;
    // Negative inside the interval, 0 at its end and positive outside, so each end is a root of
    // this function. At the estimate itself it equals minus the chi-square quantile.
    auto deviance = [&](double value) {
        RatingModelFit held = FitRatingModelHeld(model, table, { { i, value } }, warm);
        if (held.outcome == ModelFitOutcome::Undetermined) {
            // The flag carries the failure; the 0 returned with it is no result, so callers test
            // failed before they use the value.
            failed = true;
            return 0.0;
        }
        if (warm != &fit) {
            // A start from a neighbouring point can settle on a lower maximum, so the search is
            // repeated from the full fit and the higher one kept.
            RatingModelFit other = FitRatingModelHeld(model, table, { { i, value } }, &fit);
            if (other.outcome != ModelFitOutcome::Undetermined
                && other.logLikelihood > held.logLikelihood)
                held = std::move(other);
        }
        last = std::move(held);
        return 2 * (fit.logLikelihood - last.logLikelihood) - ProfileChiSquare95;
    };
    const bool logScale = std::isfinite(p.lower) && !p.closed; // sigma stays positive
    for (int side : { -1, 1 }) {
        ProfileEnd& end = side < 0 ? interval.lower : interval.upper;
        // The other side's warm start lived in a variable local to that pass, so the pointer must
        // go back to the full fit before it is used again.
        warm = &fit;
        failed = false;
        const double limit = side < 0 ? p.lower : p.upper;
        // An estimate already on its bound leaves no room on this side, and the interval ends
        // there.
        if (estimate == limit) {
            end = { ProfileEnd::Kind::Unbounded, limit };
            continue;
        }
        double step = se && *se > 0 ? *se : 0.1 * (1 + std::fabs(estimate));
        // On the log scale the step is relative to the distance from the bound. A standard error
        // of 0.3 at sigma 1.2 gives 0.25, and the first lower trial is 1.2 exp(-0.25), about 0.93,
        // so the bound itself is never crossed.
        if (logScale)
            step = std::max(step / (estimate - p.lower), 0.01);
        if (p.closed)
            step = std::min(step, (p.upper - p.lower) / 10);
        double inner = estimate, innerValue = -ProfileChiSquare95;
        double outer = estimate, outerValue = 0;
        bool bracketed = false, atLimit = false;
        RatingModelFit warmFit;
        for (int k = 0; k < 60 && !failed; ++k) {
            // The reach doubles each time until the drop is large enough. From 0.35 downwards with
            // step 0.1 the trials are 0.25, 0.15 and then -0.05, which a closed bound at 0 turns
            // into 0 as the last trial.
            double reach = step * std::pow(2.0, k);
            outer = logScale ? p.lower + (estimate - p.lower) * std::exp(side * reach)
                             : estimate + side * reach;
            if (p.closed && (side < 0 ? outer <= limit : outer >= limit)) {
                outer = limit;
                atLimit = true;
            }
            outerValue = deviance(outer);
            if (failed)
                break;
            if (outerValue >= 0) {
                bracketed = true;
                break;
            }
            inner = outer;
            innerValue = outerValue;
            // Copied because the next call of deviance overwrites last; the next trial then starts
            // from its nearest neighbour inside the interval.
            warmFit = last;
            warm = &warmFit;
            if (atLimit || std::fabs(outer - estimate) > 1e6 * (1 + std::fabs(estimate))
                || (logScale && (reach > 20)))
                break;
        }
        if (failed)
            continue;
        if (!bracketed) {
            end.kind = ProfileEnd::Kind::Unbounded;
            // The likelihood never dropped far enough, so the end is the closed bound, the open
            // lower bound of a log-scaled parameter, or infinity.
            end.value = p.closed ? limit : (logScale && side < 0 ? p.lower : side * Infinity);
            continue;
        }
        // The solver wants its bracket in ascending order, but on the lower side the outer point
        // is the smaller one, so the function values are swapped along with the points.
        double lo = std::min(inner, outer), hi = std::max(inner, outer);
        double fLo = inner < outer ? innerValue : outerValue;
        double fHi = inner < outer ? outerValue : innerValue;
        std::uintmax_t iterations = 100;
        auto close = [](double x, double y) { return std::fabs(x - y) <= 1e-10 * (1 + std::fabs(x)); };
        try {
            const auto root = boost::math::tools::toms748_solve(
                [&](double v) { return deviance(v); }, lo, hi, fLo, fHi, close, iterations);
            // A refit that failed during the root search makes the root meaningless, so this end
            // keeps its default.
            if (failed)
                continue;
            end = { ProfileEnd::Kind::Found, (root.first + root.second) / 2 };
        } catch (const std::exception&) {
        }
    }
    return interval;
}

} // namespace

RatingModelFit FitRatingModel(const RatingModel& model, const RatingCounts& table,
                              bool withIntervals)
{
    RatingModelFit fit = FitRatingModelHeld(model, table, {});
    if (fit.outcome != ModelFitOutcome::Finite)
        return fit;
    // Only a finite maximum gets this far; where the likelihood keeps rising there is no peak
    // whose curvature or drop could be measured.
    SetStandardErrors(model, table, fit);
    // Each trial value of a profile costs one or two complete fits, so callers that need only the
    // maximum and standard errors can switch this off. Derived estimates get no profile.
    if (withIntervals)
        for (std::size_t i = 0; i < model.parameters.size(); ++i)
            fit.estimates[i].profile = ProfileOf(model, table, fit, i);
    return fit;
}

