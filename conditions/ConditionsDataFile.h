#pragma once

#include "shell/DataFile.h"

#include <string>
#include <string_view>
#include <vector>

// A conditions data file: the title line, then the count, an optional equal-variance marker and
// the 4 x M cell tokens, condition by condition, each from column 0 (rejections) to column 3
// (hits). The line structure after the title does not matter.
DataFileContents ReadConditionsDataFile(std::string_view bytes);

// The M + 2 lines Save Data writes: the title; the count text, with " equal" when the
// equal-variance model is chosen; one line per condition with its four cell texts joined by two
// blanks. With M of 0 or below only the first two lines.
std::vector<std::string> ConditionsDataFileLines(std::string_view title, std::string_view countText,
                                                 bool equalVariance, const CellTexts& cells,
                                                 int tableSize);
