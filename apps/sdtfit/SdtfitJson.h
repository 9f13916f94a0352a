#pragma once

#include "SdtfitAnalysis.h"

#include <string>

// One JSON document on one line (no line break inside) for one file: how the run ended, every
// estimate with its standard error and 95% interval, the statistics with p-values, the test of
// equal variance, the cells and the covariance and information matrices. Numbers are written in
// full precision with "." whatever the locale; a value that does not exist is null. Bytes of
// the title that are not UTF-8 become U+FFFD.
std::string AnalysisJson(const FileAnalysis& analysis);
