#include "apps/sdtfit/SdtfitCsv.h"

#include "shell/TextEncoding.h"

#include <array>
#include <charconv>
#include <cmath>
#include <functional>
#include <vector>

namespace {

// Shortest text that reads back as the same double; empty for a value that does not exist.
std::string Number(std::optional<double> value)
{
    if (!value || !std::isfinite(*value))
        return {};
    std::array<char, 32> buffer {};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), *value);
    return std::string(buffer.data(), result.ptr);
}

std::string Integer(std::optional<int> value)
{
    return value ? std::to_string(*value) : std::string();
}

std::string Boolean(std::optional<bool> value)
{
    if (!value)
        return {};
    return *value ? "true" : "false";
}

// An endpoint of a profile interval. A side the likelihood never falls far enough on is Inf or
// -Inf, which R's read.csv and pandas read as infinities; sigma's limit 0 and the limits 0 and
// 1 of A(z) are ordinary numbers. An endpoint that could not be found is empty.
std::string ProfileEndField(const std::optional<ProfileInterval>& profile, bool upper)
{
    if (!profile)
        return {};
    const ProfileEnd& end = upper ? profile->upper : profile->lower;
    if (end.kind == ProfileEnd::Kind::Undetermined)
        return {};
    if (std::isinf(end.value))
        return end.value < 0 ? "-Inf" : "Inf";
    return Number(end.value);
}

