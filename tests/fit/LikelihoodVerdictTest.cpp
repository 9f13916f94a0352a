#include "fit/LikelihoodVerdict.h"
#include "analyses/Analyses.h"
#include "conditions/ConditionsDetails.h"
#include "fit/Corrections.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Counts = std::vector<int>;

struct Degenerate {
    std::string name;
    const AnalysisKind* kind;
    int count;
    CellTexts cells;
};

// Degenerate tables of both programs, drawn from a fixed seed (only mt19937's raw output, which
// the standard fixes): rating rows with every count at one end or in one category, rows that do
// not overlap, empty end categories; conditions with hit or false-alarm rates of 0 or 1 in
// some or all conditions.
std::vector<Degenerate> DegenerateTables()
{
    std::mt19937 engine(1995);
    auto below = [&](int n) { return static_cast<int>(engine() % static_cast<unsigned>(n)); };
    std::vector<Degenerate> tables;
    for (int i = 0; i < 50; ++i) {
        const int k = 3 + below(5);
        Counts noise(static_cast<std::size_t>(k), 0), signal(static_cast<std::size_t>(k), 0);
        switch (i % 5) {
        case 0: // every noise trial in the lowest category
            noise[0] = 5 + below(50);
            for (int& s : signal)
                s = below(15);
            break;
        case 1: // every signal trial in one category
            for (int& n : noise)
                n = 1 + below(15);
            signal[static_cast<std::size_t>(below(k))] = 5 + below(40);
            break;
        case 2: // rows that do not overlap
            for (int j = 0; j < k; ++j)
                (j < k / 2 ? noise : signal)[static_cast<std::size_t>(j)] = 1 + below(20);
            break;
        case 3: // empty end categories in both rows
            for (int j = 1; j + 1 < k; ++j) {
                noise[static_cast<std::size_t>(j)] = below(20);
                signal[static_cast<std::size_t>(j)] = below(20);
            }
            noise[0] = 1 + below(5);
            signal[static_cast<std::size_t>(k - 1)] = 1 + below(5);
            break;
        default: // a sparse table: zeros almost everywhere
            for (int j = 0; j < k; ++j) {
                noise[static_cast<std::size_t>(j)] = below(3) == 0 ? below(4) : 0;
                signal[static_cast<std::size_t>(j)] = below(3) == 0 ? below(4) : 0;
            }
            noise[0] += 1;
            signal[static_cast<std::size_t>(k - 1)] += 1;
            break;
        }
        Degenerate t { "rating " + std::to_string(i), FindAnalysisKind("rating"), k, {} };
        for (int j = 0; j < k; ++j) {
            t.cells.SetCell(j, 0, std::to_string(noise[static_cast<std::size_t>(j)]));
            t.cells.SetCell(j, 1, std::to_string(signal[static_cast<std::size_t>(j)]));
        }
        t.name += ": " + ::testing::PrintToString(noise) + " " + ::testing::PrintToString(signal);
        tables.push_back(std::move(t));
    }
    for (int i = 0; i < 50; ++i) {
        const int m = 1 + below(5);
        Degenerate t { "conditions " + std::to_string(i), FindAnalysisKind("conditions"), m, {} };
        for (int j = 0; j < m; ++j) {
            const int n = 5 + below(40), s = 5 + below(40);
            int falseAlarms = below(n + 1), hits = below(s + 1);
            // Some or all conditions at a rate of 0 or 1.
            if (i % 3 == 0 || below(2) == 0) {
                switch (below(4)) {
                case 0:
                    falseAlarms = 0;
                    break;
                case 1:
                    falseAlarms = n;
                    break;
                case 2:
                    hits = 0;
                    break;
                default:
                    hits = s;
                    break;
                }
            }
            const int row[] = { n - falseAlarms, falseAlarms, s - hits, hits };
            for (int c = 0; c < 4; ++c) {
                t.cells.SetCell(c, j, std::to_string(row[c]));
                t.name += (c == 0 ? " / " : " ") + std::to_string(row[c]);
            }
        }
        tables.push_back(std::move(t));
    }
    return tables;
}

// Whether details say what the likelihood is: a finite maximum, none with its cause, or a
// model the table cannot determine.
bool HasVerdict(const FitDetails& d)
{
    const LikelihoodDetail& l = d.likelihood;
    if (!d.estimated)
        return !d.reportFailed || !l.note.empty();
    return l.searched
           && (l.maximum == MaximumOutcome::Finite
               || (l.maximum == MaximumOutcome::AtInfinity
                   && l.note.find("; ") != std::string::npos));
}

} // namespace

