#include "apps/sdtfit/Sdtfit.h"

#include "analyses/Analyses.h"
#include "apps/sdtfit/ProgressBar.h"
#include "apps/sdtfit/SdtfitAnalysis.h"
#include "apps/sdtfit/SdtfitCompare.h"
#include "apps/sdtfit/SdtfitCsv.h"
#include "apps/sdtfit/SdtfitJson.h"
#include "apps/sdtfit/SdtfitMetaD.h"
#include "apps/sdtfit/SdtfitModels.h"
#include "apps/sdtfit/SdtfitTrials.h"
#include "base/Concurrently.h"
#include "base/Failure.h"
#include "fit/Bootstrap.h"
#include "fit/FitDetails.h"
#include "fit/LikelihoodVerdict.h"
#include "shell/DecimalSeparator.h"
#include "shell/TextEncoding.h"
#include "shell/TextFile.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <functional>
#include <future>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr std::string_view Usage
    = "usage: sdtfit rating FILE [--equal|--unequal]\n"
      "       sdtfit conditions FILE [--equal|--unequal]\n"
      "       sdtfit PROGRAM FILE [--equal|--unequal] --details "
      "[--bootstrap N [--seed S]]\n"
      "       sdtfit PROGRAM FILE... [--equal|--unequal] --json|--csv "
      "[--bootstrap N [--seed S]]\n"
      "       sdtfit PROGRAM FILE... [--equal|--unequal] --summary "
      "[--json|--csv]\n"
      "       sdtfit compare PROGRAM FILE FILE... [--equal|--unequal] "
      "[--json|--csv] [--pairs]\n"
      "       sdtfit compare rating FILE FILE... --model MODEL "
      "[--json|--csv] [--pairs]\n"
      "       sdtfit rating FILE... --model MODEL "
      "[--details|--json|--csv|--summary]\n"
      "       sdtfit rating FILE... --models [--json|--csv]\n"
      "       sdtfit metad FILE... [--pad] [--json|--csv|--summary]\n"
      "       sdtfit PROGRAM --trials FILE --stimulus COL --signal VALUE\n"
      "              (--rating COL [--levels A,B,..] | --response COL --yes VALUE)\n"
      "              [--condition COL] [--by COL[,COL]] [any output option]\n"
      "       sdtfit PROGRAM --trials FILE [mapping] --write-tables DIR\n"
      "       sdtfit compare PROGRAM --trials FILE [mapping] --compare-by COL\n"
      "       sdtfit --help | --version\n";

