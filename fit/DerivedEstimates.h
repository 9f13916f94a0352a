#pragma once

// The estimates derived from the Gaussian model, noise N(0, 1) and signal N(mu, sigma^2), or
// equally from its operating characteristic in Gaussian coordinates z(H) = a + b z(F) with
// a = mu / sigma and b = 1 / sigma:
//
//   d(e) = 2 mu / (1 + sigma) = 2 a / (1 + b)
//   d(a) = sqrt(2) mu / sqrt(1 + sigma^2) = sqrt(2) a / sqrt(1 + b^2)
//   A(z) = Phi(d(a) / sqrt(2)) = Phi(z),  z = mu / sqrt(1 + sigma^2)
//
// Under the equal-variance model (sigma = b = 1) d(e) and d(a) are d' = mu.
//
// Two families, each written once. The report's (with "Report" in the name) run through the
// checked arithmetic and the report's normal function, in the order and with the constants the
// report has always used, since every digit it prints comes from them. The precise ones serve
// the likelihood work (its maximum, the corrected tables, the models of a rating table); they
// differ from the report's in the last bits, so the two are not interchangeable.

// --- As the report computes them.

// z = mu / sqrt(sigma^2 + 1), that is d(a) / sqrt(2): mu in units of the root mean square of
// the two standard deviations. The report forms it before it prints anything, so that a failure
// in it stops the section before its first line.
double ReportAreaZ(double mu, double sigma);

// d(e) = 2 mu / (sigma + 1).
double ReportDE(double mu, double sigma);

// d(a) = sqrt(2) z, from the z above.
double ReportDA(double z);

// A(z) = Phi(z), from the z above.
double ReportAz(double z);

// --- To full precision.

// d(e) = 2 a / (1 + b) of the line z(H) = a + b z(F).
double PreciseDE(double a, double b);

// d(a) = sqrt(2) a / sqrt(1 + b^2) of the line; the same form gives it from the signal's
// distribution, PreciseDA(mu, sigma) = sqrt(2) mu / sqrt(1 + sigma^2).
double PreciseDA(double a, double b);

// A(z) = Phi(d(a) / sqrt(2)) from d(a); with d' for d(a), the area under the equal-variance curve.
double PreciseAzFromDA(double dA);

// A(z) = Phi(mu / sqrt(1 + sigma^2)) straight from the signal's distribution (the models of a
// rating table), without forming d(a) first.
double PreciseAz(double mu, double sigma);

// --- Gradients with respect to the line's intercept a and slope b, for the delta method.

struct LineGradient {
    double a = 0, b = 0;
};

// mu = a / b.
LineGradient MuGradient(double a, double b);

// sigma = 1 / b.
LineGradient SigmaGradient(double b);

// d(e) = 2 a / (1 + b).
LineGradient DEGradient(double a, double b);

// d(a) = sqrt(2) a / sqrt(1 + b^2).
LineGradient DAGradient(double a, double b);

// z = a / sqrt(1 + b^2), the argument of A(z) = Phi(z).
LineGradient AreaZGradient(double a, double b);

// z = a / sqrt(2) under the equal-variance model, where b is fixed at 1.
LineGradient EqualAreaZGradient();
