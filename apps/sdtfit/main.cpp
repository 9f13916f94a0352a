#include "Sdtfit.h"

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
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    return RunSdtfit(args, std::cout, std::cerr, separator, isatty(STDERR_FILENO) == 1);
}
