#pragma once

#include "fit/AnalysisKind.h"

// The conditions analysis: M independent yes/no conditions sharing one signal distribution.
const AnalysisKind& ConditionsAnalysis();
