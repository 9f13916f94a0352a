/*
 * Presents the conditions model to the shared analysis code as one constant record of wording,
 * cell kinds and functions, which ConditionsAnalysis hands out by reference. Run passes the input
 * to RunConditionsAnalysis for fitting and reporting, then turns the returned fit into details
 * when they are wanted. The two helpers after Run work from such details alone, so they need
 * neither the input nor the fit.
 */
#include "conditions/ConditionsAnalysis.h"

#include "conditions/ConditionsDataFault.h"
#include "conditions/ConditionsDataFile.h"
#include "conditions/ConditionsDetails.h"
#include "conditions/ConditionsRun.h"
#include "fit/LikelihoodVerdict.h"

namespace {

// Same order as input columns 0 to 3; the helpers below index the cells of a details row by these
// positions.
constexpr CellKind Cells[] = {
    { "Noise, no", "rejections" },
    { "Noise, yes", "false_alarms" },
    { "Signal, no", "misses" },
    { "Signal, yes", "hits" },
};

AnalysisRun Run(const AnalysisInput& input, OutputLog& report, bool wantDetails)
{
    const ConditionsRunInput conditionsInput { input.title, input.tableSize, input.cells,
                                               input.equalVariance };
    const ConditionsRunOutcome outcome = [&] {
        try {
            return RunConditionsAnalysis(conditionsInput, report);
        } catch (const Failure& failure) {
            // No fit exists after a throw, so the verdict is worked out again from the input. When
            // there is none, the bare throw below passes on the original exception unchanged.
            if (wantDetails && ArithmeticFailure(failure))
                if (std::optional<FitDetails> verdict = ConditionsVerdictDetails(conditionsInput))
                    throw FailureWithVerdict(failure, std::move(*verdict));
            throw;
        }
    }();
    AnalysisRun run { outcome.invalidCell, {}, {} };
    if (outcome.fit && wantDetails)
        run.details = ConditionsDetailsFromFit(*outcome.fit);
    return run;
}

// Each condition's false-alarm and hit rates: cells rejections, false alarms, misses, hits.
std::vector<ObservedRocPoint> ObservedPoints(const FitDetails& details)
{
    std::vector<ObservedRocPoint> points;
    for (const CellRowDetail& row : details.cells) {
        if (row.cells.size() < 4)
            continue;
        const double noise = row.cells[0].observed + row.cells[1].observed;
        const double signal = row.cells[2].observed + row.cells[3].observed;
        // Both rates need a nonzero divisor, so there may be fewer points than conditions. Counts
        // 30, 10, 5, 15 give 10/40 = 0.25 and 15/20 = 0.75.
        if (noise > 0 && signal > 0)
            points.push_back(
                ObservedPoint(row.cells[1].observed / noise, row.cells[3].observed / signal));
    }
    return points;
}

// The likelihood's cells of every condition, from the counts the details keep.
CellTable DetailsCellTable(const FitDetails& details)
{
    ConditionsTable table;
    for (const CellRowDetail& row : details.cells) {
        if (row.cells.size() < 4)
            continue;
        table.noiseTrials.push_back(row.cells[0].observed + row.cells[1].observed);
        table.falseAlarms.push_back(row.cells[1].observed);
        table.signalTrials.push_back(row.cells[2].observed + row.cells[3].observed);
        table.hits.push_back(row.cells[3].observed);
    }
    // Counts the rows kept, not those in the details, so skipped rows cannot push the indexing
    // past the vectors' ends.
    return ConditionsCellTable(table, static_cast<int>(table.hits.size()));
}

constexpr AnalysisKind Kind {
    "conditions",
    "condition",
    "conditions",
    "conditions",
    false,
    Cells,
    UnitAxis::Rows,
    "Table   Cell",
    "conditions-example.in",
    TrialUnits::Conditions,
    ReadConditionsDataFile,
    ConditionsDataFileLines,
    Run,
    ConditionsDataFault,
    ObservedPoints,
    DetailsCellTable,
};

} // namespace

const AnalysisKind& ConditionsAnalysis()
{
    return Kind;
}
