#include "apps/sdtfit/SdtfitJson.h"

#include "apps/sdtfit/JsonWriter.h"
#include "fit/AnalysisKind.h"
#include "fit/ReportedQuantities.h"
#include "fit/RocGeometry.h"
#include "shell/TextEncoding.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <span>
#include <stdexcept>
#include <vector>

namespace {

void WriteEstimateFields(const EstimateDetail& e, JsonWriter& w)
{
    w.Key("estimate").Number(e.estimate);
    w.Key("standard_error").Number(e.standardError);
    w.Key("lower").Number(e.lower);
    w.Key("upper").Number(e.upper);
}

std::string_view KindWord(ProfileEnd::Kind kind)
{
    switch (kind) {
    case ProfileEnd::Kind::Found:
        return "found";
    case ProfileEnd::Kind::Unbounded:
        return "unbounded";
    case ProfileEnd::Kind::Undetermined:
        break;
    }
    return "undetermined";
}

// An endpoint is a number when it is one: an unbounded side at infinity and an undetermined
// one are null, and their kind says which. Sigma's limit 0 and the limits 0 and 1 of A(z) are
// numbers of kind "unbounded".
std::optional<double> ProfileEndValue(const ProfileEnd& end)
{
    const bool number = end.kind != ProfileEnd::Kind::Undetermined && std::isfinite(end.value);
    return number ? std::optional<double>(end.value) : std::nullopt;
}

void WriteEstimate(const EstimateDetail& e, JsonWriter& w)
{
    w.BeginObject();
    WriteEstimateFields(e, w);
    const std::optional<ProfileInterval>& p = e.profile;
    w.Key("profile_lower").Number(p ? ProfileEndValue(p->lower) : std::nullopt);
    w.Key("profile_upper").Number(p ? ProfileEndValue(p->upper) : std::nullopt);
    if (p) {
        w.Key("profile_lower_kind").String(KindWord(p->lower.kind));
        w.Key("profile_upper_kind").String(KindWord(p->upper.kind));
    } else {
        w.Key("profile_lower_kind").Null();
        w.Key("profile_upper_kind").Null();
    }
    w.EndObject();
}

// Every estimate the model exports, in the order of EstimateEntries: mu and sigma under both
// models, then d_e and d_a or d_prime, az, intercept and slope.
void WriteEstimates(const FitDetails& d, JsonWriter& w)
{
    w.Key("estimates").BeginObject();
    for (const EstimateEntry& entry : EstimateEntries())
        if (entry.Exported(d.unequal)) {
            w.Key(entry.key);
            WriteEstimate(entry.get(d), w);
        }
    w.EndObject();
}

// The trials are a sum of counts and have always been written with a fraction ("1600.0"),
// though they are listed as a whole number.
constexpr std::string_view WrittenWithFraction = "trials";

// The statistics of one group, by their keys within it.
void WriteStatistics(const FitDetails& d, StatisticGroup group, JsonWriter& w)
{
    for (const StatisticEntry& entry : StatisticEntries()) {
        if (entry.group != group)
            continue;
        w.Key(entry.jsonKey);
        const std::optional<double> value = entry.get(d);
        if (value && entry.integer && entry.jsonKey != WrittenWithFraction)
            w.Integer(static_cast<long long>(*value));
        else
            w.Number(value);
    }
}

// The log-likelihood with the information criteria and what is known of its maximum; null
// where the search did not run or the report's estimates give a count probability 0.
void WriteLikelihood(const FitDetails& d, JsonWriter& w)
{
    WriteStatistics(d, StatisticGroup::Likelihood, w);

    const LikelihoodDetail& l = d.likelihood;
    if (l.maximum == MaximumOutcome::Undetermined)
        w.Key("finite_maximum").Null();
    else
        w.Key("finite_maximum").Bool(l.Finite());
    if (l.maximum == MaximumOutcome::AtInfinity)
        w.Key("finite_maximum_cause").String(l.note);
    else
        w.Key("finite_maximum_cause").Null();

    w.Key("maximum").BeginObject();
    w.Key("steps").Integer(l.steps);
    w.Key("log_likelihood_at_report").Number(l.reportLogLikelihood);
    w.Key("short_of_maximum").Bool(l.shortOfMaximum);
    if (l.Finite()) {
        w.Key("mu").Number(l.mu);
        if (d.unequal) {
            w.Key("sigma").Number(l.sigma);
            w.Key("d_e").Number(l.dE);
            w.Key("d_a").Number(l.dA);
        } else {
            w.Key("d_prime").Number(l.mu);
        }
        w.Key("az").Number(l.az);
        w.Key("criteria").Numbers(l.criteria);
    }
    w.EndObject();
    w.Key("profile_note").Note(l.profileNote);
}

void WriteCell(const CellDetail& cell, JsonWriter& w)
{
    w.BeginObject();
    w.Key("observed").Number(cell.observed);
    w.Key("expected").Number(cell.expected);
    w.Key("residual").Number(cell.residual);
    w.Key("expected_below_5").Bool(cell.sparse);
    w.EndObject();
}

// A dense n x n matrix as an array of rows; an empty array when it is not n x n.
void WriteMatrix(const std::vector<double>& matrix, std::size_t n, JsonWriter& w)
{
    w.BeginArray();
    if (matrix.size() == n * n)
        for (std::size_t i = 0; i < n; ++i)
            w.Numbers(std::span(matrix).subspan(i * n, n));
    w.EndArray();
}

// The operating characteristic as the Fit Details window plots it: the observed points, each
// with its z (null at a rate of 0 or 1, which lies at infinity), and the fitted line
// z(H) = a + b z(F).
void WriteRoc(const FitDetails& d, JsonWriter& w)
{
    const RocGeometry roc = MakeRocGeometry(d);
    w.BeginObject();
    w.Key("observed").BeginArray();
    for (const ObservedRocPoint& p : roc.observed) {
        w.BeginObject();
        w.Key("false_alarm_rate").Number(p.falseAlarm);
        w.Key("hit_rate").Number(p.hit);
        w.Key("z_false_alarm").Number(p.zFalseAlarm);
        w.Key("z_hit").Number(p.zHit);
        w.EndObject();
    }
    w.EndArray();
    if (roc.line) {
        w.Key("line").BeginObject();
        w.Key("intercept").Number(roc.line->intercept);
        w.Key("slope").Number(roc.line->slope);
        w.EndObject();
    } else {
        w.Key("line").Null();
    }
    w.EndObject();
}

void WriteDetails(const FitDetails& d, JsonWriter& w)
{
    const AnalysisKind& kind = *d.kind;
    w.Key("iterations").Integer(d.Iterations());
    w.Key("converged").Bool(d.Converged());
    w.Key(kind.keptKey).Integer(d.units);
    if (kind.deletesEmptyUnits) {
        w.Key("deleted_" + std::string(kind.unitNounPlural)).BeginArray();
        for (int unit : d.deletedCategories)
            w.Integer(unit);
        w.EndArray();
    }
    w.Key("estimated").Bool(d.estimated);
    // Only after a report that failed: the estimates are then the likelihood's own maximum.
    if (d.reportFailed)
        w.Key("estimates_from_likelihood").Bool(true);
    if (!d.estimated)
        return;

    WriteEstimates(d, w);

    w.Key("criteria").BeginArray();
    for (std::size_t j = 0; j < d.criteria.size(); ++j) {
        w.BeginObject();
        w.Key("number").Integer(j + 1);
        WriteEstimateFields(d.criteria[j], w);
        w.Key("log_likelihood_ratio").Number(d.logLikelihoodRatios[j]);
        w.EndObject();
    }
    w.EndArray();
    if (d.covariance.empty())
        w.Key("standard_errors_note").String(d.covarianceNote);
    else
        w.Key("standard_errors_note").Null();
    WriteLikelihood(d, w);

    w.Key("goodness_of_fit").BeginObject();
    WriteStatistics(d, StatisticGroup::GoodnessOfFit, w);
    w.EndObject();
    // Only when asked for with --bootstrap.
    if (d.bootstrap) {
        const BootstrapResult& b = *d.bootstrap;
        w.Key("bootstrap").BeginObject();
        w.Key("replicates").Integer(b.replicates);
        w.Key("seed").Integer(b.seed);
        w.Key("fitted").Integer(b.fitted);
        w.Key("no_finite_maximum").Integer(b.noFiniteMaximum);
        w.Key("undetermined").Integer(b.undetermined);
        for (const BootstrapQuantity& q : b.quantities) {
            w.Key(q.key).BeginObject();
            w.Key("estimate").Number(q.estimate);
            auto ends = [&](std::string_view name, const std::optional<BootstrapInterval>& i) {
                w.Key(std::string(name) + "_lower")
                    .Number(i ? std::optional(i->lower) : std::nullopt);
                w.Key(std::string(name) + "_upper")
                    .Number(i ? std::optional(i->upper) : std::nullopt);
            };
            ends("percentile", q.percentile);
            ends("bca", q.bca);
            w.EndObject();
        }
        w.EndObject();
    } else if (!d.bootstrapNote.empty()) {
        w.Key("bootstrap").Null();
        w.Key("bootstrap_note").String(d.bootstrapNote);
    }
    // Only beside a maximum at infinity of a yes/no table with a rate of 0 or 1.
    const CorrectedFits& corrections = d.likelihood.corrections;
    if (corrections.logLinear || corrections.halfCount) {
        w.Key("corrected").BeginObject();
        WriteStatistics(d, StatisticGroup::Corrected, w);
        w.EndObject();
    }
    if (d.equalVariance) {
        w.Key("equal_variance_test").BeginObject();
        WriteStatistics(d, StatisticGroup::EqualVarianceTest, w);
        w.EndObject();
        w.Key("equal_variance_test_note").Null();
    } else {
        w.Key("equal_variance_test").Null();
        w.Key("equal_variance_test_note").String(d.equalVarianceNote);
    }

    const std::span<const CellKind> kinds = kind.cellKinds;
    w.Key("cells").BeginArray();
    for (const CellRowDetail& row : d.cells) {
        w.BeginObject();
        w.Key(kind.unitNoun).Integer(row.number);
        for (std::size_t k = 0; k < row.cells.size() && k < kinds.size(); ++k) {
            w.Key(kinds[k].key);
            WriteCell(row.cells[k], w);
        }
        w.EndObject();
    }
    w.EndArray();

    w.Key("parameter_names").BeginArray();
    for (const std::string& name : d.parameterNames)
        w.String(name);
    w.EndArray();
    w.Key("information");
    WriteMatrix(d.information, d.parameterNames.size(), w);
    w.Key("covariance");
    WriteMatrix(d.covariance, d.parameterNames.size(), w);
    w.Key("roc");
    WriteRoc(d, w);
}

// Room for the document, a little more than it takes: a few kilobytes, a cell row with its
// observed point, a criterion and a matrix entry take at most about 600, 250 and 25 bytes.
std::size_t ExpectedSize(const FileAnalysis& analysis)
{
    if (!analysis.details)
        return 4096;
    const FitDetails& d = *analysis.details;
    return 4096 + 600 * d.cells.size() + 250 * d.criteria.size()
           + 25 * (d.information.size() + d.covariance.size());
}

} // namespace

