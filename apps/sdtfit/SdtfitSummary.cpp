/*
 * Fits a batch of files one after another and reports how their estimates spread over the group,
 * as JSON, CSV or text. RunSummary drives it: it gathers one optional set of fit details per file,
 * sends failures and warnings to the error stream as it goes, and writes the report only after the
 * last file. The group is summarised as a whole and, when the files mix models, once more per
 * model. The JSON and CSV writers walk the same list of named spreads, which keeps their keys and
 * order in step.
 */
#include "apps/sdtfit/SdtfitAnalysis.h"
#include "apps/sdtfit/SdtfitCompare.h"
#include "apps/sdtfit/SdtfitCsv.h"
#include "fit/GroupSummary.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

// Each quantity's spread under its key: mu, sigma, d_a, az.
struct NamedSpread {
    const char* key;
    // Points into the GroupSummary given to Spreads, so it must not outlive that summary. The
    // optional it points to may be empty.
    const std::optional<Spread>* spread;
};

// The order here is the order of the quantities in both JSON and CSV. A further quantity also
// needs the array's size raised.
std::array<NamedSpread, 4> Spreads(const GroupSummary& s)
{
    return { { { "mu", &s.mu }, { "sigma", &s.sigma }, { "d_a", &s.dA }, { "az", &s.az } } };
}

// The estimates of one model's fits: their spreads, the weighted mean of d(a) and the fits
// without a standard error.
void AddEstimatesJson(const GroupSummary& s, Json& doc)
{
    // Made an object explicitly: a default Json is null, and would be written as null when no
    // quantity has a spread.
    Json estimates = Json::object();
    for (const NamedSpread& n : Spreads(s)) {
        // The first * reaches the optional, the second its value. A quantity without a spread has
        // its key left out.
        if (!*n.spread)
            continue;
        estimates[n.key] = SpreadJson(**n.spread);
    }
    doc["estimates"] = estimates;
    if (s.weightedDA) {
        const WeightedMean& w = *s.weightedDA;
        doc["weighted_d_a"] = { { "n", w.count },
                                { "mean", JsonNumber(w.mean) },
                                { "se", JsonNumber(w.standardError) },
                                { "q", JsonNumber(w.q) },
                                { "df", w.degreesOfFreedom },
                                { "p", JsonNumber(w.qPValue) },
                                { "i_squared", JsonNumber(w.iSquared) } };
    } else {
        // Unlike a missing spread, a missing weighted mean keeps its key, with null as the value.
        doc["weighted_d_a"] = nullptr;
    }
    doc["without_standard_error"] = s.withoutStandardError;
}

// A batch of mixed models has "model": "mixed", no estimates of its own and "by_model", one
// object per model with its counts and estimates.
std::string SummaryJson(std::string_view program, const GroupSummary& s,
                        std::span<const GroupSummary> byModel)
{
    Json doc;
    doc["program"] = program;
    // Mixed is tested first, so the unequal flag has no say in a mixed batch.
    doc["model"] = s.mixedModels ? "mixed" : s.unequal ? "unequal" : "equal";
    doc["mixed_models"] = s.mixedModels;
    doc["files"] = s.files;
    doc["fitted"] = s.fitted;
    doc["failed"] = s.failed;
    doc["not_converged"] = s.notConverged;
    doc["no_finite_maximum"] = s.noFiniteMaximum;
    if (!s.mixedModels) {
        AddEstimatesJson(s, doc);
        return doc.dump() + '\n';
    }
    Json models = Json::array();
    for (const GroupSummary& m : byModel) {
        // Failed files are counted only at the top level: their entry in the fits is empty, with
        // no details to assign them to a model.
        Json model;
        model["model"] = m.unequal ? "unequal" : "equal";
        model["fitted"] = m.fitted;
        model["not_converged"] = m.notConverged;
        model["no_finite_maximum"] = m.noFiniteMaximum;
        AddEstimatesJson(m, model);
        models.push_back(std::move(model));
    }
    doc["by_model"] = std::move(models);
    return doc.dump() + '\n';
}

