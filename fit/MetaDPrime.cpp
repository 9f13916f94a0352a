#include "fit/MetaDPrime.h"

#include "base/Failure.h"
#include "gauss/PreciseNormal.h"
#include "shell/IntegerConversion.h"
#include "shell/ReportFormat.h"

#include <boost/math/special_functions/erf.hpp>
#include <boost/math/tools/toms748_solve.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();
// Newton's steps converge in a few dozen steps where they can be taken; scoring alone (many
// parameters) may need hundreds.
constexpr int MaxNewtonSteps = 100;
constexpr int MaxSteps = 500;
constexpr int MaxHalvings = 60;
constexpr int MaxDoublings = 40;
constexpr double WholeStepTolerance = 1e-9;
// A cell without a count whose probability falls below this while the likelihood still rises is
// on its way to 0 (as in TableMaximum.cpp: z of about 7, beyond any finite table's maximum).
constexpr double VanishingProbability = 1e-12;
// A meta-d' this large separates the distributions beyond what double precision tells apart.
constexpr double FarMetaD = 30;
// Where a search ends without converging, or on a likelihood that no longer rises visibly, a
// meta-d' or an empty cell this far out is on its way to infinity: no finite table's maximum
// lies there.
constexpr double DistantMetaD = 10;
constexpr double DistantProbability = 1e-6;
// The search ends on a likelihood that rose by less than this (relative) over FlatSteps steps
// after at least FlatAfter: along a ridge Newton's steps cannot be taken and scoring crawls.
constexpr double FlatRise = 1e-10;
constexpr int FlatSteps = 10, FlatAfter = 20;
// The smallest |d'| against which meta-d' is measured: meta-c = c meta-d' / d'.
constexpr double SmallestDPrime = 1e-6;

double Probit(double p)
{
    return -std::sqrt(2.0) * boost::math::erfc_inv(2 * p);
}

std::size_t Index(std::ptrdiff_t i)
{
    return static_cast<std::size_t>(i);
}

// The categories that hold trials, with their counts; the others are left out, as the rating
// fit leaves them out (their criteria would merge, which changes no probability).
struct Layout {
    std::vector<int> kept; // category numbers from 1
    std::vector<double> noise, signal;
    std::size_t split = 0; // kept[0 .. split) are "noise" responses

    std::size_t Categories() const { return kept.size(); }
    std::size_t Boundaries() const { return kept.size() - 1; }
    std::size_t MetaCIndex() const { return split - 1; }
    double Count(std::size_t k, int row) const { return row == 0 ? noise[k] : signal[k]; }
};

// What is held while the rest is maximised: nothing, meta-d' or the M-ratio.
enum class Held { None, MetaD, Ratio };

// A point of the model: d', c, meta-d' and the boundaries between kept categories on the meta-d'
// axis, meta-c among them (at Layout::MetaCIndex, always c meta-d' / d').
struct Point {
    double d = 0, c = 0, m = 0;
    std::vector<double> pos;

    double MetaC(const Layout& layout) const { return pos[layout.MetaCIndex()]; }
};

// A cell of the likelihood that has no count and whose probability ran towards 0.
struct VanishingCell {
    int category = 0; // from 1
    int row = 0; // 0 noise, 1 signal
};

// The likelihood of the table under the meta-d' model. The type-2 part is the likelihood of the
// ratings given the response and the stimulus, with meta-c = (c0 / d0) meta-d' at the relative
// place of the type-1 criterion c0 of d' = d0. Without joint d' and c stay at d0 and c0 (the
// two-stage fit); joint adds the type-1 part, the binomial of the responses given the stimulus
// under a free d' and c, so that the whole table's likelihood is that of a model with parameters
// d', c, meta-d' (or the M-ratio) and the confidence criteria. The ratio c0 / d0 stays as
// estimated there: were meta-c tied to the free d' and c instead, a small d' could buy the
// ratings an unrelated meta-c by running to 0, and the likelihood would rise along that edge.
class Model {
public:
    Model(const Layout& layout, bool joint, double d0, double c0, Held held, double value)
        : layout_(layout)
        , joint_(joint)
        , d0_(d0)
        , c0_(c0)
        , held_(held)
        , value_(value)
        , slope_(c0 / d0)
    {
        int next = 0;
        if (joint_) {
            idxD_ = next++;
            idxC_ = next++;
        }
        if (held_ == Held::None)
            idxM_ = next++;
        idxTheta_ = next;
        free_ = next + static_cast<int>(layout_.Boundaries()) - 1;
    }

    int Free() const { return free_; }

    std::vector<double> FreeOf(const Point& p) const
    {
        std::vector<double> t(Index(free_));
        if (joint_) {
            t[Index(idxD_)] = p.d;
            t[Index(idxC_)] = p.c;
        }
        if (idxM_ >= 0)
            t[Index(idxM_)] = p.m;
        for (std::size_t i = 0; i < p.pos.size(); ++i)
            if (i != layout_.MetaCIndex())
                t[ThetaIndex(i)] = p.pos[i];
        return t;
    }

    // The point of free parameters t; false when it lies outside the model.
    bool Apply(const std::vector<double>& t, Point& p) const
    {
        p.d = joint_ ? t[Index(idxD_)] : d0_;
        p.c = joint_ ? t[Index(idxC_)] : c0_;
        switch (held_) {
        case Held::None:
            p.m = t[Index(idxM_)];
            break;
        case Held::MetaD:
            p.m = value_;
            break;
        case Held::Ratio:
            p.m = value_ * p.d;
            break;
        }
        p.pos.resize(layout_.Boundaries());
        for (std::size_t i = 0; i < p.pos.size(); ++i)
            p.pos[i] = i == layout_.MetaCIndex() ? 0 : t[ThetaIndex(i)];
        if (!std::isfinite(p.d) || !std::isfinite(p.c) || !std::isfinite(p.m))
            return false;
        p.pos[layout_.MetaCIndex()] = slope_ * p.m;
        for (std::size_t i = 0; i < p.pos.size(); ++i) {
            if (!std::isfinite(p.pos[i]))
                return false;
            if (i > 0 && !(p.pos[i] > p.pos[i - 1]))
                return false;
        }
        return true;
    }

