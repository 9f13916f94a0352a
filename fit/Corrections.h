#pragma once

#include "fit/TableLikelihood.h"

#include <optional>

struct FitDetails; // fit/FitDetails.h
class OutputLog; // shell/OutputLog.h

// A yes/no table with a hit or false-alarm rate of 0 or 1 has no finite maximum: the z-value of
// the rate is infinite. Two corrections of the counts are in common use; the estimates they give
// estimate the corrected table, not the data, and are shown as such beside that verdict:
// - log-linear (Hautus 1995): 0.5 added to every count, so each row gains one trial;
// - 1/(2N): a rate of 0 becomes 1/(2N) and a rate of 1 becomes 1 - 1/(2N), N the row's trials
//   (half a trial moved out of the full cell into the empty one); other rows stay as they are.
// With one condition under equal variance both give d' = z(H') - z(F') of the corrected rates:
// hits 50 of 50 and false alarms 10 of 50 give log-linear d' = z(50.5/51) - z(10.5/51) = 3.1546.
struct CorrectedFit {
    bool finite = false; // the corrected table's own maximum is finite
    double mu = 0, sigma = 1, dA = 0, az = 0;
    double logLikelihood = 0; // of the corrected table
};

struct CorrectedFits {
    std::optional<CorrectedFit> logLinear, halfCount;
};

// Whether the table is one of yes/no rows (each split by one criterion) with an empty cell.
bool NeedsCorrection(const CellTable& table);

// The details' lines of the corrected estimates, under the likelihood at infinity; nothing when
// there are none.
void PrintCorrections(const FitDetails& details, OutputLog& log);

// The fits of both corrected tables; nothing where the table needs no correction or the model
// has more parameters than the table has proportions.
CorrectedFits FitCorrectedTables(const CellTable& table, bool unequal);
