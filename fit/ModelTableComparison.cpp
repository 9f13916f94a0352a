/*
 * Tests whether several rating tables can share one set of model parameters, and compares their
 * separate estimates pair by pair. Sources are read and fitted one at a time; those that fail are
 * set aside with a reason, and the rest go to a joint fit in which the shape is common and the
 * criteria belong to each table. The joint search works in one unbounded vector, takes damped
 * Newton steps solved table by table, and retries closed parameters on their bounds. Twice the
 * loss in log-likelihood against the separate fits is the test statistic, and the printer reports
 * whichever stages were reached.
 */
#include "fit/ModelTableComparison.h"

#include "base/Failure.h"
#include "fit/ChiSquare.h"
#include "fit/ComparisonText.h"
#include "fit/DenseSymmetric.h"
#include "fit/MetaDPrime.h"
#include "fit/ModelComparison.h"
#include "fit/RatingModelSearch.h"
#include "shell/ReportFormat.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();
// A limit on the accepted steps of one search; the tries at different dampings within a step have
// a limit of their own.
constexpr int MaxIterations = 500;
// A closed shared parameter this close to a bound (as a share of its range) is tried on it, as
// a single table's search does.
constexpr double NearBound = 1e-3;
// The starts from the separate fits' own parameters: the first few tables'.
constexpr std::size_t OwnStarts = 3;

// The joint fit's free parameters as one unbounded vector u: the shared parameters as each
// table's ModelCoordinates transforms them, then each table's chain of criteria. A table's own
// coordinates are the shared part followed by its chain.
class JointCoordinates {
public:
    // Lays the vector out as the shared part followed by one stretch per table. With 2 shared
    // coordinates and tables of 6 and 7 local ones, the stretches start at 2 and 6 and the size is
    // 11. A table must have at least one category, or the criterion count wraps round.
    JointCoordinates(const RatingModel& model, std::span<const RatingCounts> tables,
                     const std::vector<std::pair<std::size_t, double>>& held)
    {
        for (const RatingCounts& t : tables)
            tables_.emplace_back(model, t.noise.size() - 1, held);
        // The first table speaks for all of them, because they have the same model and the same
        // held parameters. Held parameters take no coordinate, so this can be less than the
        // model's parameter count.
        shared_ = tables_.empty() ? 0 : tables_.front().Free().size();
        std::size_t at = shared_;
        for (const ModelCoordinates& c : tables_) {
            offsets_.push_back(at);
            at += c.Size() - shared_;
        }
        size_ = at;
    }

    std::size_t Size() const { return size_; }
    std::size_t Shared() const { return shared_; }
    std::size_t Tables() const { return tables_.size(); }
    const ModelCoordinates& Of(std::size_t t) const { return tables_[t]; }

    // Cuts table t's own vector out of the joint one. In the layout of 2 shared coordinates and
    // stretches at 2 and 6, table 1 gets entries 0 to 1 and then 6 to 10.
    std::vector<double> Local(const std::vector<double>& u, std::size_t t) const
    {
        std::vector<double> local(u.begin(), u.begin() + static_cast<std::ptrdiff_t>(shared_));
        const auto first = u.begin() + static_cast<std::ptrdiff_t>(offsets_[t]);
        local.insert(local.end(), first,
                     first + static_cast<std::ptrdiff_t>(tables_[t].Size() - shared_));
        return local;
    }

    // The joint index of table t's local index i.
    std::size_t Joint(std::size_t t, std::size_t i) const
    {
        // With 2 shared coordinates and table 1 starting at 6, local index 1 stays 1 and local
        // index 3 becomes 7.
        return i < shared_ ? i : offsets_[t] + (i - shared_);
    }

    // Needs one criteria vector per table. The shared entries are written once for each table,
    // from the same shape, and the last write stands.
    std::vector<double> Encode(const std::vector<double>& shape,
                               std::span<const std::vector<double>> criteria) const
    {
        std::vector<double> u(size_);
        for (std::size_t t = 0; t < tables_.size(); ++t) {
            const std::vector<double> local = tables_[t].Encode(shape, criteria[t]);
            for (std::size_t i = 0; i < local.size(); ++i)
                u[Joint(t, i)] = local[i];
        }
        return u;
    }

private:
    std::vector<ModelCoordinates> tables_;
    std::size_t shared_ = 0, size_ = 0;
    std::vector<std::size_t> offsets_;
};