    // Apply, for a start whose criteria are out of order around a meta-c that moved (a profile
    // fit starting where the last one ended): the criteria are moved just outside it, in order.
    bool ApplyOrdered(std::vector<double>& t, Point& p) const
    {
        if (Apply(t, p))
            return true;
        if (p.pos.size() != layout_.Boundaries() || !std::isfinite(p.m))
            return false;
        constexpr double Gap = 0.01;
        const std::size_t metaC = layout_.MetaCIndex();
        for (std::size_t i = metaC; i-- > 0;)
            if (!(p.pos[i] < p.pos[i + 1] - Gap))
                p.pos[i] = p.pos[i + 1] - Gap;
        for (std::size_t i = metaC + 1; i < p.pos.size(); ++i)
            if (!(p.pos[i] > p.pos[i - 1] + Gap))
                p.pos[i] = p.pos[i - 1] + Gap;
        t = FreeOf(p);
        return Apply(t, p);
    }

    std::optional<double> LogLikelihood(const Point& p) const
    {
        double l = 0;
        bool ok = true;
        ForEachCell(p, [&](const CellValue& cell) {
            if (cell.count == 0)
                return;
            if (!(cell.probability > 0)) {
                ok = false;
                return;
            }
            l += cell.count * cell.logProbability;
        });
        if (!ok || !std::isfinite(l))
            return std::nullopt;
        return l;
    }

    // The score and the expected information in the free parameters; false when a cell with a
    // count has probability 0.
    bool Scoring(const Point& p, std::vector<double>& gradient, std::vector<double>* information,
                 std::vector<double>& work) const
    {
        const std::size_t f = Index(free_);
        gradient.assign(f, 0);
        if (information)
            information->assign(f * f, 0);
        bool ok = true;
        ForEachCell(p, [&](const CellValue& cell) {
            if (!(cell.probability > 0)) {
                if (cell.count != 0)
                    ok = false;
                return;
            }
            work.assign(f, 0);
            AddBase(work, cell);
            for (std::size_t i = 0; i < f; ++i) {
                if (work[i] == 0)
                    continue;
                gradient[i] += cell.count * work[i];
                if (!information)
                    continue;
                const double w = cell.groupTotal * cell.probability * work[i];
                for (std::size_t j = 0; j < f; ++j)
                    (*information)[i * f + j] += w * work[j];
            }
        });
        return ok;
    }

    // The cells without a count whose probability is below the threshold.
    std::vector<VanishingCell> Vanishing(const Point& p,
                                         double threshold = VanishingProbability) const
    {
        std::vector<VanishingCell> cells;
        ForEachCell(p, [&](const CellValue& cell) {
            if (cell.count == 0 && cell.category > 0 && cell.probability < threshold)
                cells.push_back({ cell.category, cell.row });
        });
        return cells;
    }

private:
    // One cell's probability with the derivatives of its logarithm in the base quantities:
    // d, c, meta-d', meta-c and the two boundaries of the cell.
    struct CellValue {
        double count = 0, groupTotal = 0;
        int category = 0; // 0 for a type-1 cell
        int row = 0;
        double probability = 0, logProbability = 0;
        double gd = 0, gc = 0, gm = 0, gMetaC = 0;
        std::ptrdiff_t lo = -1, hi = -1; // boundary indices, -1 for none
        double gLo = 0, gHi = 0;
    };

    std::size_t ThetaIndex(std::size_t boundary) const
    {
        const std::size_t metaC = layout_.MetaCIndex();
        return Index(idxTheta_) + (boundary < metaC ? boundary : boundary - 1);
    }

    // Adds the derivatives of a cell's log-probability in the free parameters to v.
    void AddBase(std::vector<double>& v, const CellValue& cell) const
    {
        double gd = cell.gd, gc = cell.gc, gm = cell.gm;
        double gMetaC = cell.gMetaC;
        const std::size_t metaC = layout_.MetaCIndex();
        auto boundary = [&](std::ptrdiff_t b, double g) {
            if (b < 0)
                return;
            if (Index(b) == metaC)
                gMetaC += g;
            else
                v[ThetaIndex(Index(b))] += g;
        };
        boundary(cell.lo, cell.gLo);
        boundary(cell.hi, cell.gHi);
        // meta-c = (c0 / d0) m.
        gm += gMetaC * slope_;
        if (joint_) {
            v[Index(idxD_)] += gd + (held_ == Held::Ratio ? value_ * gm : 0);
            v[Index(idxC_)] += gc;
        }
        if (idxM_ >= 0)
            v[Index(idxM_)] += gm;
    }

