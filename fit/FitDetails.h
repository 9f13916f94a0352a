#pragma once

#include "fit/Bootstrap.h"
#include "fit/Corrections.h"
#include "fit/TableLikelihood.h"
#include "shell/OutputLog.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The covariance matrices are dense, so their size grows with the square of the number of
// criteria. Beyond this many criteria no standard errors are computed (2,000 criteria take about
// 32 MB per matrix); everything else of the details still is.
constexpr std::size_t MaxCriteriaWithStandardErrors = 2000;
// From this many categories or conditions on, the details fit the other model on a thread of
// its own while they work out the rest; smaller tables fit it faster than a thread starts.
constexpr int ConcurrentFitUnits = 1000;
inline constexpr const char* TooManyCriteriaNote
    = "standard errors are computed for at most 2000 criteria.";

// What a fit gives beyond its report: the precision of every estimate, p-values, the cell table
// and the test of equal variance. Both programs describe their fits with these types;
// AssembleFitDetails (FitDetailsAssembly.h) fills them from the description of a fit that the
// rating and conditions analyses give (RatingDetails.h, ConditionsDetails.h).

// The 0.975 quantile of the standard normal distribution: estimate +- z * standard error is the
// two-sided 95% Wald interval.
constexpr double WaldZ95 = 1.959963984540054;

struct AnalysisKind; // fit/AnalysisKind.h

// An estimate with its standard error and 95% Wald interval; these three are absent when the
// fit has no covariance (it did not converge, or its information is singular) and for sigma
// under the equal-variance model, where it is fixed at 1.
//
// The profile-likelihood interval is given for mu, sigma, d(e), d(a) and A(z) (d' and A(z) under
// equal variance) when the likelihood has a finite maximum; it is built around that maximum.
struct EstimateDetail {
    double estimate = 0;
    std::optional<double> standardError;
    std::optional<double> lower, upper;
    std::optional<ProfileInterval> profile;
};

// One cell of the table: observed and expected count and the Pearson residual (O - E)/sqrt(E).
// Cells expected fewer than 5 times are marked sparse: there the chi-square approximation of
// the goodness-of-fit statistics is doubtful.
struct CellDetail {
    double observed = 0, expected = 0, residual = 0;
    bool sparse = false;
};
constexpr double SparseExpectedCount = 5;

CellDetail MakeCellDetail(double observed, double expected);

// The cells of one kept rating category (noise, signal) or of one condition (rejections, false
// alarms, misses, hits), in the order of the analysis's cellKinds.
struct CellRowDetail {
    int number = 0; // the category's column as entered, or the condition's number
    std::vector<CellDetail> cells;
};

// The names of a row's cells: label for text, key for JSON and CSV.
struct CellKind {
    std::string_view label;
    std::string_view key;
};

// The report's statistics with their chi-square p-values, absent when the degrees of freedom
// are 0 or fewer.
struct GoodnessOfFitDetail {
    double pearson = 0, likelihoodRatio = 0;
    int degreesOfFreedom = 0;
    std::optional<double> pearsonP, likelihoodRatioP;
};

// The p-values need a converged fit: the statistics of an iteration that gave up describe no
// maximum.
GoodnessOfFitDetail MakeGoodnessOfFitDetail(double pearson, double likelihoodRatio,
                                            int degreesOfFreedom, bool converged);

// The likelihood-ratio test of equal variance: both models fitted to the same table; the equal
// model is the unequal one with sigma = 1, so the difference of their likelihood-ratio
// statistics is chi-square on 1 degree of freedom when the variances are equal.
struct EqualVarianceTest {
    double equalLikelihoodRatio = 0, unequalLikelihoodRatio = 0;
    double statistic = 0; // equal minus unequal
    std::optional<double> pValue;
};

EqualVarianceTest MakeEqualVarianceTest(double equalLikelihoodRatio, double unequalLikelihoodRatio);

// The likelihood itself, computed with the precise normal functions, beyond the report: where
// its maximum lies, and whether there is a finite one at all.
struct LikelihoodDetail {
    bool searched = false; // false when the fit gave no estimates
    MaximumOutcome maximum = MaximumOutcome::Undetermined;
    std::string note; // at infinity the cause, undetermined the reason

    // At the maximum (at infinity the supremum the search reached); the information criteria
    // AIC = -2 L + 2 k and BIC = -2 L + k ln n with k free parameters and n trials.
    double logLikelihood = 0;
    std::optional<double> reportLogLikelihood; // at the report's estimates
    int parameters = 0;
    double trials = 0;
    double aic = 0, bic = 0;

