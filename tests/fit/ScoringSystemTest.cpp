#include "fit/ScoringSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Cells of a small rating-like table: category j lies between criteria j - 1 and j, and every
// cell also depends on a (and b when there is a border of 2). The gradients are arbitrary but
// fixed, so the information is a genuine bordered tridiagonal matrix.
ScoringSystem BuildSystem(int criteria, int border)
{
    ScoringSystem system(criteria, border);
    for (int j = 0; j <= criteria; ++j) {
        const double x = 0.3 + 0.17 * j;
        system.AddCell(1.0, 40.0 + 3 * j, j - 1, -x, j, 1.3 * x, 0.5 - x, 0.2 * j - 0.4);
        system.AddCell(1.0, 25.0 + j, j - 1, -0.7 * x, j, 0.9 * x, 0.0, 0.0);
    }
    return system;
}

TEST(ScoringSystem, InverseTimesInformationIsTheIdentity)
{
    struct Case {
        const char* name;
        int criteria;
        int border;
    };
    const Case cases[] = {
        { "one criterion, a only", 1, 1 },
        { "five criteria, a and b", 5, 2 },
        { "twelve criteria, a only", 12, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScoringSystem system = BuildSystem(c.criteria, c.border);
        const std::vector<double> information = system.Dense();
        std::vector<double> inverse;
        ASSERT_TRUE(system.Inverse(inverse));
        const auto n = static_cast<std::size_t>(system.Parameters());
        ASSERT_EQ(inverse.size(), n * n);
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                double product = 0;
                for (std::size_t k = 0; k < n; ++k)
                    product += information[i * n + k] * inverse[k * n + j];
                EXPECT_NEAR(product, i == j ? 1.0 : 0.0, 1e-10) << "row " << i << ", column " << j;
                EXPECT_NEAR(inverse[i * n + j], inverse[j * n + i], 1e-12);
            }
        }
    }
}

TEST(ScoringSystem, DenseKeepsTheTridiagonalShape)
{
    ScoringSystem system = BuildSystem(4, 2);
    const std::vector<double> information = system.Dense();
    const std::size_t n = 6;
    for (std::size_t i = 0; i < 4; ++i) {
        for (std::size_t j = 0; j < 4; ++j) {
            if (i > j + 1 || j > i + 1)
                EXPECT_EQ(information[i * n + j], 0.0) << i << ", " << j;
            else
                EXPECT_NE(information[i * n + j], 0.0) << i << ", " << j;
        }
    }
}

TEST(ScoringSystem, SingularInformationHasNoInverse)
{
    // b never enters a cell: its row and column are 0.
    ScoringSystem system(2, 2);
    for (int j = 0; j <= 2; ++j)
        system.AddCell(1.0, 30.0, j - 1, -0.4, j, 0.4, 0.3, 0.0);
    std::vector<double> inverse { 1.0 };
    EXPECT_FALSE(system.Inverse(inverse));
    EXPECT_TRUE(inverse.empty());
}

} // namespace
