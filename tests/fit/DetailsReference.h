#pragma once

#include "fit/FitDetails.h"

#include <gtest/gtest.h>

#include <cmath>

// An estimate, its standard error and 95% interval as an independent tool gives them.
struct Reference {
    double estimate, standardError, lower, upper;
};

inline void ExpectAgrees(const EstimateDetail& ours, const Reference& reference, const char* what)
{
    SCOPED_TRACE(what);
    // The fits stop once no parameter moves by more than 1e-5 in an iteration; where the
    // criterion-by-criterion iteration converges slowly that leaves the estimates up to about
    // 1.2e-4 short of the maximum (the equal-variance worked example, 73 iterations). NormalCdf
    // adds no more than 1e-6. Estimates and interval ends therefore agree to 2.5e-4; the
    // standard errors, which change slowly with the estimates, to 2e-4 of their size.
    EXPECT_NEAR(ours.estimate, reference.estimate, 2.5e-4);
    ASSERT_TRUE(ours.standardError.has_value());
    EXPECT_NEAR(*ours.standardError / reference.standardError, 1.0, 2e-4);
    EXPECT_NEAR(ours.lower.value_or(NAN), reference.lower, 2.5e-4);
    EXPECT_NEAR(ours.upper.value_or(NAN), reference.upper, 2.5e-4);
}
