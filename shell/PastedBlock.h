#pragma once

#include <string>
#include <string_view>
#include <vector>

// A block of cells pasted from the clipboard, as a spreadsheet or a text editor puts it there:
// rows end at CR LF, LF or CR, and the cells of a row are separated by tabs, by commas or by
// blanks. A block holding a tab anywhere is split at every tab, so empty cells keep their place
// (a spreadsheet's empty cell is two tabs in a row); otherwise one holding a comma is split at
// every comma; otherwise runs of blanks separate the cells. Each cell loses its surrounding
// white space. Empty rows at the end (the line end a spreadsheet puts after the last row) are
// not part of the block.
struct PastedBlock {
    std::vector<std::vector<std::string>> rows;

    int RowCount() const { return static_cast<int>(rows.size()); }
    // The width of the widest row; shorter rows are empty at their end.
    int ColumnCount() const;
    // The text at (column, row), empty outside the rows' extent.
    std::string_view Cell(int column, int row) const;
    // The same block turned: row r becomes column r.
    PastedBlock Transposed() const;

    // A spreadsheet's headings: a first row (or first column) with some text and no number in
    // it, above (or beside) cells that hold numbers, is a heading, not data. Takes them out and
    // returns their texts, row first; empty when there were none.
    struct Headings {
        std::vector<std::string> row, column;
        bool Empty() const { return row.empty() && column.empty(); }
    };
    Headings DropHeadings();
};

// Whether a pasted cell looks like a number (a count, perhaps written wrongly, as "1.5" or
// "0x1F"): it has a digit and nothing that cannot be part of a number.
bool LooksLikeNumber(std::string_view cell);

PastedBlock ParsePastedBlock(std::string_view text);
