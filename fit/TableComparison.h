#pragma once

#include "fit/FitDetails.h"
#include "fit/TableLikelihood.h"
#include "shell/DataFile.h"

struct AnalysisKind; // fit/AnalysisKind.h

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Do two or more tables (two readers, two stimulus sets, two groups) share one operating
// characteristic? Each table is an independent sample fitted on its own; the joint model lets
// every table keep its own criteria but gives all of them one line (a, b), or one d' under equal
// variance. The likelihood-ratio statistic G2 = 2 (sum of the separate maxima - joint maximum)
// is chi-square on 2 (n - 1) degrees of freedom (n - 1 under equal variance) when the tables do
// share one curve.
//
// The test needs independent samples. When the same cases are read twice (two readers, or two
// modalities, on one set of cases) the tables are correlated and the test is not valid; that
// design needs a model of the correlation, which is not fitted here.

// Several tables' cells as one table: each table's criteria and cells follow those of the tables
// before it, a cell's criterion indices moved along with them (its "no criterion" above stays
// the joint table's criteria count).
struct JointTable {
    CellTable cells;
    std::vector<std::size_t> firstCriterion; // per table, into the joint criteria
    std::vector<std::size_t> firstCell; // per table, into the joint cells; one more at the end
};

JointTable JoinTables(std::span<const CellTable> tables);

// Table i of a joint table on its own, and the part of a joint point that belongs to it.
CellTable TableOf(const JointTable& joint, std::size_t i);
ModelPoint PointOf(const JointTable& joint, std::size_t i, const ModelPoint& point);

// Sum of count * ln(count / row total): the log-likelihood of the saturated model, in which every
// cell has its own probability.
double SaturatedLogLikelihood(const CellTable& table);

// The log-likelihood of the joint cells with each table at its own point (criteria and line);
// nothing where a table's point is outside the model or a counted cell has probability 0.
std::optional<double> JointLogLikelihood(const JointTable& joint,
                                         std::span<const ModelPoint> points);

// Which parameters the tables share: one line (the "same curve" model) or nothing (each table
// with its own line: the separate fits, seen as one model).
enum class LineSharing { OneLine, LinePerTable };

struct JointFit {
    MaximumOutcome outcome = MaximumOutcome::Undetermined;
    std::vector<ModelPoint> points; // per table, at the maximum (or where the search stopped)
    double logLikelihood = 0;
    int steps = 0; // the joint search's steps (per table the most, under LinePerTable)
    int parameters = 0; // free parameters
    std::string note; // at infinity: which table and cells drive it; undetermined: why

    // The goodness of fit against the saturated model: 2 (L_saturated - L), on the cells less
    // the row totals less the free parameters.
    double likelihoodRatio = 0;
    int degreesOfFreedom = 0;
};

// The one curve of a joint fit (its first table's line, which all tables share): mean, sigma,
// d(a) and A(z).
struct JointLine {
    double mu = 0, sigma = 1, dA = 0, az = 0.5;
};

JointLine LineOf(const JointFit& joint);

// Maximises the joint likelihood from the tables' separate points (each inside the model), with
// the same safeguarded Newton and scoring steps as a single table's maximum: one line starts at
// the mean of the separate lines. names (per table, optional) name the tables in the note.
JointFit FitJointModel(const JointTable& joint, bool unequal, LineSharing sharing,
                       std::span<const ModelPoint> separate,
                       std::span<const std::string> names = {});

// The likelihood-ratio test of one curve for all tables against a curve per table.
struct SameCurveTest {
    double separateLogLikelihood = 0, jointLogLikelihood = 0;
    double statistic = 0; // 2 (separate - joint)
    int degreesOfFreedom = 0; // 2 (n - 1), or n - 1 under equal variance
    std::optional<double> pValue;
};

SameCurveTest MakeSameCurveTest(double separateLogLikelihood, double jointLogLikelihood,
                                std::size_t tables, bool unequal);

// The difference of an estimate between two independent tables, first minus second: its
// standard error sqrt(se1^2 + se2^2), 95% Wald interval and the z-test's two-sided p-value,
// these absent when either table has no standard error.
struct EstimateDifference {
    double difference = 0;
    std::optional<double> standardError, lower, upper, z, pValue;
};

