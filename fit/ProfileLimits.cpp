// The limits a profile reaches where sigma runs off to 0 or infinity, in closed form, and
// starts shaped like them for the searches of a profile far out.
#include "fit/ProfileLimits.h"

#include "gauss/PreciseNormal.h"

#include <boost/math/special_functions/erf.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();

double Saturated(double count, double total)
{
    return count > 0 ? count * std::log(count / total) : 0.0;
}

// The counts at a criterion that stands alone (a condition's): below and above it, of the
// distribution whose cells share one proportion in the limit and of the other.
struct CriterionRows {
    double sharedBelow = 0, sharedAbove = 0, otherBelow = 0, otherAbove = 0;

    double SharedProportion() const
    {
        const double shared = sharedBelow + sharedAbove;
        return shared > 0 ? sharedBelow / shared : 0.5;
    }
    double OtherProportion() const
    {
        const double other = otherBelow + otherAbove;
        return other > 0 ? otherBelow / other : 0.5;
    }
    // Whether the criterion may run off on the other distribution's scale: that distribution's
    // row lies wholly on one side of it, and the sharing distribution's proportion lies on the
    // same side of the shared one, so the criterion fits the sharing distribution's cells
    // exactly.
    bool RunsOff(double below) const
    {
        const double q = SharedProportion();
        return (otherBelow == 0 && q <= below) || (otherAbove == 0 && q >= below);
    }
};

// Nothing where a cell lies between two criteria: the criteria do not stand alone.
std::optional<std::vector<CriterionRows>> RowsByCriterion(const CellTable& table, bool sharedSignal)
{
    const auto m = static_cast<std::ptrdiff_t>(table.criteria);
    std::vector<CriterionRows> rows(static_cast<std::size_t>(m));
    for (const LikelihoodCell& cell : table.cells) {
        const bool lowest = cell.lo < 0;
        const std::ptrdiff_t criterion = lowest ? cell.hi : cell.lo;
        if ((!lowest && cell.hi < m) || criterion < 0 || criterion >= m)
            return std::nullopt;
        CriterionRows& r = rows[static_cast<std::size_t>(criterion)];
        (cell.signal == sharedSignal ? (lowest ? r.sharedBelow : r.sharedAbove)
                                     : (lowest ? r.otherBelow : r.otherAbove))
            += cell.count;
    }
    return rows;
}

// The likelihood as sigma runs off and one distribution narrows onto a single point of the
// other's axis: the other distribution's cells (sharedSignal: the noise cells, as sigma runs to
// infinity; otherwise the signal cells, as it runs to 0) fit exactly, and the narrowing one's
// cells share one proportion, Phi(x) below each criterion. A criterion that stands alone may
// instead run off on the other distribution's scale (CriterionRows::RunsOff). Nothing where a
// cell between two criteria of the sharing distribution has a count.
std::optional<double> SharedLimitLogLikelihood(const CellTable& table, bool sharedSignal, double x)
{
    const double below = PreciseNormalCdf(x), above = PreciseNormalUpper(x);
    double l = 0;
    if (!table.orderedCriteria) {
        const std::optional<std::vector<CriterionRows>> rows = RowsByCriterion(table, sharedSignal);
        if (!rows)
            return std::nullopt;
        for (const CriterionRows& r : *rows) {
            const double other = r.otherBelow + r.otherAbove;
            const double shared = r.sharedBelow + r.sharedAbove;
            l += Saturated(r.otherBelow, other) + Saturated(r.otherAbove, other);
            if (r.RunsOff(below)) {
                l += Saturated(r.sharedBelow, shared) + Saturated(r.sharedAbove, shared);
            } else {
                if (r.sharedBelow > 0)
                    l += r.sharedBelow * std::log(below);
                if (r.sharedAbove > 0)
                    l += r.sharedAbove * std::log(above);
            }
        }
    } else {
        const auto m = static_cast<std::ptrdiff_t>(table.criteria);
        for (const LikelihoodCell& cell : table.cells) {
            if (cell.count == 0)
                continue;
            if (cell.signal != sharedSignal) {
                l += Saturated(cell.count, cell.rowTotal);
                continue;
            }
            const bool lowest = cell.lo < 0, highest = cell.hi >= m;
            if (!lowest && !highest)
                return std::nullopt;
            if (lowest != highest)
                l += cell.count * std::log(lowest ? below : above);
        }
    }
    if (!std::isfinite(l))
        return std::nullopt;
    return l;
}

double NormalQuantile(double p)
{
    // Phi(-8) is about 6e-16: a proportion of 0 or 1 stays 8 from the middle.
    return std::clamp(-std::sqrt(2.0) * boost::math::erfc_inv(2 * std::clamp(p, 1e-15, 1 - 1e-15)),
                      -8.0, 8.0);
}

