#include "fit/RatingModelFit.h"

#include "gauss/PreciseNormal.h"

#include <boost/math/distributions/normal.hpp>
#include <boost/math/tools/toms748_solve.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr int MaxIterations = 500;
// A closed parameter this close to a bound (as a share of its range) is tried on the bound.
constexpr double NearBound = 1e-3;
// Past this a criterion or an unbounded parameter has left every cell a count could show: an
// empty cell's probability there is below 1e-9.
constexpr double FarOut = 6;
// An empty cell whose probability has fallen below this at the end of the search is on its way
// to 0: at a finite maximum its expected count is about one trial in its row.
constexpr double VanishingProbability = 1e-6;
// A rate criterion held at its bound lies here: 1 - Phi(-40) is 1 and 1 - Phi(40) is 0 in
// double precision. One found beyond RateNearBound is tried there.
constexpr double RateEnd = 40;
constexpr double RateNearBound = 3;

// Dense symmetric positive definite solve and inverse by Cholesky; false when A is not
// positive definite.
bool Cholesky(std::vector<double>& a, std::size_t n)
{
    for (std::size_t j = 0; j < n; ++j) {
        double d = a[j * n + j];
        for (std::size_t k = 0; k < j; ++k)
            d -= a[j * n + k] * a[j * n + k];
        if (!(d > 0) || !std::isfinite(d))
            return false;
        d = std::sqrt(d);
        a[j * n + j] = d;
        for (std::size_t i = j + 1; i < n; ++i) {
            double s = a[i * n + j];
            for (std::size_t k = 0; k < j; ++k)
                s -= a[i * n + k] * a[j * n + k];
            a[i * n + j] = s / d;
        }
    }
    return true;
}

std::vector<double> CholeskySolve(const std::vector<double>& l, std::size_t n,
                                  std::vector<double> b)
{
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t k = 0; k < i; ++k)
            b[i] -= l[i * n + k] * b[k];
        b[i] /= l[i * n + i];
    }
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t k = i + 1; k < n; ++k)
            b[i] -= l[k * n + i] * b[k];
        b[i] /= l[i * n + i];
    }
    return b;
}

bool InvertSymmetric(std::vector<double> a, std::size_t n, std::vector<double>& inverse)
{
    if (!Cholesky(a, n))
        return false;
    inverse.assign(n * n, 0);
    for (std::size_t j = 0; j < n; ++j) {
        std::vector<double> e(n, 0);
        e[j] = 1;
        const std::vector<double> x = CholeskySolve(a, n, e);
        for (std::size_t i = 0; i < n; ++i)
            inverse[i * n + j] = x[i];
    }
    return true;
}

// The free parameters of a fit as an unbounded vector u: each free model parameter through the
// transform of its range (log above an open bound, logit between closed ones), then c_1 and the
// logarithms of the gaps between neighbouring criteria, which keeps them in order.
class Coordinates {
public:
    // lowEnd and highEnd hold a rate model's first criterion at -RateEnd (guessing rate 1) and
    // its last at +RateEnd (rate 0).
    Coordinates(const RatingModel& model, std::size_t criteria,
                const std::vector<std::pair<std::size_t, double>>& held, bool lowEnd = false,
                bool highEnd = false)
        : model_(model)
        , criteria_(criteria)
        , held_(model.parameters.size(), std::nullopt)
        , lowEnd_(lowEnd && criteria > 0)
        , highEnd_(highEnd && criteria > (lowEnd_ ? 1u : 0u))
    {
        for (const auto& [index, value] : held)
            held_[index] = value;
        for (std::size_t i = 0; i < held_.size(); ++i)
            if (!held_[i])
                free_.push_back(i);
    }

    std::size_t Size() const { return free_.size() + Chain(); }

