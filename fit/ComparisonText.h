#pragma once

#include "fit/TableComparison.h"
#include "shell/OutputLog.h"

// The comparison as text, with the log's decimal separator: each table's fit in brief, the
// tables left out with their reason, the joint fit, the test of one curve and the pairwise
// differences, in aligned columns. sdtfit prints it and the Compare window shows it.
void PrintTableComparison(const TableComparison& comparison, OutputLog& log);
