#include "RatingScoring.h"

#include "RateSR.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace {

constexpr int MaxSteps = 100;
constexpr int MaxHalvings = 30;
constexpr double Tolerance = 0.00001;
constexpr double AllowedFall = 0.000001;

// The parameters of the fit: the criteria, then a and b.
struct Point {
    std::vector<double> c;
    double a = 0;
    double b = 1;
};

// Expected information of (c_1..c_m, a[, b]) and the score, stored by blocks: the criteria block
// is tridiagonal (each cell probability involves at most two neighbouring criteria), bordered by
// the columns of a and b, so the system is solved in time linear in the number of criteria.
class ScoringSystem {
public:
    ScoringSystem(int criteria, int border)
        : m_(static_cast<std::size_t>(criteria))
        , p_(static_cast<std::size_t>(border))
        , diag_(m_)
        , off_(m_)
        , cross_(m_ * p_)
        , gc_(m_)
        , pivot_(m_)
        , solved_(m_ * (p_ + 1))
    {
    }

    void Reset()
    {
        std::fill(diag_.begin(), diag_.end(), 0.0);
        std::fill(off_.begin(), off_.end(), 0.0);
        std::fill(cross_.begin(), cross_.end(), 0.0);
        std::fill(gc_.begin(), gc_.end(), 0.0);
        corner_ = {};
        gab_ = {};
    }

    // Adds the contribution of one cell: count/P times its gradient to the score and
    // total/P times the outer product of its gradient to the information. The gradient has
    // the entries dLo at criterion lo and dHi at criterion hi (each when it exists) and da,
    // db for a and b.
    void AddCell(double scoreWeight, double infoWeight, std::ptrdiff_t lo, double dLo,
                 std::ptrdiff_t hi, double dHi, double da, double db)
    {
        const std::array<double, 2> border { da, db };
        auto addCriterion = [&](std::ptrdiff_t j, double d) {
            if (j < 0 || static_cast<std::size_t>(j) >= m_)
                return;
            const auto i = static_cast<std::size_t>(j);
            gc_[i] += scoreWeight * d;
            diag_[i] += infoWeight * d * d;
            for (std::size_t q = 0; q < p_; ++q)
                cross_[i * p_ + q] += infoWeight * d * border[q];
        };
        addCriterion(lo, dLo);
        addCriterion(hi, dHi);
        if (lo >= 0 && static_cast<std::size_t>(hi) < m_)
            off_[static_cast<std::size_t>(lo)] += infoWeight * dLo * dHi;
        for (std::size_t q = 0; q < p_; ++q) {
            gab_[q] += scoreWeight * border[q];
            for (std::size_t r = 0; r < p_; ++r)
                corner_[q * 2 + r] += infoWeight * border[q] * border[r];
        }
    }