    void Decode(const std::vector<double>& u, std::vector<double>& shape,
                std::vector<double>& criteria) const
    {
        shape.assign(model_.parameters.size(), 0);
        for (std::size_t i = 0; i < held_.size(); ++i)
            if (held_[i])
                shape[i] = *held_[i];
        for (std::size_t k = 0; k < free_.size(); ++k) {
            const ModelParameter& p = model_.parameters[free_[k]];
            const double x = u[k];
            if (std::isfinite(p.lower) && std::isfinite(p.upper))
                shape[free_[k]] = p.lower + (p.upper - p.lower) / (1 + std::exp(-x));
            else if (std::isfinite(p.lower))
                shape[free_[k]] = p.lower + std::exp(x);
            else
                shape[free_[k]] = x;
        }
        criteria.resize(criteria_);
        const std::size_t first = lowEnd_ ? 1 : 0;
        if (lowEnd_)
            criteria[0] = -RateEnd;
        for (std::size_t i = 0; i < Chain(); ++i) {
            const double v = u[free_.size() + i];
            criteria[first + i] = i == 0 ? v : criteria[first + i - 1] + std::exp(v);
        }
        if (highEnd_)
            criteria[criteria_ - 1] = RateEnd;
    }

    std::vector<double> Encode(const std::vector<double>& shape,
                               const std::vector<double>& criteria) const
    {
        std::vector<double> u(Size());
        for (std::size_t k = 0; k < free_.size(); ++k) {
            const ModelParameter& p = model_.parameters[free_[k]];
            double x = shape[free_[k]];
            if (std::isfinite(p.lower) && std::isfinite(p.upper)) {
                double t = (x - p.lower) / (p.upper - p.lower);
                t = std::clamp(t, 1e-9, 1 - 1e-9);
                x = std::log(t / (1 - t));
            } else if (std::isfinite(p.lower)) {
                x = std::log(std::max(x - p.lower, 1e-12));
            }
            u[k] = x;
        }
        const std::size_t first = lowEnd_ ? 1 : 0;
        for (std::size_t i = 0; i < Chain(); ++i) {
            const std::size_t j = first + i;
            u[free_.size() + i]
                = i == 0 ? criteria[j] : std::log(std::max(criteria[j] - criteria[j - 1], 1e-9));
        }
        return u;
    }

    const std::vector<std::size_t>& Free() const { return free_; }

private:
    const RatingModel& model_;
    std::size_t criteria_;
    std::vector<std::optional<double>> held_;
    std::vector<std::size_t> free_;
    bool lowEnd_, highEnd_;

    std::size_t Chain() const { return criteria_ - (lowEnd_ ? 1 : 0) - (highEnd_ ? 1 : 0); }
};

struct Maximum {
    bool ok = false;
    std::vector<double> shape, criteria;
    double logLikelihood = -Infinity;
};

// The gradient and Hessian of f at u by central differences.
template <typename F>
void Derivatives(F& f, const std::vector<double>& u, double f0, std::vector<double>& g,
                 std::vector<double>& h)
{
    const std::size_t n = u.size();
    g.assign(n, 0);
    h.assign(n * n, 0);
    std::vector<double> step(n);
    for (std::size_t i = 0; i < n; ++i)
        step[i] = 1e-4 * (1 + std::fabs(u[i]));
    std::vector<double> x = u;
    std::vector<double> plus(n), minus(n);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = u[i] + step[i];
        plus[i] = f(x);
        x[i] = u[i] - step[i];
        minus[i] = f(x);
        x[i] = u[i];
        g[i] = (plus[i] - minus[i]) / (2 * step[i]);
        h[i * n + i] = (plus[i] - 2 * f0 + minus[i]) / (step[i] * step[i]);
    }
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            x[i] = u[i] + step[i];
            x[j] = u[j] + step[j];
            const double pp = f(x);
            x[j] = u[j] - step[j];
            const double pm = f(x);
            x[i] = u[i] - step[i];
            const double mm = f(x);
            x[j] = u[j] + step[j];
            const double mp = f(x);
            x[i] = u[i];
            x[j] = u[j];
            h[i * n + j] = h[j * n + i] = (pp - pm - mp + mm) / (4 * step[i] * step[j]);
        }
    }
}

// Newton's steps on the log-likelihood in u, damped (Levenberg and Marquardt) where the
// curvature is not that of a maximum or a step would lower the likelihood.
Maximum Maximise(const RatingModel& model, const RatingCounts& table, const Coordinates& coords,
                 std::vector<double> u)
{
    std::vector<double> shape, criteria;
    auto f = [&](const std::vector<double>& v) {
        coords.Decode(v, shape, criteria);
        const std::optional<double> l = RatingModelLogLikelihood(model, table, shape, criteria);
        return l ? *l : -Infinity;
    };
    Maximum result;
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

double Total(const std::vector<double>& v)
{
    double s = 0;
    for (double x : v)
        s += x;
    return s;
}

std::string CategoryList(const std::vector<int>& units)
{
    std::string text = units.size() == 1 ? "category " : "categories ";
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (i > 0)
            text += i + 1 == units.size() ? " and " : ", ";
        text += std::to_string(units[i]);
    }
    return text;
}

