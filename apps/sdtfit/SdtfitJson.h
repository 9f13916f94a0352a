#pragma once

#include "apps/sdtfit/SdtfitAnalysis.h"

#include <ostream>
#include <string>

// One JSON document on one line (no line break inside) for one file: how the run ended, every
// estimate with its standard error, 95% Wald interval and profile-likelihood interval, the
// statistics with p-values, the test of equal variance, the log-likelihood with AIC and BIC and
// what is known of its maximum, the cells, the covariance and information matrices and the
// operating characteristic ("roc": the observed points and the fitted line). Numbers
// are written in full precision with "." whatever the locale; a value that does not exist is
// null. A title that is not UTF-8 is read as Windows-1252, as the windows read it; any other
// bytes that are not UTF-8 (in a file name) become U+FFFD.
std::string AnalysisJson(const FileAnalysis& analysis);

// The same document and a line break, written to the stream as it is formed.
void WriteAnalysisJsonLine(const FileAnalysis& analysis, std::ostream& out);
