#include "apps/sdtfit/GuardedOutput.h"
#include "apps/sdtfit/Sdtfit.h"
#include "apps/sdtfit/SdtfitTrials.h"
#include "base/Failure.h"
#include "shell/TextFile.h"

#include <algorithm>
#include <clocale>
#include <csignal>
#include <iostream>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace {

// Ctrl+C while a trial file is counted stops the counting, which then says so; at any other time
// it ends the program as always.
extern "C" void Interrupt(int signal)
{
    if (TrialCountingUnderWay().load()) {
        TrialCountingInterrupted().store(true);
        return;
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGINT, Interrupt);
    // Numbers are printed with the user's decimal separator; everything else of the locale is
    // left alone (our formatting and parsing never use the C library's locale-dependent calls).
    std::setlocale(LC_NUMERIC, "");
    const char separator = LocaleDecimalSeparator();
    std::setlocale(LC_NUMERIC, "C");

    std::ios::sync_with_stdio(false);
    const bool outTerminal = isatty(STDOUT_FILENO) == 1;
    const bool errTerminal = isatty(STDERR_FILENO) == 1;
    using Controls = GuardedOutput::Controls;
    GuardedOutput out(*std::cout.rdbuf(), outTerminal ? Controls::Escaped : Controls::Kept);
    GuardedOutput err(*std::cerr.rdbuf(), errTerminal ? Controls::Escaped : Controls::Kept, "\t\r");
    std::streambuf* const coutBuffer = std::cout.rdbuf(&out);
    std::streambuf* const cerrBuffer = std::cerr.rdbuf(&err);

    const std::vector<std::string_view> args(argv + 1, argv + argc);
    int status = RunSdtfit(args, std::cout, std::cerr, separator, errTerminal);
    // A report that did not reach its destination (standard output on a full disk, say) is not
    // complete: say why, as for any file that fails.
    std::cout.flush();
    if (!std::cout || out.Failed()) {
        std::cerr << "sdtfit: " << FailureBoxText(IoFailureMessage(out.ErrorNumber())) << '\n';
        status = std::max(status, ExitRunFailed);
    }
    std::cerr.flush();
    std::cout.rdbuf(coutBuffer);
    std::cerr.rdbuf(cerrBuffer);
    return status;
}