    template <typename F> void ForEachCell(const Point& p, F&& f) const
    {
        const std::size_t k = layout_.Categories();
        const std::size_t metaCIndex = layout_.MetaCIndex();
        const double metaC = p.pos[metaCIndex];
        for (int row = 0; row < 2; ++row) {
            // The row's mean on the meta-d' axis and on the type-1 axis.
            const double sign = row == 0 ? -1 : 1;
            const double mu = sign * p.m / 2;
            double sideTotal[2] = { 0, 0 };
            for (std::size_t j = 0; j < k; ++j)
                sideTotal[j < layout_.split ? 0 : 1] += layout_.Count(j, row);
            // P(response | stimulus) under the meta-d' model: the denominators of the type-2
            // probabilities, with d/dmu and d/dmeta-c of their logarithms.
            const double zc = metaC - mu;
            const double below = PreciseNormalCdf(zc), above = PreciseNormalUpper(zc);
            const double density = PreciseNormalDensity(zc);
            for (std::size_t j = 0; j < k; ++j) {
                CellValue cell;
                cell.count = layout_.Count(j, row);
                cell.category = layout_.kept[j];
                cell.row = row;
                const bool noiseResponse = j < layout_.split;
                cell.groupTotal = sideTotal[noiseResponse ? 0 : 1];
                cell.lo = j == 0 ? -1 : static_cast<std::ptrdiff_t>(j - 1);
                cell.hi = j + 1 == k ? -1 : static_cast<std::ptrdiff_t>(j);
                const double xLo = cell.lo < 0 ? -Infinity : p.pos[Index(cell.lo)] - mu;
                const double xHi = cell.hi < 0 ? Infinity : p.pos[Index(cell.hi)] - mu;
                const double side = noiseResponse ? below : above;
                const double inside = xLo < xHi ? PreciseNormalInterval(xLo, xHi) : 0;
                if (!(side > 0) || !(inside > 0)) {
                    cell.probability = 0;
                    f(cell);
                    continue;
                }
                cell.probability = inside / side;
                cell.logProbability = std::log(inside) - std::log(side);
                const double fLo = cell.lo < 0 ? 0 : PreciseNormalDensity(xLo);
                const double fHi = cell.hi < 0 ? 0 : PreciseNormalDensity(xHi);
                cell.gLo = -fLo / inside;
                cell.gHi = fHi / inside;
                double gMu = -(fHi - fLo) / inside;
                // Less the logarithm of the response's probability.
                const double sideSlope = noiseResponse ? density / below : -density / above;
                cell.gMetaC = -sideSlope;
                gMu += sideSlope;
                cell.gm = gMu * sign / 2;
                f(cell);
            }
            if (!joint_)
                continue;
            // The type-1 cells: the responses given the stimulus under d' and c.
            const double u = p.c - sign * p.d / 2;
            const double pBelow = PreciseNormalCdf(u), pAbove = PreciseNormalUpper(u);
            const double fu = PreciseNormalDensity(u);
            for (int side = 0; side < 2; ++side) {
                CellValue cell;
                cell.count = sideTotal[side];
                cell.groupTotal = sideTotal[0] + sideTotal[1];
                cell.row = row;
                cell.probability = side == 0 ? pBelow : pAbove;
                if (!(cell.probability > 0)) {
                    cell.probability = 0;
                    f(cell);
                    continue;
                }
                cell.logProbability = std::log(cell.probability);
                const double g = side == 0 ? fu / pBelow : -fu / pAbove; // d/du
                cell.gc = g;
                cell.gd = -g * sign / 2;
                f(cell);
            }
        }
    }

    const Layout& layout_;
    bool joint_;
    double d0_, c0_;
    Held held_;
    double value_;
    double slope_; // meta-c / meta-d'
    int idxD_ = -1, idxC_ = -1, idxM_ = -1, idxTheta_ = 0, free_ = 0;
};

// Solves (A + ridge) x = b for a symmetric positive semi-definite A by Cholesky, raising the
// ridge until the factor exists (with ridged; without, only A itself is tried); false when it
// never does.
bool SolveSymmetric(std::vector<double> a, std::vector<double> b, std::size_t n,
                    std::vector<double>& x, bool ridged = true)
{
    double scale = 0;
    for (std::size_t i = 0; i < n; ++i)
        scale = std::max(scale, std::fabs(a[i * n + i]));
    if (!(scale > 0) || !std::isfinite(scale))
        return false;
    const std::vector<double> original = a;
    for (double ridge = 0; ridge < scale;) {
        a = original;
        for (std::size_t i = 0; i < n; ++i)
            a[i * n + i] += ridge;
        bool ok = true;
        for (std::size_t j = 0; j < n && ok; ++j) {
            double diagonal = a[j * n + j];
            for (std::size_t k = 0; k < j; ++k)
                diagonal -= a[j * n + k] * a[j * n + k];
            if (!(diagonal > 1e-14 * scale)) {
                ok = false;
                break;
            }
            const double l = std::sqrt(diagonal);
            a[j * n + j] = l;
            for (std::size_t i = j + 1; i < n; ++i) {
                double s = a[i * n + j];
                for (std::size_t k = 0; k < j; ++k)
                    s -= a[i * n + k] * a[j * n + k];
                a[i * n + j] = s / l;
            }
        }
        if (ok) {
            x = b;
            for (std::size_t i = 0; i < n; ++i) {
                for (std::size_t k = 0; k < i; ++k)
                    x[i] -= a[i * n + k] * x[k];
                x[i] /= a[i * n + i];
            }
            for (std::size_t i = n; i-- > 0;) {
                for (std::size_t k = i + 1; k < n; ++k)
                    x[i] -= a[k * n + i] * x[k];
                x[i] /= a[i * n + i];
            }
            return std::all_of(x.begin(), x.end(), [](double v) { return std::isfinite(v); });
        }
        if (!ridged)
            return false;
        ridge = ridge == 0 ? 1e-10 * scale : ridge * 10;
    }
    return false;
}

// Minus the second derivatives of the log-likelihood in the free parameters at t, from forward
// differences of its score, made symmetric; false when a neighbouring point is outside the
// model.
constexpr std::size_t MaxNewtonParameters = 60;
bool ObservedInformation(const Model& model, const std::vector<double>& t,
                         const std::vector<double>& gradient, std::vector<double>& observed,
                         std::vector<double>& work)
{
    const std::size_t f = t.size();
    observed.assign(f * f, 0);
    std::vector<double> u = t, g;
    Point p;
    for (std::size_t i = 0; i < f; ++i) {
        const double h = 1e-6 * std::max(1.0, std::fabs(t[i]));
        u[i] = t[i] + h;
        if (!model.Apply(u, p) || !model.Scoring(p, g, nullptr, work))
            return false;
        for (std::size_t j = 0; j < f; ++j)
            observed[j * f + i] = -(g[j] - gradient[j]) / h;
        u[i] = t[i];
    }
    for (std::size_t i = 0; i < f; ++i)
        for (std::size_t j = 0; j < i; ++j)
            observed[i * f + j] = observed[j * f + i]
                = (observed[i * f + j] + observed[j * f + i]) / 2;
    return true;
}

struct Search {
    MaximumOutcome outcome = MaximumOutcome::Undetermined;
    Point point;
    double logLikelihood = 0;
    int steps = 0;
    std::vector<VanishingCell> vanishing;
};

