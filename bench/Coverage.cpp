// How often the 95% intervals of the fit details contain the truth.
//
// Replicate tables are drawn from a known unequal-variance model, each is fitted as the programs
// fit it (RatingAnalysisDetails, ConditionsAnalysisDetails) and the Wald and profile-likelihood
// intervals of mu, sigma, d(a) and A(z) are checked against the true values. A 95% interval
// should contain the truth in about 95% of the replicates and miss it about equally often on
// either side; a Wald interval of a skewed quantity (sigma, A(z) in small samples) typically
// misses more often on one side, which is what the profile intervals are there to repair.
//
// Replicates whose likelihood has no finite maximum (a table whose best fit runs off to
// infinity, e.g. 30 + 30 trials with no noise trial in the top two categories), whose maximum
// could not be located, or whose fit did not converge or failed describe no estimate to be
// covered: they are left out of the percentages and counted separately.
//
//   sdt_coverage [REPLICATES [SEED]]     defaults: 2000 replicates per design, seed 20240611

#include "base/Failure.h"
#include "conditions/ConditionsDetails.h"
#include "conditions/ConditionsRun.h"
#include "fit/AnalysisKind.h"
#include "fit/Bootstrap.h"
#include "fit/DerivedEstimates.h"
#include "fit/FitDetails.h"
#include "rating/RatingDetails.h"
#include "rating/RatingRun.h"
#include "shell/CellTexts.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// The truth every design draws from: noise N(0, 1), signal N(mu, sigma^2).
constexpr double TrueMu = 1.0;
constexpr double TrueSigma = 1.25;

double UpperTail(double x)
{
    return 0.5 * std::erfc(x / std::sqrt(2.0));
} // 1 - Phi(x)

double TrueDA()
{
    return PreciseDA(TrueMu, TrueSigma);
}
double TrueAz()
{
    return PreciseAzFromDA(TrueDA());
}

// Rating data: each trial's value falls into category 1 + (number of criteria below it), so
// with criteria -0.5 .. 1.5 a noise value of 0.2 is rated 3.
CellTexts RatingReplicate(std::mt19937_64& random, int noiseTrials, int signalTrials,
                          const std::vector<double>& criteria)
{
    const std::size_t categories = criteria.size() + 1;
    std::normal_distribution<double> unit(0.0, 1.0);
    auto category = [&](double value) {
        std::size_t below = 0;
        for (double c : criteria)
            below += c < value;
        return below;
    };
    std::vector<int> noise(categories, 0), signal(categories, 0);
    for (int t = 0; t < noiseTrials; ++t)
        ++noise[category(unit(random))];
    for (int t = 0; t < signalTrials; ++t)
        ++signal[category(TrueMu + TrueSigma * unit(random))];
    CellTexts cells;
    for (std::size_t j = 0; j < categories; ++j) {
        const int column = static_cast<int>(j);
        cells.SetCell(column, 0, std::to_string(noise[j]));
        cells.SetCell(column, 1, std::to_string(signal[j]));
    }
    return cells;
}

// Conditions data: in condition j the observer says "yes" above c_j, so false alarms are
// Binomial(noise, 1 - Phi(c_j)) and hits Binomial(signal, 1 - Phi((c_j - mu) / sigma)).
CellTexts ConditionsReplicate(std::mt19937_64& random, int noiseTrials, int signalTrials,
                              const std::vector<double>& criteria)
{
    CellTexts cells;
    for (std::size_t j = 0; j < criteria.size(); ++j) {
        const double c = criteria[j];
        std::binomial_distribution<int> falseAlarmsOf(noiseTrials, UpperTail(c));
        std::binomial_distribution<int> hitsOf(signalTrials, UpperTail((c - TrueMu) / TrueSigma));
        const int falseAlarms = falseAlarmsOf(random);
        const int hits = hitsOf(random);
        const int row = static_cast<int>(j);
        cells.SetCell(0, row, std::to_string(noiseTrials - falseAlarms));
        cells.SetCell(1, row, std::to_string(falseAlarms));
        cells.SetCell(2, row, std::to_string(signalTrials - hits));
        cells.SetCell(3, row, std::to_string(hits));
    }
    return cells;
}

// Where the truth lies relative to one interval.
enum class Side { Covered, Below, Above };

struct Tally {
    int covered = 0, below = 0, above = 0;
    int missing = 0; // replicates used for which this interval was not available

