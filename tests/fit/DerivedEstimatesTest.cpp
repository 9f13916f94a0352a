#include "fit/DerivedEstimates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

// Signals N(mu, sigma^2) from a weak one to one far out, narrower and wider than the noise.
struct Signal {
    const char* name;
    double mu, sigma;
};
const Signal kSignals[] = {
    { "equal variance", 1.2, 1.0 },   { "wider signal", 1.5, 1.4 },
    { "narrower signal", 0.8, 0.6 },  { "below the noise", -0.7, 1.3 },
    { "far out and wide", 3.2, 2.4 },
};

// The report's normal function is Abramowitz & Stegun 26.2.17, |error| < 7.5e-8; its sqrt(2)
// has 16 digits. Everything else agrees to rounding.
constexpr double ReportAreaError = 7.5e-8;
constexpr double Rounding = 1e-13;

TEST(DerivedEstimates, TheReportAndThePreciseFormsAgree)
{
    for (const auto& s : kSignals) {
        SCOPED_TRACE(s.name);
        const double a = s.mu / s.sigma, b = 1 / s.sigma;
        const double z = ReportAreaZ(s.mu, s.sigma);
        EXPECT_NEAR(ReportDE(s.mu, s.sigma), PreciseDE(a, b), Rounding);
        EXPECT_NEAR(ReportDA(z), PreciseDA(a, b), Rounding);
        // d(a) has the same form in (mu, sigma) as in the line's (a, b).
        EXPECT_NEAR(PreciseDA(s.mu, s.sigma), PreciseDA(a, b), Rounding);
        EXPECT_NEAR(PreciseAz(s.mu, s.sigma), PreciseAzFromDA(PreciseDA(a, b)), Rounding);
        EXPECT_NEAR(ReportAz(z), PreciseAz(s.mu, s.sigma), ReportAreaError);
    }
    // Under equal variance d(e) and d(a) are d' = mu.
    EXPECT_NEAR(PreciseDE(1.2, 1), 1.2, Rounding);
    EXPECT_NEAR(PreciseDA(1.2, 1), 1.2, Rounding);
}

// Each gradient against central differences of its estimate in (a, b).
TEST(DerivedEstimates, GradientsMatchDifferences)
{
    struct Case {
        const char* name;
        std::function<double(double, double)> f;
        std::function<LineGradient(double, double)> gradient;
    };
    const Case cases[] = {
        { "mu", [](double a, double b) { return a / b; }, MuGradient },
        { "sigma", [](double, double b) { return 1 / b; },
          [](double, double b) { return SigmaGradient(b); } },
        { "d(e)", PreciseDE, DEGradient },
        { "d(a)", PreciseDA, DAGradient },
        { "z of A(z)", [](double a, double b) { return a / std::sqrt(1 + b * b); }, AreaZGradient },
    };
    const double h = 1e-6;
    for (const auto& c : cases)
        for (const auto& s : kSignals) {
            SCOPED_TRACE(std::string(c.name) + ", " + s.name);
            const double a = s.mu / s.sigma, b = 1 / s.sigma;
            const LineGradient g = c.gradient(a, b);
            EXPECT_NEAR(g.a, (c.f(a + h, b) - c.f(a - h, b)) / (2 * h), 1e-7);
            EXPECT_NEAR(g.b, (c.f(a, b + h) - c.f(a, b - h)) / (2 * h), 1e-7);
        }
    // With b fixed at 1, z = a / sqrt(2) moves with a alone.
    EXPECT_NEAR(EqualAreaZGradient().a, 1 / std::sqrt(2.0), Rounding);
    EXPECT_EQ(EqualAreaZGradient().b, 0);
}

} // namespace
