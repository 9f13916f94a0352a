// Whole runs of both programs from arbitrary data files: load, then run the analysis with a host
// that records every line. The first byte picks the program and the model; the rest is the file.
// A run completes, stops at a cell that is not a whole number (with its box), or ends with one of
// the known failure messages; no report line shows "NAN" or "INF".
#include "conditions/ConditionsDataFile.h"
#include "conditions/ConditionsRun.h"
#include "base/Failure.h"
#include "rating/RatingDataFile.h"
#include "rating/RatingRun.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

class RecordingHost : public RunHost {
public:
    explicit RecordingHost(std::string_view title) : title_(title) { }

    // The title passes through byte for byte, so only the other lines must be free of them.
    void AddOutputLine(std::string_view text) override
    {
        if (text != title_)
            Check(text.find("NAN") == std::string_view::npos && text.find("INF") == std::string_view::npos);
        ++lines;
    }
    void ShowMessageBox(std::string_view caption, std::string_view text) override
    {
        Check(caption == InvalidCellCaption && text == InvalidCellMessage);
        ++boxes;
    }
    void FocusDataGrid() override { ++focused; }

    int lines = 0;
    int boxes = 0;
    int focused = 0;

private:
    std::string_view title_;
};

bool KnownFailure(std::string_view message)
{
    for (std::string_view known : { DivisionByZeroMessage, InvalidOperationMessage, OverflowMessage,
                                    RangeCheckMessage, OutOfMemoryMessage })
        if (message == known)
            return true;
    return false;
}

// Tables up to 64 units keep a run fast; counts from a million on cannot be filled by an input
// of the fuzzer's size, so they test that a huge count in a tiny file costs nothing.
bool WorthRunning(const DataFileContents& contents)
{
    return contents.count && (*contents.count <= 64 || *contents.count >= 1000000);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const bool rating = (data[0] & 1) != 0;
    const int model = (data[0] >> 1) % 3; // 0: as the file says, 1: equal, 2: unequal
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    const DataFileContents contents = rating ? ReadRatingDataFile(bytes) : ReadConditionsDataFile(bytes);
    if (!WorthRunning(contents))
        return 0;
    const bool equal = model == 0 ? contents.equalMarker : model == 1;
    RecordingHost host(contents.title);
    try {
        const RunOutcome outcome = rating
            ? RunRatingAnalysis({ contents.title, *contents.count, contents.cells, equal }, host)
            : RunConditionsAnalysis({ contents.title, *contents.count, contents.cells, equal }, host);
        if (outcome == RunOutcome::InvalidCell)
            Check(host.boxes == 1 && host.focused == 1);
        else
            Check(host.boxes == 0);
    } catch (const Failure& failure) {
        Check(KnownFailure(failure.what()));
    }
    return 0;
}