// Newton's steps, with the observed information where it is positive definite (and the
// parameters few), otherwise Fisher scoring, from start to a whole step below 1e-9 in every
// parameter: scoring alone crawls where the table is small and the model fits it badly. A step
// is halved
// until the likelihood does not fall and the point stays in the model, and doubled while the
// likelihood still rises along it, so that a path to infinity is followed quickly (as
// MaximiseLikelihood does for the rating tables). The search ends at infinity when a cell
// without a count has all but vanished, or meta-d' passed FarMetaD, with the likelihood
// still rising.
Search Maximise(const Model& model, const Point& start)
{
    Search result;
    std::vector<double> t = model.FreeOf(start);
    if (!model.ApplyOrdered(t, result.point))
        return result;
    std::optional<double> likelihood = model.LogLikelihood(result.point);
    if (!likelihood)
        return result;
    result.logLikelihood = *likelihood;
    const std::size_t f = Index(model.Free());
    if (f == 0) {
        result.outcome = MaximumOutcome::Finite;
        return result;
    }
    auto atInfinity
        = [&](const Point& p) { return std::fabs(p.m) > FarMetaD || !model.Vanishing(p).empty(); };
    auto distant = [&](const Point& p) {
        return std::fabs(p.m) > DistantMetaD || !model.Vanishing(p, DistantProbability).empty();
    };
    auto finishAtInfinity = [&] {
        result.outcome = MaximumOutcome::AtInfinity;
        result.vanishing = model.Vanishing(result.point, DistantProbability);
        return result;
    };
    std::vector<double> history; // the log-likelihood after each step
    std::vector<double> gradient, information, observed, work, delta;
    const int maxSteps = f <= MaxNewtonParameters ? MaxNewtonSteps : MaxSteps;
    for (int step = 1; step <= maxSteps; ++step) {
        result.steps = step;
        if (!model.Scoring(result.point, gradient, &information, work))
            return atInfinity(result.point) ? finishAtInfinity() : result;
        const bool newton = f <= MaxNewtonParameters
                            && ObservedInformation(model, t, gradient, observed, work)
                            && SolveSymmetric(observed, gradient, f, delta, false);
        if (!newton && !SolveSymmetric(information, gradient, f, delta))
            return atInfinity(result.point) ? finishAtInfinity() : result;
        double whole = 0;
        for (double x : delta)
            whole = std::max(whole, std::fabs(x));
        const double allowedFall = 1e-12 * (1 + std::fabs(*likelihood));
        auto moved = [&](double lambda, Point& p) {
            std::vector<double> u = t;
            for (std::size_t i = 0; i < f; ++i)
                u[i] += lambda * delta[i];
            return model.Apply(u, p) ? model.LogLikelihood(p) : std::nullopt;
        };
        double lambda = 1;
        Point trial;
        std::optional<double> trialLikelihood;
        for (int halvings = 0;; ++halvings) {
            trialLikelihood = moved(lambda, trial);
            if (trialLikelihood && *trialLikelihood >= *likelihood - allowedFall)
                break;
            if (halvings == MaxHalvings)
                return atInfinity(result.point) ? finishAtInfinity() : result;
            lambda /= 2;
        }
        if (lambda == 1 && whole > 1e-3) {
            for (int doublings = 0; doublings < MaxDoublings; ++doublings) {
                Point further;
                const std::optional<double> furtherLikelihood = moved(lambda * 2, further);
                if (!furtherLikelihood || !(*furtherLikelihood > *trialLikelihood))
                    break;
                lambda *= 2;
                trial = std::move(further);
                trialLikelihood = furtherLikelihood;
            }
        }
        const bool rose = *trialLikelihood > *likelihood + allowedFall;
        result.point = std::move(trial);
        t = model.FreeOf(result.point);
        likelihood = trialLikelihood;
        result.logLikelihood = *likelihood;
        const bool converged = lambda == 1 && whole < WholeStepTolerance;
        if (atInfinity(result.point) && (converged || rose))
            return finishAtInfinity();
        if (converged) {
            result.outcome = MaximumOutcome::Finite;
            return result;
        }
        history.push_back(*likelihood);
        if (step >= FlatAfter
            && *likelihood - history[history.size() - 1 - FlatSteps]
                   < FlatRise * (1 + std::fabs(*likelihood))) {
            if (distant(result.point))
                return finishAtInfinity();
            result.outcome = MaximumOutcome::Finite;
            return result;
        }
    }
    return distant(result.point) ? finishAtInfinity() : result;
}

// Starting boundaries for meta-d' = m: the criteria of the type-1 model that reproduce each
// row's cumulative proportions (the mean of the noise and the signal row's where both exist),
// scaled to the meta-d' axis and kept in order on either side of meta-c.
Point StartingPoint(const Layout& layout, double d, double c, double m)
{
    Point p;
    p.d = d;
    p.c = c;
    p.m = m;
    const std::size_t b = layout.Boundaries();
    p.pos.assign(b, 0);
    double totalNoise = 0, totalSignal = 0;
    for (std::size_t j = 0; j < layout.Categories(); ++j) {
        totalNoise += layout.noise[j];
        totalSignal += layout.signal[j];
    }
    double cumNoise = 0, cumSignal = 0;
    for (std::size_t i = 0; i < b; ++i) {
        cumNoise += layout.noise[i];
        cumSignal += layout.signal[i];
        const double fn = cumNoise / totalNoise, fs = cumSignal / totalSignal;
        double sum = 0;
        int n = 0;
        if (fn > 0 && fn < 1) {
            sum += -d / 2 + Probit(fn);
            ++n;
        }
        if (fs > 0 && fs < 1) {
            sum += d / 2 + Probit(fs);
            ++n;
        }
        p.pos[i] = n > 0 ? sum / n * m / d : std::numeric_limits<double>::quiet_NaN();
    }
    const std::size_t metaC = layout.MetaCIndex();
    p.pos[metaC] = c * m / d;
    constexpr double Gap = 0.05, Spacing = 0.5;
    for (std::size_t i = metaC; i-- > 0;)
        if (!(p.pos[i] < p.pos[i + 1] - Gap))
            p.pos[i] = std::isfinite(p.pos[i]) ? p.pos[i + 1] - Gap : p.pos[i + 1] - Spacing;
    for (std::size_t i = metaC + 1; i < b; ++i)
        if (!(p.pos[i] > p.pos[i - 1] + Gap))
            p.pos[i] = std::isfinite(p.pos[i]) ? p.pos[i - 1] + Gap : p.pos[i - 1] + Spacing;
    return p;
}

