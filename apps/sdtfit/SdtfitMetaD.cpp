/*
 * Turns each file into a MetaDFile holding a status, a message and perhaps a fit, then renders
 * that record as text, JSON or CSV, or pools the records into a summary. RunMetaD is the entry: it
 * checks the words, calls AnalyseMetaDFile for one file at a time and hands the result to a writer
 * and to a reporter that writes standard error and keeps the highest status. FiniteMaximum and
 * HasType2 decide for the JSON and CSV writers alike which values exist. A summary draws its
 * spreads only from files whose outcome is Finite.
 */
#include "apps/sdtfit/SdtfitMetaD.h"

#include "apps/sdtfit/Sdtfit.h"
#include "apps/sdtfit/SdtfitAnalysis.h"
#include "apps/sdtfit/SdtfitCompare.h"
#include "apps/sdtfit/SdtfitCsv.h"
#include "base/Failure.h"
#include "fit/GroupSummary.h"
#include "fit/MetaDPrime.h"
#include "rating/RatingDataFile.h"
#include "shell/KeptCopies.h"
#include "shell/TextEncoding.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view PadHint = "; --pad gives a finite estimate";

// One file read and fitted: how it ended, and the fit when there is one.
struct MetaDFile {
    std::string file;
    // Set as soon as the file has been read, so a file whose table cannot be fitted still shows
    // its title.
    std::optional<std::string> title;
    std::optional<int> count;
    int status = ExitReportComplete;
    std::string message; // the failure, as standard error shows it
    // Present only while status is ExitReportComplete. Having a fit does not mean having an
    // estimate: its outcome may still be infinite or undetermined.
    std::optional<MetaDFit> fit;
};

