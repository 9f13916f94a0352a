#pragma once

#include "fit/TableLikelihood.h"

#include <vector>

// Starts for the profile fits of quantity at value (estimate at the maximum) far out, where the
// profile nears a limit of sigma running off that a search from the last profile point does not
// reach: sigma's own profile near 0 or infinity, and mu's far out, where sigma grows with it.
// Finite points shaped like those limits, for tables whose criteria stand alone (conditions);
// none for a rating table. The limits themselves: ProfileLimitLogLikelihood (TableLikelihood.h).
std::vector<ModelPoint> LimitShapedStarts(const CellTable& table, Profiled quantity, double value,
                                          double estimate);
