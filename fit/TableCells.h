#pragma once

#include "fit/TableLikelihood.h"

#include "gauss/PreciseNormal.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <vector>

// The probability of one cell of a table at a point, as the likelihood, its information and the
// search for its maximum (TableLikelihood.cpp, TableMaximum.cpp) all compute it.

inline std::size_t Index(std::ptrdiff_t i)
{
    return static_cast<std::size_t>(i);
}

// The bounds of a cell on the z axis of its distribution.
struct CellBounds {
    double lo, hi; // -infinity / +infinity where there is no criterion
    double cLo, cHi; // the criteria themselves, 0 where there is none
};

inline CellBounds Bounds(const LikelihoodCell& cell, const ModelPoint& p, std::ptrdiff_t m)
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    CellBounds x { -infinity, infinity, 0, 0 };
    if (cell.lo >= 0) {
        x.cLo = p.c[Index(cell.lo)];
        x.lo = cell.signal ? p.b * x.cLo - p.a : x.cLo;
    }
    if (cell.hi < m) {
        x.cHi = p.c[Index(cell.hi)];
        x.hi = cell.signal ? p.b * x.cHi - p.a : x.cHi;
    }
    return x;
}

inline double CellProbability(const CellBounds& x)
{
    if (!(x.lo < x.hi))
        return 0;
    return PreciseNormalInterval(x.lo, x.hi);
}

// The normal functions at the criteria of one point, on the noise and on the signal axis, each
// worked out once however many cells share it (a criterion bounds one cell from above and the
// next from below in each row). The values are exactly those of CellProbability, cell by cell;
// an end without a criterion (at infinity) is worked out each time.
class PointNormals {
public:
    void Reset(std::ptrdiff_t criteria)
    {
        m_ = criteria;
        values_.assign(Index(6 * criteria), NotYet);
    }
    // At the cell's lower end (its criterion lo) or upper end (hi), on the cell's axis.
    double Cdf(const LikelihoodCell& cell, bool upper, double x)
    {
        return Value(0, cell, upper, x, PreciseNormalCdf);
    }
    double Upper(const LikelihoodCell& cell, bool upper, double x)
    {
        return Value(1, cell, upper, x, PreciseNormalUpper);
    }
    double Density(const LikelihoodCell& cell, bool upper, double x)
    {
        return Value(2, cell, upper, x, PreciseNormalDensity);
    }

    // CellProbability from the shared values.
    double Probability(const LikelihoodCell& cell, const CellBounds& x)
    {
        if (!(x.lo < x.hi))
            return 0;
        if (x.lo >= 0)
            return Upper(cell, false, x.lo) - Upper(cell, true, x.hi);
        return Cdf(cell, true, x.hi) - Cdf(cell, false, x.lo);
    }
    // ln P of a cell whose probability is given, through log1p where P is close to 1 (a cell
    // that straddles 0 on its axis), so that the likelihood still rises visibly as the
    // probabilities outside the cell run to 0.
    double LogProbability(const LikelihoodCell& cell, const CellBounds& x, double probability)
    {
        if (x.lo < 0 && x.hi > 0) {
            const double below = std::isinf(x.lo) ? 0 : Cdf(cell, false, x.lo);
            const double above = std::isinf(x.hi) ? 0 : Upper(cell, true, x.hi);
            return std::log1p(-(below + above));
        }
        return std::log(probability);
    }

private:
    static constexpr double NotYet = std::numeric_limits<double>::quiet_NaN();

    double Value(int function, const LikelihoodCell& cell, bool upper, double x,
                 double (*compute)(double))
    {
        const std::ptrdiff_t criterion = upper ? cell.hi : cell.lo;
        if (criterion < 0 || criterion >= m_)
            return compute(x);
        double& value = values_[Index((2 * function + (cell.signal ? 1 : 0)) * m_ + criterion)];
        if (std::isnan(value))
            value = compute(x);
        return value;
    }

    std::ptrdiff_t m_ = 0;
    std::vector<double> values_;
};

// Whether p lies inside the model: b positive, everything finite and a rating table's criteria
// in increasing order (within each of several tables fitted together).
inline bool InModel(const CellTable& table, const ModelPoint& p)
{
    if (!(p.b > 0) || !std::isfinite(p.a) || !std::isfinite(p.b))
        return false;
    for (std::size_t j = 0; j < p.c.size(); ++j) {
        if (!std::isfinite(p.c[j]))
            return false;
        if (table.orderedCriteria && j > 0 && !(p.c[j] > p.c[j - 1])
            && !std::binary_search(table.tableStarts.begin(), table.tableStarts.end(), j))
            return false;
    }
    return true;
}

// The log-likelihood at point (as TableLogLikelihood), the normal functions it needs kept in
// normals, which it resets first.
inline std::optional<double> LogLikelihoodWith(const CellTable& table, const ModelPoint& point,
                                               PointNormals& normals)
{
    if (!InModel(table, point))
        return std::nullopt;
    const auto m = static_cast<std::ptrdiff_t>(table.criteria);
    normals.Reset(m);
    double l = 0;
    for (const LikelihoodCell& cell : table.cells) {
        if (cell.count == 0)
            continue;
        const CellBounds x = Bounds(cell, point, m);
        const double probability = normals.Probability(cell, x);
        if (!(probability > 0))
            return std::nullopt;
        l += cell.count * normals.LogProbability(cell, x, probability);
    }
    if (!std::isfinite(l))
        return std::nullopt;
    return l;
}