namespace {

void WriteAnalysis(const FileAnalysis& analysis, JsonWriter& w)
{
    w.BeginObject();
    w.Key("program").String(analysis.program);
    w.Key("file").String(analysis.file);
    // A table counted from a trial file names its group: the value of each grouping column.
    if (!analysis.group.empty()) {
        w.Key("group").BeginObject();
        for (const auto& [column, value] : analysis.group)
            w.TextKey(column).String(value);
        w.EndObject();
    }
    if (analysis.title)
        w.Key("title").String(DecodeTextLine(*analysis.title));
    else
        w.Key("title").Null();
    if (analysis.count)
        w.Key("count").Integer(*analysis.count);
    else
        w.Key("count").Null();
    if (analysis.unequal)
        w.Key("model").String(*analysis.unequal ? "unequal" : "equal");
    else
        w.Key("model").Null();
    w.Key("status").String(StatusWord(analysis.status));
    w.Key("exit_status").Integer(analysis.status);
    w.Key("error").Note(analysis.message);
    w.Key("note").OptionalString(analysis.note);
    if (analysis.details)
        WriteDetails(*analysis.details, w);
    w.EndObject();
}

} // namespace

std::string AnalysisJson(const FileAnalysis& analysis)
{
    std::string out;
    out.reserve(ExpectedSize(analysis));
    JsonWriter w(out);
    WriteAnalysis(analysis, w);
    return out;
}

void WriteAnalysisJsonLine(const FileAnalysis& analysis, std::ostream& out)
{
    std::string buffer;
    JsonWriter w(buffer, &out);
    WriteAnalysis(analysis, w);
    buffer += '\n';
    w.Flush();
}
