#include "fit/ReportedQuantities.h"

namespace {

// The likelihood's figures need a search from estimates that lie inside the model.
const LikelihoodDetail* Likelihood(const FitDetails& d)
{
    return d.estimated && d.likelihood.Known() ? &d.likelihood : nullptr;
}

std::optional<double> Of(const LikelihoodDetail* l, double LikelihoodDetail::*member)
{
    return l ? std::optional<double>(l->*member) : std::nullopt;
}

const EqualVarianceTest* Test(const FitDetails& d)
{
    return d.estimated && d.equalVariance ? &*d.equalVariance : nullptr;
}

const EstimateDetail& Mu(const FitDetails& d)
{
    return d.mu;
}
const EstimateDetail& Sigma(const FitDetails& d)
{
    return d.sigma;
}
const EstimateDetail& DE(const FitDetails& d)
{
    return d.dE;
}
const EstimateDetail& DA(const FitDetails& d)
{
    return d.dA;
}
const EstimateDetail& Az(const FitDetails& d)
{
    return d.az;
}
const EstimateDetail& Intercept(const FitDetails& d)
{
    return d.intercept;
}
const EstimateDetail& Slope(const FitDetails& d)
{
    return d.slope;
}

std::optional<double> MuAtMaximum(const LikelihoodDetail& l)
{
    return l.mu;
}
std::optional<double> SigmaAtMaximum(const LikelihoodDetail& l)
{
    return l.sigma;
}
std::optional<double> DEAtMaximum(const LikelihoodDetail& l)
{
    return l.dE;
}
std::optional<double> DAAtMaximum(const LikelihoodDetail& l)
{
    return l.dA;
}
std::optional<double> AzAtMaximum(const LikelihoodDetail& l)
{
    return l.az;
}
std::optional<double> NotAtMaximum(const LikelihoodDetail&)
{
    return std::nullopt;
}

// label, key, profiled, equal model, unequal model, exported under both, estimate, at maximum
constexpr EstimateEntry Estimates[] = {
    { "Delta M", "mu", true, false, true, true, Mu, MuAtMaximum },
    { "Sigma s", "sigma", true, false, true, true, Sigma, SigmaAtMaximum },
    { "d'", "d_prime", true, true, false, false, Mu, MuAtMaximum },
    { "d(e)", "d_e", true, false, true, false, DE, DEAtMaximum },
    { "d(a)", "d_a", true, false, true, false, DA, DAAtMaximum },
    { "ROC area A(z)", "az", true, true, true, false, Az, AzAtMaximum },
    { "ROC intercept", "intercept", false, true, true, false, Intercept, NotAtMaximum },
    { "ROC slope", "slope", false, true, true, false, Slope, NotAtMaximum },
};

constexpr StatisticEntry Statistics[] = {
    { "Log-likelihood", "log_likelihood", 3, false,
      [](const FitDetails& d) { return Of(Likelihood(d), &LikelihoodDetail::logLikelihood); } },
    { "Free parameters", "parameters", 0, true,
      [](const FitDetails& d) {
          const LikelihoodDetail* l = Likelihood(d);
          return l ? std::optional<double>(l->parameters) : std::nullopt;
      } },
    { "Trials", "trials", 0, true,
      [](const FitDetails& d) { return Of(Likelihood(d), &LikelihoodDetail::trials); } },
    { "AIC", "aic", 3, false,
      [](const FitDetails& d) { return Of(Likelihood(d), &LikelihoodDetail::aic); } },
    { "BIC", "bic", 3, false,
      [](const FitDetails& d) { return Of(Likelihood(d), &LikelihoodDetail::bic); } },
    { "Pearson", "pearson", 3, false,
      [](const FitDetails& d) {
          return d.estimated ? std::optional<double>(d.goodnessOfFit.pearson) : std::nullopt;
      } },
    { "Likelihood ratio", "likelihood_ratio", 3, false,
      [](const FitDetails& d) {
          return d.estimated ? std::optional<double>(d.goodnessOfFit.likelihoodRatio)
                             : std::nullopt;
      } },
    { "Degrees of freedom", "df", 0, true,
      [](const FitDetails& d) {
          return d.estimated ? std::optional<double>(d.goodnessOfFit.degreesOfFreedom)
                             : std::nullopt;
      } },
    { "p (Pearson)", "p_pearson", 4, false,
      [](const FitDetails& d) { return d.estimated ? d.goodnessOfFit.pearsonP : std::nullopt; } },
    { "p (likelihood ratio)", "p_likelihood_ratio", 4, false,
      [](const FitDetails& d) {
          return d.estimated ? d.goodnessOfFit.likelihoodRatioP : std::nullopt;
      } },
    { "Equal variance statistic", "equal_variance_statistic", 3, false,
      [](const FitDetails& d) {
          const EqualVarianceTest* t = Test(d);
          return t ? std::optional<double>(t->statistic) : std::nullopt;
      } },
    { "Equal variance p", "equal_variance_p", 4, false,
      [](const FitDetails& d) {
          const EqualVarianceTest* t = Test(d);
          return t ? t->pValue : std::nullopt;
      } },
};

} // namespace

std::span<const EstimateEntry> EstimateEntries()
{
    return Estimates;
}

std::span<const StatisticEntry> StatisticEntries()
{
    return Statistics;
}