// The 95% profile-likelihood interval of meta-d' or the M-ratio around the maximum of the
// model's likelihood (top), as FindProfileInterval finds those of the rating fit: outwards in
// doubling reaches until twice the fall of the likelihood passes the chi-square quantile, then
// the crossing by TOMS 748.
ProfileInterval Profile(const Layout& layout, bool joint, double d0, double c0,
                        const Search& jointMax, Held held, double scale)
{
    ProfileInterval interval;
    const Point& top = jointMax.point;
    const double estimate = held == Held::MetaD ? top.m : top.m / top.d;
    Point warm = top;
    bool failed = false;
    auto deviance = [&](double value, Point* solution) {
        const Model model(layout, joint, d0, c0, held, value);
        const Search fit = Maximise(model, warm);
        if (fit.outcome == MaximumOutcome::Undetermined) {
            failed = true;
            return 0.0;
        }
        if (solution)
            *solution = fit.point;
        return 2 * (jointMax.logLikelihood - fit.logLikelihood) - ProfileChiSquare95;
    };
    for (int side : { -1, 1 }) {
        ProfileEnd& end = side < 0 ? interval.lower : interval.upper;
        warm = top;
        failed = false;
        double inner = estimate, innerValue = -ProfileChiSquare95;
        double outer = estimate, outerValue = innerValue;
        bool bracketed = false;
        double innerReach = 0, step = scale;
        int retries = 0;
        for (int k = 0; k < 200; ++k) {
            const double reach = innerReach + step;
            outer = estimate + side * reach;
            Point solution;
            outerValue = deviance(outer, &solution);
            // A profile fit that could not be completed is tried a little closer in, a few
            // times; beyond that the side stays undetermined.
            if (failed) {
                step /= 4;
                if (++retries > 3)
                    break;
                failed = false;
                continue;
            }
            if (outerValue >= 0) {
                bracketed = true;
                break;
            }
            inner = outer;
            innerValue = outerValue;
            innerReach = reach;
            warm = solution;
            step *= 2;
            if (std::fabs(outer - estimate) > 1e3 * (1 + std::fabs(estimate)))
                break;
        }
        if (failed)
            continue;
        if (!bracketed) {
            end.kind = ProfileEnd::Kind::Unbounded;
            end.value = side * Infinity;
            continue;
        }
        double best = std::fabs(innerValue) < std::fabs(outerValue) ? inner : outer;
        double bestValue = std::min(std::fabs(innerValue), std::fabs(outerValue));
        auto f = [&](double value) {
            const double d = deviance(value, nullptr);
            if (!failed && std::fabs(d) < bestValue) {
                bestValue = std::fabs(d);
                best = value;
            }
            return d;
        };
        auto close
            = [](double x, double y) { return std::fabs(x - y) <= 1e-12 * (1 + std::fabs(x)); };
        std::uintmax_t iterations = 100;
        const double lo = std::min(inner, outer), hi = std::max(inner, outer);
        const double fLo = inner < outer ? innerValue : outerValue;
        const double fHi = inner < outer ? outerValue : innerValue;
        try {
            boost::math::tools::toms748_solve(f, lo, hi, fLo, fHi, close, iterations);
        } catch (const std::exception&) {
            failed = true;
        }
        if (failed)
            continue;
        end.kind = ProfileEnd::Kind::Found;
        end.value = best;
    }
    return interval;
}

std::string JoinWords(const std::vector<std::string>& words, const char* last = " and ")
{
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0)
            text += i + 1 == words.size() ? last : ", ";
        text += words[i];
    }
    return text;
}

std::string Plural(std::size_t n, const char* one, const char* many)
{
    return n == 1 ? one : many;
}

std::string ResponseName(bool signalResponse)
{
    return signalResponse ? "\"signal\"" : "\"noise\"";
}

// Why the likelihood rises for ever: the empty cells grouped as errors or correct responses of
// one response, e.g. "no errors after the response "signal" at confidence 3 and 4 (no noise
// trials in categories 7 and 8)".
std::string VanishingCause(const Search& search, int levels)
{
    struct Group {
        std::vector<int> confidences, categories;
    };
    // Key: (signal response, error).
    std::map<std::pair<bool, bool>, Group> groups;
    for (const VanishingCell& cell : search.vanishing) {
        const CategoryMeaning meaning = MeaningOfCategory(cell.category, levels);
        const bool error = meaning.signalResponse != (cell.row == 1);
        Group& g = groups[{ meaning.signalResponse, error }];
        g.confidences.push_back(meaning.confidence);
        g.categories.push_back(cell.category);
    }
    std::vector<std::string> parts;
    for (auto& [key, g] : groups) {
        std::sort(g.confidences.begin(), g.confidences.end());
        std::sort(g.categories.begin(), g.categories.end());
        std::vector<std::string> conf, cats;
        for (int x : g.confidences)
            conf.push_back(std::to_string(x));
        for (int x : g.categories)
            cats.push_back(std::to_string(x));
        const bool signalResponse = key.first, error = key.second;
        const bool signalTrials = signalResponse != error;
        parts.push_back(std::string("no ") + (error ? "errors" : "correct responses")
                        + " after the response " + ResponseName(signalResponse) + " at confidence "
                        + JoinWords(conf, " or ") + " (no " + (signalTrials ? "signal" : "noise")
                        + " trials in " + Plural(cats.size(), "category ", "categories ")
                        + JoinWords(cats) + ")");
    }
    std::string text = "the likelihood keeps rising as ";
    const Point& p = search.point;
    if (std::fabs(p.m) > 6)
        text += std::string("meta-d' runs off to ") + (p.m > 0 ? "infinity" : "minus infinity");
    else
        text += "confidence criteria run off to infinity";
    if (!parts.empty())
        text += "; " + JoinWords(parts);
    if (std::fabs(p.m) > 6)
        text += p.m > 0 ? ": confidence would tell right from wrong answers without fail"
                        : ": confidence would be higher for every error than for any correct "
                          "answer";
    return text;
}

