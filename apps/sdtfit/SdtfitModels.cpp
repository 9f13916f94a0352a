/*
 * Reads rating tables, fits one model or compares them all, and writes the result as text, JSON or
 * CSV, or as a summary of one model over many files. RunRatingModels and RunRatingModelSummary
 * share a pattern: ReadModelsFile gives a ModelsFile, the fit may lower its status to a failure,
 * one line at most goes to standard error, and the highest status is returned. The JSON and CSV
 * helpers only format; which of their values exist depends on the outcome of the fit.
 * PrintFiniteModelsOfFile is a separate entry that reads a file and prints its text.
 */
#include "apps/sdtfit/SdtfitModels.h"

#include "apps/sdtfit/Sdtfit.h"
#include "apps/sdtfit/SdtfitAnalysis.h"
#include "apps/sdtfit/SdtfitCompare.h"
#include "apps/sdtfit/SdtfitCsv.h"
#include "base/Failure.h"
#include "fit/FitDetails.h"
#include "fit/GroupSummary.h"
#include "fit/MetaDPrime.h"
#include "fit/ModelComparison.h"
#include "fit/ModelTableComparison.h"
#include "rating/RatingDataFile.h"
#include "shell/TextEncoding.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

using Json = nlohmann::ordered_json;

// One file read into its counts, or the reason it could not be.
struct ModelsFile {
    std::string file;
    std::optional<std::string> title;
    int status = ExitReportComplete;
    std::string message;
    // Holds the counts only when reading ended with ExitReportComplete. After a failure it is
    // still default-made and must not be fitted.
    RatingCounts table;
};

// Fills in the record stage by stage and returns at the first failure. An unreadable file or a
// count that is not an integer gives ExitNoAnalysis; cells that make no usable table give
// ExitRunFailed, with the title already known.
ModelsFile ReadModelsFile(const std::string& file)
{
    ModelsFile result;
    result.file = file;
    DataFileContents contents;
    try {
        contents = ReadRatingDataFile(ReadDataInput(file));
    } catch (const Failure& failure) {
        result.status = ExitNoAnalysis;
        result.message = FailureBoxText(failure.what());
        return result;
    }
    result.title = contents.title;
    if (!contents.count) {
        result.status = ExitNoAnalysis;
        result.message = "Number of tables must be an integer";
        return result;
    }
    RatingCountsRead read = RatingCountsOfContents(contents);
    if (!read.counts) {
        result.status = ExitRunFailed;
        result.message = std::move(read.message);
        return result;
    }
    result.table = std::move(*read.counts);
    return result;
}

// Null stands for a missing interval and for an undetermined end as well as for an open one, so
// this output does not tell them apart.
Json ProfileEndJson(const std::optional<ProfileInterval>& profile, bool lower)
{
    if (!profile)
        return nullptr;
    const ProfileEnd& end = lower ? profile->lower : profile->upper;
    if (end.kind == ProfileEnd::Kind::Undetermined)
        return nullptr;
    return JsonNumber(end.value); // an end at infinity is null: the interval is open on that side
}

// The words go into both the JSON and the CSV, so changing one changes both formats.
std::string_view OutcomeWord(ModelFitOutcome outcome)
{
    switch (outcome) {
    case ModelFitOutcome::Finite:
        return "finite";
    case ModelFitOutcome::AtInfinity:
        return "no finite maximum";
    case ModelFitOutcome::Undetermined:
        break;
    }
    return "not fitted";
}

// The name is passed in because criteria are numbered by the caller, while parameters bring their
// own key.
Json EstimateJson(const ModelEstimate& e, std::string_view name)
{
    Json j;
    j["name"] = name;
    j["value"] = JsonNumber(e.value);
    j["se"] = JsonNumber(e.standardError);
    // The Wald interval is the value plus and minus WaldZ95 standard errors. Without a standard
    // error both ends are null, but the value is still written.
    j["wald_lower"] = e.standardError ? JsonNumber(e.value - WaldZ95 * *e.standardError) : nullptr;
    j["wald_upper"] = e.standardError ? JsonNumber(e.value + WaldZ95 * *e.standardError) : nullptr;
    j["profile_lower"] = ProfileEndJson(e.profile, true);
    j["profile_upper"] = ProfileEndJson(e.profile, false);
    j["on_bound"] = e.onBoundary;
    return j;
}

