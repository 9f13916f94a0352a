#pragma once

#include <ostream>
#include <span>
#include <string_view>

// sdtfit metad FILE... [--pad] [--json|--csv|--summary]: meta-d', M-ratio and M-diff of rating
// data files (fit/MetaDPrime.h). One file gives the text report; several need --json (one
// document per file, each on one line), --csv (a header and one row per file) or --summary
// (the spread of d', meta-d', M-ratio and M-diff over the files, as text or with --json or
// --csv). args are the words after "metad"; usage is sdtfit's usage text, shown on wrong usage.
// A table whose estimate lies at infinity gets one line on standard error
// ("sdtfit: FILE: no finite maximum: CAUSE; --pad gives a finite estimate") and the exit
// status stays 0; a file that cannot be read is 2, one that cannot be fitted (a cell that is not
// an integer, an odd number of categories) 1. With several files, the highest of them.
int RunMetaD(std::span<const std::string_view> args, std::string_view usage, std::ostream& out,
             std::ostream& err, char decimalSeparator);
