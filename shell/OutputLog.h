#pragma once

#include "shell/ReportFormat.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// Where a report goes. A report is built only by appending lines; the window implements
// AddOutputLine over its output pane, the command-line tool over standard output and the tests
// over a vector of strings. A Run speaks to its caller only through these lines and the outcome
// it returns (RunOutcome.h): the window decides itself what a bad cell shows.
class OutputLog {
public:
    virtual ~OutputLog() = default;

    // Appends the text as the new last line.
    virtual void AddOutputLine(std::string_view text) = 0;

    void AddBlankLine() { AddOutputLine({}); }

    // Formats the template (see FormatReportLine) with the log's decimal separator and appends
    // the result. A log that discards its lines skips the formatting; the caller has computed
    // the arguments all the same, so every checked step of a report still runs, in order, and
    // fails where it would have failed. (Formatting itself fails only on a template that does
    // not match its arguments, which no data can bring about.)
    void AddOutputFormat(std::string_view tmpl, std::initializer_list<FormatArg> args)
    {
        if (discards_)
            return;
        AddOutputLine(FormatReportLine(tmpl, args, decimalSeparator_));
    }

    // The first character of the user's decimal symbol; "." unless the owner says otherwise.
    char DecimalSeparator() const { return decimalSeparator_; }
    void SetDecimalSeparator(char separator) { decimalSeparator_ = separator; }

protected:
    OutputLog() = default;
    // For a log whose AddOutputLine drops every line.
    struct Discarding { };
    explicit OutputLog(Discarding)
        : discards_(true)
    {
    }

private:
    char decimalSeparator_ = '.';
    bool discards_ = false;
};

// An output log that keeps its lines in memory.
class VectorOutputLog : public OutputLog {
public:
    void AddOutputLine(std::string_view text) override { lines.emplace_back(text); }

    std::vector<std::string> lines;
};

// A log that keeps nothing: a Run whose report no one reads (sdtfit's --json and --csv, the
// details of a table that were not asked for as a report) still converts, fits and checks every
// number of the report, but formats no line of it.
class DiscardingOutputLog : public OutputLog {
public:
    DiscardingOutputLog()
        : OutputLog(Discarding {})
    {
    }

    void AddOutputLine(std::string_view) override { }
};
