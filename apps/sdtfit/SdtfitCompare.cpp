/*
 * Compares the fits of two or more tables and writes the result as a report, one JSON document per
 * comparison or CSV rows. RunCompare checks the command line, then takes its tables from data
 * files or, through CompareTrialTables, from the groups of one trial file. The fitting is finished
 * before any writing starts: the Gaussian and the rating-model comparison each pass their own
 * three writers to WriteAnyComparison, which picks one and works out the exit status. A
 * CompareTarget carries the streams and options down to the writers, along with the caller's flag
 * that keeps the CSV header to one printing.
 */
#include "apps/sdtfit/SdtfitCompare.h"

#include "analyses/Analyses.h"
#include "apps/sdtfit/SdtfitAnalysis.h"
#include "apps/sdtfit/SdtfitCsv.h"
#include "apps/sdtfit/SdtfitTrials.h"
#include "base/Failure.h"
#include "fit/ComparisonCsv.h"
#include "fit/ComparisonText.h"
#include "fit/GroupSummary.h"
#include "fit/ModelTableComparison.h"
#include "fit/RatingModel.h"
#include "fit/TableComparison.h"
#include "shell/KeptCopies.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <utility>

namespace {

using Json = nlohmann::ordered_json;

// A braced list of pairs that each start with a string becomes a JSON object, and ordered_json
// keeps the keys in the order written here. Limits that are missing or not finite come out as null
// through JsonNumber, so the four keys are present in every case.
Json Estimate(const EstimateDetail& e)
{
    return Json { { "estimate", JsonNumber(e.estimate) },
                  { "se", JsonNumber(e.standardError) },
                  { "lower", JsonNumber(e.lower) },
                  { "upper", JsonNumber(e.upper) } };
}

// The same layout for a pair's difference, with its z and p added. Both JSON writers use it, so a
// change of key here changes the Gaussian and the rating-model documents alike.
Json Difference(const EstimateDifference& d)
{
    return Json { { "difference", JsonNumber(d.difference) },
                  { "se", JsonNumber(d.standardError) },
                  { "lower", JsonNumber(d.lower) },
                  { "upper", JsonNumber(d.upper) },
                  { "z", JsonNumber(d.z) },
                  { "p", JsonNumber(d.pValue) } };
}

// Undetermined leaves the switch by break, so the return after it also answers for a value outside
// the enumerators.
std::string_view OutcomeWord(MaximumOutcome outcome)
{
    switch (outcome) {
    case MaximumOutcome::Finite:
        return "finite";
    case MaximumOutcome::AtInfinity:
        return "at infinity";
    case MaximumOutcome::Undetermined:
        break;
    }
    return "undetermined";
}

// Names and messages are written as the batch writes them: a byte that is not UTF-8 (a file name
// in another encoding) is replaced, so the document always parses.
std::string Dumped(const Json& json)
{
    // Indent -1 gives the compact form on one line, and false leaves UTF-8 text unescaped. Both
    // JSON writers count on this form: they drop the last character of the dumped text, which has
    // to be the closing brace.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The columns and values of one group of a trial file, whose tables a comparison compares.
using GroupValues = std::vector<std::pair<std::string, std::string>>;

// The CSV layout of the comparison of one group of a trial file: the group's columns lead the
// header (written once, with the first group), its values each row.
ComparisonCsvLayout GroupCsvLayout(const GroupValues& group, bool header)
{
    // Each prefix ends with a comma, so it can stand directly before a header or a row. Columns
    // participant and session with values 3 and 2 give "participant,session," and "3,2," when
    // CsvText leaves them as they are. An empty group leaves both prefixes empty.
    ComparisonCsvLayout layout { header, {}, {} };
    for (const auto& [column, value] : group) {
        layout.headerPrefix += CsvText(column) + ',';
        layout.rowPrefix += CsvText(value) + ',';
    }
    return layout;
}

// One document on one line. The pairs are written one at a time as they are formed: with
// thousands of files there are millions of them, and a document tree of them all cost gigabytes.
// A comparison of the tables of one group of a trial file names the group's values.
void WriteComparisonJson(std::ostream& out, std::string_view program, const TableComparison& c,
                         const std::string& pairsNote, const GroupValues& group)
{
    // A null Json turns into an object at its first keyed assignment, and the keys are printed in
    // the order they are assigned below.
    Json doc;
    doc["program"] = program;
    if (!group.empty()) {
        Json values = Json::object();
        for (const auto& [column, value] : group)
            values[column] = value;
        doc["group"] = values;
    }
    doc["model"] = c.unequal ? "unequal" : "equal";
    // Starting from an explicit array makes an empty list print as [] and not as null; the same
    // goes for left_out.
    Json tables = Json::array();
    for (const ComparedTable& t : c.tables) {
        const FitDetails& d = t.details;
        tables.push_back({ { "file", t.name },
                           { "converged", d.Converged() },
                           { "iterations", d.Iterations() },
                           { "log_likelihood", JsonNumber(d.likelihood.logLikelihood) },
                           { "mu", Estimate(d.mu) },
                           { "sigma", Estimate(d.sigma) },
                           { "d_a", Estimate(d.dA) },
                           { "az", Estimate(d.az) } });
    }
    doc["tables"] = tables;
    Json leftOut = Json::array();
    for (const LeftOutTable& t : c.leftOut)
        leftOut.push_back({ { "file", t.name }, { "message", t.message } });
    doc["left_out"] = leftOut;
    // Three cases reach the reader: null when there is no joint fit, an object with estimates when
    // the maximum is finite, and otherwise an object with only the outcome, the steps and a
    // message.
    if (c.joint) {
        const JointFit& joint = *c.joint;
        Json j { { "maximum", OutcomeWord(joint.outcome) }, { "steps", joint.steps } };
        if (joint.outcome == MaximumOutcome::Finite) {
            const JointLine line = LineOf(joint);
            j["log_likelihood"] = JsonNumber(joint.logLikelihood);
            j["mu"] = JsonNumber(line.mu);
            j["sigma"] = JsonNumber(line.sigma);
            j["d_a"] = JsonNumber(line.dA);
            j["az"] = JsonNumber(line.az);
            Json criteria = Json::array();
            // Criteria are nested: one inner array for each point of the joint fit, holding that
            // point's own values.
            for (const ModelPoint& p : joint.points) {
                Json own = Json::array();
                for (double x : p.c)
                    own.push_back(JsonNumber(x));
                criteria.push_back(own);
            }
            j["criteria"] = criteria;
        } else {
            j["message"] = joint.note;
        }
        doc["joint"] = j;
    } else {
        doc["joint"] = nullptr;
    }
    // A reader tells a test that was made from one that was not by the keys: statistic, df and p,
    // or message alone.
    if (c.test)
        doc["test"] = { { "statistic", JsonNumber(c.test->statistic) },
                        { "df", c.test->degreesOfFreedom },
                        { "p", JsonNumber(c.test->pValue) } };
    else
        doc["test"] = { { "message", c.testNote } };
    // From here the document is finished by hand. The text ends in "}", which is removed so that
    // ,"pairs": can follow as one more member; the comma is valid because the object already has
    // members such as program and test. Whatever is written after this point has to put the brace
    // back.
    std::string text = Dumped(doc);
    text.pop_back(); // the closing brace, after the pairs
    // Pairs that were held back are written as null with the reason, which keeps them apart from
    // an empty array, where there were no pairs to write.
    if (!c.withPairs) {
        out << text << ",\"pairs\":null,\"pairs_note\":" << Dumped(pairsNote) << "}\n";
        return;
    }
    out << text << ",\"pairs\":[";
    bool first = true;
    // Each pair is dumped and sent out at once, and first puts a comma before every pair but the
    // first. No pairs at all give "pairs":[].
    ForEachPair(c, [&](const PairComparison& pair) {
        out << (first ? "" : ",")
            << Dumped({ { "first", c.tables[pair.first].name },
                        { "second", c.tables[pair.second].name },
                        { "az", Difference(pair.az) },
                        { "d_a", Difference(pair.dA) },
                        { "mu", Difference(pair.mu) } });
        first = false;
    });
    out << "]}\n";
}

// With every member false the output is the text report. RunCompare lets json and csv exclude each
// other, so at most one of them is set.
struct CompareOutput {
    bool allPairs = false, json = false, csv = false;
};

// Where a comparison is written to, and how.
struct CompareTarget {
    // The members are references, so a target must not outlive the variables it was built from.
    // csvHeader refers to the caller's own flag: clearing it through one target is seen by the
    // target of the next group.
    const CompareOutput& output;
    const GroupValues& group; // the group of a trial file whose tables are compared, or none
    const std::string& errorPrefix;
    bool& csvHeader; // whether the CSV's header is still to be written
    std::ostream& out;
    std::ostream& err;
    char decimalSeparator;
};

// Writes a comparison of either kind (the Gaussian one, or one under a rating model) with its
// own JSON, CSV and text writers. With a group (the tables of one group of a trial file) the
// text starts with a line that names it, the JSON has "group" and the CSV's rows begin with its
// values (its header, written once, with the columns). The status is the highest of the
// tables': a table that gave none to fit had no analysis, one whose Run failed failed; at least
// 1 when fewer than two remain.
template <class Comparison, class Json, class Csv, class Text>
int WriteAnyComparison(Comparison& comparison, const CompareTarget& to, Json json, Csv csv,
                       Text text)
{
    // The statuses are ordered 0, 1, 2, so std::max keeps the worst one. One table that failed in
    // its run and one that failed in reading give 2, whichever comes first; a table left out at
    // another stage does not raise the status here.
    int status = ExitReportComplete;
    for (const LeftOutTable& t : comparison.leftOut) {
        if (t.stage == LeftOutStage::Read)
            status = std::max(status, ExitNoAnalysis);
        else if (t.stage == LeftOutStage::Run)
            status = std::max(status, ExitRunFailed);
    }
    // Beyond MaxTablesForPairs the pairs (n (n - 1) / 2 of them) are written only when asked for.
    std::string pairsNote;
    // Only the tables still in the comparison count, not those left out. 100 tables make 100 * 99
    // / 2 = 4950 pairs; the product of two neighbouring numbers is even, so the division is exact.
    const std::size_t n = comparison.tables.size();
    if (n > MaxTablesForPairs && !to.output.allPairs) {
        pairsNote = std::to_string(n * (n - 1) / 2)
                    + " pairs of tables are not written; add --pairs to write them all.";
        // This has to happen before a writer is called. The writers hold a reference to this same
        // object and look at withPairs to decide whether to write the pairs, which is why the
        // comparison is taken by non-const reference.
        comparison.withPairs = false;
        to.err << "sdtfit: " << to.errorPrefix << pairsNote << '\n';
    }
    for (const LeftOutTable& t : comparison.leftOut)
        to.err << "sdtfit: " << to.errorPrefix << t.name << ": left out: " << t.message << '\n';
    // Without a joint fit the run counts as failed even when no table was left out. The writers
    // still run, so the tables that were fitted are written.
    if (!comparison.joint)
        status = std::max(status, ExitRunFailed);

    if (to.output.json) {
        json(pairsNote);
    } else if (to.output.csv) {
        // The flag is cleared only after CSV has been written, so a later group of the same trial
        // file gets its rows without a second header.
        csv(GroupCsvLayout(to.group, to.csvHeader));
        to.csvHeader = false;
    } else {
        // Only the text report gets the decimal separator; the JSON and CSV writers are not given
        // it, so their numbers do not follow this setting.
        StreamOutputLog log(to.out);
        log.SetDecimalSeparator(to.decimalSeparator);
        text(log);
        if (!pairsNote.empty())
            log.AddOutputLine("(" + pairsNote + ")");
    }
    // Pushes this comparison out before the caller goes on to fit the next group, which can take a
    // while and may write to err.
    to.out.flush();
    return status;
}

// The comparison of the tables (fit/TableComparison.h: CompareSources).
int WriteComparison(const AnalysisKind& kind, TableComparison comparison, const CompareTarget& to)
{
    // The three lambdas capture the by-value parameter by reference, so they see the withPairs
    // that WriteAnyComparison may have changed. Only the one for the chosen format is called.
    return WriteAnyComparison(
        comparison, to,
        [&](const std::string& pairsNote) {
            WriteComparisonJson(to.out, kind.name, comparison, pairsNote, to.group);
        },
        [&](const ComparisonCsvLayout& layout) { WriteComparisonCsv(to.out, comparison, layout); },
        [&](OutputLog& log) { PrintTableComparison(comparison, log); });
}

Json ModelEstimateJson(const ModelEstimate& e)
{
    // The limits are worked out here from the estimate, WaldZ95 standard errors to either side.
    // Without a standard error, se, lower and upper are all null, while the estimate and on_bound
    // are still written.
    const std::optional<double> se = e.standardError;
    return Json {
        { "estimate", JsonNumber(e.value) },
        { "se", JsonNumber(se) },
        { "lower", JsonNumber(se ? std::optional(e.value - WaldZ95 * *se) : std::nullopt) },
        { "upper", JsonNumber(se ? std::optional(e.value + WaldZ95 * *se) : std::nullopt) },
        { "on_bound", e.onBoundary }
    };
}

// compare --model MODEL as JSON: the layout of WriteComparisonJson, with each table's and the
// joint fit's estimates under the model's keys.
void WriteModelComparisonJson(std::ostream& out, const ModelTableComparison& c,
                              const std::string& pairsNote, const GroupValues& group)
{
    // The keys list the model's own parameters first and the derived measures after them; the
    // loops below depend on that order when they match values to keys.
    const std::vector<std::string_view> keys = ModelComparisonKeys(*c.model);
    Json doc;
    // A constant is enough because RunCompare refuses --model for any program but rating.
    doc["program"] = "rating";
    if (!group.empty()) {
        Json values = Json::object();
        for (const auto& [column, value] : group)
            values[column] = value;
        doc["group"] = values;
    }
    doc["model"] = c.model->key;
    Json tables = Json::array();
    for (const ModelComparedTable& t : c.tables) {
        Json estimates = Json::object();
        for (const ModelEstimate& e : t.fit.estimates)
            estimates[std::string(e.key)] = ModelEstimateJson(e);
        tables.push_back({ { "file", t.name },
                           { "log_likelihood", JsonNumber(t.fit.logLikelihood) },
                           { "estimates", estimates } });
    }
    doc["tables"] = tables;
    Json leftOut = Json::array();
    for (const LeftOutTable& t : c.leftOut)
        leftOut.push_back({ { "file", t.name }, { "message", t.message } });
    doc["left_out"] = leftOut;
    if (c.joint) {
        const ModelJointFit& joint = *c.joint;
        Json j { { "maximum", joint.found ? "finite" : "undetermined" }, { "steps", joint.steps } };
        if (joint.found) {
            j["log_likelihood"] = JsonNumber(joint.logLikelihood);
            Json estimates = Json::object();
            // One index runs over two vectors laid end to end. With four keys and two shape
            // values, q = 0 and 1 read shape[0] and shape[1], and q = 2 and 3 read derived[0] and
            // derived[1]. Shape and derived together must therefore hold at least as many values
            // as there are keys.
            for (std::size_t q = 0; q < keys.size(); ++q)
                estimates[std::string(keys[q])]
                    = JsonNumber(q < joint.shape.size() ? joint.shape[q]
                                                        : joint.derived[q - joint.shape.size()]);
            j["estimates"] = estimates;
            // Lists the names of the parameters that ended on a bound, not a flag for each.
            // onBound is indexed like shape, so position q in it is also position q in keys.
            Json onBound = Json::array();
            for (std::size_t q = 0; q < joint.onBound.size(); ++q)
                if (joint.onBound[q])
                    onBound.push_back(keys[q]);
            j["on_bound"] = onBound;
            Json criteria = Json::array();
            for (const std::vector<double>& own : joint.criteria) {
                Json values = Json::array();
                for (double x : own)
                    values.push_back(JsonNumber(x));
                criteria.push_back(values);
            }
            j["criteria"] = criteria;
        } else {
            j["message"] = "the joint search found no maximum.";
        }
        doc["joint"] = j;
    } else {
        doc["joint"] = nullptr;
    }
    if (c.test)
        doc["test"] = { { "statistic", JsonNumber(c.test->statistic) },
                        { "df", c.test->degreesOfFreedom },
                        { "p", JsonNumber(c.test->pValue) } };
    else
        doc["test"] = { { "message", c.testNote } };
    // Closed by hand as in WriteComparisonJson: the brace is dropped here and written again after
    // the pairs.
    std::string text = Dumped(doc);
    text.pop_back();
    if (!c.withPairs) {
        out << text << ",\"pairs\":null,\"pairs_note\":" << Dumped(pairsNote) << "}\n";
        return;
    }
    out << text << ",\"pairs\":[";
    bool first = true;
    ForEachModelPair(c, [&](const ModelPairComparison& pair) {
        Json j { { "first", c.tables[pair.first].name }, { "second", c.tables[pair.second].name } };
        // Stops at the shorter of the two lists, so a pair with fewer differences than the model
        // has keys simply lacks the later ones.
        for (std::size_t q = 0; q < pair.differences.size() && q < keys.size(); ++q)
            j[std::string(keys[q])] = Difference(pair.differences[q]);
        out << (first ? "" : ",") << Dumped(j);
        first = false;
    });
    out << "]}\n";
}

// compare --model MODEL as CSV: the long form of WriteComparisonCsv, the model's keys as the
// measures and "same_parameters" as the test's.
void WriteModelComparisonCsv(std::ostream& out, const ModelTableComparison& c,
                             const ComparisonCsvLayout& layout)
{
    // Every call of row fills the same twelve places: kind of row, first and second name, measure,
    // value, standard error, lower, upper, statistic, degrees of freedom, p and a note. Empty
    // braces or an empty string keep a place blank, so a column added here has to be added to each
    // call below.
    const ComparisonCsvRows row(out, layout);
    const std::vector<std::string_view> keys = ModelComparisonKeys(*c.model);
    for (const ModelComparedTable& t : c.tables)
        for (const ModelEstimate& e : t.fit.estimates) {
            const std::optional<double> se = e.standardError;
            row("table", t.name, "", e.key, e.value, se,
                se ? std::optional(e.value - WaldZ95 * *se) : std::nullopt,
                se ? std::optional(e.value + WaldZ95 * *se) : std::nullopt, {}, {}, {},
                e.onBoundary ? "on a bound" : "");
        }
    for (const LeftOutTable& t : c.leftOut)
        row("left_out", t.name, "", "", {}, {}, {}, {}, {}, {}, {}, t.message);
    // A joint fit that found a maximum gives one row per key. One that found none gives a single
    // row with the message, and a missing joint fit gives no row at all.
    if (c.joint && c.joint->found) {
        const ModelJointFit& joint = *c.joint;
        for (std::size_t q = 0; q < keys.size(); ++q) {
            // Only the parameters have an entry in onBound. The test on parameter comes first in
            // the condition below, so a derived measure never indexes past its end.
            const bool parameter = q < joint.shape.size();
            row("joint", "", "", keys[q],
                parameter ? joint.shape[q] : joint.derived[q - joint.shape.size()], {}, {}, {}, {},
                {}, {}, parameter && joint.onBound[q] ? "on a bound" : "");
        }
    } else if (c.joint) {
        row("joint", "", "", "", {}, {}, {}, {}, {}, {}, {}, "the joint search found no maximum.");
    }
    if (c.test)
        row("test", "", "", "same_parameters", {}, {}, {}, {}, c.test->statistic,
            c.test->degreesOfFreedom, c.test->pValue, "");
    else
        row("test", "", "", "same_parameters", {}, {}, {}, {}, {}, {}, {}, c.testNote);
    // Held-back pairs leave no trace in the rows; the notice that WriteAnyComparison writes to err
    // is what tells the user.
    if (!c.withPairs)
        return;
    ForEachModelPair(c, [&](const ModelPairComparison& pair) {
        for (std::size_t q = 0; q < pair.differences.size() && q < keys.size(); ++q) {
            const EstimateDifference& d = pair.differences[q];
            // A difference puts its z in the statistic column and leaves the degrees of freedom
            // blank.
            row("difference", c.tables[pair.first].name, c.tables[pair.second].name, keys[q],
                d.difference, d.standardError, d.lower, d.upper, d.z, {}, d.pValue, "");
        }
    });
}

// The comparison under one rating model (fit/ModelTableComparison.h), written as
// WriteComparison writes the Gaussian one.
int WriteModelComparison(ModelTableComparison comparison, const CompareTarget& to)
{
    return WriteAnyComparison(
        comparison, to,
        [&](const std::string& pairsNote) {
            WriteModelComparisonJson(to.out, comparison, pairsNote, to.group);
        },
        [&](const ComparisonCsvLayout& layout) {
            WriteModelComparisonCsv(to.out, comparison, layout);
        },
        [&](OutputLog& log) { PrintModelTableComparison(comparison, log); });
}

// The comparison of the sources: under the model when one is given, else the Gaussian one.
int CompareAndWrite(const AnalysisKind& kind, std::span<const CompareSource> sources,
                    std::optional<bool> equal, const RatingModel* model,
                    const CompareOutput& output, const GroupValues& group,
                    const std::string& errorPrefix, bool& csvHeader, std::ostream& out,
                    std::ostream& err, char decimalSeparator)
{
    // The target only borrows these arguments, which is enough because it is used up before this
    // function returns.
    const CompareTarget to { output, group, errorPrefix, csvHeader, out, err, decimalSeparator };
    // A null model selects the Gaussian comparison. equal is passed on only there; RunCompare does
    // not accept --model together with --equal or --unequal, so no choice of the user is lost.
    if (model)
        return WriteModelComparison(CompareSourcesUnderModel(*model, sources), to);
    return WriteComparison(kind, CompareSources(kind, sources, equal), to);
}

// compare --trials FILE --compare-by COL [--by COL...]: the tables of COL's levels compared,
// once for each group of the --by columns.
int CompareTrialTables(const AnalysisKind& kind, const std::string& file,
                       const TrialMapping& mapping, std::optional<bool> equal,
                       const RatingModel* model, const CompareOutput& output, std::ostream& out,
                       std::ostream& err, char decimalSeparator)
{
    // The result has to stay alive for the whole function: the sources built below refer to tables
    // inside it and do not copy them up front.
    const TrialTablesRead read = ReadTrialTables(kind, file, mapping, err, false);
    if (read.cancelled)
        return ExitInterrupted;
    if (!read.message.empty())
        return ExitNoAnalysis;
    // Rows that were left out make the status at least 1, even if every comparison that follows
    // completes.
    int status = read.rowsLeftOut ? ExitRunFailed : ExitReportComplete;
    // byColumns must hold at least the compared column, or this unsigned subtraction would wrap
    // around. RunCompare sees to it by insisting on --compare-by. With that column alone the
    // result is 0, and all tables form one group.
    const std::size_t groupColumns = read.byColumns.size() - 1; // the last is compared
    bool csvHeader = true;
    bool first = true;
    // The tables come sorted by their values, so a group's tables lie together.
    for (std::size_t begin = 0; begin < read.tables.size();) {
        // Compares the leading values only, leaving out the last, which is the compared level.
        // With no group columns the range is empty and std::equal is true for every table.
        const auto sameGroup = [&](const TrialTable& t) {
            return std::equal(t.groupValues.begin(),
                              t.groupValues.begin() + static_cast<std::ptrdiff_t>(groupColumns),
                              read.tables[begin].groupValues.begin());
        };
        // The table at begin matches itself, so end moves on by at least one and the outer loop
        // always advances. For participants 1, 1, 2 the first group is tables 0 and 1, and the
        // next begins at 2.
        std::size_t end = begin;
        while (end < read.tables.size() && sameGroup(read.tables[end]))
            ++end;
        GroupValues group;
        std::string groupLabel;
        // Builds the group twice over, as pairs for JSON and CSV and as a label such as
        // "participant 3, session 1" for the heading and the messages.
        for (std::size_t k = 0; k < groupColumns; ++k) {
            group.emplace_back(read.byColumns[k], read.tables[begin].groupValues[k]);
            if (k > 0)
                groupLabel += ", ";
            groupLabel += read.byColumns[k] + " " + read.tables[begin].groupValues[k];
        }
        std::vector<CompareSource> sources;
        for (std::size_t i = begin; i < end; ++i) {
            const TrialTable& table = read.tables[i];
            // The compared column and its level become the table's name in the output, for example
            // "condition old". The lambda holds a reference to the table inside read and hands out
            // its contents when called.
            sources.push_back({ read.byColumns.back() + " " + table.groupValues.back(),
                                [&table] { return table.contents; } });
        }
        // Headings belong to the text report alone, since they would break JSON or CSV. A blank
        // line separates groups, and a file without --by columns needs no heading.
        if (!output.json && !output.csv && groupColumns > 0) {
            out << (first ? "" : "\n") << "=== " << groupLabel << " ===\n";
        }
        first = false;
        const std::string errorPrefix = file + ": " + (groupLabel.empty() ? "" : groupLabel + ", ");
        // A group with a single level is reported and skipped, and the others still run. The CSV
        // header flag is not touched, so the header then comes with the first group that is really
        // compared.
        if (end - begin < 2) {
            err << "sdtfit: " << errorPrefix << "only one level of " << read.byColumns.back()
                << ": nothing to compare\n";
            status = std::max(status, ExitRunFailed);
            begin = end;
            continue;
        }
        status
            = std::max(status, CompareAndWrite(kind, sources, equal, model, output, group,
                                               errorPrefix, csvHeader, out, err, decimalSeparator));
        begin = end;
    }
    return status;
}

} // namespace

// JSON has no way to write infinity or NaN, so these become null just as a missing value does. A
// value of 0 is present and finite and stays a number.
nlohmann::ordered_json JsonNumber(std::optional<double> value)
{
    if (!value || !std::isfinite(*value))
        return nullptr;
    return *value;
}

// The keys match the endings that SpreadCsvLines puts after its key, in the same order, so a
// measure added to one belongs in the other too.
nlohmann::ordered_json SpreadJson(const Spread& x)
{
    return { { "n", x.count },
             { "mean", JsonNumber(x.mean) },
             { "sd", JsonNumber(x.standardDeviation) },
             { "median", JsonNumber(x.median) },
             { "min", JsonNumber(x.minimum) },
             { "max", JsonNumber(x.maximum) } };
}

// Gives six lines of name and value, each ended by a newline: key d_a with 12 values starts with
// "d_a_n,12" and goes on with d_a_mean. The key is written as it stands, so it must not contain a
// comma, quote or line break.
std::string SpreadCsvLines(const std::string& key, const Spread& x)
{
    return key + "_n," + std::to_string(x.count) + '\n' + key + "_mean," + CsvNumber(x.mean) + '\n'
           + key + "_sd," + CsvNumber(x.standardDeviation) + '\n' + key + "_median,"
           + CsvNumber(x.median) + '\n' + key + "_min," + CsvNumber(x.minimum) + '\n' + key
           + "_max," + CsvNumber(x.maximum) + '\n';
}

// Parses the words after compare, checks them in a fixed order and returns the exit status. Wrong
// usage goes to err with status 2 before any data is read, and help goes to out with status 0.
int RunCompare(std::span<const std::string_view> args, std::string_view usage, std::ostream& out,
               std::ostream& err, char decimalSeparator)
{
    CLI::App app("sdtfit compare", "sdtfit compare");
    // Removes CLI11's own help flag, which would end the parse with an exception and so land in
    // the catch below as wrong usage. The plain flag added instead is looked at after the parse.
    app.set_help_flag();
    bool help = false;
    std::string programName;
    std::vector<std::string> files;
    app.add_flag("-h,--help", help);
    app.add_option("PROGRAM", programName);
    app.add_option("FILE", files);
    CLI::Option* equal = app.add_flag("--equal");
    CLI::Option* unequal = app.add_flag("--unequal");
    CLI::Option* json = app.add_flag("--json");
    CLI::Option* csv = app.add_flag("--csv");
    CLI::Option* allPairs = app.add_flag("--pairs");
    std::string modelKey;
    CLI::Option* modelOption = app.add_option("--model", modelKey);
    // A rating model takes the place of the choice between equal and unequal variance, so giving
    // both is refused by the parse.
    modelOption->excludes(equal)->excludes(unequal);
    TrialOptions trials;
    std::string compareBy;
    AddTrialOptions(app, trials);
    app.add_option("--compare-by", compareBy);
    equal->excludes(unequal);
    json->excludes(csv);
    auto wrong = [&](const std::string& problem) {
        err << usage << "sdtfit: " << problem << "\n"
            << "Run 'sdtfit --help' for more.\n";
        return ExitNoAnalysis;
    };
    // Has to come before the parse, which would otherwise accept the value given to a flag.
    if (std::optional<std::string> problem = FlagGivenValue(args))
        return wrong(*problem);
    // CLI11 takes the words last first.
    std::vector<std::string> words(args.rbegin(), args.rend());
    try {
        app.parse(words);
    } catch (const CLI::ParseError& error) {
        return wrong(error.what());
    }
    // None of the options is marked as required, so --help alone parses. It is answered before the
    // checks for a missing program or file, which would otherwise report an error.
    if (help) {
        out << usage << "Run 'sdtfit --help' for more.\n";
        return ExitReportComplete;
    }
    // CLI11 counts each use of a flag, so "--json --json" parses with a count of 2 and is refused
    // here.
    for (const CLI::Option* flag : { equal, unequal, json, csv, allPairs, modelOption })
        if (flag->count() > 1)
            return wrong(flag->get_name() + " is given more than once");
    const AnalysisKind* kind = FindAnalysisKind(programName);
    if (programName.empty())
        return wrong("PROGRAM and FILE are missing");
    if (!kind)
        return wrong("PROGRAM is rating or conditions, not " + programName);
    const RatingModel* model = nullptr;
    if (*modelOption) {
        if (kind->name != "rating")
            return wrong("--model is for rating tables");
        model = FindRatingModel(modelKey);
        if (!model)
            return wrong("--model is " + std::string(RatingModelKeys()) + ", not " + modelKey);
    }
    // Without --equal or --unequal the tables choose (ComparisonIsEqualVariance); those of a trial
    // file carry no marker.
    const std::optional<bool> equalOption = *equal     ? std::optional<bool>(true)
                                            : *unequal ? std::optional<bool>(false)
                                                       : std::nullopt;
    // Any one of the trial options leads into this branch, so a mapping option without --trials is
    // reported and not silently ignored.
    if (!trials.file.empty() || trials.AnyMapping() || !compareBy.empty()) {
        if (trials.file.empty())
            return wrong(
                "--compare-by, --stimulus and the other mapping options need --trials FILE");
        if (!files.empty())
            return wrong("--trials FILE takes the place of data files, not " + files.front());
        if (compareBy.empty())
            return wrong("--trials needs --compare-by COL: the column whose levels are compared");
        if (!trials.writeTables.empty())
            return wrong("--write-tables goes with sdtfit PROGRAM, not compare");
        // The compared column goes in with the mapping; CompareTrialTables relies on finding it
        // last among the columns the tables are split by.
        TrialMappingResult mapping = MakeTrialMapping(*kind, trials, compareBy);
        if (!mapping.mapping)
            return wrong(mapping.problem);
        const CompareOutput output { allPairs->count() > 0, json->count() > 0, csv->count() > 0 };
        return CompareTrialTables(*kind, trials.file, *mapping.mapping, equalOption, model, output,
                                  out, err, decimalSeparator);
    }
    // Checks only how many names there are; the same file given twice passes.
    if (files.size() < 2)
        return wrong("compare needs two or more files");
    // Each file is read more than once here, which standard input cannot be.
    if (std::find(files.begin(), files.end(), StandardInputName) != files.end())
        return wrong("compare reads files, not standard input (-): save the data to a file first");

    const CompareOutput output { allPairs->count() > 0, json->count() > 0, csv->count() > 0 };
    // There is a single comparison here, without a group or an error prefix, so a CSV always
    // starts with its header.
    bool header = true;
    const GroupValues noGroup;
    const std::string noPrefix;
    const CompareTarget to { output, noGroup, noPrefix, header, out, err, decimalSeparator };
    if (!model)
        return WriteComparison(*kind, CompareDataFiles(*kind, files, equalOption), to);
    std::vector<CompareSource> sources;
    // Nothing is read yet: the file is read each time the source is called. The lambda refers to
    // the name inside files and to kind, so both must stay in place and unchanged until the
    // comparison is done.
    for (const std::string& file : files)
        sources.push_back(
            { file, [&kind, &file] { return kind->readDataFile(ReadSavedFile(file)); } });
    return WriteModelComparison(CompareSourcesUnderModel(*model, sources), to);
}