// ok says that the search had a usable start, not that it converged; while it is false the other
// fields keep their defaults.
struct JointMaximum {
    bool ok = false;
    std::vector<double> u;
    double logLikelihood = -Infinity;
    int steps = 0;
};

// The joint Hessian in blocks: the shared parameters' own (p x p), each table's criteria's own
// (k x k) and each table's cross terms (p x k, row by row); two tables' criteria have none. The
// damped Newton system (-H + lambda D) x = g is solved through the Schur complement of the
// tables' blocks, so a step costs what the tables' own systems cost, not the cube of all the
// criteria together.
struct BlockHessian {
    std::size_t shared = 0;
    std::vector<double> sharedBlock;
    std::vector<std::vector<double>> own, cross;
};

// The step x of the damped system, in the joint coordinates; nothing when the damped matrix is
// not positive definite (a larger lambda is then tried).
std::optional<std::vector<double>> DampedStep(const BlockHessian& h, const JointCoordinates& coords,
                                              const std::vector<double>& g, double lambda)
{
    const std::size_t p = h.shared;
    // Negates a block and raises its diagonal: an entry of -4 with lambda 0.001 becomes 4 + 0.001
    // * 5 = 4.005. The 1 in the factor keeps some damping where the curvature is 0.
    auto damped = [lambda](const std::vector<double>& block, std::size_t n) {
        std::vector<double> a(n * n);
        for (std::size_t i = 0; i < n * n; ++i)
            a[i] = -block[i];
        for (std::size_t i = 0; i < n; ++i)
            a[i * n + i] += lambda * (1 + std::fabs(block[i * n + i]));
        return a;
    };
    // These start as the shared block and the shared gradient; each table then subtracts the part
    // explained by its own criteria, which leaves a system in the shared parameters alone.
    std::vector<double> schur = damped(h.sharedBlock, p);
    std::vector<double> rest(g.begin(), g.begin() + static_cast<std::ptrdiff_t>(p));
    std::vector<std::vector<double>> factors(coords.Tables()), solvedCross(coords.Tables()),
        solvedGradient(coords.Tables());
    for (std::size_t t = 0; t < coords.Tables(); ++t) {
        const std::size_t k = coords.Of(t).Size() - p;
        factors[t] = damped(h.own[t], k);
        // The factor replaces the matrix in place and is used again for each right-hand side
        // below. One table whose block fails is enough to refuse the whole step.
        if (!Cholesky(factors[t], k))
            return std::nullopt;
        // B = -cross (p x k); X = A_tt^-1 B^T (k x p, column j for shared j); y = A_tt^-1 g_t.
        solvedCross[t].assign(k * p, 0);
        for (std::size_t j = 0; j < p; ++j) {
            std::vector<double> column(k);
            for (std::size_t m = 0; m < k; ++m)
                column[m] = -h.cross[t][j * k + m];
            const std::vector<double> x = CholeskySolve(factors[t], k, column);
            for (std::size_t m = 0; m < k; ++m)
                solvedCross[t][m * p + j] = x[m];
        }
        std::vector<double> gt(k);
        for (std::size_t m = 0; m < k; ++m)
            gt[m] = g[coords.Joint(t, p + m)];
        solvedGradient[t] = CholeskySolve(factors[t], k, gt);
        for (std::size_t i = 0; i < p; ++i) {
            for (std::size_t m = 0; m < k; ++m) {
                // Subtracts B X from the matrix and B y from the right-hand side. With one shared
                // parameter and one criterion, a shared entry of 4, own entry 2, cross entry 1 and
                // gradient (3, 2) give X = 0.5 and y = 1, so the reduced system is 3.5 x = 2.
                const double b = -h.cross[t][i * k + m];
                for (std::size_t j = 0; j < p; ++j)
                    schur[i * p + j] -= b * solvedCross[t][m * p + j];
                rest[i] -= b * solvedGradient[t][m];
            }
        }
    }
    std::vector<double> sharedStep;
    // With all parameters held there is no shared system; sharedStep then stays empty and the
    // loops over p below do not touch it.
    if (p > 0) {
        if (!Cholesky(schur, p))
            return std::nullopt;
        sharedStep = CholeskySolve(schur, p, rest);
    }
    std::vector<double> x(coords.Size());
    for (std::size_t i = 0; i < p; ++i)
        x[i] = sharedStep[i];
    for (std::size_t t = 0; t < coords.Tables(); ++t) {
        const std::size_t k = coords.Of(t).Size() - p;
        for (std::size_t m = 0; m < k; ++m) {
            // Back substitution: the table's own solution is corrected for the shared step. With X
            // = 0.5, y = 1 and a shared step of 0.571, the criterion moves by 1 - 0.5 * 0.571 =
            // 0.714.
            double v = solvedGradient[t][m];
            for (std::size_t j = 0; j < p; ++j)
                v -= solvedCross[t][m * p + j] * sharedStep[j];
            x[coords.Joint(t, p + m)] = v;
        }
    }
    return x;
}

