// The search for the maximum of a table's likelihood: Newton's and scoring steps, halved or
// doubled, until they vanish at a finite maximum or lead off to infinity.
#include "fit/TableLikelihood.h"

#include "fit/LineMap.h"
#include "fit/ScoringSystem.h"
#include "fit/SearchSpace.h"
#include "fit/TableCells.h"
#include "gauss/PreciseNormal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();

constexpr int MaxSteps = 400;
constexpr int MaxHalvings = 60;
constexpr int MaxDoublings = 40;
constexpr double WholeStepTolerance = 1e-9;
// On a profile, a whole Newton's step this short (from a curvature that is negative definite)
// leaves the point some 1e-10 from the maximum, its likelihood closer than rounding can tell:
// the next step would only confirm it.
constexpr double ProfileNewtonStep = 1e-5;
// Newton's steps shorter than this, formed from a negative definite curvature, close in on a
// finite maximum, shrinking fast from one to the next. On a path to infinity they are long
// (about 1/x at a cell's z-value x) until the densities underflow and they vanish at once.
constexpr double ClosingInStep = 1e-2;
// Below this a cell without a count is on its way to 0 when the likelihood still rises that way:
// at a finite maximum an empty cell's expected count is of the order of 1 over its row total's
// density ratio, so a probability of 1e-12 (z about 7) would need some 10^11 trials. Further out
// the likelihood and its curvature fall below double precision (z of about 8.3), where a search
// could only stall.
constexpr double VanishingProbability = 1e-12;
// A step that raises the log-likelihood by less than this (relative to 1 + |L|) leaves it where
// the statistics can no longer tell: there a search on its way to infinity may stop.
constexpr double SettledRise = 1e-10;
// At infinity the cause names every empty cell whose probability has fallen below this: on the
// way out such a cell is already far below what its row's trials could show.
constexpr double NamedVanishingProbability = 1e-6;
// A search that comes this close to a known maximum, by a whole Newton's step, ends there.
constexpr double JoiningDistance = 1e-4;
constexpr double SmallestSigma = 1e-4;
constexpr double LargestSigma = 1e4;

// Whether p lies within JoiningDistance of q in every parameter.
bool Near(const ModelPoint& p, const ModelPoint& q)
{
    if (p.c.size() != q.c.size() || !(std::fabs(p.a - q.a) <= JoiningDistance)
        || !(std::fabs(p.b - q.b) <= JoiningDistance))
        return false;
    for (std::size_t j = 0; j < p.c.size(); ++j)
        if (!(std::fabs(p.c[j] - q.c[j]) <= JoiningDistance))
            return false;
    return true;
}

class Search {
public:
    Search(const CellTable& table, bool unequal, Profiled profiled, double value)
        : table_(table)
        , map_(unequal, profiled, value)
        , system_((*space_).system)
        , m_(table.criteria)
        , deltaC_((*space_).deltaC)
        , profiled_(profiled != Profiled::None)
        , normals_((*space_).normals)
        , trial_((*space_).trial)
        , spare_((*space_).spare)
        , normalsAt_((*space_).normalsAt)
        , trialPoint_((*space_).trialPoint)
        , furtherPoint_((*space_).furtherPoint)
    {
        system_.Shape(table.criteria, map_.Free());
        deltaC_.assign(Index(table.criteria), 0.0);
    }

    MaximumSearch Run(const ModelPoint& start, const ProfileSearchHints& hints = {});

private:
    // Newton's step at p with the observed information, or the scoring step with the expected
    // one; false when it cannot be formed.
    bool Step(const ModelPoint& p, bool observed);
    std::array<double, 2> LineScore(const ModelPoint& p);
    bool Vanishing(const ModelPoint& p, std::vector<std::size_t>* cells,
                   double below = VanishingProbability) const;
    bool ContinuesOutwards(const ModelPoint& p, double likelihood);
    // to: from moved lambda times the step along; whether it lies in the model.
    bool MoveTo(const ModelPoint& from, const std::array<double, 2>& t, double lambda,
                ModelPoint& to) const;

