#pragma once

#include "fit/AnalysisKind.h"

// The rating analysis: K ordered categories of noise and signal counts.
const AnalysisKind& RatingAnalysis();
