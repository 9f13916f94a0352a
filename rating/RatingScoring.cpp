/*
 * Maximizes the likelihood of a rating table over all parameters at once, and gives the
 * information matrix at a chosen point. JointScoring evaluates the table at a Point: LogLikelihood
 * judges a point, BuildSystem fills the ScoringSystem there, and Step solves it for a change of
 * the parameters. FinishRatingFitByJointScoring repeats this, halving a step until the new point
 * is acceptable, and writes to the caller's parameters only on convergence. RatingInformation
 * builds the system once and reads out the matrix and its inverse.
 */
#include "rating/RatingScoring.h"

#include "fit/ScoringSystem.h"
#include "rating/RateSR.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace {

constexpr int MaxSteps = 100;
// The last trial uses 2^-30 of the step, about a billionth of it.
constexpr int MaxHalvings = 30;
// A trial may fall this far below the current log-likelihood, so that rounding near the maximum,
// where steps change almost nothing, does not reject it.
constexpr double AllowedFall = 0.000001;

// The parameters of the fit: the criteria, then a and b.
struct Point {
    std::vector<double> c;
    double a = 0;
    double b = 1;
};

// The density and probability vectors are work space that LogLikelihood and BuildSystem overwrite
// for the point they are given. The counts are held as spans, so the caller's arrays must outlive
// the object.
class JointScoring {
public:
    JointScoring(int categories, std::span<const double> noise, std::span<const double> signal,
                 bool unequal)
        : k_(categories)
        , m_(categories - 1)
        , n_(noise)
        , s_(signal)
        , fN_(Size(m_))
        , fS_(Size(m_))
        , pN_(Size(k_))
        , pS_(Size(k_))
        , system_(categories - 1, unequal ? 2 : 1)
    {
        for (int j = 0; j < k_; ++j) {
            nn_ += n_[Size(j)];
            ns_ += s_[Size(j)];
        }
    }

    // Log-likelihood of the table at a point; nothing when a cell with a count has no positive
    // probability. A cell without a count may have probability 0: it adds nothing.
    std::optional<double> LogLikelihood(const Point& x)
    {
        CellProbabilities(m_, x.c, 0, 1, fN_, pN_);
        CellProbabilities(m_, x.c, x.a, x.b, fS_, pS_);
        double l = 0;
        for (std::size_t j = 0; j < Size(k_); ++j) {
            // Skipping empty cells avoids 0 * log(0), which is not a number. The negated
            // comparison below also catches a probability that is itself not a number.
            if (n_[j] != 0) {
                if (!(pN_[j] > 0))
                    return std::nullopt;
                l += n_[j] * std::log(pN_[j]);
            }
            if (s_[j] != 0) {
                if (!(pS_[j] > 0))
                    return std::nullopt;
                l += s_[j] * std::log(pS_[j]);
            }
        }
        if (!std::isfinite(l))
            return std::nullopt;
        return l;
    }

    // The scoring step at x; false when it cannot be formed.
    bool Step(const Point& x, std::vector<double>& deltaC, std::array<double, 2>& deltaAb)
    {
        // The system is solved only when it has just been built for x; otherwise it would hold
        // another point's sums.
        return BuildSystem(x) && system_.Solve(deltaC, deltaAb);
    }

    // The information and the score at x; false when a cell probability is not positive.
    bool BuildSystem(const Point& x)
    {
        // Stricter than LogLikelihood: a cell without a count needs a positive probability too,
        // because the sums below divide by it.
        if (!Probabilities(x))
            return false;
        system_.Reset();
        // For the score each cell passes count / P, for the information row total / P, followed by
        // the derivatives of P by the criterion below, the criterion above, a and b. The noise
        // distribution does not depend on a and b, hence its two zeros. For the signal, raising a
        // lowers b * c - a at both edges, which gives fSlo - fShi.
        for (int j = 0; j < k_; ++j) {
            const auto i = static_cast<std::size_t>(j);
            const std::ptrdiff_t lo = j - 1; // criterion below category j
            const std::ptrdiff_t hi = j; // criterion above it
            // The outer categories reach to infinity, where the density is 0. Setting density and
            // criterion to 0 there drops the missing edge from the derivatives.
            const double fNlo = lo >= 0 ? fN_[Size(lo)] : 0;
            const double fNhi = hi < m_ ? fN_[Size(hi)] : 0;
            const double fSlo = lo >= 0 ? fS_[Size(lo)] : 0;
            const double fShi = hi < m_ ? fS_[Size(hi)] : 0;
            const double cLo = lo >= 0 ? x.c[Size(lo)] : 0;
            const double cHi = hi < m_ ? x.c[Size(hi)] : 0;
            // Noise: P = Phi(c_hi) - Phi(c_lo).
            system_.AddCell(n_[i] / pN_[i], nn_ / pN_[i], lo, -fNlo, hi, fNhi, 0, 0);
            // Signal: P = Phi(b c_hi - a) - Phi(b c_lo - a).
            system_.AddCell(s_[i] / pS_[i], ns_ / pS_[i], lo, -x.b * fSlo, hi, x.b * fShi,
                            fSlo - fShi, cHi * fShi - cLo * fSlo);
        }
        return true;
    }