    const CellTable& table_;
    LineMap map_;
    SpaceLease space_;
    ScoringSystem& system_;
    std::ptrdiff_t m_;
    std::vector<double>& deltaC_;
    std::array<double, 2> deltaT_ {};
    bool profiled_;
    // The normal functions at normalsAt_ for the steps from there; those of the trial points
    // the steps lead to, the one taken then passing on to the next step.
    PointNormals &normals_, &trial_, &spare_;
    ModelPoint& normalsAt_;
    bool normalsValid_ = false;
    ModelPoint &trialPoint_, &furtherPoint_;
};

bool Search::Step(const ModelPoint& p, bool observed)
{
    system_.Reset();
    double scoreA = 0;
    const double curvature = map_.Curvature(p);
    const std::array<double, 2> slopeOfB = map_.Border(p, 0, 1); // db/dt
    // The normal functions at p, as far as the likelihood there has worked them out already.
    if (!normalsValid_ || normalsAt_.a != p.a || normalsAt_.b != p.b || normalsAt_.c != p.c) {
        normals_.Reset(m_);
        normalsAt_ = p;
        normalsValid_ = true;
    }
    for (const LikelihoodCell& cell : table_.cells) {
        const CellBounds x = Bounds(cell, p, m_);
        const double probability = normals_.Probability(cell, x);
        if (!(probability > 0)) {
            if (cell.count != 0)
                return false;
            continue; // an empty cell at probability 0 adds nothing, its information tends to 0
        }
        const double fLo = cell.lo >= 0 ? normals_.Density(cell, false, x.lo) : 0;
        const double fHi = cell.hi < m_ ? normals_.Density(cell, true, x.hi) : 0;
        const double slope = cell.signal ? p.b : 1;
        double da = 0, db = 0;
        if (cell.signal) {
            da = fLo - fHi;
            db = x.cHi * fHi - x.cLo * fLo;
        }
        scoreA += cell.count / probability * da;
        const std::array<double, 2> border = map_.Border(p, da, db);
        const double score = cell.count / probability;
        if (!observed) {
            system_.AddCell(score, cell.rowTotal / probability, cell.lo, -slope * fLo, cell.hi,
                            slope * fHi, border[0], border[1]);
            continue;
        }
        // Minus the second derivatives of count ln P: count/P^2 times the outer product of the
        // gradient, less count/P times the second derivatives of P = F(x_hi) - F(x_lo). Each end
        // contributes F'' = -x phi(x) along the gradient of x, and phi(x) times the second
        // derivatives of x = b c - a (1 for c and b, -a'' along a curved line).
        if (cell.count == 0)
            continue;
        system_.AddCell(score, score / probability, cell.lo, -slope * fLo, cell.hi, slope * fHi,
                        border[0], border[1]);
        auto end = [&](std::ptrdiff_t k, double z, double f, double c, double sign) {
            const double w = score * sign * z * f;
            const std::array<double, 2> dx = cell.signal ? map_.Border(p, -1, c)
                                                         : std::array<double, 2> { 0, 0 };
            system_.AddCell(0, w, k, slope, m_, 0, dx[0], dx[1]);
            if (!cell.signal)
                return;
            const double v = -score * sign * f;
            for (int q = 0; q < map_.Free(); ++q)
                system_.AddToCross(k, q, v * slopeOfB[static_cast<std::size_t>(q)]);
            if (curvature != 0)
                system_.AddToBorderDiagonal(0, -v * curvature);
        };
        if (cell.hi < m_)
            end(cell.hi, x.hi, fHi, x.cHi, 1);
        if (cell.lo >= 0)
            end(cell.lo, x.lo, fLo, x.cLo, -1);
    }
    // Scoring along a curved line needs its curvature too, -dL/da * d^2a/dt^2, or it crawls:
    // the score of a is far from 0 there. Only where it adds information: taking some away
    // could leave the matrix indefinite, and the scoring step must stay one of ascent.
    if (!observed && curvature != 0)
        system_.AddToBorderDiagonal(0, std::max(-scoreA * curvature, 0.0));
    return system_.Solve(deltaC_, deltaT_);
}