// The keys depend on the outcome. A finite fit has all but "cause", a fit at infinity has "cause"
// and null for AIC and BIC, and one that was not fitted stops after "parameters".
Json FitJson(const RatingModelFit& fit)
{
    Json j;
    j["model"] = fit.model->key;
    j["outcome"] = OutcomeWord(fit.outcome);
    if (fit.outcome != ModelFitOutcome::Finite)
        j["cause"] = fit.problem;
    j["parameters"] = fit.parameters;
    // Returns before the likelihood and the estimates, so no number from an unfinished fit is
    // shown as a result.
    if (fit.outcome == ModelFitOutcome::Undetermined)
        return j;
    j["log_likelihood"] = fit.logLikelihood;
    const double k = fit.parameters;
    // AIC is -2 log L + 2k and BIC is -2 log L + k ln(trials). With log L = -100, k = 5 and 100
    // trials they are 210 and about 223.03. Both need an attained maximum, hence null at infinity.
    j["aic"] = fit.outcome == ModelFitOutcome::Finite ? Json(-2 * fit.logLikelihood + 2 * k)
                                                      : nullptr;
    j["bic"] = fit.outcome == ModelFitOutcome::Finite
                   ? Json(-2 * fit.logLikelihood + k * std::log(fit.trials))
                   : nullptr;
    Json estimates = Json::array();
    for (const ModelEstimate& e : fit.estimates)
        estimates.push_back(EstimateJson(e, e.key));
    j["estimates"] = estimates;
    Json criteria = Json::array();
    // Numbers the criteria from 1, so the first is "c1", or "g1" when the model states its
    // criteria as rates.
    for (std::size_t i = 0; i < fit.criterionEstimates.size(); ++i)
        criteria.push_back(
            EstimateJson(fit.criterionEstimates[i],
                         (fit.model->criteriaAreRates ? "g" : "c") + std::to_string(i + 1)));
    j["criteria"] = criteria;
    return j;
}

// Makes the part of the document that every file has, whether or not it could be fitted. The
// caller appends the keys of the fit or the comparison.
Json FileJson(const ModelsFile& f)
{
    Json j;
    j["program"] = "rating";
    // The name goes in as given. Bytes in it that are not UTF-8 are dealt with by WriteJsonLine.
    j["file"] = f.file;
    j["title"] = f.title ? Json(DecodeTextLine(*f.title)) : nullptr;
    j["status"] = StatusWord(f.status);
    if (f.status != ExitReportComplete)
        j["message"] = f.message;
    return j;
}

// The leading fields of a file's CSV rows: its name, its title (not UTF-8: read as Windows-1252,
// as every JSON and CSV output reads it) and its status.
std::string CsvFileFields(const ModelsFile& f)
{
    return CsvText(f.file) + "," + CsvText(DecodeTextLine(f.title.value_or(""))) + ","
           + CsvText(StatusWord(f.status));
}

// Gives the six fields of one estimate, each with its comma in front, so that they can be appended
// to any row. No estimate gives six commas, which are six empty fields, and the columns after it
// stay in place.
std::string CsvEstimateFields(const ModelEstimate* e)
{
    if (!e)
        return ",,,,,,";
    auto end = [&](bool lower) -> std::optional<double> {
        if (!e->profile)
            return std::nullopt;
        const ProfileEnd& x = lower ? e->profile->lower : e->profile->upper;
        if (x.kind == ProfileEnd::Kind::Undetermined)
            return std::nullopt;
        return x.value;
    };
    const std::optional<double> se = e->standardError;
    // The order is value, standard error, Wald lower and upper, profile lower and upper, the same
    // as CsvModelHeader names them.
    return "," + CsvNumber(e->value) + "," + CsvNumber(se) + ","
           + CsvNumber(se ? std::optional<double>(e->value - WaldZ95 * *se) : std::nullopt) + ","
           + CsvNumber(se ? std::optional<double>(e->value + WaldZ95 * *se) : std::nullopt) + ","
           + CsvNumber(end(true)) + "," + CsvNumber(end(false));
}

// Writes 9 fixed columns and then 6 for each parameter and each derived estimate. A model with 2
// parameters and 1 derived estimate has 9 + 18 = 27 columns.
std::string CsvModelHeader(const RatingModel& model)
{
    std::string line = "file,title,status,model,outcome,log_likelihood,parameters,aic,bic";
    std::vector<std::string_view> names;
    for (const ModelParameter& p : model.parameters)
        names.push_back(p.key);
    // Derived estimates come after the parameters. CsvModelRow fills the columns from
    // fit->estimates by position, so that list has to be in the same order.
    for (const DerivedEstimate& d : model.derived)
        names.push_back(d.key);
    for (std::string_view name : names) {
        const std::string n(name);
        line += "," + CsvText(n) + "," + CsvText("se_" + n) + "," + CsvText(n + "_wald_lower") + ","
                + CsvText(n + "_wald_upper") + "," + CsvText(n + "_profile_lower") + ","
                + CsvText(n + "_profile_upper");
    }
    return line + "\n";
}

