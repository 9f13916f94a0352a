#include "apps/sdtfit/Sdtfit.h"

#include "analyses/Analyses.h"
#include "apps/sdtfit/ProgressBar.h"
#include "apps/sdtfit/SdtfitAnalysis.h"
#include "apps/sdtfit/SdtfitCompare.h"
#include "apps/sdtfit/SdtfitCsv.h"
#include "apps/sdtfit/SdtfitHelp.h"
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
#include "shell/KeptCopies.h"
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
    // rows come out in their order. This thread is one of the workers.
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    OrderedResults<FileAnalysis> analyses(
        count,
        [&analyse](std::size_t i) {
            // The report that is run here is not shown, so none of its lines is formatted.
            // JSON and CSV numbers always use ".".
            DiscardingOutputLog report;
            return analyse(i, report, true);
        },
        cores - 1, 4 * cores);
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
        return ReadSavedFile(file);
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
        return RunCompare(args.subspan(1), SdtfitUsage, out, err, decimalSeparator);
    if (!args.empty() && args.front() == "metad")
        return RunMetaD(args.subspan(1), SdtfitUsage, out, err, decimalSeparator);
    const ParsedOptions parsed = ParseOptions(args);
    if (!parsed.options) {
        err << SdtfitUsage << "sdtfit: " << parsed.problem << "\n"
            << "Run 'sdtfit --help' for more.\n";
        return ExitNoAnalysis;
    }
    Options options = *parsed.options;
    // A batch shows its files on the bar, not each file's bootstrap tables.
    if (progressOnTerminal && options.files.size() == 1 && !options.mapping)
        options.progress = &err;
    if (options.help) {
        out << SdtfitUsage << SdtfitHelp;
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
