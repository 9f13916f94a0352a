/*
 * Fits the registered rating models to one table in parallel, ranks the fits by AIC and BIC, tests
 * the nested pairs by likelihood ratio and writes the results as aligned text. The comparison is
 * built in passes over the rows: fits, then information criteria, then differences from the lowest
 * AIC, then weights, each of the last three reading what an earlier pass stored. A row without a
 * finite maximum stays in the list with its optionals empty, and the printers branch on the fit's
 * outcome to say why. Printing needs nothing but the finished comparison or fit, the table and the
 * log.
 */
#include "fit/ModelComparison.h"

#include "fit/ChiSquare.h"
#include "fit/FitDetails.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <future>

namespace {

// Pads with spaces on the left for numbers (right = true) or on the right for names: "ab" at width
// 4 becomes "  ab" or "ab  ".
std::string Padded(std::string text, std::size_t width, bool right = true)
{
    // A text that fills its column is returned whole, so a long value shifts the rest of the line
    // instead of being cut. The test also keeps the unsigned subtraction below from wrapping
    // round.
    if (text.size() >= width)
        return text;
    const std::string fill(width - text.size(), ' ');
    return right ? fill + text : text + fill;
}

// One end of a profile interval as text. An unbounded end is either infinite or stops at a finite
// limit, which is printed with "(bound)" so that it is not read as an ordinary interval end.
std::string ProfileEndText(const ProfileEnd& end, char separator)
{
    switch (end.kind) {
    case ProfileEnd::Kind::Found:
        return ModelNumber(end.value, separator);
    case ProfileEnd::Kind::Unbounded:
        if (std::isinf(end.value))
            return end.value < 0 ? "-inf" : "inf";
        return ModelNumber(end.value, separator) + " (bound)";
    case ProfileEnd::Kind::Undetermined:
        break;
    }
    return "?";
}

} // namespace

std::string ModelNumber(std::optional<double> x, char separator, int decimals)
{
    // An absent, infinite or NaN value gets the same dash, so callers can pass an optional
    // straight in without testing it.
    if (!x || !std::isfinite(*x))
        return "-";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, *x);
    std::string text(buffer);
    // A small negative value such as -0.00001 rounds to "-0.0000"; its sign is dropped. The test
    // compares with a point, so it has to come before the separator is replaced.
    if (text == "-0.0000")
        text = "0.0000";
    std::replace(text.begin(), text.end(), '.', separator);
    return text;
}

// A linear search by model key. The pointer leads into rows, so it holds only while that vector is
// left unchanged; null means that no row has the key.
const ModelComparisonRow* ModelComparison::Row(std::string_view key) const
{
    for (const ModelComparisonRow& row : rows)
        if (row.fit.model->key == key)
            return &row;
    return nullptr;
}

