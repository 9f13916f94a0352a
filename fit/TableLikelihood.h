#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The likelihood of a fitted table, computed with the precise normal functions, for what the
// details add to a report: the maximum itself (the report's iteration stops on its change per
// iteration, a little short of it), whether a finite maximum exists at all, and
// profile-likelihood intervals.
//
// Both programs' tables are lists of cells. A cell counts the trials of one row (noise or
// signal) that fell between two criteria: its probability is F(c_hi) - F(c_lo), with
// F(c) = Phi(c) for noise and Phi(b c - a) for signal (a = mu / sigma, b = 1 / sigma). A rating
// category j is a noise and a signal cell between c_(j-1) and c_j; a yes/no condition j has four:
// rejections below c_j, false alarms above it, and misses and hits likewise.

struct LikelihoodCell {
    double count = 0;
    double rowTotal = 0; // the trials of the cell's row: the weight of its information
    bool signal = false; // the signal distribution, or the noise one
    std::ptrdiff_t lo = -1; // the criterion below the cell, -1 for none (-infinity)
    std::ptrdiff_t hi = 0; // the criterion above it, the number of criteria for none
    int unit = 0; // the category (column as entered) or condition, from 1
    int kind = 0; // index into CellTable::emptyNames
};

struct CellTable {
    int criteria = 0;
    bool orderedCriteria = true; // rating criteria increase; a condition's stands alone
    // Several tables fitted together have their criteria one after another: the criteria from
    // each of these indices on belong to the next table, so the order holds only within a table
    // (sorted; empty for one table).
    std::vector<std::size_t> tableStarts;
    std::vector<LikelihoodCell> cells;
    std::string unitNoun, unitNounPlural; // "category", "categories"
    std::vector<std::string> emptyNames; // per kind, as in "no noise trials"

    double Trials() const;
};

// The parameters: the criteria, intercept a and slope b of the signal line.
struct ModelPoint {
    std::vector<double> c;
    double a = 0, b = 1;

    double Mu() const { return a / b; }
    double Sigma() const { return 1 / b; }
};

// Quantities a profile holds fixed while the rest is maximised. Each is a function of the line
// alone: mu = a/b, sigma = 1/b, d(e) = 2a/(1 + b), d(a) = sqrt(2) a / sqrt(1 + b^2); under the
// equal-variance model (b = 1) mu, d(e) and d(a) are all d' = a. A(z) = Phi(d(a)/sqrt(2)) is
// monotone in d(a) and takes its interval from it.
enum class Profiled { None, Mu, Sigma, DE, DA };

double ProfiledValue(Profiled quantity, const ModelPoint& point);

// Sum of count * ln P over the cells with a count; nothing when such a cell has probability 0
// or the point is outside the model (b not positive, rating criteria out of order).
std::optional<double> TableLogLikelihood(const CellTable& table, const ModelPoint& point);

enum class MaximumOutcome {
    Finite, // the scoring steps converged at a finite point
    AtInfinity, // the likelihood keeps rising while cell probabilities run to 0
    Undetermined // neither could be established (a singular information, the step limit)
};

struct MaximumSearch {
    MaximumOutcome outcome = MaximumOutcome::Undetermined;
    ModelPoint point; // the maximum, or where the search stopped
    double logLikelihood = 0; // there; at infinity where the search stopped, near the supremum
    int steps = 0;
    std::vector<std::size_t> vanishingCells; // at infinity: the cells whose probability goes to 0
    bool sigmaToZero = false, sigmaToInfinity = false;
    // At a finite maximum of a profile: the likelihood's slopes in a and in b there, with the
    // criteria held (the slope of the profile itself, by the envelope theorem).
    std::optional<std::array<double, 2>> lineScore;
};

// Joint Fisher scoring from start, under the model and with the profiled quantity held at
// value, to a whole step below 1e-9 in every parameter (on a profile, a Newton's step below
// 1e-5). A step is halved until the likelihood does not fall (and the point stays in the model);
// a step the likelihood still rises along is doubled, so that a path to infinity is followed
// quickly. The search ends at infinity once a cell without a count has probability below 1e-12,
// or sigma leaves [1e-4, 1e4], the likelihood having risen all the way and the next step still
// leading further out.
MaximumSearch MaximiseLikelihood(const CellTable& table, bool unequal, const ModelPoint& start,
                                 Profiled profiled = Profiled::None, double value = 0);

// What a search on a profile may know beforehand at its value.
struct ProfileSearchHints {
    // A maximum found there already: the search stops, as finite where it is, once Newton's
    // steps have brought it within 1e-4 of it in every parameter, where it could only end at the
    // same maximum. A search from a second start asks only whether it finds a higher one.
    const ModelPoint* known = nullptr;
};

// MaximiseLikelihood on a profile, with what is known there.
MaximumSearch MaximiseProfile(const CellTable& table, bool unequal, const ModelPoint& start,
                              Profiled profiled, double value, const ProfileSearchHints& hints);

// Why a maximum lies at infinity, in words: which parameters run off and which cells drive it,
// e.g. "the likelihood keeps rising as criterion 1 and mu run off to infinity; no noise trials in
// category 2".
std::string AtInfinityCause(const CellTable& table, const MaximumSearch& search);

// The expected information of (c_1..c_m, a[, b]) at point, dense and row by row, and its
// inverse; false (the inverse empty) when the information is not positive definite or a cell
// with a count has probability 0 there.
bool TableInformation(const CellTable& table, bool unequal, const ModelPoint& point,
                      std::vector<double>& information, std::vector<double>& covariance);

// A start for the search from the observed proportions alone: each criterion where the noise
// trials below it put it (half a trial added to each side, so an empty end stays finite), kept in
// order, and the line through the signal proportions at the criteria.
ModelPoint ProportionStart(const CellTable& table, bool unequal);

// The 0.95 quantile of chi-square on 1 degree of freedom: the profile-likelihood interval is
// where 2 (L_max - L_profile) stays at or below it.
constexpr double ProfileChiSquare95 = 3.841458820694124;

struct ProfileEnd {
    enum class Kind {
        Found, // value is the endpoint: 2 (L_max - L_profile(value)) = ProfileChiSquare95
        Unbounded, // the profile never falls that far on this side: value is the limit
                   // (-/+infinity; 0 for sigma; 0 or 1 for A(z))
        Undetermined // a profile fit could not be completed
    };
    Kind kind = Kind::Undetermined;
    double value = 0;
};

struct ProfileInterval {
    ProfileEnd lower, upper;
};

// Under the unequal-variance model, the likelihood that the profile of mu, d(e) or d(a) at value
// approaches as sigma runs to 0 or to infinity, the higher of the two: one distribution narrows
// onto a single point of the other's axis, so that distribution's cells share one proportion
// (Phi of that point) while the criteria fit the other's cells exactly. Where sigma runs off
// along the profile, a search stops short of this limit. Nothing under the equal-variance model,
// for sigma, or where a cell between two criteria of the narrowing distribution has a count.
std::optional<double> ProfileLimitLogLikelihood(const CellTable& table, bool unequal,
                                                Profiled quantity, double value);

// The 95% profile-likelihood interval of a quantity around a finite maximum. scale is a rough
// standard error that sets the first step outwards (any positive value works; a good one saves
// profile fits).
ProfileInterval FindProfileInterval(const CellTable& table, bool unequal,
                                    const MaximumSearch& maximum, Profiled quantity, double scale);

// The interval of A(z) = Phi(d(a)/sqrt(2)) from that of d(a).
ProfileInterval AreaInterval(const ProfileInterval& dA);
