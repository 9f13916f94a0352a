#pragma once

#include "shell/CellTexts.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// What a data file holds, read by the rules both programs share: line 1 is the title; after it
// one token stream holds the count, an optional equal-variance marker and the cell tokens.
struct DataFileContents {
    std::string title;
    std::string countText;
    // The count when countText converts as an integer; no cell is read otherwise.
    std::optional<std::int32_t> count;
    // A token that does not begin with a digit in the place of the first cell. Looked for only
    // when at least one cell is read.
    bool equalMarker = false;
    CellTexts cells;
};

// A title as line 1 of a data file holds it: every line break (CR LF, CR alone, LF alone) becomes
// one space, and so does the byte 0x1A (Ctrl+Z), at which the reader takes the file to end, so
// that a file saved with the title reads back with the same title and table. The window's title
// field and the tables counted from a trial file make their titles with it.
std::string TitleLine(std::string_view text);
// Whether TitleLine would leave the text as it is.
bool IsTitleLine(std::string_view text);

// Where the i-th cell token of a file goes: its column and row in the grid.
struct CellPlace {
    int column;
    int row;
};

// Reads a data file's bytes. cellsPerUnit is the number of cell tokens for each unit of the count
// (2 for a rating category, 4 for a condition); placeOf maps the token index to its cell. Cells
// missing from the file stay empty; tokens beyond the last cell are not read.
DataFileContents
ReadDataFile(std::string_view bytes, int cellsPerUnit,
             const std::function<CellPlace(std::int64_t index, int count)>& placeOf);