// Why the search ran off: the parameters that left the axis and the empty cells that drive it.
// Nothing when the maximum is finite.
std::optional<std::string> AtInfinityCause(const RatingModel& model, const RatingCounts& table,
                                           const std::vector<double>& shape,
                                           const std::vector<double>& criteria)
{
    std::vector<std::string> running;
    for (std::size_t i = 0; i < model.parameters.size(); ++i) {
        const ModelParameter& p = model.parameters[i];
        if (p.closed)
            continue;
        const std::string name(p.key);
        // A spread this far from 1 on a table whose cells vanish is on its way to its limit.
        if (std::isfinite(p.lower) && shape[i] - p.lower < 0.25)
            running.push_back(name + " runs off to " + (p.lower == 0 ? "0" : "its bound"));
        else if (std::isfinite(p.lower) && shape[i] > 4)
            running.push_back(name + " runs off to infinity");
        else if (!std::isfinite(p.lower) && std::fabs(shape[i]) > FarOut)
            running.push_back(name + " runs off to " + (shape[i] < 0 ? "-infinity" : "infinity"));
    }
    std::vector<int> far;
    if (!model.criteriaAreRates)
        for (std::size_t j = 0; j < criteria.size(); ++j)
            if (std::fabs(criteria[j]) > FarOut)
                far.push_back(static_cast<int>(j + 1));
    if (!far.empty()) {
        std::string text = far.size() == 1 ? "criterion " : "criteria ";
        for (std::size_t i = 0; i < far.size(); ++i)
            text += (i == 0 ? "" : i + 1 == far.size() ? " and " : ", ") + std::to_string(far[i]);
        running.push_back(text + " run" + (far.size() == 1 ? "s" : "") + " off to "
                          + (far.size() == 1 && criteria[static_cast<std::size_t>(far[0] - 1)] < 0
                                 ? "-infinity"
                                 : "infinity"));
    }
    std::vector<double> pn, ps;
    RatingModelCellProbabilities(model, shape, criteria, pn, ps);
    std::vector<int> emptyNoise, emptySignal;
    for (std::size_t j = 0; j < pn.size(); ++j) {
        if (table.noise[j] == 0 && pn[j] < VanishingProbability)
            emptyNoise.push_back(table.categories[j]);
        if (table.signal[j] == 0 && ps[j] < VanishingProbability)
            emptySignal.push_back(table.categories[j]);
    }
    // A threshold model's guessing rate of 0 or 1 empties cells on a bound, not at infinity.
    if (model.criteriaAreRates) {
        emptyNoise.clear();
        emptySignal.clear();
    }
    if (running.empty() && emptyNoise.empty() && emptySignal.empty())
        return std::nullopt;
    std::string text = "the likelihood keeps rising as ";
    if (running.empty()) {
        text += "the parameters run off";
    } else {
        for (std::size_t i = 0; i < running.size(); ++i)
            text += (i == 0 ? "" : i + 1 == running.size() ? " and " : ", ") + running[i];
    }
    if (!emptyNoise.empty())
        text += "; no noise trials in " + CategoryList(emptyNoise);
    if (!emptySignal.empty())
        text += "; no signal trials in " + CategoryList(emptySignal);
    return text;
}

Maximum BestOf(const RatingModel& model, const RatingCounts& table, const Coordinates& coords,
               const std::vector<std::pair<std::vector<double>, std::vector<double>>>& starts)
{
    Maximum best;
    for (const auto& [shape, criteria] : starts) {
        Maximum m = Maximise(model, table, coords, coords.Encode(shape, criteria));
        if (m.ok && (!best.ok || m.logLikelihood > best.logLikelihood))
            best = std::move(m);
    }
    return best;
}