// Newton's damped steps on the joint log-likelihood, as the single table's search takes them.
// The tables share only the model's parameters, so the gradient and Hessian are each table's
// own, by central differences in its own coordinates, added up (BlockHessian).
JointMaximum MaximiseJointly(const RatingModel& model, std::span<const RatingCounts> tables,
                             const JointCoordinates& coords, std::vector<double> u)
{
    const std::size_t tableCount = coords.Tables();
    // A point without a likelihood counts as minus infinity, so the step test below refuses it
    // like a step that makes things worse.
    auto tableValue = [&](std::size_t t, const std::vector<double>& local) {
        std::vector<double> shape, criteria;
        coords.Of(t).Decode(local, shape, criteria);
        const std::optional<double> l = RatingModelLogLikelihood(model, tables[t], shape, criteria);
        return l ? *l : -Infinity;
    };
    // Stops adding at the first table whose value is not finite, since the sum can no longer
    // become usable.
    auto value = [&](const std::vector<double>& v) {
        double sum = 0;
        for (std::size_t t = 0; t < tableCount && std::isfinite(sum); ++t)
            sum += tableValue(t, coords.Local(v, t));
        return sum;
    };
    JointMaximum result;
    double current = value(u);
    // A start without a finite likelihood gives no direction to climb in; the result goes back
    // with ok still false and the caller tries its next start.
    if (!std::isfinite(current))
        return result;
    const std::size_t n = u.size();
    // The damping carries over from one iteration to the next: it is divided by 10 after a success
    // and multiplied by 10 after a failure, so it settles at what the surface allows.
    double lambda = 1e-3;
    const std::size_t p = coords.Shared();
    std::vector<double> g, gt, ht;
    BlockHessian h;
    int iteration = 0;
    // With nothing free to move (n = 0) the loop is skipped and the start itself is returned as
    // the maximum.
    for (; iteration < MaxIterations && n > 0; ++iteration) {
        g.assign(n, 0);
        h.shared = p;
        h.sharedBlock.assign(p * p, 0);
        h.own.assign(tableCount, {});
        h.cross.assign(tableCount, {});
        for (std::size_t t = 0; t < tableCount; ++t) {
            const std::vector<double> local = coords.Local(u, t);
            // Differencing within one table's coordinates evaluates that table alone, not the sum
            // over all tables for each shifted point.
            auto f = [&](const std::vector<double>& x) { return tableValue(t, x); };
            Derivatives(f, local, tableValue(t, local), gt, ht);
            const std::size_t m = local.size(), k = m - p;
            // The shared entries collect a share from each table, so they are added up; a
            // criterion's entry is written by its own table only.
            for (std::size_t i = 0; i < m; ++i)
                g[coords.Joint(t, i)] += gt[i];
            h.own[t].assign(k * k, 0);
            h.cross[t].assign(p * k, 0);
            for (std::size_t i = 0; i < m; ++i) {
                for (std::size_t j = 0; j < m; ++j) {
                    const double x = ht[i * m + j];
                    // Sorts the local Hessian into its blocks. Entries with i >= p and j < p
                    // mirror the cross block and are left out, since DampedStep uses that block
                    // for both sides.
                    if (i < p && j < p)
                        h.sharedBlock[i * p + j] += x;
                    else if (i < p)
                        h.cross[t][i * k + (j - p)] = x;
                    else if (j >= p)
                        h.own[t][(i - p) * k + (j - p)] = x;
                }
            }
        }
        bool moved = false;
        double rise = 0, longest = 0;
        // Retries from the same point and with the same derivatives; only lambda changes, which
        // shortens the step and turns it towards the gradient.
        for (int attempt = 0; attempt < 40 && !moved; ++attempt) {
            const std::optional<std::vector<double>> delta = DampedStep(h, coords, g, lambda);
            if (!delta) {
                lambda *= 10;
                continue;
            }
            std::vector<double> next(n);
            // Reset for each attempt, so that the convergence test sees the length of the accepted
            // step and not that of a refused one.
            longest = 0;
            for (std::size_t i = 0; i < n; ++i) {
                next[i] = u[i] + (*delta)[i];
                longest = std::max(longest, std::fabs((*delta)[i]));
            }
            const double nextValue = value(next);
            // An equal value is accepted too: at the maximum a tiny step may change nothing, and
            // it must count as moved for the test on rise and length to end the search.
            if (std::isfinite(nextValue) && nextValue >= current) {
                rise = nextValue - current;
                u = std::move(next);
                current = nextValue;
                moved = true;
                lambda = std::max(lambda / 10, 1e-12);
            } else {
                lambda *= 10;
            }
        }
        // Both conditions must hold, because a small rise alone can also occur on a long flat
        // slope. At a log-likelihood of -1000 the rise has to be below about 1e-10.
        if (!moved || (rise < 1e-13 * (1 + std::fabs(current)) && longest < 1e-6))
            break;
        // A coordinate this far out means that a parameter or criterion is running off in the
        // unbounded scale. The search stops there, and the point reached still counts as its
        // result.
        if (std::any_of(u.begin(), u.end(), [](double x) { return std::fabs(x) > 50; }))
            break;
    }
    result.ok = true;
    result.u = std::move(u);
    result.logLikelihood = current;
    result.steps = iteration + 1;
    return result;
}