// Goes through reading, the count, the cells and the fit, and returns at the first stage that
// fails with whatever was learnt before it. Failures become a status and a message here, so one
// bad file does not stop a run over several.
MetaDFile AnalyseMetaDFile(const std::string& file, bool pad)
{
    MetaDFile result;
    result.file = file;
    DataFileContents contents;
    try {
        contents = ReadRatingDataFile(ReadSavedFile(file));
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
    result.count = *contents.count;
    try {
        // Thrown inside the try on purpose: the handler below gives an unsuitable number of
        // categories the same status and message form as a Failure from the fit.
        if (const std::string problem = MetaDCategoryProblem(*contents.count); !problem.empty())
            throw Failure(problem);
        MetaDInput input;
        input.pad = pad;
        // A returned value describes a cell that could not be used, and its text becomes the
        // message. Without one, input holds the counts and goes on to the fit.
        if (const auto invalid = ReadMetaDCounts(contents.cells, *contents.count, input)) {
            result.status = ExitRunFailed;
            result.message = std::string(invalid->message);
            return result;
        }
        result.fit = FitMetaDPrime(input);
    } catch (const Failure& failure) {
        result.status = ExitRunFailed;
        result.message = FailureBoxText(failure.what());
    } catch (const std::bad_alloc&) {
        // Running out of memory during the fit counts against this file alone, and the caller goes
        // on to the next.
        result.status = ExitRunFailed;
        result.message = FailureBoxText(OutOfMemoryMessage);
    }
    return result;
}

// The line for standard error when a complete report has no finite estimate.
std::optional<std::string> NoFiniteWarning(const MetaDFile& f)
{
    // A file without a fit has its failure in message already, so it gets no second line.
    if (!f.fit)
        return std::nullopt;
    switch (f.fit->outcome) {
    case MetaDOutcome::Finite:
        return std::nullopt;
    case MetaDOutcome::Type1Infinite:
    case MetaDOutcome::AtInfinity:
        // The hint is left out when the fit was padded, since advising --pad again would be no
        // help.
        return "no finite maximum: " + f.fit->cause
               + (f.fit->padding == 0 ? std::string(PadHint) : std::string());
    case MetaDOutcome::Undetermined:
        break;
    }
    return "no estimate: " + f.fit->cause;
}

// Has three answers: true for a finite maximum, false for one at infinity, and nothing when the
// fit could not tell. The writers show the last as null or an empty field, not as false.
std::optional<bool> FiniteMaximum(const MetaDFit& fit)
{
    switch (fit.outcome) {
    case MetaDOutcome::Finite:
        return true;
    case MetaDOutcome::Type1Infinite:
    case MetaDOutcome::AtInfinity:
        return false;
    case MetaDOutcome::Undetermined:
        break;
    }
    return std::nullopt;
}

// Guards meta-d', M-ratio, M-diff, meta-c, the criteria, the log-likelihood and the type 2 curves.
// Under any outcome but Finite the writers leave these out, whatever numbers the fit holds.
bool HasType2(const MetaDFit& fit)
{
    return fit.outcome == MetaDOutcome::Finite;
}

std::string_view KindWord(const ProfileEnd& end)
{
    switch (end.kind) {
    case ProfileEnd::Kind::Found:
        return "found";
    case ProfileEnd::Kind::Unbounded:
        return "unbounded";
    case ProfileEnd::Kind::Undetermined:
        break;
    }
    return "undetermined";
}

// Writes the estimate and, for each end of its interval, a value and a word for its kind. An end
// has a number only when it was found. An unbounded end is a null value with kind "unbounded", and
// a missing interval makes both null, so a reader can tell the two apart.
Json EstimateJson(std::optional<double> estimate, const std::optional<ProfileInterval>& interval)
{
    Json j { { "estimate", JsonNumber(estimate) } };
    auto end = [&](const char* key, const char* kindKey, const ProfileEnd* e) {
        j[key] = e && e->kind == ProfileEnd::Kind::Found ? JsonNumber(e->value) : Json(nullptr);
        j[kindKey] = e ? Json(KindWord(*e)) : Json(nullptr);
    };
    end("profile_lower", "profile_lower_kind", interval ? &interval->lower : nullptr);
    end("profile_upper", "profile_upper_kind", interval ? &interval->upper : nullptr);
    return j;
}

Json RocJson(const Type2Roc& roc)
{
    auto points = [](const std::vector<Type2RocPoint>& list) {
        Json a = Json::array();
        for (const Type2RocPoint& p : list)
            a.push_back({ { "false_alarm_rate", JsonNumber(p.falseAlarm) },
                          { "hit_rate", JsonNumber(p.hit) } });
        return a;
    };
    return { { "observed", points(roc.observed) }, { "fitted", points(roc.fitted) } };
}

// Builds the document in the order of the assignments, because ordered_json keeps keys as they
// were inserted. Moving a line here moves a key in the output.
std::string MetaDJson(const MetaDFile& f)
{
    Json doc;
    doc["program"] = "metad";
    // dump() as called here throws on a string that is not valid UTF-8, so the name and the title
    // are decoded before they enter the document.
    doc["file"] = DecodeTextLine(f.file);
    doc["title"] = f.title ? Json(DecodeTextLine(*f.title)) : Json(nullptr);
    doc["count"] = f.count ? Json(*f.count) : Json(nullptr);
    doc["status"] = StatusWord(f.status);
    doc["exit_status"] = f.status;
    doc["error"] = f.message.empty() ? Json(nullptr) : Json(f.message);
    // The document of a failed file ends after "error". The later keys are absent, not null, so a
    // reader has to look at "status" first.
    if (!f.fit)
        return doc.dump() + '\n';
    const MetaDFit& fit = *f.fit;
    doc["levels"] = fit.levels;
    doc["padding"] = fit.padding;
    Json deleted = Json::array();
    for (int j : fit.deletedCategories)
        deleted.push_back(j);
    doc["deleted_categories"] = deleted;
    doc["hit_rate"] = JsonNumber(fit.hitRate);
    doc["false_alarm_rate"] = JsonNumber(fit.falseAlarmRate);
    // d' and c are withheld only when the type 1 estimate itself is infinite. With AtInfinity or
    // Undetermined they are still written, although meta-d' is null.
    const bool type1 = fit.outcome != MetaDOutcome::Type1Infinite;
    doc["d_prime"] = type1 ? JsonNumber(fit.dPrime) : Json(nullptr);
    doc["c"] = type1 ? JsonNumber(fit.criterion) : Json(nullptr);
    const std::optional<bool> finite = FiniteMaximum(fit);
    doc["finite_maximum"] = finite ? Json(*finite) : Json(nullptr);
    doc["finite_maximum_cause"] = fit.outcome == MetaDOutcome::Finite ? Json(nullptr)
                                                                      : Json(fit.cause);
    const bool estimated = HasType2(fit);
    // The argument is worked out before the test, so MDiff() is called even when its result is
    // then dropped for null.
    auto value = [&](double x) { return estimated ? JsonNumber(x) : Json(nullptr); };
    doc["meta_d"]
        = EstimateJson(estimated ? std::optional(fit.metaD) : std::nullopt, fit.metaDInterval);
    doc["m_ratio"]
        = EstimateJson(estimated ? std::optional(fit.MRatio()) : std::nullopt, fit.mRatioInterval);
    doc["m_diff"] = value(fit.MDiff());
    doc["meta_c"] = value(fit.metaC);
    Json criteria = Json::array();
    if (estimated)
        for (const MetaDCriterion& c : fit.criteria)
            criteria.push_back(
                { { "below", c.below }, { "above", c.above }, { "value", JsonNumber(c.value) } });
    doc["criteria"] = criteria;
    doc["log_likelihood"] = value(fit.logLikelihood);
    doc["parameters"] = estimated ? Json(fit.parameters) : Json(nullptr);
    doc["iterations"] = fit.iterations;
    if (estimated)
        doc["type2_roc"]
            = { { "noise", RocJson(fit.rocNoise) }, { "signal", RocJson(fit.rocSignal) } };
    else
        doc["type2_roc"] = nullptr;
    return doc.dump() + '\n';
}

// An empty field means that there is no interval or that the end is undetermined. An infinite end
// is spelt out as "-Inf" or "Inf", so it cannot be mistaken for a missing one.
std::string ProfileField(const std::optional<ProfileInterval>& interval, bool upper)
{
    if (!interval)
        return {};
    const ProfileEnd& end = upper ? interval->upper : interval->lower;
    if (end.kind == ProfileEnd::Kind::Undetermined)
        return {};
    if (std::isinf(end.value))
        return end.value < 0 ? "-Inf" : "Inf";
    return CsvNumber(end.value);
}

// Names 22 columns in the order in which MetaDCsvRow pushes its 22 fields. Nothing checks this, so
// a column added or moved in one place has to follow in the other.
constexpr std::string_view MetaDCsvHeader
    = "file,title,status,count,levels,padding,hit_rate,false_alarm_rate,d_prime,c,"
      "finite_maximum,meta_d,meta_d_profile_lower,meta_d_profile_upper,m_ratio,"
      "m_ratio_profile_lower,m_ratio_profile_upper,m_diff,meta_c,log_likelihood,parameters,"
      "message\n";

// Pushes one field for every column, empty where there is no value, so the rows of failed files
// keep the same width as the others.
std::string MetaDCsvRow(const MetaDFile& f)
{
    std::vector<std::string> fields;
    fields.push_back(CsvText(DecodeTextLine(f.file)));
    fields.push_back(f.title ? CsvText(DecodeTextLine(*f.title)) : std::string());
    fields.emplace_back(StatusWord(f.status));
    fields.push_back(f.count ? std::to_string(*f.count) : std::string());
    const MetaDFit* fit = f.fit ? &*f.fit : nullptr;
    const bool type1 = fit && fit->outcome != MetaDOutcome::Type1Infinite;
    const bool estimated = fit && HasType2(*fit);
    // The number is evaluated before the call, whatever present says. That is why each use below
    // repeats its condition in the argument: without it a failed file would read through a null
    // fit.
    auto number = [](bool present, double x) { return present ? CsvNumber(x) : std::string(); };
    fields.push_back(fit ? std::to_string(fit->levels) : std::string());
    fields.push_back(number(fit != nullptr, fit ? fit->padding : 0));
    fields.push_back(number(fit != nullptr, fit ? fit->hitRate : 0));
    fields.push_back(number(fit != nullptr, fit ? fit->falseAlarmRate : 0));
    fields.push_back(number(type1, type1 ? fit->dPrime : 0));
    fields.push_back(number(type1, type1 ? fit->criterion : 0));
    const std::optional<bool> finite = fit ? FiniteMaximum(*fit) : std::nullopt;
    fields.emplace_back(finite ? (*finite ? "true" : "false") : "");
    fields.push_back(number(estimated, estimated ? fit->metaD : 0));
    fields.push_back(estimated ? ProfileField(fit->metaDInterval, false) : std::string());
    fields.push_back(estimated ? ProfileField(fit->metaDInterval, true) : std::string());
    fields.push_back(number(estimated, estimated ? fit->MRatio() : 0));
    fields.push_back(estimated ? ProfileField(fit->mRatioInterval, false) : std::string());
    fields.push_back(estimated ? ProfileField(fit->mRatioInterval, true) : std::string());
    fields.push_back(number(estimated, estimated ? fit->MDiff() : 0));
    fields.push_back(number(estimated, estimated ? fit->metaC : 0));
    fields.push_back(number(estimated, estimated ? fit->logLikelihood : 0));
    fields.push_back(estimated ? std::to_string(fit->parameters) : std::string());
    // One column serves both cases: the failure if there was one, otherwise the warning about a
    // missing finite estimate, otherwise nothing.
    std::string message = f.message;
    if (message.empty())
        message = NoFiniteWarning(f).value_or("");
    fields.push_back(CsvText(message));
    std::string row;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            row += ',';
        row += fields[i];
    }
    return row + '\n';
}

