/*
 * Turns a finished table comparison into comma-separated rows of one fixed shape, twelve fields
 * after any prefix. WriteComparisonCsv decides which rows appear and in what order; the row object
 * it makes holds the field order, the quoting and the prefixes. Making that object may write the
 * header, so it has to come before the first row.
 */
#include "fit/ComparisonCsv.h"

#include "shell/CsvFields.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// The stream and the layout are kept by reference, so both must outlive this object.
ComparisonCsvRows::ComparisonCsvRows(std::ostream& out, const ComparisonCsvLayout& layout)
    : out_(out)
    , layout_(layout)
{
    if (layout.header)
        out << layout.headerPrefix
            << "row,file,other,measure,estimate,se,lower,upper,statistic,df,p,message\n";
}

void ComparisonCsvRows::operator()(std::string_view kind, std::string_view file,
                                   std::string_view other, std::string_view measure,
                                   std::optional<double> estimate, std::optional<double> se,
                                   std::optional<double> lower, std::optional<double> upper,
                                   std::optional<double> statistic, std::optional<int> df,
                                   std::optional<double> p, std::string_view message) const
{
    // The kind goes out unquoted, so callers pass plain words without commas or quotes. The row
    // prefix is also written as it stands and must bring its own trailing comma.
    out_ << layout_.rowPrefix << kind << ',' << CsvText(file) << ',' << CsvText(other) << ','
         << CsvText(measure) << ',' << CsvNumber(estimate) << ',' << CsvNumber(se) << ','
         << CsvNumber(lower) << ',' << CsvNumber(upper) << ',' << CsvNumber(statistic) << ','
         << (df ? std::to_string(*df) : std::string()) << ',' << CsvNumber(p) << ','
         << CsvText(message) << '\n';
}

void WriteComparisonCsv(std::ostream& out, const TableComparison& c,
                        const ComparisonCsvLayout& layout)
{
    const ComparisonCsvRows row(out, layout);
    const std::array<std::pair<std::string_view, const EstimateDetail& (*)(const FitDetails&)>, 4>
        measures {
            { { "mu", [](const FitDetails& d) -> const EstimateDetail& { return d.mu; } },
              { "sigma", [](const FitDetails& d) -> const EstimateDetail& { return d.sigma; } },
              { "d_a", [](const FitDetails& d) -> const EstimateDetail& { return d.dA; } },
              { "az", [](const FitDetails& d) -> const EstimateDetail& { return d.az; } } }
        };
    for (const ComparedTable& t : c.tables) {
        for (const auto& [name, get] : measures) {
            const EstimateDetail& e = get(t.details);
            row("table", t.name, "", name, e.estimate, e.standardError, e.lower, e.upper, {}, {},
                {}, "");
        }
    }
    for (const LeftOutTable& t : c.leftOut)
        row("left_out", t.name, "", "", {}, {}, {}, {}, {}, {}, {}, t.message);
    // A joint fit without a finite maximum still gets one row, with its note in place of numbers;
    // no joint fit gives no joint row at all.
    if (c.joint && c.joint->outcome == MaximumOutcome::Finite) {
        const JointLine line = LineOf(*c.joint);
        const std::array<std::pair<std::string_view, double>, 4> values {
            { { "mu", line.mu }, { "sigma", line.sigma }, { "d_a", line.dA }, { "az", line.az } }
        };
        for (const auto& [name, value] : values)
            row("joint", "", "", name, value, {}, {}, {}, {}, {}, {}, "");
    } else if (c.joint) {
        row("joint", "", "", "", {}, {}, {}, {}, {}, {}, {}, c.joint->note);
    }
    // The test row is written in either case: without a test its numbers stay empty and the
    // message field carries the reason.
    if (c.test)
        row("test", "", "", "same_curve", {}, {}, {}, {}, c.test->statistic,
            c.test->degreesOfFreedom, c.test->pValue, "");
    else
        row("test", "", "", "same_curve", {}, {}, {}, {}, {}, {}, {}, c.testNote);
    if (!c.withPairs)
        return;
    ForEachPair(c, [&](const PairComparison& pair) {
        const std::string& first = c.tables[pair.first].name;
        const std::string& second = c.tables[pair.second].name;
        // These entries hold references into the pair passed to this call, so they must not be
        // kept beyond it. The z value goes into the statistic column, and df stays empty.
        for (const auto& [name, d] :
             { std::pair<std::string_view, const EstimateDifference&> { "az", pair.az },
               { "d_a", pair.dA },
               { "mu", pair.mu } })
            row("difference", first, second, name, d.difference, d.standardError, d.lower, d.upper,
                d.z, {}, d.pValue, "");
    });
}
