// The likelihood of a table at a point, its expected information there and a start for the
// search from the observed proportions; the search for the maximum is in TableMaximum.cpp.
#include "fit/TableLikelihood.h"

#include "fit/DerivedEstimates.h"
#include "fit/ScoringSystem.h"
#include "fit/TableCells.h"
#include "gauss/Gauss.h"
#include "gauss/PreciseNormal.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

double CellTable::Trials() const
{
    // Each row's trials are counted once: a row total belongs to every cell of the row, so
    // the cells' counts are summed instead.
    double trials = 0;
    for (const LikelihoodCell& cell : cells)
        trials += cell.count;
    return trials;
}

double ProfiledValue(Profiled quantity, const ModelPoint& p)
{
    switch (quantity) {
    case Profiled::None:
        return 0;
    case Profiled::Mu:
        return p.a / p.b;
    case Profiled::Sigma:
        return 1 / p.b;
    case Profiled::DE:
        return PreciseDE(p.a, p.b);
    case Profiled::DA:
        return PreciseDA(p.a, p.b);
    }
    return 0;
}

std::optional<double> TableLogLikelihood(const CellTable& table, const ModelPoint& point)
{
    // The searches evaluate the likelihood many thousand times: its buffer is kept.
    thread_local PointNormals normals;
    return LogLikelihoodWith(table, point, normals);
}

bool TableInformation(const CellTable& table, bool unequal, const ModelPoint& point,
                      std::vector<double>& information, std::vector<double>& covariance)
{
    information.clear();
    covariance.clear();
    if (!InModel(table, point))
        return false;
    ScoringSystem system(table.criteria, unequal ? 2 : 1);
    const auto m = static_cast<std::ptrdiff_t>(table.criteria);
    for (const LikelihoodCell& cell : table.cells) {
        const CellBounds x = Bounds(cell, point, m);
        const double probability = CellProbability(x);
        if (!(probability > 0)) {
            if (cell.count != 0)
                return false;
            continue;
        }
        const double fLo = cell.lo >= 0 ? PreciseNormalDensity(x.lo) : 0;
        const double fHi = cell.hi < m ? PreciseNormalDensity(x.hi) : 0;
        const double slope = cell.signal ? point.b : 1;
        const double da = cell.signal ? fLo - fHi : 0;
        const double db = cell.signal ? x.cHi * fHi - x.cLo * fLo : 0;
        system.AddCell(0, cell.rowTotal / probability, cell.lo, -slope * fLo, cell.hi, slope * fHi,
                       da, db);
    }
    information = system.Dense();
    if (!system.Inverse(covariance)) {
        information.clear();
        return false;
    }
    return true;
}

ModelPoint ProportionStart(const CellTable& table, bool unequal)
{
    const auto m = static_cast<std::size_t>(table.criteria);
    // The trials of each row below each criterion: a rating table's one row of each kind lies
    // below criterion j in every cell up to it; a condition's below its criterion in the cell
    // without a lower one.
    std::vector<double> noiseBelow(m, 0), noiseTotal(m, 0), signalBelow(m, 0), signalTotal(m, 0);
    for (const LikelihoodCell& cell : table.cells) {
        for (std::size_t j = 0; j < m; ++j) {
            const auto k = static_cast<std::ptrdiff_t>(j);
            const bool row = table.orderedCriteria ? true : (cell.lo == k || cell.hi == k);
            if (!row)
                continue;
            (cell.signal ? signalTotal : noiseTotal)[j] += cell.count;
            if (cell.hi <= k)
                (cell.signal ? signalBelow : noiseBelow)[j] += cell.count;
        }
    }
    auto z = [](double below, double total) {
        const double p = std::clamp((below + 0.5) / (total + 1), 1e-6, 1 - 1e-6);
        return UpperNormalQuantile(1 - p);
    };
    ModelPoint start;
    start.c.resize(m);
    std::vector<double> signalZ(m);
    for (std::size_t j = 0; j < m; ++j) {
        start.c[j] = z(noiseBelow[j], noiseTotal[j]);
        if (table.orderedCriteria && j > 0)
            start.c[j] = std::max(start.c[j], start.c[j - 1] + 0.05);
        signalZ[j] = z(signalBelow[j], signalTotal[j]);
    }
    // z_s = b c - a, fitted by least squares (b = 1 under equal variance, or with one criterion).
    double meanC = 0, meanS = 0;
    for (std::size_t j = 0; j < m; ++j) {
        meanC += start.c[j] / double(m);
        meanS += signalZ[j] / double(m);
    }
    double sxx = 0, sxy = 0;
    for (std::size_t j = 0; j < m; ++j) {
        sxx += (start.c[j] - meanC) * (start.c[j] - meanC);
        sxy += (start.c[j] - meanC) * (signalZ[j] - meanS);
    }
    start.b = unequal && sxx > 1e-9 ? std::clamp(sxy / sxx, 0.2, 5.0) : 1.0;
    start.a = start.b * meanC - meanS;
    return start;
}
