// Counting a trial file (shell/TrialCounts.h): a PsychoPy-style file of 250,000 rows held in
// memory, counted into one rating table per participant. The rate is in bytes per second;
// bench/trials-rate.sh measures the 10-million-row file from the disk through sdtfit.
#include "shell/TrialCounts.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

const std::string& TrialFile()
{
    static const std::string bytes = [] {
        std::string text = "trials.thisN,image,target_present,key_resp.keys,key_resp.rt,"
                           "confidence.response,participant,session,expName\n";
        std::mt19937 random(7);
        for (int i = 0; i < 250000; ++i) {
            const bool present = random() % 2 == 1;
            text += std::to_string(i % 400) + ",stim/img" + std::to_string(i % 400) + ".png,"
                    + (present ? "1," : "0,") + (random() % 2 ? "y," : "n,") + "0."
                    + std::to_string(300 + random() % 700) + ","
                    + std::to_string(1 + random() % 6) + ",p" + std::to_string(i / 400)
                    + ",001,detect\n";
        }
        return text;
    }();
    return bytes;
}

void BM_CountTrials(benchmark::State& state)
{
    const std::string& bytes = TrialFile();
    TrialMapping mapping;
    mapping.stimulus = "target_present";
    mapping.signal = "1";
    mapping.rating = "confidence.response";
    mapping.by = { "participant" };
    for (auto _ : state) {
        TrialSource source = TrialBytes(bytes);
        benchmark::DoNotOptimize(CountTrials(source, mapping));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations())
                            * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_CountTrials)->Unit(benchmark::kMillisecond);

} // namespace
