// Whole runs of every analysis from arbitrary data files: load, then run the analysis with a log
// that checks every line, and print its details the same way. The first byte picks the analysis
// and the model; the rest is the file. A run completes, or stops at a cell that is not a whole
// number (naming a cell of the table), or ends with one of the known failure messages; no report
// line shows "NAN" or "INF".
#include "analyses/Analyses.h"
#include "base/Failure.h"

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

class CheckingLog : public OutputLog {
public:
    explicit CheckingLog(std::string_view title)
        : title_(title)
    {
    }

    // The title passes through byte for byte, so only the other lines must be free of them.
    void AddOutputLine(std::string_view text) override
    {
        if (text != title_)
            Check(text.find("NAN") == std::string_view::npos
                  && text.find("INF") == std::string_view::npos);
        ++lines;
    }

    int lines = 0;

private:
    std::string_view title_;
};

// A Run that stops at a cell names a cell inside the table, with the box's texts.
void CheckStop(const InvalidCell& cell, const AnalysisKind& kind, int tableSize)
{
    Check(cell.caption == InvalidCellCaption && cell.message == InvalidCellMessage);
    const auto [columns, rows] = kind.GridExtent(tableSize);
    Check(cell.column >= 0 && cell.column < columns && cell.row >= 0 && cell.row < rows);
}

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
    // An odd first byte picks the first analysis (rating), an even one the second, as the
    // corpus was made; further analyses take their turn with the same rule.
    const std::span<const AnalysisKind* const> kinds = AnalysisKinds();
    const AnalysisKind& kind = *kinds[(data[0] + 1u) % kinds.size()];
    const int model = (data[0] >> 1) % 3; // 0: as the file says, 1: equal, 2: unequal
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    const DataFileContents contents = kind.readDataFile(bytes);
    if (!WorthRunning(contents))
        return 0;
    const bool equal = model == 0 ? contents.equalMarker : model == 1;
    CheckingLog log(contents.title);
    const int tableSize = *contents.count;
    try {
        const AnalysisRun run
            = kind.run({ contents.title, tableSize, contents.cells, equal }, log, true);
        if (run.invalidCell) {
            Check(!run.details.has_value());
            CheckStop(*run.invalidCell, kind, tableSize);
        } else if (run.details) {
            PrintFitDetails(*run.details, log);
        }
    } catch (const Failure& failure) {
        Check(KnownFailure(failure.what()));
    }
    return 0;
}
