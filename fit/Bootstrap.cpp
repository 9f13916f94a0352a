/*
 * Estimates the uncertainty of a fit by drawing tables from its fitted probabilities, refitting
 * each one and taking intervals from the spread of the estimates. The table is split into rows
 * whose totals stay fixed, worker threads draw and refit the replicates, and the results are
 * gathered on the calling thread once all workers have joined. A jackknife on the observed table
 * supplies the acceleration for the BCa interval. The outcome, or a note saying why there is none,
 * is stored in the fit details, and printing reads it from there.
 */
#include "fit/Bootstrap.h"

#include "fit/DerivedEstimates.h"
#include "fit/FitDetails.h"
#include "gauss/PreciseNormal.h"
#include "shell/ReportFormat.h"

#include <boost/math/distributions/normal.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <random>
#include <thread>

namespace {

// The estimates a replicate gives: mu, sigma, d(a), A(z).
using Estimates = std::array<double, 4>;

// The order of the four values is shared with the Labels and Keys arrays and with every loop over
// q, so a change here has to be made there too. Under equal variance d(a) is simply mu.
Estimates EstimatesAt(const ModelPoint& p, bool unequal)
{
    const double dA = unequal ? ProfiledValue(Profiled::DA, p) : p.Mu();
    return { p.Mu(), p.Sigma(), dA, PreciseAzFromDA(dA) };
}

// The rows of the table: each a list of its cells. A rating table has a noise and a signal
// row; a conditions table two rows per condition.
std::vector<std::vector<std::size_t>> Rows(const CellTable& table)
{
    // The map's key order fixes the order of the rows, noise before signal within a unit. The
    // draws consume one random stream row by row, so this order is part of what makes a seed
    // reproducible. No list is ever empty, which lets callers use front().
    std::map<std::pair<int, bool>, std::vector<std::size_t>> rows;
    for (std::size_t i = 0; i < table.cells.size(); ++i) {
        const LikelihoodCell& cell = table.cells[i];
        rows[{ table.orderedCriteria ? 0 : cell.unit, cell.signal }].push_back(i);
    }
    std::vector<std::vector<std::size_t>> list;
    for (auto& [key, cells] : rows)
        list.push_back(std::move(cells));
    return list;
}

// The cells' probabilities at the point.
std::vector<double> Probabilities(const CellTable& table, const ModelPoint& p)
{
    const auto m = static_cast<std::ptrdiff_t>(table.criteria);
    std::vector<double> probabilities;
    for (const LikelihoodCell& cell : table.cells) {
        double lo = -INFINITY, hi = INFINITY;
        // A negative lo means the cell is open below, and a hi of m or more that it is open above.
        if (cell.lo >= 0) {
            const double c = p.c[static_cast<std::size_t>(cell.lo)];
            // Signal bounds are standardised as b c - a, which equals (c - mu) / sigma with b = 1
            // / sigma and a = mu / sigma. For mu = 1, sigma = 2 and c = 2 this is 0.5 * 2 - 0.5 =
            // 0.5.
            lo = cell.signal ? p.b * c - p.a : c;
        }
        if (cell.hi < m) {
            const double c = p.c[static_cast<std::size_t>(cell.hi)];
            hi = cell.signal ? p.b * c - p.a : c;
        }
        // Criteria that coincide or have crossed leave no interval, so the cell gets probability 0
        // instead of a negative one.
        probabilities.push_back(lo < hi ? PreciseNormalInterval(lo, hi) : 0);
    }
    return probabilities;
}

// A row's trials spread over its cells: one binomial draw after another, each of the trials
// left over the cells left over.
void DrawRow(const std::vector<std::size_t>& row, const std::vector<double>& probabilities,
             double trials, std::mt19937_64& engine, CellTable& replicate)
{
    // With probabilities 0.5, 0.3 and 0.2 and 100 trials, the first cell draws from 100 with p =
    // 0.5. If it gets 48, the second draws from 52 with p = 0.3 / 0.5 = 0.6, and the last takes
    // whatever remains, so the counts always add up to the row's trials.
    double left = 1;
    auto remaining = static_cast<long long>(std::llround(trials));
    for (std::size_t k = 0; k < row.size(); ++k) {
        LikelihoodCell& cell = replicate.cells[row[k]];
        long long count = remaining;
        if (k + 1 < row.size()) {
            // Subtracting probabilities accumulates rounding error, which could push the ratio
            // slightly past 1 or use up left early; the binomial distribution requires p within 0
            // and 1.
            const double p = left > 0 ? std::clamp(probabilities[row[k]] / left, 0.0, 1.0) : 0;
            count = std::binomial_distribution<long long>(remaining, p)(engine);
            left -= probabilities[row[k]];
        }
        cell.count = static_cast<double>(count);
        remaining -= count;
    }
}

// Type 7 quantile (R's default) of sorted values.
double Quantile(const std::vector<double>& sorted, double q)
{
    // For 1000 values and q = 0.025, h is 24.975, so the result lies 97.5% of the way from
    // sorted[24] to sorted[25]. The list must not be empty.
    const double h = (static_cast<double>(sorted.size()) - 1) * q;
    const auto below = static_cast<std::size_t>(std::floor(h));
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (h - std::floor(h)) * (sorted[above] - sorted[below]);
}

// The acceleration of the BCa interval from the jackknife over trials: each cell with a count
// gives one table with a trial fewer there, weighted by its count (Efron 1987, eq. 6.6).
std::array<std::optional<double>, 4> Accelerations(const CellTable& table, bool unequal,
                                                   const MaximumSearch& maximum)
{
    // Removing any one trial of a cell gives the same table, so a cell with 12 trials needs one
    // refit with weight 12 rather than 12 refits.
    std::vector<Estimates> leftOut;
    std::vector<double> weights;
    const std::vector<std::vector<std::size_t>> rows = Rows(table);
    for (const std::vector<std::size_t>& row : rows) {
        for (std::size_t i : row) {
            if (!(table.cells[i].count >= 1))
                continue;
            CellTable fewer = table;
            fewer.cells[i].count -= 1;
            // Every cell carries its row's total, so the whole row has to be lowered along with
            // the one count.
            for (std::size_t j : row)
                fewer.cells[j].rowTotal -= 1;
            const MaximumSearch fit = MaximiseLikelihood(fewer, unequal, maximum.point);
            // A single refit without a finite maximum leaves all four accelerations empty, and
            // with them all BCa intervals.
            if (fit.outcome != MaximumOutcome::Finite)
                return {};
            leftOut.push_back(EstimatesAt(fit.point, unequal));
            weights.push_back(table.cells[i].count);
        }
    }
    std::array<std::optional<double>, 4> a;
    for (std::size_t q = 0; q < 4; ++q) {
        double total = 0, mean = 0;
        for (std::size_t i = 0; i < leftOut.size(); ++i) {
            total += weights[i];
            mean += weights[i] * leftOut[i][q];
        }
        if (!(total > 0))
            continue;
        mean /= total;
        double squares = 0, cubes = 0;
        for (std::size_t i = 0; i < leftOut.size(); ++i) {
            // Left-out estimates of 1 with weight 3 and 2 with weight 1 have mean 1.25, squares
            // 0.75 and cubes -0.375, giving an acceleration of about -0.096. An estimate that does
            // not vary has squares of 0 and gets none.
            const double d = mean - leftOut[i][q];
            squares += weights[i] * d * d;
            cubes += weights[i] * d * d * d;
        }
        if (squares > 0)
            a[q] = cubes / (6 * std::pow(squares, 1.5));
    }
    return a;
}

} // namespace

