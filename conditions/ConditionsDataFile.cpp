#include "ConditionsDataFile.h"

namespace {

constexpr int CellsPerCondition = 4;

} // namespace

DataFileContents ReadConditionsDataFile(std::string_view bytes)
{
    return ReadDataFile(bytes, CellsPerCondition, [](std::int64_t index, int) {
        const auto row = static_cast<int>(index / CellsPerCondition);
        const auto column = static_cast<int>(index % CellsPerCondition);
        return CellPlace { column, row };
    });
}