// The spread of the estimates over the files with a finite estimate.
struct MetaDSummary {
    // Every file falls into exactly one of the last three counts, so fitted + failed +
    // noFiniteEstimate equals files.
    int files = 0, fitted = 0, failed = 0, noFiniteEstimate = 0;
    std::optional<Spread> dPrime, metaD, mRatio, mDiff;
};

// Sorts the files into the counts and gathers four values from each fitted one. Of 5 files, with 1
// unreadable and 1 whose maximum is at infinity, fitted is 3 and each list holds 3 values.
MetaDSummary Summarise(const std::vector<MetaDFile>& files)
{
    MetaDSummary s;
    std::vector<double> d, meta, ratio, diff;
    for (const MetaDFile& f : files) {
        ++s.files;
        if (!f.fit) {
            ++s.failed;
            continue;
        }
        // Undetermined outcomes are counted here together with the infinite ones.
        if (f.fit->outcome != MetaDOutcome::Finite) {
            ++s.noFiniteEstimate;
            continue;
        }
        ++s.fitted;
        d.push_back(f.fit->dPrime);
        meta.push_back(f.fit->metaD);
        ratio.push_back(f.fit->MRatio());
        diff.push_back(f.fit->MDiff());
    }
    s.dPrime = MakeSpread(d);
    s.metaD = MakeSpread(meta);
    s.mRatio = MakeSpread(ratio);
    s.mDiff = MakeSpread(diff);
    return s;
}

