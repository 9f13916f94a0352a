/*
 * Builds what a plot of a fit's operating characteristic needs: MakeRocGeometry takes the observed
 * points from the analysis kind, if there is one, and adds line and curve only when the fit has
 * estimates.
 */
#include "fit/RocGeometry.h"

#include "base/Failure.h"
#include "fit/AnalysisKind.h"
#include "gauss/Gauss.h"

#include <algorithm>

std::optional<double> RateZ(double rate)
{
    // Written as a negation so that NaN, which fails every comparison, also gives nothing.
    if (!(rate > 0 && rate < 1))
        return std::nullopt;
    try {
        return -UpperNormalQuantile(rate);
    } catch (const Failure&) {
        // A rate so close to 0 or 1 that the quantile's 1 / q^2 overflows: as far off as 0 or 1.
        return std::nullopt;
    }
}

ObservedRocPoint ObservedPoint(double falseAlarmRate, double hitRate)
{
    return { falseAlarmRate, hitRate, RateZ(falseAlarmRate), RateZ(hitRate) };
}

std::vector<ObservedRocPoint> ObservedRocPoints(const FitDetails& details)
{
    return details.kind ? details.kind->observedRocPoints(details)
                        : std::vector<ObservedRocPoint> {};
}

std::vector<RocPoint> FittedRocCurve(const RocLine& line)
{
    std::vector<RocPoint> curve;
    curve.reserve(1203);
    curve.push_back({ 0, 0 });
    // Counting in integers keeps rounding errors from adding up, so the last z is exactly 6.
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
