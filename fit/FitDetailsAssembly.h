#pragma once

#include "fit/FitDetails.h"
#include "fit/TableLikelihood.h"

#include <functional>
#include <span>
#include <string>
#include <vector>

// The details of a Run's fit are put together in one place, whichever the analysis: each
// analysis describes its fit as a ReportedFit (its numbers and a few ways to compute what only
// it knows: the expected cells as its report computes them, its information matrix, the other
// variance model fitted to its table) and AssembleFitDetails does the rest in one order for
// both.

// The other variance model fitted to the same table, as the test of equal variance needs it.
struct OtherModelFit {
    // Why that model gave no estimates, e.g. "the unequal variance model needs at least 3
    // categories."; the rest means nothing then.
    std::string note;
    bool converged = false;
    double likelihoodRatio = 0; // its report's statistic; only when converged
};

// Called with each observed count and its expected count.
using ExpectedCellVisitor = std::function<void(double observed, double expected)>;

// The fit a Run reported, as its analysis describes it.
struct ReportedFit {
    const AnalysisKind* kind = nullptr;
    bool unequal = true;
    int result = 0; // the estimator's code: iterations (> 0), or 0 / minus the iterations run
    int units = 0; // categories kept or conditions
    std::span<const int> deletedCategories;
    bool estimated = true; // false when too few categories remained: nothing below is asked for

    std::span<const double> criteria;
    double mu = 0, sigma = 1;
    // Calls the visitor for every cell in the order of cellTable()'s cells (the kind's
    // cellKinds of each unit in turn), with the expected counts the report computes.
    std::function<void(const ExpectedCellVisitor&)> forEachExpectedCell;
    // The expected information of (c_1..c_m, a[, b]) at the estimates and its inverse; false
    // when it is singular there. Asked for only when the fit converged and has at most
    // MaxCriteriaWithStandardErrors criteria.
    std::function<bool(std::vector<double>& information, std::vector<double>& covariance)>
        information;
    int degreesOfFreedom = 0; // of the goodness-of-fit statistics
    // The likelihood's cells of the table; their units number the cell rows of the details.
    std::function<CellTable()> cellTable;

    // Why the other variance model cannot be fitted to this table at all (e.g. too few
    // conditions to identify it); empty when it can.
    std::string otherModelUnavailable;
    // Fits the other variance model to the same table. It runs on a thread of its own when the
    // table has ConcurrentFitUnits units or more, so it must only read what it shares; a Failure
    // it throws leaves the test out with the failure's message.
    std::function<OtherModelFit()> fitOtherModel;
};

// The details of the fit: the estimates with standard errors and intervals (or why there are
// none), the cells and the goodness-of-fit statistics with p-values, the test of equal variance
// (or why there is none) and the likelihood's own maximum with the profile intervals. A fault in
// fitting the other model only leaves the test out, with the reason; other arithmetic faults
// throw Failure.
FitDetails AssembleFitDetails(const ReportedFit& fit);
