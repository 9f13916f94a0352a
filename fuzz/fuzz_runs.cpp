// Whole runs of both programs from arbitrary data files: load, then run the analysis with a log
// that checks every line. The first byte picks the program and the model; the rest is the file.
// A run completes with its fit, stops at a cell that is not a whole number (naming a cell of the
// table), or ends with one of the known failure messages; no report line shows "NAN" or "INF".
#include "base/Failure.h"
#include "conditions/ConditionsDataFile.h"
#include "conditions/ConditionsRun.h"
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

// A Run ends either with the cell it stopped at, inside the table and with the box's texts, or
// with its fit; never with both.
template <typename Fit>
void CheckOutcome(const RunOutcome<Fit>& outcome, int tableSize, bool rating)
{
    if (outcome.end == RunEnd::Completed) {
        Check(outcome.fit.has_value() && !outcome.invalidCell.has_value());
        return;
    }
    Check(outcome.invalidCell.has_value() && !outcome.fit.has_value());
    const InvalidCell& cell = *outcome.invalidCell;
    Check(cell.caption == InvalidCellCaption && cell.message == InvalidCellMessage);
    const int columns = rating ? tableSize : 4;
    const int rows = rating ? 2 : tableSize;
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
    const bool rating = (data[0] & 1) != 0;
    const int model = (data[0] >> 1) % 3; // 0: as the file says, 1: equal, 2: unequal
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    const DataFileContents contents = rating ? ReadRatingDataFile(bytes)
                                             : ReadConditionsDataFile(bytes);
    if (!WorthRunning(contents))
        return 0;
    const bool equal = model == 0 ? contents.equalMarker : model == 1;
    CheckingLog log(contents.title);
    const int tableSize = *contents.count;
    try {
        if (rating)
            CheckOutcome(
                RunRatingAnalysis({ contents.title, tableSize, contents.cells, equal }, log),
                tableSize, true);
        else
            CheckOutcome(
                RunConditionsAnalysis({ contents.title, tableSize, contents.cells, equal }, log),
                tableSize, false);
    } catch (const Failure& failure) {
        Check(KnownFailure(failure.what()));
    }
    return 0;
}
