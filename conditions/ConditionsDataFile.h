#pragma once

#include "DataFile.h"

#include <string_view>

// A conditions data file: the title line, then the count, an optional equal-variance marker and
// the 4 x M cell tokens, condition by condition, each from column 0 (rejections) to column 3
// (hits). The line structure after the title does not matter.
DataFileContents ReadConditionsDataFile(std::string_view bytes);
