#include "apps/sdtfit/Sdtfit.h"
#include "apps/sdtfit/TerminalOutput.h"
#include "base/Failure.h"
#include "shell/TextFile.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <iostream>
#include <string_view>
#include <vector>

#include <unistd.h>

int main(int argc, char** argv)
{
    // Numbers are printed with the user's decimal separator; everything else of the locale is
    // left alone (our formatting and parsing never use the C library's locale-dependent calls).
    std::setlocale(LC_NUMERIC, "");
    const char separator = LocaleDecimalSeparator();
    std::setlocale(LC_NUMERIC, "C");

    std::ios::sync_with_stdio(false);
    // On a terminal a title's control characters are shown, not obeyed.
    TerminalEscapingBuffer escaping(std::cout.rdbuf());
    if (isatty(STDOUT_FILENO) == 1)
        std::cout.rdbuf(&escaping);
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    int status = RunSdtfit(args, std::cout, std::cerr, separator, isatty(STDERR_FILENO) == 1);
    // A report that did not reach its destination (standard output on a full disk, say) is not
    // complete: say why, as for any file that fails.
    // errno still holds the cause: nothing after the failed write sets it.
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "sdtfit: " << FailureBoxText(IoFailureMessage(errno)) << '\n';
        status = std::max(status, ExitRunFailed);
    }
    return status;
}