    // Solves I * delta = g. False when the matrix is not positive definite (or not finite).
    bool Solve(std::vector<double>& deltaC, std::array<double, 2>& deltaAb)
    {
        // Right-hand sides: column 0 the score of the criteria, columns 1..p the border.
        const std::size_t w = p_ + 1;
        for (std::size_t i = 0; i < m_; ++i) {
            solved_[i * w] = gc_[i];
            for (std::size_t q = 0; q < p_; ++q)
                solved_[i * w + 1 + q] = cross_[i * p_ + q];
        }
        // Tridiagonal elimination forwards, then back substitution.
        for (std::size_t i = 0; i < m_; ++i) {
            double pivot = diag_[i];
            if (i > 0) {
                const double l = off_[i - 1] / pivot_[i - 1];
                pivot -= l * off_[i - 1];
                for (std::size_t q = 0; q < w; ++q)
                    solved_[i * w + q] -= l * solved_[(i - 1) * w + q];
            }
            if (!(pivot > 0) || !std::isfinite(pivot))
                return false;
            pivot_[i] = pivot;
        }
        for (std::size_t i = m_; i-- > 0;) {
            for (std::size_t q = 0; q < w; ++q) {
                double v = solved_[i * w + q];
                if (i + 1 < m_)
                    v -= off_[i] * solved_[(i + 1) * w + q];
                solved_[i * w + q] = v / pivot_[i];
            }
        }
        // Schur complement of the criteria block: (C - B'T^-1 B) dab = gab - B'T^-1 gc.
        std::array<double, 4> s = corner_;
        std::array<double, 2> r = gab_;
        for (std::size_t i = 0; i < m_; ++i) {
            for (std::size_t q = 0; q < p_; ++q) {
                const double bq = cross_[i * p_ + q];
                r[q] -= bq * solved_[i * w];
                for (std::size_t t = 0; t < p_; ++t)
                    s[q * 2 + t] -= bq * solved_[i * w + 1 + t];
            }
        }
        deltaAb = { 0, 0 };
        if (p_ == 1) {
            if (!(s[0] > 0) || !std::isfinite(s[0]))
                return false;
            deltaAb[0] = r[0] / s[0];
        } else {
            const double det = s[0] * s[3] - s[1] * s[2];
            if (!(s[0] > 0) || !(det > 0) || !std::isfinite(det))
                return false;
            deltaAb[0] = (r[0] * s[3] - r[1] * s[1]) / det;
            deltaAb[1] = (r[1] * s[0] - r[0] * s[2]) / det;
        }
        for (std::size_t i = 0; i < m_; ++i) {
            double v = solved_[i * w];
            for (std::size_t q = 0; q < p_; ++q)
                v -= solved_[i * w + 1 + q] * deltaAb[q];
            deltaC[i] = v;
        }
        return std::isfinite(deltaAb[0]) && std::isfinite(deltaAb[1])
            && std::all_of(deltaC.begin(), deltaC.end(), [](double x) { return std::isfinite(x); });
    }

private:
    std::size_t m_, p_;
    std::vector<double> diag_, off_, cross_, gc_, pivot_, solved_;
    std::array<double, 4> corner_ {};
    std::array<double, 2> gab_ {};
};

class JointScoring {
public:
    JointScoring(int categories, std::span<const double> noise, std::span<const double> signal,
                 bool unequal)
        : k_(categories)
        , m_(categories - 1)
        , n_(noise)
        , s_(signal)
        , unequal_(unequal)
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

    // Log-likelihood of the table at a point; nothing when a cell probability is not positive.
    std::optional<double> LogLikelihood(const Point& x)
    {
        if (!Probabilities(x))
            return std::nullopt;
        double l = 0;
        for (std::size_t j = 0; j < Size(k_); ++j) {
            if (n_[j] != 0)
                l += n_[j] * std::log(pN_[j]);
            if (s_[j] != 0)
                l += s_[j] * std::log(pS_[j]);
        }
        if (!std::isfinite(l))
            return std::nullopt;
        return l;
    }

    // The scoring step at x; false when it cannot be formed.
    bool Step(const Point& x, std::vector<double>& deltaC, std::array<double, 2>& deltaAb)
    {
        if (!Probabilities(x))
            return false;
        system_.Reset();
        for (int j = 0; j < k_; ++j) {
            const auto i = static_cast<std::size_t>(j);
            const std::ptrdiff_t lo = j - 1; // criterion below category j
            const std::ptrdiff_t hi = j;     // criterion above it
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
        return system_.Solve(deltaC, deltaAb);
    }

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

    int k_, m_;
    std::span<const double> n_, s_;
    bool unequal_;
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
    Point current { std::vector<double>(criteria.begin(), criteria.begin() + static_cast<std::ptrdiff_t>(m)), a, b };
    Point trial = current;
    std::vector<double> deltaC(m);
    std::array<double, 2> deltaAb {};

    std::optional<double> likelihood = scoring.LogLikelihood(current);
    if (!likelihood)
        return 0;
    for (int step = 1; step <= MaxSteps; ++step) {
        if (!scoring.Step(current, deltaC, deltaAb))
            return 0;
        double lambda = 1;
        std::optional<double> trialLikelihood;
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
        double change = std::fabs(lambda * deltaAb[0]);
        if (unequal)
            change = std::max(change, std::fabs(lambda * deltaAb[1]));
        for (std::size_t j = 0; j < m; ++j)
            change = std::max(change, std::fabs(lambda * deltaC[j]));
        std::swap(current, trial);
        likelihood = trialLikelihood;
        if (change < Tolerance) {
            std::copy(current.c.begin(), current.c.end(), criteria.begin());
            a = current.a;
            b = current.b;
            return step;
        }
    }
    return 0;
}