// dL/da and dL/db at p, the criteria held; p is where the normal functions were last worked out.
std::array<double, 2> Search::LineScore(const ModelPoint& p)
{
    std::array<double, 2> score { 0, 0 };
    for (const LikelihoodCell& cell : table_.cells) {
        if (cell.count == 0 || !cell.signal)
            continue;
        const CellBounds x = Bounds(cell, p, m_);
        const double probability = normals_.Probability(cell, x);
        const double fLo = cell.lo >= 0 ? normals_.Density(cell, false, x.lo) : 0;
        const double fHi = cell.hi < m_ ? normals_.Density(cell, true, x.hi) : 0;
        score[0] += cell.count / probability * (fLo - fHi);
        score[1] += cell.count / probability * (x.cHi * fHi - x.cLo * fLo);
    }
    return score;
}

bool Search::Vanishing(const ModelPoint& p, std::vector<std::size_t>* cells, double below) const
{
    bool any = false;
    for (std::size_t i = 0; i < table_.cells.size(); ++i) {
        const LikelihoodCell& cell = table_.cells[i];
        if (cell.count != 0)
            continue;
        if (CellProbability(Bounds(cell, p, m_)) < below) {
            any = true;
            if (cells)
                cells->push_back(i);
        }
    }
    return any;
}

// Whether the next step from p still leads outwards: the likelihood does not fall along it and
// the vanishing cells shrink further (or sigma moves further to its limit). A search that jumped
// past a finite maximum comes back instead. Far out the step cannot be formed any more; the way
// there was uphill all along.
bool Search::ContinuesOutwards(const ModelPoint& p, double likelihood)
{
    if (!Step(p, true) && !Step(p, false))
        return true;
    ModelPoint next;
    if (!MoveTo(p, map_.FreeOf(p), 1, next))
        return false;
    const std::optional<double> nextLikelihood = TableLogLikelihood(table_, next);
    if (!nextLikelihood || *nextLikelihood < likelihood - 1e-12 * (1 + std::fabs(likelihood)))
        return false;
    std::vector<std::size_t> cells;
    Vanishing(p, &cells);
    for (std::size_t i : cells) {
        const LikelihoodCell& cell = table_.cells[i];
        if (CellProbability(Bounds(cell, next, m_)) > CellProbability(Bounds(cell, p, m_)))
            return false;
    }
    if (p.Sigma() < SmallestSigma && next.Sigma() > p.Sigma())
        return false;
    if (p.Sigma() > LargestSigma && next.Sigma() < p.Sigma())
        return false;
    return true;
}

bool Search::MoveTo(const ModelPoint& from, const std::array<double, 2>& t, double lambda,
                    ModelPoint& to) const
{
    to.c.resize(from.c.size());
    for (std::size_t j = 0; j < to.c.size(); ++j)
        to.c[j] = from.c[j] + lambda * deltaC_[j];
    to.a = from.a;
    to.b = from.b;
    const std::array<double, 2> moved { t[0] + lambda * deltaT_[0], t[1] + lambda * deltaT_[1] };
    return map_.Apply(moved, to) && InModel(table_, to);
}

