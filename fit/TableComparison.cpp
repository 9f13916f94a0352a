/*
 * Tests whether several tables follow one line (a shared a and, with unequal variances, b) while
 * each keeps its own criteria. Sources are read first, because the model depends on their
 * contents, then fitted one by one. Tables with a usable fit are joined into one large table,
 * whose likelihood is maximised with the line shared; twice the drop from the separate fits gives
 * the test. Pairwise differences come from the separate fits. Cells, points, names and offsets are
 * matched by position, so their order must agree. A table that cannot be read or fitted is listed
 * with its reason.
 */
#include "fit/TableComparison.h"

#include "base/Failure.h"
#include "fit/AnalysisKind.h"
#include "fit/ChiSquare.h"
#include "fit/DerivedEstimates.h"
#include "gauss/PreciseNormal.h"
#include "shell/KeptCopies.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

namespace {

constexpr double FarOut = 6; // a criterion this far out on its z axis is running off

// The bottom cell of every row (the one without a criterion below) starts the row: a row's
// cells divide its axis, so there is one per row, and the row's probabilities sum to 1.
int FreeProbabilities(const CellTable& table)
{
    // Works on a joined table too, because joining keeps lo at -1 for bottom cells. Two tables of
    // two rows with 5 categories each have 20 cells and 4 rows, so 16 free probabilities.
    int rows = 0;
    for (const LikelihoodCell& cell : table.cells)
        rows += cell.lo < 0 ? 1 : 0;
    return static_cast<int>(table.cells.size()) - rows;
}

// The point of the joint table that puts every table at its own criteria and the given line.
ModelPoint JoinedPoint(std::span<const ModelPoint> points, double a, double b)
{
    // The criteria are appended in the order of the tables, which must be the order JoinTables
    // used, or the joint cells would refer to another table's criteria.
    ModelPoint joined;
    for (const ModelPoint& p : points)
        joined.c.insert(joined.c.end(), p.c.begin(), p.c.end());
    joined.a = a;
    joined.b = b;
    return joined;
}

// Why the joint maximum lies at infinity, table by table: each table's part of where the search
// stopped, with the cells of that table that vanish, described as for the table alone.
std::string JointAtInfinityCause(const JointTable& joint, const MaximumSearch& search,
                                 std::span<const std::string> names)
{
    const std::size_t n = joint.firstCriterion.size();
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < n; ++i) {
        MaximumSearch part;
        part.outcome = search.outcome;
        part.point = PointOf(joint, i, search.point);
        part.sigmaToZero = search.sigmaToZero;
        part.sigmaToInfinity = search.sigmaToInfinity;
        // Vanishing cells are numbered within the joint table. Those in this table's half-open
        // range are renumbered from 0, since TableOf rebuilds the table with its own numbering;
        // firstCell has a closing entry, so i + 1 is valid for the last table as well.
        for (std::size_t cell : search.vanishingCells)
            if (cell >= joint.firstCell[i] && cell < joint.firstCell[i + 1])
                part.vanishingCells.push_back(cell - joint.firstCell[i]);
        bool farCriterion = false;
        for (double c : part.point.c)
            farCriterion = farCriterion || std::fabs(c) > FarOut;
        const std::string name = i < names.size() ? names[i] : "table " + std::to_string(i + 1);
        if (part.vanishingCells.empty() && !farCriterion)
            continue; // it only follows the shared line
        parts.push_back(name + ": " + AtInfinityCause(TableOf(joint, i), part));
    }
    // Reached when no table has a vanishing cell or a far criterion, so that the shared line is
    // all there is to blame.
    if (parts.empty())
        return "the likelihood keeps rising as the shared line runs off to infinity";
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i > 0 ? "; " : "") + parts[i];
    return text;
}

