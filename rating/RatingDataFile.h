#pragma once

#include "shell/DataFile.h"

#include <string>
#include <string_view>
#include <vector>

// A rating data file: the title line, then the count, an optional equal-variance marker and the
// 2 x K cell tokens, row 0 (noise) from column 0 to K - 1, then row 1 (signal).
DataFileContents ReadRatingDataFile(std::string_view bytes);

// The four lines Save Data writes: the title; the count text, with " equal" when the
// equal-variance model is chosen; the noise cells of columns 0 .. K - 1, each followed by one
// blank; the signal cells likewise. Cell texts are written as they stand; with K of 0 or below
// lines 3 and 4 are empty.
std::vector<std::string> RatingDataFileLines(std::string_view title, std::string_view countText,
                                             bool equalVariance, const CellTexts& cells,
                                             int tableSize);
