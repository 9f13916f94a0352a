#pragma once

#include <span>

// Codes of EstimateConditionsModel besides a positive iteration count.
constexpr int MaxConditionsIterations = 500;
constexpr int ConditionsFitGaveUp = -MaxConditionsIterations; // the tolerance was never met
// The largest change of any parameter in an iteration must fall below this, in the parameters'
// own units (noise standard deviations for the criteria and the intercept).
constexpr double ConditionsConvergenceTolerance = 0.00001;

// Maximum-likelihood fit of the Gaussian signal-detection model to M independent yes/no
// conditions: noise N(0, 1), signal N(mu, sigma^2), one criterion c_j per condition, so that
// P(false alarm in j) = 1 - Phi(c_j) and P(hit in j) = Phi((mu - c_j) / sigma).
//
// hits, signalTrials, falseAlarms and noiseTrials hold at least `conditions` counts each;
// criteria receives the fitted c_j and zHits is scratch (on return it holds the z-scores of the
// observed hit proportions). Nothing is allocated and nothing is printed. With unequal false
// sigma stays exactly 1 and only the criteria and mu are fitted.
//
// Returns the iteration in which the largest change of any parameter fell below the tolerance
// (1 ... 500), or ConditionsFitGaveUp; criteria, mu and sigma are written in both cases.
// Arithmetic faults of the data (no conditions, a condition without noise or signal trials, a
// starting slope of 0/0, a probability driven to exactly 0 or 1) throw Failure.
int EstimateConditionsModel(int conditions, std::span<const double> hits,
                            std::span<const double> signalTrials,
                            std::span<const double> falseAlarms,
                            std::span<const double> noiseTrials, std::span<double> criteria,
                            std::span<double> zHits, bool unequal, double& mu, double& sigma);
