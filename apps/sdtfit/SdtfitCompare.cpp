#include "apps/sdtfit/SdtfitCompare.h"

#include "analyses/Analyses.h"
#include "apps/sdtfit/SdtfitAnalysis.h"
#include "apps/sdtfit/SdtfitCsv.h"
#include "apps/sdtfit/SdtfitTrials.h"
#include "base/Failure.h"
#include "fit/ComparisonCsv.h"
#include "fit/ComparisonText.h"
#include "fit/TableComparison.h"
#include "shell/TextFile.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <utility>

namespace {

using Json = nlohmann::ordered_json;

Json Estimate(const EstimateDetail& e)
{
    return Json { { "estimate", JsonNumber(e.estimate) },
                  { "se", JsonNumber(e.standardError) },
                  { "lower", JsonNumber(e.lower) },
                  { "upper", JsonNumber(e.upper) } };
}

Json Difference(const EstimateDifference& d)
{
    return Json { { "difference", JsonNumber(d.difference) },
                  { "se", JsonNumber(d.standardError) },
                  { "lower", JsonNumber(d.lower) },
                  { "upper", JsonNumber(d.upper) },
                  { "z", JsonNumber(d.z) },
                  { "p", JsonNumber(d.pValue) } };
}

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
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// One document on one line. The pairs are written one at a time as they are formed: with
// thousands of files there are millions of them, and a document tree of them all cost gigabytes.
// A comparison of the tables of one group of a trial file names the group's values.
using GroupValues = std::vector<std::pair<std::string, std::string>>;

void WriteComparisonJson(std::ostream& out, std::string_view program, const TableComparison& c,
                         const std::string& pairsNote, const GroupValues& group)
{
    Json doc;
    doc["program"] = program;
    if (!group.empty()) {
        Json values = Json::object();
        for (const auto& [column, value] : group)
            values[column] = value;
        doc["group"] = values;
    }
    doc["model"] = c.unequal ? "unequal" : "equal";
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
    if (c.test)
        doc["test"] = { { "statistic", JsonNumber(c.test->statistic) },
                        { "df", c.test->degreesOfFreedom },
                        { "p", JsonNumber(c.test->pValue) } };
    else
        doc["test"] = { { "message", c.testNote } };
    std::string text = Dumped(doc);
    text.pop_back(); // the closing brace, after the pairs
    if (!c.withPairs) {
        out << text << ",\"pairs\":null,\"pairs_note\":" << Dumped(pairsNote) << "}\n";
        return;
    }
    out << text << ",\"pairs\":[";
    bool first = true;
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

// The equal-variance model when every file that can be read carries its marker.
bool AllFilesEqual(const AnalysisKind& kind, const std::vector<std::string>& files)
{
    for (const std::string& file : files) {
        try {
            const DataFileContents contents = kind.readDataFile(ReadWholeFile(file));
            if (!contents.equalMarker || !contents.count || *contents.count < 1)
                return false;
        } catch (const Failure&) {
        }
    }
    return true;
}

struct CompareOutput {
    bool allPairs = false, json = false, csv = false;
};

struct NamedAnalysis {
    std::string name;
    FileAnalysis analysis;
};

// Fits every table, then all of them together, and writes the comparison. With a group (the
// tables of one group of a trial file) the text starts with a line that names it, the JSON has
// "group" and the CSV's rows begin with its values (its header, written once, with the columns).
int CompareAnalyses(const AnalysisKind& kind, std::vector<NamedAnalysis> analyses, bool equalModel,
                    const CompareOutput& output, const GroupValues& group,
                    const std::string& errorPrefix, bool& csvHeader, std::ostream& out,
                    std::ostream& err, char decimalSeparator)
{
    int status = ExitReportComplete;
    std::vector<ComparedTable> tables;
    std::vector<LeftOutTable> leftOut;
    for (NamedAnalysis& named : analyses) {
        FileAnalysis& analysis = named.analysis;
        status = std::max(status, analysis.status);
        if (analysis.status != ExitReportComplete) {
            leftOut.push_back({ named.name, analysis.message });
            continue;
        }
        if (!analysis.details || !analysis.details->estimated) {
            leftOut.push_back({ named.name, analysis.note.value_or("the fit gave no estimates.") });
            continue;
        }
        CellTable cells = kind.cellTable(*analysis.details);
        tables.push_back({ named.name, std::move(cells), std::move(*analysis.details) });
    }
    TableComparison comparison = CompareTables(std::move(tables), !equalModel, leftOut);
    // Beyond MaxTablesForPairs the pairs (n (n - 1) / 2 of them) are written only when asked for.
    std::string pairsNote;
    if (comparison.tables.size() > MaxTablesForPairs && !output.allPairs) {
        pairsNote = std::to_string(PairCount(comparison))
                    + " pairs of tables are not written; add --pairs to write them all.";
        comparison.withPairs = false;
        err << "sdtfit: " << errorPrefix << pairsNote << '\n';
    }
    for (const LeftOutTable& t : comparison.leftOut)
        err << "sdtfit: " << errorPrefix << t.name << ": left out: " << t.message << '\n';
    if (!comparison.joint)
        status = std::max(status, ExitRunFailed);

    if (output.json) {
        WriteComparisonJson(out, kind.name, comparison, pairsNote, group);
    } else if (output.csv) {
        std::string headerPrefix, rowPrefix;
        for (const auto& [column, value] : group) {
            headerPrefix += CsvText(column) + ',';
            rowPrefix += CsvText(value) + ',';
        }
        WriteComparisonCsv(out, comparison, { csvHeader, headerPrefix, rowPrefix });
        csvHeader = false;
    } else {
        StreamOutputLog log(out);
        log.SetDecimalSeparator(decimalSeparator);
        PrintTableComparison(comparison, log);
        if (!pairsNote.empty())
            log.AddOutputLine("(" + pairsNote + ")");
    }
    out.flush();
    return status;
}

// compare --trials FILE --compare-by COL [--by COL...]: the tables of COL's levels compared,
// once for each group of the --by columns.
int CompareTrialTables(const AnalysisKind& kind, const std::string& file,
                       const TrialMapping& mapping, bool equalModel, const CompareOutput& output,
                       std::ostream& out, std::ostream& err, char decimalSeparator)
{
    const TrialTablesRead read = ReadTrialTables(kind, file, mapping, err, false);
    if (read.cancelled)
        return ExitInterrupted;
    if (!read.message.empty())
        return ExitNoAnalysis;
    int status = read.rowsLeftOut ? ExitRunFailed : ExitReportComplete;
    const std::size_t groupColumns = read.byColumns.size() - 1; // the last is compared
    bool csvHeader = true;
    bool first = true;
    // The tables come sorted by their values, so a group's tables lie together.
    for (std::size_t begin = 0; begin < read.tables.size();) {
        const auto sameGroup = [&](const TrialTable& t) {
            return std::equal(t.groupValues.begin(),
                              t.groupValues.begin() + static_cast<std::ptrdiff_t>(groupColumns),
                              read.tables[begin].groupValues.begin());
        };
        std::size_t end = begin;
        while (end < read.tables.size() && sameGroup(read.tables[end]))
            ++end;
        GroupValues group;
        std::string groupLabel;
        for (std::size_t k = 0; k < groupColumns; ++k) {
            group.emplace_back(read.byColumns[k], read.tables[begin].groupValues[k]);
            if (k > 0)
                groupLabel += ", ";
            groupLabel += read.byColumns[k] + " " + read.tables[begin].groupValues[k];
        }
        std::vector<NamedAnalysis> analyses;
        for (std::size_t i = begin; i < end; ++i) {
            const TrialTable& table = read.tables[i];
            const std::string name = read.byColumns.back() + " " + table.groupValues.back();
            analyses.push_back({ name, AnalyseDataContents(kind, file, table.contents,
                                                           std::optional<bool>(equalModel)) });
        }
        if (!output.json && !output.csv && groupColumns > 0) {
            out << (first ? "" : "\n") << "=== " << groupLabel << " ===\n";
        }
        first = false;
        const std::string errorPrefix = file + ": " + (groupLabel.empty() ? "" : groupLabel + ", ");
        if (end - begin < 2) {
            err << "sdtfit: " << errorPrefix << "only one level of " << read.byColumns.back()
                << ": nothing to compare\n";
            status = std::max(status, ExitRunFailed);
            begin = end;
            continue;
        }
        status
            = std::max(status, CompareAnalyses(kind, std::move(analyses), equalModel, output, group,
                                               errorPrefix, csvHeader, out, err, decimalSeparator));
        begin = end;
    }
    return status;
}

} // namespace

nlohmann::ordered_json JsonNumber(std::optional<double> value)
{
    if (!value || !std::isfinite(*value))
        return nullptr;
    return *value;
}

int RunCompare(std::span<const std::string_view> args, std::string_view usage, std::ostream& out,
               std::ostream& err, char decimalSeparator)
{
    CLI::App app("sdtfit compare", "sdtfit compare");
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
    if (std::optional<std::string> problem = FlagGivenValue(args))
        return wrong(*problem);
    // CLI11 takes the words last first.
    std::vector<std::string> words(args.rbegin(), args.rend());
    try {
        app.parse(words);
    } catch (const CLI::ParseError& error) {
        return wrong(error.what());
    }
    if (help) {
        out << usage << "Run 'sdtfit --help' for more.\n";
        return ExitReportComplete;
    }
    for (const CLI::Option* flag : { equal, unequal, json, csv, allPairs })
        if (flag->count() > 1)
            return wrong(flag->get_name() + " is given more than once");
    const AnalysisKind* kind = FindAnalysisKind(programName);
    if (programName.empty())
        return wrong("PROGRAM and FILE are missing");
    if (!kind)
        return wrong("PROGRAM is rating or conditions, not " + programName);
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
        TrialMappingResult mapping = MakeTrialMapping(*kind, trials, compareBy);
        if (!mapping.mapping)
            return wrong(mapping.problem);
        const CompareOutput output { allPairs->count() > 0, json->count() > 0, csv->count() > 0 };
        return CompareTrialTables(*kind, trials.file, *mapping.mapping, equal->count() > 0, output,
                                  out, err, decimalSeparator);
    }
    if (files.size() < 2)
        return wrong("compare needs two or more files");
    // Each file is read more than once here, which standard input cannot be.
    if (std::find(files.begin(), files.end(), StandardInputName) != files.end())
        return wrong("compare reads files, not standard input (-): save the data to a file first");

    const bool equalModel = *equal || (!*unequal && AllFilesEqual(*kind, files));
    std::vector<NamedAnalysis> analyses;
    for (const std::string& file : files)
        analyses.push_back({ file, AnalyseDataFile(*kind, file, equalModel) });
    const CompareOutput output { allPairs->count() > 0, json->count() > 0, csv->count() > 0 };
    bool header = true;
    return CompareAnalyses(*kind, std::move(analyses), equalModel, output, {}, "", header, out, err,
                           decimalSeparator);
}
