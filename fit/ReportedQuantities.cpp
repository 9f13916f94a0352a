/*
 * Feeds every report of a fit from two constant tables whose rows pair labels and keys with a
 * plain function pointer. A caller walks EstimateEntries or StatisticEntries and calls each row's
 * getter on the same FitDetails; the getters keep no state and read only their argument. A
 * statistic's getter answers nullopt where the fit lacks the figure, so the caller needs no rules
 * of its own about which figures exist. A test statistic and its p-value are separate rows, tied
 * by pKey and jsonKey within one group.
 */
#include "fit/ReportedQuantities.h"

namespace {

// The likelihood's figures need a search from estimates that lie inside the model.
const LikelihoodDetail* Likelihood(const FitDetails& d)
{
    // The pointer leads into d, so it must not outlive it. Null carries both reasons for having no
    // figures, which Of and Parameters then turn into nullopt.
    return d.estimated && d.likelihood.Known() ? &d.likelihood : nullptr;
}

std::optional<double> Of(const LikelihoodDetail* l, double LikelihoodDetail::*member)
{
    // The explicit optional is needed: a bare double and nullopt have no common type for the
    // conditional.
    return l ? std::optional<double>(l->*member) : std::nullopt;
}

const EqualVarianceTest* Test(const FitDetails& d)
{
    // The address of the value held inside d, valid no longer than d itself.
    return d.estimated && d.equalVariance ? &*d.equalVariance : nullptr;
}

// This getter and the six after it return references into d without looking at d.estimated, so
// that check stays with the caller.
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

// The functions for the maximum take the LikelihoodDetail itself and do not ask whether it is
// known; the caller settles that first.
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
// A function that returns nothing, rather than a null pointer in the table, lets a caller call
// atMaximum on every row untested.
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

using G = StatisticGroup;

std::optional<double> LogLikelihood(const FitDetails& d)
{
    return Of(Likelihood(d), &LikelihoodDetail::logLikelihood);
}
std::optional<double> Parameters(const FitDetails& d)
{
    // Written out because Of takes only pointers to double members; the count is converted to
    // double here.
    const LikelihoodDetail* l = Likelihood(d);
    return l ? std::optional<double>(l->parameters) : std::nullopt;
}
std::optional<double> Trials(const FitDetails& d)
{
    return Of(Likelihood(d), &LikelihoodDetail::trials);
}
std::optional<double> Aic(const FitDetails& d)
{
    return Of(Likelihood(d), &LikelihoodDetail::aic);
}
std::optional<double> Bic(const FitDetails& d)
{
    return Of(Likelihood(d), &LikelihoodDetail::bic);
}

// The goodness of fit hangs on d.estimated alone, so these figures can be present where Likelihood
// gives null.
std::optional<double> Pearson(const FitDetails& d)
{
    return d.estimated ? std::optional<double>(d.goodnessOfFit.pearson) : std::nullopt;
}
std::optional<double> LikelihoodRatio(const FitDetails& d)
{
    return d.estimated ? std::optional<double>(d.goodnessOfFit.likelihoodRatio) : std::nullopt;
}
std::optional<double> DegreesOfFreedom(const FitDetails& d)
{
    return d.estimated ? std::optional<double>(d.goodnessOfFit.degreesOfFreedom) : std::nullopt;
}
// The p-value is itself optional and is passed on as it stands: it can be missing although its
// statistic is there.
std::optional<double> PearsonP(const FitDetails& d)
{
    return d.estimated ? d.goodnessOfFit.pearsonP : std::nullopt;
}
std::optional<double> LikelihoodRatioP(const FitDetails& d)
{
    return d.estimated ? d.goodnessOfFit.likelihoodRatioP : std::nullopt;
}

std::optional<double> EqualModelRatio(const FitDetails& d)
{
    const EqualVarianceTest* t = Test(d);
    return t ? std::optional<double>(t->equalLikelihoodRatio) : std::nullopt;
}
std::optional<double> UnequalModelRatio(const FitDetails& d)
{
    const EqualVarianceTest* t = Test(d);
    return t ? std::optional<double>(t->unequalLikelihoodRatio) : std::nullopt;
}
std::optional<double> EqualVarianceStatistic(const FitDetails& d)
{
    const EqualVarianceTest* t = Test(d);
    return t ? std::optional<double>(t->statistic) : std::nullopt;
}
std::optional<double> EqualVarianceDf(const FitDetails& d)
{
    // One degree of freedom, as the models differ by one parameter, sigma. Going through Test
    // keeps the 1 from appearing without a test beside it.
    return Test(d) ? std::optional<double>(1) : std::nullopt;
}
std::optional<double> EqualVarianceP(const FitDetails& d)
{
    const EqualVarianceTest* t = Test(d);
    return t ? t->pValue : std::nullopt;
}

// The estimates of a corrected table with a finite maximum; sigma only under unequal variance.
template <std::optional<CorrectedFit> CorrectedFits::*Fit, double CorrectedFit::*Value>
std::optional<double> Corrected(const FitDetails& d)
{
    // Correction and figure are template arguments, so each pair becomes a function of its own
    // whose address fits StatisticEntry::get, which could not carry captured values.
    const std::optional<CorrectedFit>& fit = d.likelihood.corrections.*Fit;
    // The empty optional must be ruled out before fit->finite is read. Only the sigma rows depend
    // on d.unequal: for a finite fit under equal variance, Corrected<&C::halfCount, &F::mu> gives
    // its value and the sigma row gives nothing.
    if (!fit || !fit->finite || (Value == &CorrectedFit::sigma && !d.unequal))
        return std::nullopt;
    return (*fit).*Value;
}

using C = CorrectedFits;
using F = CorrectedFit;

// label, CSV key, group, JSON key, p-value's key, decimals, integer, value
constexpr StatisticEntry Statistics[] = {
    { "Log-likelihood", "log_likelihood", G::Likelihood, "log_likelihood", "", 3, false,
      LogLikelihood },
    { "Free parameters", "parameters", G::Likelihood, "parameters", "", 0, true, Parameters },
    { "Trials", "trials", G::Likelihood, "trials", "", 0, true, Trials },
    { "AIC", "aic", G::Likelihood, "aic", "", 3, false, Aic },
    { "BIC", "bic", G::Likelihood, "bic", "", 3, false, Bic },
    { "Pearson", "pearson", G::GoodnessOfFit, "pearson", "p_pearson", 3, false, Pearson },
    { "Likelihood ratio", "likelihood_ratio", G::GoodnessOfFit, "likelihood_ratio",
      "p_likelihood_ratio", 3, false, LikelihoodRatio },
    { "Degrees of freedom", "df", G::GoodnessOfFit, "degrees_of_freedom", "", 0, true,
      DegreesOfFreedom },
    { "p (Pearson)", "p_pearson", G::GoodnessOfFit, "p_pearson", "", 4, false, PearsonP },
    { "p (likelihood ratio)", "p_likelihood_ratio", G::GoodnessOfFit, "p_likelihood_ratio", "", 4,
      false, LikelihoodRatioP },
    { "Likelihood ratio, equal variance", "", G::EqualVarianceTest, "likelihood_ratio_equal", "", 3,
      false, EqualModelRatio },
    { "Likelihood ratio, unequal variance", "", G::EqualVarianceTest, "likelihood_ratio_unequal",
      "", 3, false, UnequalModelRatio },
    { "Difference", "equal_variance_statistic", G::EqualVarianceTest, "statistic", "p_value", 3,
      false, EqualVarianceStatistic },
    { "", "", G::EqualVarianceTest, "degrees_of_freedom", "", 0, true, EqualVarianceDf },
    { "p (equal variance)", "equal_variance_p", G::EqualVarianceTest, "p_value", "", 4, false,
      EqualVarianceP },
    { "Log-linear corrected mu", "log_linear_mu", G::Corrected, "log_linear_mu", "", 3, false,
      Corrected<&C::logLinear, &F::mu> },
    { "Log-linear corrected sigma", "log_linear_sigma", G::Corrected, "log_linear_sigma", "", 3,
      false, Corrected<&C::logLinear, &F::sigma> },
    { "Log-linear corrected d(a)", "log_linear_d_a", G::Corrected, "log_linear_d_a", "", 3, false,
      Corrected<&C::logLinear, &F::dA> },
    { "Log-linear corrected A(z)", "log_linear_az", G::Corrected, "log_linear_az", "", 4, false,
      Corrected<&C::logLinear, &F::az> },
    { "1/(2N) corrected mu", "half_count_mu", G::Corrected, "half_count_mu", "", 3, false,
      Corrected<&C::halfCount, &F::mu> },
    { "1/(2N) corrected sigma", "half_count_sigma", G::Corrected, "half_count_sigma", "", 3, false,
      Corrected<&C::halfCount, &F::sigma> },
    { "1/(2N) corrected d(a)", "half_count_d_a", G::Corrected, "half_count_d_a", "", 3, false,
      Corrected<&C::halfCount, &F::dA> },
    { "1/(2N) corrected A(z)", "half_count_az", G::Corrected, "half_count_az", "", 4, false,
      Corrected<&C::halfCount, &F::az> },
};

} // namespace

// The span views a table of static storage, so it and pointers to its rows stay valid for the
// whole run.
std::span<const EstimateEntry> EstimateEntries()
{
    return Estimates;
}

std::span<const StatisticEntry> StatisticEntries()
{
    return Statistics;
}

// Only jsonKey is compared, not the CSV key: within GoodnessOfFit, "degrees_of_freedom" finds its
// row and "df" gives null. The group is needed because EqualVarianceTest has a
// "degrees_of_freedom" too.
const StatisticEntry* FindStatistic(StatisticGroup group, std::string_view jsonKey)
{
    for (const StatisticEntry& entry : Statistics)
        if (entry.group == group && entry.jsonKey == jsonKey)
            return &entry;
    return nullptr;
}

// Looks for a row of the same group whose pKey names this entry's jsonKey: "p_pearson" is a
// p-value because the Pearson row points to it, while no row points to "aic". Rows with an empty
// pKey match nothing as long as every row has a jsonKey, so a new row needs one.
bool IsPValue(const StatisticEntry& entry)
{
    for (const StatisticEntry& other : Statistics)
        if (other.group == entry.group && other.pKey == entry.jsonKey)
            return true;
    return false;
}
