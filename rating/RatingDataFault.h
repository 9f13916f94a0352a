#pragma once

#include "shell/CellTexts.h"

#include <string>

// What in a rating table makes its arithmetic fail, in words for the user ("no signal trials at
// all"), or the empty text when no such cause can be named: a negative count (the first, by
// category), a row without trials, or one without trials beyond counts that cancel out. Looks
// only at tables whose tableSize cells all are whole numbers; anything else gives no cause.
std::string RatingDataFault(const CellTexts& cells, int tableSize);