constexpr std::string_view Help
    = "\n"
      "Fits the Gaussian signal-detection model to data files by maximum likelihood and\n"
      "prints the report. PROGRAM is\n"
      "  rating        rating-scale data: K ordered categories of noise and signal counts\n"
      "  conditions    M independent yes/no conditions that share one signal distribution\n"
      "\n"
      "The model is the equal-variance model when the file carries the marker, otherwise\n"
      "the unequal-variance model. A FILE of - is standard input (once at most).\n"
      "\n"
      "options:\n"
      "  --equal       fit the equal-variance model whatever the file says\n"
      "  --unequal     fit the unequal-variance model whatever the file says\n"
      "  --details     after the report, a Details section: standard errors and 95% Wald\n"
      "                intervals of every estimate, 95% profile-likelihood intervals of\n"
      "                mu, sigma, d(e), d(a) and A(z), the log-likelihood at its maximum\n"
      "                with AIC and BIC, p-values of the statistics, the\n"
      "                likelihood-ratio test of equal variance, observed and expected\n"
      "                frequencies with Pearson residuals, and the covariance and\n"
      "                information matrices\n"
      "  --json        instead of the report, one JSON document per file, each on one line,\n"
      "                with every number of the fit and its details\n"
      "  --csv         instead of the report, a header line (the same for both programs)\n"
      "                and one summary row per file: estimates with standard errors, Wald\n"
      "                and profile intervals, log-likelihood, AIC, BIC and the statistics\n"
      "  --summary     instead of the reports, one summary of all the files: how many\n"
      "                were fitted, failed, did not converge or have no finite maximum;\n"
      "                mean, SD, median and range of mu (d'), sigma, d(a) and A(z); the\n"
      "                inverse-variance weighted mean of d(a) with Cochran's Q, its p-value\n"
      "                and I2 (are the participants alike?); as text, or with --json or --csv.\n"
      "                With --model MODEL every file is fitted with that model and the\n"
      "                summary gives n, mean, SD, median and range of each of its\n"
      "                parameters and derived estimates; files without a finite maximum\n"
      "                are counted and named, not averaged\n"
      "  -h, --help    show this help\n"
      "  --bootstrap N with --details, --json or --csv, a parametric bootstrap of the\n"
      "                maximum: N tables drawn from the fit and fitted again on both\n"
      "                cores, with percentile and BCa 95% intervals of mu, sigma, d(a)\n"
      "                and A(z) and the count of tables without a finite maximum\n"
      "  --seed S      the bootstrap's seed (20261216 when not given): the same seed gives\n"
      "                the same intervals\n"
      "  --version     show the version of sdtfit\n"
      "  --model MODEL the model of a rating table: ev (equal variance, as --equal), uv\n"
      "                (unequal variance, as --unequal), or one of the other models,\n"
      "                whose fit replaces the report: estimates with standard errors,\n"
      "                95% Wald and profile-likelihood intervals, criteria, the\n"
      "                log-likelihood with AIC and BIC, expected frequencies\n"
      "  --models      fit every model of a rating table and compare them: log-likelihood,\n"
      "                parameters, AIC, dAIC, Akaike weights, BIC and the likelihood-ratio\n"
      "                tests of the nested pairs; one table per file\n"
      "\n"
      "The models of a rating table (categories 1 = surest noise to K = surest signal):\n"
      "  ev         equal-variance Gaussian: noise N(0, 1), signal N(d', 1)\n"
      "  uv         unequal-variance Gaussian (binormal): signal N(mu, sigma^2)\n"
      "  dpsd       dual-process: a signal trial is recollected with probability R and\n"
      "             rated in the top category, otherwise familiarity N(d', 1); the\n"
      "             usual rival of uv for recognition memory\n"
      "  mixture    contaminated binormal: signal alpha N(mu, 1) + (1 - alpha) N(0, 1),\n"
      "             with area A; a proper curve for mu >= 0, finite on many tables\n"
      "             where uv is not\n"
      "  2ht        two high-threshold: detection Do of signal and Dn of noise, guessing\n"
      "             rates g_k otherwise; a straight ROC\n"
      "  2ht-equal  the same with one detection rate D = Do = Dn\n"
      "A maximum on a bound of a model (R = 0, alpha = 1, a guessing rate of 1) is\n"
      "reported on the bound. AIC = -2 logL + 2k and BIC = -2 logL + k ln(trials): the\n"
      "lower, the better the balance of fit and parameters; a dAIC below 2 is no real\n"
      "difference, above 10 strong evidence against the model. The nested pairs ev/uv,\n"
      "ev/dpsd (R = 0), ev/mixture (alpha = 1) and 2ht-equal/2ht are tested by G2; on a\n"
      "bound (R = 0, alpha = 1) G2 follows a 50:50 mixture of chi-square on 0 and 1\n"
      "degree of freedom, and p is half the chi-square-1 p-value.\n"
      "\n"
      "sdtfit compare PROGRAM FILE FILE... fits each file, then all of them with one\n"
      "operating characteristic (one mu and sigma, or one d'), each keeping its own\n"
      "criteria, and tests one curve against a curve per file: G2 = 2 (sum of the\n"
      "separate maxima - joint maximum), chi-square on 2 (n - 1) degrees of freedom\n"
      "(n - 1 under equal variance). For every pair of files it gives the difference\n"
      "of A(z), d(a) and mu with its standard error, 95% interval and z-test p-value.\n"
      "The files must be independent samples: the same cases read twice need a model\n"
      "of their correlation, which this does not fit. A file that fails is named and\n"
      "left out. Text, or with --json or --csv. Of more than 50 files the pairs are\n"
      "written only with --pairs (their number grows with the square of the files).\n"
      "With --model MODEL (rating) the tables are compared under any model of a rating\n"
      "table: each table's parameters with standard errors, the joint fit with the\n"
      "model's parameters shared and each table its own criteria, G2 on (n - 1) p\n"
      "degrees of freedom for p parameters, and per pair the difference of every\n"
      "parameter and derived estimate (the areas) with its z-test.\n"
      "\n"
      "sdtfit metad FILE... reads rating files of 2N categories as confidence ratings:\n"
      "categories 1..N are the response \"noise\" at confidence N down to 1, N+1..2N the\n"
      "response \"signal\" at confidence 1 up to N. It gives d' and c of the table split at\n"
      "its middle, then meta-d' (the d' that explains the confidence ratings) by maximum\n"
      "likelihood, M-ratio = meta-d'/d', M-diff = meta-d' - d', the confidence criteria\n"
      "and 95% profile-likelihood intervals of meta-d' and the M-ratio. --pad adds 1/(2N)\n"
      "to every cell first, which gives a finite estimate where empty cells would not.\n"
      "An odd number of categories is refused. One file as text; several need --json,\n"
      "--csv or --summary.\n"
      "\n"
      "Several files need --json or --csv. A file that fails never stops the others; its\n"
      "message goes to standard error and into its row or document.\n"
      "\n"
      "With --details, --json or --csv, a fit whose likelihood keeps rising towards\n"
      "infinite parameters (an empty cell can do it) has no finite maximum and its\n"
      "estimates estimate nothing; standard error gets one line\n"
      "  sdtfit: FILE: no finite maximum: CAUSE\n"
      "and the exit status stays 0: the report is complete.\n"
      "\n"
      "A report that stops in its arithmetic (\"Floating point division by zero.\" on a\n"
      "row with every count at one end, a hit rate of 1) keeps its lines; with\n"
      "--details, --json or --csv the table's likelihood is then maximised on its own\n"
      "and its verdict follows: the maximum with standard errors and intervals, or no\n"
      "finite maximum and the empty cells that cause it. The exit status stays 1.\n"
      "\n"
      "Trial files: sdtfit PROGRAM --trials FILE counts a CSV or TSV file with one row\n"
      "per trial (as PsychoPy, jsPsych or OpenSesame write them; header row, quoting,\n"
      "UTF-8 or Windows-1252) into tables, then does with them all it does with data\n"
      "files: the report (one per table, each under a line naming its group),\n"
      "--details, --json and --csv (the grouping columns first), --summary, compare.\n"
      "  --trials FILE      the trial file (- is standard input); comma, tab or\n"
      "                     semicolon between fields, told from the header\n"
      "  --stimulus COL     the column of the stimulus, --signal VALUE its level on\n"
      "                     signal trials; the other level is noise (--noise VALUE names\n"
      "                     it when the column has more, and rows with others are left out)\n"
      "  --rating COL       the rating: categories 1..K from its levels, numbers in\n"
      "                     ascending order (the highest: most sure of signal), or as\n"
      "                     given with --levels a,b,c\n"
      "  --response COL     a yes/no response instead, --yes VALUE its yes level (--no\n"
      "                     VALUE as --noise); rating gets the categories no and yes\n"
      "  --condition COL    conditions: one per level, sorted (or in --levels order)\n"
      "  --by COL[,COL]     one table per participant (and session, ...)\n"
      "  --compare-by COL   compare: the tables of COL's levels, per --by group\n"
      "  --write-tables DIR save each table as a data file (DIR/p01.rating.in) and\n"
      "                     stop: the programs load them\n"
      "A row with an empty, NA, NaN, nan or None value in a column used is skipped and\n"
      "counted; a row that cannot be used (too few fields, a value outside the levels)\n"
      "is left out and named on standard error by its line and column, and the exit\n"
      "status is then at least 1. A large file shows a bar on a terminal; Ctrl+C stops\n"
      "the counting (exit status 130) and nothing is written.\n"
      "\n"
      "exit status:\n"
      "  0  every report is complete\n"
      "  1  a run ended with a failure (the report so far was printed)\n"
      "  2  no analysis: wrong usage, a file that cannot be read, or a count that is not\n"
      "     an integer\n"
      "  With several files, the highest status of any of them.\n"
      "\n"
      "examples:\n"
      "  sdtfit rating examples/rating-example.in\n"
      "  sdtfit conditions examples/conditions-example.in --equal --details\n"
      "  sdtfit rating data/*.in --csv > summary.csv\n"
      "  sdtfit rating data/*.in --unequal --summary\n"
      "  cat data/p01.in | sdtfit rating -\n"
      "  sdtfit compare rating reader1.in reader2.in\n"
      "  sdtfit compare rating reader1.in reader2.in --model dpsd\n"
      "  sdtfit rating data/*.in --summary --model mixture\n"
      "  sdtfit metad confidence.in --pad\n"
      "  sdtfit rating examples/rating-example.in --models\n"
      "  sdtfit rating examples/rating-example.in --model dpsd\n"
      "  sdtfit rating --trials examples/trials-example.csv --stimulus target_present\n"
      "         --signal 1 --rating confidence.response --by participant --summary\n"
      "  sdtfit conditions --trials exp.csv --stimulus stim_type --signal signal\n"
      "         --response response --yes j --condition contrast --by subject --csv\n";

