#pragma once

#include "fit/TableComparison.h"

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

// The comparison in long form, one row per group of numbers, for spreadsheets, R's read.csv and
// pandas: the header
//   row,file,other,measure,estimate,se,lower,upper,statistic,df,p,message
// then each table's estimates ("table"), the tables left out with their reason ("left_out"), the
// joint curve ("joint"), the test of one curve ("test") and the pairwise differences
// ("difference", written one at a time as they are formed). sdtfit compare --csv writes it and
// the Compare window saves it.
//
// Several comparisons can share one table (one for each group of a trial file): the header only
// with the first, and leading fields that say which comparison a row belongs to.
struct ComparisonCsvLayout {
    bool header = true;
    std::string headerPrefix; // leading header fields, each ended by ","
    std::string rowPrefix; // the same fields' values
};

void WriteComparisonCsv(std::ostream& out, const TableComparison& comparison,
                        const ComparisonCsvLayout& layout = {});

// The rows of the long form, for each kind of comparison that writes one: made, it writes the
// header when the layout asks for it; called, one row with the layout's leading fields. Text
// fields are quoted where they need it; an absent number is an empty field.
class ComparisonCsvRows {
public:
    ComparisonCsvRows(std::ostream& out, const ComparisonCsvLayout& layout);
    void operator()(std::string_view kind, std::string_view file, std::string_view other,
                    std::string_view measure, std::optional<double> estimate,
                    std::optional<double> se, std::optional<double> lower,
                    std::optional<double> upper, std::optional<double> statistic,
                    std::optional<int> df, std::optional<double> p, std::string_view message) const;

private:
    std::ostream& out_;
    const ComparisonCsvLayout& layout_;
};