    ScoringSystem& System() { return system_; }

    // Criteria must increase strictly, since two equal ones would leave the category between them
    // no probability, and b must be positive because it is 1 / sigma.
    bool Acceptable(const Point& x) const
    {
        for (std::size_t j = 0; j < Size(m_); ++j)
            if (!std::isfinite(x.c[j]) || (j > 0 && !(x.c[j] > x.c[j - 1])))
                return false;
        if (!std::isfinite(x.a) || !std::isfinite(x.b) || !(x.b > 0))
            return false;
        return true;
    }

private:
    static std::size_t Size(std::ptrdiff_t n) { return static_cast<std::size_t>(n); }

    bool Probabilities(const Point& x)
    {
        CellProbabilities(m_, x.c, 0, 1, fN_, pN_);
        CellProbabilities(m_, x.c, x.a, x.b, fS_, pS_);
        for (std::size_t j = 0; j < Size(k_); ++j)
            if (!(pN_[j] > 0) || !(pS_[j] > 0))
                return false;
        return true;
    }

    // Declared ahead of the vectors because members are initialized in this order and the vectors
    // take their sizes from k_ and m_.
    int k_, m_;
    std::span<const double> n_, s_;
    double nn_ = 0, ns_ = 0;
    std::vector<double> fN_, fS_, pN_, pS_;
    ScoringSystem system_;
};

} // namespace

int FinishRatingFitByJointScoring(int categories, std::span<const double> noise,
                                  std::span<const double> signal, std::span<double> criteria,
                                  double& a, double& b, bool unequal)
{
    JointScoring scoring(categories, noise, signal, unequal);
    const auto m = static_cast<std::size_t>(categories - 1);
    // All steps work on copies, so every return of 0 leaves the caller's criteria, a and b as they
    // were.
    Point current { std::vector<double>(criteria.begin(),
                                        criteria.begin() + static_cast<std::ptrdiff_t>(m)),
                    a, b };
    Point trial = current;
    std::vector<double> deltaC(m);
    std::array<double, 2> deltaAb {};

    // The first trial is compared with this value, so a start without a finite log-likelihood
    // cannot be improved here.
    std::optional<double> likelihood = scoring.LogLikelihood(current);
    if (!likelihood)
        return 0;
    for (int step = 1; step <= MaxSteps; ++step) {
        if (!scoring.Step(current, deltaC, deltaAb))
            return 0;
        // Convergence is judged on the whole step, before any halving: a step that halving made
        // small says nothing about how far the maximum is.
        double wholeChange = std::fabs(deltaAb[0]);
        // Under the equal-variance model b stays fixed, and its entry must not count towards
        // convergence.
        if (unequal)
            wholeChange = std::max(wholeChange, std::fabs(deltaAb[1]));
        for (std::size_t j = 0; j < m; ++j)
            wholeChange = std::max(wholeChange, std::fabs(deltaC[j]));
        double lambda = 1;
        std::optional<double> trialLikelihood;
        // Each trial starts again from the current point with half the previous fraction: a change
        // of 0.8 is tried as 0.8, 0.4, 0.2 and so on.
        for (int halvings = 0;; ++halvings) {
            for (std::size_t j = 0; j < m; ++j)
                trial.c[j] = current.c[j] + lambda * deltaC[j];
            trial.a = current.a + lambda * deltaAb[0];
            trial.b = unequal ? current.b + lambda * deltaAb[1] : current.b;
            if (scoring.Acceptable(trial)) {
                trialLikelihood = scoring.LogLikelihood(trial);
                if (trialLikelihood && *trialLikelihood >= *likelihood - AllowedFall)
                    break;
            }
            if (halvings == MaxHalvings)
                return 0;
            lambda /= 2;
        }
        // The old point becomes the buffer for the next trial, which overwrites all of it.
        std::swap(current, trial);
        likelihood = trialLikelihood;
        // The small step must also have been accepted whole. A largest change of 0.000008 taken
        // with lambda 1 ends the fit; the same step halved leads to another round.
        if (lambda == 1 && wholeChange < RatingConvergenceTolerance) {
            std::copy(current.c.begin(), current.c.end(), criteria.begin());
            a = current.a;
            b = current.b;
            return step;
        }
    }
    return 0;
}

bool RatingInformation(int categories, std::span<const double> noise,
                       std::span<const double> signal, std::span<const double> criteria, double a,
                       double b, bool unequal, std::vector<double>& information,
                       std::vector<double>& covariance)
{
    // Emptied first, so that a false return does not leave results from an earlier call in the
    // covariance.
    information.clear();
    covariance.clear();
    JointScoring scoring(categories, noise, signal, unequal);
    const auto m = static_cast<std::ptrdiff_t>(categories - 1);
    const Point x { std::vector<double>(criteria.begin(), criteria.begin() + m), a, b };
    if (!scoring.BuildSystem(x))
        return false;
    // Stored before the inversion is tried: if that fails, the information is still there for the
    // caller.
    information = scoring.System().Dense();
    return scoring.System().Inverse(covariance);
}