// Turns mu and sigma into the form the search uses, where a criterion c lies at b * c - a = (c -
// mu) / sigma on the signal axis. For mu 1.5 and sigma 1.25, a is 1.2 and b is 0.8. Sigma must not
// be 0.
ModelPoint SeparatePoint(const FitDetails& details)
{
    const LikelihoodDetail& l = details.likelihood;
    ModelPoint p;
    p.c = l.criteria;
    p.a = l.mu / l.sigma;
    p.b = 1 / l.sigma;
    return p;
}

} // namespace

// Lays the tables end to end, shifting each one's criterion numbers by the criteria before it.
// With tables of 4 and 3 criteria, m is 7 and firstCriterion is 0, 4; the second table's cell
// between its criteria 0 and 1 becomes one between 4 and 5. TableOf undoes this, so the two must
// change together.
JointTable JoinTables(std::span<const CellTable> tables)
{
    JointTable joint;
    CellTable& cells = joint.cells;
    std::size_t criteria = 0, cellCount = 0;
    for (const CellTable& table : tables) {
        criteria += static_cast<std::size_t>(table.criteria);
        cellCount += table.cells.size();
    }
    cells.criteria = static_cast<int>(criteria);
    cells.cells.reserve(cellCount);
    // The ordering rule and the wording are taken from the first table and then hold for the whole
    // joint table, so the tables must be of one kind.
    if (!tables.empty()) {
        cells.orderedCriteria = tables.front().orderedCriteria;
        cells.unitNoun = tables.front().unitNoun;
        cells.unitNounPlural = tables.front().unitNounPlural;
        cells.emptyNames = tables.front().emptyNames;
    }
    const auto m = static_cast<std::ptrdiff_t>(criteria);
    std::size_t offset = 0;
    for (const CellTable& table : tables) {
        joint.firstCriterion.push_back(offset);
        joint.firstCell.push_back(cells.cells.size());
        // Marks where the criteria may drop back, since one table's first criterion need not
        // exceed the last of the table before. The offsets are added in increasing order, as the
        // binary search in InModel needs; the first table needs no mark because nothing precedes
        // it.
        if (offset > 0)
            cells.tableStarts.push_back(offset);
        const auto own = static_cast<std::ptrdiff_t>(table.criteria);
        const auto shift = static_cast<std::ptrdiff_t>(offset);
        for (LikelihoodCell cell : table.cells) {
            cell.lo = cell.lo < 0 ? -1 : cell.lo + shift;
            // A cell without an upper criterion must point past the end of the joint criteria, not
            // of its own table. In a first table of 4 criteria its hi is 4, which in a joint table
            // of 7 would be the second table's first criterion; it becomes 7.
            cell.hi = cell.hi >= own ? m : cell.hi + shift;
            cells.cells.push_back(cell);
        }
        offset += static_cast<std::size_t>(table.criteria);
    }
    // The closing entry lets the cells of table i be read as firstCell[i] up to firstCell[i + 1],
    // the last table included.
    joint.firstCell.push_back(cells.cells.size());
    return joint;
}

CellTable TableOf(const JointTable& joint, std::size_t i)
{
    const CellTable& cells = joint.cells;
    CellTable table;
    const std::size_t first = joint.firstCriterion[i];
    // firstCriterion has no closing entry, unlike firstCell, so the last table ends at the joint
    // number of criteria.
    const std::size_t next = i + 1 < joint.firstCriterion.size()
                                 ? joint.firstCriterion[i + 1]
                                 : static_cast<std::size_t>(cells.criteria);
    table.criteria = static_cast<int>(next - first);
    table.orderedCriteria = cells.orderedCriteria;
    table.unitNoun = cells.unitNoun;
    table.unitNounPlural = cells.unitNounPlural;
    table.emptyNames = cells.emptyNames;
    const auto shift = static_cast<std::ptrdiff_t>(first);
    const auto own = static_cast<std::ptrdiff_t>(table.criteria);
    for (std::size_t k = joint.firstCell[i]; k < joint.firstCell[i + 1]; ++k) {
        LikelihoodCell cell = cells.cells[k];
        cell.lo = cell.lo < 0 ? -1 : cell.lo - shift;
        // The open upper end goes back from the joint m to the table's own count: with 4 and 3
        // criteria, hi 7 in the second table becomes 3, while hi 6 becomes 2.
        cell.hi = cell.hi >= cells.criteria ? own : cell.hi - shift;
        table.cells.push_back(cell);
    }
    return table;
}