// The type-2 operating characteristics: for each response, the share of its correct responses
// (hits) and of its errors (false alarms) given at confidence k or higher, k = 2 .. N, from the
// counts and from the model's probabilities of each category.
void SetType2Rocs(MetaDFit& fit, const Layout& layout, const Point& p)
{
    const int n = fit.levels;
    const std::size_t categories = static_cast<std::size_t>(2 * n);
    // The model's probability of each category given the response and the stimulus.
    std::vector<double> modelNoise(categories, 0), modelSignal(categories, 0);
    const double metaC = p.MetaC(layout);
    for (int row = 0; row < 2; ++row) {
        const double mu = (row == 0 ? -1 : 1) * p.m / 2;
        const double below = PreciseNormalCdf(metaC - mu), above = PreciseNormalUpper(metaC - mu);
        for (std::size_t j = 0; j < layout.Categories(); ++j) {
            const double lo = j == 0 ? -Infinity : p.pos[j - 1] - mu;
            const double hi = j + 1 == layout.Categories() ? Infinity : p.pos[j] - mu;
            const double side = j < layout.split ? below : above;
            const double value = lo < hi && side > 0 ? PreciseNormalInterval(lo, hi) / side : 0;
            (row == 0 ? modelNoise : modelSignal)[Index(layout.kept[j] - 1)] = value;
        }
    }
    // Shares at confidence >= k of the categories of one response, ordered from confidence N
    // down: categories 1, 2, .. for "noise", 2N, 2N - 1, .. for "signal".
    auto points = [&](bool signalResponse, const std::vector<double>& correctRow,
                      const std::vector<double>& errorRow) {
        std::vector<Type2RocPoint> result;
        auto category = [&](int i) { // i = 0 is confidence N
            return Index(signalResponse ? 2 * n - 1 - i : i);
        };
        double correctTotal = 0, errorTotal = 0;
        for (int i = 0; i < n; ++i) {
            correctTotal += correctRow[category(i)];
            errorTotal += errorRow[category(i)];
        }
        double correct = 0, error = 0;
        for (int i = 0; i + 1 < n; ++i) { // confidence >= N - i
            correct += correctRow[category(i)];
            error += errorRow[category(i)];
            result.push_back({ errorTotal > 0 ? error / errorTotal : 0,
                               correctTotal > 0 ? correct / correctTotal : 0 });
        }
        std::reverse(result.begin(), result.end()); // confidence >= 2 first
        return result;
    };
    fit.rocNoise.observed = points(false, fit.noise, fit.signal);
    fit.rocSignal.observed = points(true, fit.signal, fit.noise);
    fit.rocNoise.fitted = points(false, modelNoise, modelSignal);
    fit.rocSignal.fitted = points(true, modelSignal, modelNoise);

    // The curves: the confidence criterion t moving from meta-c outwards.
    constexpr int CurvePoints = 101;
    const double half = p.m / 2;
    for (int i = 0; i < CurvePoints; ++i) {
        const double s = 12.0 * (i / (CurvePoints - 1.0)) * (i / (CurvePoints - 1.0));
        // "signal": correct are signal trials above t, errors noise trials above t.
        const double tUp = metaC + s;
        fit.rocSignal.curve.push_back(
            { PreciseNormalUpper(tUp + half) / PreciseNormalUpper(metaC + half),
              PreciseNormalUpper(tUp - half) / PreciseNormalUpper(metaC - half) });
        const double tDown = metaC - s;
        fit.rocNoise.curve.push_back(
            { PreciseNormalCdf(tDown - half) / PreciseNormalCdf(metaC - half),
              PreciseNormalCdf(tDown + half) / PreciseNormalCdf(metaC + half) });
    }
}

constexpr std::string_view PaddingHint
    = "Padding every cell with 1/(2N) (--pad) gives a finite estimate.";

std::string FormatTo(double value, int decimals, char separator)
{
    if (std::isinf(value))
        return value > 0 ? "infinity" : "-infinity";
    return FormatFixed(value, decimals, separator);
}

std::string IntervalText(const std::optional<ProfileInterval>& interval, char separator)
{
    if (!interval)
        return "none";
    auto end = [&](const ProfileEnd& e) -> std::string {
        switch (e.kind) {
        case ProfileEnd::Kind::Found:
            return FormatFixed(e.value, 3, separator);
        case ProfileEnd::Kind::Unbounded:
            return e.value < 0 ? "-infinity" : "infinity";
        case ProfileEnd::Kind::Undetermined:
            break;
        }
        return "not found";
    };
    return end(interval->lower) + " to " + end(interval->upper);
}

} // namespace

CategoryMeaning MeaningOfCategory(int category, int levels)
{
    if (category <= levels)
        return { false, levels + 1 - category };
    return { true, category - levels };
}

std::optional<InvalidCell> ReadMetaDCounts(const CellTexts& cells, int tableSize, MetaDInput& input)
{
    input.noise.clear();
    input.signal.clear();
    for (int j = 0; j < tableSize; ++j) {
        for (int row = 0; row < 2; ++row) {
            const std::optional<std::int32_t> count = ConvertInteger(cells.Cell(j, row));
            if (!count)
                return InvalidCell { j, row };
            (row == 0 ? input.noise : input.signal).push_back(*count);
        }
    }
    return std::nullopt;
}

