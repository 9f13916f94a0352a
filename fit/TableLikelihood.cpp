#include "fit/TableLikelihood.h"

#include "fit/DerivedEstimates.h"
#include "fit/ScoringSystem.h"
#include "gauss/Gauss.h"
#include "gauss/PreciseNormal.h"

#include <boost/math/tools/toms748_solve.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();

constexpr int MaxSteps = 400;
constexpr int MaxHalvings = 60;
constexpr int MaxDoublings = 40;
constexpr double WholeStepTolerance = 1e-9;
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
constexpr double SmallestSigma = 1e-4;
constexpr double LargestSigma = 1e4;

std::size_t Index(std::ptrdiff_t i)
{
    return static_cast<std::size_t>(i);
}

// The line (a, b) as a function of the free line parameters t, for the model and the profiled
// quantity, with its derivatives. Under the unequal-variance model t is (a, b) when nothing is
// held; holding mu, d(e) or d(a) leaves t = (b) with a following from it; holding sigma leaves
// t = (a). Under the equal-variance model b = 1 and t is (a), or nothing when a is held.
class LineMap {
public:
    LineMap(bool unequal, Profiled profiled, double value)
        : unequal_(unequal)
        , profiled_(unequal ? profiled
                            : (profiled == Profiled::None ? Profiled::None : Profiled::Mu))
        , value_(value)
    {
    }

    int Free() const
    {
        if (profiled_ == Profiled::None)
            return unequal_ ? 2 : 1;
        return unequal_ ? 1 : 0;
    }

    // t of a point (the inverse map).
    std::array<double, 2> FreeOf(const ModelPoint& p) const
    {
        if (profiled_ == Profiled::None)
            return { p.a, p.b };
        if (profiled_ == Profiled::Sigma)
            return { p.a, 0 };
        return { p.b, 0 };
    }

    // Sets a and b of p from t; false when b is not positive.
    bool Apply(const std::array<double, 2>& t, ModelPoint& p) const
    {
        switch (profiled_) {
        case Profiled::None:
            p.a = t[0];
            p.b = unequal_ ? t[1] : 1;
            break;
        case Profiled::Sigma:
            p.a = t[0];
            p.b = 1 / value_;
            break;
        case Profiled::Mu:
            p.b = unequal_ ? t[0] : 1;
            p.a = value_ * p.b;
            break;
        case Profiled::DE:
            p.b = t[0];
            p.a = value_ * (1 + p.b) / 2;
            break;
        case Profiled::DA:
            p.b = t[0];
            p.a = value_ * std::sqrt((1 + p.b * p.b) / 2);
            break;
        }
        return p.b > 0 && std::isfinite(p.a) && std::isfinite(p.b);
    }

    // d(a, b)/dt_i at p: the gradient of a cell in t from its gradient in a and b.
    std::array<double, 2> Border(const ModelPoint& p, double da, double db) const
    {
        switch (profiled_) {
        case Profiled::None:
            return { da, db };
        case Profiled::Sigma:
            return { da, 0 };
        case Profiled::Mu:
            return { unequal_ ? da * value_ + db : 0, 0 };
        case Profiled::DE:
            return { da * value_ / 2 + db, 0 };
        case Profiled::DA:
            return { da * value_ * p.b / (2 * std::sqrt((1 + p.b * p.b) / 2)) + db, 0 };
        }
        return { 0, 0 };
    }

    // d^2 a / dt^2 where a is a curved function of t (only under d(a) held); the scoring step
    // needs it, or it crawls along the curve: the score of a is far from 0 there.
    double Curvature(const ModelPoint& p) const
    {
        if (profiled_ != Profiled::DA)
            return 0;
        const double s = 1 + p.b * p.b;
        return value_ / (std::sqrt(2.0) * s * std::sqrt(s));
    }

private:
    bool unequal_;
    Profiled profiled_;
    double value_;
};

// The bounds of a cell on the z axis of its distribution.
struct CellBounds {
    double lo, hi; // -infinity / +infinity where there is no criterion
    double cLo, cHi; // the criteria themselves, 0 where there is none
};

CellBounds Bounds(const LikelihoodCell& cell, const ModelPoint& p, std::ptrdiff_t m)
{
    CellBounds x { -Infinity, Infinity, 0, 0 };
    if (cell.lo >= 0) {
        x.cLo = p.c[Index(cell.lo)];
        x.lo = cell.signal ? p.b * x.cLo - p.a : x.cLo;
    }
    if (cell.hi < m) {
        x.cHi = p.c[Index(cell.hi)];
        x.hi = cell.signal ? p.b * x.cHi - p.a : x.cHi;
    }
    return x;
}