// Cuts out table i's criteria and copies the line unchanged. The point must have the joint table's
// criteria in their joint order.
ModelPoint PointOf(const JointTable& joint, std::size_t i, const ModelPoint& point)
{
    const std::size_t first = joint.firstCriterion[i];
    const std::size_t next = i + 1 < joint.firstCriterion.size() ? joint.firstCriterion[i + 1]
                                                                 : point.c.size();
    ModelPoint part;
    part.c.assign(point.c.begin() + static_cast<std::ptrdiff_t>(first),
                  point.c.begin() + static_cast<std::ptrdiff_t>(next));
    part.a = point.a;
    part.b = point.b;
    return part;
}

// The highest log-likelihood these counts allow, reached when each cell's probability is its
// observed share of the row. A row of 30 and 10 gives 30 ln 0.75 + 10 ln 0.25, about -22.49. Empty
// cells are skipped because their term tends to 0, whereas computing 0 * ln 0 would give NaN.
double SaturatedLogLikelihood(const CellTable& table)
{
    double l = 0;
    for (const LikelihoodCell& cell : table.cells)
        if (cell.count > 0)
            l += cell.count * std::log(cell.count / cell.rowTotal);
    return l;
}

// Sums the tables' own log-likelihoods, each at its own point, so it serves both a shared line and
// a line per table. There is no value when the number of points differs from the number of tables
// or when one table has no likelihood at its point.
std::optional<double> JointLogLikelihood(const JointTable& joint,
                                         std::span<const ModelPoint> points)
{
    if (points.size() != joint.firstCriterion.size())
        return std::nullopt;
    double l = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const std::optional<double> part = TableLogLikelihood(TableOf(joint, i), points[i]);
        if (!part)
            return std::nullopt;
        l += *part;
    }
    return l;
}

JointFit FitJointModel(const JointTable& joint, bool unequal, LineSharing sharing,
                       std::span<const ModelPoint> separate, std::span<const std::string> names)
{
    JointFit fit;
    const std::size_t n = joint.firstCriterion.size();
    const int line = unequal ? 2 : 1;
    // Each table keeps its criteria under both sharings; only the number of lines differs. Two
    // unequal-variance tables of 4 criteria have 8 + 2 = 10 parameters with one line and 8 + 4 =
    // 12 with two. With 16 free probabilities that leaves 6 and 4 degrees of freedom.
    fit.parameters = joint.cells.criteria
                     + (sharing == LineSharing::OneLine ? line : line * static_cast<int>(n));
    fit.degreesOfFreedom = FreeProbabilities(joint.cells) - fit.parameters;
    if (separate.size() != n) {
        fit.note = "each table needs a starting point.";
        return fit;
    }

    if (sharing == LineSharing::LinePerTable) {
        // Nothing is shared, so the joint likelihood is the sum of the tables' own and its
        // maximum is each table's.
        fit.outcome = MaximumOutcome::Finite;
        for (std::size_t i = 0; i < n; ++i) {
            const MaximumSearch own = MaximiseLikelihood(TableOf(joint, i), unequal, separate[i]);
            fit.points.push_back(own.point);
            // The steps reported are those of the longest search, not their sum, and the outcome
            // is that of the first table without a finite maximum. The loop still runs on, so that
            // there is a point for each table.
            fit.steps = std::max(fit.steps, own.steps);
            if (own.outcome != MaximumOutcome::Finite && fit.outcome == MaximumOutcome::Finite)
                fit.outcome = own.outcome;
        }
    } else {
        // The search starts from the mean of the separate lines with each table's own criteria,
        // which are already in order within their table. Lines with a of 1.0 and 1.4 start it at
        // 1.2. With equal variances b starts at 1 whatever the separate points hold. The division
        // needs at least one table.
        double a = 0, b = 0;
        for (const ModelPoint& p : separate) {
            a += p.a;
            b += p.b;
        }
        a /= static_cast<double>(n);
        b = unequal ? b / static_cast<double>(n) : 1;
        const MaximumSearch search
            = MaximiseLikelihood(joint.cells, unequal, JoinedPoint(separate, a, b));
        fit.outcome = search.outcome;
        fit.steps = search.steps;
        for (std::size_t i = 0; i < n; ++i)
            fit.points.push_back(PointOf(joint, i, search.point));
        if (search.outcome == MaximumOutcome::AtInfinity)
            fit.note = "no finite maximum: " + JointAtInfinityCause(joint, search, names);
        else if (search.outcome == MaximumOutcome::Undetermined)
            fit.note = "the joint search stopped after " + std::to_string(search.steps)
                       + " steps without reaching a maximum.";
    }
    const std::optional<double> l = JointLogLikelihood(joint, fit.points);
    fit.logLikelihood = l.value_or(0);
    // Twice the gap between the saturated log-likelihood and the fitted one, both taken over the
    // same joint cells; it belongs with the degrees of freedom set above.
    fit.likelihoodRatio = 2 * (SaturatedLogLikelihood(joint.cells) - fit.logLikelihood);
    return fit;
}