// The result has one row per registered model, whatever the outcome of its fit. An exception
// thrown inside a fit comes out of get() here, in the calling thread.
ModelComparison CompareRatingModels(const RatingCounts& table, bool withIntervals)
{
    ModelComparison comparison;
    // The models are fitted side by side: each fit is independent of the others.
    std::vector<std::future<RatingModelFit>> fits;
    for (const RatingModel* model : RatingModels())
        fits.push_back(std::async(std::launch::async, [model, &table, withIntervals] {
            // The table is captured by reference: the futures of std::async wait for their tasks
            // when destroyed, so no task outlives this call, even when an exception leaves it
            // early. The model pointer is copied because the loop variable changes.
            return FitRatingModel(*model, table, withIntervals);
        }));
    // Collecting in launch order keeps the rows in the order of RatingModels(), whichever fit ends
    // first.
    for (auto& fit : fits)
        comparison.rows.push_back({ fit.get(), {}, {}, {}, {} });

    std::optional<double> bestAic;
    for (ModelComparisonRow& row : comparison.rows) {
        if (row.fit.outcome != ModelFitOutcome::Finite)
            continue;
        const double k = row.fit.parameters;
        // With logLikelihood -100, 5 parameters and 200 trials, AIC = 200 + 10 = 210 and BIC = 200
        // + 5 ln 200, about 226.5.
        row.aic = -2 * row.fit.logLikelihood + 2 * k;
        row.bic = -2 * row.fit.logLikelihood + k * std::log(row.fit.trials);
        bestAic = bestAic ? std::min(*bestAic, *row.aic) : *row.aic;
    }
    // The differences need the lowest AIC of all rows, and the weights need the complete sum,
    // hence the separate loops. The best row adds exp(0) = 1, so the sum is at least 1 whenever a
    // weight is computed.
    double sum = 0;
    for (ModelComparisonRow& row : comparison.rows) {
        if (!row.aic)
            continue;
        row.deltaAic = *row.aic - *bestAic;
        sum += std::exp(-*row.deltaAic / 2);
    }
    // Two models with dAIC 0 and 2 give the terms 1 and 0.368, so their weights are 0.731 and
    // 0.269.
    for (ModelComparisonRow& row : comparison.rows)
        if (row.deltaAic)
            row.weight = std::exp(-*row.deltaAic / 2) / sum;

    for (const ModelComparisonRow& row : comparison.rows) {
        const RatingModel& larger = *row.fit.model;
        if (!larger.nests)
            continue;
        const ModelComparisonRow* smaller = comparison.Row(larger.nests->smaller);
        // A nested partner that has no row is passed over; a partner that has a row but no finite
        // maximum still gets a test entry, without a statistic.
        if (!smaller)
            continue;
        NestedModelTest test;
        // Both pointers refer to the models and not to the rows, so they stay valid when the
        // comparison is returned or copied.
        test.larger = &larger;
        test.smaller = smaller->fit.model;
        if (row.fit.outcome == ModelFitOutcome::Finite
            && smaller->fit.outcome == ModelFitOutcome::Finite) {
            // The larger model contains the smaller one, so a negative difference can only come
            // from the tolerance of the two searches and is set to 0. Maxima of -100 and -101.92
            // give G2 = 3.84, with p about 0.05 on one degree of freedom, or 0.025 for a
            // restriction on a bound.
            const double g2 = std::max(0.0, 2 * (row.fit.logLikelihood - smaller->fit.logLikelihood));
            test.statistic = g2;
            const std::optional<double> p
                = ChiSquarePValue(g2, larger.nests->degreesOfFreedom);
            if (p)
                // Below 1e-8 G2 is 0 to the precision of the two maxima.
                test.pValue = larger.nests->onBoundary ? (g2 > 1e-8 ? *p / 2 : 1.0) : *p;
        }
        comparison.tests.push_back(test);
    }
    return comparison;
}

