/*
 * Reads a data file into a title, a count and a grid of cell texts, and makes titles that survive
 * being written as its first line. The reader is consumed strictly in order: title, count, then
 * cells, with a possible marker before the first cell. Cell tokens are stored as they stand,
 * without conversion.
 */
#include "shell/DataFile.h"

#include "shell/DataTokenReader.h"
#include "shell/IntegerConversion.h"

namespace {

bool BeginsWithDigit(std::string_view token)
{
    return !token.empty() && token[0] >= '0' && token[0] <= '9';
}

// The bytes that end a title line when the file is read.
constexpr std::string_view TitleEnds = "\r\n\x1a";

} // namespace

bool IsTitleLine(std::string_view text)
{
    return text.find_first_of(TitleEnds) == std::string_view::npos;
}

std::string TitleLine(std::string_view text)
{
    std::string line;
    line.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (TitleEnds.find(text[i]) == std::string_view::npos) {
            line += text[i];
            continue;
        }
        line += ' ';
        // Skipping the LF makes CR LF a single space, while LF CR gives two.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
    }
    return line;
}

DataFileContents
ReadDataFile(std::string_view bytes, int cellsPerUnit,
             const std::function<CellPlace(std::int64_t index, int count)>& placeOf)
{
    DataTokenReader reader(bytes);
    DataFileContents contents;
    contents.title = std::string(reader.ReadTitleLine());
    contents.countText = std::string(reader.NextDataToken());
    contents.count = ConvertInteger(contents.countText);
    // The title and the count's text are still returned, with no cells, when the count is missing,
    // not an integer, or not positive.
    if (!contents.count || *contents.count <= 0)
        return contents;

    // The product is taken in 64 bits: 2,000,000,000 conditions of 4 cells make 8,000,000,000,
    // beyond a 32-bit integer.
    const std::int64_t cellCount = std::int64_t { *contents.count } * cellsPerUnit;
    for (std::int64_t i = 0; i < cellCount; ++i) {
        std::string_view token = reader.NextDataToken();
        // The marker takes no cell: the next token replaces it while i is still 0. Later tokens
        // are stored whatever they begin with.
        if (i == 0 && !token.empty() && !BeginsWithDigit(token)) {
            contents.equalMarker = true;
            token = reader.NextDataToken();
        }
        if (token.empty())
            break; // the file is exhausted: every later cell stays empty
        const CellPlace place = placeOf(i, *contents.count);
        contents.cells.SetCell(place.column, place.row, token);
    }
    return contents;
}