SameCurveTest MakeSameCurveTest(double separateLogLikelihood, double jointLogLikelihood,
                                std::size_t tables, bool unequal)
{
    SameCurveTest test;
    test.separateLogLikelihood = separateLogLikelihood;
    test.jointLogLikelihood = jointLogLikelihood;
    // The joint maximum is one point of the separate model: only rounding can put it higher.
    test.statistic = std::max(0.0, 2 * (separateLogLikelihood - jointLogLikelihood));
    // The separate model has a line for each table and the joint model just one, so they differ by
    // one line's parameters for each table after the first. Three tables with unequal variances
    // give 2 * 2 = 4. The criteria are free in both models and cancel.
    test.degreesOfFreedom = (unequal ? 2 : 1) * (static_cast<int>(tables) - 1);
    test.pValue = ChiSquarePValue(test.statistic, test.degreesOfFreedom);
    return test;
}

EstimateDifference MakeEstimateDifference(const EstimateDetail& first, const EstimateDetail& second)
{
    return MakeEstimateDifference(first.estimate, first.standardError, second.estimate,
                                  second.standardError);
}

// Treats the two estimates as independent, so their variances add. Standard errors of 0.03 and
// 0.04 give 0.05; a difference of 0.08 is then z = 1.6, with a two-sided p of about 0.11.
EstimateDifference MakeEstimateDifference(double first, std::optional<double> firstSe,
                                          double second, std::optional<double> secondSe)
{
    EstimateDifference d;
    d.difference = first - second;
    // Without both standard errors the difference stands alone, with no interval or test.
    if (!firstSe || !secondSe)
        return d;
    const double se = std::hypot(*firstSe, *secondSe);
    d.standardError = se;
    d.lower = d.difference - WaldZ95 * se;
    d.upper = d.difference + WaldZ95 * se;
    // With a standard error of 0 the interval shrinks to the difference itself, and z and p are
    // left out rather than dividing by 0.
    if (se > 0) {
        d.z = d.difference / se;
        d.pValue = 2 * PreciseNormalUpper(std::fabs(*d.z));
    }
    return d;
}

// No value means that the table can enter the joint fit. The checks run from the most basic
// failure to the most specific, and the first that applies supplies the reason.
std::optional<std::string> LeftOutReason(const FitDetails& details)
{
    if (!details.estimated)
        return std::string("the fit gave no estimates.");
    // A fit that stopped on its way to infinity did not converge either; where it was going
    // says more.
    if (details.likelihood.maximum == MaximumOutcome::AtInfinity)
        return NoFiniteMaximumMessage(details.likelihood);
    if (!details.Converged())
        return std::string("the fit did not converge.");
    if (!details.likelihood.Finite()) {
        std::string text = "the maximum of the likelihood could not be established";
        return text + (details.likelihood.note.empty() ? "." : ": " + details.likelihood.note);
    }
    return std::nullopt;
}