double CellProbability(const CellBounds& x)
{
    if (!(x.lo < x.hi))
        return 0;
    return PreciseNormalInterval(x.lo, x.hi);
}

// ln P, through log1p where P is close to 1 (a cell that straddles 0 on its axis), so that the
// likelihood still rises visibly as the probabilities outside the cell run to 0.
double CellLogProbability(const CellBounds& x)
{
    if (x.lo < 0 && x.hi > 0) {
        const double below = std::isinf(x.lo) ? 0 : PreciseNormalCdf(x.lo);
        const double above = std::isinf(x.hi) ? 0 : PreciseNormalUpper(x.hi);
        return std::log1p(-(below + above));
    }
    return std::log(CellProbability(x));
}

bool InModel(const CellTable& table, const ModelPoint& p)
{
    if (!(p.b > 0) || !std::isfinite(p.a) || !std::isfinite(p.b))
        return false;
    for (std::size_t j = 0; j < p.c.size(); ++j) {
        if (!std::isfinite(p.c[j]))
            return false;
        if (table.orderedCriteria && j > 0 && !(p.c[j] > p.c[j - 1])
            && !std::binary_search(table.tableStarts.begin(), table.tableStarts.end(), j))
            return false;
    }
    return true;
}

class Search {
public:
    Search(const CellTable& table, bool unequal, Profiled profiled, double value)
        : table_(table)
        , map_(unequal, profiled, value)
        , system_(table.criteria, map_.Free())
        , m_(table.criteria)
        , deltaC_(Index(table.criteria))
    {
    }

    MaximumSearch Run(const ModelPoint& start);

private:
    // Newton's step at p with the observed information, or the scoring step with the expected
    // one; false when it cannot be formed.
    bool Step(const ModelPoint& p, bool observed);
    bool Vanishing(const ModelPoint& p, std::vector<std::size_t>* cells,
                   double below = VanishingProbability) const;
    bool ContinuesOutwards(const ModelPoint& p, double likelihood);
    ModelPoint Moved(const ModelPoint& from, const std::array<double, 2>& t, double lambda,
                     bool& ok) const;

    const CellTable& table_;
    LineMap map_;
    ScoringSystem system_;
    std::ptrdiff_t m_;
    std::vector<double> deltaC_;
    std::array<double, 2> deltaT_ {};
};

