/*
 * Condenses a batch of fits into counts, spreads and a weighted mean, and prints them.
 * SummariseGroup sorts the fits by outcome, collects the estimates of the usable ones in vectors,
 * and passes these to MakeSpread and MakeWeightedMean. SummariseByModel runs it once per variance
 * model, and PrintGroupSummary needs that result when the batch mixes models. SummariseModelGroup
 * and PrintModelGroupSummary do the same work for a rating model whose parameters are known from
 * its description, without a weighted mean. An absent optional stands for a figure that could not
 * be formed, and the printing code skips or words it accordingly.
 */
#include "fit/GroupSummary.h"

#include "fit/ChiSquare.h"
#include "shell/ReportFormat.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// An absent spread prints no row, which is how the sigma row disappears under equal variance. The
// widths 13, 6 and five times 10 must stay in step with the heading lines printed by the callers.
void PrintSpread(std::string_view label, const std::optional<Spread>& s, int decimals,
                 OutputLog& log)
{
    if (!s)
        return;
    const char sep = log.DecimalSeparator();
    log.AddOutputLine(PadLeft(std::string(label), 13) + PadLeft(std::to_string(s->count), 6)
                      + FixedColumn(s->mean, 10, decimals, sep)
                      + FixedColumn(s->standardDeviation, 10, decimals, sep)
                      + FixedColumn(s->median, 10, decimals, sep)
                      + FixedColumn(s->minimum, 10, decimals, sep)
                      + FixedColumn(s->maximum, 10, decimals, sep));
}

} // namespace

std::optional<Spread> MakeSpread(std::span<const double> values)
{
    if (values.empty())
        return std::nullopt;
    // Sorting a copy leaves the caller's values in their order; the median and the range are then
    // read by position.
    std::vector<double> sorted(values.begin(), values.end());
    std::sort(sorted.begin(), sorted.end());
    Spread s;
    const std::size_t n = sorted.size();
    s.count = static_cast<int>(n);
    double sum = 0;
    for (double v : sorted)
        sum += v;
    s.mean = sum / static_cast<double>(n);
    // For 1, 2, 4, 9 the middle pair is at indexes 1 and 2, giving 3; for five values index 2 is
    // the median.
    s.median = n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    s.minimum = sorted.front();
    s.maximum = sorted.back();
    // One value would divide by n - 1 = 0, so its standard deviation stays absent.
    if (n > 1) {
        double squares = 0;
        for (double v : sorted)
            squares += (v - s.mean) * (v - s.mean);
        s.standardDeviation = std::sqrt(squares / static_cast<double>(n - 1));
    }
    return s;
}

// Weights first, then the mean, then Q in a second pass, because Q needs the finished mean.
// Estimates 1 and 2 with standard errors 0.5 and 1 weigh 4 and 1: mean 6 / 5 = 1.2, standard error
// 1 / sqrt(5) = 0.447, Q = 4 * 0.04 + 0.64 = 0.8.
std::optional<WeightedMean> MakeWeightedMean(std::span<const double> estimates,
                                             std::span<const double> standardErrors)
{
    if (estimates.empty() || estimates.size() != standardErrors.size())
        return std::nullopt;
    double sumW = 0, sumWx = 0;
    for (std::size_t i = 0; i < estimates.size(); ++i) {
        // Written as a negation so that NaN is rejected too. One unusable standard error voids the
        // whole mean, so callers filter beforehand.
        if (!(standardErrors[i] > 0) || !std::isfinite(standardErrors[i]))
            return std::nullopt;
        const double w = 1 / (standardErrors[i] * standardErrors[i]);
        sumW += w;
        sumWx += w * estimates[i];
    }
    WeightedMean m;
    m.count = static_cast<int>(estimates.size());
    m.mean = sumWx / sumW;
    m.standardError = 1 / std::sqrt(sumW);
    for (std::size_t i = 0; i < estimates.size(); ++i) {
        const double d = estimates[i] - m.mean;
        m.q += d * d / (standardErrors[i] * standardErrors[i]);
    }
    m.degreesOfFreedom = m.count - 1;
    m.qPValue = ChiSquarePValue(m.q, m.degreesOfFreedom);
    // Q = 10 on 4 degrees of freedom gives 0.6. The comparison also keeps Q = 0 out of the
    // division.
    m.iSquared = m.q > m.degreesOfFreedom ? (m.q - m.degreesOfFreedom) / m.q : 0;
    return m;
}