// The model is passed apart from the fit because a file that failed has no fit, and its row still
// needs the key and the right number of columns.
std::string CsvModelRow(const ModelsFile& f, const RatingModel& model, const RatingModelFit* fit)
{
    std::string line = CsvFileFields(f) + "," + CsvText(model.key) + ",";
    const std::size_t fields = model.parameters.size() + model.derived.size();
    if (!fit) {
        // Four commas separate five empty fields, outcome to bic; the comma before the first was
        // written with the model's key.
        line += ",,,,";
        for (std::size_t i = 0; i < fields; ++i)
            line += CsvEstimateFields(nullptr);
        return line + "\n";
    }
    const bool finite = fit->outcome == ModelFitOutcome::Finite;
    const double k = fit->parameters;
    line += CsvText(OutcomeWord(fit->outcome)) + ","
            + (fit->outcome == ModelFitOutcome::Undetermined ? "" : CsvNumber(fit->logLikelihood))
            + "," + std::to_string(fit->parameters) + ","
            + (finite ? CsvNumber(-2 * fit->logLikelihood + 2 * k) : "") + ","
            + (finite ? CsvNumber(-2 * fit->logLikelihood + k * std::log(fit->trials)) : "");
    // Only a finite fit shows its estimates here, whereas FitJson also lists those of a fit at
    // infinity. The test on the size leaves a column empty if the fit has fewer estimates than the
    // model names.
    for (std::size_t i = 0; i < fields; ++i)
        line += CsvEstimateFields(finite && i < fit->estimates.size() ? &fit->estimates[i]
                                                                      : nullptr);
    return line + "\n";
}

// file, title, status, model, outcome, log_likelihood, parameters, aic, delta_aic,
// akaike_weight, bic.
std::string CsvComparisonRow(const ModelsFile& f, const ModelComparisonRow& row)
{
    const RatingModelFit& fit = row.fit;
    return CsvFileFields(f) + "," + CsvText(fit.model->key) + ","
           + CsvText(OutcomeWord(fit.outcome)) + ","
           + (fit.outcome == ModelFitOutcome::Undetermined ? "" : CsvNumber(fit.logLikelihood))
           + "," + std::to_string(fit.parameters) + "," + CsvNumber(row.aic) + ","
           + CsvNumber(row.deltaAic) + "," + CsvNumber(row.weight) + "," + CsvNumber(row.bic)
           + "\n";
}

// Each model's object is that of FitJson with its AIC difference and weight added. The tests of
// nested pairs are a list of their own, since a test belongs to two models.
Json ComparisonJson(const ModelComparison& comparison)
{
    Json models = Json::array();
    for (const ModelComparisonRow& row : comparison.rows) {
        Json j = FitJson(row.fit);
        j["delta_aic"] = JsonNumber(row.deltaAic);
        j["akaike_weight"] = JsonNumber(row.weight);
        models.push_back(j);
    }
    Json tests = Json::array();
    for (const NestedModelTest& test : comparison.tests) {
        Json t;
        t["larger"] = test.larger->key;
        t["smaller"] = test.smaller->key;
        // Reads nests without a test, so the larger model of every pair has to say what it nests.
        t["restriction"] = test.larger->nests->restriction;
        t["g2"] = JsonNumber(test.statistic);
        t["p_value"] = JsonNumber(test.pValue);
        // A restriction on the edge of the parameter space halves the chi-square 1 tail: a g2 of
        // 2.71 has probability about 0.10 under chi-square 1 and about 0.05 under the mixture. The
        // text names the distribution so that a reader can interpret p_value.
        t["null_distribution"]
            = test.larger->nests->onBoundary
                  ? "50:50 mixture of chi-square 0 and 1"
                  : "chi-square " + std::to_string(test.larger->nests->degreesOfFreedom);
        tests.push_back(t);
    }
    Json j;
    j["models"] = models;
    j["tests"] = tests;
    return j;
}