std::string MetaDCategoryProblem(int categories)
{
    if (categories % 2 != 0)
        return "Meta-d' needs an even number of categories: the table must split at its middle "
               "into the two responses, each with the same number of confidence levels, and "
               + std::to_string(categories) + " categories do not split evenly";
    if (categories < 4)
        return "Meta-d' needs at least 4 categories: two responses with at least 2 confidence "
               "levels each";
    if (categories > MetaDMaxCategories)
        return "Meta-d' is fitted to at most " + std::to_string(MetaDMaxCategories)
               + " categories (" + std::to_string(MetaDMaxCategories / 2)
               + " confidence levels for each response)";
    return {};
}

MetaDFit FitMetaDPrime(const MetaDInput& input)
{
    const auto categories = static_cast<int>(input.noise.size());
    if (input.signal.size() != input.noise.size())
        throw Failure("The noise and signal rows must have the same number of categories");
    if (const std::string problem = MetaDCategoryProblem(categories); !problem.empty())
        throw Failure(problem);
    MetaDFit fit;
    fit.levels = categories / 2;
    const int n = fit.levels;
    fit.padding = input.pad ? 1.0 / (2 * n) : 0;
    fit.noise = input.noise;
    fit.signal = input.signal;
    for (std::size_t j = 0; j < fit.noise.size(); ++j) {
        if (!(fit.noise[j] >= 0) || !(fit.signal[j] >= 0))
            throw Failure("Counts must not be negative: category " + std::to_string(j + 1)
                          + " has a negative count");
        fit.noise[j] += fit.padding;
        fit.signal[j] += fit.padding;
    }

    // Type 1: the table collapsed at its middle.
    double noiseTotal = 0, signalTotal = 0, falseAlarms = 0, hits = 0;
    for (std::size_t j = 0; j < fit.noise.size(); ++j) {
        noiseTotal += fit.noise[j];
        signalTotal += fit.signal[j];
        if (static_cast<int>(j) >= n) {
            falseAlarms += fit.noise[j];
            hits += fit.signal[j];
        }
    }
    if (noiseTotal == 0 || signalTotal == 0)
        throw Failure(std::string("The table has no ") + (noiseTotal == 0 ? "noise" : "signal")
                      + " trials: d' needs trials of both");
    fit.hitRate = hits / signalTotal;
    fit.falseAlarmRate = falseAlarms / noiseTotal;
    const std::string half = "categories " + std::to_string(n + 1) + " to " + std::to_string(2 * n);
    const std::string lowerHalf = "categories 1 to " + std::to_string(n);
    if (fit.hitRate == 1 || fit.hitRate == 0 || fit.falseAlarmRate == 1
        || fit.falseAlarmRate == 0) {
        fit.outcome = MetaDOutcome::Type1Infinite;
        std::vector<std::string> reasons;
        if (fit.hitRate == 1)
            reasons.push_back("every signal trial got the response \"signal\" (no signal trials in "
                              + lowerHalf + "), so the hit rate is 1");
        if (fit.hitRate == 0)
            reasons.push_back("no signal trial got the response \"signal\" (no signal trials in "
                              + half + "), so the hit rate is 0");
        if (fit.falseAlarmRate == 0)
            reasons.push_back("no noise trial got the response \"signal\" (no noise trials in "
                              + half + "), so the false-alarm rate is 0");
        if (fit.falseAlarmRate == 1)
            reasons.push_back("every noise trial got the response \"signal\" (no noise trials in "
                              + lowerHalf + "), so the false-alarm rate is 1");
        fit.cause = JoinWords(reasons) + ", and d' is infinite";
        return fit;
    }
    const double zH = Probit(fit.hitRate), zF = Probit(fit.falseAlarmRate);
    fit.dPrime = zH - zF;
    fit.criterion = -(zH + zF) / 2;
    if (!(std::fabs(fit.dPrime) >= SmallestDPrime)) {
        fit.outcome = MetaDOutcome::Undetermined;
        fit.cause = "d' is 0: the responses do not tell noise from signal, so meta-d', which is "
                    "measured against d', is not defined";
        return fit;
    }

    Layout layout;
    for (int j = 0; j < categories; ++j) {
        const auto jj = Index(j);
        if (fit.noise[jj] + fit.signal[jj] == 0) {
            fit.deletedCategories.push_back(j + 1);
            continue;
        }
        layout.kept.push_back(j + 1);
        layout.noise.push_back(fit.noise[jj]);
        layout.signal.push_back(fit.signal[jj]);
        if (j < n)
            ++layout.split;
    }
    fit.parameters = static_cast<int>(layout.Boundaries()); // meta-d' and the free criteria

    // The two-stage fit from a few starting values of meta-d'; the best one counts.
    const Model twoStage(layout, false, fit.dPrime, fit.criterion, Held::None, 0);
    std::optional<Search> best;
    for (double ratio : { 1.0, 0.5, 1.5 }) {
        const Search s = Maximise(
            twoStage, StartingPoint(layout, fit.dPrime, fit.criterion, ratio * fit.dPrime));
        if (s.outcome == MaximumOutcome::Undetermined)
            continue;
        if (!best || s.logLikelihood > best->logLikelihood + 1e-9)
            best = s;
    }
    if (!best) {
        fit.outcome = MetaDOutcome::Undetermined;
        fit.cause = "the maximum of the likelihood could not be found";
        return fit;
    }
    const Point& p = best->point;
    fit.metaD = p.m;
    fit.metaC = p.MetaC(layout);
    fit.logLikelihood = best->logLikelihood;
    fit.iterations = best->steps;
    for (std::size_t i = 0; i < p.pos.size(); ++i)
        fit.criteria.push_back({ layout.kept[i], layout.kept[i + 1], p.pos[i] });
    SetType2Rocs(fit, layout, p);
    if (best->outcome == MaximumOutcome::AtInfinity) {
        fit.outcome = MetaDOutcome::AtInfinity;
        fit.cause = VanishingCause(*best, n);
        return fit;
    }
    fit.outcome = MetaDOutcome::Finite;

    // meta-d': the profile of the type-2 likelihood, d' and c as estimated. The M-ratio: that of
    // the whole table's, d' fitted again at every value, so that its interval allows for the
    // uncertainty of d' as well. The whole table's maximum is the two-stage one (the type-1 part
    // is at its maximum there, and the type-2 part depends on d' only through meta-d').
    fit.metaDInterval = Profile(layout, false, fit.dPrime, fit.criterion, *best, Held::MetaD,
                                0.1 * (1 + std::fabs(p.m)));
    const Model joint(layout, true, fit.dPrime, fit.criterion, Held::None, 0);
    const Search jointMax = Maximise(joint, p);
    if (jointMax.outcome != MaximumOutcome::Finite)
        return fit;
    fit.mRatioInterval = Profile(layout, true, fit.dPrime, fit.criterion, jointMax, Held::Ratio,
                                 0.1 * (1 + std::fabs(p.m)) / std::fabs(fit.dPrime));
    return fit;
}

