#include "rating/RateSR.h"

#include "base/CheckedMath.h"
#include "gauss/Gauss.h"
#include "rating/RatingScoring.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Removes the categories with no trial (N_i + S_i == 0, an exact comparison), moving the later
// ones down in one pass, and returns the number kept. The line names each deleted category by
// its column in the table as entered: empty categories 2 and 3 print 2, then 3.
int DeleteEmptyCategories(int categories, std::span<double> noise, std::span<double> signal,
                          OutputLog& log)
{
    std::size_t kept = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(categories); ++i) {
        if (noise[i] + signal[i] == 0) {
            log.AddOutputFormat("Category %d never used, hence deleted",
                                { static_cast<int>(i + 1) });
            continue;
        }
        noise[kept] = noise[i];
        signal[kept] = signal[i];
        ++kept;
    }
    return static_cast<int>(kept);
}

// The fit's state and its work vectors, created once per call.
class RatingIteration {
public:
    RatingIteration(int categories, std::span<const double> noise, std::span<const double> signal,
                    std::span<double> criteria, bool unequal)
        : k_(categories)
        , m_(categories - 1)
        , n_(noise.first(static_cast<std::size_t>(categories)))
        , s_(signal.first(static_cast<std::size_t>(categories)))
        , c_(criteria.first(static_cast<std::size_t>(categories - 1)))
        , unequal_(unequal)
        , zN_(Size(m_))
        , zS_(Size(m_))
        , fN_(Size(m_))
        , fS_(Size(m_))
        , pN_(Size(k_))
        , pS_(Size(k_))
    {
    }

    void StartingConfiguration(OutputLog& log);
    int Iterate();
    void FinishSlowFit(int& result);

    double A() const { return a_; }
    double B() const { return b_; }

private:
    static std::size_t Size(int n) { return static_cast<std::size_t>(n); }
    static std::size_t At(int i) { return static_cast<std::size_t>(i); }

    void ZScores();
    double StepForLine();
    double StepForCriteria();

    int k_;
    int m_;
    std::span<const double> n_, s_;
    std::span<double> c_;
    bool unequal_;
    double nn_ = 0, ns_ = 0;
    double a_ = 0, b_ = 1;
    std::vector<double> zN_, zS_, fN_, fS_, pN_, pS_;
};

void RatingIteration::ZScores()
{
    // Cumulative proportions above each criterion, from the top category down. Proportions
    // at the ends get substitutes inside the interval, so an empty cell at either end of a row
    // is fitted rather than ending in Q(0) or Q(1).
    const double k = k_;
    double pN = 0, pS = 0;
    for (int j = m_ - 1; j >= 0; --j) {
        pN = CheckedStore(pN + CheckedDivide(n_[At(j + 1)], nn_));
        pS = CheckedStore(pS + CheckedDivide(s_[At(j + 1)], ns_));
        if (pN < 0.00001)
            zN_[At(j)] = UpperNormalQuantile(CheckedDivide(1, k * nn_));
        else if (pN > 0.99999)
            zN_[At(j)] = UpperNormalQuantile(1 - CheckedDivide(1, k * nn_));
        else
            zN_[At(j)] = UpperNormalQuantile(pN);
        if (pS > 0.99999)
            zS_[At(j)] = UpperNormalQuantile(1 - CheckedDivide(1, k * ns_));
        else if (pS < 0.00001)
            zS_[At(j)] = UpperNormalQuantile(CheckedDivide(1, k * ns_));
        else
            zS_[At(j)] = UpperNormalQuantile(pS);
    }
}