// Ties a statistic's key for JSON and CSV and its label for the text table to its spread, so that
// the three summary writers share one list and one order.
struct NamedSpread {
    const char* key;
    const char* label;
    const std::optional<Spread>* spread;
};

// The entries point into s and copy nothing, so s has to outlive the array. Passing a temporary
// summary would leave the pointers dangling.
std::array<NamedSpread, 4> Spreads(const MetaDSummary& s)
{
    return { { { "d_prime", "d'", &s.dPrime },
               { "meta_d", "meta-d'", &s.metaD },
               { "m_ratio", "M-ratio", &s.mRatio },
               { "m_diff", "M-diff", &s.mDiff } } };
}

void PrintSummary(const MetaDSummary& s, bool pad, OutputLog& log)
{
    const char sep = log.DecimalSeparator();
    log.AddOutputLine("Files: " + std::to_string(s.files) + "; fitted: " + std::to_string(s.fitted)
                      + "; failed: " + std::to_string(s.failed)
                      + "; no finite estimate: " + std::to_string(s.noFiniteEstimate));
    // Leaves before the table, whose loop reads every spread without testing it. That is sound
    // only when at least one file was fitted.
    if (s.fitted == 0) {
        log.AddOutputLine("No finite estimate to summarise.");
        return;
    }
    log.AddBlankLine();
    log.AddOutputLine(std::string("Over the fitted files (meta-d' by maximum likelihood")
                      + (pad ? ", cells padded with 1/(2N)" : "") + "):");
    log.AddOutputLine("     Estimate     n      Mean        SD    Median       Min       Max");
    for (const NamedSpread& n : Spreads(s)) {
        // The first star follows the pointer into the summary, the second opens the optional.
        const Spread& x = **n.spread;
        // The widths 13, 6 and 10 match the heading above, so a change to one needs the same
        // change to the other.
        log.AddOutputLine(PadLeft(n.label, 13) + PadLeft(std::to_string(x.count), 6)
                          + FixedColumn(x.mean, 10, 3, sep)
                          + FixedColumn(x.standardDeviation, 10, 3, sep)
                          + FixedColumn(x.median, 10, 3, sep) + FixedColumn(x.minimum, 10, 3, sep)
                          + FixedColumn(x.maximum, 10, 3, sep));
    }
}

