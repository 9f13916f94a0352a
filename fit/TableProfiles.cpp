// The profile-likelihood intervals of a table's fit: Newton steps on the signed root of the
// deviance from the Wald end, and the bracketing they fall back on (the limits sigma runs off to
// are in ProfileLimits.cpp).
#include "fit/TableLikelihood.h"

#include "fit/DerivedEstimates.h"
#include "fit/ProfileLimits.h"
#include "gauss/PreciseNormal.h"

#include <boost/math/tools/toms748_solve.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();

// The point with the profiled quantity moved to value at its own sigma, the criteria moved
// with mu; sigma moved with mu held.
ModelPoint Shifted(ModelPoint p, Profiled quantity, double value)
{
    double mu = p.Mu();
    switch (quantity) {
    case Profiled::None:
        return p;
    case Profiled::Sigma: {
        // Mu stays, and each criterion keeps its z-value in the signal distribution, so that
        // the signal cells keep their probabilities however narrow sigma becomes.
        const double ratio = value * p.b;
        for (double& c : p.c)
            c = mu + ratio * (c - mu);
        p.b = 1 / value;
        p.a = mu * p.b;
        return p;
    }
    case Profiled::Mu:
        mu = value;
        break;
    case Profiled::DE:
        mu = value * (1 + p.b) / (2 * p.b);
        break;
    case Profiled::DA:
        mu = value * std::sqrt((1 + p.b * p.b) / 2) / p.b;
        break;
    }
    for (double& c : p.c)
        c += mu - p.Mu();
    p.a = mu * p.b;
    return p;
}

} // namespace

