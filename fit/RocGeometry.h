#pragma once

#include "fit/FitDetails.h"

#include <optional>
#include <vector>

// The operating characteristic of a fit as the Fit Details plots and sdtfit's JSON give it: the
// points the data give, the fitted curve in probability coordinates and the fitted line in
// Gaussian coordinates. Everything goes through the report's normal functions (Gauss.h), so the
// curve is the one whose intercept and slope the report prints.

// z of a proportion: the inverse of NormalCdf, -UpperNormalQuantile(p), accurate to the 4.5e-4
// of that quantile. Nothing for 0 and 1, which lie at infinity, nor outside (0, 1).
// Example: RateZ(0.975) = 1.960395, RateZ(0.025) = -1.960395, RateZ(1) is nothing.
std::optional<double> RateZ(double rate);

// A point of the operating characteristic in probability coordinates: P(FA) across, P(Hit) up.
struct RocPoint {
    double falseAlarm = 0, hit = 0;
};

// A point the data give, with its rates in Gaussian coordinates (RateZ); a z is missing where
// its rate is 0 or 1.
struct ObservedRocPoint {
    double falseAlarm = 0, hit = 0;
    std::optional<double> zFalseAlarm, zHit;
};

// The fitted operating characteristic in Gaussian coordinates, z(H) = a + b z(F), with
// a = mu / sigma and b = 1 / sigma (FitDetails::intercept and slope).
struct RocLine {
    double intercept = 0, slope = 1;

    double ZHit(double zFalseAlarm) const { return intercept + slope * zFalseAlarm; }
};

struct RocGeometry {
    std::vector<ObservedRocPoint> observed;
    // The fit, only when it has estimates: the line, and the curve sampled from (0, 0) to
    // (1, 1) with P(FA) rising (FittedRocCurve).
    std::optional<RocLine> line;
    std::vector<RocPoint> curve;
};

RocGeometry MakeRocGeometry(const FitDetails& details);

// The observed operating characteristic of a fit. Rating data give one point per criterion of
// the kept categories: the proportions of noise and of signal trials rated above it, cumulated
// from the most signal-like category down (for 6 kept categories, 5 points). Conditions give
// each condition's false-alarm and hit rates. A row without trials gives no point. Example: the
// rating worked example's first point is (43/699, 294/700), the top category's share of the
// 699 noise and 700 signal trials.
// The analysis of the details (FitDetails::kind) knows its cells and gives the points.
std::vector<ObservedRocPoint> ObservedRocPoints(const FitDetails& details);

// A point from its rates, with their z values where they have them.
ObservedRocPoint ObservedPoint(double falseAlarmRate, double hitRate);

// The fitted curve in probability coordinates: (0, 0), then (NormalCdf(z), NormalCdf(a + b z))
// for z from -6 to 6 in steps of 0.01, then (1, 1). Dense in z(FA), so a plot of it is smooth
// both near the corners and in the middle; 1203 points.
std::vector<RocPoint> FittedRocCurve(const RocLine& line);