std::string SummaryJson(const MetaDSummary& s, bool pad)
{
    Json doc;
    doc["program"] = "metad";
    doc["padded"] = pad;
    doc["files"] = s.files;
    doc["fitted"] = s.fitted;
    doc["failed"] = s.failed;
    doc["no_finite_estimate"] = s.noFiniteEstimate;
    Json estimates = Json::object();
    for (const NamedSpread& n : Spreads(s)) {
        // A statistic without a spread is left out. With no fitted file "estimates" may thus be an
        // empty object, but the key is still there.
        if (!*n.spread)
            continue;
        estimates[n.key] = SpreadJson(**n.spread);
    }
    doc["estimates"] = estimates;
    return doc.dump() + '\n';
}

std::string SummaryCsv(const MetaDSummary& s, bool pad)
{
    std::string csv = "statistic,value\n";
    // Writes key and value without quoting, which suits the fixed words and whole numbers passed
    // below but not free text.
    auto line = [&](const std::string& key, const std::string& value) {
        csv += key + ',' + value + '\n';
    };
    line("padded", pad ? "true" : "false");
    line("files", std::to_string(s.files));
    line("fitted", std::to_string(s.fitted));
    line("failed", std::to_string(s.failed));
    line("no_finite_estimate", std::to_string(s.noFiniteEstimate));
    for (const NamedSpread& n : Spreads(s)) {
        if (!*n.spread)
            continue;
        csv += SpreadCsvLines(n.key, **n.spread);
    }
    return csv;
}

} // namespace