// An indent of -1 keeps the document on one line. The replace handler puts U+FFFD for bytes that
// are not UTF-8, where the default would throw and end the run on an odd file name.
void WriteJsonLine(const Json& j, std::ostream& out)
{
    out << j.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
}

} // namespace

// Handles the files one after another, each read, fitted, reported and written before the next.
// With request.model set it fits that model; without it, it compares the models.
int RunRatingModels(const ModelsRequest& request, std::ostream& out, std::ostream& err,
                    char decimalSeparator)
{
    int status = ExitReportComplete;
    const bool csv = request.format == ModelsFormat::Csv;
    // The header goes out before any file is read, so it is there even if every file fails.
    if (csv)
        out << (request.model ? CsvModelHeader(*request.model)
                              : "file,title,status,model,outcome,log_likelihood,parameters,aic,"
                                "delta_aic,akaike_weight,bic\n");
    for (const std::string& file : request.files) {
        ModelsFile f = ReadModelsFile(file);
        std::optional<RatingModelFit> fit;
        std::optional<ModelComparison> comparison;
        if (f.status == ExitReportComplete) {
            try {
                // One model's details name the others' maxima where it has none, so the
                // comparison is fitted too when that may be needed.
                if (request.model) {
                    fit = FitRatingModel(*request.model, f.table);
                    // CSV has no place for the other models' maxima, so the extra fits are not
                    // made for it.
                    if (fit->outcome == ModelFitOutcome::AtInfinity && !csv)
                        comparison = CompareRatingModels(f.table);
                } else {
                    comparison = CompareRatingModels(f.table);
                }
            } catch (const std::bad_alloc&) {
                f.status = ExitRunFailed;
                f.message = FailureBoxText(OutOfMemoryMessage);
            }
            // One requested model that cannot be fitted fails the file. In a comparison such a
            // model only gets the outcome "not fitted" in its own row, and the file still counts
            // as complete.
            if (fit && fit->outcome == ModelFitOutcome::Undetermined) {
                f.status = ExitRunFailed;
                // The fit is kept beside the failure, so the text, JSON and CSV below can still
                // show its outcome.
                f.message = "The " + std::string(fit->model->name)
                            + " model cannot be fitted: " + fit->problem;
            }
        }
        if (f.status != ExitReportComplete)
            err << "sdtfit: " << file << ": " << f.message << '\n';
        else if (fit && fit->outcome == ModelFitOutcome::AtInfinity)
            err << "sdtfit: " << file << ": no finite maximum: " << fit->problem << '\n';
        status = std::max(status, f.status);

        switch (request.format) {
        case ModelsFormat::Text: {
            // Skips a file only when there is nothing to print. One with an undetermined fit goes
            // on to PrintModelFit.
            if (f.status != ExitReportComplete && !fit)
                break;
            StreamOutputLog log(out);
            log.SetDecimalSeparator(decimalSeparator);
            if (f.title)
                log.AddOutputLine(*f.title);
            log.AddBlankLine();
            // Without a fit the comparison must exist here: the status is complete and no model
            // was asked for. It can therefore be read without a test.
            if (fit)
                PrintModelFit(*fit, f.table, log, comparison ? &*comparison : nullptr);
            else
                PrintModelComparison(*comparison, log);
            break;
        }
        case ModelsFormat::Json: {
            Json j = FileJson(f);
            // The fit comes first because a fit at infinity may have a comparison beside it, which
            // only the text report uses. A file with neither adds no keys.
            const Json fitted = fit          ? FitJson(*fit)
                                : comparison ? ComparisonJson(*comparison)
                                             : Json::object();
            for (const auto& [key, value] : fitted.items())
                j[key] = value;
            WriteJsonLine(j, out);
            break;
        }
        case ModelsFormat::Csv:
            if (request.model) {
                out << CsvModelRow(f, *request.model, fit ? &*fit : nullptr);
            } else if (comparison) {
                for (const ModelComparisonRow& row : comparison->rows)
                    out << CsvComparisonRow(f, row);
            } else {
                // Eight commas give the eight empty fields from model to bic, so a failed file
                // keeps the 11 columns of the comparison header.
                out << CsvFileFields(f) << ",,,,,,,,\n";
            }
            break;
        }
        // The breaks above only leave the switch. This one ends the loop over the files once the
        // output can take no more.
        if (!out)
            break;
    }
    out.flush();
    return status;
}

