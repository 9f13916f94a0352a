#include "fit/FitDetailsAssembly.h"

#include "base/Concurrently.h"
#include "base/Failure.h"
#include "fit/AnalysisKind.h"
#include "fit/FitReport.h"

#include <future>

namespace {

// The covariance of a converged fit, or the reason there is none, in this order.
void SetCovariance(const ReportedFit& fit, FitDetails& details)
{
    if (fit.result <= 0) {
        details.covarianceNote = "the fit did not converge.";
        return;
    }
    if (fit.criteria.size() > MaxCriteriaWithStandardErrors) {
        details.covarianceNote = TooManyCriteriaNote;
        return;
    }
    if (!fit.information(details.information, details.covariance)) {
        details.information.clear();
        details.covarianceNote = "the expected information is singular at the estimates.";
    }
}

// The cells row by row, and the goodness-of-fit statistics summed over the same cells.
void SetCellsAndStatistics(const ReportedFit& fit, const CellTable& table, FitDetails& details)
{
    const std::size_t perUnit = fit.kind->cellKinds.size();
    GoodnessOfFit statistics;
    std::size_t cell = 0;
    // A table of 100,000 conditions has 400,000 cells: each row is allocated once, at its size.
    details.cells.reserve(static_cast<std::size_t>(fit.units));
    fit.forEachExpectedCell([&](double observed, double expected) {
        statistics.AddCell(observed, expected);
        if (cell % perUnit == 0) {
            details.cells.push_back({ table.cells[cell].unit, {} });
            details.cells.back().cells.reserve(perUnit);
        }
        details.cells.back().cells.push_back(MakeCellDetail(observed, expected));
        ++cell;
    });
    details.goodnessOfFit = MakeGoodnessOfFitDetail(
        statistics.Pearson(), statistics.LikelihoodRatio(), fit.degreesOfFreedom, fit.result > 0);
}

// The test of equal variance when both fits converged, or the reason there is none, in this
// order: this fit, the other model's identification, its estimates, its convergence.
void SetEqualVarianceTest(const ReportedFit& fit, std::future<OtherModelFit>& otherFit,
                          FitDetails& details)
{
    const std::string otherModel = fit.unequal ? "the equal variance" : "the unequal variance";
    if (fit.result <= 0) {
        details.equalVarianceNote = "the fit did not converge.";
        return;
    }
    if (!fit.otherModelUnavailable.empty()) {
        details.equalVarianceNote = fit.otherModelUnavailable;
        return;
    }
    try {
        const OtherModelFit other = otherFit.get();
        if (!other.note.empty()) {
            details.equalVarianceNote = other.note;
            return;
        }
        if (!other.converged) {
            details.equalVarianceNote = otherModel + " fit did not converge.";
            return;
        }
        const double likelihoodRatio = details.goodnessOfFit.likelihoodRatio;
        details.equalVariance = fit.unequal
                                    ? MakeEqualVarianceTest(other.likelihoodRatio, likelihoodRatio)
                                    : MakeEqualVarianceTest(likelihoodRatio, other.likelihoodRatio);
    } catch (const Failure& failure) {
        details.equalVarianceNote = otherModel + " fit failed: " + FailureBoxText(failure.what());
    }
}

} // namespace

FitDetails AssembleFitDetails(const ReportedFit& fit)
{
    FitDetails details;
    details.kind = fit.kind;
    details.unequal = fit.unequal;
    details.result = fit.result;
    details.units = fit.units;
    details.deletedCategories.assign(fit.deletedCategories.begin(), fit.deletedCategories.end());
    details.estimated = fit.estimated;
    if (!details.estimated)
        return details;

    // A large table takes as long to fit again under the other model as all the rest of the
    // details, so that fit, which the test of equal variance may want, runs beside them. A fit
    // that did not converge gets no test, so the other fit is then never asked for.
    const bool beside = fit.result > 0 && fit.otherModelUnavailable.empty()
                        && fit.units >= ConcurrentFitUnits;
    std::future<OtherModelFit> otherFit = StartWork(beside, fit.fitOtherModel);
    SetCovariance(fit, details);
    SetEstimateDetails(details, fit.criteria, fit.mu, fit.sigma);
    const CellTable table = fit.cellTable();
    SetCellsAndStatistics(fit, table, details);
    SetEqualVarianceTest(fit, otherFit, details);
    SetLikelihoodDetails(
        details, table,
        { { fit.criteria.begin(), fit.criteria.end() }, fit.mu / fit.sigma, 1 / fit.sigma });
    return details;
}
