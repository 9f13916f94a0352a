#include "fit/FitDetailsAssembly.h"
#include "base/Failure.h"
#include "fit/FitReport.h"
#include "gauss/Gauss.h"
#include "rating/RatingAnalysis.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// A rating table of three kept categories, columns 1, 3 and 4 as entered (column 2 was empty),
// described as an analysis describes its fit: the unequal-variance model at mu = 1, sigma = 1.2
// with criteria -0.1 and 0.6, its expected counts those of that model.
struct ThreeCategories {
    std::vector<double> noise { 50, 30, 20 }, signal { 20, 30, 50 };
    std::vector<int> columns { 1, 3, 4 }, deleted { 2 };
    std::vector<double> criteria { -0.1, 0.6 };
    double mu = 1, sigma = 1.2;

    // The noise cell, then the signal cell, of each category.
    std::vector<std::pair<double, double>> Cells() const
    {
        std::vector<std::pair<double, double>> cells;
        double below[2] = { 0, 0 };
        for (std::size_t j = 0; j < 3; ++j) {
            const double cn = j < 2 ? NormalCdf(criteria[j]) : 1;
            const double cs = j < 2 ? NormalCdf((criteria[j] - mu) / sigma) : 1;
            cells.emplace_back(noise[j], 100 * (cn - below[0]));
            cells.emplace_back(signal[j], 100 * (cs - below[1]));
            below[0] = cn;
            below[1] = cs;
        }
        return cells;
    }

    CellTable Table() const
    {
        CellTable table;
        table.criteria = 2;
        table.unitNoun = "category";
        table.unitNounPlural = "categories";
        table.emptyNames = { "noise trials", "signal trials" };
        for (std::size_t j = 0; j < 3; ++j) {
            const auto lo = static_cast<std::ptrdiff_t>(j) - 1, hi = static_cast<std::ptrdiff_t>(j);
            table.cells.push_back({ noise[j], 100, false, lo, hi, columns[j], 0 });
            table.cells.push_back({ signal[j], 100, true, lo, hi, columns[j], 1 });
        }
        return table;
    }

    double LikelihoodRatio() const
    {
        GoodnessOfFit statistics;
        for (const auto& [observed, expected] : Cells())
            statistics.AddCell(observed, expected);
        return statistics.LikelihoodRatio();
    }

    // The description, with an information matrix that is the identity (so every criterion's
    // standard error is 1) and the other model as given.
    ReportedFit Describe(int result, bool unequal, std::function<OtherModelFit()> other) const
    {
        ReportedFit fit;
        fit.kind = &RatingAnalysis();
        fit.unequal = unequal;
        fit.result = result;
        fit.units = 3;
        fit.deletedCategories = deleted;
        fit.criteria = criteria;
        fit.mu = mu;
        fit.sigma = sigma;
        fit.forEachExpectedCell = [this](const ExpectedCellVisitor& cell) {
            for (const auto& [observed, expected] : Cells())
                cell(observed, expected);
        };
        const std::size_t n = unequal ? 4 : 3; // c1, c2, a[, b]
        fit.information = [n](std::vector<double>& information, std::vector<double>& covariance) {
            information.assign(n * n, 0);
            for (std::size_t i = 0; i < n; ++i)
                information[i * n + i] = 1;
            covariance = information;
            return true;
        };
        fit.degreesOfFreedom = unequal ? 0 : 1; // three categories
        fit.cellTable = [this] { return Table(); };
        fit.fitOtherModel = std::move(other);
        return fit;
    }
};

OtherModelFit Converged(double likelihoodRatio)
{
    return { "", true, likelihoodRatio };
}

TEST(AssembleFitDetails, CellsRowsStatisticsAndEstimatesOfTheDescription)
{
    const ThreeCategories three;
    const FitDetails details
        = AssembleFitDetails(three.Describe(12, true, [] { return Converged(9); }));

    EXPECT_EQ(details.kind, &RatingAnalysis());
    EXPECT_EQ(details.result, 12);
    EXPECT_EQ(details.units, 3);
    EXPECT_EQ(details.deletedCategories, three.deleted);
    // The rows take their numbers from the likelihood's cells, the columns as entered.
    const auto cells = three.Cells();
    ASSERT_EQ(details.cells.size(), 3u);
    GoodnessOfFit statistics;
    for (std::size_t j = 0; j < 3; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(details.cells[j].number, three.columns[j]);
        ASSERT_EQ(details.cells[j].cells.size(), 2u);
        for (std::size_t k = 0; k < 2; ++k) {
            const auto [observed, expected] = cells[2 * j + k];
            EXPECT_EQ(details.cells[j].cells[k].observed, observed);
            EXPECT_EQ(details.cells[j].cells[k].expected, expected);
            statistics.AddCell(observed, expected);
        }
    }
    EXPECT_EQ(details.goodnessOfFit.pearson, statistics.Pearson());
    EXPECT_EQ(details.goodnessOfFit.likelihoodRatio, statistics.LikelihoodRatio());
    // Three categories leave no degrees of freedom under unequal variance: no p-values.
    EXPECT_EQ(details.goodnessOfFit.degreesOfFreedom, 0);
    EXPECT_FALSE(details.goodnessOfFit.pearsonP.has_value());

    // The estimates are the description's, their errors from its covariance.
    EXPECT_EQ(details.mu.estimate, 1);
    EXPECT_EQ(details.sigma.estimate, 1.2);
    ASSERT_EQ(details.criteria.size(), 2u);
    EXPECT_EQ(details.criteria[1].estimate, 0.6);
    EXPECT_EQ(details.criteria[1].standardError, 1.0);
    EXPECT_TRUE(details.covarianceNote.empty());
    EXPECT_EQ(details.information.size(), 16u);

    // The other model is the equal-variance one: its statistic is the test's first.
    ASSERT_TRUE(details.equalVariance.has_value());
    EXPECT_EQ(details.equalVariance->equalLikelihoodRatio, 9);
    EXPECT_EQ(details.equalVariance->unequalLikelihoodRatio, three.LikelihoodRatio());
    EXPECT_TRUE(details.likelihood.searched);
}

