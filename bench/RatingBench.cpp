/*
 * Times whole rating analyses with Google Benchmark, on a fixed six-category table and on tables
 * simulated from a fixed seed. Each benchmark builds its cells before the timed loop, and the loop
 * then runs the full analysis into a log that only counts bytes, so neither simulation nor display
 * is measured. The scaling benchmark also fits its table once more after the loop, to learn how
 * many iterations the estimator takes.
 */
#include "rating/RateSR.h"
#include "rating/RatingRun.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// Formats every line, as a window or a plain report does, and keeps only their length.
class CountingLog : public OutputLog {
public:
    void AddOutputLine(std::string_view text) override { bytes += text.size(); }
    std::size_t bytes = 0;
};

// Columns are categories; row 0 holds the noise counts and row 1 the signal counts, the layout
// every table here shares.
CellTexts ExampleCells()
{
    const char* noise[] = { "166", "161", "138", "128", "63", "43" };
    const char* signal[] = { "47", "65", "66", "92", "136", "294" };
    CellTexts cells;
    for (int j = 0; j < 6; ++j) {
        cells.SetCell(j, 0, noise[j]);
        cells.SetCell(j, 1, signal[j]);
    }
    return cells;
}

// Rating data drawn from the model: noise N(0,1), signal N(mu, sigma^2), criteria evenly spread
// over the range that keeps every category in use.
CellTexts SimulatedCells(int categories, int trialsPerRow, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> unit(0.0, 1.0);
    const double mu = 1.0, sigma = 1.25;
    std::vector<long> noise(static_cast<std::size_t>(categories)), signal(noise.size());
    auto category = [&](double x) {
        const double low = -2.0, high = 3.0;
        // The range is cut into categories - 2 equal bins, and the two end categories take the
        // tails. With 50 categories, x = 0.5 gives position 24 and category 25, while x below -2
        // gives 0 and x from 3 up gives 49.
        const double position = (x - low) / (high - low) * (categories - 2);
        // Clamped while still a double, because a negative value cannot be converted to an
        // unsigned index.
        return static_cast<std::size_t>(
            std::clamp(std::floor(position) + 1, 0.0, categories - 1.0));
    };
    for (int t = 0; t < trialsPerRow; ++t) {
        ++noise[category(unit(random))];
        ++signal[category(mu + sigma * unit(random))];
    }
    CellTexts cells;
    for (int j = 0; j < categories; ++j) {
        cells.SetCell(j, 0, std::to_string(noise[static_cast<std::size_t>(j)]));
        cells.SetCell(j, 1, std::to_string(signal[static_cast<std::size_t>(j)]));
    }
    return cells;
}

void RunReport(benchmark::State& state, const CellTexts& cells, int categories, bool equal)
{
    for (auto _ : state) {
        // A new log for each pass, so the byte count is that of one report.
        CountingLog log;
        RunRatingAnalysis({ "bench", categories, cells, equal }, log);
        benchmark::DoNotOptimize(log.bytes);
    }
}

void BM_RatingExampleUnequal(benchmark::State& state)
{
    RunReport(state, ExampleCells(), 6, false);
}
BENCHMARK(BM_RatingExampleUnequal)->Unit(benchmark::kMicrosecond);

void BM_RatingExampleEqual(benchmark::State& state)
{
    RunReport(state, ExampleCells(), 6, true);
}
BENCHMARK(BM_RatingExampleEqual)->Unit(benchmark::kMicrosecond);

// 50 categories, 100,000 trials per row.
void BM_Rating50Categories(benchmark::State& state)
{
    RunReport(state, SimulatedCells(50, 100000, 7), 50, false);
}
BENCHMARK(BM_Rating50Categories)->Unit(benchmark::kMillisecond);

// Large tables, 200 trials per category per row: the whole run, and the estimator's cost per
// iteration ("per_iteration"), which should grow linearly with the number of categories.
void BM_RatingCategories(benchmark::State& state)
{
    const int categories = static_cast<int>(state.range(0));
    const CellTexts cells = SimulatedCells(categories, categories * 200, 11);
    RunReport(state, cells, categories, false);

    std::vector<double> noise, signal;
    for (int j = 0; j < categories; ++j) {
        noise.push_back(std::stod(std::string(cells.Cell(j, 0))));
        signal.push_back(std::stod(std::string(cells.Cell(j, 1))));
    }
    std::vector<double> criteria(noise.size());
    double mu = 0, sigma = 0;
    int kept = 0;
    DiscardingOutputLog progress;
    const int result
        = EstimateRatingModel(categories, noise, signal, criteria, true, mu, sigma, kept, progress);
    const int iterations = std::abs(result);
    state.counters["fit_iterations"] = iterations;
    // The rate is inverted into seconds per fit iteration: a 10 ms pass with 20 iterations shows
    // 0.5 ms. The time divided is that of the whole pass, report included.
    state.counters["per_iteration"] = benchmark::Counter(
        iterations, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RatingCategories)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond);

} // namespace