// Each entry ends in exactly one of failed, noFiniteMaximum, notConverged and fitted, so these
// four add up to files. The spreads and the weighted mean draw on the fitted ones alone.
GroupSummary SummariseGroup(std::span<const std::optional<FitDetails>> fits)
{
    GroupSummary s;
    s.files = static_cast<int>(fits.size());
    std::vector<double> mu, sigma, dA, az, weighted, errors;
    bool modelKnown = false;
    for (const std::optional<FitDetails>& fit : fits) {
        if (!fit || !fit->estimated) {
            ++s.failed;
            continue;
        }
        // The model is noted before the outcome is tested, so a fit that is later set aside can
        // still fix the model or mark the batch as mixed.
        if (!modelKnown) {
            s.unequal = fit->unequal;
            modelKnown = true;
        } else if (fit->unequal != s.unequal) {
            s.mixedModels = true;
        }
        // Tested ahead of convergence: a fit on its way to infinity is counted here whether or not
        // its iteration converged.
        if (fit->likelihood.maximum == MaximumOutcome::AtInfinity) {
            ++s.noFiniteMaximum;
            continue;
        }
        if (!fit->Converged()) {
            ++s.notConverged;
            continue;
        }
        ++s.fitted;
        mu.push_back(fit->mu.estimate);
        sigma.push_back(fit->sigma.estimate);
        dA.push_back(fit->dA.estimate);
        az.push_back(fit->az.estimate);
        // Both vectors grow together, so index i means the same fit in each. A fit without a
        // usable standard error stays in the spreads but is kept from MakeWeightedMean, where it
        // would void the result.
        if (fit->dA.standardError && *fit->dA.standardError > 0) {
            weighted.push_back(fit->dA.estimate);
            errors.push_back(*fit->dA.standardError);
        } else {
            ++s.withoutStandardError;
        }
    }
    s.mu = MakeSpread(mu);
    if (s.unequal)
        s.sigma = MakeSpread(sigma);
    s.dA = MakeSpread(dA);
    s.az = MakeSpread(az);
    s.weightedDA = MakeWeightedMean(weighted, errors);
    return s;
}

std::vector<GroupSummary> SummariseByModel(std::span<const std::optional<FitDetails>> fits)
{
    std::vector<GroupSummary> summaries;
    for (bool unequal : { true, false }) {
        std::vector<std::optional<FitDetails>> same;
        // Entries without estimates belong to neither model and are dropped, so the files counts
        // of the summaries can add up to less than the batch.
        for (const std::optional<FitDetails>& fit : fits)
            if (fit && fit->estimated && fit->unequal == unequal)
                same.push_back(fit);
        if (same.empty())
            continue;
        GroupSummary s = SummariseGroup(same);
        s.unequal = unequal;
        summaries.push_back(std::move(s));
    }
    return summaries;
}

namespace {

// The estimates of one model's fits: the spreads, the weighted mean and Cochran's Q.
void PrintModelSummary(const GroupSummary& s, OutputLog& log)
{
    const char sep = log.DecimalSeparator();
    log.AddOutputLine(std::string("Over the fitted files (") + (s.unequal ? "unequal" : "equal")
                      + "-variance model):");
    log.AddOutputLine("     Estimate     n      Mean        SD    Median       Min       Max");
    // Under equal variance this row already carries d', so the d(a) row below is left out.
    PrintSpread(s.unequal ? "Delta M" : "d'", s.mu, 3, log);
    PrintSpread("Sigma s", s.sigma, 3, log);
    if (s.unequal)
        PrintSpread("d(a)", s.dA, 3, log);
    PrintSpread("A(z)", s.az, 4, log);
    log.AddBlankLine();
    const std::string name = s.unequal ? "d(a)" : "d'";
    if (!s.weightedDA) {
        log.AddOutputLine("No weighted mean of " + name + ": no fit has a standard error.");
        return;
    }
    const WeightedMean& w = *s.weightedDA;
    log.AddOutputLine("Inverse-variance weighted mean of " + name + " over "
                      + std::to_string(w.count) + " fits: " + FormatFixed(w.mean, 3, sep) + " (SE "
                      + FormatFixed(w.standardError, 4, sep) + ")");
    std::string p = "p: none";
    // A value such as 0.00003 would round to 0.0000 at four decimals, so it is printed as a bound
    // instead.
    if (w.qPValue)
        p = *w.qPValue < 0.0001 ? "p < " + FormatFixed(0.0001, 4, sep)
                                : "p = " + FormatFixed(*w.qPValue, 4, sep);
    log.AddOutputLine("Are the fits alike? Cochran's Q = " + FormatFixed(w.q, 3, sep)
                      + ", df = " + std::to_string(w.degreesOfFreedom) + ", " + p
                      + "; I2 = " + FormatFixed(100 * w.iSquared, 1, sep) + "%");
    if (s.withoutStandardError > 0)
        log.AddOutputLine(std::to_string(s.withoutStandardError)
                          + " fitted file(s) without a standard error of " + name
                          + " are not weighted.");
}

} // namespace

