#pragma once

#include "shell/RunOutcome.h"

#include <optional>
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

// The cell a Run stopped at, as the failure tables name it ("column 3 row 1"), or "".
inline std::string Where(const std::optional<InvalidCell>& cell)
{
    if (!cell)
        return {};
    return "column " + std::to_string(cell->column) + " row " + std::to_string(cell->row);
}