void RatingIteration::StartingConfiguration(OutputLog& log)
{
    for (int j = 0; j < k_; ++j) {
        nn_ = CheckedStore(nn_ + n_[At(j)]);
        ns_ = CheckedStore(ns_ + s_[At(j)]);
    }
    log.AddOutputFormat("***Total frequencies: nn = %f, ns = %f", { nn_, ns_ });

    ZScores();
    double sumS = 0, sumN = 0, sumSS = 0, sumNS = 0, sumNN = 0;
    for (int j = m_ - 1; j >= 0; --j) {
        const double zs = zS_[At(j)];
        const double zn = zN_[At(j)];
        sumS = CheckedStore(sumS + zs);
        sumN = CheckedStore(sumN + zn);
        sumSS = CheckedStore(sumSS + zs * zs);
        sumNS = CheckedStore(sumNS + zn * zs);
        sumNN = CheckedStore(sumNN + zn * zn);
    }

    // Centred sums, scaled by m rather than divided by it; the factor cancels in the slope.
    const double m = m_;
    const double sxy = CheckedStore(m * sumNS - sumS * sumN);
    const double syy = CheckedStore(m * sumSS - sumS * sumS);
    const double sxx = CheckedStore(m * sumNN - sumN * sumN);

    // The slope bisects the angle between the regression of zS on zN (slope Sxy/Sxx) and that
    // of zN on zS (slope Syy/Sxy): the sum of their unit direction vectors.
    if (unequal_) {
        const double r1 = CheckedSqrt(CheckedStore(syy * syy + sxy * sxy));
        const double r2 = CheckedSqrt(CheckedStore(sxx * sxx + sxy * sxy));
        b_ = CheckedDivide(CheckedStore(syy * r2 + sxy * r1), CheckedStore(sxy * r2 + sxx * r1));
    } else {
        b_ = 1;
    }
    // The line zS = b*zN - a through the centroid, and each criterion at the foot of the
    // perpendicular from its point (zN, zS) to that line.
    a_ = CheckedDivide(CheckedStore(b_ * sumN - sumS), m);
    const double norm = CheckedStore(b_ * b_ + 1);
    for (int j = 0; j < m_; ++j)
        c_[At(j)] = CheckedDivide(CheckedStore((zS_[At(j)] + a_) * b_ + zN_[At(j)]), norm);

    log.AddBlankLine();
    log.AddOutputLine("Initial configuration");
    log.AddOutputFormat("Intercept and slope: a = %.3f, b = %.3f", { a_, b_ });
    log.AddOutputLine("Criteria");
    for (int j = 0; j < m_; ++j)
        log.AddOutputFormat("%3d  %6.3f", { j + 1, c_[At(j)] });
    log.AddBlankLine();
}

// One Fisher-scoring step for the line (a, b) from the signal row; returns the largest change.
// Each criterion's terms take count / P and 1 / P of the cells on both sides of it. A cell's
// quotients, once worked out for the criterion below it, are taken again as they were for the
// criterion above; only the first criterion works out both, so a failing division fails where
// it always would.
double RatingIteration::StepForLine()
{
    CellProbabilities(m_, c_, a_, b_, fS_, pS_);
    double ga = 0, gb = 0, haa = 0, hab = 0, hbb = 0;
    double ratio = 0, inverse = 0; // s_j / pS_j and 1 / pS_j, from the criterion below
    for (int j = 0; j < m_; ++j) {
        const double f = fS_[At(j)];
        const double c = c_[At(j)];
        double t = 0, w = 0;
        // The squares are formed first, as in every other product of the fit.
        if (j == 0) {
            t = CheckedStore((CheckedDivide(s_[0], pS_[0]) - CheckedDivide(s_[1], pS_[1])) * f);
            w = CheckedStore(ns_ * (f * f) * (CheckedDivide(1, pS_[0]) + CheckedDivide(1, pS_[1])));
            ratio = s_[1] / pS_[1];
            inverse = 1 / pS_[1];
        } else {
            const double nextRatio = CheckedDivide(s_[At(j + 1)], pS_[At(j + 1)]);
            t = CheckedStore((ratio - nextRatio) * f);
            const double nextInverse = CheckedDivide(1, pS_[At(j + 1)]);
            w = CheckedStore(ns_ * (f * f) * (inverse + nextInverse));
            ratio = nextRatio;
            inverse = nextInverse;
        }
        ga = CheckedStore(ga - t);
        gb = CheckedStore(gb + c * t);
        haa = CheckedStore(haa - w);
        hab = CheckedStore(hab + c * w);
        hbb = CheckedStore(hbb - c * c * w);
    }
    for (int j = 0; j + 1 < m_; ++j) {
        const double c = c_[At(j)];
        const double cNext = c_[At(j + 1)];
        const double u
            = CheckedDivide(CheckedStore(ns_ * fS_[At(j)] * fS_[At(j + 1)]), pS_[At(j + 1)]);
        haa = CheckedStore(haa + 2 * u);
        hab = CheckedStore(hab - (c + cNext) * u);
        hbb = CheckedStore(hbb + 2 * c * cNext * u);
    }

    double change = 0;
    if (unequal_) {
        const double det = CheckedStore(haa * hbb - hab * hab);
        const double da = -CheckedDivide(CheckedStore(ga * hbb - gb * hab), det);
        const double db = -CheckedDivide(CheckedStore(gb * haa - ga * hab), det);
        a_ = CheckedStore(a_ + da);
        change = std::fabs(da);
        b_ = CheckedStore(b_ + db);
        change = std::max(change, std::fabs(db));
    } else {
        const double da = -CheckedDivide(ga, haa);
        a_ = CheckedStore(a_ + da);
        change = std::fabs(da);
    }
    return change;
}

