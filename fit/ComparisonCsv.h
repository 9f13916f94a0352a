#pragma once

#include "fit/TableComparison.h"

#include <ostream>

// The comparison in long form, one row per group of numbers, for spreadsheets, R's read.csv and
// pandas: the header
//   row,file,other,measure,estimate,se,lower,upper,statistic,df,p,message
// then each table's estimates ("table"), the tables left out with their reason ("left_out"), the
// joint curve ("joint"), the test of one curve ("test") and the pairwise differences
// ("difference", written one at a time as they are formed). sdtfit compare --csv writes it and
// the Compare window saves it.
void WriteComparisonCsv(std::ostream& out, const TableComparison& comparison);