constexpr std::string_view CountMessage = "Number of tables must be an integer";

// A batch of at least this many files shows its progress on a terminal.
constexpr std::int64_t ProgressMinimumFiles = 50;

enum class OutputMode { Report, Details, Json, Csv };

struct Options {
    bool help = false;
    bool version = false;
    const AnalysisKind* kind = nullptr;
    std::vector<std::string> files;
    std::optional<bool> equal; // set by --equal / --unequal
    OutputMode mode = OutputMode::Report;
    bool summary = false; // --summary: one summary of all the files
    int bootstrap = 0; // --bootstrap N: replicates of a parametric bootstrap, with the details
    std::uint64_t seed = DefaultBootstrapSeed; // --seed S
    std::ostream* progress = nullptr; // where the bootstrap's bar goes: a terminal's stderr
    TrialOptions trials; // --trials FILE and its mapping
    std::optional<TrialMapping> mapping; // the mapping, when --trials is given
    const RatingModel* model = nullptr; // --model beyond ev and uv
    bool models = false; // --models
    const RatingModel* summaryModel = nullptr; // --summary --model: any model
    bool gaussianModelNamed = false; // --model ev or uv: the details point to finite models
};

// The options, or the reason they are wrong.
struct ParsedOptions {
    std::optional<Options> options;
    std::string problem;
};

