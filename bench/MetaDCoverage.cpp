// How often the 95% profile-likelihood intervals of the M-ratio and meta-d' contain the truth in
// tables simulated with meta-d' = d', i.e. from the equal-variance model itself: each trial's
// value x ~ N(-d'/2, 1) (noise) or N(d'/2, 1) (signal) falls into category 1 + (number of
// criteria below it), the middle criterion being the type-1 criterion c. The confidence ratings
// then carry exactly the information d' predicts, so the true M-ratio is 1 and the true meta-d'
// is d'. A 95% interval should cover it in about 95% of the replicates.
//
// Replicates without a finite estimate (an empty cell that lets the likelihood rise for ever) or
// without a found interval are left out of the percentages and counted separately.
//
//   sdt_metad_coverage [REPLICATES [SEED]]     defaults: 1000 replicates per design, seed 20261216

#include "base/Failure.h"
#include "fit/MetaDPrime.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

struct Design {
    const char* name;
    double dPrime;
    std::vector<double> criteria; // 2N - 1, the middle one is c
    int trialsPerRow;
    bool pad;
};

struct Tally {
    int replicates = 0, used = 0, noEstimate = 0, noInterval = 0;
    int ratioCovered = 0, ratioBelow = 0, ratioAbove = 0; // below: the interval lies below 1
    int metaCovered = 0;
    double widthSum = 0;
};

int Category(double x, const std::vector<double>& criteria)
{
    int k = 0;
    for (double c : criteria)
        k += x > c ? 1 : 0;
    return k;
}

bool Covers(const ProfileInterval& interval, double truth, int* side)
{
    if (interval.lower.kind == ProfileEnd::Kind::Undetermined
        || interval.upper.kind == ProfileEnd::Kind::Undetermined)
        return false;
    if (truth < interval.lower.value) {
        *side = 1;
        return false;
    }
    if (truth > interval.upper.value) {
        *side = -1;
        return false;
    }
    *side = 0;
    return true;
}

void Run(const Design& design, int replicates, std::mt19937_64& random)
{
    const auto start = std::chrono::steady_clock::now();
    const std::size_t categories = design.criteria.size() + 1;
    std::normal_distribution<double> normal;
    Tally t;
    for (int r = 0; r < replicates; ++r) {
        ++t.replicates;
        MetaDInput input;
        input.pad = design.pad;
        input.noise.assign(categories, 0);
        input.signal.assign(categories, 0);
        for (int i = 0; i < design.trialsPerRow; ++i) {
            input.noise[static_cast<std::size_t>(
                Category(normal(random) - design.dPrime / 2, design.criteria))]
                += 1;
            input.signal[static_cast<std::size_t>(
                Category(normal(random) + design.dPrime / 2, design.criteria))]
                += 1;
        }
        MetaDFit fit;
        try {
            fit = FitMetaDPrime(input);
        } catch (const Failure&) {
            ++t.noEstimate;
            continue;
        }
        if (fit.outcome != MetaDOutcome::Finite) {
            ++t.noEstimate;
            continue;
        }
        if (!fit.mRatioInterval || !fit.metaDInterval) {
            ++t.noInterval;
            continue;
        }
        int side = 0;
        const bool ratio = Covers(*fit.mRatioInterval, 1.0, &side);
        if (!ratio && side == 0) {
            ++t.noInterval;
            continue;
        }
        ++t.used;
        t.ratioCovered += ratio ? 1 : 0;
        t.ratioBelow += side < 0 ? 1 : 0;
        t.ratioAbove += side > 0 ? 1 : 0;
        int metaSide = 0;
        t.metaCovered += Covers(*fit.metaDInterval, design.dPrime, &metaSide) ? 1 : 0;
        t.widthSum += fit.mRatioInterval->upper.value - fit.mRatioInterval->lower.value;
    }
    const double seconds
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double used = t.used > 0 ? t.used : 1;
    std::printf("%-44s %6d %6d %6d   %5.1f%%  %5.1f%% %5.1f%%   %5.1f%%   %6.3f  %6.1f s\n",
                design.name, t.replicates, t.used, t.noEstimate + t.noInterval,
                100.0 * t.ratioCovered / used, 100.0 * t.ratioBelow / used,
                100.0 * t.ratioAbove / used, 100.0 * t.metaCovered / used, t.widthSum / used,
                seconds);
}

} // namespace

int main(int argc, char** argv)
{
    const int replicates = argc > 1 ? std::atoi(argv[1]) : 1000;
    const unsigned long long seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 20261216ULL;
    std::mt19937_64 random(seed);
    const Design designs[] = {
        { "d' 1.5, c 0.3, 4 levels, 200 + 200 trials",
          1.5,
          { -1.4, -0.8, -0.3, 0.3, 0.8, 1.3, 1.9 },
          200,
          false },
        { "d' 1.0, c -0.4, 3 levels, 100 + 100 trials",
          1.0,
          { -1.4, -0.9, -0.4, 0.2, 0.9 },
          100,
          false },
        { "d' 2.0, c 0, 2 levels, 400 + 400 trials", 2.0, { -1.0, 0.0, 1.0 }, 400, false },
    };
    std::printf("95%% profile intervals with meta-d' = d' (true M-ratio 1), %d replicates per "
                "design, seed %llu\n",
                replicates, seed);
    std::printf("%-44s %6s %6s %6s   %6s  %6s %6s   %6s   %6s\n", "design", "reps", "used", "left",
                "M-ratio", "miss<", "miss>", "meta-d'", "width");
    for (const Design& d : designs)
        Run(d, replicates, random);
    std::printf("M-ratio: share of intervals covering 1 (miss<: the interval lies below 1, miss>: "
                "above); meta-d': share covering d'; width: mean width of the M-ratio interval.\n");
    return 0;
}