MaximumSearch Search::Run(const ModelPoint& start, const ProfileSearchHints& hints)
{
    MaximumSearch result;
    result.point = start;
    bool ok = map_.Apply(map_.FreeOf(start), result.point) && InModel(table_, result.point);
    std::optional<double> likelihood = ok ? LogLikelihoodWith(table_, result.point, normals_)
                                          : std::optional<double>();
    if (!likelihood)
        return result;
    normalsAt_ = result.point;
    normalsValid_ = true;
    result.logLikelihood = *likelihood;

    auto atInfinity = [&](const ModelPoint& p) {
        const double sigma = p.Sigma();
        return sigma < SmallestSigma || sigma > LargestSigma || Vanishing(p, nullptr);
    };
    double previousSigma = start.Sigma();
    double lastWhole = Infinity;
    auto finishAtInfinity = [&] {
        result.outcome = MaximumOutcome::AtInfinity;
        // The search stops once the first empty cell has vanished; the others on their way
        // there drive the parameters off as well, and the cause names them all.
        Vanishing(result.point, &result.vanishingCells, NamedVanishingProbability);
        // Empty cells often vanish before sigma reaches its limit; a sigma this far from 1, or
        // still moving away from it, is on its way there all the same.
        const double sigma = result.point.Sigma();
        result.sigmaToZero = sigma < 0.05 || (sigma < 0.25 && sigma < previousSigma);
        result.sigmaToInfinity = sigma > 20 || (sigma > 4 && sigma > previousSigma);
        return result;
    };

    for (int step = 1; step <= MaxSteps; ++step) {
        result.steps = step;
        const ModelPoint& current = result.point;
        // Newton's steps converge fast also where the model fits the table badly (a profile far
        // from the maximum); where the observed information is not positive definite the
        // scoring step, always one of ascent, is taken instead.
        const bool newton = Step(current, true);
        if (!newton && !Step(current, false))
            return atInfinity(current) ? finishAtInfinity() : result;
        double whole = std::max(std::fabs(deltaT_[0]), std::fabs(deltaT_[1]));
        for (double d : deltaC_)
            whole = std::max(whole, std::fabs(d));
        const std::array<double, 2> t = map_.FreeOf(current);
        // Rounding can make the likelihood at the maximum itself look a hair lower.
        const double allowedFall = 1e-12 * (1 + std::fabs(*likelihood));

        double lambda = 1;
        ModelPoint& trial = trialPoint_;
        std::optional<double> trialLikelihood;
        for (int halvings = 0;; ++halvings) {
            ok = MoveTo(current, t, lambda, trial);
            trialLikelihood = ok ? LogLikelihoodWith(table_, trial, trial_) : std::nullopt;
            if (trialLikelihood && *trialLikelihood >= *likelihood - allowedFall)
                break;
            if (halvings == MaxHalvings)
                return atInfinity(current) ? finishAtInfinity() : result;
            lambda /= 2;
        }
        // Along a path to infinity each scoring step is short (about 1/x at a cell's z-value
        // x); doubling it while the likelihood still rises reaches the limit in a few steps. A
        // profile's Newton's step that closes in on its maximum is not doubled: it would
        // overshoot.
        if (lambda == 1 && whole > 1e-3 && !(profiled_ && newton && whole < ClosingInStep)) {
            for (int doublings = 0; doublings < MaxDoublings; ++doublings) {
                ModelPoint& further = furtherPoint_;
                ok = MoveTo(current, t, lambda * 2, further);
                const std::optional<double> furtherLikelihood
                    = ok ? LogLikelihoodWith(table_, further, spare_) : std::nullopt;
                if (!furtherLikelihood || !(*furtherLikelihood > *trialLikelihood))
                    break;
                lambda *= 2;
                std::swap(trial, further);
                std::swap(trial_, spare_);
                trialLikelihood = furtherLikelihood;
            }
        }
        const double rise = *trialLikelihood - *likelihood;
        const bool nearKnown
            = hints.known && newton && lambda == 1 && Near(trial, *hints.known);
        const double previousWhole = lastWhole;
        lastWhole = whole;
        previousSigma = current.Sigma();
        result.point = trial;
        std::swap(normals_, trial_);
        normalsAt_ = result.point;
        likelihood = trialLikelihood;
        result.logLikelihood = *likelihood;
        if (nearKnown) {
            result.outcome = MaximumOutcome::Finite;
            return result;
        }
        // Far out the likelihood rises by less than its rounding, so whether this step rose
        // tells nothing; the next step's direction does. Further out still the densities
        // underflow and the steps vanish: that is no maximum either. An empty cell that has
        // vanished adds nothing more, so a step that still raised the likelihood visibly was
        // the other parameters finding their way: the search goes on until they have settled,
        // or the supremum would be reported short of itself.
        const bool converged = lambda == 1
                               && (whole < WholeStepTolerance
                                   || (profiled_ && newton && whole < ProfileNewtonStep));
        // Sigma beyond its limits is a path of its own: the likelihood keeps creeping up as
        // sigma goes on, and the other parameters have settled long before.
        const bool settled = rise <= SettledRise * (1 + std::fabs(*likelihood))
                             || result.point.Sigma() < SmallestSigma
                             || result.point.Sigma() > LargestSigma;
        // Newton's step vanishes after steps that shrank towards it, with a curvature that is
        // negative definite: a finite maximum, even where an empty cell's probability there is
        // tiny (a condition without misses under a narrow signal distribution), and higher
        // than any supremum along a path to infinity. A step that vanishes at once after a
        // long one is the densities underflowing far out.
        const bool vanishedAtOnce = converged && previousWhole >= ClosingInStep;
        // Steps vanish too where a free sigma has run so far off that the likelihood no longer
        // tells it apart (a sigma of 1e-16 with the criteria inside it): that is no maximum.
        const bool sigmaOff
            = map_.SigmaFree()
              && (result.point.Sigma() < SmallestSigma || result.point.Sigma() > LargestSigma);
        if (converged && newton && !vanishedAtOnce && !sigmaOff) {
            result.outcome = MaximumOutcome::Finite;
            if (profiled_)
                result.lineScore = LineScore(result.point);
            return result;
        }
        // Near such a maximum Newton's steps shrink fast, and a cell that is tiny there need
        // not be on its way to 0: the search goes on to see the step vanish.
        const bool closingIn = newton && whole < ClosingInStep && !converged;
        if (atInfinity(result.point) && !closingIn
            && (converged || (settled && ContinuesOutwards(result.point, *likelihood))))
            return finishAtInfinity();
        if (converged && !sigmaOff) {
            result.outcome = MaximumOutcome::Finite;
            if (profiled_)
                result.lineScore = LineScore(result.point);
            return result;
        }
    }
    // Out of steps on a path that rose all the way and has left the finite region behind.
    if (atInfinity(result.point) && ContinuesOutwards(result.point, *likelihood))
        return finishAtInfinity();
    return result;
}

} // namespace

