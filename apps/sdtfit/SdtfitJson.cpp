#include "SdtfitJson.h"

#include <nlohmann/json.hpp>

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

json EstimateJson(const EstimateDetail& e)
{
    json doc = json::object();
    AddEstimate(e, doc);
    return doc;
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

    doc["parameters"] = d.parameterNames;
    doc["information"] = MatrixJson(d.information, d.parameterNames.size());
    doc["covariance"] = MatrixJson(d.covariance, d.parameterNames.size());
}

} // namespace

std::string AnalysisJson(const FileAnalysis& analysis)
{
    json doc;
    doc["program"] = analysis.program;
    doc["file"] = analysis.file;
    doc["title"] = analysis.title ? json(*analysis.title) : json(nullptr);
    doc["count"] = analysis.count ? json(*analysis.count) : json(nullptr);
    doc["model"] = analysis.unequal ? json(*analysis.unequal ? "unequal" : "equal") : json(nullptr);
    doc["status"] = StatusWord(analysis.status);
    doc["exit_status"] = analysis.status;
    doc["error"] = analysis.message.empty() ? json(nullptr) : json(analysis.message);
    if (analysis.details)
        AddDetails(*analysis.details, doc);
    return doc.dump(-1, ' ', false, json::error_handler_t::replace);
}
