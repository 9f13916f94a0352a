#pragma once

#include "shell/OutputLog.h"

#include <span>

// Report sections that the rating and the conditions analyses print alike.

// "Convergence achieved in N iterations" for a positive result; otherwise the four-line warning
// with the number of iterations run (the estimates still follow it).
void PrintConvergence(int result, OutputLog& log);

// The estimated parameters: mu and sigma with d(e) and d(a) (d' alone under equal variance),
// the area A(z) under the operating characteristic and that characteristic as a line in z
// coordinates.
void PrintEstimates(bool unequal, double mu, double sigma, OutputLog& log);

// Each criterion with the log likelihood ratio ln(signal density / noise density) there:
// c^2/2 - ((c - mu)/sigma)^2/2 - ln sigma, which under equal variance is mu*c - mu^2/2 and so
// rises with the criterion when mu > 0.
void PrintCriteria(std::span<const double> criteria, double mu, double sigma, OutputLog& log);

// Pearson's and the likelihood-ratio statistic, summed cell by cell.
class GoodnessOfFit {
public:
    // An empty cell adds nothing to the likelihood ratio (O ln(O/E) tends to 0) but its whole
    // expected count to Pearson's sum.
    void AddCell(double observed, double expected);

    // The three statistic lines; the caller prints the heading before the cells are summed.
    void Print(int degreesOfFreedom, OutputLog& log) const;

    // The statistics as Print shows them.
    double Pearson() const { return pearson_; }
    double LikelihoodRatio() const;

private:
    double pearson_ = 0;
    double g_ = 0; // sum of O ln(O/E); the statistic is twice this
};
