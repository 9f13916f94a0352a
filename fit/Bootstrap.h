#pragma once

#include "fit/TableLikelihood.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

// A parametric bootstrap of a finite maximum: tables drawn from the fitted model (each row's
// trials spread over its cells with the fitted probabilities), each fitted again from the
// maximum. With few trials the profile and Wald intervals cover less than they say (20 + 20
// trials: sigma's profile interval 92.9%, its Wald interval 91.5%); the bootstrap's percentile
// and BCa intervals (Efron 1987) are the usual check.
//
// Replicate r draws from its own generator, seeded from the seed and r, so the result depends
// on neither the number of threads nor their timing: a fixed seed repeats byte for byte.

constexpr std::uint64_t DefaultBootstrapSeed = 20261216;

struct BootstrapInterval {
    double lower = 0, upper = 0;
};

struct BootstrapQuantity {
    std::string_view label; // "Delta M", as the details print it
    std::string_view key; // "mu"
    double estimate = 0;
    std::optional<BootstrapInterval> percentile, bca; // absent with fewer than 2 replicates
};

struct BootstrapResult {
    int replicates = 0; // drawn
    int fitted = 0; // with a finite maximum: the ones the intervals use
    int noFiniteMaximum = 0; // whose likelihood rose to infinity
    int undetermined = 0; // whose maximum could not be located
    std::uint64_t seed = DefaultBootstrapSeed;
    std::vector<BootstrapQuantity> quantities; // mu, sigma (unequal), d(a), A(z)
};

struct BootstrapControl {
    std::atomic<int> done { 0 }; // replicates finished, for a progress bar
    std::atomic<bool> cancel { false }; // set from another thread to stop early
};

// Nothing when cancelled. threads: how many to use (the machine's cores by default).
std::optional<BootstrapResult> ParametricBootstrap(const CellTable& table, bool unequal,
                                                   const MaximumSearch& maximum, int replicates,
                                                   std::uint64_t seed, BootstrapControl& control,
                                                   unsigned threads = 0);

struct FitDetails; // fit/FitDetails.h
class OutputLog; // shell/OutputLog.h

// The details' bootstrap section (a blank line, then its intervals or why there are none);
// nothing when none was asked for.
void PrintBootstrap(const FitDetails& details, OutputLog& log);

// The bootstrap of the details' maximum into details.bootstrap, or the reason there is none
// into details.bootstrapNote; table is the details' own (AnalysisKind::cellTable).
void SetBootstrap(FitDetails& details, const CellTable& table, int replicates, std::uint64_t seed,
                  BootstrapControl& control);
