/*
 * Checks the parametric bootstrap of a rating table from end to end. Each test turns two rows of
 * counts into cells, searches for the unequal-variance maximum from a hand-picked start, and
 * passes table and maximum to the bootstrap, so the search has to come first. A control object per
 * run carries the progress count out and the cancel request in.
 */
#include "fit/Bootstrap.h"
#include "rating/RatingDetails.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

CellTable Rating(const std::vector<double>& noise, const std::vector<double>& signal)
{
    CellTable table;
    // Categories are separated by one criterion fewer than their number: six counts give 5.
    table.criteria = static_cast<int>(noise.size()) - 1;
    const double nn = std::accumulate(noise.begin(), noise.end(), 0.0);
    const double ns = std::accumulate(signal.begin(), signal.end(), 0.0);
    for (std::size_t j = 0; j < noise.size(); ++j) {
        // Signed, because the first category's lower index is -1. With 5 criteria (0 to 4) the
        // last category runs from 4 to 5, so both outer indices fall outside the criteria.
        const auto k = static_cast<std::ptrdiff_t>(j);
        table.cells.push_back({ noise[j], nn, false, k - 1, k, static_cast<int>(j + 1), 0 });
        table.cells.push_back({ signal[j], ns, true, k - 1, k, static_cast<int>(j + 1), 1 });
    }
    return table;
}

} // namespace

// The worked example: the bootstrap's intervals lie close to the profile intervals
// (mu 1.165 to 1.497, sigma 1.216 to 1.525), a fixed seed repeats exactly whatever the number
// of threads, and another seed moves the ends a little.
TEST(Bootstrap, RepeatsWithItsSeedAndAgreesWithTheProfile)
{
    const CellTable table = Rating({ 166, 161, 138, 128, 63, 43 }, { 47, 65, 66, 92, 136, 294 });
    ModelPoint start;
    // One ascending start value per criterion, five for six categories.
    start.c = { -1, -0.5, 0, 0.5, 1 };
    const MaximumSearch maximum = MaximiseLikelihood(table, true, start);
    ASSERT_EQ(maximum.outcome, MaximumOutcome::Finite);

    BootstrapControl one, two, other;
    const auto a = ParametricBootstrap(table, true, maximum, 200, 7, one, 1);
    const auto b = ParametricBootstrap(table, true, maximum, 200, 7, two, 2);
    const auto c = ParametricBootstrap(table, true, maximum, 200, 8, other, 2);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(one.done.load(), 200);
    EXPECT_EQ(a->fitted, 200);
    ASSERT_EQ(a->quantities.size(), 4u);
    for (std::size_t q = 0; q < 4; ++q) {
        SCOPED_TRACE(a->quantities[q].key);
        ASSERT_TRUE(a->quantities[q].percentile && a->quantities[q].bca);
        // Exact equality is intended: one thread against two must not change a single bit.
        EXPECT_EQ(a->quantities[q].percentile->lower, b->quantities[q].percentile->lower);
        EXPECT_EQ(a->quantities[q].bca->upper, b->quantities[q].bca->upper);
        EXPECT_NE(a->quantities[q].percentile->lower, c->quantities[q].percentile->lower);
        EXPECT_LT(a->quantities[q].percentile->lower, a->quantities[q].estimate);
        EXPECT_GT(a->quantities[q].percentile->upper, a->quantities[q].estimate);
    }
    // The tolerance leaves room for the sampling error of only 200 resamples.
    EXPECT_NEAR(a->quantities[0].percentile->lower, 1.165, 0.05);
    EXPECT_NEAR(a->quantities[0].percentile->upper, 1.497, 0.05);
    EXPECT_NEAR(a->quantities[1].bca->lower, 1.216, 0.05);
    EXPECT_NEAR(a->quantities[1].bca->upper, 1.525, 0.05);
}

TEST(Bootstrap, CancelGivesNothing)
{
    const CellTable table = Rating({ 12, 8, 5, 3, 2 }, { 3, 4, 6, 8, 9 });
    ModelPoint start;
    start.c = { -0.5, 0, 0.5, 1 };
    const MaximumSearch maximum = MaximiseLikelihood(table, true, start);
    BootstrapControl control;
    // Set before the call, so the result is empty rather than intervals from a partial run.
    control.cancel = true;
    EXPECT_FALSE(ParametricBootstrap(table, true, maximum, 100, 1, control).has_value());
}
