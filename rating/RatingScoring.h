#pragma once

#include <span>
#include <vector>

// The criterion-by-criterion iteration converges only linearly, and on tables with a sparse
// category between two large ones it can still be short of the tolerance after its iteration
// limit. This finishes such a fit with joint Fisher-scoring steps on all parameters at once
// (c_1..c_m, a, and b under the unequal-variance model), step-halving to keep the criteria
// increasing, b positive and the log-likelihood from falling.
//
// Returns the number of steps after which a whole scoring step (before any halving) had no
// component as large as RatingConvergenceTolerance, with criteria, a and b updated; returns 0 and
// leaves them untouched when the steps cannot finish (step limit, no acceptable step, a singular
// information matrix, a cell probability of 0). It never throws on arithmetic.
int FinishRatingFitByJointScoring(int categories, std::span<const double> noise,
                                  std::span<const double> signal, std::span<double> criteria,
                                  double& a, double& b, bool unequal);

// The expected information of (c_1..c_m, a[, b]) of the table at the point given, from the same
// cells the joint scoring adds up (see ScoringSystem), and its inverse, each a dense symmetric
// matrix row by row in that order; the signal distribution function at c is Phi(b c - a). False,
// with the covariance empty, when a cell probability is not positive or the information is not
// positive definite.
bool RatingInformation(int categories, std::span<const double> noise,
                       std::span<const double> signal, std::span<const double> criteria, double a,
                       double b, bool unequal, std::vector<double>& information,
                       std::vector<double>& covariance);
