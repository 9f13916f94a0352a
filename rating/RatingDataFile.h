#pragma once

#include "DataFile.h"

#include <string_view>

// A rating data file: the title line, then the count, an optional equal-variance marker and the
// 2 x K cell tokens, row 0 (noise) from column 0 to K - 1, then row 1 (signal).
DataFileContents ReadRatingDataFile(std::string_view bytes);
