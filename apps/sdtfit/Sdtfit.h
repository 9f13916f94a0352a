#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>

// Exit statuses of sdtfit.
constexpr int ExitReportComplete = 0;
constexpr int ExitRunFailed = 1; // the run ended with a failure; the report so far was printed
constexpr int ExitNoAnalysis
    = 2; // wrong usage, a file that cannot be read, a count that is not an integer

// sdtfit PROGRAM FILE [--equal|--unequal]: runs the analysis the program's window would run on
// the data file and writes the report to out, one line per line; failures go to err. args are
// the words after the program name. --details adds the fit's details after the report; --json
// and --csv take several files and write one document or row per file instead of the reports
// (see the usage text). progressOnTerminal says that err is a terminal, where a long batch
// shows a progress bar.
int RunSdtfit(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
              char decimalSeparator, bool progressOnTerminal = false);

// What sdtfit --version prints after its name: the project's version, "0.1.0".
std::string_view SdtfitVersion();

// The FILE that stands for standard input, as in a pipeline: cat t.in | sdtfit rating -
inline constexpr std::string_view StandardInputName = "-";

// The bytes of a data file named on the command line: standard input (std::cin's buffer, read
// to its end) for StandardInputName, otherwise ReadSavedFile (which refuses a file beside which
// a save that did not end left a copy of its old text). Standard input is held to the same limit
// as a file: more than MaxReadFileBytes fails with "Out of memory".
std::string ReadDataInput(const std::string& file);

// The first character of the C library's current decimal point, "." when it has none or it is
// not ASCII.
char LocaleDecimalSeparator();