// A point of the joint model in the model's own units: one shape for all tables and one criteria
// vector per table.
struct JointPoint {
    std::vector<double> shape;
    std::vector<std::vector<double>> criteria;
};

// Decodes table by table. The shape comes out of the same shared coordinates each time, so
// overwriting it does no harm.
JointPoint Decoded(const JointCoordinates& coords, const std::vector<double>& u)
{
    JointPoint p;
    p.criteria.resize(coords.Tables());
    for (std::size_t t = 0; t < coords.Tables(); ++t)
        coords.Of(t).Decode(coords.Local(u, t), p.shape, p.criteria[t]);
    return p;
}

// Joins one fit's estimates on a line, as in "R 0.0000 (on a bound), d' 1.2000 (SE 0.1500)". An
// estimate off the bounds but without a standard error shows "SE -".
std::string Estimates(const RatingModelFit& fit, char sep)
{
    std::string text;
    for (std::size_t q = 0; q < fit.estimates.size(); ++q) {
        const ModelEstimate& e = fit.estimates[q];
        text += (q == 0 ? "" : ", ") + std::string(e.key) + " " + ModelNumber(e.value, sep);
        if (e.onBoundary)
            text += " (on a bound)";
        else
            text += " (SE " + ModelNumber(e.standardError, sep) + ")";
    }
    return text;
}

} // namespace

