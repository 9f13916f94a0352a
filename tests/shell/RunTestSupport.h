#pragma once

#include "shell/OutputLog.h"

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

// The lines of a multi-line text, for comparing whole reports line by line.
inline std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::istringstream in { std::string(text) };
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A window stand-in: keeps the report lines and records the actions of a bad cell.
class RecordingHost : public RunHost {
public:
    void AddOutputLine(std::string_view text) override { lines.emplace_back(text); }
    void ShowMessageBox(std::string_view caption, std::string_view text) override
    {
        boxes.push_back(std::string(caption) + ": " + std::string(text));
    }
    void FocusDataGrid() override { ++gridFocused; }

    std::vector<std::string> lines;
    std::vector<std::string> boxes;
    int gridFocused = 0;
};
