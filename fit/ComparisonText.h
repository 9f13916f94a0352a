#pragma once

#include "fit/TableComparison.h"
#include "shell/OutputLog.h"

#include <string_view>

// The comparison as text, with the log's decimal separator: each table's fit in brief, the
// tables left out with their reason, the joint fit, the test of one curve and the pairwise
// differences, in aligned columns. sdtfit prints it and the Compare window shows it.
void PrintTableComparison(const TableComparison& comparison, OutputLog& log);

// One line of the pairwise differences: the pair's name (or blank under the first line), the
// measure, and the difference with its standard error, 95% interval, z and p.
void PrintDifference(std::string_view pair, std::string_view label,
                     const EstimateDifference& difference, OutputLog& log);
