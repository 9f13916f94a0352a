#pragma once

#include "shell/RunOutcome.h"

#include <functional>
#include <optional>
#include <span>
#include <vector>

struct RatingRunInput;

// The counts of a rating table as a Run converts them, with the row totals.
struct RatingTable {
    std::vector<double> noise, signal;
    double nn = 0, ns = 0;
};

// Converts every cell, row 0 then row 1 of each column in turn, and stops at the first that does
// not convert: that cell, or nothing when the whole table converted. The vectors grow with the
// cells read, so an announced size costs nothing until the cells are there.
std::optional<InvalidCell> ReadRatingTable(const RatingRunInput& input, RatingTable& table);

// Expected frequencies over the kept categories, whose counts are the first criteria.size() + 1
// entries of the table (as EstimateRatingModel leaves them): the expected cumulative frequency
// below a criterion is the fitted distribution function there times the row total; the last
// category takes the remainder. Calls cell(observed, expected) for the noise cell, then the
// signal cell, of each kept category in turn.
void ForEachExpectedRatingCell(const RatingTable& table, std::span<const double> criteria,
                               double mu, double sigma,
                               const std::function<void(double observed, double expected)>& cell);

// The model has K' - 1 criteria plus the mean (and the spread under unequal variance), fitted
// to 2(K' - 1) free proportions.
int RatingDegreesOfFreedom(int kept, bool unequal);