ParsedOptions ParseOptions(std::span<const std::string_view> args)
{
    if (std::optional<std::string> problem = FlagGivenValue(args))
        return { std::nullopt, std::move(*problem) };
    CLI::App app("sdtfit", "sdtfit");
    app.set_help_flag();
    Options options;
    std::string programName;
    app.add_flag("-h,--help", options.help);
    app.add_flag("--version", options.version);
    app.add_option("PROGRAM", programName);
    app.add_option("FILE", options.files);
    CLI::Option* equal = app.add_flag("--equal");
    CLI::Option* unequal = app.add_flag("--unequal");
    CLI::Option* details = app.add_flag("--details");
    CLI::Option* json = app.add_flag("--json");
    CLI::Option* csv = app.add_flag("--csv");
    CLI::Option* summary = app.add_flag("--summary", options.summary);
    CLI::Option* bootstrap = app.add_option("--bootstrap", options.bootstrap);
    CLI::Option* seed = app.add_option("--seed", options.seed);
    std::string modelKey;
    CLI::Option* model = app.add_option("--model", modelKey);
    CLI::Option* models = app.add_flag("--models", options.models);
    model->excludes(equal)->excludes(unequal)->excludes(models);
    models->excludes(equal)->excludes(unequal)->excludes(details)->excludes(bootstrap);
    bootstrap->check(CLI::Range(1, 1000000));
    summary->excludes(bootstrap);
    seed->needs(bootstrap);
    summary->excludes(details);
    AddTrialOptions(app, options.trials);
    equal->excludes(unequal);
    details->excludes(json)->excludes(csv);
    json->excludes(csv);

    // CLI11 takes the words last first.
    std::vector<std::string> words(args.rbegin(), args.rend());
    try {
        app.parse(words);
    } catch (const CLI::ParseError& error) {
        return { std::nullopt, error.what() };
    }
    if (options.help || options.version)
        return { options, {} };
    for (const CLI::Option* flag : { equal, unequal, details, json, csv, summary, model, models }) {
        if (flag->count() > 1)
            return { std::nullopt, flag->get_name() + " is given more than once" };
    }
    if (programName.empty())
        return { std::nullopt, "PROGRAM and FILE are missing" };
    options.kind = FindAnalysisKind(programName);
    if (!options.kind)
        return { std::nullopt, "PROGRAM is rating or conditions, not " + programName };
    const bool trials = !options.trials.file.empty();
    if (trials) {
        if (!options.files.empty())
            return { std::nullopt,
                     "--trials FILE takes the place of data files, not " + options.files.front() };
        TrialMappingResult mapping = MakeTrialMapping(*options.kind, options.trials);
        if (!mapping.mapping)
            return { std::nullopt, mapping.problem };
        options.mapping = std::move(mapping.mapping);
        if (!options.trials.writeTables.empty()
            && (*summary || *details || *json || *csv || *bootstrap))
            return { std::nullopt, "--write-tables writes the tables only: no --summary, "
                                   "--details, --json, --csv or --bootstrap with it" };
    } else if (options.trials.AnyMapping()) {
        return { std::nullopt, "--stimulus, --rating and the other mapping options need "
                               "--trials FILE" };
    }
    if (options.files.empty() && !trials)
        return { std::nullopt, "FILE is missing" };
    if (std::count(options.files.begin(), options.files.end(), StandardInputName) > 1)
        return { std::nullopt, "- (standard input) can be given only once" };
    if (*equal || *unequal)
        options.equal = static_cast<bool>(*equal);
    if (*model || *models) {
        if (options.kind->name != "rating")
            return { std::nullopt, "--model and --models are for rating tables" };
        if (trials)
            return { std::nullopt, "--model and --models read data files, not --trials FILE "
                                   "(--write-tables DIR saves its tables as data files)" };
        if (*summary && *models)
            return { std::nullopt, "--summary takes one model (--model MODEL), not --models" };
    }
    if (*model) {
        const RatingModel* chosen = FindRatingModel(modelKey);
        if (!chosen)
            return { std::nullopt,
                     "--model is " + std::string(RatingModelKeys()) + ", not " + modelKey };
        // The summary of one model fits every model, ev and uv too, by the same search.
        if (*summary)
            options.summaryModel = chosen;
        // The Gaussian models keep their own report and details.
        else if (chosen->key == "ev" || chosen->key == "uv") {
            options.equal = chosen->key == "ev";
            options.gaussianModelNamed = true;
        } else if (*bootstrap)
            return { std::nullopt, "--bootstrap is for the Gaussian models" };
        else
            options.model = chosen;
    }
    if (*bootstrap && !*details && !*json && !*csv)
        return { std::nullopt, "--bootstrap needs --details, --json or --csv" };
    if (*details)
        options.mode = OutputMode::Details;
    else if (*json)
        options.mode = OutputMode::Json;
    else if (*csv)
        options.mode = OutputMode::Csv;
    if (!trials && options.files.size() > 1 && !options.summary && !options.models && !options.model
        && options.mode != OutputMode::Json && options.mode != OutputMode::Csv)
        return { std::nullopt, "several files need --json or --csv" };
    return { options, {} };
}

