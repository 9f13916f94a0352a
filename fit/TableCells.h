#pragma once

#include "fit/TableLikelihood.h"

#include "gauss/PreciseNormal.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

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

// ln P, through log1p where P is close to 1 (a cell that straddles 0 on its axis), so that the
// likelihood still rises visibly as the probabilities outside the cell run to 0.
inline double CellLogProbability(const CellBounds& x)
{
    if (x.lo < 0 && x.hi > 0) {
        const double below = std::isinf(x.lo) ? 0 : PreciseNormalCdf(x.lo);
        const double above = std::isinf(x.hi) ? 0 : PreciseNormalUpper(x.hi);
        return std::log1p(-(below + above));
    }
    return std::log(CellProbability(x));
}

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