std::string Quoted(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

const FitDetails* Details(const FileAnalysis& a)
{
    return a.details ? &*a.details : nullptr;
}

// The details of a fit that gave estimates.
const FitDetails* Estimated(const FileAnalysis& a)
{
    const FitDetails* d = Details(a);
    return d && d->estimated ? d : nullptr;
}

// The likelihood of a fit whose log-likelihood is known.
const LikelihoodDetail* Likelihood(const FileAnalysis& a)
{
    const FitDetails* d = Estimated(a);
    return d && d->likelihood.searched && d->likelihood.reportLogLikelihood ? &d->likelihood
                                                                             : nullptr;
}

// The estimate a column group shows for this fit, or nothing: sigma only under the unequal
// model (under the equal one it is the fixed 1, shown without a standard error), d' only under
// the equal model (it is mu there, with mu's intervals), d(e) and d(a) only under the unequal
// one.
enum class Quantity { Mu, Sigma, DPrime, DE, DA, Az, Intercept, Slope };

const EstimateDetail* Estimate(const FileAnalysis& a, Quantity q)
{
    const FitDetails* d = Estimated(a);
    if (!d)
        return nullptr;
    switch (q) {
    case Quantity::Mu: return &d->mu;
    case Quantity::Sigma: return d->unequal ? &d->sigma : nullptr;
    case Quantity::DPrime: return d->unequal ? nullptr : &d->mu;
    case Quantity::DE: return d->unequal ? &d->dE : nullptr;
    case Quantity::DA: return d->unequal ? &d->dA : nullptr;
    case Quantity::Az: return &d->az;
    case Quantity::Intercept: return &d->intercept;
    case Quantity::Slope: return &d->slope;
    }
    return nullptr;
}

std::string DeletedCategories(const FitDetails& d)
{
    std::string text;
    for (int category : d.deletedCategories) {
        if (!text.empty())
            text += ' ';
        text += std::to_string(category);
    }
    return text;
}

// The failure, the reason the fit gave no estimates, or that its likelihood has no finite
// maximum.
std::string Message(const FileAnalysis& a)
{
    if (!a.message.empty())
        return a.message;
    if (a.note)
        return *a.note;
    return NoFiniteMaximumWarning(a).value_or("");
}

const GoodnessOfFitDetail* Fit(const FileAnalysis& a)
{
    const FitDetails* d = Estimated(a);
    return d ? &d->goodnessOfFit : nullptr;
}

const EqualVarianceTest* Test(const FileAnalysis& a)
{
    const FitDetails* d = Estimated(a);
    return d && d->equalVariance ? &*d->equalVariance : nullptr;
}

using D = FitDetails;
using L = LikelihoodDetail;
using G = GoodnessOfFitDetail;
using T = EqualVarianceTest;

using Field = std::function<std::string(const FileAnalysis&)>;

// A field taken from a part of the details: empty where the file has no such part.
template <class PartOf, class Value>
Field From(PartOf part, Value value)
{
    return [part, value](const FileAnalysis& a) {
        const auto* p = part(a);
        return p ? value(*p) : std::string();
    };
}

// One column: its name in the header and its field in a file's row. The header and every row
// come from this one list, so they always agree.
struct Column {
    std::string name;
    Field field;
};

void AddEstimateColumns(std::vector<Column>& columns, const std::string& name, Quantity q,
                        bool profile)
{
    using E = EstimateDetail;
    auto of = [q](const FileAnalysis& a) { return Estimate(a, q); };
    auto estimate = [q](const FileAnalysis& a) {
        if (const EstimateDetail* e = Estimate(a, q))
            return Number(e->estimate);
        // Sigma is fixed at 1 under the equal-variance model.
        return q == Quantity::Sigma && Estimated(a) ? Number(1.0) : std::string();
    };
    columns.push_back({ name, estimate });
    columns.push_back({ "se_" + name, From(of, [](const E& e) { return Number(e.standardError); }) });
    columns.push_back({ name + "_wald_lower", From(of, [](const E& e) { return Number(e.lower); }) });
    columns.push_back({ name + "_wald_upper", From(of, [](const E& e) { return Number(e.upper); }) });
    if (!profile)
        return;
    columns.push_back({ name + "_profile_lower",
                        From(of, [](const E& e) { return ProfileEndField(e.profile, false); }) });
    columns.push_back({ name + "_profile_upper",
                        From(of, [](const E& e) { return ProfileEndField(e.profile, true); }) });
}

std::vector<Column> MakeColumns()
{
    std::vector<Column> c;
    c.push_back({ "file", [](const FileAnalysis& a) { return a.file; } });
    c.push_back({ "title", [](const FileAnalysis& a) { return DecodeTextLine(a.title.value_or("")); } });
    c.push_back({ "program", [](const FileAnalysis& a) { return std::string(a.program); } });
    c.push_back({ "model", [](const FileAnalysis& a) {
                     return a.unequal ? std::string(*a.unequal ? "unequal" : "equal") : std::string();
                 } });
    c.push_back({ "status", [](const FileAnalysis& a) { return std::string(StatusWord(a.status)); } });
    c.push_back({ "count", [](const FileAnalysis& a) { return Integer(a.count); } });
    c.push_back({ "kept", From(Details, [](const D& d) { return Integer(d.units); }) });
    c.push_back({ "deleted", From(Details, DeletedCategories) });
    c.push_back({ "iterations", From(Details, [](const D& d) { return Integer(d.Iterations()); }) });
    c.push_back({ "converged", From(Details, [](const D& d) { return Boolean(d.Converged()); }) });
    c.push_back({ "finite_maximum", From(Likelihood, [](const L& l) {
                     const bool known = l.maximum != MaximumOutcome::Undetermined;
                     return Boolean(known ? std::optional<bool>(l.Finite()) : std::nullopt);
                 }) });

    AddEstimateColumns(c, "mu", Quantity::Mu, true);
    AddEstimateColumns(c, "sigma", Quantity::Sigma, true);
    AddEstimateColumns(c, "d_prime", Quantity::DPrime, true);
    AddEstimateColumns(c, "d_e", Quantity::DE, true);
    AddEstimateColumns(c, "d_a", Quantity::DA, true);
    AddEstimateColumns(c, "az", Quantity::Az, true);
    AddEstimateColumns(c, "intercept", Quantity::Intercept, false);
    AddEstimateColumns(c, "slope", Quantity::Slope, false);

    c.push_back({ "log_likelihood", From(Likelihood, [](const L& l) { return Number(l.logLikelihood); }) });
    c.push_back({ "parameters", From(Likelihood, [](const L& l) { return Integer(l.parameters); }) });
    c.push_back({ "trials", From(Likelihood, [](const L& l) { return Number(l.trials); }) });
    c.push_back({ "aic", From(Likelihood, [](const L& l) { return Number(l.aic); }) });
    c.push_back({ "bic", From(Likelihood, [](const L& l) { return Number(l.bic); }) });

    c.push_back({ "pearson", From(Fit, [](const G& f) { return Number(f.pearson); }) });
    c.push_back({ "likelihood_ratio", From(Fit, [](const G& f) { return Number(f.likelihoodRatio); }) });
    c.push_back({ "df", From(Fit, [](const G& f) { return Integer(f.degreesOfFreedom); }) });
    c.push_back({ "p_pearson", From(Fit, [](const G& f) { return Number(f.pearsonP); }) });
    c.push_back({ "p_likelihood_ratio", From(Fit, [](const G& f) { return Number(f.likelihoodRatioP); }) });

    c.push_back({ "equal_variance_statistic", From(Test, [](const T& t) { return Number(t.statistic); }) });
    c.push_back({ "equal_variance_p", From(Test, [](const T& t) { return Number(t.pValue); }) });
    c.push_back({ "message", Message });
    return c;
}

const std::vector<Column>& Columns()
{
    static const std::vector<Column> columns = MakeColumns();
    return columns;
}

} // namespace

std::string CsvHeader()
{
    std::string line;
    for (const Column& column : Columns())
        line += (line.empty() ? "" : ",") + column.name;
    return line + '\n';
}

std::string CsvRow(const FileAnalysis& analysis)
{
    std::string line;
    bool first = true;
    for (const Column& column : Columns()) {
        if (!first)
            line += ',';
        first = false;
        line += Quoted(column.field(analysis));
    }
    return line + '\n';
}