void PrintError(std::ostream& err, std::string_view file, std::string_view message)
{
    err << "sdtfit: " << file << ": " << message << '\n';
}

// The parametric bootstrap of a finite maximum, both cores at work; on a terminal a bar on
// standard error shows the replicates done.
void AddBootstrap(const Options& options, const AnalysisKind& kind, FitDetails& details)
{
    BootstrapControl control;
    std::future<void> work = std::async(std::launch::async, [&] {
        SetBootstrap(details, kind.cellTable(details), options.bootstrap, options.seed, control);
    });
    std::size_t drawn = 0;
    while (work.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        if (!options.progress)
            continue;
        const auto done = static_cast<std::size_t>(control.done.load());
        const std::size_t filled = done * 40 / static_cast<std::size_t>(options.bootstrap);
        std::string line = "sdtfit: bootstrap [" + std::string(filled, '#')
                           + std::string(40 - filled, '.') + "] " + std::to_string(done) + "/"
                           + std::to_string(options.bootstrap);
        *options.progress << '\r' << line << std::flush;
        drawn = line.size();
    }
    if (drawn > 0)
        *options.progress << '\r' << std::string(drawn, ' ') << '\r' << std::flush;
    work.get();
}

// Reads one file, runs its report into the log and, when the report is complete and details
// are wanted, works out the details of the Run's fit. Every failure is caught and described.
FileAnalysis AnalyseContents(const Options& options, const std::string& file,
                             const DataFileContents& contents, OutputLog& report, bool wantDetails);

FileAnalysis AnalyseFile(const Options& options, const std::string& file, OutputLog& report,
                         bool wantDetails)
{
    const AnalysisKind& kind = *options.kind;
    DataFileContents contents;
    try {
        contents = kind.readDataFile(ReadDataInput(file));
    } catch (const Failure& failure) {
        FileAnalysis analysis;
        analysis.program = kind.name;
        analysis.file = file;
        analysis.status = ExitNoAnalysis;
        analysis.message = FailureBoxText(failure.what());
        return analysis;
    }
    return AnalyseContents(options, file, contents, report, wantDetails);
}