// Two columns, a statistic's key and its value: one line each, in the JSON's order. A batch of
// mixed models has model "mixed" and each model's lines with its name before the key
// ("equal_mu_mean").
std::string SummaryCsv(const GroupSummary& s, std::span<const GroupSummary> byModel)
{
    std::string csv = "statistic,value\n";
    // Key and value are written without quoting, so neither may contain a comma or a line break.
    auto line = [&](const std::string& key, const std::string& value) {
        csv += key + ',' + value + '\n';
    };
    auto estimates = [&](const GroupSummary& m, const std::string& prefix) {
        for (const NamedSpread& n : Spreads(m)) {
            if (!*n.spread)
                continue;
            // Appended as it stands, with no newline added, because the helper's text already
            // consists of whole lines.
            csv += SpreadCsvLines(prefix + n.key, **n.spread);
        }
        // Without a weighted mean these lines are simply absent, where the JSON has null.
        if (m.weightedDA) {
            const WeightedMean& w = *m.weightedDA;
            line(prefix + "weighted_d_a_n", std::to_string(w.count));
            line(prefix + "weighted_d_a_mean", CsvNumber(w.mean));
            line(prefix + "weighted_d_a_se", CsvNumber(w.standardError));
            line(prefix + "q", CsvNumber(w.q));
            line(prefix + "q_df", std::to_string(w.degreesOfFreedom));
            line(prefix + "q_p", CsvNumber(w.qPValue));
            line(prefix + "i_squared", CsvNumber(w.iSquared));
        }
    };
    line("model", s.mixedModels ? "mixed" : s.unequal ? "unequal" : "equal");
    line("mixed_models", s.mixedModels ? "true" : "false");
    line("files", std::to_string(s.files));
    line("fitted", std::to_string(s.fitted));
    line("failed", std::to_string(s.failed));
    line("not_converged", std::to_string(s.notConverged));
    line("no_finite_maximum", std::to_string(s.noFiniteMaximum));
    if (!s.mixedModels) {
        estimates(s, "");
        return csv;
    }
    for (const GroupSummary& m : byModel) {
        const std::string prefix = m.unequal ? "unequal_" : "equal_";
        line(prefix + "fitted", std::to_string(m.fitted));
        line(prefix + "not_converged", std::to_string(m.notConverged));
        line(prefix + "no_finite_maximum", std::to_string(m.noFiniteMaximum));
        estimates(m, prefix);
    }
    return csv;
}

} // namespace

// Runs request.analyse for each index below request.count, then writes one report even if some
// files failed.
int RunSummary(const SummaryRequest& request, std::ostream& out, std::ostream& err,
               char decimalSeparator)
{
    int status = ExitReportComplete;
    std::vector<std::optional<FitDetails>> fits;
    fits.reserve(request.count);
    for (std::size_t i = 0; i < request.count; ++i) {
        // Without --equal or --unequal each file is fitted as its marker says.
        FileAnalysis analysis = request.analyse(i);
        // The highest status seen is kept, so a file that fits cannot hide the failure of an
        // earlier one.
        status = std::max(status, analysis.status);
        if (analysis.status != ExitReportComplete)
            err << "sdtfit: " << AnalysisName(analysis) << ": " << analysis.message << '\n';
        else if (const auto warning = NoFiniteMaximumWarning(analysis))
            err << "sdtfit: " << AnalysisName(analysis) << ": " << *warning << '\n';
        // Done after the messages, which still read the analysis before its details are moved
        // away. A failed file adds an empty entry, so fits has one entry per file.
        fits.push_back(analysis.status == ExitReportComplete ? std::move(analysis.details)
                                                             : std::nullopt);
    }
    const GroupSummary summary = SummariseGroup(fits);
    const std::vector<GroupSummary> byModel = summary.mixedModels ? SummariseByModel(fits)
                                                                  : std::vector<GroupSummary> {};
    // JSON wins if both flags are set. Only the text report uses decimalSeparator.
    if (request.json) {
        out << SummaryJson(request.kind.name, summary, byModel);
    } else if (request.csv) {
        out << SummaryCsv(summary, byModel);
    } else {
        StreamOutputLog log(out);
        log.SetDecimalSeparator(decimalSeparator);
        PrintGroupSummary(summary, log, byModel);
    }
    out.flush();
    return status;
}