MaximumSearch MaximiseProfile(const CellTable& table, bool unequal, const ModelPoint& start,
                              Profiled profiled, double value, const ProfileSearchHints& hints)
{
    Search search(table, unequal, profiled, value);
    return search.Run(start, hints);
}

MaximumSearch MaximiseLikelihood(const CellTable& table, bool unequal, const ModelPoint& start,
                                 Profiled profiled, double value)
{
    Search search(table, unequal, profiled, value);
    MaximumSearch result = search.Run(start);
    if (result.outcome != MaximumOutcome::Undetermined || !unequal || profiled != Profiled::None)
        return result;

    // Where sigma runs off to infinity the criteria run off with it, along a curve c = z / b
    // that the steps can only crawl along. Seen from the signal distribution the same path is a
    // straight line: the model with the rows exchanged is one of the same form, with the signal
    // row's z-values d = b c - a as criteria and the line (a', b') = (-a/b, 1/b). The search
    // there goes on from where this one stalled.
    CellTable exchanged = table;
    for (LikelihoodCell& cell : exchanged.cells)
        cell.signal = !cell.signal;
    const ModelPoint& p = result.point;
    ModelPoint from;
    from.c.resize(p.c.size());
    for (std::size_t j = 0; j < p.c.size(); ++j)
        from.c[j] = p.b * p.c[j] - p.a;
    from.a = -p.a / p.b;
    from.b = 1 / p.b;
    Search other(exchanged, true, Profiled::None, 0);
    MaximumSearch seen = other.Run(from);
    if (seen.outcome == MaximumOutcome::Undetermined)
        return result;
    ModelPoint back;
    back.c.resize(seen.point.c.size());
    for (std::size_t j = 0; j < back.c.size(); ++j)
        back.c[j] = seen.point.b * seen.point.c[j] - seen.point.a;
    back.a = -seen.point.a / seen.point.b;
    back.b = 1 / seen.point.b;
    seen.point = back;
    seen.steps += result.steps;
    std::swap(seen.sigmaToZero, seen.sigmaToInfinity);
    if (const std::optional<double> l = TableLogLikelihood(table, back))
        seen.logLikelihood = *l;
    return seen;
}
