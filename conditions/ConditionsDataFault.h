#pragma once

#include "shell/CellTexts.h"

#include <string>

// What in a conditions table makes its arithmetic fail, in words for the user ("condition 2
// has no noise trials"), or the empty text when no such cause can be named: a negative count
// (the first, condition by condition), a condition without trials, without noise trials
// (rejections and false alarms) or without signal trials (misses and hits), or no noise or no
// signal trials in the whole table. Looks only at tables whose cells all are whole numbers;
// anything else gives no cause.
std::string ConditionsDataFault(const CellTexts& cells, int tableSize);