EstimateDifference MakeEstimateDifference(const EstimateDetail& first,
                                          const EstimateDetail& second);
EstimateDifference MakeEstimateDifference(double first, std::optional<double> firstSe,
                                          double second, std::optional<double> secondSe);

struct PairComparison {
    std::size_t first = 0, second = 0; // into CompareTables' tables
    EstimateDifference az, dA, mu; // A(z), d(a), and mu (d' under equal variance)
};

// One table of a comparison: its name (the data file) and its own fit.
struct ComparedTable {
    std::string name;
    CellTable cells;
    FitDetails details;
};

// Why a table was left out of a comparison: it gave no table to fit (it could not be read, or its
// count is not an integer), its Run stopped at a cell or failed, or its fit cannot take part (no
// estimates, no finite maximum, no convergence).
enum class LeftOutStage { Read, Run, Fit };

struct LeftOutTable {
    std::string name;
    std::string message;
    LeftOutStage stage = LeftOutStage::Fit;
};

// The whole comparison of the tables that remain.
struct TableComparison {
    bool unequal = true;
    std::vector<ComparedTable> tables;
    std::vector<LeftOutTable> leftOut;
    std::optional<JointFit> joint; // absent when fewer than two tables remain
    std::optional<SameCurveTest> test; // only at a finite joint maximum
    std::string testNote; // why there is no test
    // Whether the pairwise differences belong to what is written. They are formed as they are
    // written (ForEachPair): their number grows with the square of the tables, and the memory
    // they take does not.
    bool withPairs = true;
};

// The number of pairs of tables, n (n - 1) / 2.
std::size_t PairCount(const TableComparison& comparison);

// The differences of table first and table second (first < second).
PairComparison ComparePair(const TableComparison& comparison, std::size_t first,
                           std::size_t second);

// Calls visit with each pair in order (1 - 2, 1 - 3, ..., 2 - 3, ...), one at a time.
template <typename Visit> void ForEachPair(const TableComparison& comparison, Visit&& visit)
{
    const std::size_t n = comparison.tables.size();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            visit(ComparePair(comparison, i, j));
}

// Why a table's own fit cannot take part (no estimates, no finite maximum, no convergence),
// or nothing when it can.
std::optional<std::string> LeftOutReason(const FitDetails& details);

// Compares the tables whose own fit can take part; the others are left out with their reason.
// tables already left out (a file that could not be read or run) are passed in leftOut.
TableComparison CompareTables(std::vector<ComparedTable> tables, bool unequal,
                              std::vector<LeftOutTable> leftOut = {});

// One table to compare: its name (a data file, or a level of a trial file's column) and how to
// read it; read throws Failure when it cannot.
struct CompareSource {
    std::string name;
    std::function<DataFileContents()> read;
};

// The model of a comparison: the one given, or else the equal-variance model when every table
// that was read with a count of one or more carries the equal-variance marker. A table that could
// not be read or whose count is not an integer is left out and has no say; one with the marker
// but a count below 1 (which the Run refuses) has, as the Run's own choice for it.
// contents holds each source's table, absent for those left out while reading.
bool ComparisonIsEqualVariance(std::span<const std::optional<DataFileContents>> contents,
                               std::optional<bool> equal);

// The one comparison of tables of one analysis, for the Compare window and sdtfit compare alike
// (data files and the levels of a trial file): reads every source, chooses the model
// (ComparisonIsEqualVariance), fits each table with it and compares them (CompareTables). A
// table that cannot be read, whose count is not an integer, whose Run stops at a cell or fails,
// or whose fit gives no estimates is left out with its message, in the order of the sources;
// after them come the tables whose fit cannot take part (LeftOutReason).
TableComparison CompareSources(const AnalysisKind& kind, std::span<const CompareSource> sources,
                               std::optional<bool> equal);

// CompareSources over data files, each read whole (ReadSavedFile: a file beside which a save that
// did not end left a copy of its old text is left out with that message).
TableComparison CompareDataFiles(const AnalysisKind& kind, std::span<const std::string> files,
                                 std::optional<bool> equal);