ProfileInterval FindProfileInterval(const CellTable& table, bool unequal,
                                    const MaximumSearch& maximum, Profiled quantity, double scale)
{
    ProfileInterval interval;
    if (maximum.outcome != MaximumOutcome::Finite)
        return interval;
    const double estimate = ProfiledValue(quantity, maximum.point);
    const double target = ProfileChiSquare95;
    const bool logScale = quantity == Profiled::Sigma; // sigma stays positive
    if (!(scale > 0) || !std::isfinite(scale))
        scale = 0.1 * (1 + std::fabs(estimate));
    const double h = logScale ? scale / estimate : scale;

    // 2 (L_max - L_profile(value)) - target, each profile fit starting from the last one inside.
    ModelPoint warm = maximum.point;
    LimitShapedStarts limitShaped(table);
    bool failed = false;
    // The profile can have more than one local maximum (an empty cell lets a criterion follow
    // the signal distribution out, or stay), and the path from the last point may keep to the
    // lower one: a second search starts afresh from the maximum, and the higher of the two
    // counts.
    // Where sigma has run to 0 the criteria must move with mu: the first start keeps the
    // signal distribution's z-values at the criteria, which a narrow signal distribution
    // needs, and the next the criteria as they were.
    // solution: where the searches ended, set only when they ran. Where sigma runs off along
    // the profile the searches stop short of its limit, which counts instead; where that limit
    // alone lies inside, the value is inside whatever the searches find, and they are not run
    // (the deviance returned is then the limit's, no lower than the profile's).
    auto deviance = [&](double value, ModelPoint* solution) {
        const std::optional<double> limit
            = ProfileLimitLogLikelihood(table, unequal, quantity, value);
        if (limit && 2 * (maximum.logLikelihood - *limit) < target)
            return 2 * (maximum.logLikelihood - *limit) - target;
        MaximumSearch fit
            = MaximiseLikelihood(table, unequal, Shifted(warm, quantity, value), quantity, value);
        auto keepHigher = [&](const ModelPoint& start) {
            MaximumSearch other = MaximiseLikelihood(table, unequal, start, quantity, value);
            if (other.outcome != MaximumOutcome::Undetermined
                && (fit.outcome == MaximumOutcome::Undetermined
                    || other.logLikelihood > fit.logLikelihood))
                fit = std::move(other);
        };
        keepHigher(warm);
        // Until a point inside has moved it, warm is the maximum itself: the same search.
        if (!(warm.a == maximum.point.a && warm.b == maximum.point.b
              && warm.c == maximum.point.c))
            keepHigher(maximum.point);
        if (unequal)
            for (const ModelPoint& start : limitShaped.At(quantity, value, estimate))
                keepHigher(start);
        if (fit.outcome == MaximumOutcome::Undetermined) {
            if (!limit) {
                failed = true;
                return 0.0;
            }
            return 2 * (maximum.logLikelihood - *limit) - target;
        }
        if (solution)
            *solution = fit.point;
        return 2 * (maximum.logLikelihood - std::max(fit.logLikelihood, limit.value_or(-Infinity)))
               - target;
    };

    // The quick way to a bound: the signed root of the deviance, sign(t - t_max) sqrt(2 (L_max -
    // L_profile)), is close to a straight line in t (the value, or log sigma), so Newton steps
    // on it from the Wald end towards sqrt(target) reach the bound in a few profile fits, each a
    // single search from where the last one ended. The bound is taken only when a search from
    // the maximum finds no higher profile there; anything else (a profile that levels off, a
    // search that fails, a slope of the wrong sign) is left to the bracketing below.
    auto toT = [&](double value) { return logScale ? std::log(value) : value; };
    auto fromT = [&](double t) { return logScale ? std::exp(t) : t; };
    // The slope of the profile log-likelihood in t at a profile fit's maximum. By the envelope
    // theorem it is the likelihood's own slope along the profiled value with the other
    // coordinates held (the criteria, and sigma; mu when sigma is profiled), which the search
    // leaves behind as the slopes in a and b.
    auto profileSlope = [&](const MaximumSearch& fit, double value) -> std::optional<double> {
        if (!fit.lineScore)
            return std::nullopt;
        const auto [scoreA, scoreB] = *fit.lineScore;
        const ModelPoint& p = fit.point;
        if (quantity == Profiled::Sigma) {
            // a = mu / sigma and b = 1 / sigma, mu held: da = -mu b^2 dsigma, db = -b^2 dsigma.
            const double slope = -p.b * p.b * (scoreA * p.Mu() + scoreB);
            return slope * value; // on the log scale
        }
        // The value is proportional to a at a given b.
        ModelPoint unit;
        unit.a = 1;
        unit.b = p.b;
        const double perUnitA = ProfiledValue(quantity, unit);
        if (!(std::fabs(perUnitA) > 0))
            return std::nullopt;
        return scoreA / perUnitA;
    };
    // Along the profile every coordinate moves nearly in a straight line with t, so after the
    // first step each search starts where the line through the last two profile points leads;
    // it then needs a step or two instead of closing in from afar.
    auto extrapolated = [](const ModelPoint& p0, const ModelPoint& p1, double f) {
        ModelPoint q = p1;
        for (std::size_t j = 0; j < q.c.size(); ++j)
            q.c[j] += f * (p1.c[j] - p0.c[j]);
        q.a += f * (p1.a - p0.a);
        q.b += f * (p1.b - p0.b);
        return q;
    };
    // The first step follows the profile's tangent at the maximum: each coordinate moves with t
    // as its covariance with t says (the other coordinates' regression on t), which the
    // inverse of the expected information gives. Nothing where that cannot be formed.
    const std::optional<ModelPoint> tangent = [&]() -> std::optional<ModelPoint> {
        std::vector<double> information, covariance;
        if (!TableInformation(table, unequal, maximum.point, information, covariance))
            return std::nullopt;
        const ModelPoint& p = maximum.point;
        // dt/da and dt/db.
        LineGradient g;
        switch (quantity) {
        case Profiled::None:
            return std::nullopt;
        case Profiled::Mu:
            g = MuGradient(p.a, p.b);
            break;
        case Profiled::Sigma:
            g.b = -1 / p.b; // t = log sigma = -log b
            break;
        case Profiled::DE:
            g = DEGradient(p.a, p.b);
            break;
        case Profiled::DA:
            g = DAGradient(p.a, p.b);
            break;
        }
        const double ga = g.a, gb = g.b;
        const std::size_t m = p.c.size(), n = m + (unequal ? 2 : 1);
        if (covariance.size() != n * n)
            return std::nullopt;
        auto gradient = [&](std::size_t i) { return i == m ? ga : i == m + 1 ? gb : 0.0; };
        std::vector<double> column(n, 0.0);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = m; j < n; ++j)
                column[i] += covariance[i * n + j] * gradient(j);
        double variance = 0;
        for (std::size_t j = m; j < n; ++j)
            variance += gradient(j) * column[j];
        if (!(variance > 0))
            return std::nullopt;
        ModelPoint direction = p;
        for (std::size_t j = 0; j < m; ++j)
            direction.c[j] = column[j] / variance;
        direction.a = column[m] / variance;
        direction.b = unequal ? column[m + 1] / variance : 0;
        return direction;
    }();
    const double tMax = toT(estimate);
    // A start at t made from the maximum alone, along the tangent; with the criteria moved with
    // mu where there is none or it leaves the model.
    auto tangentStart = [&](double t) -> std::optional<ModelPoint> {
        if (!tangent)
            return std::nullopt;
        ModelPoint start = maximum.point;
        const double dt = t - tMax;
        for (std::size_t j = 0; j < start.c.size(); ++j)
            start.c[j] += dt * tangent->c[j];
        start.a += dt * tangent->a;
        start.b += dt * tangent->b;
        return start;
    };
    auto freshStart = [&](double t) {
        std::optional<ModelPoint> start = tangentStart(t);
        return start && start->b > 0 ? *start : Shifted(maximum.point, quantity, fromT(t));
    };
    auto quickBound = [&](int side) -> std::optional<double> {
        const double rootTarget = side * std::sqrt(target);
        ModelPoint before = maximum.point, from = maximum.point;
        double t0 = tMax, r0 = 0;
        double t1 = tMax + side * h * std::sqrt(target); // the Wald end, on the t scale
        double tBefore = tMax, tFrom = tMax;
        for (int k = 0; k < 12; ++k) {
            const double value = fromT(t1);
            if (!std::isfinite(value) || (logScale && !(value > 0)))
                return std::nullopt;
            MaximumSearch fit;
            std::optional<ModelPoint> start;
            if (k > 0) {
                start = extrapolated(before, from, (t1 - tFrom) / (tFrom - tBefore));
            } else {
                start = tangentStart(t1);
            }
            // A start outside the model leaves the search undetermined.
            if (start && start->b > 0)
                fit = MaximiseLikelihood(table, unequal, *start, quantity, value);
            else
                fit.outcome = MaximumOutcome::Undetermined;
            if (fit.outcome == MaximumOutcome::Undetermined)
                fit = MaximiseLikelihood(table, unequal, Shifted(from, quantity, value), quantity,
                                         value);
            if (fit.outcome == MaximumOutcome::Undetermined)
                return std::nullopt;
            // Beyond where the profile's limit takes over, the bracketing finds the bound.
            if (const std::optional<double> limit
                = ProfileLimitLogLikelihood(table, unequal, quantity, value);
                limit
                && (*limit >= fit.logLikelihood - 1e-9
                    || fit.outcome == MaximumOutcome::AtInfinity))
                return std::nullopt;
            const double d = 2 * (maximum.logLikelihood - fit.logLikelihood);
            if (!(d >= 0) || !std::isfinite(d))
                return std::nullopt;
            if (std::fabs(d - target) <= 1e-9) {
                // Checked from a fresh start, made from the maximum alone (moved along the
                // profile's tangent there, or with the criteria moved with mu): the bound
                // stands only where that search finds no higher profile.
                const MaximumSearch fresh = MaximiseProfile(table, unequal, freshStart(t1),
                                                            quantity, value, { &fit.point });
                if (fresh.outcome != MaximumOutcome::Undetermined
                    && fresh.logLikelihood > fit.logLikelihood + 5e-8)
                    return std::nullopt;
                return value;
            }
            // Newton steps where the profile's slope is known, secant steps otherwise.
            const double r1 = side * std::sqrt(d);
            double slope = (r1 - r0) / (t1 - t0);
            if (const std::optional<double> dL = profileSlope(fit, value); dL && r1 != 0)
                slope = -*dL / r1;
            if (!(slope > 0) || !std::isfinite(slope))
                return std::nullopt;
            const double t2 = t1 + (rootTarget - r1) / slope;
            // A step far beyond the distance already come: the profile levels off.
            if (std::fabs(t2 - t1) > 4 * std::fabs(t1 - tMax) + h)
                return std::nullopt;
            t0 = t1;
            r0 = r1;
            t1 = t2;
            before = from;
            from = fit.point;
            tBefore = tFrom;
            tFrom = t0;
        }
        return std::nullopt;
    };

    for (int side : { -1, 1 }) {
        ProfileEnd& end = side < 0 ? interval.lower : interval.upper;
        if (const std::optional<double> bound = quickBound(side)) {
            end.kind = ProfileEnd::Kind::Found;
            end.value = *bound;
            continue;
        }
        warm = maximum.point;
        failed = false;
        double inner = estimate;
        double innerValue = -target;
        double outer = estimate;
        double outerValue = -target;
        bool bracketed = false;
        // Outwards in doubling reaches. A profile fit that cannot start where the last one
        // ended (a jump too far for its criteria) is retried at half the reach.
        double innerReach = 0;
        double step = h;
        for (int k = 0; k < 200; ++k) {
            const double reach = innerReach + step;
            outer = logScale ? estimate * std::exp(side * reach) : estimate + side * reach;
            ModelPoint solution = warm;
            outerValue = deviance(outer, &solution);
            if (failed) {
                step /= 2;
                if (step < h * 1e-6)
                    break;
                failed = false;
                continue;
            }
            if (outerValue >= 0) {
                bracketed = true;
                break;
            }
            inner = outer;
            innerValue = outerValue;
            innerReach = reach;
            warm = solution;
            step *= 2;
            const bool tooFar = logScale
                                    ? (outer < estimate * 1e-8 || outer > estimate * 1e8)
                                    : std::fabs(outer - estimate) > 1e6 * (1 + std::fabs(estimate));
            if (tooFar)
                break;
        }
        if (failed)
            continue; // Undetermined
        if (!bracketed) {
            end.kind = ProfileEnd::Kind::Unbounded;
            end.value = logScale && side < 0 ? 0 : side * std::numeric_limits<double>::infinity();
            continue;
        }
        // The crossing between the last point inside and the first outside, to a bracket far
        // narrower than the statistic can tell apart.
        // A value inside by the limit alone may lie closer to 0 than the profile's own, so the
        // best point is always one outside, or one the searches reached.
        auto byLimit = [&](double value) {
            const std::optional<double> limit
                = ProfileLimitLogLikelihood(table, unequal, quantity, value);
            return limit && 2 * (maximum.logLikelihood - *limit) < target;
        };
        double best = outer;
        double bestValue = std::fabs(outerValue);
        if (!byLimit(inner) && std::fabs(innerValue) < bestValue) {
            best = inner;
            bestValue = std::fabs(innerValue);
        }
        auto f = [&](double value) {
            const double d = deviance(value, nullptr);
            if (!failed && !byLimit(value) && std::fabs(d) < bestValue) {
                bestValue = std::fabs(d);
                best = value;
            }
            return d;
        };
        // Done when the bracket is that narrow, or a point already lies on the bound as closely
        // as a profile fit can tell.
        auto close = [&](double x, double y) {
            return bestValue <= 1e-10 || std::fabs(x - y) <= 1e-12 * (1 + std::fabs(x));
        };
        std::uintmax_t iterations = 100;
        double lo = std::min(inner, outer), hi = std::max(inner, outer);
        double fLo = inner < outer ? innerValue : outerValue;
        double fHi = inner < outer ? outerValue : innerValue;
        try {
            boost::math::tools::toms748_solve(f, lo, hi, fLo, fHi, close, iterations);
        } catch (const std::exception&) {
            failed = true;
        }
        if (failed)
            continue;
        end.kind = ProfileEnd::Kind::Found;
        end.value = best;
    }
    return interval;
}

ProfileInterval AreaInterval(const ProfileInterval& dA)
{
    auto area = [](const ProfileEnd& end) {
        ProfileEnd mapped = end;
        if (end.kind != ProfileEnd::Kind::Undetermined)
            mapped.value = PreciseAzFromDA(end.value);
        return mapped;
    };
    return { area(dA.lower), area(dA.upper) };
}