// The maximum over the free parameters, with the closed parameters that end near a bound tried
// on it: a maximum on a bound is reported there, exactly.
Maximum MaximumWithBounds(const RatingModel& model, const RatingCounts& table,
                          std::vector<std::pair<std::size_t, double>> held,
                          const std::vector<std::pair<std::vector<double>, std::vector<double>>>& starts,
                          std::vector<bool>& onBound)
{
    onBound.assign(model.parameters.size(), false);
    const std::size_t criteria = table.noise.size() - 1;
    Maximum best = BestOf(model, table, Coordinates(model, criteria, held), starts);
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
            Maximum there = BestOf(model, table,
                                   Coordinates(model, criteria, held, lowEnd || low, highEnd || !low),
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
            Maximum there = BestOf(model, table,
                                   Coordinates(model, criteria, pinned, lowEnd, highEnd),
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

std::vector<std::pair<std::vector<double>, std::vector<double>>>
DefaultStarts(const RatingModel& model, const RatingCounts& table,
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

} // namespace

RatingCounts KeptRatingCounts(const std::vector<double>& noise, const std::vector<double>& signal)
{
    RatingCounts table;
    for (std::size_t j = 0; j < noise.size() && j < signal.size(); ++j) {
        if (noise[j] == 0 && signal[j] == 0)
            continue;
        table.noise.push_back(noise[j]);
        table.signal.push_back(signal[j]);
        table.categories.push_back(static_cast<int>(j + 1));
    }
    return table;
}

std::optional<RatingCounts> RatingCountsOfCells(const CellTable& cells)
{
    if (!cells.orderedCriteria || !cells.tableStarts.empty()
        || cells.cells.size() != 2 * static_cast<std::size_t>(cells.criteria + 1))
        return std::nullopt;
    RatingCounts table;
    for (std::size_t i = 0; i + 1 < cells.cells.size(); i += 2) {
        const LikelihoodCell& noise = cells.cells[i];
        const LikelihoodCell& signal = cells.cells[i + 1];
        if (noise.signal || !signal.signal || noise.unit != signal.unit)
            return std::nullopt;
        table.noise.push_back(noise.count);
        table.signal.push_back(signal.count);
        table.categories.push_back(noise.unit);
    }
    return table;
}

void RatingModelCellProbabilities(const RatingModel& model, const std::vector<double>& shape,
                                  const std::vector<double>& criteria, std::vector<double>& noise,
                                  std::vector<double>& signal)
{
    const std::size_t k = criteria.size() + 1;
    noise.assign(k, 0);
    signal.assign(k, 0);
    AboveCriterion below { 1, 1 }; // above the lowest end
    for (std::size_t j = 0; j < k; ++j) {
        const AboveCriterion above
            = j + 1 < k ? model.above(shape, criteria[j]) : AboveCriterion { 0, 0 };
        noise[j] = below.noise - above.noise;
        signal[j] = below.signal - above.signal;
        below = above;
    }
}

std::optional<double> RatingModelLogLikelihood(const RatingModel& model, const RatingCounts& table,
                                               const std::vector<double>& shape,
                                               const std::vector<double>& criteria)
{
    for (std::size_t i = 0; i < model.parameters.size(); ++i) {
        const ModelParameter& p = model.parameters[i];
        if (!std::isfinite(shape[i]) || shape[i] < p.lower || shape[i] > p.upper
            || (!p.closed && (shape[i] == p.lower || shape[i] == p.upper)))
            return std::nullopt;
    }
    for (std::size_t j = 0; j < criteria.size(); ++j)
        if (!std::isfinite(criteria[j]) || (j > 0 && !(criteria[j] > criteria[j - 1])))
            return std::nullopt;
    std::vector<double> pn, ps;
    RatingModelCellProbabilities(model, shape, criteria, pn, ps);
    double l = 0;
    for (std::size_t j = 0; j < pn.size(); ++j) {
        for (const auto& [count, p] : { std::pair { table.noise[j], pn[j] },
                                        std::pair { table.signal[j], ps[j] } }) {
            if (count == 0)
                continue;
            if (!(p > 0))
                return std::nullopt;
            l += count * std::log(p);
        }
    }
    if (!std::isfinite(l))
        return std::nullopt;
    return l;
}

bool RatingModelFit::OnBoundary() const
{
    return std::any_of(estimates.begin(), estimates.end(),
                       [](const ModelEstimate& e) { return e.onBoundary; })
           || std::any_of(criterionEstimates.begin(), criterionEstimates.end(),
                          [](const ModelEstimate& e) { return e.onBoundary; });
}

RatingModelFit FitRatingModelHeld(const RatingModel& model, const RatingCounts& table,
                                  const std::vector<std::pair<std::size_t, double>>& held,
                                  const RatingModelFit* from)
{
    RatingModelFit fit;
    fit.model = &model;
    fit.trials = Total(table.noise) + Total(table.signal);
    const int categories = static_cast<int>(table.noise.size());
    fit.parameters = model.ParameterCount(categories);
    if (categories < 2) {
        fit.problem = "at least 2 categories with trials are needed";
        return fit;
    }
    if (fit.parameters > 2 * (categories - 1)) {
        fit.problem = "the model has " + std::to_string(fit.parameters)
                      + " parameters, more than the " + std::to_string(2 * (categories - 1))
                      + " free proportions of a table of " + std::to_string(categories)
                      + " categories";
        return fit;
    }
    if (Total(table.noise) <= 0 || Total(table.signal) <= 0) {
        fit.problem = Total(table.noise) <= 0 ? "there are no noise trials" : "there are no signal trials";
        return fit;
    }
    auto starts = DefaultStarts(model, table, held);
    if (from && from->shape.size() == model.parameters.size()
        && from->criteria.size() + 1 == table.noise.size()) {
        std::vector<double> shape = from->shape;
        for (const auto& [index, value] : held)
            shape[index] = value;
        starts.insert(starts.begin(), { shape, from->criteria });
    }
    std::vector<bool> onBound;
    const Maximum best = MaximumWithBounds(model, table, held, starts, onBound);
    if (!best.ok) {
        fit.problem = "no starting point of the search has a finite likelihood";
        return fit;
    }
    fit.shape = best.shape;
    fit.criteria = best.criteria;
    fit.logLikelihood = best.logLikelihood;
    if (const auto cause = AtInfinityCause(model, table, fit.shape, fit.criteria)) {
        fit.outcome = ModelFitOutcome::AtInfinity;
        fit.problem = *cause;
    } else {
        fit.outcome = ModelFitOutcome::Finite;
    }
    for (std::size_t i = 0; i < model.parameters.size(); ++i) {
        ModelEstimate e;
        e.key = model.parameters[i].key;
        e.name = model.parameters[i].name;
        e.value = fit.shape[i];
        e.onBoundary = onBound[i];
        fit.estimates.push_back(e);
    }
    for (const DerivedEstimate& d : model.derived) {
        ModelEstimate e;
        e.key = d.key;
        e.name = d.name;
        e.value = d.value(fit.shape);
        fit.estimates.push_back(e);
    }
    for (std::size_t j = 0; j < fit.criteria.size(); ++j) {
        ModelEstimate e;
        e.value = model.criteriaAreRates ? PreciseNormalUpper(fit.criteria[j]) : fit.criteria[j];
        e.onBoundary = model.criteriaAreRates && std::fabs(fit.criteria[j]) >= RateEnd;
        if (e.onBoundary)
            e.value = fit.criteria[j] < 0 ? 1 : 0;
        fit.criterionEstimates.push_back(e);
    }
    return fit;
}

namespace {

// Standard errors from the observed information in the natural parameters, over those not on
// a bound; the derived estimates by the delta method.
void SetStandardErrors(const RatingModel& model, const RatingCounts& table, RatingModelFit& fit)
{
    std::vector<std::size_t> freeShape, freeCriteria;
    for (std::size_t i = 0; i < model.parameters.size(); ++i)
        if (!fit.estimates[i].onBoundary)
            freeShape.push_back(i);
    for (std::size_t j = 0; j < fit.criteria.size(); ++j)
        if (!fit.criterionEstimates[j].onBoundary)
            freeCriteria.push_back(j);
    const std::size_t n = freeShape.size() + freeCriteria.size();
    std::vector<double> shape = fit.shape, criteria = fit.criteria;
    auto at = [&](std::size_t i) -> double& {
        return i < freeShape.size() ? shape[freeShape[i]] : criteria[freeCriteria[i - freeShape.size()]];
    };
    auto f = [&](const std::vector<double>& x) {
        for (std::size_t i = 0; i < n; ++i)
            at(i) = x[i];
        const std::optional<double> l = RatingModelLogLikelihood(model, table, shape, criteria);
        return l ? *l : -Infinity;
    };
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = at(i);
    std::vector<double> g, h, covariance;
    Derivatives(f, x, fit.logLikelihood, g, h);
    for (double& v : h)
        v = -v;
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
    auto deviance = [&](double value) {
        RatingModelFit held = FitRatingModelHeld(model, table, { { i, value } }, warm);
        if (held.outcome == ModelFitOutcome::Undetermined) {
            failed = true;
            return 0.0;
        }
        if (warm != &fit) {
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
        warm = &fit;
        failed = false;
        const double limit = side < 0 ? p.lower : p.upper;
        if (estimate == limit) {
            end = { ProfileEnd::Kind::Unbounded, limit };
            continue;
        }
        double step = se && *se > 0 ? *se : 0.1 * (1 + std::fabs(estimate));
        if (logScale)
            step = std::max(step / (estimate - p.lower), 0.01);
        if (p.closed)
            step = std::min(step, (p.upper - p.lower) / 10);
        double inner = estimate, innerValue = -ProfileChiSquare95;
        double outer = estimate, outerValue = 0;
        bool bracketed = false, atLimit = false;
        RatingModelFit warmFit;
        for (int k = 0; k < 60 && !failed; ++k) {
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
            end.value = p.closed ? limit : (logScale && side < 0 ? p.lower : side * Infinity);
            continue;
        }
        double lo = std::min(inner, outer), hi = std::max(inner, outer);
        double fLo = inner < outer ? innerValue : outerValue;
        double fHi = inner < outer ? outerValue : innerValue;
        std::uintmax_t iterations = 100;
        auto close = [](double x, double y) { return std::fabs(x - y) <= 1e-10 * (1 + std::fabs(x)); };
        try {
            const auto root = boost::math::tools::toms748_solve(
                [&](double v) { return deviance(v); }, lo, hi, fLo, fHi, close, iterations);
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
    SetStandardErrors(model, table, fit);
    if (withIntervals)
        for (std::size_t i = 0; i < model.parameters.size(); ++i)
            fit.estimates[i].profile = ProfileOf(model, table, fit, i);
    return fit;
}

std::vector<ModelCurvePoint> ModelRocCurve(const RatingModel& model,
                                           const std::vector<double>& shape, int points)
{
    std::vector<ModelCurvePoint> curve;
    // From the strictest criterion to the most lenient; the ends at +/-40 are the model's
    // limits to double precision.
    curve.reserve(static_cast<std::size_t>(points) + 2);
    const AboveCriterion top = model.above(shape, 40);
    curve.push_back({ top.noise, top.signal });
    for (int i = 0; i < points; ++i) {
        const double c = 8 - 16.0 * i / (points - 1);
        const AboveCriterion a = model.above(shape, c);
        curve.push_back({ a.noise, a.signal });
    }
    const AboveCriterion bottom = model.above(shape, -40);
    curve.push_back({ bottom.noise, bottom.signal });
    return curve;
}

std::vector<ModelCurvePoint> ModelZRocCurve(const RatingModel& model,
                                            const std::vector<double>& shape, int points)
{
    const boost::math::normal normal;
    std::vector<ModelCurvePoint> curve;
    for (const ModelCurvePoint& p : ModelRocCurve(model, shape, points)) {
        if (!(p.falseAlarms > 1e-12 && p.falseAlarms < 1 - 1e-12 && p.hits > 1e-12
              && p.hits < 1 - 1e-12))
            continue;
        curve.push_back({ boost::math::quantile(normal, p.falseAlarms),
                          boost::math::quantile(normal, p.hits) });
    }
    return curve;
}

std::vector<ModelCurvePoint> ObservedRatingPoints(const RatingCounts& table)
{
    const double nn = Total(table.noise), ns = Total(table.signal);
    std::vector<ModelCurvePoint> points;
    double aboveNoise = 0, aboveSignal = 0;
    for (std::size_t j = table.noise.size(); j-- > 1;) {
        aboveNoise += table.noise[j];
        aboveSignal += table.signal[j];
        points.push_back({ aboveNoise / nn, aboveSignal / ns });
    }
    return points;
}
