#pragma once

#include "fit/TableLikelihood.h"
#include "shell/CellTexts.h"
#include "shell/OutputLog.h"
#include "shell/RunOutcome.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

// Metacognitive sensitivity from a confidence rating table: meta-d' (Maniscalco & Lau 2012,
// 2014), the type-1 sensitivity that would explain the confidence ratings under the
// equal-variance Gaussian model, compared with the observed d' as M-ratio = meta-d' / d' and
// M-diff = meta-d' - d'.
//
// The table has 2N categories in the rating program's order, from "surely noise, high
// confidence" to "surely signal, high confidence": categories 1 .. N are the response "noise"
// at confidence N (category 1) down to 1 (category N), categories N + 1 .. 2N the response
// "signal" at confidence 1 (category N + 1) up to N (category 2N). A noise trial rated 1 .. N
// is a correct response, a signal trial rated there an error, and the other way round above N.
//
// The estimate is the usual two-stage one. Type 1: d' = z(H) - z(F) and c = -(z(H) + z(F)) / 2
// from the table collapsed at its middle (H = signal trials rated above N over signal trials,
// F likewise for noise). Type 2: the model with noise N(-meta-d'/2, 1), signal N(meta-d'/2, 1),
// the type-1 criterion at the same relative place meta-c = c meta-d' / d', and 2(N - 1)
// confidence criteria, ordered on either side of meta-c; its likelihood is that of the ratings
// given the response and the stimulus (each response's confidence distribution for correct
// and for wrong responses), maximised over meta-d' and the confidence criteria.
//
// Example (S1 = noise, S2 = signal, no padding):
//   noise  52 32 35 37 26 12  4  2
//   signal  2  5 15 22 33 38 40 45
// gives d' = 1.544, c = 0, meta-d' = 1.654, M-ratio = 1.071.

// Padding: with --pad every cell gets 1 / (2N) (0.125 for 4 confidence levels) before anything
// is computed, the usual remedy for empty cells.
struct MetaDInput {
    std::vector<double> noise, signal; // 2N counts each, category 1 first
    bool pad = false;
};

enum class MetaDOutcome {
    Finite, // every estimate is finite
    Type1Infinite, // a hit or false-alarm rate of 0 or 1: d' is infinite, nothing else follows
    AtInfinity, // the type-2 likelihood keeps rising as meta-d' or criteria run off
    Undetermined // the search could not be completed
};

// A confidence criterion between two kept categories, on the axis of the meta-d' model (noise
// mean -meta-d'/2, signal mean meta-d'/2). The one between categories N and N + 1 is meta-c.
struct MetaDCriterion {
    int below = 0, above = 0; // the categories it separates, from 1
    double value = 0;
};

// A point of a type-2 operating characteristic of one response: the share of its correct
// responses (hits) and of its errors (false alarms) given at least some confidence.
struct Type2RocPoint {
    double falseAlarm = 0, hit = 0;
};

struct Type2Roc {
    std::vector<Type2RocPoint> observed; // at confidence >= 2 .. N, from the table
    std::vector<Type2RocPoint> fitted; // the same points of the fitted model
    std::vector<Type2RocPoint> curve; // the model's whole curve, from (1, 1) to (0, 0)
};

struct MetaDFit {
    int levels = 0; // N, confidence levels of each response
    double padding = 0; // added to every cell: 0, or 1 / (2N)
    std::vector<double> noise, signal; // the counts fitted (padded)
    std::vector<int> deletedCategories; // no trial at all: left out, as the rating fit does

    // Type 1, from the collapsed table.
    double hitRate = 0, falseAlarmRate = 0;
    double dPrime = 0, criterion = 0; // meaningless when outcome is Type1Infinite

    MetaDOutcome outcome = MetaDOutcome::Undetermined;
    // In words a student understands: why there is no finite estimate (Type1Infinite,
    // AtInfinity: with the cells that cause it) or why the search failed.
    std::string cause;

    // Type 2, at the maximum (where the search stopped when not Finite).
    double metaD = 0, metaC = 0;
    double MRatio() const { return metaD / dPrime; }
    double MDiff() const { return metaD - dPrime; }
    std::vector<MetaDCriterion> criteria; // every boundary between kept categories, in order
    double logLikelihood = 0; // type 2: the ratings given response and stimulus
    int parameters = 0; // meta-d' and the confidence criteria
    int iterations = 0;

    // 95% profile-likelihood intervals. meta-d': from the type-2 likelihood, the confidence
    // criteria fitted again at every value, d' and c as estimated. The M-ratio: from the whole
    // table's likelihood (responses under d' and c, ratings under meta-d' = M-ratio x d'), d'
    // fitted again too, so that it allows for the uncertainty of d'; meta-c stays at the
    // estimated c/d' times meta-d'. Absent unless outcome is Finite.
    std::optional<ProfileInterval> metaDInterval, mRatioInterval;

    Type2Roc rocNoise, rocSignal; // per response; only when outcome is Finite or AtInfinity
};

// The message for a table whose category count is odd, or too small.
std::string MetaDCategoryProblem(int categories);

// The counts of a rating grid of tableSize categories (column j, row 0 noise, row 1 signal), or
// the first cell that is not an integer.
std::optional<InvalidCell> ReadMetaDCounts(const CellTexts& cells, int tableSize,
                                           MetaDInput& input);

// Fits the table. A table that cannot be fitted at all (an odd number of categories, fewer than
// 4, more than MetaDMaxCategories, a negative count) throws Failure with the reason in words.
constexpr int MetaDMaxCategories = 200;
MetaDFit FitMetaDPrime(const MetaDInput& input);

// The sentence for a fit without a finite estimate ("No finite estimate: ..."), or empty.
std::string MetaDNoFiniteEstimate(const MetaDFit& fit);

// The text report: the table with each category's response and confidence, type 1, type 2 with
// the intervals, the confidence criteria, or the reason there is no estimate. Numbers with the
// log's decimal separator.
void PrintMetaDReport(std::string_view title, const MetaDFit& fit, OutputLog& log);

// The response and confidence of category j (from 1) of a table with N levels: "noise", N for
// category 1.
struct CategoryMeaning {
    bool signalResponse = false;
    int confidence = 0;
};
CategoryMeaning MeaningOfCategory(int category, int levels);
