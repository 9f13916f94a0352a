#pragma once

#include "fit/TableLikelihood.h"

#include <array>
#include <optional>
#include <vector>

// Starts for the profile fits of a quantity far out, where the profile nears a limit of sigma
// running off that a search from the last profile point does not reach: sigma's own profile
// near 0 or infinity, and mu's far out, where sigma grows with it. Finite points shaped like
// those limits, for tables whose criteria stand alone (conditions); none for a rating table. The
// limits themselves: ProfileLimitLogLikelihood (TableLikelihood.h).
class LimitShapedStarts {
public:
    explicit LimitShapedStarts(const CellTable& table)
        : table_(table)
    {
    }

    // The starts at value of quantity, whose estimate at the maximum is estimate.
    std::vector<ModelPoint> At(Profiled quantity, double value, double estimate);

private:
    // Where each limit is highest does not depend on the value held: worked out once (a
    // search over the shared point that walks every cell some hundred times).
    enum Shape { Narrow, Wide, WideBelowZero, WideAboveZero, Shapes };
    std::optional<double> BestPoint(Shape shape);

    const CellTable& table_;
    std::array<std::optional<std::optional<double>>, Shapes> best_;
};
