// The token reader and every analysis's data-file loader on arbitrary bytes. Every token the
// reader hands out must be a non-empty run of bytes above the blank taken from the input, and
// every cell a loader keeps must lie inside its table.
#include "analyses/Analyses.h"
#include "shell/DataTokenReader.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void CheckCellsInsideTable(const DataFileContents& contents, const AnalysisKind& kind)
{
    if (!contents.count || *contents.count <= 0) {
        Check(contents.cells.FilledCount() == 0);
        return;
    }
    const std::pair<int, int> extent = kind.GridExtent(*contents.count);
    const int columns = extent.first, rows = extent.second;
    contents.cells.ForEachCell([&](int column, int row, std::string_view text) {
        Check(!text.empty());
        Check(column >= 0 && row >= 0 && column < columns && row < rows);
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    DataTokenReader reader(bytes);
    const std::string_view title = reader.ReadTitleLine();
    Check(title.find('\r') == std::string_view::npos);
    for (std::string_view token = reader.NextDataToken(); !token.empty();
         token = reader.NextDataToken()) {
        Check(token.data() >= bytes.data()
              && token.data() + token.size() <= bytes.data() + bytes.size());
        Check(token.find(' ') == std::string_view::npos);
        Check(static_cast<unsigned char>(token[0]) > 32);
    }
    Check(reader.NextDataToken().empty()); // stays exhausted

    for (const AnalysisKind* kind : AnalysisKinds())
        CheckCellsInsideTable(kind->readDataFile(bytes), *kind);
    return 0;
}