// The caller must have checked that contents.count is set, since it is dereferenced here. Bad
// input comes back as a message with counts left empty, not as an exception.
RatingCountsRead RatingCountsOfContents(const DataFileContents& contents)
{
    RatingCountsRead read;
    MetaDInput counts;
    if (const auto invalid = ReadMetaDCounts(contents.cells, *contents.count, counts)) {
        read.message = std::string(invalid->message);
        return read;
    }
    // Stops at the first category with a negative count and numbers it from 1. When both rows are
    // negative there, the noise row is the one named.
    for (std::size_t j = 0; j < counts.noise.size(); ++j) {
        if (counts.noise[j] < 0 || counts.signal[j] < 0) {
            read.message = "The count of " + std::string(counts.noise[j] < 0 ? "noise" : "signal")
                           + " trials in category " + std::to_string(j + 1)
                           + " is negative; counts are numbers of trials";
            return read;
        }
    }
    read.counts = KeptRatingCounts(counts.noise, counts.signal);
    return read;
}

// The tables are independent, so their log-likelihoods add up. One table without a value, or a
// number of criteria vectors that differs from the number of tables, leaves the whole without one.
std::optional<double> JointRatingModelLogLikelihood(const RatingModel& model,
                                                    std::span<const RatingCounts> tables,
                                                    const std::vector<double>& shape,
                                                    std::span<const std::vector<double>> criteria)
{
    if (criteria.size() != tables.size())
        return std::nullopt;
    double l = 0;
    for (std::size_t t = 0; t < tables.size(); ++t) {
        const std::optional<double> part
            = RatingModelLogLikelihood(model, tables[t], shape, criteria[t]);
        if (!part)
            return std::nullopt;
        l += *part;
    }
    return l;
}