// Each reason for a missing covariance or test, in the order the details give them.
struct NoteCase {
    const char* name;
    int result;
    bool unequal;
    bool informationSingular;
    const char* otherUnavailable;
    std::optional<OtherModelFit> other; // nothing: the other fit fails
    const char* covarianceNote;
    const char* equalVarianceNote;
    bool otherFitted;
};

TEST(AssembleFitDetails, ReasonsForWhatIsLeftOutInTheirOrder)
{
    const NoteCase cases[] = {
        { "all there", 12, true, false, "", Converged(9), "", "", true },
        { "the fit gave up", -500, true, false,
          "the unequal variance model needs at least 2 conditions.", Converged(9),
          "the fit did not converge.", "the fit did not converge.", false },
        { "a singular information", 12, true, true, "", Converged(9),
          "the expected information is singular at the estimates.", "", true },
        { "the other model is not identified", 12, false, false,
          "the unequal variance model needs at least 2 conditions.", Converged(9), "",
          "the unequal variance model needs at least 2 conditions.", false },
        { "the other model gave no estimates", 12, false, false, "",
          OtherModelFit { "the unequal variance model needs at least 3 categories.", true, 9 }, "",
          "the unequal variance model needs at least 3 categories.", true },
        { "the equal variance fit gave up", 12, true, false, "", OtherModelFit {}, "",
          "the equal variance fit did not converge.", true },
        { "the unequal variance fit gave up", 12, false, false, "", OtherModelFit {}, "",
          "the unequal variance fit did not converge.", true },
        { "the other fit failed", 12, true, false, "", std::nullopt, "",
          "the equal variance fit failed: Floating point division by zero.", true },
    };
    const ThreeCategories three;
    for (const NoteCase& c : cases) {
        SCOPED_TRACE(c.name);
        bool fitted = false;
        ReportedFit fit = three.Describe(c.result, c.unequal, [&] {
            fitted = true;
            if (!c.other)
                throw Failure(std::string(DivisionByZeroMessage));
            return *c.other;
        });
        fit.otherModelUnavailable = c.otherUnavailable;
        if (c.informationSingular)
            fit.information = [](std::vector<double>& information, std::vector<double>&) {
                information.assign(16, 1); // left behind: the details drop it
                return false;
            };
        const FitDetails details = AssembleFitDetails(fit);
        EXPECT_EQ(details.covarianceNote, c.covarianceNote);
        EXPECT_EQ(details.equalVarianceNote, c.equalVarianceNote);
        EXPECT_EQ(details.equalVariance.has_value(), *c.equalVarianceNote == '\0');
        EXPECT_EQ(details.information.empty(), *c.covarianceNote != '\0');
        EXPECT_EQ(details.criteria[0].standardError.has_value(), *c.covarianceNote == '\0');
        // p-values need a converged fit and degrees of freedom (1 under equal variance).
        EXPECT_EQ(details.goodnessOfFit.pearsonP.has_value(), c.result > 0 && !c.unequal);
        EXPECT_EQ(fitted, c.otherFitted);
    }
}

TEST(AssembleFitDetails, WithoutEstimatesNothingIsAskedFor)
{
    // Every way to compute is left empty: calling one would throw std::bad_function_call.
    const std::vector<int> deleted { 1, 4 };
    ReportedFit fit;
    fit.kind = &RatingAnalysis();
    fit.unequal = true;
    fit.units = 2;
    fit.deletedCategories = deleted;
    fit.estimated = false;
    const FitDetails details = AssembleFitDetails(fit);
    EXPECT_FALSE(details.estimated);
    EXPECT_EQ(details.units, 2);
    EXPECT_EQ(details.deletedCategories, deleted);
    EXPECT_TRUE(details.cells.empty());
    EXPECT_TRUE(details.equalVarianceNote.empty());
    EXPECT_FALSE(details.likelihood.searched);
}

TEST(AssembleFitDetails, TheOtherFitRunsBesideTheRestOnlyForLargeTables)
{
    // Only the number of units decides where the other fit runs; the cells stay three.
    const ThreeCategories three;
    for (const int units : { ConcurrentFitUnits - 1, ConcurrentFitUnits }) {
        SCOPED_TRACE(units);
        std::optional<std::thread::id> fittedOn;
        ReportedFit fit = three.Describe(12, true, [&] {
            fittedOn = std::this_thread::get_id();
            return Converged(9);
        });
        fit.units = units;
        const FitDetails details = AssembleFitDetails(fit);
        ASSERT_TRUE(fittedOn.has_value());
        EXPECT_EQ(*fittedOn != std::this_thread::get_id(), units >= ConcurrentFitUnits);
        EXPECT_TRUE(details.equalVariance.has_value());
    }
}

} // namespace