// byModel is read only for a mixed batch with at least one fitted file; it should then hold
// SummariseByModel's result for the same fits. Left empty, the explanation is printed with no
// block after it.
void PrintGroupSummary(const GroupSummary& s, OutputLog& log, std::span<const GroupSummary> byModel)
{
    log.AddOutputLine("Files: " + std::to_string(s.files) + "; fitted: " + std::to_string(s.fitted)
                      + "; failed: " + std::to_string(s.failed)
                      + "; not converged: " + std::to_string(s.notConverged)
                      + "; no finite maximum: " + std::to_string(s.noFiniteMaximum));
    if (s.fitted == 0) {
        log.AddOutputLine("No converged fit to summarise.");
        return;
    }
    log.AddBlankLine();
    if (!s.mixedModels) {
        PrintModelSummary(s, log);
        return;
    }
    // Estimates of different models estimate different things (d' is not Delta M): each
    // model's fits are summarised on their own, the unequal-variance model first.
    log.AddOutputLine("The files were not all fitted with one model, so each model is summarised "
                      "on its own; --equal or --unequal fits them all with one.");
    for (std::size_t i = 0; i < byModel.size(); ++i) {
        const GroupSummary& m = byModel[i];
        if (i > 0)
            log.AddBlankLine();
        // A model can be present in the batch through fits that did not converge or had no finite
        // maximum; it then gets a sentence in place of an empty table.
        if (m.fitted == 0) {
            log.AddOutputLine(std::string("No converged fit of the ")
                              + (m.unequal ? "unequal" : "equal") + "-variance model.");
            continue;
        }
        PrintModelSummary(m, log);
    }
}

ModelGroupSummary SummariseModelGroup(const RatingModel& model,
                                      std::span<const std::optional<RatingModelFit>> fits,
                                      std::span<const std::string> names)
{
    ModelGroupSummary s;
    // The summary keeps a pointer, not a copy, so the model must outlive it.
    s.model = &model;
    s.files = static_cast<int>(fits.size());
    const std::size_t quantities = model.parameters.size() + model.derived.size();
    std::vector<std::vector<double>> values(quantities);
    for (std::size_t i = 0; i < fits.size(); ++i) {
        const std::optional<RatingModelFit>& fit = fits[i];
        if (!fit || fit->outcome == ModelFitOutcome::Undetermined) {
            ++s.failed;
            continue;
        }
        if (fit->outcome == ModelFitOutcome::AtInfinity) {
            // A names list shorter than fits yields an empty name rather than a read past its end.
            s.noFiniteMaximum.push_back(
                { i < names.size() ? names[i] : std::string(), fit->problem });
            continue;
        }
        ++s.fitted;
        // A subset of fitted, not a separate outcome: these fits enter the spreads as well.
        if (fit->OnBoundary())
            ++s.onBound;
        // Relies on the fit listing its estimates as parameters first, then derived ones. The
        // second bound tolerates a fit with fewer estimates, so the counts can differ between
        // rows.
        for (std::size_t q = 0; q < quantities && q < fit->estimates.size(); ++q)
            values[q].push_back(fit->estimates[q].value);
    }
    for (std::size_t q = 0; q < quantities; ++q) {
        // With three parameters, q = 4 is the derived estimate at index 1.
        const bool parameter = q < model.parameters.size();
        const std::string_view key = parameter ? model.parameters[q].key
                                               : model.derived[q - model.parameters.size()].key;
        const std::string_view name = parameter ? model.parameters[q].name
                                                : model.derived[q - model.parameters.size()].name;
        s.estimates.push_back({ key, name, MakeSpread(values[q]) });
    }
    return s;
}

void PrintModelGroupSummary(const ModelGroupSummary& s, OutputLog& log)
{
    log.AddOutputLine("Files: " + std::to_string(s.files) + "; fitted: " + std::to_string(s.fitted)
                      + "; failed: " + std::to_string(s.failed)
                      + "; no finite maximum: " + std::to_string(s.noFiniteMaximum.size()));
    // The model pointer is followed only in this branch, so a default-made summary with its null
    // model can still be printed.
    if (s.fitted > 0) {
        log.AddBlankLine();
        log.AddOutputLine("Over the fitted files (" + std::string(s.model->name) + " model):");
        log.AddOutputLine("     Estimate     n      Mean        SD    Median       Min       Max");
        for (const ModelSpread& e : s.estimates)
            PrintSpread(e.key, e.spread, 4, log);
        if (s.onBound > 0)
            log.AddOutputLine(std::to_string(s.onBound)
                              + " of the fits have a parameter on a "
                                "bound of the model; they are summarised there.");
    } else {
        log.AddOutputLine("No fit with a finite maximum to summarise.");
    }
    // Reached with or without fitted files, so a batch in which no fit had a finite maximum still
    // lists the causes.
    if (s.noFiniteMaximum.empty())
        return;
    log.AddBlankLine();
    log.AddOutputLine("Without a finite maximum (not summarised):");
    for (const ModelWithoutMaximum& m : s.noFiniteMaximum)
        log.AddOutputLine("  " + m.name + ": " + m.cause);
}