// Expects the separate fits in the order of the tables, each with a full shape and criteria,
// because they supply the starts. On a mismatch, on no tables or when no start succeeds, found
// stays false.
ModelJointFit FitRatingModelJointly(const RatingModel& model, std::span<const RatingCounts> tables,
                                    std::span<const RatingModelFit> separate)
{
    ModelJointFit fit;
    const std::size_t n = tables.size();
    const std::size_t p = model.parameters.size();
    if (n == 0 || separate.size() != n)
        return fit;
    std::vector<std::vector<double>> ownCriteria;
    for (const RatingModelFit& s : separate)
        ownCriteria.push_back(s.criteria);

    // The starts: the mean of the separate parameters, the first few tables' own, and the
    // model's own starts, each with every table's own criteria.
    std::vector<std::vector<double>> shapes;
    // Dividing each share by n while adding gives the plain mean: d' of 1.0 and 2.0 in two tables
    // start the search at 1.5.
    std::vector<double> mean(p, 0);
    for (const RatingModelFit& s : separate)
        for (std::size_t i = 0; i < p; ++i)
            mean[i] += s.shape[i] / static_cast<double>(n);
    shapes.push_back(mean);
    for (std::size_t t = 0; t < std::min(n, OwnStarts); ++t)
        shapes.push_back(separate[t].shape);
    for (const std::vector<double>& start : model.starts)
        shapes.push_back(start);

    std::vector<std::pair<std::size_t, double>> held;
    // Searches from each start and keeps the highest maximum; on a tie the earlier start wins. It
    // reads ownCriteria by reference, so a later change to that variable changes where the next
    // call starts.
    auto bestFrom = [&](const std::vector<std::vector<double>>& starts,
                        const std::vector<std::pair<std::size_t, double>>& fixed) {
        const JointCoordinates coords(model, tables, fixed);
        JointMaximum best;
        // The shape is copied because the held entries are overwritten with their bounds before
        // encoding.
        for (std::vector<double> shape : starts) {
            for (const auto& [index, value] : fixed)
                shape[index] = value;
            JointMaximum m
                = MaximiseJointly(model, tables, coords, coords.Encode(shape, ownCriteria));
            if (m.ok && (!best.ok || m.logLikelihood > best.logLikelihood))
                best = std::move(m);
        }
        return std::pair { best, best.ok ? Decoded(coords, best.u) : JointPoint {} };
    };
    auto [best, point] = bestFrom(shapes, held);
    if (!best.ok)
        return fit;
    // A closed parameter that ends near a bound is tried there; kept when the likelihood is as
    // high, so that a maximum on the bound is reported on it, exactly.
    fit.onBound.assign(p, false);
    // Repeats until a pass changes nothing, since putting one parameter on its bound can move
    // another close to its own. A parameter once on its bound is skipped from then on, so the loop
    // ends after at most p passes with a change.
    for (bool changed = true; changed;) {
        changed = false;
        for (std::size_t i = 0; i < p; ++i) {
            const ModelParameter& parameter = model.parameters[i];
            if (!parameter.closed || fit.onBound[i])
                continue;
            const double range = parameter.upper - parameter.lower;
            double bound = 0;
            // For a range from 0 to 1, a value of 0.0004 is tried at 0 and 0.9995 at 1, while
            // 0.002 is left where it is.
            if (point.shape[i] - parameter.lower < NearBound * range)
                bound = parameter.lower;
            else if (parameter.upper - point.shape[i] < NearBound * range)
                bound = parameter.upper;
            else
                continue;
            // Works on a copy of the held list, so a refused trial leaves the bounds accepted so
            // far as they were.
            auto pinned = held;
            pinned.emplace_back(i, bound);
            // The trial starts from the joint maximum's criteria, not the separate fits'. That
            // point is already close, so one start is enough.
            ownCriteria = point.criteria;
            auto [there, therePoint] = bestFrom({ point.shape }, pinned);
            // Holding a parameter cannot raise the true maximum, so an exact comparison would
            // refuse bounds on rounding alone; a loss of up to 1e-8 is let through.
            if (there.ok && there.logLikelihood >= best.logLikelihood - 1e-8) {
                best = std::move(there);
                point = std::move(therePoint);
                // Stores the bound itself, so that the reported value is exactly 0 or 1 and not a
                // decoded neighbour.
                point.shape[i] = bound;
                held = std::move(pinned);
                fit.onBound[i] = true;
                changed = true;
            }
        }
    }
    fit.found = true;
    fit.shape = point.shape;
    fit.criteria = point.criteria;
    fit.logLikelihood = best.logLikelihood;
    fit.steps = best.steps;
    // Computed last, from the final shape, so that the derived values agree with a parameter moved
    // to its bound.
    for (const DerivedEstimate& d : model.derived)
        fit.derived.push_back(d.value(fit.shape));
    return fit;
}

// Parameters first, derived measures after them: the printer relies on this order when it takes
// values from the joint shape and then from the joint derived list.
std::vector<std::string_view> ModelComparisonKeys(const RatingModel& model)
{
    std::vector<std::string_view> keys;
    for (const ModelParameter& p : model.parameters)
        keys.push_back(p.key);
    for (const DerivedEstimate& d : model.derived)
        keys.push_back(d.key);
    return keys;
}

// The indices count within c.tables, that is, after tables were left out, and at() throws on one
// out of range. Differences are matched by position, which works because both fits are of the same
// model.
ModelPairComparison CompareModelPair(const ModelTableComparison& c, std::size_t first,
                                     std::size_t second)
{
    ModelPairComparison pair { first, second, {} };
    const RatingModelFit& x = c.tables.at(first).fit;
    const RatingModelFit& y = c.tables.at(second).fit;
    for (std::size_t q = 0; q < x.estimates.size() && q < y.estimates.size(); ++q) {
        const ModelEstimate& a = x.estimates[q];
        const ModelEstimate& b = y.estimates[q];
        pair.differences.push_back(
            MakeEstimateDifference(a.value, a.standardError, b.value, b.standardError));
    }
    return pair;
}

