#include "apps/sdtfit/Sdtfit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

constexpr int BatchFiles = 1000;

// Draws one trial's response from the model: noise N(0,1) or signal N(1, 1.25^2), rated by
// which of the criteria it passes.
class Observer {
public:
    explicit Observer(unsigned seed)
        : random_(seed)
    {
    }

    int Rating(bool signal, const std::vector<double>& criteria)
    {
        const double x = signal ? 1.0 + 1.25 * unit_(random_) : unit_(random_);
        return static_cast<int>(std::upper_bound(criteria.begin(), criteria.end(), x)
                                - criteria.begin());
    }

private:
    std::mt19937 random_;
    std::normal_distribution<double> unit_ { 0.0, 1.0 };
};

// A six-category rating file, 200 noise and 200 signal trials.
std::string RatingFile(unsigned seed)
{
    Observer observer(seed);
    const std::vector<double> criteria { -0.5, 0.0, 0.5, 1.0, 1.5 };
    std::vector<int> noise(6), signal(6);
    for (int t = 0; t < 200; ++t) {
        ++noise[static_cast<std::size_t>(observer.Rating(false, criteria))];
        ++signal[static_cast<std::size_t>(observer.Rating(true, criteria))];
    }
    std::string text = "Participant " + std::to_string(seed) + "\r\n6\r\n";
    for (const auto* row : { &noise, &signal }) {
        for (int count : *row)
            text += std::to_string(count) + " ";
        text += "\r\n";
    }
    return text;
}

// Four yes/no conditions with criteria -0.5, 0.17, 0.83 and 1.5, 200 trials per row.
std::string ConditionsFile(unsigned seed)
{
    Observer observer(seed);
    std::string text = "Participant " + std::to_string(seed) + "\r\n4\r\n";
    for (int j = 0; j < 4; ++j) {
        const std::vector<double> criterion { -0.5 + 2.0 * j / 3 };
        int falseAlarms = 0, hits = 0;
        for (int t = 0; t < 200; ++t) {
            falseAlarms += observer.Rating(false, criterion);
            hits += observer.Rating(true, criterion);
        }
        text += std::to_string(200 - falseAlarms) + " " + std::to_string(falseAlarms) + " "
                + std::to_string(200 - hits) + " " + std::to_string(hits) + "\r\n";
    }
    return text;
}

// The batch's files, written once into a folder of their own that goes when the program ends.
class BatchFolder {
public:
    BatchFolder(const std::string& name, std::string (*file)(unsigned))
        : dir_(std::filesystem::temp_directory_path() / ("sdtfit-bench-" + name))
    {
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        for (unsigned i = 0; i < BatchFiles; ++i) {
            paths.push_back((dir_ / (name + std::to_string(i) + ".in")).string());
            std::ofstream(paths.back(), std::ios::binary) << file(i + 1);
        }
    }
    ~BatchFolder() { std::filesystem::remove_all(dir_); }

    std::vector<std::string> paths;

private:
    std::filesystem::path dir_;
};

// sdtfit PROGRAM FILE... --csv over 1,000 files: reading, the report's run, both models' fits,
// the information and its inverse, and the CSV rows.
// Runs sdtfit with `args` once an iteration; the exit status of the last run.
int TimeSdtfit(benchmark::State& state, const std::vector<std::string_view>& args)
{
    int status = 0;
    for (auto _ : state) {
        std::ostringstream out, err;
        status = RunSdtfit(args, out, err, '.');
        benchmark::DoNotOptimize(out.str().size());
    }
    return status;
}

