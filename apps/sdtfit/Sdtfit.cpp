#include "Sdtfit.h"

#include "ConditionsDataFile.h"
#include "ConditionsRun.h"
#include "Failure.h"
#include "RatingDataFile.h"
#include "RatingRun.h"
#include "TextFile.h"

#include <clocale>
#include <optional>
#include <string>

namespace {

constexpr std::string_view Usage = "usage: sdtfit rating FILE [--equal|--unequal]\n"
                                   "       sdtfit conditions FILE [--equal|--unequal]\n"
                                   "\n"
                                   "Fits the Gaussian signal-detection model to a data file and prints the report.\n"
                                   "The model is the equal-variance model when the file carries the marker,\n"
                                   "otherwise the unequal-variance model; --equal and --unequal override it.\n";

constexpr std::string_view CountMessage = "Number of tables must be an integer";

// Writes each report line to standard output as it is appended, so a failure leaves every line
// before it in place; the message of a bad cell is kept for standard error.
class StreamRunHost : public RunHost {
public:
    explicit StreamRunHost(std::ostream& out) : out_(out) { }

    void AddOutputLine(std::string_view text) override
    {
        out_.write(text.data(), static_cast<std::streamsize>(text.size()));
        out_.put('\n');
    }
    void ShowMessageBox(std::string_view, std::string_view text) override { message = text; }
    void FocusDataGrid() override { }

    std::string message;

private:
    std::ostream& out_;
};

// What differs between the two analyses: how the data file is read and which Run it feeds.
struct AnalysisProgram {
    std::string_view name;
    DataFileContents (*readDataFile)(std::string_view bytes);
    RunOutcome (*run)(const DataFileContents& contents, bool equal, RunHost& host);
};

RunOutcome RunRating(const DataFileContents& contents, bool equal, RunHost& host)
{
    return RunRatingAnalysis({ contents.title, *contents.count, contents.cells, equal }, host);
}

RunOutcome RunConditions(const DataFileContents& contents, bool equal, RunHost& host)
{
    return RunConditionsAnalysis({ contents.title, *contents.count, contents.cells, equal }, host);
}

constexpr AnalysisProgram Programs[] = {
    { "rating", ReadRatingDataFile, RunRating },
    { "conditions", ReadConditionsDataFile, RunConditions },
};

const AnalysisProgram* FindProgram(std::string_view name)
{
    for (const AnalysisProgram& program : Programs) {
        if (program.name == name)
            return &program;
    }
    return nullptr;
}

struct Options {
    const AnalysisProgram* program = nullptr;
    std::string_view file;
    std::optional<bool> equal; // set by --equal / --unequal
};

std::optional<Options> ParseOptions(std::span<const std::string_view> args)
{
    if (args.empty())
        return std::nullopt;
    Options options;
    options.program = FindProgram(args[0]);
    if (!options.program)
        return std::nullopt;
    bool haveFile = false;
    for (std::string_view arg : args.subspan(1)) {
        if (arg == "--equal" || arg == "--unequal") {
            if (options.equal)
                return std::nullopt;
            options.equal = arg == "--equal";
        } else if (!haveFile && !arg.empty() && arg[0] != '-') {
            options.file = arg;
            haveFile = true;
        } else {
            return std::nullopt;
        }
    }
    if (!haveFile)
        return std::nullopt;
    return options;
}

void PrintError(std::ostream& err, std::string_view file, std::string_view message)
{
    err << "sdtfit: " << file << ": " << message << '\n';
}

} // namespace

char LocaleDecimalSeparator()
{
    const std::lconv* conventions = std::localeconv();
    const char* point = conventions ? conventions->decimal_point : nullptr;
    return point && point[0] != '\0' ? point[0] : '.';
}

int RunSdtfit(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
              char decimalSeparator)
{
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        out << Usage;
        return ExitReportComplete;
    }
    const std::optional<Options> options = ParseOptions(args);
    if (!options) {
        err << Usage;
        return ExitNoAnalysis;
    }

    DataFileContents contents;
    try {
        contents = options->program->readDataFile(ReadWholeFile(std::string(options->file)));
    } catch (const Failure& failure) {
        PrintError(err, options->file, FailureBoxText(failure.what()));
        return ExitNoAnalysis;
    }
    if (!contents.count) {
        PrintError(err, options->file, CountMessage);
        return ExitNoAnalysis;
    }

    const bool equal = options->equal.value_or(contents.equalMarker && *contents.count >= 1);
    StreamRunHost host(out);
    host.SetDecimalSeparator(decimalSeparator);
    try {
        if (options->program->run(contents, equal, host) == RunOutcome::InvalidCell) {
            out.flush();
            PrintError(err, options->file, host.message);
            return ExitRunFailed;
        }
    } catch (const Failure& failure) {
        out.flush();
        PrintError(err, options->file, FailureBoxText(failure.what()));
        return ExitRunFailed;
    } catch (const std::bad_alloc&) {
        out.flush();
        PrintError(err, options->file, FailureBoxText(OutOfMemoryMessage));
        return ExitRunFailed;
    }
    out.flush();
    return ExitReportComplete;
}