// One scoring step for each criterion in turn, with the new line; returns the largest change.
// The cells' quotients are carried from one criterion to the next as in StepForLine.
double RatingIteration::StepForCriteria()
{
    CellProbabilities(m_, c_, 0, 1, fN_, pN_);
    CellProbabilities(m_, c_, a_, b_, fS_, pS_);
    double change = 0;
    // n_j / pN_j, s_j / pS_j, 1 / pN_j and 1 / pS_j from the criterion below.
    double ratioN = 0, ratioS = 0, inverseN = 0, inverseS = 0;
    for (int j = 0; j < m_; ++j) {
        const double fn = fN_[At(j)];
        const double fs = fS_[At(j)];
        double g = 0, h = 0;
        if (j == 0) {
            g = CheckedStore((CheckedDivide(n_[0], pN_[0]) - CheckedDivide(n_[1], pN_[1])) * fn
                             + (CheckedDivide(s_[0], pS_[0]) - CheckedDivide(s_[1], pS_[1])) * b_
                                   * fs);
            h = CheckedStore(-nn_ * (fn * fn) * (CheckedDivide(1, pN_[0]) + CheckedDivide(1, pN_[1]))
                             - ns_ * (b_ * b_) * (fs * fs)
                                   * (CheckedDivide(1, pS_[0]) + CheckedDivide(1, pS_[1])));
            ratioN = n_[1] / pN_[1];
            ratioS = s_[1] / pS_[1];
            inverseN = 1 / pN_[1];
            inverseS = 1 / pS_[1];
        } else {
            const std::size_t k = At(j + 1);
            const double nextRatioN = CheckedDivide(n_[k], pN_[k]);
            const double nextRatioS = CheckedDivide(s_[k], pS_[k]);
            g = CheckedStore((ratioN - nextRatioN) * fn + (ratioS - nextRatioS) * b_ * fs);
            const double nextInverseN = CheckedDivide(1, pN_[k]);
            const double nextInverseS = CheckedDivide(1, pS_[k]);
            h = CheckedStore(-nn_ * (fn * fn) * (inverseN + nextInverseN)
                             - ns_ * (b_ * b_) * (fs * fs) * (inverseS + nextInverseS));
            ratioN = nextRatioN;
            ratioS = nextRatioS;
            inverseN = nextInverseN;
            inverseS = nextInverseS;
        }
        const double c = c_[At(j)];
        double v = CheckedStore(c - CheckedDivide(g, h));
        // A proposal that would pass a neighbour moves 80 percent of the way to it instead, so
        // the criteria keep their order. The lower neighbour already has its new value.
        if (j > 0 && v < c_[At(j - 1)])
            v = CheckedStore(c - 0.8 * (c - c_[At(j - 1)]));
        if (j + 1 < m_ && v > c_[At(j + 1)])
            v = CheckedStore(c + 0.8 * (c_[At(j + 1)] - c));
        change = std::max(change, std::fabs(c - v));
        c_[At(j)] = v;
    }
    return change;
}

int RatingIteration::Iterate()
{
    int i = 0;
    double change = 0;
    do {
        ++i;
        change = StepForLine();
        change = std::max(change, StepForCriteria());
    } while (!(change < RatingConvergenceTolerance) && i < MaxRatingIterations);
    return change <= RatingConvergenceTolerance ? i : -i;
}

void RatingIteration::FinishSlowFit(int& result)
{
    const int steps = FinishRatingFitByJointScoring(k_, n_, s_, c_, a_, b_, unequal_);
    if (steps > 0)
        result = MaxRatingIterations + steps;
}

} // namespace

void CellProbabilities(int n, std::span<const double> criteria, double a, double b,
                       std::span<double> densities, std::span<double> probabilities)
{
    double previous = 0;
    for (std::size_t k = 0; k < static_cast<std::size_t>(n); ++k) {
        const double x = b * criteria[k] - a;
        densities[k] = NormalDensity(x);
        const double f = NormalCdfFromDensity(x, densities[k]);
        probabilities[k] = f - previous;
        previous = f;
    }
    probabilities[static_cast<std::size_t>(n)] = 1 - previous;
}

int EstimateRatingModel(int categories, std::span<double> noise, std::span<double> signal,
                        std::span<double> criteria, bool unequal, double& mu, double& sigma,
                        int& kept, OutputLog& log)
{
    const int count = DeleteEmptyCategories(categories, noise, signal, log);
    kept = count;
    if (count < (unequal ? 3 : 2))
        return FitTooFewCategories;

    RatingIteration iteration(count, noise, signal, criteria, unequal);
    iteration.StartingConfiguration(log);
    int result = iteration.Iterate();
    if (result == FitGaveUp)
        iteration.FinishSlowFit(result);
    mu = CheckedDivide(iteration.A(), iteration.B());
    sigma = CheckedDivide(1, iteration.B());
    return result;
}