// Runs the report of a table read from a file (or counted from a trial file) into the log and,
// when the report is complete and details are wanted, works out the details of the Run's fit.
FileAnalysis AnalyseContents(const Options& options, const std::string& file,
                             const DataFileContents& contents, OutputLog& report, bool wantDetails)
{
    const AnalysisKind& kind = *options.kind;
    FileAnalysis analysis;
    analysis.program = kind.name;
    analysis.file = file;
    analysis.title = contents.title;
    if (!contents.count) {
        analysis.status = ExitNoAnalysis;
        analysis.message = CountMessage;
        return analysis;
    }
    analysis.count = *contents.count;

    const bool equal = options.equal.value_or(contents.equalMarker && *contents.count >= 1);
    analysis.unequal = !equal;
    try {
        AnalysisRun run = kind.run({ contents.title, *contents.count, contents.cells, equal },
                                   report, wantDetails);
        if (run.invalidCell) {
            analysis.status = ExitRunFailed;
            analysis.message = run.invalidCell->message;
            return analysis;
        }
        if (!run.note.empty())
            analysis.note = std::move(run.note);
        analysis.details = std::move(run.details);
    } catch (const FailureWithVerdict& failure) {
        // The report's lines stay as they are; the details go on from the likelihood.
        analysis.status = ExitRunFailed;
        analysis.message = FailureBoxText(failure.what());
        analysis.details = failure.Details();
        if (options.mode == OutputMode::Details)
            PrintFitDetails(*analysis.details, report);
        return analysis;
    } catch (const Failure& failure) {
        analysis.status = ExitRunFailed;
        analysis.message = FailureBoxText(failure.what());
        return analysis;
    } catch (const std::bad_alloc&) {
        analysis.status = ExitRunFailed;
        analysis.message = FailureBoxText(OutOfMemoryMessage);
        return analysis;
    }
    if (analysis.details && options.bootstrap > 0)
        AddBootstrap(options, kind, *analysis.details);
    if (options.mode == OutputMode::Details && analysis.details)
        PrintFitDetails(*analysis.details, report);
    analysis.status = ExitReportComplete;
    return analysis;
}

// Produces the analysis of the i-th file or table, its report into the log.
using Analyse = std::function<FileAnalysis(std::size_t index, OutputLog& report, bool details)>;

void ReportError(std::ostream& err, const FileAnalysis& analysis)
{
    if (analysis.status != ExitReportComplete)
        PrintError(err, AnalysisName(analysis), analysis.message);
    else if (const auto warning = NoFiniteMaximumWarning(analysis))
        PrintError(err, AnalysisName(analysis), *warning);
}

int RunReport(const Options& options, const Analyse& analyse, std::ostream& out, std::ostream& err,
              char decimalSeparator)
{
    const bool details = options.mode == OutputMode::Details;
    StreamOutputLog report(out);
    report.SetDecimalSeparator(decimalSeparator);
    const FileAnalysis analysis = analyse(0, report, details);
    // Asked for by model, details without a finite maximum name the models that have one (stdin
    // has been read by then, so only a named file).
    if (details && options.gaussianModelNamed && analysis.details
        && analysis.details->likelihood.maximum == MaximumOutcome::AtInfinity
        && options.files.size() == 1 && options.files.front() != StandardInputName)
        PrintFiniteModelsOfFile(options.files.front(), out, decimalSeparator);
    out.flush();
    ReportError(err, analysis);
    return analysis.status;
}

