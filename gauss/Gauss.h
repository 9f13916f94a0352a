#pragma once

// The standard normal functions on which both estimators and both reports rest. Every number a
// report prints passes through them, so the coefficients, the cut-off of the density and the
// order of evaluation are kept exactly as written, with the intermediate values held as doubles.

// Standard normal density; exactly 0 when x*x/2 > 80 (|x| > sqrt(160), about 12.649).
double NormalDensity(double x);

// Standard normal distribution function, Abramowitz & Stegun 26.2.17 (|error| < 7.5e-8),
// formed at |x| and mirrored as 1 - U for negative x, so NormalCdf(x) + NormalCdf(-x) == 1
// exactly. NormalCdf(0) is about 0.5000000005.
double NormalCdf(double x);
// The same from phi = NormalDensity(x), where that is at hand already: one exponential less.
double NormalCdfFromDensity(double x, double phi);

// Upper-tail quantile: the z with 1 - NormalCdf(z) close to p, Abramowitz & Stegun 26.2.23
// (|error| < 4.5e-4), mirrored for p > 0.5. Meant for 0 < p < 1: p of 0 or 1 fails with
// "Floating point division by zero", |q| > 1 (p below -1 or above 2) with "Invalid floating
// point operation". Example: UpperNormalQuantile(0.025) = 1.960395.
double UpperNormalQuantile(double p);
