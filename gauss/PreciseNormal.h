#pragma once

// Standard normal functions to full double precision, for the work beyond the report: the
// maximum of the likelihood, profile-likelihood intervals and the question whether a finite
// maximum exists. The report's functions (Gauss.h) saturate at |x| of about 8.3, where the
// likelihood of a table whose maximum lies at infinity would look flat; these keep their
// relative precision far into both tails (the lower tail underflows only below x = -37.5).

// phi(x) = exp(-x^2/2) / sqrt(2 pi).
double PreciseNormalDensity(double x);

// Phi(x), formed from erfc so that the lower tail keeps its relative precision.
double PreciseNormalCdf(double x);

// 1 - Phi(x), likewise precise in the upper tail.
double PreciseNormalUpper(double x);

// Phi(hi) - Phi(lo) for lo < hi, either of them infinite, formed on the side of 0 where the
// difference does not cancel: both points in the upper tail give 1 - Phi(lo) - (1 - Phi(hi)).
double PreciseNormalInterval(double lo, double hi);
