#include "SdtfitCsv.h"

#include <array>
#include <charconv>
#include <cmath>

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

class Row {
public:
    Row& Text(std::string_view text)
    {
        Separate();
        line_ += Quoted(text);
        return *this;
    }
    Row& Value(std::optional<double> value)
    {
        Separate();
        line_ += Number(value);
        return *this;
    }
    Row& Integer(std::optional<int> value)
    {
        Separate();
        if (value)
            line_ += std::to_string(*value);
        return *this;
    }
    Row& Empty(int fields)
    {
        for (int i = 0; i < fields; ++i)
            Separate();
        return *this;
    }
    // The estimate and its standard error.
    Row& Estimate(const EstimateDetail& e) { return Value(e.estimate).Value(e.standardError); }

    std::string Line() const { return line_ + '\n'; }

private:
    void Separate()
    {
        if (!first_)
            line_ += ',';
        first_ = false;
    }

    std::string line_;
    bool first_ = true;
};

// Fields from mu on: mu, sigma, d', d(e), d(a) and A(z) with their standard errors, then the
// statistics.
constexpr int EstimateFields = 12;
constexpr int StatisticFields = 5;

} // namespace

std::string CsvHeader(std::string_view program)
{
    return std::string("file,title,model,") + (program == "rating" ? "categories" : "conditions")
        + ",iterations,converged,mu,se_mu,sigma,se_sigma,d_prime,se_d_prime,d_e,se_d_e,d_a,se_d_a,"
          "az,se_az,pearson,likelihood_ratio,df,p_pearson,p_likelihood_ratio,error\n";
}

std::string CsvRow(const FileAnalysis& analysis)
{
    Row row;
    row.Text(analysis.file).Text(analysis.title.value_or(""));
    row.Text(analysis.unequal ? (*analysis.unequal ? "unequal" : "equal") : "");
    if (!analysis.details) {
        row.Empty(3 + EstimateFields + StatisticFields).Text(analysis.message);
        return row.Line();
    }
    const FitDetails& d = *analysis.details;
    row.Integer(d.units).Integer(d.Iterations()).Text(d.Converged() ? "true" : "false");
    if (!d.estimated) {
        row.Empty(EstimateFields + StatisticFields).Text(analysis.message);
        return row.Line();
    }
    row.Estimate(d.mu);
    if (d.unequal) {
        row.Estimate(d.sigma).Empty(2).Estimate(d.dE).Estimate(d.dA);
    } else {
        // sigma is fixed at 1 and d(e) = d(a) = d' under the equal-variance model.
        row.Value(1.0).Empty(1).Estimate(d.mu).Empty(4);
    }
    row.Estimate(d.az);
    const GoodnessOfFitDetail& fit = d.goodnessOfFit;
    row.Value(fit.pearson).Value(fit.likelihoodRatio).Integer(fit.degreesOfFreedom);
    row.Value(fit.pearsonP).Value(fit.likelihoodRatioP);
    row.Text(analysis.message);
    return row.Line();
}