// Needs request.model to be set, as it is read without a test. Unlike RunRatingModels it writes
// nothing to out until all files have been fitted.
int RunRatingModelSummary(const ModelsRequest& request, std::ostream& out, std::ostream& err,
                          char decimalSeparator)
{
    const RatingModel& model = *request.model;
    int status = ExitReportComplete;
    // Gets one entry per file in the order of request.files, empty for a failed one. The two lists
    // go to SummariseModelGroup together, so skipping a failed file would pair later fits with the
    // wrong names.
    std::vector<std::optional<RatingModelFit>> fits;
    for (const std::string& file : request.files) {
        ModelsFile f = ReadModelsFile(file);
        std::optional<RatingModelFit> fit;
        if (f.status == ExitReportComplete) {
            try {
                // The summary needs the estimates only: no profile intervals.
                fit = FitRatingModel(model, f.table, false);
            } catch (const std::bad_alloc&) {
                f.status = ExitRunFailed;
                f.message = FailureBoxText(OutOfMemoryMessage);
            }
            if (fit && fit->outcome == ModelFitOutcome::Undetermined) {
                f.status = ExitRunFailed;
                f.message
                    = "The " + std::string(model.name) + " model cannot be fitted: " + fit->problem;
            }
        }
        if (f.status != ExitReportComplete)
            err << "sdtfit: " << file << ": " << f.message << '\n';
        else if (fit->outcome == ModelFitOutcome::AtInfinity)
            err << "sdtfit: " << file << ": no finite maximum: " << fit->problem << '\n';
        status = std::max(status, f.status);
        fits.push_back(f.status == ExitReportComplete ? std::move(fit) : std::nullopt);
    }
    const ModelGroupSummary summary = SummariseModelGroup(model, fits, request.files);
    switch (request.format) {
    case ModelsFormat::Text: {
        StreamOutputLog log(out);
        log.SetDecimalSeparator(decimalSeparator);
        PrintModelGroupSummary(summary, log);
        break;
    }
    case ModelsFormat::Json: {
        Json doc;
        doc["program"] = "rating";
        doc["model"] = model.key;
        doc["files"] = summary.files;
        doc["fitted"] = summary.fitted;
        doc["failed"] = summary.failed;
        doc["no_finite_maximum"] = summary.noFiniteMaximum.size();
        doc["on_bound"] = summary.onBound;
        Json estimates = Json::object();
        for (const ModelSpread& e : summary.estimates) {
            // An estimate without a spread gets no key, so a reader should not expect every
            // parameter under "estimates".
            if (!e.spread)
                continue;
            estimates[std::string(e.key)] = SpreadJson(*e.spread);
        }
        doc["estimates"] = estimates;
        Json without = Json::array();
        for (const ModelWithoutMaximum& m : summary.noFiniteMaximum)
            without.push_back({ { "file", m.name }, { "cause", m.cause } });
        doc["without_finite_maximum"] = without;
        WriteJsonLine(doc, out);
        break;
    }
    case ModelsFormat::Csv: {
        out << "statistic,value\n";
        // Quotes the key but writes the value as it comes, so callers have to pass text values
        // through CsvText themselves, as the model's key and the file names are.
        auto line = [&](const std::string& key, const std::string& value) {
            out << CsvText(key) << ',' << value << '\n';
        };
        line("model", CsvText(model.key));
        line("files", std::to_string(summary.files));
        line("fitted", std::to_string(summary.fitted));
        line("failed", std::to_string(summary.failed));
        line("no_finite_maximum", std::to_string(summary.noFiniteMaximum.size()));
        line("on_bound", std::to_string(summary.onBound));
        for (const ModelSpread& e : summary.estimates) {
            if (!e.spread)
                continue;
            out << SpreadCsvLines(std::string(e.key), *e.spread);
        }
        // The same key is repeated, once per file, so these lines cannot be read into a table with
        // unique keys. The cause is given in the JSON only.
        for (const ModelWithoutMaximum& m : summary.noFiniteMaximum)
            line("no_finite_maximum_file", CsvText(m.name));
        break;
    }
    }
    out.flush();
    return status;
}

void PrintFiniteModelsOfFile(const std::string& file, std::ostream& out, char decimalSeparator)
{
    const ModelsFile f = ReadModelsFile(file);
    // Returns without a message or a status, so a caller that has to tell the user about an
    // unreadable file must do so itself.
    if (f.status != ExitReportComplete)
        return;
    StreamOutputLog log(out);
    log.SetDecimalSeparator(decimalSeparator);
    PrintFiniteModels(CompareRatingModels(f.table), log);
}
