/*
 * Turns pasted text into rows of trimmed cells, using one separator for the whole block. Rows keep
 * their own lengths, and Cell answers with empty text outside them, so the other methods can treat
 * the block as a rectangle as wide as its longest row. DropHeadings then takes labels off in
 * place, telling them from data with LooksLikeNumber.
 */
#include "shell/PastedBlock.h"

#include <algorithm>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\f' || c == '\v';
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The lines are views into the text. Blank lines at the end are dropped, but those in between stay
// and become rows, so later rows keep their positions.
std::vector<std::string_view> Lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        const bool crLf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
        text.remove_prefix(end + (crLf ? 2 : 1));
    }
    while (!lines.empty() && Trimmed(lines.back()).empty())
        lines.pop_back();
    return lines;
}

// Keeps empty cells, since their position matters: "1,,3" gives "1", "" and "3", and a separator
// at the end adds an empty last cell.
std::vector<std::string> SplitAt(std::string_view line, char separator)
{
    std::vector<std::string> cells;
    for (;;) {
        const std::size_t at = line.find(separator);
        cells.emplace_back(Trimmed(line.substr(0, at)));
        if (at == std::string_view::npos)
            return cells;
        line.remove_prefix(at + 1);
    }
}

// A run of blanks counts as one separator, so no cell comes out empty.
std::vector<std::string> SplitAtBlanks(std::string_view line)
{
    std::vector<std::string> cells;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && !IsBlank(line[i]))
            ++i;
        if (i > start)
            cells.emplace_back(line.substr(start, i - start));
    }
    return cells;
}

} // namespace

int PastedBlock::ColumnCount() const
{
    std::size_t width = 0;
    for (const auto& row : rows)
        width = std::max(width, row.size());
    return static_cast<int>(width);
}

// The view points into the row's string and is good only until rows changes.
std::string_view PastedBlock::Cell(int column, int row) const
{
    if (row < 0 || row >= RowCount() || column < 0
        || column >= static_cast<int>(rows[static_cast<std::size_t>(row)].size()))
        return {};
    return rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

// Short rows are filled up with empty cells: the rows "1 2" and "3" become "1 3" and "2" with an
// empty cell after it.
PastedBlock PastedBlock::Transposed() const
{
    PastedBlock turned;
    const int width = ColumnCount();
    turned.rows.resize(static_cast<std::size_t>(width));
    for (int column = 0; column < width; ++column)
        for (int row = 0; row < RowCount(); ++row)
            turned.rows[static_cast<std::size_t>(column)].emplace_back(Cell(column, row));
    return turned;
}

// Judges by characters and converts nothing: "1.5e3" and "1,5" pass, "e" fails for want of a
// digit, and "x1" passes as hexadecimal, so such a label keeps its row or column from being a
// heading.
bool LooksLikeNumber(std::string_view cell)
{
    const auto all = [](std::string_view text, std::string_view allowed) {
        return !text.empty() && text.find_first_not_of(allowed) == std::string_view::npos;
    };
    if (!cell.empty() && (cell.front() == '+' || cell.front() == '-'))
        cell.remove_prefix(1);
    constexpr std::string_view hexDigits = "0123456789abcdefABCDEF";
    for (const std::string_view prefix : { "$", "0x", "0X", "x", "X" })
        if (cell.substr(0, prefix.size()) == prefix && all(cell.substr(prefix.size()), hexDigits))
            return true;
    return all(cell, "0123456789.,eE+-") && cell.find_first_of("0123456789") != cell.npos;
}

namespace {

// Some text, and no number, in the cells that `at` gives for 0 .. count-1.
template <typename At> bool IsHeading(int count, At at)
{
    // Empty cells neither make nor spoil a heading, but cells that are all empty are not one.
    bool text = false;
    for (int i = 0; i < count; ++i) {
        const std::string_view cell = at(i);
        if (LooksLikeNumber(cell))
            return false;
        text = text || !cell.empty();
    }
    return text;
}

// A number somewhere in the cells from (column, row) on.
bool HoldsNumber(const PastedBlock& block, int column, int row)
{
    for (int r = row; r < block.RowCount(); ++r)
        for (int c = column; c < static_cast<int>(block.rows[static_cast<std::size_t>(r)].size());
             ++c)
            if (LooksLikeNumber(block.Cell(c, r)))
                return true;
    return false;
}

} // namespace

PastedBlock::Headings PastedBlock::DropHeadings()
{
    Headings found;
    const int width = ColumnCount();
    // A number must remain below the row, so a block of nothing but text keeps its first row.
    if (RowCount() > 1 && IsHeading(width, [&](int c) { return Cell(c, 0); })
        && HoldsNumber(*this, 0, 1)) {
        found.row = rows.front();
        rows.erase(rows.begin());
    }
    // Looks at the first column after the heading row has gone, so found.column matches the
    // remaining rows, while found.row still includes the corner cell. With the rows "", "a" and
    // "b", "1", the row found is "", "a", the column is "b", and "1" is left.
    if (width > 1 && IsHeading(RowCount(), [&](int r) { return Cell(0, r); })
        && HoldsNumber(*this, 1, 0)) {
        for (auto& row : rows) {
            // A row without cells still adds an empty heading, which keeps one entry for each row.
            found.column.push_back(row.empty() ? std::string() : row.front());
            if (!row.empty())
                row.erase(row.begin());
        }
    }
    return found;
}

PastedBlock ParsePastedBlock(std::string_view text)
{
    const std::vector<std::string_view> lines = Lines(text);
    const auto holds = [&](char c) {
        return std::any_of(lines.begin(), lines.end(), [c](std::string_view line) {
            return line.find(c) != std::string_view::npos;
        });
    };
    // A tab anywhere outranks commas, so decimal commas survive in tabbed text: "1,5", a tab and
    // "2" give two cells. Without a tab, "1,5" is split into "1" and "5".
    const char separator = holds('\t') ? '\t' : holds(',') ? ',' : ' ';
    PastedBlock block;
    for (std::string_view line : lines)
        block.rows.push_back(separator == ' ' ? SplitAtBlanks(line) : SplitAt(line, separator));
    return block;
}