// Every table's details end with a verdict, whether the report was complete or stopped in its
// arithmetic; a stopped report keeps its lines.
TEST(LikelihoodVerdict, EveryDegenerateTableGetsOne)
{
    int failedReports = 0, atInfinity = 0, finite = 0;
    for (const Degenerate& t : DegenerateTables()) {
        for (bool equal : { false, true }) {
            SCOPED_TRACE(t.name + (equal ? " equal" : " unequal"));
            VectorOutputLog report;
            std::optional<FitDetails> details;
            try {
                AnalysisRun run = t.kind->run({ t.name, t.count, t.cells, equal }, report, true);
                ASSERT_FALSE(run.invalidCell);
                details = std::move(run.details);
            } catch (const FailureWithVerdict& failure) {
                ++failedReports;
                EXPECT_TRUE(ArithmeticFailure(failure));
                details = failure.Details();
                EXPECT_TRUE(details->reportFailed);
                // The report's lines up to the failure stay: it names the data first.
                ASSERT_GE(report.lines.size(), 3u);
                EXPECT_EQ(report.lines[1], t.name);
            }
            ASSERT_TRUE(details.has_value());
            EXPECT_TRUE(HasVerdict(*details)) << details->likelihood.note;
            if (details->likelihood.maximum == MaximumOutcome::AtInfinity)
                ++atInfinity;
            else if (details->likelihood.Finite())
                ++finite;
        }
    }
    // The set exercises both kinds of verdict, after complete and after failed reports.
    EXPECT_GT(failedReports, 20);
    EXPECT_GT(atInfinity, 50);
    EXPECT_GT(finite, 10);
}

// A rating row with every noise trial in category 1 (the report divides by zero): the cause
// names every category the noise row leaves empty. Four conditions without false alarms (a
// report that fails under unequal variance and is complete under equal variance): every
// condition is named.
TEST(LikelihoodVerdict, TheCauseNamesEveryEmptyCell)
{
    struct Case {
        const char* program;
        int count;
        std::vector<Counts> rows; // the grid's rows: rating noise and signal, or conditions
        bool equal;
        const char* cause;
    };
    const Case cases[] = {
        { "rating",
          6,
          { { 50, 0, 0, 0, 0, 0 }, { 5, 5, 10, 10, 10, 10 } },
          false,
          "no noise trials in categories 2, 3, 4, 5 and 6" },
        { "conditions",
          4,
          { { 10, 0, 5, 5 }, { 10, 0, 5, 5 }, { 10, 0, 5, 5 }, { 10, 0, 5, 5 } },
          false,
          "no false alarms in conditions 1, 2, 3 and 4" },
        { "conditions",
          4,
          { { 10, 0, 5, 5 }, { 10, 0, 5, 5 }, { 10, 0, 5, 5 }, { 10, 0, 5, 5 } },
          true,
          "no false alarms in conditions 1, 2, 3 and 4" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        const AnalysisKind* kind = FindAnalysisKind(c.program);
        CellTexts cells;
        for (std::size_t r = 0; r < c.rows.size(); ++r)
            for (std::size_t k = 0; k < c.rows[r].size(); ++k)
                cells.SetCell(static_cast<int>(k), static_cast<int>(r),
                              std::to_string(c.rows[r][k]));
        VectorOutputLog report;
        std::optional<FitDetails> d;
        try {
            d = kind->run({ "T", c.count, cells, c.equal }, report, true).details;
        } catch (const FailureWithVerdict& failure) {
            d = failure.Details();
        }
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(d->likelihood.maximum, MaximumOutcome::AtInfinity);
        EXPECT_NE(d->likelihood.note.find(c.cause), std::string::npos) << d->likelihood.note;
    }
}

// Hits 50 of 50, false alarms 10 of 50, one condition under equal variance: log-linear
// d' = z(50.5/51) - z(10.5/51) = 2.33360 + 0.82097 = 3.1546 (R: qnorm(50.5/51) - qnorm(10.5/51)
// = 3.154561), and by the 1/(2N) rule z(1 - 1/100) - z(10/50) = qnorm(0.99) - qnorm(0.2)
// = 3.167969. Conditions all alike leave sigma undetermined in a corrected table too.
TEST(LikelihoodVerdict, CorrectedEstimatesOfYesNoTables)
{
    ConditionsTable perfect;
    perfect.noiseTrials = { 50 };
    perfect.falseAlarms = { 10 };
    perfect.signalTrials = { 50 };
    perfect.hits = { 50 };
    const CorrectedFits fits = FitCorrectedTables(ConditionsCellTable(perfect, 1), false);
    ASSERT_TRUE(fits.logLinear && fits.logLinear->finite);
    ASSERT_TRUE(fits.halfCount && fits.halfCount->finite);
    EXPECT_NEAR(fits.logLinear->mu, 3.154561, 1e-6);
    EXPECT_NEAR(fits.halfCount->mu, 3.167969, 1e-6);
    EXPECT_NEAR(fits.logLinear->az, 0.9871466, 1e-6); // pnorm(3.154561 / sqrt(2))

    ConditionsTable alike;
    alike.noiseTrials = { 10, 10, 10, 10 };
    alike.falseAlarms = { 0, 0, 0, 0 };
    alike.signalTrials = { 10, 10, 10, 10 };
    alike.hits = { 5, 5, 5, 5 };
    const CellTable table = ConditionsCellTable(alike, 4);
    EXPECT_TRUE(FitCorrectedTables(table, false).logLinear.has_value());
    EXPECT_FALSE(FitCorrectedTables(table, true).logLinear.has_value());
}