int RunMetaD(std::span<const std::string_view> args, std::string_view usage, std::ostream& out,
             std::ostream& err, char decimalSeparator)
{
    CLI::App app("sdtfit metad", "sdtfit metad");
    // With no arguments this removes CLI11's built-in help flag, so that -h and --help can be an
    // ordinary flag, answered below with this program's own usage text.
    app.set_help_flag();
    bool help = false, pad = false;
    std::vector<std::string> files;
    app.add_flag("-h,--help", help);
    app.add_option("FILE", files);
    CLI::Option* padFlag = app.add_flag("--pad", pad);
    CLI::Option* json = app.add_flag("--json");
    CLI::Option* csv = app.add_flag("--csv");
    CLI::Option* summary = app.add_flag("--summary");
    // Giving both makes the parse throw, and the message goes out through wrong().
    json->excludes(csv);
    auto wrong = [&](const std::string& problem) {
        err << usage << "sdtfit: " << problem << "\n"
            << "Run 'sdtfit --help' for more.\n";
        return ExitNoAnalysis;
    };
    if (std::optional<std::string> problem = FlagGivenValue(args))
        return wrong(*problem);
    // CLI11 takes the words last first.
    std::vector<std::string> words(args.rbegin(), args.rend());
    try {
        app.parse(words);
    } catch (const CLI::ParseError& error) {
        return wrong(error.what());
    }
    // Help is answered before the checks on files and repeated flags, so it works without a FILE.
    if (help) {
        out << usage << "Run 'sdtfit --help' for more.\n";
        return ExitReportComplete;
    }
    for (const CLI::Option* flag : { padFlag, json, csv, summary })
        if (flag->count() > 1)
            return wrong(flag->get_name() + " is given more than once");
    if (files.empty())
        return wrong("FILE is missing");
    if (files.size() > 1 && !*json && !*csv && !*summary)
        return wrong("several files need --json, --csv or --summary");

    int status = ExitReportComplete;
    // Writes at most one line for a file and raises the status of the run. A warning leaves the
    // status alone. With results 0, 2 and 1 the run ends with 2.
    auto report = [&](const MetaDFile& f) {
        if (f.status != ExitReportComplete)
            err << "sdtfit: " << f.file << ": " << f.message << '\n';
        else if (const auto warning = NoFiniteWarning(f))
            err << "sdtfit: " << f.file << ": " << *warning << '\n';
        status = std::max(status, f.status);
    };

    // Nothing goes to out until the last file has been analysed, while the lines on standard error
    // appear file by file.
    if (*summary) {
        std::vector<MetaDFile> analysed;
        for (const std::string& file : files) {
            analysed.push_back(AnalyseMetaDFile(file, pad));
            report(analysed.back());
        }
        const MetaDSummary s = Summarise(analysed);
        if (*json) {
            out << SummaryJson(s, pad);
        } else if (*csv) {
            out << SummaryCsv(s, pad);
        } else {
            StreamOutputLog log(out);
            log.SetDecimalSeparator(decimalSeparator);
            PrintSummary(s, pad, log);
        }
        out.flush();
        return status;
    }
    // Each file is written before the next is read, so a long run gives results as it goes. It
    // stops early once the output stream has failed.
    if (*json || *csv) {
        if (*csv)
            out << MetaDCsvHeader;
        for (const std::string& file : files) {
            const MetaDFile f = AnalyseMetaDFile(file, pad);
            out << (*csv ? MetaDCsvRow(f) : MetaDJson(f));
            report(f);
            if (!out)
                break;
        }
        out.flush();
        return status;
    }
    // Exactly one file is left here, as several without a format were refused above.
    const MetaDFile f = AnalyseMetaDFile(files.front(), pad);
    // A fit implies a title, since AnalyseMetaDFile sets the title first, so it can be read
    // without a test. A failed file writes nothing to out.
    if (f.fit) {
        StreamOutputLog log(out);
        log.SetDecimalSeparator(decimalSeparator);
        PrintMetaDReport(*f.title, *f.fit, log);
    }
    out.flush();
    report(f);
    return status;
}