std::string MetaDNoFiniteEstimate(const MetaDFit& fit)
{
    switch (fit.outcome) {
    case MetaDOutcome::Finite:
        return {};
    case MetaDOutcome::Type1Infinite:
    case MetaDOutcome::AtInfinity:
        return "No finite estimate: " + fit.cause;
    case MetaDOutcome::Undetermined:
        break;
    }
    return "No estimate: " + fit.cause;
}

void PrintMetaDReport(std::string_view title, const MetaDFit& fit, OutputLog& log)
{
    const char sep = log.DecimalSeparator();
    const int n = fit.levels;
    log.AddOutputLine("Meta-d' analysis of confidence rating data");
    log.AddOutputLine(title);
    log.AddBlankLine();
    log.AddOutputLine("Categories 1 to " + std::to_string(n) + ": response \"noise\", confidence "
                      + std::to_string(n) + " (high) down to 1.");
    log.AddOutputLine("Categories " + std::to_string(n + 1) + " to " + std::to_string(2 * n)
                      + ": response \"signal\", confidence 1 up to " + std::to_string(n)
                      + " (high).");
    if (fit.padding > 0)
        log.AddOutputLine("Padding: " + FormatFixed(fit.padding, 4, sep)
                          + " added to every cell (1/(2N), N = " + std::to_string(n)
                          + " confidence levels).");
    log.AddBlankLine();
    const int decimals = fit.padding > 0 ? 3 : 0;
    log.AddOutputLine("Rating  Response  Confidence     #(N)     #(S)");
    for (int j = 1; j <= 2 * n; ++j) {
        const CategoryMeaning m = MeaningOfCategory(j, n);
        const auto jj = Index(j - 1);
        log.AddOutputLine(PadLeft(std::to_string(j), 6) + "  "
                          + PadRight(m.signalResponse ? "signal" : "noise", 8)
                          + PadLeft(std::to_string(m.confidence), 12)
                          + PadLeft(FormatFixed(fit.noise[jj], decimals, sep), 9)
                          + PadLeft(FormatFixed(fit.signal[jj], decimals, sep), 9));
    }
    if (!fit.deletedCategories.empty()) {
        std::vector<std::string> numbers;
        for (int j : fit.deletedCategories)
            numbers.push_back(std::to_string(j));
        log.AddOutputLine(Plural(numbers.size(), "Category ", "Categories ") + JoinWords(numbers)
                          + Plural(numbers.size(), " has", " have")
                          + " no trials and is left out of the fit.");
    }
    log.AddBlankLine();
    log.AddOutputLine("Type 1 (the table split at its middle)");
    log.AddOutputLine("  Hit rate          " + FormatFixed(fit.hitRate, 4, sep));
    log.AddOutputLine("  False-alarm rate  " + FormatFixed(fit.falseAlarmRate, 4, sep));
    if (fit.outcome == MetaDOutcome::Type1Infinite) {
        log.AddBlankLine();
        log.AddOutputLine(MetaDNoFiniteEstimate(fit) + ".");
        if (fit.padding == 0)
            log.AddOutputLine(PaddingHint);
        return;
    }
    log.AddOutputLine("  d'                " + FormatFixed(fit.dPrime, 3, sep));
    log.AddOutputLine("  c                 " + FormatFixed(fit.criterion, 3, sep));
    log.AddBlankLine();
    if (fit.outcome == MetaDOutcome::Undetermined && fit.criteria.empty()) {
        log.AddOutputLine(MetaDNoFiniteEstimate(fit) + ".");
        return;
    }
    log.AddOutputLine("Type 2 (confidence given the response), maximum likelihood");
    if (fit.outcome != MetaDOutcome::Finite) {
        log.AddOutputLine(MetaDNoFiniteEstimate(fit) + ".");
        if (fit.outcome == MetaDOutcome::AtInfinity && fit.padding == 0)
            log.AddOutputLine(PaddingHint);
        return;
    }
    log.AddOutputLine("                Estimate   95% profile interval");
    log.AddOutputLine("  meta-d'     " + PadLeft(FormatFixed(fit.metaD, 3, sep), 10) + "   "
                      + IntervalText(fit.metaDInterval, sep));
    log.AddOutputLine("  M-ratio     " + PadLeft(FormatFixed(fit.MRatio(), 3, sep), 10) + "   "
                      + IntervalText(fit.mRatioInterval, sep));
    log.AddOutputLine("  M-diff      " + PadLeft(FormatFixed(fit.MDiff(), 3, sep), 10));
    log.AddOutputLine("  meta-c      " + PadLeft(FormatFixed(fit.metaC, 3, sep), 10));
    log.AddOutputLine("  Log-likelihood " + FormatFixed(fit.logLikelihood, 3, sep) + " with "
                      + std::to_string(fit.parameters)
                      + " free parameters (meta-d' and the confidence criteria)");
    log.AddBlankLine();
    log.AddOutputLine(
        "Criteria on the meta-d' axis (noise mean -meta-d'/2, signal mean meta-d'/2)");
    log.AddOutputLine("  Between categories  Criterion");
    for (const MetaDCriterion& c : fit.criteria) {
        std::string line = PadLeft(std::to_string(c.below) + " and " + std::to_string(c.above), 20)
                           + PadLeft(FormatTo(c.value, 3, sep), 11);
        if (c.below <= n && c.above > n)
            line += "  meta-c";
        log.AddOutputLine(line);
    }
}
