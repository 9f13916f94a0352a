#pragma once

#include <optional>
#include <string_view>
#include <utility>

// How a Run of either program ended when no failure was thrown.
enum class RunEnd {
    Completed, // the report is complete
    InvalidCell, // a cell did not convert: the report stops after the rows before it
};

// What the user is told about a cell text that is not a whole number. The box does not name the
// cell; the caller knows where it is and may put the focus there. A window shows caption and
// message in a box and moves the focus to the grid; sdtfit prints the message.
inline constexpr std::string_view InvalidCellCaption = "Invalid data";
inline constexpr std::string_view InvalidCellMessage = "Frequency cells must be integers";

// The first cell of a Run that did not convert, by the grid's column and row from 0 as
// CellTexts numbers them: the signal count of rating category 3 is column 2, row 1.
struct InvalidCell {
    int column = 0;
    int row = 0;
    std::string_view caption = InvalidCellCaption;
    std::string_view message = InvalidCellMessage;
};

// How a Run ended, with what its caller needs next: the cell to report, or the fit of a
// complete report (Fit is RatingFit or ConditionsFit), so that its details need not convert
// the cells and fit the model a second time.
template <typename Fit> struct RunOutcome {
    RunEnd end = RunEnd::Completed;
    std::optional<InvalidCell> invalidCell; // when end == RunEnd::InvalidCell
    std::optional<Fit> fit; // when end == RunEnd::Completed

    static RunOutcome Stopped(const InvalidCell& cell) { return { RunEnd::InvalidCell, cell, {} }; }
    static RunOutcome Fitted(Fit fitted) { return { RunEnd::Completed, {}, std::move(fitted) }; }
};