// Sorts the tables by outcome, then fits the finite ones jointly and tests the sharing. When a
// stage cannot be reached, testNote says why and the later fields stay empty.
ModelTableComparison CompareTablesUnderModel(const RatingModel& model,
                                             std::vector<ModelComparedTable> tables,
                                             std::vector<LeftOutTable> leftOut)
{
    ModelTableComparison c;
    c.model = &model;
    c.leftOut = std::move(leftOut);
    for (ModelComparedTable& t : tables) {
        if (t.fit.outcome == ModelFitOutcome::AtInfinity)
            c.leftOut.push_back(
                { t.name, "no finite maximum: " + t.fit.problem, LeftOutStage::Fit });
        else if (t.fit.outcome == ModelFitOutcome::Undetermined)
            c.leftOut.push_back(
                { t.name,
                  "The " + std::string(model.name) + " model cannot be fitted: " + t.fit.problem,
                  LeftOutStage::Run });
        else
            c.tables.push_back(std::move(t));
    }
    const std::size_t n = c.tables.size();
    // A joint fit of one table would only repeat its separate fit and leave 0 degrees of freedom.
    if (n < 2) {
        c.testNote = "fewer than two tables remain to compare.";
        return c;
    }
    std::vector<RatingCounts> counts;
    std::vector<RatingModelFit> separate;
    double separateLogLikelihood = 0;
    for (const ModelComparedTable& t : c.tables) {
        counts.push_back(t.counts);
        separate.push_back(t.fit);
        // The separate fits together form the larger model of the test, so its maximum is the sum
        // of their maxima.
        separateLogLikelihood += t.fit.logLikelihood;
    }
    c.joint = FitRatingModelJointly(model, counts, separate);
    // The joint fit stays set here with found = false, which lets the printer tell a failed search
    // from one that was never made.
    if (!c.joint->found) {
        c.testNote = "the joint fit found no maximum.";
        return c;
    }
    SharedParametersTest test;
    test.separateLogLikelihood = separateLogLikelihood;
    test.jointLogLikelihood = c.joint->logLikelihood;
    // The joint maximum is one point of the separate model: only the searches' tolerance can put
    // it higher.
    test.statistic = std::max(0.0, 2 * (separateLogLikelihood - c.joint->logLikelihood));
    // Only the shape parameters count, since the criteria are free for each table in both models:
    // 3 tables and 2 parameters give 4. As an example of the whole test, two tables with maxima
    // -100 and -120, a joint maximum of -223 and one parameter give G2 = 6 on 1 degree of freedom,
    // p about 0.014.
    test.degreesOfFreedom = static_cast<int>((n - 1) * model.parameters.size());
    test.pValue = ChiSquarePValue(test.statistic, test.degreesOfFreedom);
    c.test = test;
    return c;
}

// Handles each source in its own try block, so that one unreadable source or a lack of memory
// costs that source only. Exceptions of other types pass through to the caller.
ModelTableComparison CompareSourcesUnderModel(const RatingModel& model,
                                              std::span<const CompareSource> sources)
{
    std::vector<ModelComparedTable> tables;
    std::vector<LeftOutTable> leftOut;
    for (const CompareSource& source : sources) {
        try {
            const DataFileContents contents = source.read();
            // Must come before RatingCountsOfContents, which dereferences the count.
            if (!contents.count) {
                leftOut.push_back(
                    { source.name, "Number of tables must be an integer", LeftOutStage::Read });
                continue;
            }
            RatingCountsRead read = RatingCountsOfContents(contents);
            if (!read.counts) {
                leftOut.push_back({ source.name, read.message, LeftOutStage::Run });
                continue;
            }
            // The comparison uses estimates and standard errors only, so the fit is asked for
            // without intervals.
            RatingModelFit fit = FitRatingModel(model, *read.counts, false);
            if (fit.outcome == ModelFitOutcome::Undetermined) {
                // Failed as the table's own fit fails, in the order of the sources.
                leftOut.push_back(
                    { source.name,
                      "The " + std::string(model.name) + " model cannot be fitted: " + fit.problem,
                      LeftOutStage::Run });
                continue;
            }
            // A fit without a finite maximum is passed on as well; CompareTablesUnderModel sets it
            // aside, so such tables are listed after the failures found here.
            tables.push_back({ source.name, std::move(*read.counts), std::move(fit) });
        } catch (const Failure& failure) {
            leftOut.push_back({ source.name, FailureBoxText(failure.what()), LeftOutStage::Read });
        } catch (const std::bad_alloc&) {
            leftOut.push_back(
                { source.name, FailureBoxText(OutOfMemoryMessage), LeftOutStage::Run });
        }
    }
    return CompareTablesUnderModel(model, std::move(tables), std::move(leftOut));
}

