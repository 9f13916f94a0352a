#include "fit/RocGeometry.h"

#include "base/Failure.h"
#include "gauss/Gauss.h"

#include <algorithm>

std::optional<double> RateZ(double rate)
{
    if (!(rate > 0 && rate < 1))
        return std::nullopt;
    try {
        return -UpperNormalQuantile(rate);
    } catch (const Failure&) {
        // A rate so close to 0 or 1 that the quantile's 1 / q^2 overflows: as far off as 0 or 1.
        return std::nullopt;
    }
}

namespace {

ObservedRocPoint Observed(double falseAlarm, double hit)
{
    return { falseAlarm, hit, RateZ(falseAlarm), RateZ(hit) };
}

// Cells per condition: rejections, false alarms, misses, hits.
std::vector<ObservedRocPoint> ConditionsPoints(const FitDetails& details)
{
    std::vector<ObservedRocPoint> points;
    for (const CellRowDetail& row : details.cells) {
        if (row.cells.size() < 4)
            continue;
        const double noise = row.cells[0].observed + row.cells[1].observed;
        const double signal = row.cells[2].observed + row.cells[3].observed;
        if (noise > 0 && signal > 0)
            points.push_back(Observed(row.cells[1].observed / noise, row.cells[3].observed / signal));
    }
    return points;
}

// Rating cells: noise, signal per kept category, in the order entered; the criterion between
// two kept categories has above it every category to its right.
std::vector<ObservedRocPoint> RatingPoints(const FitDetails& details)
{
    std::vector<ObservedRocPoint> points;
    std::vector<const CellRowDetail*> rows;
    for (const CellRowDetail& row : details.cells)
        if (row.cells.size() >= 2)
            rows.push_back(&row);
    std::sort(rows.begin(), rows.end(),
              [](const CellRowDetail* x, const CellRowDetail* y) { return x->number < y->number; });
    double noiseTotal = 0, signalTotal = 0;
    for (const CellRowDetail* row : rows) {
        noiseTotal += row->cells[0].observed;
        signalTotal += row->cells[1].observed;
    }
    if (noiseTotal <= 0 || signalTotal <= 0)
        return points;
    double noiseAbove = 0, signalAbove = 0;
    for (std::size_t i = rows.size(); i-- > 1;) {
        noiseAbove += rows[i]->cells[0].observed;
        signalAbove += rows[i]->cells[1].observed;
        points.push_back(Observed(noiseAbove / noiseTotal, signalAbove / signalTotal));
    }
    return points;
}

} // namespace

std::vector<ObservedRocPoint> ObservedRocPoints(const FitDetails& details)
{
    return details.program == DetailsProgram::Conditions ? ConditionsPoints(details)
                                                         : RatingPoints(details);
}

std::vector<RocPoint> FittedRocCurve(const RocLine& line)
{
    std::vector<RocPoint> curve;
    curve.reserve(1203);
    curve.push_back({ 0, 0 });
    for (int i = -600; i <= 600; ++i) {
        const double z = i / 100.0;
        curve.push_back({ NormalCdf(z), NormalCdf(line.ZHit(z)) });
    }
    curve.push_back({ 1, 1 });
    return curve;
}

RocGeometry MakeRocGeometry(const FitDetails& details)
{
    RocGeometry geometry;
    geometry.observed = ObservedRocPoints(details);
    if (details.estimated) {
        geometry.line = RocLine { details.intercept.estimate, details.slope.estimate };
        geometry.curve = FittedRocCurve(*geometry.line);
    }
    return geometry;
}