TableComparison CompareTables(std::vector<ComparedTable> tables, bool unequal,
                              std::vector<LeftOutTable> leftOut)
{
    TableComparison comparison;
    comparison.unequal = unequal;
    comparison.leftOut = std::move(leftOut);
    // Tables dropped here follow those the caller had already left out. From here on a table's
    // number is its position in comparison.tables, not in the argument; ComparePair and the points
    // of the joint fit use that numbering.
    for (ComparedTable& table : tables) {
        if (const std::optional<std::string> reason = LeftOutReason(table.details))
            comparison.leftOut.push_back({ table.name, *reason });
        else
            comparison.tables.push_back(std::move(table));
    }
    const std::size_t n = comparison.tables.size();
    if (n < 2) {
        comparison.testNote = "fewer than two tables remain to compare.";
        return comparison;
    }

    std::vector<CellTable> cells;
    std::vector<ModelPoint> separate;
    double separateLogLikelihood = 0;
    for (const ComparedTable& table : comparison.tables) {
        cells.push_back(table.cells);
        // Searched again on these cells, so that both models' likelihoods are of the same
        // cells; from the table's own maximum this takes a step or two.
        const MaximumSearch own
            = MaximiseLikelihood(table.cells, unequal, SeparatePoint(table.details));
        separate.push_back(own.point);
        separateLogLikelihood += own.logLikelihood;
    }
    std::vector<std::string> names;
    for (const ComparedTable& table : comparison.tables)
        names.push_back(table.name);
    const JointTable joint = JoinTables(cells);
    JointFit fit = FitJointModel(joint, unequal, LineSharing::OneLine, separate, names);
    // A test is made only from a finite joint maximum, since otherwise the log-likelihood is just
    // that of the point where the search stopped. The joint fit is kept in each case, so its note
    // can still be shown.
    if (fit.outcome == MaximumOutcome::AtInfinity) {
        comparison.testNote = "the joint fit has no finite maximum.";
    } else if (fit.outcome == MaximumOutcome::Undetermined) {
        comparison.testNote = "the joint fit found no maximum.";
    } else {
        comparison.test = MakeSameCurveTest(separateLogLikelihood, fit.logLikelihood, n, unequal);
    }
    comparison.joint = std::move(fit);
    return comparison;
}

// The first table's point is enough because a shared-line fit gives every table the same a and b.
// It must not be used on a fit without points, nor to describe one with a line per table.
JointLine LineOf(const JointFit& joint)
{
    const ModelPoint& p = joint.points.front();
    const double dA = ProfiledValue(Profiled::DA, p);
    return { p.Mu(), p.Sigma(), dA, PreciseAzFromDA(dA) };
}

// Each unordered pair is counted once: 4 tables make 6 pairs.
std::size_t PairCount(const TableComparison& comparison)
{
    const std::size_t n = comparison.tables.size();
    return n < 2 ? 0 : n * (n - 1) / 2;
}

// Differences are first minus second, taken from the tables' separate fits and not from the joint
// one. A position out of range throws.
PairComparison ComparePair(const TableComparison& comparison, std::size_t first, std::size_t second)
{
    const FitDetails& x = comparison.tables.at(first).details;
    const FitDetails& y = comparison.tables.at(second).details;
    return { first, second, MakeEstimateDifference(x.az, y.az), MakeEstimateDifference(x.dA, y.dA),
             MakeEstimateDifference(x.mu, y.mu) };
}