void PrintModelComparison(const ModelComparison& comparison, OutputLog& log)
{
    const char sep = log.DecimalSeparator();
    log.AddOutputLine("Models of the rating table");
    log.AddBlankLine();
    // The widths here are repeated in the row loop below; a column changed in one place must be
    // changed in the other.
    log.AddOutputLine(Padded("model", 38, false) + Padded("logL", 12) + Padded("k", 4)
                      + Padded("AIC", 11) + Padded("dAIC", 10) + Padded("weight", 8)
                      + Padded("BIC", 11));
    for (const ModelComparisonRow& row : comparison.rows) {
        std::string line = Padded(std::string(row.fit.model->name), 38, false);
        if (row.fit.outcome == ModelFitOutcome::Finite) {
            line += Padded(ModelNumber(row.fit.logLikelihood, sep), 12)
                    + Padded(std::to_string(row.fit.parameters), 4)
                    + Padded(ModelNumber(row.aic, sep), 11)
                    + Padded(ModelNumber(row.deltaAic, sep), 10)
                    + Padded(ModelNumber(row.weight, sep), 8)
                    + Padded(ModelNumber(row.bic, sep), 11);
            if (row.fit.OnBoundary())
                line += "  on a bound";
        } else if (row.fit.outcome == ModelFitOutcome::AtInfinity) {
            line += "  no finite maximum";
        } else {
            line += "  not fitted: " + row.fit.problem;
        }
        log.AddOutputLine(line);
    }
    // The table has room only for the short remark, so the reasons follow here, one line per
    // model.
    for (const ModelComparisonRow& row : comparison.rows)
        if (row.fit.outcome == ModelFitOutcome::AtInfinity)
            log.AddOutputLine(std::string(row.fit.model->key) + ": no finite maximum: "
                              + row.fit.problem);
    log.AddBlankLine();
    log.AddOutputLine("Likelihood-ratio tests of the nested models");
    bool boundary = false;
    for (const NestedModelTest& test : comparison.tests) {
        // The dereference relies on CompareRatingModels, which makes tests only for models that
        // have a nesting.
        const ModelNesting& nesting = *test.larger->nests;
        std::string line = "  " + std::string(test.smaller->key) + " within "
                           + std::string(test.larger->key) + " (" + std::string(nesting.restriction)
                           + "): ";
        if (test.statistic) {
            line += "G2 = " + ModelNumber(test.statistic, sep) + ", p = "
                    + ModelNumber(test.pValue, sep)
                    + (nesting.onBoundary ? " (50:50 chi-square 0 and 1)"
                                          : " (chi-square " + std::to_string(nesting.degreesOfFreedom)
                                                + ")");
            // Remembers that a computed test used the mixture, so that the explanation below is
            // printed once, and only when it applies.
            boundary = boundary || nesting.onBoundary;
        } else {
            line += "no test: a model without a finite maximum";
        }
        log.AddOutputLine(line);
    }
    if (boundary) {
        log.AddOutputLine("  R = 0 and alpha = 1 lie on a bound of their models: there G2 follows a");
        log.AddOutputLine("  50:50 mixture of chi-square on 0 and on 1 degree of freedom, and p is");
        log.AddOutputLine("  half the chi-square-1 p-value.");
    }
    log.AddBlankLine();
    log.AddOutputLine("The lower the AIC or BIC, the better the model's balance of fit and parameters;");
    log.AddOutputLine("a dAIC below 2 is no real difference, above 10 strong evidence against the");
    log.AddOutputLine("model. The weights are the models' shares of the evidence among these models.");
}

void PrintFiniteModels(const ModelComparison& comparison, OutputLog& log)
{
    const char sep = log.DecimalSeparator();
    std::vector<const ModelComparisonRow*> finite;
    for (const ModelComparisonRow& row : comparison.rows)
        if (row.fit.outcome == ModelFitOutcome::Finite)
            finite.push_back(&row);
    // Leaves before the heading, so that no heading stands over an empty list.
    if (finite.empty())
        return;
    log.AddBlankLine();
    log.AddOutputLine("These models have a finite maximum on this table:");
    for (const ModelComparisonRow* row : finite) {
        std::string line = "  " + std::string(row->fit.model->key) + ":";
        for (const ModelEstimate& e : row->fit.estimates)
            line += " " + std::string(e.key) + " = " + ModelNumber(e.value, sep);
        line += ", logL = " + ModelNumber(row->fit.logLikelihood, sep)
                + ", AIC = " + ModelNumber(row->aic, sep);
        log.AddOutputLine(line);
    }
}