    int Used() const { return covered + below + above; }
    void Add(Side side)
    {
        (side == Side::Covered ? covered : side == Side::Below ? below : above) += 1;
    }
};

std::optional<Side> WaldSide(const EstimateDetail& e, double truth)
{
    if (!e.lower || !e.upper)
        return std::nullopt;
    if (truth < *e.lower)
        return Side::Below;
    if (truth > *e.upper)
        return Side::Above;
    return Side::Covered;
}

// An unbounded end covers on its side: the profile never falls far enough there to exclude
// anything. An undetermined end leaves the interval unknown.
std::optional<Side> ProfileSide(const EstimateDetail& e, double truth)
{
    if (!e.profile)
        return std::nullopt;
    const ProfileEnd& lower = e.profile->lower;
    const ProfileEnd& upper = e.profile->upper;
    if (lower.kind == ProfileEnd::Kind::Undetermined
        || upper.kind == ProfileEnd::Kind::Undetermined)
        return std::nullopt;
    if (lower.kind == ProfileEnd::Kind::Found && truth < lower.value)
        return Side::Below;
    if (upper.kind == ProfileEnd::Kind::Found && truth > upper.value)
        return Side::Above;
    return Side::Covered;
}

struct Quantity {
    const char* name;
    double truth;
    const EstimateDetail FitDetails::*member;
};

const std::array<Quantity, 4>& Quantities()
{
    static const std::array<Quantity, 4> quantities { {
        { "mu", TrueMu, &FitDetails::mu },
        { "sigma", TrueSigma, &FitDetails::sigma },
        { "d(a)", TrueDA(), &FitDetails::dA },
        { "A(z)", TrueAz(), &FitDetails::az },
    } };
    return quantities;
}

// Why a replicate was left out. A replicate that fails in several ways is counted under the
// first that applies, in this order: a maximum at infinity usually also stops the report's
// iteration, and the missing maximum is the cause.
struct Exclusions {
    int noFiniteMaximum = 0;
    int undeterminedMaximum = 0;
    int notConverged = 0;
    // The fit itself failed: an arithmetic fault of the data (the Run reports it as a failure),
    // or no estimates at all.
    int fitFailed = 0;

    int Total() const { return noFiniteMaximum + undeterminedMaximum + notConverged + fitFailed; }
};

struct DesignResult {
    std::string name;
    int replicates = 0;
    Exclusions excluded;
    std::array<Tally, 4> wald, profile;
    std::array<Tally, 4> percentile, bca; // of the parametric bootstrap, when it ran
    double seconds = 0;
};

// Where the truth lies relative to a bootstrap interval.
std::optional<Side> BootstrapSide(const std::optional<BootstrapInterval>& interval, double truth)
{
    if (!interval)
        return std::nullopt;
    if (truth < interval->lower)
        return Side::Below;
    if (truth > interval->upper)
        return Side::Above;
    return Side::Covered;
}

// The bootstrap's intervals of each replicate used: B tables drawn from its fit.
void TallyBootstrap(FitDetails& details, int tables, std::uint64_t seed, DesignResult& result)
{
    constexpr std::string_view Keys[] = { "mu", "sigma", "d_a", "az" };
    BootstrapControl control;
    SetBootstrap(details, details.kind->cellTable(details), tables, seed, control);
    for (std::size_t q = 0; q < Quantities().size(); ++q) {
        const BootstrapQuantity* found = nullptr;
        if (details.bootstrap)
            for (const BootstrapQuantity& b : details.bootstrap->quantities)
                if (b.key == Keys[q])
                    found = &b;
        const double truth = Quantities()[q].truth;
        if (const auto side = found ? BootstrapSide(found->percentile, truth) : std::nullopt)
            result.percentile[q].Add(*side);
        else
            ++result.percentile[q].missing;
        if (const auto side = found ? BootstrapSide(found->bca, truth) : std::nullopt)
            result.bca[q].Add(*side);
        else
            ++result.bca[q].missing;
    }
}

using Simulate = std::function<std::optional<FitDetails>(std::mt19937_64&)>;

