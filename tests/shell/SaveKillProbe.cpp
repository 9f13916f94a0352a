// Saves the bytes of one file over another with the programs' own save (WriteFileBytes), for
// tests/check-save-kill.sh, which kills it at random moments. Prints "saved" once the save has
// ended; a failure's message goes to standard error with exit status 1.
#include "base/Failure.h"
#include "shell/TextFile.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: save_kill_probe TARGET SOURCE\n");
        return 2;
    }
    try {
        WriteFileBytes(argv[1], ReadWholeFile(argv[2]));
    } catch (const Failure& failure) {
        std::fprintf(stderr, "save_kill_probe: %s\n", failure.what());
        return 1;
    }
    std::puts("saved");
    return 0;
}
