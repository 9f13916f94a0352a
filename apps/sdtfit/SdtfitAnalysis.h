#pragma once

#include "apps/sdtfit/Sdtfit.h"
#include "fit/FitDetails.h"
#include "shell/DataFile.h"

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Writes each report line to a stream as it is appended, so a failure leaves every line before
// it in place.
class StreamOutputLog : public OutputLog {
public:
    explicit StreamOutputLog(std::ostream& out)
        : out_(out)
    {
    }

    void AddOutputLine(std::string_view text) override
    {
        out_.write(text.data(), static_cast<std::streamsize>(text.size()));
        out_.put('\n');
    }

private:
    std::ostream& out_;
};

// What sdtfit learned from one data file: how the run ended and, when it completed and the
// details were asked for, the fit's details.
struct FileAnalysis {
    std::string_view program; // "rating" or "conditions"
    std::string file;
    // A table counted from a trial file: each grouping column with its value ("participant",
    // "3"); empty for a data file.
    std::vector<std::pair<std::string, std::string>> group;
    std::optional<std::string> title; // absent when the file could not be read
    std::optional<int> count; // K or M, when the file's count is an integer
    std::optional<bool> unequal; // the model, once the count was read
    int status = 0; // the exit status of this file alone (Sdtfit.h)
    std::string message; // the failure message, as standard error shows it
    // The report's closing line when the fit gave no estimates ("Too few categories remain: the
    // unequal variance model needs at least 3").
    std::optional<std::string> note;
    std::optional<FitDetails> details;
};

// The name of a file or table in messages: the file, and a table's group in brackets
// ("trials.csv [participant 3]").
inline std::string AnalysisName(const FileAnalysis& analysis)
{
    std::string name = analysis.file;
    for (std::size_t i = 0; i < analysis.group.size(); ++i)
        name += (i == 0 ? " [" : ", ") + analysis.group[i].first + " " + analysis.group[i].second
                + (i + 1 == analysis.group.size() ? "]" : "");
    return name;
}

// Reads one data file and fits it with the given model (or the file's own), the report
// discarded and the details worked out; every failure is caught and described in the result.
FileAnalysis AnalyseDataFile(const AnalysisKind& kind, const std::string& file,
                             std::optional<bool> equal);

// The first option word that gives a flag a value ("--equal=false", "--csv=0"), as the problem
// to report: sdtfit's options are all flags, and a value would be taken as set whatever it
// says. Words after "--" are files.
std::optional<std::string> FlagGivenValue(std::span<const std::string_view> args);

// Status words for JSON: "complete", "failed" (the run ended with a failure) or "no analysis".
inline std::string_view StatusWord(int status)
{
    if (status == ExitReportComplete)
        return "complete";
    return status == ExitRunFailed ? "failed" : "no analysis";
}

// The line sdtfit adds on standard error for a complete report whose likelihood has no finite
// maximum ("no finite maximum: " and the cause), or nothing.
inline std::optional<std::string> NoFiniteMaximumWarning(const FileAnalysis& analysis)
{
    if (!analysis.details || !analysis.details->estimated
        || analysis.details->likelihood.maximum != MaximumOutcome::AtInfinity)
        return std::nullopt;
    return NoFiniteMaximumMessage(analysis.details->likelihood);
}
