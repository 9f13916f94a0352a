#pragma once

#include "shell/OutputLog.h"

#include <span>

// Codes of EstimateRatingModel besides a positive iteration count.
constexpr int FitGaveUp = -500; // no convergence after the iteration limit
constexpr int FitTooFewCategories = 0; // too few non-empty categories for the model
constexpr int MaxRatingIterations = 500;
// The fit has converged when no parameter (criterion, intercept or slope, in noise standard
// deviations) moves by this much in an iteration: first in the criterion-by-criterion
// iteration, then, for a fit that needs it, in the joint scoring that finishes it
// (RatingScoring.h). One tolerance, so a fit finished either way is as close to its maximum.
constexpr double RatingConvergenceTolerance = 0.00001;

// Densities phi_1..phi_n and category probabilities P_1..P_(n+1) of the normal distribution
// whose distribution function at criterion c is NormalCdf(b*c - a). With a = 0 and b = 1 these
// are the noise distribution's values.
void CellProbabilities(int n, std::span<const double> criteria, double a, double b,
                       std::span<double> densities, std::span<double> probabilities);

// Maximum-likelihood fit of the Gaussian signal-detection model to a 2 x K table of rating
// frequencies: standard normal noise, N(mu, sigma^2) signal, K - 1 increasing criteria.
//
// Categories that no trial used are deleted first, compacting both count vectors in place; the
// first kept entries then describe exactly the table that was fitted. Progress lines (deletions,
// totals, the starting configuration) go to the log.
//
// Returns the number of the iteration in which the fit converged (> 0), FitGaveUp, or
// FitTooFewCategories (then criteria, mu and sigma are not written). kept is always written.
// Arithmetic faults of the data throw Failure (see CheckedMath.h).
int EstimateRatingModel(int categories, std::span<double> noise, std::span<double> signal,
                        std::span<double> criteria, bool unequal, double& mu, double& sigma,
                        int& kept, OutputLog& log);