// The shared point x in (lo, hi) where the limit is highest: a grid, then golden sections.
std::optional<double> BestSharedPoint(const CellTable& table, bool sharedSignal, double lo,
                                      double hi)
{
    auto value = [&](double x) {
        return SharedLimitLogLikelihood(table, sharedSignal, x).value_or(-Infinity);
    };
    constexpr int Grid = 64;
    double best = lo, bestValue = -Infinity;
    for (int k = 1; k < Grid; ++k) {
        const double x = lo + (hi - lo) * k / Grid;
        if (const double v = value(x); v > bestValue) {
            bestValue = v;
            best = x;
        }
    }
    if (!std::isfinite(bestValue))
        return std::nullopt;
    const double width = (hi - lo) / Grid;
    double left = best - width, right = best + width;
    const double golden = (std::sqrt(5.0) - 1) / 2;
    for (int k = 0; k < 40; ++k) {
        const double x1 = right - golden * (right - left), x2 = left + golden * (right - left);
        if (value(x1) >= value(x2))
            right = x2;
        else
            left = x1;
    }
    return (left + right) / 2;
}

// A finite point at slope b shaped like the limit of SharedLimitLogLikelihood at x: close to it
// when sigma = 1/b is far from 1, so that a search from it finds the profile where the limit
// is near. Only for criteria that stand alone.
std::optional<ModelPoint> LimitShapedPoint(const CellTable& table, bool sharedSignal, double x,
                                           double b)
{
    if (table.orderedCriteria || !(b > 0) || !std::isfinite(b) || !std::isfinite(x))
        return std::nullopt;
    const double below = PreciseNormalCdf(x);
    ModelPoint p;
    // The signal distribution's point below each criterion is Phi(b c - a).
    p.b = b;
    p.a = sharedSignal ? -x : x * b;
    const std::optional<std::vector<CriterionRows>> rows = RowsByCriterion(table, sharedSignal);
    if (!rows)
        return std::nullopt;
    for (const CriterionRows& r : *rows) {
        const double shared = NormalQuantile(r.SharedProportion());
        const double other = NormalQuantile(r.OtherProportion());
        double c = 0;
        if (sharedSignal) {
            // Sigma is wide: a criterion fits the noise cells on the noise axis, or runs off
            // to where the signal cells fit.
            c = r.RunsOff(below) ? (shared + p.a) / b : other;
            if (r.RunsOff(below))
                c = r.otherBelow == 0 ? std::min(c, -8.0) : std::max(c, 8.0);
        } else {
            // Sigma is narrow: a criterion keeps close to mu = x where the signal cells fit,
            // or stays on the noise axis, at least 8 sigma away.
            c = r.RunsOff(below) ? shared : x + other / b;
            if (r.RunsOff(below))
                c = r.otherBelow == 0 ? std::min(c, x - 8 / b) : std::max(c, x + 8 / b);
        }
        p.c.push_back(c);
    }
    return p;
}

} // namespace

std::optional<double> ProfileLimitLogLikelihood(const CellTable& table, bool unequal,
                                                Profiled quantity, double value)
{
    if (!unequal || quantity == Profiled::None || quantity == Profiled::Sigma)
        return std::nullopt;
    // Where the narrowing distribution's point lies on the other's axis. As sigma runs to
    // infinity the signal distribution's z-value b c - a at every criterion tends to -a, with a
    // = mu b -> 0, d(e)(1 + b)/2 -> d(e)/2 or d(a) sqrt((1 + b^2)/2) -> d(a)/sqrt(2); as sigma runs
    // to 0 the criteria close in on mu = a/b, which tends to mu, d(e)/2 or d(a)/sqrt(2).
    const double point = quantity == Profiled::Mu   ? value
                         : quantity == Profiled::DE ? value / 2
                                                    : value / std::sqrt(2.0);
    const std::optional<double> wide
        = SharedLimitLogLikelihood(table, true, quantity == Profiled::Mu ? 0 : -point);
    const std::optional<double> narrow = SharedLimitLogLikelihood(table, false, point);
    if (wide && narrow)
        return std::max(*wide, *narrow);
    return wide ? wide : narrow;
}

std::optional<double> LimitShapedStarts::BestPoint(Shape shape)
{
    std::optional<std::optional<double>>& best = best_[static_cast<std::size_t>(shape)];
    if (!best) {
        switch (shape) {
        case Narrow:
            best = BestSharedPoint(table_, false, -8, 8);
            break;
        case Wide:
            best = BestSharedPoint(table_, true, -8, 8);
            break;
        case WideBelowZero:
            best = BestSharedPoint(table_, true, -8, 0);
            break;
        default:
            best = BestSharedPoint(table_, true, 0, 8);
            break;
        }
    }
    return *best;
}

std::vector<ModelPoint> LimitShapedStarts::At(Profiled quantity, double value, double estimate)
{
    std::vector<ModelPoint> starts;
    if (table_.orderedCriteria)
        return starts;
    auto add = [&](bool sharedSignal, std::optional<double> x, double b) {
        if (x)
            if (std::optional<ModelPoint> p = LimitShapedPoint(table_, sharedSignal, *x, b))
                starts.push_back(std::move(*p));
    };
    if (quantity == Profiled::Sigma) {
        // Sigma held: mu, and so the shared point, is free.
        const bool wide = value > estimate;
        add(wide, BestPoint(wide ? Wide : Narrow), 1 / value);
    } else if (quantity == Profiled::Mu && std::fabs(value) > 0) {
        // Mu held far out: sigma grows with it, a = -x and b = a/mu, so x lies on the other
        // side of 0 from mu.
        const std::optional<double> x = BestPoint(value > 0 ? WideBelowZero : WideAboveZero);
        if (x)
            add(true, x, -*x / value);
    }
    return starts;
}
