#include "fit/ModelComparison.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

// Every model of the worked example fitted and compared, without and with the profile
// intervals (what sdtfit --models and the Compare Models tab ask for).
void BM_CompareModelsExample(benchmark::State& state)
{
    const RatingCounts table = KeptRatingCounts({ 166, 161, 138, 128, 63, 43 },
                                                { 47, 65, 66, 92, 136, 294 });
    const bool intervals = state.range(0) != 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(CompareRatingModels(table, intervals));
}
BENCHMARK(BM_CompareModelsExample)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One model on tables of more categories: the search's derivatives grow with the square of the
// parameters.
void BM_MixtureCategories(benchmark::State& state)
{
    const auto k = static_cast<std::size_t>(state.range(0));
    std::mt19937 random(7);
    std::vector<double> noise(k), signal(k);
    for (std::size_t j = 0; j < k; ++j) {
        noise[j] = static_cast<double>(20 + random() % 20 + (k - j));
        signal[j] = static_cast<double>(20 + random() % 20 + 2 * j);
    }
    const RatingCounts table = KeptRatingCounts(noise, signal);
    for (auto _ : state)
        benchmark::DoNotOptimize(FitRatingModel(*FindRatingModel("mixture"), table, false));
}
BENCHMARK(BM_MixtureCategories)->Arg(6)->Arg(20)->Arg(50)->Unit(benchmark::kMillisecond);

} // namespace