bool Search::Step(const ModelPoint& p, bool observed)
{
    system_.Reset();
    double scoreA = 0;
    const double curvature = map_.Curvature(p);
    const std::array<double, 2> slopeOfB = map_.Border(p, 0, 1); // db/dt
    for (const LikelihoodCell& cell : table_.cells) {
        const CellBounds x = Bounds(cell, p, m_);
        const double probability = CellProbability(x);
        if (!(probability > 0)) {
            if (cell.count != 0)
                return false;
            continue; // an empty cell at probability 0 adds nothing, its information tends to 0
        }
        const double fLo = cell.lo >= 0 ? PreciseNormalDensity(x.lo) : 0;
        const double fHi = cell.hi < m_ ? PreciseNormalDensity(x.hi) : 0;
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
    bool ok = false;
    const ModelPoint next = Moved(p, map_.FreeOf(p), 1, ok);
    if (!ok)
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

ModelPoint Search::Moved(const ModelPoint& from, const std::array<double, 2>& t, double lambda,
                         bool& ok) const
{
    ModelPoint to = from;
    for (std::size_t j = 0; j < to.c.size(); ++j)
        to.c[j] = from.c[j] + lambda * deltaC_[j];
    const std::array<double, 2> moved { t[0] + lambda * deltaT_[0], t[1] + lambda * deltaT_[1] };
    ok = map_.Apply(moved, to) && InModel(table_, to);
    return to;
}

MaximumSearch Search::Run(const ModelPoint& start)
{
    MaximumSearch result;
    result.point = start;
    bool ok = map_.Apply(map_.FreeOf(start), result.point) && InModel(table_, result.point);
    std::optional<double> likelihood = ok ? TableLogLikelihood(table_, result.point)
                                          : std::optional<double>();
    if (!likelihood)
        return result;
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
        ModelPoint trial;
        std::optional<double> trialLikelihood;
        for (int halvings = 0;; ++halvings) {
            trial = Moved(current, t, lambda, ok);
            trialLikelihood = ok ? TableLogLikelihood(table_, trial) : std::nullopt;
            if (trialLikelihood && *trialLikelihood >= *likelihood - allowedFall)
                break;
            if (halvings == MaxHalvings)
                return atInfinity(current) ? finishAtInfinity() : result;
            lambda /= 2;
        }
        // Along a path to infinity each scoring step is short (about 1/x at a cell's z-value
        // x); doubling it while the likelihood still rises reaches the limit in a few steps.
        if (lambda == 1 && whole > 1e-3) {
            for (int doublings = 0; doublings < MaxDoublings; ++doublings) {
                const ModelPoint further = Moved(current, t, lambda * 2, ok);
                const std::optional<double> furtherLikelihood
                    = ok ? TableLogLikelihood(table_, further) : std::nullopt;
                if (!furtherLikelihood || !(*furtherLikelihood > *trialLikelihood))
                    break;
                lambda *= 2;
                trial = further;
                trialLikelihood = furtherLikelihood;
            }
        }
        const double rise = *trialLikelihood - *likelihood;
        const double previousWhole = lastWhole;
        lastWhole = whole;
        previousSigma = current.Sigma();
        result.point = trial;
        likelihood = trialLikelihood;
        result.logLikelihood = *likelihood;
        // Far out the likelihood rises by less than its rounding, so whether this step rose
        // tells nothing; the next step's direction does. Further out still the densities
        // underflow and the steps vanish: that is no maximum either. An empty cell that has
        // vanished adds nothing more, so a step that still raised the likelihood visibly was
        // the other parameters finding their way: the search goes on until they have settled,
        // or the supremum would be reported short of itself.
        const bool converged = lambda == 1 && whole < WholeStepTolerance;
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
        if (converged && newton && !vanishedAtOnce) {
            result.outcome = MaximumOutcome::Finite;
            return result;
        }
        // Near such a maximum Newton's steps shrink fast, and a cell that is tiny there need
        // not be on its way to 0: the search goes on to see the step vanish.
        const bool closingIn = newton && whole < ClosingInStep && !converged;
        if (atInfinity(result.point) && !closingIn
            && (converged || (settled && ContinuesOutwards(result.point, *likelihood))))
            return finishAtInfinity();
        if (converged) {
            result.outcome = MaximumOutcome::Finite;
            return result;
        }
    }
    // Out of steps on a path that rose all the way and has left the finite region behind.
    if (atInfinity(result.point) && ContinuesOutwards(result.point, *likelihood))
        return finishAtInfinity();
    return result;
}

std::string JoinWords(const std::vector<std::string>& words)
{
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0)
            text += i + 1 == words.size() ? " and " : ", ";
        text += words[i];
    }
    return text;
}

// "category 2", "categories 1, 2 and 4", "categories 1, 2, 3 and 9 more".
std::string UnitList(const CellTable& table, const std::vector<int>& units)
{
    constexpr std::size_t Shown = 5;
    std::vector<std::string> words;
    for (std::size_t i = 0; i < units.size() && i < Shown; ++i)
        words.push_back(std::to_string(units[i]));
    if (units.size() > Shown)
        words.push_back(std::to_string(units.size() - Shown) + " more");
    return (units.size() == 1 ? table.unitNoun : table.unitNounPlural) + " " + JoinWords(words);
}

} // namespace

double CellTable::Trials() const
{
    // Each row's trials are counted once: a row total belongs to every cell of the row, so
    // the cells' counts are summed instead.
    double trials = 0;
    for (const LikelihoodCell& cell : cells)
        trials += cell.count;
    return trials;
}

double ProfiledValue(Profiled quantity, const ModelPoint& p)
{
    switch (quantity) {
    case Profiled::None:
        return 0;
    case Profiled::Mu:
        return p.a / p.b;
    case Profiled::Sigma:
        return 1 / p.b;
    case Profiled::DE:
        return PreciseDE(p.a, p.b);
    case Profiled::DA:
        return PreciseDA(p.a, p.b);
    }
    return 0;
}

