#pragma once

#include "shell/ReportFormat.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// Where a report goes. A report is built only by appending lines; the window implements
// AddOutputLine over its output pane, the command-line tool over standard output and the tests
// over a vector of strings.
class OutputLog {
public:
    virtual ~OutputLog() = default;

    // Appends the text as the new last line.
    virtual void AddOutputLine(std::string_view text) = 0;

    void AddBlankLine() { AddOutputLine({}); }

    // Formats the template (see FormatReportLine) with the log's decimal separator and appends
    // the result.
    void AddOutputFormat(std::string_view tmpl, std::initializer_list<FormatArg> args)
    {
        AddOutputLine(FormatReportLine(tmpl, args, decimalSeparator_));
    }

    // The first character of the user's decimal symbol; "." unless the owner says otherwise.
    char DecimalSeparator() const { return decimalSeparator_; }
    void SetDecimalSeparator(char separator) { decimalSeparator_ = separator; }

private:
    char decimalSeparator_ = '.';
};

// An output log that keeps its lines in memory.
class VectorOutputLog : public OutputLog {
public:
    void AddOutputLine(std::string_view text) override { lines.emplace_back(text); }

    std::vector<std::string> lines;
};

// The window side of a Run: the report goes to the output log, and a cell that does not
// convert needs two more actions, a modal message box and moving the focus to the data grid.
class RunHost : public OutputLog {
public:
    virtual void ShowMessageBox(std::string_view caption, std::string_view text) = 0;
    virtual void FocusDataGrid() = 0;
};
