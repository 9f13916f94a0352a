#include "RatingDataFile.h"

DataFileContents ReadRatingDataFile(std::string_view bytes)
{
    return ReadDataFile(bytes, 2, [](std::int64_t index, int count) {
        const auto row = static_cast<int>(index / count);
        const auto column = static_cast<int>(index % count);
        return CellPlace { column, row };
    });
}