std::optional<BootstrapResult> ParametricBootstrap(const CellTable& table, bool unequal,
                                                   const MaximumSearch& maximum, int replicates,
                                                   std::uint64_t seed, BootstrapControl& control,
                                                   unsigned threads)
{
    BootstrapResult result;
    result.replicates = std::max(replicates, 0);
    result.seed = seed;
    const auto count = static_cast<std::size_t>(result.replicates);
    const std::vector<std::vector<std::size_t>> rows = Rows(table);
    const std::vector<double> probabilities = Probabilities(table, maximum.point);
    // Both vectors have their full size before the threads start, and each worker writes only its
    // own indices, so the results need no lock.
    std::vector<MaximumOutcome> outcomes(count, MaximumOutcome::Undetermined);
    std::vector<Estimates> estimates(count);

    // Workers stride through the replicates: with four threads, worker 1 takes 1, 5, 9 and so on.
    auto work = [&](std::size_t first, std::size_t step) {
        // One private copy per worker is enough, because DrawRow overwrites every count and the
        // row totals never change.
        CellTable replicate = table;
        for (std::size_t r = first; r < count; r += step) {
            if (control.cancel.load())
                return;
            // Each replicate seeds its own engine from the seed and its index, so its table does
            // not depend on the number of threads or on which worker draws it.
            std::seed_seq sequence { static_cast<std::uint32_t>(seed),
                                     static_cast<std::uint32_t>(seed >> 32),
                                     static_cast<std::uint32_t>(r),
                                     static_cast<std::uint32_t>(r >> 32) };
            std::mt19937_64 engine(sequence);
            for (const std::vector<std::size_t>& row : rows)
                DrawRow(row, probabilities, table.cells[row.front()].rowTotal, engine, replicate);
            const MaximumSearch fit = MaximiseLikelihood(replicate, unequal, maximum.point);
            outcomes[r] = fit.outcome;
            if (fit.outcome == MaximumOutcome::Finite)
                estimates[r] = EstimatesAt(fit.point, unequal);
            ++control.done;
        }
    };
    // hardware_concurrency may return 0 when the number is unknown, hence the floor of 1.
    if (threads == 0)
        threads = std::max(1u, std::thread::hardware_concurrency());
    threads
        = static_cast<unsigned>(std::min<std::size_t>(threads, std::max<std::size_t>(count, 1)));
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(work, t, threads);
    // The calling thread acts as worker 0, so the pool holds one thread fewer than the total.
    work(0, threads);
    for (std::thread& thread : pool)
        thread.join();
    // Checked after the join: a cancelled run has replicates still marked Undetermined that were
    // never tried, and counting them would distort the result.
    if (control.cancel.load())
        return std::nullopt;

    std::array<std::vector<double>, 4> values;
    for (std::size_t r = 0; r < count; ++r) {
        switch (outcomes[r]) {
        case MaximumOutcome::Finite:
            ++result.fitted;
            for (std::size_t q = 0; q < 4; ++q)
                values[q].push_back(estimates[r][q]);
            break;
        case MaximumOutcome::AtInfinity:
            ++result.noFiniteMaximum;
            break;
        case MaximumOutcome::Undetermined:
            ++result.undetermined;
            break;
        }
    }

    const Estimates at = EstimatesAt(maximum.point, unequal);
    // The jackknife refits the table once per occupied cell, so it is skipped when there are too
    // few fitted replicates for any interval.
    const std::array<std::optional<double>, 4> acceleration
        = result.fitted >= 2 ? Accelerations(table, unequal, maximum)
                             : std::array<std::optional<double>, 4> {};
    const boost::math::normal normal;
    constexpr std::string_view Labels[] = { "Delta M", "Sigma s", "d(a)", "A(z)" };
    constexpr std::string_view Keys[] = { "mu", "sigma", "d_a", "az" };
    for (std::size_t q = 0; q < 4; ++q) {
        if (q == 1 && !unequal)
            continue;
        BootstrapQuantity quantity {
            unequal ? Labels[q] : (q == 0 ? "d'" : Labels[q]), Keys[q], at[q], {}, {}
        };
        std::vector<double>& sorted = values[q];
        std::sort(sorted.begin(), sorted.end());
        if (sorted.size() >= 2) {
            quantity.percentile
                = BootstrapInterval { Quantile(sorted, 0.025), Quantile(sorted, 0.975) };
            // BCa: the bias from the share of replicates below the estimate, the acceleration
            // from the jackknife; the percentile interval's ends move accordingly.
            const auto below = static_cast<double>(
                std::lower_bound(sorted.begin(), sorted.end(), at[q]) - sorted.begin());
            const double share = below / static_cast<double>(sorted.size());
            // A share of 0 or 1 has no finite normal quantile, so the BCa interval is left out and
            // only the percentile interval remains.
            if (acceleration[q] && share > 0 && share < 1) {
                const double z0 = quantile(normal, share);
                const double a = *acceleration[q];
                auto end = [&](double alpha) {
                    const double z = z0 + quantile(normal, alpha);
                    // With z0 = 0 and a = 0 this returns alpha itself, the percentile interval. A
                    // share of 0.54 gives z0 of about 0.1, and with a = 0 the ends move from 0.025
                    // and 0.975 to about 0.039 and 0.985.
                    return Quantile(sorted, cdf(normal, z0 + z / (1 - a * z)));
                };
                quantity.bca = BootstrapInterval { end(0.025), end(0.975) };
            }
        }
        result.quantities.push_back(quantity);
    }
    return result;
}