// A batch of files or tables, one JSON document or CSV row each; a table's group columns lead
// the CSV's row.
int RunBatch(const Options& options, std::size_t count, const Analyse& analyse,
             const std::vector<std::string>& groupColumns, std::ostream& out, std::ostream& err,
             bool progressOnTerminal)
{
    const bool csv = options.mode == OutputMode::Csv;
    if (csv) {
        for (const std::string& column : groupColumns)
            out << CsvText(DecodeTextLine(column)) << ',';
        out << CsvHeader(options.bootstrap > 0);
    }
    ProgressBar progress(err, static_cast<std::int64_t>(count), progressOnTerminal,
                         ProgressMinimumFiles, { "", 0, " files" });
    int status = ExitReportComplete;
    progress.Update(0);
    // The files or tables are analysed on every core, a few ahead of the one being written; the
    // rows come out in their order.
    const std::size_t threads = std::max(1u, std::thread::hardware_concurrency());
    OrderedResults<FileAnalysis> analyses(
        count,
        [&analyse](std::size_t i) {
            // The report that is run here is not shown, so none of its lines is formatted.
            // JSON and CSV numbers always use ".".
            DiscardingOutputLog report;
            return analyse(i, report, true);
        },
        threads, 4 * threads);
    for (std::size_t i = 0; i < count; ++i) {
        const FileAnalysis analysis = analyses.Take(i);
        if (csv) {
            for (const auto& [column, value] : analysis.group)
                out << CsvText(value) << ',';
            out << CsvRow(analysis, options.bootstrap > 0);
        } else {
            WriteAnalysisJsonLine(analysis, out);
        }
        if (analysis.status != ExitReportComplete || NoFiniteMaximumWarning(analysis)) {
            // A row with no finite maximum is complete; the estimates in it estimate nothing.
            progress.Clear();
            ReportError(err, analysis);
        }
        status = std::max(status, analysis.status);
        progress.Update(static_cast<std::int64_t>(i + 1));
        // Where the output went, nothing more can go: the caller says why.
        if (!out)
            break;
    }
    progress.Clear();
    out.flush();
    return status;
}

// sdtfit PROGRAM --trials FILE [mapping]: the trial file counted into tables, then whatever the
// options ask of them, as of data files. Rows that could not be used make the status at least 1.
int RunTrials(const Options& options, std::ostream& out, std::ostream& err, char decimalSeparator,
              bool progressOnTerminal)
{
    const AnalysisKind& kind = *options.kind;
    const std::string& file = options.trials.file;
    const TrialTablesRead read
        = ReadTrialTables(kind, file, *options.mapping, err, progressOnTerminal);
    if (read.cancelled)
        return ExitInterrupted;
    if (!read.message.empty())
        return ExitNoAnalysis;
    const int floor = read.rowsLeftOut ? ExitRunFailed : ExitReportComplete;
    if (!options.trials.writeTables.empty())
        return std::max(
            floor, WriteTrialTables(kind, read.tables, file, options.trials.writeTables, out, err));
    const Analyse analyse = [&](std::size_t i, OutputLog& report, bool details) {
        const TrialTable& table = read.tables[i];
        FileAnalysis analysis = AnalyseContents(options, file, table.contents, report, details);
        for (std::size_t k = 0; k < read.byColumns.size() && k < table.groupValues.size(); ++k)
            analysis.group.emplace_back(read.byColumns[k], table.groupValues[k]);
        return analysis;
    };
    const std::size_t count = read.tables.size();
    if (options.summary)
        return std::max(
            floor, RunSummary({ kind, count,
                                [&](std::size_t i) {
                                    DiscardingOutputLog report;
                                    return analyse(i, report, true);
                                },
                                options.mode == OutputMode::Json, options.mode == OutputMode::Csv },
                              out, err, decimalSeparator));
    if (options.mode == OutputMode::Json || options.mode == OutputMode::Csv)
        return std::max(
            floor, RunBatch(options, count, analyse, read.byColumns, out, err, progressOnTerminal));
    // One report after another, each under a line that names its group.
    int status = floor;
    for (std::size_t i = 0; i < count; ++i) {
        if (count > 1) {
            if (i > 0)
                out << '\n';
            const TrialTable& table = read.tables[i];
            out << "=== " << table.label << " (" << table.trials
                << (table.trials == 1 ? " trial" : " trials") << ") ===\n";
        }
        status = std::max(status, RunReport(
                                      options,
                                      [&](std::size_t, OutputLog& report, bool details) {
                                          return analyse(i, report, details);
                                      },
                                      out, err, decimalSeparator));
        if (!out)
            break;
    }
    return status;
}

} // namespace

std::optional<std::string> FlagGivenValue(std::span<const std::string_view> args)
{
    for (std::string_view word : args) {
        if (word == "--")
            break;
        const std::size_t equals = word.find('=');
        // The options that take a number may have it after "=".
        if (word.starts_with("--bootstrap=") || word.starts_with("--seed=")
            || word.starts_with("--model=") || IsTrialValueOption(word))
            continue;
        if (word.starts_with("-") && equals != std::string_view::npos)
            return std::string(word.substr(0, equals)) + " takes no value: " + std::string(word);
    }
    return std::nullopt;
}

std::string_view SdtfitVersion()
{
    return SDTFIT_VERSION; // the project's version, from CMakeLists.txt
}