// A given choice wins. Otherwise equal variances need the marker and a count of at least 1 in each
// source that was read, so a single one without the marker makes the whole comparison unequal.
// Sources that failed to read have no vote, and with none read the answer is equal. An entry
// present must have its count, as CompareSources ensures.
bool ComparisonIsEqualVariance(std::span<const std::optional<DataFileContents>> contents,
                               std::optional<bool> equal)
{
    if (equal)
        return *equal;
    return std::all_of(contents.begin(), contents.end(),
                       [](const auto& c) { return !c || (c->equalMarker && *c->count >= 1); });
}

TableComparison CompareSources(const AnalysisKind& kind, std::span<const CompareSource> sources,
                               std::optional<bool> equal)
{
    // Every table is read before any is fitted: the model depends on all of them.
    std::vector<std::optional<DataFileContents>> contents(sources.size());
    std::vector<std::optional<LeftOutTable>> readFailures(sources.size());
    // After this loop each source has either its contents or a read failure at its position, never
    // both, and the fitting loop relies on that. A failure is recorded instead of ending the
    // comparison.
    for (std::size_t i = 0; i < sources.size(); ++i) {
        try {
            DataFileContents c = sources[i].read();
            if (c.count)
                contents[i] = std::move(c);
            else
                readFailures[i] = LeftOutTable { sources[i].name,
                                                 "Number of tables must be an integer",
                                                 LeftOutStage::Read };
        } catch (const Failure& failure) {
            readFailures[i] = LeftOutTable { sources[i].name, FailureBoxText(failure.what()),
                                             LeftOutStage::Read };
        } catch (const std::bad_alloc&) {
            readFailures[i] = LeftOutTable { sources[i].name, FailureBoxText(OutOfMemoryMessage),
                                             LeftOutStage::Read };
        }
    }
    const bool equalModel = ComparisonIsEqualVariance(contents, equal);

    std::vector<ComparedTable> tables;
    std::vector<LeftOutTable> leftOut;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const std::string& name = sources[i].name;
        if (readFailures[i]) {
            leftOut.push_back(std::move(*readFailures[i]));
            continue;
        }
        const DataFileContents c = std::move(*contents[i]);
        // The contents now belong to this pass of the loop and are released at its end, so the raw
        // data of tables already fitted does not pile up.
        contents[i].reset();
        try {
            DiscardingOutputLog report;
            AnalysisRun run = kind.run({ c.title, *c.count, c.cells, equalModel }, report, true);
            if (run.invalidCell) {
                leftOut.push_back(
                    { name, std::string(run.invalidCell->message), LeftOutStage::Run });
            } else if (!run.details || !run.details->estimated) {
                leftOut.push_back({ name,
                                    run.note.empty() ? "the fit gave no estimates." : run.note,
                                    LeftOutStage::Fit });
            } else {
                // The cells must be built before the details are moved into the list on the next
                // line.
                CellTable cells = kind.cellTable(*run.details);
                tables.push_back({ name, std::move(cells), std::move(*run.details) });
            }
        } catch (const Failure& failure) {
            leftOut.push_back({ name, FailureBoxText(failure.what()), LeftOutStage::Run });
        } catch (const std::bad_alloc&) {
            leftOut.push_back({ name, FailureBoxText(OutOfMemoryMessage), LeftOutStage::Run });
        }
    }
    // The flag is turned round here: the fits take whether variances are equal, the comparison
    // whether they are unequal.
    return CompareTables(std::move(tables), !equalModel, std::move(leftOut));
}

TableComparison CompareDataFiles(const AnalysisKind& kind, std::span<const std::string> files,
                                 std::optional<bool> equal)
{
    std::vector<CompareSource> sources;
    sources.reserve(files.size());
    // Reading is put off until CompareSources calls it, so that a file that fails is caught there
    // and left out by itself. The functions hold references to kind and to the caller's strings,
    // which is sound because they are used only during this call.
    for (const std::string& file : files)
        sources.push_back(
            { file, [&kind, &file] { return kind.readDataFile(ReadSavedFile(file)); } });
    return CompareSources(kind, sources, equal);
}
