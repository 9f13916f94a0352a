#pragma once

#include <string_view>

// How a Run of either program ended when no failure was thrown.
enum class RunOutcome {
    Completed,   // the report is complete
    InvalidCell, // a cell did not convert: the box was shown and the focus moved to the grid
};

// The box a Run shows for a cell text that is not a whole number. It does not name the cell.
inline constexpr std::string_view InvalidCellCaption = "Invalid data";
inline constexpr std::string_view InvalidCellMessage = "Frequency cells must be integers";
