/*
 * Writes the shared sections of a fit report to an OutputLog and sums two goodness-of-fit
 * statistics. The print functions keep no state, so the caller decides their order. GoodnessOfFit
 * does carry state: its sums grow with AddCell, so the cells go in before Print or the getters are
 * read.
 */
#include "fit/FitReport.h"

#include "base/CheckedMath.h"
#include "fit/DerivedEstimates.h"

// The sign carries the outcome and the magnitude the iterations: 12 prints success after 12, -50 a
// failure after 50. Zero takes the warning branch.
void PrintConvergence(int result, OutputLog& log)
{
    if (result > 0) {
        log.AddOutputFormat("Convergence achieved in %d iterations", { result });
        return;
    }
    log.AddOutputLine("***  WARNING  ***");
    log.AddOutputFormat("Convergence failed after %d iterations", { -result });
    log.AddOutputLine("Results below should not be trusted");
    log.AddOutputLine("Check whether data have been entered correctly");
}

void PrintEstimates(bool unequal, double mu, double sigma, OutputLog& log)
{
    log.AddBlankLine();
    log.AddOutputLine("Estimated parameters of signal detection model");
    const double z = ReportAreaZ(mu, sigma);
    if (unequal) {
        log.AddOutputFormat("      Delta M%8.3f", { mu });
        log.AddOutputFormat("      Sigma s%8.3f", { sigma });
        log.AddOutputFormat("         d(e)%8.3f", { ReportDE(mu, sigma) });
        log.AddOutputFormat("         d(a)%8.3f", { ReportDA(z) });
    } else {
        log.AddOutputFormat("           d'%8.3f", { mu });
    }
    log.AddOutputFormat("ROC area A(z)%8.3f", { ReportAz(z) });
    // From z(H) = (mu - c) / sigma and z(F) = -c: mu 1.5 and sigma 1.25 give intercept 1.2 and
    // slope 0.8.
    log.AddOutputFormat("Operating characteristic in Gaussian space: z(H) = %.3f + %.3fz(F)",
                        { CheckedDivide(mu, sigma), CheckedDivide(1, sigma) });
}

void PrintCriteria(std::span<const double> criteria, double mu, double sigma, OutputLog& log)
{
    log.AddOutputLine("Criteria and log likelihood ratio at criteria");
    for (std::size_t j = 0; j < criteria.size(); ++j) {
        const double c = criteria[j];
        const double d = CheckedDivide(mu - c, sigma);
        const double q = CheckedStore(d * d);
        // With c = 1, mu = 2 and sigma = 1, d and q are 1 and the ratio is 0: the criterion lies
        // midway between the means.
        const double ratio = CheckedStore((c * c - q) * 0.5 - CheckedLn(sigma));
        log.AddOutputFormat("%4d %8.3f %8.3f", { static_cast<int>(j + 1), c, ratio });
    }
}

void GoodnessOfFit::AddCell(double observed, double expected)
{
    const double diff = observed - expected;
    pearson_ = CheckedStore(pearson_ + CheckedDivide(CheckedStore(diff * diff), expected));
    // The guard keeps a zero count away from the logarithm. Observed 12 against expected 10 adds
    // 0.4 to pearson_ and 12 ln 1.2 = 2.188 to g_.
    if (observed != 0)
        g_ = CheckedStore(g_ + observed * CheckedLn(CheckedDivide(observed, expected)));
}

double GoodnessOfFit::LikelihoodRatio() const
{
    return CheckedStore(2 * g_);
}

void GoodnessOfFit::Print(int degreesOfFreedom, OutputLog& log) const
{
    log.AddOutputFormat("             Pearson: %9.3f", { pearson_ });
    log.AddOutputFormat("    Likelihood ratio: %9.3f", { LikelihoodRatio() });
    log.AddOutputFormat("  Degrees of freedom: %5d", { degreesOfFreedom });
}