    // The report's iteration stops on its change per iteration; when the maximum's
    // log-likelihood is higher than the report's by more than ShortOfMaximum, its estimates are
    // shown beside the report's.
    bool shortOfMaximum = false;
    double mu = 0, sigma = 1, dE = 0, dA = 0, az = 0;
    std::vector<double> criteria;
    int steps = 0;

    std::string profileNote; // why there are no profile intervals

    // At infinity, for yes/no rows with a rate of 0 or 1: the estimates of the corrected tables
    // (fit/Corrections.h).
    CorrectedFits corrections;

    bool Finite() const { return maximum == MaximumOutcome::Finite; }
    // Whether the figures above mean anything: a search ran, from report estimates that lie
    // inside the model (a cell with a count of probability 0 there leaves them unknown).
    bool Known() const { return searched && reportLogLikelihood.has_value(); }
};
constexpr double ShortOfMaximum = 0.001;

// Everything known about one completed analysis.
struct FitDetails {
    const AnalysisKind* kind = nullptr; // which analysis the details describe
    bool unequal = true;
    int result = 0; // the estimator's code: iterations (> 0), or 0 / minus the iterations run
    int units = 0; // categories kept (rating) or conditions
    std::vector<int> deletedCategories;
    bool estimated = false; // false when too few categories remained for the model
    // The report failed in its arithmetic: the estimates are the likelihood's own maximum
    // (LikelihoodVerdict.h), or where its search stopped.
    bool reportFailed = false;

    // The rest only when estimated. Under the equal-variance model mu is d', sigma is 1 and
    // d(e) = d(a) = d'. intercept and slope are those of the operating characteristic in
    // Gaussian space, z(H) = a + b z(F): a = mu / sigma, b = 1 / sigma.
    EstimateDetail mu, sigma, dE, dA, az, intercept, slope;
    std::vector<EstimateDetail> criteria;
    std::vector<double> logLikelihoodRatios; // at each criterion, as the report prints them

    // The free parameters (c1..cm, a, and b under unequal variance), their expected information
    // at the estimates and its inverse, dense and row by row. The matrices are empty, and
    // covarianceNote says why, when there are no standard errors.
    std::vector<std::string> parameterNames;
    std::vector<double> information, covariance;
    std::string covarianceNote;

    GoodnessOfFitDetail goodnessOfFit;
    std::vector<CellRowDetail> cells;

    std::optional<EqualVarianceTest> equalVariance;
    std::string equalVarianceNote; // why there is no test

    LikelihoodDetail likelihood;

    // Only when asked for: the parametric bootstrap of the maximum (fit/Bootstrap.h), or why
    // there is none.
    std::optional<BootstrapResult> bootstrap;
    std::string bootstrapNote;

    bool Converged() const { return result > 0; }
    int Iterations() const { return result < 0 ? -result : result; }
};

// Fills the estimates from the fitted criteria, mu and sigma, and their standard errors and
// intervals from details.covariance when it is there: the delta method on (a, b) for mu,
// sigma, d(e), d(a) and A(z), the interval of A(z) formed for z = d(a)/sqrt(2) and mapped back
// through Phi so that it stays inside (0, 1). The values are computed as the report computes
// them, so they agree with it digit for digit.
void SetEstimateDetails(FitDetails& details, std::span<const double> criteria, double mu,
                        double sigma);

// Searches the maximum of the table's likelihood from the report's estimates (already set by
// SetEstimateDetails) and fills details.likelihood, the profile intervals and, when there is no
// finite maximum, replaces the standard errors by the reason. point is the report's estimates.
void SetLikelihoodDetails(FitDetails& details, const CellTable& table, const ModelPoint& point);

// Replaces the standard errors and intervals by the reason there are none.
void ClearStandardErrors(FitDetails& details, const std::string& note);

// The profile intervals of mu, sigma, d(e), d(a) and A(z) around a finite maximum, each search
// starting with the estimate's standard error as its step.
void SetProfileIntervals(FitDetails& details, const CellTable& table, const MaximumSearch& maximum);

// The message for a maximum at infinity, as sdtfit writes it on standard error:
// "no finite maximum: " and the cause.
std::string NoFiniteMaximumMessage(const LikelihoodDetail& likelihood);

// Names c1..cm, a[, b] for m criteria.
std::vector<std::string> ParameterNames(int criteria, bool unequal);

// Appends the "Details" section: a blank line, then the estimates with standard errors and
// intervals, the statistics with p-values, the test of equal variance, the cell table and the
// covariance and information matrices (only a line for more than 20 parameters), each in
// aligned columns with the log's decimal separator.
void PrintFitDetails(const FitDetails& details, OutputLog& log);
