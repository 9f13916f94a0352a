/*
 * Times the conditions analysis from cell texts to finished report, and separately the reading of
 * a data file. The tables come from a small fixed example or from a seeded simulation, and are
 * built before the timed loop so that only the analysis or the parsing is measured. The report
 * benchmarks share RunReport, which sends the output to a log that only counts bytes.
 */
#include "conditions/ConditionsDataFile.h"
#include "conditions/ConditionsRun.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

// Formats every line, as a window or a plain report does, and keeps only their length.
class CountingLog : public OutputLog {
public:
    // Adding up the sizes gives RunReport a value that depends on every line, without the cost of
    // storing the text.
    void AddOutputLine(std::string_view text) override { bytes += text.size(); }
    std::size_t bytes = 0;
};

CellTexts ExampleCells()
{
    const char* rows[4][4] = { { "167", "33", "119", "81" },
                               { "145", "55", "79", "121" },
                               { "114", "86", "73", "127" },
                               { "85", "115", "50", "150" } };
    CellTexts cells;
    for (int j = 0; j < 4; ++j)
        for (int column = 0; column < 4; ++column)
            cells.SetCell(column, j, rows[j][column]);
    return cells;
}

// Conditions drawn from the model: noise N(0,1), signal N(1, 1.25^2), criteria spread evenly
// over [-0.5, 1.5], 200 noise and 200 signal trials per condition.
CellTexts SimulatedCells(int conditions, unsigned seed)
{
    // The fixed seed gives the load benchmark the same table as the simulated run of equal size.
    std::mt19937 random(seed);
    std::normal_distribution<double> unit(0.0, 1.0);
    const double mu = 1.0, sigma = 1.25;
    const int trials = 200;
    CellTexts cells;
    for (int j = 0; j < conditions; ++j) {
        // The first condition gets -0.5 and the last 1.5. The divisor needs at least two
        // conditions, and the 2.0 keeps the division in floating point.
        const double criterion = -0.5 + 2.0 * j / (conditions - 1);
        int falseAlarms = 0, hits = 0;
        for (int t = 0; t < trials; ++t) {
            falseAlarms += unit(random) > criterion;
            hits += mu + sigma * unit(random) > criterion;
        }
        // Columns 0 and 1 split the noise trials and 2 and 3 the signal trials, so each pair adds
        // up to 200: 60 false alarms leave 140 in column 0.
        cells.SetCell(0, j, std::to_string(trials - falseAlarms));
        cells.SetCell(1, j, std::to_string(falseAlarms));
        cells.SetCell(2, j, std::to_string(trials - hits));
        cells.SetCell(3, j, std::to_string(hits));
    }
    return cells;
}

void RunReport(benchmark::State& state, const CellTexts& cells, int conditions, bool equal)
{
    for (auto _ : state) {
        // A new log for each iteration starts the byte count at zero.
        CountingLog log;
        const ConditionsRunOutcome outcome
            = RunConditionsAnalysis({ "bench", conditions, cells, equal }, log);
        const bool fitted = outcome.fit.has_value();
        benchmark::DoNotOptimize(fitted);
        benchmark::DoNotOptimize(log.bytes);
    }
}

void BM_ConditionsExampleUnequal(benchmark::State& state)
{
    RunReport(state, ExampleCells(), 4, false);
}
BENCHMARK(BM_ConditionsExampleUnequal)->Unit(benchmark::kMicrosecond);

void BM_ConditionsExampleEqual(benchmark::State& state)
{
    RunReport(state, ExampleCells(), 4, true);
}
BENCHMARK(BM_ConditionsExampleEqual)->Unit(benchmark::kMicrosecond);

// The whole run (convert, print, fit, report) for many conditions; the cost should grow
// linearly with M.
void BM_ConditionsSimulated(benchmark::State& state)
{
    const int conditions = static_cast<int>(state.range(0));
    const CellTexts cells = SimulatedCells(conditions, 17);
    RunReport(state, cells, conditions, false);
    // The complexity fit requested at registration needs this size for each run.
    state.SetComplexityN(conditions);
}
BENCHMARK(BM_ConditionsSimulated)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Reading a data file of 100,000 conditions as saved: four counts per line.
void BM_ConditionsLoadFile(benchmark::State& state)
{
    const int conditions = static_cast<int>(state.range(0));
    const CellTexts cells = SimulatedCells(conditions, 17);
    // The title and the number of conditions come first, each on its own line, then one line per
    // condition.
    std::string bytes = "bench\r\n" + std::to_string(conditions) + "\r\n";
    for (int j = 0; j < conditions; ++j) {
        bytes += std::string(cells.Cell(0, j)) + "  " + std::string(cells.Cell(1, j)) + "  "
                 + std::string(cells.Cell(2, j)) + "  " + std::string(cells.Cell(3, j)) + "\r\n";
    }
    for (auto _ : state) {
        const DataFileContents contents = ReadConditionsDataFile(bytes);
        benchmark::DoNotOptimize(contents.cells.FilledCount());
    }
}
BENCHMARK(BM_ConditionsLoadFile)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
