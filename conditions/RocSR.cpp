#include "conditions/RocSR.h"

#include "base/CheckedMath.h"
#include "gauss/Gauss.h"

#include <algorithm>
#include <cmath>

namespace {

// The observed proportion count/total, moved off 0 and 1 by half a trial so that its probit is
// finite: 0 of 200 gives 1/400 = 0.0025, 200 of 200 gives 0.9975. Only the starting values use
// it; the iterations fit the raw counts.
double CorrectedProportion(double count, double total)
{
    if (count == 0)
        return CheckedDivide(1, 2 * total);
    if (count == total)
        return 1 - CheckedDivide(1, 2 * total);
    return CheckedDivide(count, total);
}

// The z-score of a proportion: the x with Phi(x) close to p.
double Probit(double p)
{
    return -UpperNormalQuantile(p);
}

// The signal side's contributions to the score (ga, gb) and the expected information
// (iaa, iab, ibb) of the line z(H) = a + b z(F), summed over the conditions.
struct LineScore {
    double ga = 0, gb = 0;
    double iaa = 0, iab = 0, ibb = 0;
};

class ConditionsIteration {
public:
    ConditionsIteration(int conditions, std::span<const double> hits,
                        std::span<const double> signalTrials, std::span<const double> falseAlarms,
                        std::span<const double> noiseTrials, std::span<double> criteria,
                        std::span<double> zHits, bool unequal)
        : m_(static_cast<std::size_t>(std::max(conditions, 0)))
        , h_(hits)
        , s_(signalTrials)
        , f_(falseAlarms)
        , n_(noiseTrials)
        , c_(criteria)
        , zH_(zHits)
        , unequal_(unequal)
    {
    }

    void StartingConfiguration();
    int Iterate();

    double A() const { return a_; }
    double B() const { return b_; }

private:
    void ZScores();
    double StepCriterion(std::size_t j, LineScore& score);
    double StepLine(const LineScore& score);