// Writes the fit from top to bottom and stops early when there is no maximum, since the estimates,
// criteria and expected counts would then describe no fit.
void PrintModelFit(const RatingModelFit& fit, const RatingCounts& table, OutputLog& log,
                   const ModelComparison* others)
{
    const char sep = log.DecimalSeparator();
    const RatingModel& model = *fit.model;
    log.AddOutputLine("Model: " + std::string(model.name));
    log.AddOutputLine("  " + std::string(model.summary));
    log.AddBlankLine();
    if (fit.outcome == ModelFitOutcome::Undetermined) {
        log.AddOutputLine("No fit: " + fit.problem + ".");
        return;
    }
    if (fit.outcome == ModelFitOutcome::AtInfinity) {
        log.AddOutputLine("No finite maximum: " + fit.problem + ".");
        log.AddOutputLine("The estimates estimate nothing; no standard errors or intervals follow.");
        if (others)
            PrintFiniteModels(*others, log);
        return;
    }
    log.AddOutputLine(Padded("Estimate", 26, false) + Padded("value", 10) + Padded("SE", 10)
                      + Padded("95% Wald", 22) + "   95% profile");
    // Shared by the parameters and the criteria so that both fall into the same columns. An
    // estimate on a bound gets a remark in place of its standard error and Wald interval, but its
    // profile interval is still added when there is one.
    auto estimateLine = [&](const std::string& name, const ModelEstimate& e) {
        std::string line = Padded(name, 26, false) + Padded(ModelNumber(e.value, sep), 10);
        if (e.onBoundary) {
            line += "  on the bound of the model: no standard error";
        } else if (e.standardError) {
            line += Padded(ModelNumber(e.standardError, sep), 10)
                    + Padded("(" + ModelNumber(e.value - WaldZ95 * *e.standardError, sep) + ", "
                                 + ModelNumber(e.value + WaldZ95 * *e.standardError, sep) + ")",
                             22);
        } else {
            line += Padded("-", 10) + Padded("-", 22);
        }
        if (e.profile)
            line += "   (" + ProfileEndText(e.profile->lower, sep) + ", "
                    + ProfileEndText(e.profile->upper, sep) + ")";
        log.AddOutputLine(line);
    };
    for (const ModelEstimate& e : fit.estimates)
        estimateLine(std::string(e.name), e);
    for (std::size_t j = 0; j < fit.criterionEstimates.size(); ++j) {
        // Names a criterion by the two categories it separates: with categories 1, 2, 4 the second
        // is "c2 (2|4)". This needs one more category than there are criteria.
        const std::string name = (model.criteriaAreRates ? "g" : "c") + std::to_string(j + 1)
                                 + " (" + std::to_string(table.categories[j]) + "|"
                                 + std::to_string(table.categories[j + 1]) + ")";
        estimateLine(name, fit.criterionEstimates[j]);
    }
    if (model.criteriaAreRates)
        log.AddOutputLine("g: the guessing rate above each criterion");
    log.AddBlankLine();
    // The fit does not carry AIC and BIC, so they are worked out again; the formulas must stay the
    // same as in CompareRatingModels.
    const double k = fit.parameters;
    log.AddOutputLine("Log-likelihood " + ModelNumber(fit.logLikelihood, sep) + " with "
                      + std::to_string(fit.parameters) + " parameters: AIC "
                      + ModelNumber(-2 * fit.logLikelihood + 2 * k, sep) + ", BIC "
                      + ModelNumber(-2 * fit.logLikelihood + k * std::log(fit.trials), sep));
    if (fit.OnBoundary())
        log.AddOutputLine("The maximum lies on a bound of the model (reported there, not a failed "
                          "search).");
    log.AddBlankLine();
    std::vector<double> pn, ps;
    RatingModelCellProbabilities(model, fit.shape, fit.criteria, pn, ps);
    // Noise and signal rows are scaled by their own totals: 50 noise trials and a cell probability
    // of 0.2 give an expected count of 10.00.
    double nn = 0, ns = 0;
    for (std::size_t j = 0; j < pn.size(); ++j) {
        nn += table.noise[j];
        ns += table.signal[j];
    }
    log.AddOutputLine("Rating   noise observed  expected   signal observed  expected");
    for (std::size_t j = 0; j < pn.size(); ++j)
        log.AddOutputLine(Padded(std::to_string(table.categories[j]), 6)
                          + Padded(ModelNumber(table.noise[j], sep, 0), 17)
                          + Padded(ModelNumber(nn * pn[j], sep, 2), 10)
                          + Padded(ModelNumber(table.signal[j], sep, 0), 18)
                          + Padded(ModelNumber(ns * ps[j], sep, 2), 10));
}
