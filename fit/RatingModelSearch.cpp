#include "fit/RatingModelSearch.h"

#include "fit/DenseSymmetric.h"

#include <boost/math/distributions/normal.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr int MaxIterations = 500;
// A closed parameter this close to a bound (as a share of its range) is tried on the bound.
constexpr double NearBound = 1e-3;

// Newton's steps on the log-likelihood in u, damped (Levenberg and Marquardt) where the
// curvature is not that of a maximum or a step would lower the likelihood.
ModelMaximum Maximise(const RatingModel& model, const RatingCounts& table, const ModelCoordinates& coords,
                 std::vector<double> u)
{
    std::vector<double> shape, criteria;
    auto f = [&](const std::vector<double>& v) {
        coords.Decode(v, shape, criteria);
        const std::optional<double> l = RatingModelLogLikelihood(model, table, shape, criteria);
        return l ? *l : -Infinity;
    };
    ModelMaximum result;
    double value = f(u);
    if (!std::isfinite(value))
        return result;
    const std::size_t n = u.size();
    double lambda = 1e-3;
    std::vector<double> g, h;
    for (int iteration = 0; iteration < MaxIterations && n > 0; ++iteration) {
        Derivatives(f, u, value, g, h);
        bool moved = false;
        double rise = 0, longest = 0;
        for (int attempt = 0; attempt < 40 && !moved; ++attempt) {
            std::vector<double> a(n * n);
            for (std::size_t i = 0; i < n * n; ++i)
                a[i] = -h[i];
            for (std::size_t i = 0; i < n; ++i)
                a[i * n + i] += lambda * (1 + std::fabs(h[i * n + i]));
            if (!Cholesky(a, n)) {
                lambda *= 10;
                continue;
            }
            const std::vector<double> delta = CholeskySolve(a, n, g);
            std::vector<double> next(n);
            longest = 0;
            for (std::size_t i = 0; i < n; ++i) {
                next[i] = u[i] + delta[i];
                longest = std::max(longest, std::fabs(delta[i]));
            }
            const double nextValue = f(next);
            if (std::isfinite(nextValue) && nextValue >= value) {
                rise = nextValue - value;
                u = std::move(next);
                value = nextValue;
                moved = true;
                lambda = std::max(lambda / 10, 1e-12);
            } else {
                lambda *= 10;
            }
        }
        if (!moved || (rise < 1e-13 * (1 + std::fabs(value)) && longest < 1e-6))
            break;
        // Far out along a transform the likelihood no longer changes: the parameter is on a
        // bound or at infinity, which the caller tells apart.
        if (std::any_of(u.begin(), u.end(), [](double x) { return std::fabs(x) > 50; }))
            break;
    }
    coords.Decode(u, result.shape, result.criteria);
    result.logLikelihood = value;
    result.ok = true;
    return result;
}

// Criteria where the noise proportions put them, half a trial added to each side and kept in
// order.
std::vector<double> ProportionCriteria(const RatingCounts& table)
{
    const std::size_t k = table.noise.size();
    double total = 0;
    for (double n : table.noise)
        total += n;
    std::vector<double> c(k - 1);
    double below = 0;
    for (std::size_t j = 0; j + 1 < k; ++j) {
        below += table.noise[j];
        const double p = std::clamp((below + 0.5) / (total + 1), 1e-6, 1 - 1e-6);
        c[j] = boost::math::quantile(boost::math::normal(), p);
        if (j > 0)
            c[j] = std::max(c[j], c[j - 1] + 0.05);
    }
    return c;
}

ModelMaximum BestOf(const RatingModel& model, const RatingCounts& table, const ModelCoordinates& coords,
               const ModelStarts& starts)
{
    ModelMaximum best;
    for (const auto& [shape, criteria] : starts) {
        ModelMaximum m = Maximise(model, table, coords, coords.Encode(shape, criteria));
        if (m.ok && (!best.ok || m.logLikelihood > best.logLikelihood))
            best = std::move(m);
    }
    return best;
}

} // namespace

// The maximum over the free parameters, with the closed parameters that end near a bound tried
// on it: a maximum on a bound is reported there, exactly.
ModelMaximum MaximumWithBounds(const RatingModel& model, const RatingCounts& table,
                          std::vector<std::pair<std::size_t, double>> held,
                          const ModelStarts& starts, std::vector<bool>& onBound)
{
    onBound.assign(model.parameters.size(), false);
    const std::size_t criteria = table.noise.size() - 1;
    ModelMaximum best = BestOf(model, table, ModelCoordinates(model, criteria, held), starts);
    if (!best.ok)
        return best;
    // A guessing rate at 1 (the first criterion) or 0 (the last): held there, with the model's
    // parameters free, it is tried and kept when the likelihood is as high.
    bool lowEnd = false, highEnd = false;
    if (model.criteriaAreRates) {
        for (int end = 0; end < 2; ++end) {
            const bool low = end == 0;
            const double c = low ? best.criteria.front() : best.criteria.back();
            if (low ? c > -RateNearBound : c < RateNearBound)
                continue;
            ModelMaximum there = BestOf(model, table,
                                   ModelCoordinates(model, criteria, held, lowEnd || low, highEnd || !low),
                                   { { best.shape, best.criteria } });
            if (there.ok && there.logLikelihood >= best.logLikelihood - 1e-8) {
                best = std::move(there);
                (low ? lowEnd : highEnd) = true;
            }
        }
    }
    for (bool changed = true; changed;) {
        changed = false;
        for (std::size_t i = 0; i < model.parameters.size(); ++i) {
            const ModelParameter& p = model.parameters[i];
            if (!p.closed || onBound[i]
                || std::any_of(held.begin(), held.end(), [&](const auto& h) { return h.first == i; }))
                continue;
            const double range = p.upper - p.lower;
            double bound = 0;
            if (best.shape[i] - p.lower < NearBound * range)
                bound = p.lower;
            else if (p.upper - best.shape[i] < NearBound * range)
                bound = p.upper;
            else
                continue;
            auto pinned = held;
            pinned.emplace_back(i, bound);
            ModelMaximum there = BestOf(model, table,
                                   ModelCoordinates(model, criteria, pinned, lowEnd, highEnd),
                                   { { best.shape, best.criteria } });
            there.shape[i] = bound;
            if (there.ok && there.logLikelihood >= best.logLikelihood - 1e-8) {
                best = std::move(there);
                held = std::move(pinned);
                onBound[i] = true;
                changed = true;
            }
        }
    }
    return best;
}

ModelStarts DefaultStarts(const RatingModel& model, const RatingCounts& table,
                          const std::vector<std::pair<std::size_t, double>>& held)
{
    const std::vector<double> criteria = ProportionCriteria(table);
    std::vector<std::pair<std::vector<double>, std::vector<double>>> starts;
    for (std::vector<double> shape : model.starts) {
        for (const auto& [index, value] : held)
            shape[index] = value;
        starts.emplace_back(shape, criteria);
    }
    return starts;
}