DesignResult RunDesign(const std::string& name, int replicates, std::uint64_t seed,
                       const Simulate& simulate, int bootstrapTables)
{
    DesignResult result;
    result.name = name;
    result.replicates = replicates;
    std::mt19937_64 random(seed);
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < replicates; ++r) {
        std::optional<FitDetails> details;
        try {
            details = simulate(random);
        } catch (const Failure&) {
            details.reset();
        }
        if (!details || !details->estimated || !details->likelihood.searched) {
            ++result.excluded.fitFailed;
            continue;
        }
        switch (details->likelihood.maximum) {
        case MaximumOutcome::AtInfinity:
            ++result.excluded.noFiniteMaximum;
            continue;
        case MaximumOutcome::Undetermined:
            ++result.excluded.undeterminedMaximum;
            continue;
        case MaximumOutcome::Finite:
            break;
        }
        if (!details->Converged()) {
            ++result.excluded.notConverged;
            continue;
        }
        for (std::size_t q = 0; q < Quantities().size(); ++q) {
            const Quantity& quantity = Quantities()[q];
            const EstimateDetail& estimate = (*details).*(quantity.member);
            if (const auto side = WaldSide(estimate, quantity.truth))
                result.wald[q].Add(*side);
            else
                ++result.wald[q].missing;
            if (const auto side = ProfileSide(estimate, quantity.truth))
                result.profile[q].Add(*side);
            else
                ++result.profile[q].missing;
        }
        if (bootstrapTables > 0)
            TallyBootstrap(*details, bootstrapTables, seed + static_cast<std::uint64_t>(r), result);
    }
    result.seconds
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

double Percent(int count, int of)
{
    return of > 0 ? 100.0 * count / of : 0.0;
}

void PrintTallies(const Tally& t)
{
    const int n = t.Used();
    std::printf("  %6.2f %5.2f %5.2f %6d", Percent(t.covered, n), Percent(t.below, n),
                Percent(t.above, n), n);
}