void RunBatch(benchmark::State& state, std::string_view program,
              const std::vector<std::string>& files)
{
    std::vector<std::string_view> args { program };
    args.insert(args.end(), files.begin(), files.end());
    args.push_back("--csv");
    if (TimeSdtfit(state, args) != ExitReportComplete)
        state.SkipWithError("a file of the batch failed");
    state.counters["per_file"] = benchmark::Counter(
        BatchFiles, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SdtfitRatingBatchCsv(benchmark::State& state)
{
    static const BatchFolder batch("rating", RatingFile);
    RunBatch(state, "rating", batch.paths);
}
BENCHMARK(BM_SdtfitRatingBatchCsv)->Unit(benchmark::kMillisecond);

void BM_SdtfitConditionsBatchCsv(benchmark::State& state)
{
    static const BatchFolder batch("conditions", ConditionsFile);
    RunBatch(state, "conditions", batch.paths);
}
BENCHMARK(BM_SdtfitConditionsBatchCsv)->Unit(benchmark::kMillisecond);

// sdtfit rating FILE... --summary over the 1,000 files: the batch's fits and their summary.
void BM_SdtfitRatingSummary(benchmark::State& state)
{
    static const BatchFolder batch("rating-summary", RatingFile);
    std::vector<std::string_view> args { "rating" };
    args.insert(args.end(), batch.paths.begin(), batch.paths.end());
    args.push_back("--summary");
    TimeSdtfit(state, args);
}
BENCHMARK(BM_SdtfitRatingSummary)->Unit(benchmark::kMillisecond);

// sdtfit compare rating over the first 2 and the first 50 files of the batch: every file's fit,
// then one joint fit of all of them (50 tables: 250 criteria and the shared line).
void BM_SdtfitCompareRating(benchmark::State& state)
{
    static const BatchFolder batch("rating-compare", RatingFile);
    std::vector<std::string_view> args { "compare", "rating" };
    args.insert(args.end(), batch.paths.begin(), batch.paths.begin() + state.range(0));
    if (TimeSdtfit(state, args) != ExitReportComplete)
        state.SkipWithError("the comparison failed");
}
BENCHMARK(BM_SdtfitCompareRating)->Arg(2)->Arg(50)->Unit(benchmark::kMillisecond);

// One conditions file of 100,000 conditions, 100 noise and 100 signal trials each, with the
// criteria spread evenly over [0, 1]: the report prints every row and every criterion, so its
// lines are a large part of a plain run, and --json writes every cell.
constexpr int LargeConditions = 100000;

std::string LargeConditionsFile()
{
    Observer observer(2024);
    std::string text = "Large conditions file\r\n" + std::to_string(LargeConditions) + "\r\n";
    for (int j = 0; j < LargeConditions; ++j) {
        const std::vector<double> criterion { static_cast<double>(j) / (LargeConditions - 1) };
        int falseAlarms = 0, hits = 0;
        for (int t = 0; t < 100; ++t) {
            falseAlarms += observer.Rating(false, criterion);
            hits += observer.Rating(true, criterion);
        }
        text += std::to_string(100 - falseAlarms) + " " + std::to_string(falseAlarms) + " "
                + std::to_string(100 - hits) + " " + std::to_string(hits) + "\r\n";
    }
    return text;
}

// The file, written once, gone when the program ends.
class LargeFile {
public:
    LargeFile()
        : path(std::filesystem::temp_directory_path() / "sdtfit-bench-large-conditions.in")
    {
        std::ofstream(path, std::ios::binary) << LargeConditionsFile();
    }
    ~LargeFile() { std::filesystem::remove(path); }

    std::filesystem::path path;
};

// Output that is counted and dropped, so the measurement holds the formatting but not the
// growth of a string of many megabytes.
class CountingBuffer : public std::streambuf {
public:
    std::size_t bytes = 0;

protected:
    int_type overflow(int_type c) override
    {
        ++bytes;
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char*, std::streamsize n) override
    {
        bytes += static_cast<std::size_t>(n);
        return n;
    }
};

// sdtfit conditions FILE [MODE] on the large file: the plain report, or --csv or --json, which
// run the same report unseen and add the details of its fit.
void RunLarge(benchmark::State& state, std::string_view mode)
{
    static const LargeFile file;
    const std::string path = file.path.string();
    std::vector<std::string_view> args { "conditions", path };
    if (!mode.empty())
        args.push_back(mode);
    int status = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        CountingBuffer buffer;
        std::ostream out(&buffer);
        std::ostringstream err;
        status = RunSdtfit(args, out, err, '.');
        bytes = buffer.bytes;
    }
    if (status != ExitReportComplete)
        state.SkipWithError("the large file failed");
    state.counters["output_bytes"] = static_cast<double>(bytes);
}

void BM_SdtfitLargeConditionsReport(benchmark::State& state)
{
    RunLarge(state, "");
}
BENCHMARK(BM_SdtfitLargeConditionsReport)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SdtfitLargeConditionsCsv(benchmark::State& state)
{
    RunLarge(state, "--csv");
}
BENCHMARK(BM_SdtfitLargeConditionsCsv)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SdtfitLargeConditionsJson(benchmark::State& state)
{
    RunLarge(state, "--json");
}
BENCHMARK(BM_SdtfitLargeConditionsJson)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
