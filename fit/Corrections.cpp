#include "fit/Corrections.h"

#include "fit/DerivedEstimates.h"
#include "fit/FitDetails.h"
#include "shell/ReportFormat.h"

#include <map>
#include <utility>
#include <vector>

namespace {

constexpr double LargestVariance = 1e8;

bool YesNoRows(const CellTable& table)
{
    for (const LikelihoodCell& cell : table.cells)
        if ((cell.lo < 0) == (cell.hi >= table.criteria))
            return false; // a cell between two criteria: a rating row of three or more
    return !table.cells.empty();
}

std::optional<CorrectedFit> Fit(const CellTable& corrected, bool unequal)
{
    MaximumSearch search
        = MaximiseLikelihood(corrected, unequal, ProportionStart(corrected, unequal));
    if (unequal && search.outcome != MaximumOutcome::Finite) {
        // The equal-variance maximum is a start inside the model from which the unequal search
        // can go on where the proportions' start led it astray.
        const MaximumSearch equal
            = MaximiseLikelihood(corrected, false, ProportionStart(corrected, false));
        if (equal.outcome == MaximumOutcome::Finite) {
            MaximumSearch again = MaximiseLikelihood(corrected, true, equal.point);
            if (again.outcome != MaximumOutcome::Undetermined
                && (search.outcome == MaximumOutcome::Undetermined
                    || again.logLikelihood >= search.logLikelihood))
                search = std::move(again);
        }
    }
    if (search.outcome == MaximumOutcome::Undetermined)
        return std::nullopt;
    // A maximum along a ridge (conditions that are all alike leave sigma free) determines no
    // estimates: its information is singular.
    std::vector<double> information, covariance;
    if (search.outcome == MaximumOutcome::Finite) {
        if (!TableInformation(corrected, unequal, search.point, information, covariance))
            return std::nullopt;
        // Rounding can leave a singular matrix a pivot of a few ulps: a variance this large is
        // one no table of counts could give.
        const std::size_t n = static_cast<std::size_t>(corrected.criteria + (unequal ? 2 : 1));
        for (std::size_t i = 0; i < n; ++i)
            if (!(covariance[i * n + i] < LargestVariance))
                return std::nullopt;
    }
    CorrectedFit fit;
    fit.finite = search.outcome == MaximumOutcome::Finite;
    fit.logLikelihood = search.logLikelihood;
    const ModelPoint& p = search.point;
    fit.mu = p.Mu();
    fit.sigma = p.Sigma();
    fit.dA = unequal ? PreciseDA(p.a, p.b) : fit.mu;
    fit.az = PreciseAzFromDA(fit.dA);
    return fit;
}

} // namespace

bool NeedsCorrection(const CellTable& table)
{
    if (!YesNoRows(table))
        return false;
    for (const LikelihoodCell& cell : table.cells)
        if (cell.count == 0 && cell.rowTotal > 0)
            return true;
    return false;
}

CorrectedFits FitCorrectedTables(const CellTable& table, bool unequal)
{
    CorrectedFits fits;
    if (!NeedsCorrection(table))
        return fits;
    int proportions = 0;
    for (const LikelihoodCell& cell : table.cells)
        proportions += cell.lo >= 0 ? 1 : 0;
    if (table.criteria + (unequal ? 2 : 1) > proportions)
        return fits;

    CellTable logLinear = table;
    for (LikelihoodCell& cell : logLinear.cells) {
        cell.count += 0.5;
        cell.rowTotal += 1;
    }
    // In a yes/no row the other cell of an empty one is full: half a trial moves across. A row
    // is the cell below a criterion and the cell above it, of the same distribution.
    CellTable halfCount = table;
    std::map<std::pair<bool, std::ptrdiff_t>, std::size_t> below;
    for (std::size_t i = 0; i < halfCount.cells.size(); ++i)
        if (halfCount.cells[i].lo < 0)
            below[{ halfCount.cells[i].signal, halfCount.cells[i].hi }] = i;
    for (LikelihoodCell& above : halfCount.cells) {
        if (above.lo < 0 || above.rowTotal <= 0)
            continue;
        const auto found = below.find({ above.signal, above.lo });
        if (found == below.end())
            continue;
        LikelihoodCell& under = halfCount.cells[found->second];
        if (under.count == 0) {
            under.count = 0.5;
            above.count -= 0.5;
        } else if (above.count == 0) {
            above.count = 0.5;
            under.count -= 0.5;
        }
    }
    fits.logLinear = Fit(logLinear, unequal);
    fits.halfCount = Fit(halfCount, unequal);
    return fits;
}

void PrintCorrections(const FitDetails& details, OutputLog& log)
{
    const CorrectedFits& c = details.likelihood.corrections;
    if (!c.logLinear && !c.halfCount)
        return;
    const char sep = log.DecimalSeparator();
    log.AddOutputLine(
        "Estimates of corrected tables (they estimate the changed counts, not the data):");
    log.AddOutputLine(details.unequal ? "   Correction      Delta M   Sigma s      d(a)      A(z)"
                                      : "   Correction           d'      A(z)");
    auto line = [&](std::string_view name, const std::optional<CorrectedFit>& fit) {
        if (!fit)
            return;
        std::string text = "   " + PadRight(std::string(name), 12);
        if (!fit->finite) {
            log.AddOutputLine(text + "  no finite maximum either");
            return;
        }
        text += FixedColumn(fit->mu, 10, 3, sep);
        if (details.unequal)
            text += FixedColumn(fit->sigma, 10, 3, sep) + FixedColumn(fit->dA, 10, 3, sep);
        log.AddOutputLine(text + FixedColumn(fit->az, 10, 4, sep));
    };
    line("log-linear", c.logLinear);
    line("1/(2N)", c.halfCount);
    log.AddOutputLine("Log-linear: 0.5 added to every count; 1/(2N): rates of 0 and 1 moved in by");
    log.AddOutputLine("half a trial.");
}
