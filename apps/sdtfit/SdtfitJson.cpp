#include "apps/sdtfit/SdtfitJson.h"

#include "fit/RocGeometry.h"
#include "shell/TextEncoding.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <span>

namespace {

// Keys stay in the order written, so a document reads top down like the report.
using json = nlohmann::ordered_json;

json Optional(const std::optional<double>& value)
{
    return value ? json(*value) : json(nullptr);
}

void AddEstimate(const EstimateDetail& e, json& doc)
{
    doc["estimate"] = e.estimate;
    doc["standard_error"] = Optional(e.standardError);
    doc["lower"] = Optional(e.lower);
    doc["upper"] = Optional(e.upper);
}

std::string_view KindWord(ProfileEnd::Kind kind)
{
    switch (kind) {
    case ProfileEnd::Kind::Found: return "found";
    case ProfileEnd::Kind::Unbounded: return "unbounded";
    case ProfileEnd::Kind::Undetermined: break;
    }
    return "undetermined";
}

// An endpoint is a number when it is one: an unbounded side at infinity and an undetermined
// one are null, and their kind says which. Sigma's limit 0 and the limits 0 and 1 of A(z) are
// numbers of kind "unbounded".
json ProfileEndValue(const ProfileEnd& end)
{
    const bool number = end.kind != ProfileEnd::Kind::Undetermined && std::isfinite(end.value);
    return number ? json(end.value) : json(nullptr);
}

json EstimateJson(const EstimateDetail& e)
{
    json doc = json::object();
    AddEstimate(e, doc);
    const std::optional<ProfileInterval>& p = e.profile;
    doc["profile_lower"] = p ? ProfileEndValue(p->lower) : json(nullptr);
    doc["profile_upper"] = p ? ProfileEndValue(p->upper) : json(nullptr);
    doc["profile_lower_kind"] = p ? json(KindWord(p->lower.kind)) : json(nullptr);
    doc["profile_upper_kind"] = p ? json(KindWord(p->upper.kind)) : json(nullptr);
    return doc;
}

// The log-likelihood with the information criteria and what is known of its maximum; null
// where the search did not run or the report's estimates give a count probability 0.
void AddLikelihood(const FitDetails& d, json& doc)
{
    const LikelihoodDetail& l = d.likelihood;
    const bool known = l.searched && l.reportLogLikelihood;
    auto value = [known](auto v) { return known ? json(v) : json(nullptr); };
    doc["log_likelihood"] = value(l.logLikelihood);
    doc["parameters"] = value(l.parameters);
    doc["trials"] = value(l.trials);
    doc["aic"] = value(l.aic);
    doc["bic"] = value(l.bic);
    doc["finite_maximum"] = l.maximum == MaximumOutcome::Undetermined ? json(nullptr) : json(l.Finite());
    doc["finite_maximum_cause"]
        = l.maximum == MaximumOutcome::AtInfinity ? json(l.note) : json(nullptr);

    json maximum = { { "steps", l.steps },
                     { "log_likelihood_at_report", Optional(l.reportLogLikelihood) },
                     { "short_of_maximum", l.shortOfMaximum } };
    if (l.Finite()) {
        maximum["mu"] = l.mu;
        if (d.unequal) {
            maximum["sigma"] = l.sigma;
            maximum["d_e"] = l.dE;
            maximum["d_a"] = l.dA;
        } else {
            maximum["d_prime"] = l.mu;
        }
        maximum["az"] = l.az;
        maximum["criteria"] = l.criteria;
    }
    doc["maximum"] = maximum;
    doc["profile_note"] = l.profileNote.empty() ? json(nullptr) : json(l.profileNote);
}

json CellJson(const CellDetail& cell)
{
    return { { "observed", cell.observed },
             { "expected", cell.expected },
             { "residual", cell.residual },
             { "expected_below_5", cell.sparse } };
}

// A dense n x n matrix as an array of rows.
json MatrixJson(const std::vector<double>& matrix, std::size_t n)
{
    json rows = json::array();
    if (matrix.size() != n * n)
        return rows;
    for (std::size_t i = 0; i < n; ++i)
        rows.push_back(std::vector<double>(matrix.begin() + static_cast<std::ptrdiff_t>(i * n),
                                           matrix.begin() + static_cast<std::ptrdiff_t>((i + 1) * n)));
    return rows;
}

// The operating characteristic as the Fit Details window plots it: the observed points, each
// with its z (null at a rate of 0 or 1, which lies at infinity), and the fitted line
// z(H) = a + b z(F).
json RocJson(const FitDetails& d)
{
    const RocGeometry roc = MakeRocGeometry(d);
    json observed = json::array();
    for (const ObservedRocPoint& p : roc.observed)
        observed.push_back({ { "false_alarm_rate", p.falseAlarm },
                             { "hit_rate", p.hit },
                             { "z_false_alarm", Optional(p.zFalseAlarm) },
                             { "z_hit", Optional(p.zHit) } });
    json doc = json::object();
    doc["observed"] = observed;
    doc["line"] = roc.line ? json { { "intercept", roc.line->intercept }, { "slope", roc.line->slope } }
                           : json(nullptr);
    return doc;
}

void AddDetails(const FitDetails& d, json& doc)
{
    const bool rating = d.program == DetailsProgram::Rating;
    doc["iterations"] = d.Iterations();
    doc["converged"] = d.Converged();
    if (rating) {
        doc["categories_kept"] = d.units;
        doc["deleted_categories"] = d.deletedCategories;
    } else {
        doc["conditions"] = d.units;
    }
    doc["estimated"] = d.estimated;
    if (!d.estimated)
        return;

    json estimates;
    estimates["mu"] = EstimateJson(d.mu);
    estimates["sigma"] = EstimateJson(d.sigma);
    if (d.unequal) {
        estimates["d_e"] = EstimateJson(d.dE);
        estimates["d_a"] = EstimateJson(d.dA);
    } else {
        estimates["d_prime"] = EstimateJson(d.mu);
    }
    estimates["az"] = EstimateJson(d.az);
    estimates["intercept"] = EstimateJson(d.intercept);
    estimates["slope"] = EstimateJson(d.slope);
    doc["estimates"] = estimates;

    json criteria = json::array();
    for (std::size_t j = 0; j < d.criteria.size(); ++j) {
        json c = { { "number", j + 1 } };
        AddEstimate(d.criteria[j], c);
        c["log_likelihood_ratio"] = d.logLikelihoodRatios[j];
        criteria.push_back(c);
    }
    doc["criteria"] = criteria;
    doc["standard_errors_note"] = d.covariance.empty() ? json(d.covarianceNote) : json(nullptr);
    AddLikelihood(d, doc);

    const GoodnessOfFitDetail& fit = d.goodnessOfFit;
    doc["goodness_of_fit"] = { { "pearson", fit.pearson },
                               { "likelihood_ratio", fit.likelihoodRatio },
                               { "degrees_of_freedom", fit.degreesOfFreedom },
                               { "p_pearson", Optional(fit.pearsonP) },
                               { "p_likelihood_ratio", Optional(fit.likelihoodRatioP) } };
    if (d.equalVariance) {
        const EqualVarianceTest& t = *d.equalVariance;
        doc["equal_variance_test"] = { { "likelihood_ratio_equal", t.equalLikelihoodRatio },
                                       { "likelihood_ratio_unequal", t.unequalLikelihoodRatio },
                                       { "statistic", t.statistic },
                                       { "degrees_of_freedom", 1 },
                                       { "p_value", Optional(t.pValue) } };
        doc["equal_variance_test_note"] = nullptr;
    } else {
        doc["equal_variance_test"] = nullptr;
        doc["equal_variance_test_note"] = d.equalVarianceNote;
    }

    const std::span<const CellKind> kinds = CellKinds(d.program);
    json cells = json::array();
    for (const CellRowDetail& row : d.cells) {
        json r;
        r[rating ? "category" : "condition"] = row.number;
        for (std::size_t k = 0; k < row.cells.size() && k < kinds.size(); ++k)
            r[std::string(kinds[k].key)] = CellJson(row.cells[k]);
        cells.push_back(r);
    }
    doc["cells"] = cells;

    doc["parameter_names"] = d.parameterNames;
    doc["information"] = MatrixJson(d.information, d.parameterNames.size());
    doc["covariance"] = MatrixJson(d.covariance, d.parameterNames.size());
    doc["roc"] = RocJson(d);
}

} // namespace

std::string AnalysisJson(const FileAnalysis& analysis)
{
    json doc;
    doc["program"] = analysis.program;
    doc["file"] = analysis.file;
    doc["title"] = analysis.title ? json(DecodeTextLine(*analysis.title)) : json(nullptr);
    doc["count"] = analysis.count ? json(*analysis.count) : json(nullptr);
    doc["model"] = analysis.unequal ? json(*analysis.unequal ? "unequal" : "equal") : json(nullptr);
    doc["status"] = StatusWord(analysis.status);
    doc["exit_status"] = analysis.status;
    doc["error"] = analysis.message.empty() ? json(nullptr) : json(analysis.message);
    doc["note"] = analysis.note ? json(*analysis.note) : json(nullptr);
    if (analysis.details)
        AddDetails(*analysis.details, doc);
    return doc.dump(-1, ' ', false, json::error_handler_t::replace);
}