void SetBootstrap(FitDetails& details, const CellTable& table, int replicates, std::uint64_t seed,
                  BootstrapControl& control)
{
    const LikelihoodDetail& l = details.likelihood;
    if (!l.Finite()) {
        details.bootstrapNote = "there is no finite maximum to draw from.";
        return;
    }
    // Rebuilds the search result from the stored details, turning mu and sigma back into the
    // line's a and b: mu = 1.5 and sigma = 1.25 give b = 0.8 and a = 1.2. The table's cells index
    // into these criteria, so it must be the table the details were fitted to.
    MaximumSearch maximum;
    maximum.outcome = MaximumOutcome::Finite;
    maximum.point.c = l.criteria;
    maximum.point.b = 1 / l.sigma;
    maximum.point.a = l.mu * maximum.point.b;
    maximum.logLikelihood = l.logLikelihood;
    details.bootstrap
        = ParametricBootstrap(table, details.unequal, maximum, replicates, seed, control);
    if (!details.bootstrap)
        details.bootstrapNote = "it was cancelled.";
}

void PrintBootstrap(const FitDetails& details, OutputLog& log)
{
    // Neither a result nor a note means no bootstrap was run, and the report then gets not even a
    // blank line.
    if (!details.bootstrap && details.bootstrapNote.empty())
        return;
    log.AddBlankLine();
    if (!details.bootstrap) {
        log.AddOutputLine("No parametric bootstrap: " + details.bootstrapNote);
        return;
    }
    const BootstrapResult& b = *details.bootstrap;
    const char sep = log.DecimalSeparator();
    log.AddOutputLine("Parametric bootstrap: " + std::to_string(b.replicates)
                      + " tables drawn from the fit (seed " + std::to_string(b.seed) + "), "
                      + std::to_string(b.fitted) + " with a finite maximum");
    log.AddOutputLine(PadLeft("Estimate", 23) + PadLeft("Percentile interval", 22)
                      + PadLeft("BCa interval", 18));
    // A missing interval prints dashes in the same widths, 11 and 9, so each row stays 13 + 10 +
    // 20 + 20 = 63 characters wide, like the heading's 23 + 22 + 18.
    auto ends = [&](const std::optional<BootstrapInterval>& interval) {
        if (!interval)
            return PadLeft("-", 11) + PadLeft("-", 9);
        return FixedColumn(interval->lower, 11, 3, sep) + FixedColumn(interval->upper, 9, 3, sep);
    };
    for (const BootstrapQuantity& q : b.quantities)
        log.AddOutputLine(PadLeft(std::string(q.label), 13) + FixedColumn(q.estimate, 10, 3, sep)
                          + ends(q.percentile) + ends(q.bca));
    if (b.noFiniteMaximum > 0 || b.undetermined > 0)
        log.AddOutputLine("Left out: " + std::to_string(b.noFiniteMaximum)
                          + " tables without a finite maximum, " + std::to_string(b.undetermined)
                          + " whose maximum could not be located.");
}