    std::size_t m_;
    std::span<const double> h_, s_, f_, n_;
    std::span<double> c_, zH_;
    bool unequal_;
    double a_ = 0, b_ = 1;
};

// z-scores of the corrected proportions: z(F) goes into the criteria for now, z(H) into the
// work vector.
void ConditionsIteration::ZScores()
{
    for (std::size_t j = 0; j < m_; ++j) {
        c_[j] = Probit(CorrectedProportion(f_[j], n_[j]));
        zH_[j] = Probit(CorrectedProportion(h_[j], s_[j]));
    }
}

// A straight line through the points (z(F), z(H)) and each criterion at the foot of the
// perpendicular from its point to that line. Under unequal variance the slope bisects the
// angle between the regression of z(H) on z(F) (slope Sxy/Sxx) and that of z(F) on z(H)
// (slope Syy/Sxy): it is the direction of the sum of their unit direction vectors. Points
// without spread make that slope 0/0, which fails here rather than starting from nonsense.
void ConditionsIteration::StartingConfiguration()
{
    ZScores();
    double sumF = 0, sumH = 0, sumFF = 0, sumHH = 0, sumFH = 0;
    for (std::size_t j = 0; j < m_; ++j) {
        const double zf = c_[j];
        const double zh = zH_[j];
        sumF = CheckedStore(sumF + zf);
        sumH = CheckedStore(sumH + zh);
        sumFF = CheckedStore(sumFF + zf * zf);
        sumHH = CheckedStore(sumHH + zh * zh);
        sumFH = CheckedStore(sumFH + zf * zh);
    }
    // With no conditions at all the first of these is 0/0.
    const double m = static_cast<double>(m_);
    const double sxx = CheckedStore(sumFF - CheckedDivide(sumF * sumF, m));
    const double syy = CheckedStore(sumHH - CheckedDivide(sumH * sumH, m));
    const double sxy = CheckedStore(sumFH - CheckedDivide(sumF * sumH, m));

    if (unequal_) {
        const double r1 = CheckedSqrt(CheckedStore(sxy * sxy + sxx * sxx));
        const double r2 = CheckedSqrt(CheckedStore(sxy * sxy + syy * syy));
        b_ = CheckedDivide(CheckedStore(sxy * r2 + syy * r1), CheckedStore(sxx * r2 + sxy * r1));
    } else {
        b_ = 1;
    }
    a_ = CheckedDivide(CheckedStore(sumH - b_ * sumF), m);

    const double norm = CheckedStore(1 + b_ * b_);
    for (std::size_t j = 0; j < m_; ++j)
        c_[j] = -CheckedDivide(CheckedStore(c_[j] + b_ * (zH_[j] - a_)), norm);
}

// One Fisher-scoring step for criterion j with the line held as it stood at the start of the
// iteration, then the signal cells' score and information for the line at the new criterion.
// Returns the size of the step.
double ConditionsIteration::StepCriterion(std::size_t j, LineScore& score)
{
    const double n = n_[j], f = f_[j], s = s_[j], h = h_[j];
    const double c = c_[j];

    // Noise cells: P(false alarm) = Phi(-c); its derivative in c is -phi(c).
    const double fF = NormalDensity(c); // the density is even
    const double pF = NormalCdfFromDensity(-c, fF);
    const double vF = (1 - pF) * pF;
    // Signal cells: P(hit) = Phi(a - b c); its derivative in c is -b phi(a - b c).
    const double x = CheckedStore(a_ - b_ * c);
    const double fH = NormalDensity(x);
    const double pH = NormalCdfFromDensity(x, fH);
    const double vH = (1 - pH) * pH;

    const double g = CheckedStore(CheckedDivide(CheckedStore((n * pF - f) * fF), vF)
                                  + CheckedDivide(CheckedStore((s * pH - h) * b_ * fH), vH));
    const double info = CheckedStore(CheckedDivide(CheckedStore(n * (fF * fF)), vF)
                                     + CheckedDivide(CheckedStore(s * (b_ * b_) * (fH * fH)), vH));
    const double delta = CheckedDivide(g, info);
    const double cNew = CheckedStore(c + delta);
    c_[j] = cNew;

    // dL/da = -t and the information u, from the hit probability at the new criterion; for b
    // each is weighted by -c.
    const double xNew = CheckedStore(a_ - b_ * cNew);
    const double density = NormalDensity(xNew);
    const double p = NormalCdfFromDensity(xNew, density);
    const double v = (1 - p) * p;
    const double t = CheckedDivide(CheckedStore((s * p - h) * density), v);
    const double u = CheckedDivide(CheckedStore(s * (density * density)), v);
    score.ga = CheckedStore(score.ga - t);
    score.iaa = CheckedStore(score.iaa + u);
    if (unequal_) {
        score.gb = CheckedStore(score.gb + cNew * t);
        score.iab = CheckedStore(score.iab - cNew * u);
        score.ibb = CheckedStore(score.ibb + (cNew * cNew) * u);
    }
    return std::fabs(delta);
}

// The joint scoring step for (a, b): the solution of I d = G for the 2 x 2 information I, or
// the single step for a when b is fixed at 1. Returns the larger change.
double ConditionsIteration::StepLine(const LineScore& score)
{
    if (!unequal_) {
        const double da = CheckedDivide(score.ga, score.iaa);
        a_ = CheckedStore(a_ + da);
        return std::fabs(da);
    }
    const double det = CheckedStore(score.iaa * score.ibb - score.iab * score.iab);
    const double da = CheckedDivide(CheckedStore(score.ibb * score.ga - score.iab * score.gb), det);
    const double db = CheckedDivide(CheckedStore(score.iaa * score.gb - score.iab * score.ga), det);
    a_ = CheckedStore(a_ + da);
    b_ = CheckedStore(b_ + db);
    return std::max(std::fabs(da), std::fabs(db));
}

// Iterates until the largest change is below the tolerance. The steps are taken in full: the
// criteria are independent of one another, so there is no order to keep and nothing to damp.
int ConditionsIteration::Iterate()
{
    for (int k = 1;; ++k) {
        LineScore score;
        double change = 0;
        for (std::size_t j = 0; j < m_; ++j)
            change = std::max(change, StepCriterion(j, score));
        change = std::max(change, StepLine(score));
        if (change < ConditionsConvergenceTolerance)
            return k;
        if (k == MaxConditionsIterations)
            return ConditionsFitGaveUp;
    }
}

} // namespace

int EstimateConditionsModel(int conditions, std::span<const double> hits,
                            std::span<const double> signalTrials,
                            std::span<const double> falseAlarms,
                            std::span<const double> noiseTrials, std::span<double> criteria,
                            std::span<double> zHits, bool unequal, double& mu, double& sigma)
{
    ConditionsIteration iteration(conditions, hits, signalTrials, falseAlarms, noiseTrials,
                                  criteria, zHits, unequal);
    iteration.StartingConfiguration();
    const int result = iteration.Iterate();
    mu = CheckedDivide(iteration.A(), iteration.B());
    sigma = CheckedDivide(1, iteration.B());
    return result;
}