std::optional<double> TableLogLikelihood(const CellTable& table, const ModelPoint& point)
{
    if (!InModel(table, point))
        return std::nullopt;
    const auto m = static_cast<std::ptrdiff_t>(table.criteria);
    double l = 0;
    for (const LikelihoodCell& cell : table.cells) {
        if (cell.count == 0)
            continue;
        const CellBounds x = Bounds(cell, point, m);
        if (!(CellProbability(x) > 0))
            return std::nullopt;
        l += cell.count * CellLogProbability(x);
    }
    if (!std::isfinite(l))
        return std::nullopt;
    return l;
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

std::string AtInfinityCause(const CellTable& table, const MaximumSearch& search)
{
    // The parameters that have run off: criteria and mu far out on the z axis, sigma at a limit.
    constexpr double FarOut = 6;
    std::vector<std::string> running;
    const ModelPoint& p = search.point;
    std::vector<std::string> criteria;
    std::size_t far = 0;
    for (std::size_t j = 0; j < p.c.size(); ++j) {
        if (!(std::fabs(p.c[j]) > FarOut))
            continue;
        if (++far <= 5)
            criteria.push_back(std::to_string(j + 1));
    }
    if (far > 5)
        criteria.push_back(std::to_string(far - 5) + " more");
    if (far > 0)
        running.push_back((far == 1 ? "criterion " : "criteria ") + JoinWords(criteria));
    if (std::fabs(p.Mu()) > FarOut)
        running.emplace_back("mu");
    std::string text = "the likelihood keeps rising as ";
    if (search.sigmaToZero || search.sigmaToInfinity) {
        text += "sigma runs off to ";
        text += search.sigmaToZero ? "0" : "infinity";
        if (!running.empty())
            text
                += " and " + JoinWords(running) + (running.size() == 1 ? " runs" : " run") + " off";
    } else if (!running.empty()) {
        text += JoinWords(running) + (running.size() == 1 ? " runs" : " run") + " off to infinity";
    } else {
        text += "the parameters run off to infinity";
    }

    // The cells that drive it, grouped by kind: "no noise trials in categories 2 and 3".
    std::map<int, std::vector<int>> byKind;
    for (std::size_t i : search.vanishingCells) {
        const LikelihoodCell& cell = table.cells[i];
        std::vector<int>& units = byKind[cell.kind];
        if (units.empty() || units.back() != cell.unit)
            units.push_back(cell.unit);
    }
    for (const auto& [kind, units] : byKind) {
        const std::string name = Index(kind) < table.emptyNames.size()
                                     ? table.emptyNames[Index(kind)]
                                     : std::string("trials");
        text += "; no " + name + " in " + UnitList(table, units);
    }
    // No cell vanishes: the points themselves ask for a slope the model cannot take.
    if (byKind.empty() && search.sigmaToInfinity)
        text += "; the observed points fall along a line of slope 0 or less in Gaussian "
                "coordinates";
    else if (byKind.empty() && search.sigmaToZero)
        text += "; the observed points fall along a vertical line in Gaussian coordinates";
    return text;
}

bool TableInformation(const CellTable& table, bool unequal, const ModelPoint& point,
                      std::vector<double>& information, std::vector<double>& covariance)
{
    information.clear();
    covariance.clear();
    if (!InModel(table, point))
        return false;
    ScoringSystem system(table.criteria, unequal ? 2 : 1);
    const auto m = static_cast<std::ptrdiff_t>(table.criteria);
    for (const LikelihoodCell& cell : table.cells) {
        const CellBounds x = Bounds(cell, point, m);
        const double probability = CellProbability(x);
        if (!(probability > 0)) {
            if (cell.count != 0)
                return false;
            continue;
        }
        const double fLo = cell.lo >= 0 ? PreciseNormalDensity(x.lo) : 0;
        const double fHi = cell.hi < m ? PreciseNormalDensity(x.hi) : 0;
        const double slope = cell.signal ? point.b : 1;
        const double da = cell.signal ? fLo - fHi : 0;
        const double db = cell.signal ? x.cHi * fHi - x.cLo * fLo : 0;
        system.AddCell(0, cell.rowTotal / probability, cell.lo, -slope * fLo, cell.hi, slope * fHi,
                       da, db);
    }
    information = system.Dense();
    if (!system.Inverse(covariance)) {
        information.clear();
        return false;
    }
    return true;
}

ModelPoint ProportionStart(const CellTable& table, bool unequal)
{
    const auto m = static_cast<std::size_t>(table.criteria);
    // The trials of each row below each criterion: a rating table's one row of each kind lies
    // below criterion j in every cell up to it; a condition's below its criterion in the cell
    // without a lower one.
    std::vector<double> noiseBelow(m, 0), noiseTotal(m, 0), signalBelow(m, 0), signalTotal(m, 0);
    for (const LikelihoodCell& cell : table.cells) {
        for (std::size_t j = 0; j < m; ++j) {
            const auto k = static_cast<std::ptrdiff_t>(j);
            const bool row = table.orderedCriteria ? true : (cell.lo == k || cell.hi == k);
            if (!row)
                continue;
            (cell.signal ? signalTotal : noiseTotal)[j] += cell.count;
            if (cell.hi <= k)
                (cell.signal ? signalBelow : noiseBelow)[j] += cell.count;
        }
    }
    auto z = [](double below, double total) {
        const double p = std::clamp((below + 0.5) / (total + 1), 1e-6, 1 - 1e-6);
        return UpperNormalQuantile(1 - p);
    };
    ModelPoint start;
    start.c.resize(m);
    std::vector<double> signalZ(m);
    for (std::size_t j = 0; j < m; ++j) {
        start.c[j] = z(noiseBelow[j], noiseTotal[j]);
        if (table.orderedCriteria && j > 0)
            start.c[j] = std::max(start.c[j], start.c[j - 1] + 0.05);
        signalZ[j] = z(signalBelow[j], signalTotal[j]);
    }
    // z_s = b c - a, fitted by least squares (b = 1 under equal variance, or with one criterion).
    double meanC = 0, meanS = 0;
    for (std::size_t j = 0; j < m; ++j) {
        meanC += start.c[j] / double(m);
        meanS += signalZ[j] / double(m);
    }
    double sxx = 0, sxy = 0;
    for (std::size_t j = 0; j < m; ++j) {
        sxx += (start.c[j] - meanC) * (start.c[j] - meanC);
        sxy += (start.c[j] - meanC) * (signalZ[j] - meanS);
    }
    start.b = unequal && sxx > 1e-9 ? std::clamp(sxy / sxx, 0.2, 5.0) : 1.0;
    start.a = start.b * meanC - meanS;
    return start;
}

std::optional<double> ProfileLimitLogLikelihood(const CellTable& table, bool unequal,
                                                Profiled quantity, double value)
{
    if (!unequal || quantity == Profiled::None || quantity == Profiled::Sigma)
        return std::nullopt;
    // Where the narrowing distribution's point lies on the other's axis. As sigma runs to
    // infinity the signal distribution's z-value b c - a at every criterion tends to -a, with a
    // = mu b -> 0, d(e)(1 + b)/2 -> d(e)/2 or d(a) sqrt((1 + b^2)/2) -> d(a)/sqrt(2); as sigma runs
    // to 0 the criteria close in on mu = a/b, which tends to mu, d(e)/2 or d(a)/sqrt(2).
    const double point = quantity == Profiled::Mu   ? value
                         : quantity == Profiled::DE ? value / 2
                                                    : value / std::sqrt(2.0);
    const auto m = static_cast<std::ptrdiff_t>(table.criteria);
    auto limit = [&](bool signalNarrows, double x) -> std::optional<double> {
        double l = 0;
        for (const LikelihoodCell& cell : table.cells) {
            if (cell.count == 0)
                continue;
            if (cell.signal != signalNarrows) {
                l += cell.count * std::log(cell.count / cell.rowTotal);
                continue;
            }
            const bool lowest = cell.lo < 0, highest = cell.hi >= m;
            if (!lowest && !highest)
                return std::nullopt;
            if (lowest != highest)
                l += cell.count * std::log(lowest ? PreciseNormalCdf(x) : PreciseNormalUpper(x));
        }
        if (!std::isfinite(l))
            return std::nullopt;
        return l;
    };
    const std::optional<double> wide = limit(true, quantity == Profiled::Mu ? 0 : -point);
    const std::optional<double> narrow = limit(false, point);
    if (wide && narrow)
        return std::max(*wide, *narrow);
    return wide ? wide : narrow;
}

// The point with the profiled quantity moved to value at its own sigma, the criteria moved
// with mu; sigma moved with mu held.
ModelPoint Shifted(ModelPoint p, Profiled quantity, double value)
{
    double mu = p.Mu();
    switch (quantity) {
    case Profiled::None:
        return p;
    case Profiled::Sigma: {
        // Mu stays, and each criterion keeps its z-value in the signal distribution, so that
        // the signal cells keep their probabilities however narrow sigma becomes.
        const double ratio = value * p.b;
        for (double& c : p.c)
            c = mu + ratio * (c - mu);
        p.b = 1 / value;
        p.a = mu * p.b;
        return p;
    }
    case Profiled::Mu:
        mu = value;
        break;
    case Profiled::DE:
        mu = value * (1 + p.b) / (2 * p.b);
        break;
    case Profiled::DA:
        mu = value * std::sqrt((1 + p.b * p.b) / 2) / p.b;
        break;
    }
    for (double& c : p.c)
        c += mu - p.Mu();
    p.a = mu * p.b;
    return p;
}

ProfileInterval FindProfileInterval(const CellTable& table, bool unequal,
                                    const MaximumSearch& maximum, Profiled quantity, double scale)
{
    ProfileInterval interval;
    if (maximum.outcome != MaximumOutcome::Finite)
        return interval;
    const double estimate = ProfiledValue(quantity, maximum.point);
    const double target = ProfileChiSquare95;
    const bool logScale = quantity == Profiled::Sigma; // sigma stays positive
    if (!(scale > 0) || !std::isfinite(scale))
        scale = 0.1 * (1 + std::fabs(estimate));
    const double h = logScale ? scale / estimate : scale;

    // 2 (L_max - L_profile(value)) - target, each profile fit starting from the last one inside.
    ModelPoint warm = maximum.point;
    bool failed = false;
    // The profile can have more than one local maximum (an empty cell lets a criterion follow
    // the signal distribution out, or stay), and the path from the last point may keep to the
    // lower one: a second search starts afresh from the maximum, and the higher of the two
    // counts.
    // Where sigma has run to 0 the criteria must move with mu: the first start keeps the
    // signal distribution's z-values at the criteria, which a narrow signal distribution
    // needs, and the next the criteria as they were.
    // solution: where the searches ended, set only when they ran. Where sigma runs off along
    // the profile the searches stop short of its limit, which counts instead; where that limit
    // alone lies inside, the value is inside whatever the searches find, and they are not run
    // (the deviance returned is then the limit's, no lower than the profile's).
    auto deviance = [&](double value, ModelPoint* solution) {
        const std::optional<double> limit
            = ProfileLimitLogLikelihood(table, unequal, quantity, value);
        if (limit && 2 * (maximum.logLikelihood - *limit) < target)
            return 2 * (maximum.logLikelihood - *limit) - target;
        MaximumSearch fit
            = MaximiseLikelihood(table, unequal, Shifted(warm, quantity, value), quantity, value);
        for (const ModelPoint* start : std::array<const ModelPoint*, 2> { &warm, &maximum.point }) {
            MaximumSearch other = MaximiseLikelihood(table, unequal, *start, quantity, value);
            if (other.outcome != MaximumOutcome::Undetermined
                && (fit.outcome == MaximumOutcome::Undetermined
                    || other.logLikelihood > fit.logLikelihood))
                fit = std::move(other);
        }
        if (fit.outcome == MaximumOutcome::Undetermined) {
            if (!limit) {
                failed = true;
                return 0.0;
            }
            return 2 * (maximum.logLikelihood - *limit) - target;
        }
        if (solution)
            *solution = fit.point;
        return 2 * (maximum.logLikelihood - std::max(fit.logLikelihood, limit.value_or(-Infinity)))
               - target;
    };

    // The quick way to a bound: the signed root of the deviance, sign(t - t_max) sqrt(2 (L_max -
    // L_profile)), is close to a straight line in t (the value, or log sigma), so Newton steps
    // on it from the Wald end towards sqrt(target) reach the bound in a few profile fits, each a
    // single search from where the last one ended. The bound is taken only when a search from
    // the maximum finds no higher profile there; anything else (a profile that levels off, a
    // search that fails, a slope of the wrong sign) is left to the bracketing below.
    auto toT = [&](double value) { return logScale ? std::log(value) : value; };
    auto fromT = [&](double t) { return logScale ? std::exp(t) : t; };
    // The slope of the profile log-likelihood in t at a profile fit's point. By the envelope
    // theorem it is the likelihood's own slope along the profiled value with the other
    // coordinates held (the criteria, and sigma; mu when sigma is profiled), here by central
    // differences.
    auto profileSlope = [&](const ModelPoint& p, double value) -> std::optional<double> {
        ModelPoint unit;
        unit.a = 1;
        unit.b = p.b;
        const double perUnitA = ProfiledValue(quantity, unit);
        if (quantity != Profiled::Sigma && !(std::fabs(perUnitA) > 0))
            return std::nullopt;
        auto moved = [&](double v) {
            ModelPoint q = p;
            if (quantity == Profiled::Sigma) {
                q.b = 1 / v;
                q.a = p.Mu() * q.b;
            } else {
                q.a = v / perUnitA;
            }
            return q;
        };
        const double delta = 1e-6 * (logScale ? value : 1 + std::fabs(value));
        const std::optional<double> up = TableLogLikelihood(table, moved(value + delta));
        const std::optional<double> down = TableLogLikelihood(table, moved(value - delta));
        if (!up || !down)
            return std::nullopt;
        const double slope = (*up - *down) / (2 * delta);
        return logScale ? slope * value : slope;
    };
    // Along the profile every coordinate moves nearly in a straight line with t, so after the
    // first step each search starts where the line through the last two profile points leads;
    // it then needs a step or two instead of closing in from afar.
    auto extrapolated = [](const ModelPoint& p0, const ModelPoint& p1, double f) {
        ModelPoint q = p1;
        for (std::size_t j = 0; j < q.c.size(); ++j)
            q.c[j] += f * (p1.c[j] - p0.c[j]);
        q.a += f * (p1.a - p0.a);
        q.b += f * (p1.b - p0.b);
        return q;
    };
    // The first step follows the profile's tangent at the maximum: each coordinate moves with t
    // as its covariance with t says (the other coordinates' regression on t), which the
    // inverse of the expected information gives. Nothing where that cannot be formed.
    const std::optional<ModelPoint> tangent = [&]() -> std::optional<ModelPoint> {
        std::vector<double> information, covariance;
        if (!TableInformation(table, unequal, maximum.point, information, covariance))
            return std::nullopt;
        const ModelPoint& p = maximum.point;
        // dt/da and dt/db.
        LineGradient g;
        switch (quantity) {
        case Profiled::None:
            return std::nullopt;
        case Profiled::Mu:
            g = MuGradient(p.a, p.b);
            break;
        case Profiled::Sigma:
            g.b = -1 / p.b; // t = log sigma = -log b
            break;
        case Profiled::DE:
            g = DEGradient(p.a, p.b);
            break;
        case Profiled::DA:
            g = DAGradient(p.a, p.b);
            break;
        }
        const double ga = g.a, gb = g.b;
        const std::size_t m = p.c.size(), n = m + (unequal ? 2 : 1);
        if (covariance.size() != n * n)
            return std::nullopt;
        auto gradient = [&](std::size_t i) { return i == m ? ga : i == m + 1 ? gb : 0.0; };
        std::vector<double> column(n, 0.0);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = m; j < n; ++j)
                column[i] += covariance[i * n + j] * gradient(j);
        double variance = 0;
        for (std::size_t j = m; j < n; ++j)
            variance += gradient(j) * column[j];
        if (!(variance > 0))
            return std::nullopt;
        ModelPoint direction = p;
        for (std::size_t j = 0; j < m; ++j)
            direction.c[j] = column[j] / variance;
        direction.a = column[m] / variance;
        direction.b = unequal ? column[m + 1] / variance : 0;
        return direction;
    }();
    auto quickBound = [&](int side) -> std::optional<double> {
        const double tMax = toT(estimate);
        const double rootTarget = side * std::sqrt(target);
        ModelPoint before = maximum.point, from = maximum.point;
        double t0 = tMax, r0 = 0;
        double t1 = tMax + side * h * std::sqrt(target); // the Wald end, on the t scale
        double tBefore = tMax, tFrom = tMax;
        for (int k = 0; k < 12; ++k) {
            const double value = fromT(t1);
            if (!std::isfinite(value) || (logScale && !(value > 0)))
                return std::nullopt;
            MaximumSearch fit;
            std::optional<ModelPoint> start;
            if (k > 0) {
                start = extrapolated(before, from, (t1 - tFrom) / (tFrom - tBefore));
            } else if (tangent) {
                start = maximum.point;
                const double dt = t1 - tMax;
                for (std::size_t j = 0; j < start->c.size(); ++j)
                    start->c[j] += dt * tangent->c[j];
                start->a += dt * tangent->a;
                start->b += dt * tangent->b;
            }
            if (start && start->b > 0 && InModel(table, *start))
                fit = MaximiseLikelihood(table, unequal, *start, quantity, value);
            else
                fit.outcome = MaximumOutcome::Undetermined;
            if (fit.outcome == MaximumOutcome::Undetermined)
                fit = MaximiseLikelihood(table, unequal, Shifted(from, quantity, value), quantity,
                                         value);
            if (fit.outcome == MaximumOutcome::Undetermined)
                return std::nullopt;
            // Beyond where the profile's limit takes over, the bracketing finds the bound.
            if (const std::optional<double> limit
                = ProfileLimitLogLikelihood(table, unequal, quantity, value);
                limit
                && (*limit >= fit.logLikelihood - 1e-9
                    || fit.outcome == MaximumOutcome::AtInfinity))
                return std::nullopt;
            const double d = 2 * (maximum.logLikelihood - fit.logLikelihood);
            if (!(d >= 0) || !std::isfinite(d))
                return std::nullopt;
            if (std::fabs(d - target) <= 1e-9) {
                // Checked from a fresh start, the maximum: the bound stands only where that
                // search finds no higher profile.
                const MaximumSearch fresh
                    = MaximiseLikelihood(table, unequal, maximum.point, quantity, value);
                if (fresh.outcome != MaximumOutcome::Undetermined
                    && fresh.logLikelihood > fit.logLikelihood + 5e-8)
                    return std::nullopt;
                return value;
            }
            // Newton steps where the profile's slope is known, secant steps otherwise.
            const double r1 = side * std::sqrt(d);
            double slope = (r1 - r0) / (t1 - t0);
            if (const std::optional<double> dL = profileSlope(fit.point, value); dL && r1 != 0)
                slope = -*dL / r1;
            if (!(slope > 0) || !std::isfinite(slope))
                return std::nullopt;
            const double t2 = t1 + (rootTarget - r1) / slope;
            // A step far beyond the distance already come: the profile levels off.
            if (std::fabs(t2 - t1) > 4 * std::fabs(t1 - tMax) + h)
                return std::nullopt;
            t0 = t1;
            r0 = r1;
            t1 = t2;
            before = from;
            from = fit.point;
            tBefore = tFrom;
            tFrom = t0;
        }
        return std::nullopt;
    };

    for (int side : { -1, 1 }) {
        ProfileEnd& end = side < 0 ? interval.lower : interval.upper;
        if (const std::optional<double> bound = quickBound(side)) {
            end.kind = ProfileEnd::Kind::Found;
            end.value = *bound;
            continue;
        }
        warm = maximum.point;
        failed = false;
        double inner = estimate;
        double innerValue = -target;
        double outer = estimate;
        double outerValue = -target;
        bool bracketed = false;
        // Outwards in doubling reaches. A profile fit that cannot start where the last one
        // ended (a jump too far for its criteria) is retried at half the reach.
        double innerReach = 0;
        double step = h;
        for (int k = 0; k < 200; ++k) {
            const double reach = innerReach + step;
            outer = logScale ? estimate * std::exp(side * reach) : estimate + side * reach;
            ModelPoint solution = warm;
            outerValue = deviance(outer, &solution);
            if (failed) {
                step /= 2;
                if (step < h * 1e-6)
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
            const bool tooFar = logScale
                                    ? (outer < estimate * 1e-8 || outer > estimate * 1e8)
                                    : std::fabs(outer - estimate) > 1e6 * (1 + std::fabs(estimate));
            if (tooFar)
                break;
        }
        if (failed)
            continue; // Undetermined
        if (!bracketed) {
            end.kind = ProfileEnd::Kind::Unbounded;
            end.value = logScale && side < 0 ? 0 : side * std::numeric_limits<double>::infinity();
            continue;
        }
        // The crossing between the last point inside and the first outside, to a bracket far
        // narrower than the statistic can tell apart.
        // A value inside by the limit alone may lie closer to 0 than the profile's own, so the
        // best point is always one outside, or one the searches reached.
        auto byLimit = [&](double value) {
            const std::optional<double> limit
                = ProfileLimitLogLikelihood(table, unequal, quantity, value);
            return limit && 2 * (maximum.logLikelihood - *limit) < target;
        };
        double best = outer;
        double bestValue = std::fabs(outerValue);
        if (!byLimit(inner) && std::fabs(innerValue) < bestValue) {
            best = inner;
            bestValue = std::fabs(innerValue);
        }
        auto f = [&](double value) {
            const double d = deviance(value, nullptr);
            if (!failed && !byLimit(value) && std::fabs(d) < bestValue) {
                bestValue = std::fabs(d);
                best = value;
            }
            return d;
        };
        // Done when the bracket is that narrow, or a point already lies on the bound as closely
        // as a profile fit can tell.
        auto close = [&](double x, double y) {
            return bestValue <= 1e-10 || std::fabs(x - y) <= 1e-12 * (1 + std::fabs(x));
        };
        std::uintmax_t iterations = 100;
        double lo = std::min(inner, outer), hi = std::max(inner, outer);
        double fLo = inner < outer ? innerValue : outerValue;
        double fHi = inner < outer ? outerValue : innerValue;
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

ProfileInterval AreaInterval(const ProfileInterval& dA)
{
    auto area = [](const ProfileEnd& end) {
        ProfileEnd mapped = end;
        if (end.kind != ProfileEnd::Kind::Undetermined)
            mapped.value = PreciseAzFromDA(end.value);
        return mapped;
    };
    return { area(dA.lower), area(dA.upper) };
}