void PrintModelTableComparison(const ModelTableComparison& c, OutputLog& log)
{
    const char sep = log.DecimalSeparator();
    const RatingModel& model = *c.model;
    log.AddOutputLine("Tables fitted separately (" + std::string(model.name) + " model):");
    // Tables are numbered from 1 in the order of c.tables, and the pair names below use the same
    // numbers.
    for (std::size_t i = 0; i < c.tables.size(); ++i) {
        const ModelComparedTable& t = c.tables[i];
        log.AddOutputLine("  " + std::to_string(i + 1) + ". " + t.name + ": log-likelihood "
                          + FormatFixed(t.fit.logLikelihood, 3, sep));
        log.AddOutputLine("     " + Estimates(t.fit, sep));
    }
    for (const LeftOutTable& t : c.leftOut)
        log.AddOutputLine("  Left out: " + t.name + ": " + t.message);
    log.AddBlankLine();
    // No joint fit at all means that too few tables were left, so neither a test nor pairs could
    // follow.
    if (!c.joint) {
        log.AddOutputLine("No comparison: " + c.testNote);
        return;
    }
    const ModelJointFit& joint = *c.joint;
    log.AddOutputLine("Joint fit, the model's parameters shared by all tables, each table its own "
                      "criteria:");
    if (joint.found) {
        std::string line;
        const std::vector<std::string_view> keys = ModelComparisonKeys(model);
        for (std::size_t q = 0; q < keys.size(); ++q) {
            // Runs through the shape first and the derived values after it: for the mixture model,
            // q = 0 and 1 are alpha and mu, and q = 2 is derived[0], the area.
            const double v = q < joint.shape.size() ? joint.shape[q]
                                                    : joint.derived[q - joint.shape.size()];
            line += (q == 0 ? "" : ", ") + std::string(keys[q]) + " " + ModelNumber(v, sep);
            if (q < joint.onBound.size() && joint.onBound[q])
                line += " (on a bound)";
        }
        log.AddOutputLine("  " + line);
        log.AddOutputLine("  Maximum found in " + std::to_string(joint.steps)
                          + " steps; log-likelihood " + FormatFixed(joint.logLikelihood, 3, sep));
    } else {
        log.AddOutputLine("  The joint search found no maximum.");
    }
    log.AddBlankLine();
    // The test is absent when the joint search failed; the note stored at that point is printed
    // instead.
    if (c.test) {
        const SharedParametersTest& t = *c.test;
        log.AddOutputLine("Test of shared parameters against parameters per table (likelihood "
                          "ratio):");
        log.AddOutputLine("  G2 = " + FormatFixed(t.statistic, 3, sep) + ", df = "
                          + std::to_string(t.degreesOfFreedom) + ", " + PValueText(t.pValue, sep));
    } else {
        log.AddOutputLine("No test of shared parameters: " + c.testNote);
    }
    log.AddBlankLine();
    log.AddOutputLine("Pairwise differences, first minus second (independent samples):");
    log.AddOutputLine("Pair          Measure  Difference       SE  95% lower    upper       z"
                      "        p");
    if (!c.withPairs)
        return;
    const std::vector<std::string_view> keys = ModelComparisonKeys(model);
    ForEachModelPair(c, [&](const ModelPairComparison& pair) {
        const std::string name
            = std::to_string(pair.first + 1) + " - " + std::to_string(pair.second + 1);
        // The pair's name, such as "1 - 2", stands on its first line only, and the further
        // measures of the same pair follow with that column blank.
        for (std::size_t q = 0; q < pair.differences.size() && q < keys.size(); ++q)
            PrintDifference(q == 0 ? name : "", keys[q], pair.differences[q], log);
    });
}