void PrintResults(const std::vector<DesignResult>& results, int replicates, std::uint64_t seed,
                  int bootstrapTables)
{
    std::printf("Coverage of the 95%% intervals, unequal-variance model, %d replicates per design, "
                "seed %llu\n",
                replicates, static_cast<unsigned long long>(seed));
    std::printf("Truth: mu %.4f, sigma %.4f, d(a) %.4f, A(z) %.4f.\n", TrueMu, TrueSigma, TrueDA(),
                TrueAz());
    static const char* const legend[] = {
        "cover, below, above: % of the replicates used in which the truth lies inside the "
        "interval,",
        "below its lower end, above its upper end; an unbounded profile end covers on its side.",
        "Replicates with no finite maximum, an undetermined maximum, a fit that did not converge "
        "or",
        "a fit that failed (an arithmetic fault of the data) are excluded from every percentage "
        "and",
        "counted in the second table. n: the replicates a percentage is taken over (a missing",
        "interval, or a profile interval with an undetermined end, leaves its replicate out).",
    };
    for (const char* line : legend)
        std::printf("%s\n", line);
    std::printf("\n");

    std::printf("%-6s %-8s   %-28s   %-28s\n", "", "", "wald", "profile");
    std::printf("%-6s %-8s   %6s %5s %5s %6s   %6s %5s %5s %6s\n", "design", "quantity", "cover",
                "below", "above", "n", "cover", "below", "above", "n");
    for (std::size_t d = 0; d < results.size(); ++d) {
        const DesignResult& r = results[d];
        for (std::size_t q = 0; q < Quantities().size(); ++q) {
            std::printf("%-6zu %-8s ", d + 1, Quantities()[q].name);
            PrintTallies(r.wald[q]);
            std::printf(" ");
            PrintTallies(r.profile[q]);
            std::printf("\n");
        }
    }

    if (bootstrapTables > 0) {
        std::printf("\nParametric bootstrap, %d tables per replicate (seed: the design's plus the "
                    "replicate's number):\n",
                    bootstrapTables);
        std::printf("%-6s %-8s   %-28s   %-28s\n", "", "", "percentile", "BCa");
        std::printf("%-6s %-8s   %6s %5s %5s %6s   %6s %5s %5s %6s\n", "design", "quantity",
                    "cover", "below", "above", "n", "cover", "below", "above", "n");
        for (std::size_t d = 0; d < results.size(); ++d) {
            const DesignResult& r = results[d];
            for (std::size_t q = 0; q < Quantities().size(); ++q) {
                std::printf("%-6zu %-8s ", d + 1, Quantities()[q].name);
                PrintTallies(r.percentile[q]);
                std::printf(" ");
                PrintTallies(r.bca[q]);
                std::printf("\n");
            }
        }
    }

    std::printf("\nExcluded replicates and wall time (simulation and fits) per design:\n");
    std::printf("%-6s %10s %6s   %17s %20s %13s %10s   %9s\n", "design", "replicates", "used",
                "no finite maximum", "undetermined maximum", "not converged", "fit failed",
                "wall time");
    for (std::size_t d = 0; d < results.size(); ++d) {
        const DesignResult& r = results[d];
        std::printf("%-6zu %10d %6d   %17d %20d %13d %10d   %7.2f s\n", d + 1, r.replicates,
                    r.replicates - r.excluded.Total(), r.excluded.noFiniteMaximum,
                    r.excluded.undeterminedMaximum, r.excluded.notConverged, r.excluded.fitFailed,
                    r.seconds);
    }

    bool anyMissing = false;
    for (std::size_t d = 0; d < results.size(); ++d)
        for (std::size_t q = 0; q < Quantities().size(); ++q) {
            const int wald = results[d].wald[q].missing, profile = results[d].profile[q].missing;
            if (wald == 0 && profile == 0)
                continue;
            if (!anyMissing)
                std::printf("\nIntervals missing among the replicates used:\n");
            anyMissing = true;
            std::printf("  design %zu, %s: wald %d, profile %d\n", d + 1, Quantities()[q].name,
                        wald, profile);
        }

    std::printf("\nDesigns:\n");
    for (std::size_t d = 0; d < results.size(); ++d)
        std::printf("  %zu  %s\n", d + 1, results[d].name.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    int replicates = 2000;
    std::uint64_t seed = 20240611;
    int bootstrapTables = 200;
    if (argc > 4 || (argc > 1 && (replicates = std::atoi(argv[1])) <= 0)
        || (argc > 3 && (bootstrapTables = std::atoi(argv[3])) < 0)) {
        std::fprintf(stderr, "usage: sdt_coverage [REPLICATES [SEED [BOOTSTRAP_TABLES]]]\n");
        return 2;
    }
    if (argc > 2)
        seed = std::strtoull(argv[2], nullptr, 10);

    const std::vector<double> ratingCriteria { -0.5, 0.0, 0.5, 1.0, 1.5 };
    const std::vector<double> conditionCriteria { 0.0, 0.4, 0.8, 1.2 };

    auto rating = [&](int noiseTrials, int signalTrials) {
        return [&, noiseTrials, signalTrials](std::mt19937_64& random) {
            const CellTexts cells
                = RatingReplicate(random, noiseTrials, signalTrials, ratingCriteria);
            return RatingAnalysisDetails(
                { "coverage", static_cast<int>(ratingCriteria.size()) + 1, cells, false });
        };
    };
    auto conditions = [&](std::mt19937_64& random) {
        const CellTexts cells = ConditionsReplicate(random, 100, 100, conditionCriteria);
        return ConditionsAnalysisDetails(
            { "coverage", static_cast<int>(conditionCriteria.size()), cells, false });
    };

    // Each design has a stream of its own, so its replicates do not depend on how many the
    // designs before it drew.
    std::vector<DesignResult> results;
    results.push_back(RunDesign("rating, 6 categories, 100 noise + 100 signal trials, criteria "
                                "-0.5 0 0.5 1 1.5",
                                replicates, seed, rating(100, 100), bootstrapTables));
    results.push_back(RunDesign("rating, 6 categories, 30 noise + 30 signal trials, criteria "
                                "-0.5 0 0.5 1 1.5",
                                replicates, seed + 1, rating(30, 30), bootstrapTables));
    results.push_back(RunDesign("conditions, 4 conditions of 100 noise + 100 signal trials, "
                                "criteria 0 0.4 0.8 1.2",
                                replicates, seed + 2, conditions, bootstrapTables));
    // Few trials, where the profile and Wald intervals of sigma cover less than they claim.
    results.push_back(RunDesign("rating, 6 categories, 20 noise + 20 signal trials, criteria "
                                "-0.5 0 0.5 1 1.5",
                                replicates, seed + 3, rating(20, 20), bootstrapTables));

    PrintResults(results, replicates, seed, bootstrapTables);
    return 0;
}