std::string ReadDataInput(const std::string& file)
{
    if (file != StandardInputName)
        return ReadWholeFile(file);
    // Read to the end as a file would be, and within the same limit. The standard library's
    // file buffer throws when reading fails (standard input a directory, or closed: sdtfit
    // rating - < /); its code is the operating system's error number.
    std::string bytes;
    std::streambuf& in = *std::cin.rdbuf();
    char block[1 << 16];
    try {
        for (;;) {
            const std::streamsize got = in.sgetn(block, sizeof block);
            if (got <= 0)
                break;
            if (bytes.size() + static_cast<std::size_t>(got) > MaxReadFileBytes)
                throw Failure(std::string(OutOfMemoryMessage));
            bytes.append(block, static_cast<std::size_t>(got));
        }
    } catch (const std::ios_base::failure& failure) {
        const int errorNumber = failure.code().category() == std::system_category()
                                        || failure.code().category() == std::generic_category()
                                    ? failure.code().value()
                                    : EIO;
        throw Failure(IoFailureMessage(errorNumber));
    } catch (const std::bad_alloc&) {
        throw Failure(std::string(OutOfMemoryMessage));
    }
    return bytes;
}

char LocaleDecimalSeparator()
{
    const std::lconv* conventions = std::localeconv();
    const char* point = conventions ? conventions->decimal_point : nullptr;
    return ReportDecimalSeparator(point ? point : "");
}

FileAnalysis AnalyseDataFile(const AnalysisKind& kind, const std::string& file,
                             std::optional<bool> equal)
{
    Options options;
    options.kind = &kind;
    options.equal = equal;
    options.mode = OutputMode::Json;
    DiscardingOutputLog report;
    return AnalyseFile(options, file, report, true);
}

int RunSdtfit(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
              char decimalSeparator, bool progressOnTerminal)
{
    if (!args.empty() && args.front() == "compare")
        return RunCompare(args.subspan(1), Usage, out, err, decimalSeparator);
    if (!args.empty() && args.front() == "metad")
        return RunMetaD(args.subspan(1), Usage, out, err, decimalSeparator);
    const ParsedOptions parsed = ParseOptions(args);
    if (!parsed.options) {
        err << Usage << "sdtfit: " << parsed.problem << "\n"
            << "Run 'sdtfit --help' for more.\n";
        return ExitNoAnalysis;
    }
    Options options = *parsed.options;
    // A batch shows its files on the bar, not each file's bootstrap tables.
    if (progressOnTerminal && options.files.size() == 1 && !options.mapping)
        options.progress = &err;
    if (options.help) {
        out << Usage << Help;
        return ExitReportComplete;
    }
    if (options.version) {
        out << "sdtfit " << SdtfitVersion() << '\n';
        return ExitReportComplete;
    }
    if (options.summaryModel) {
        ModelsRequest request;
        request.model = options.summaryModel;
        request.files = options.files;
        request.format = options.mode == OutputMode::Json  ? ModelsFormat::Json
                         : options.mode == OutputMode::Csv ? ModelsFormat::Csv
                                                           : ModelsFormat::Text;
        return RunRatingModelSummary(request, out, err, decimalSeparator);
    }
    if (options.model || options.models) {
        ModelsRequest request;
        request.model = options.model;
        request.files = options.files;
        request.format = options.mode == OutputMode::Json  ? ModelsFormat::Json
                         : options.mode == OutputMode::Csv ? ModelsFormat::Csv
                                                           : ModelsFormat::Text;
        return RunRatingModels(request, out, err, decimalSeparator);
    }
    if (options.mapping)
        return RunTrials(options, out, err, decimalSeparator, progressOnTerminal);
    const Analyse analyseFile = [&](std::size_t i, OutputLog& report, bool details) {
        return AnalyseFile(options, options.files[i], report, details);
    };
    if (options.summary)
        return RunSummary({ *options.kind, options.files.size(),
                            [&](std::size_t i) {
                                return AnalyseDataFile(*options.kind, options.files[i],
                                                       options.equal);
                            },
                            options.mode == OutputMode::Json, options.mode == OutputMode::Csv },
                          out, err, decimalSeparator);
    if (options.mode == OutputMode::Json || options.mode == OutputMode::Csv)
        return RunBatch(options, options.files.size(), analyseFile, {}, out, err,
                        progressOnTerminal);
    return RunReport(options, analyseFile, out, err, decimalSeparator);
}
