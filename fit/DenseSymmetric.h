#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

// Small dense symmetric systems of the rating models' fit, row by row: the Cholesky factor
// (false when the matrix is not positive definite), solving with it, the inverse, and the
// gradient and Hessian of a function by central differences.

bool Cholesky(std::vector<double>& a, std::size_t n);
std::vector<double> CholeskySolve(const std::vector<double>& l, std::size_t n,
                                  std::vector<double> b);
bool InvertSymmetric(std::vector<double> a, std::size_t n, std::vector<double>& inverse);

// The gradient and Hessian of f at u by central differences.
template <typename F>
void Derivatives(F& f, const std::vector<double>& u, double f0, std::vector<double>& g,
                 std::vector<double>& h)
{
    const std::size_t n = u.size();
    g.assign(n, 0);
    h.assign(n * n, 0);
    std::vector<double> step(n);
    for (std::size_t i = 0; i < n; ++i)
        step[i] = 1e-4 * (1 + std::fabs(u[i]));
    std::vector<double> x = u;
    std::vector<double> plus(n), minus(n);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = u[i] + step[i];
        plus[i] = f(x);
        x[i] = u[i] - step[i];
        minus[i] = f(x);
        x[i] = u[i];
        g[i] = (plus[i] - minus[i]) / (2 * step[i]);
        h[i * n + i] = (plus[i] - 2 * f0 + minus[i]) / (step[i] * step[i]);
    }
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            x[i] = u[i] + step[i];
            x[j] = u[j] + step[j];
            const double pp = f(x);
            x[j] = u[j] - step[j];
            const double pm = f(x);
            x[i] = u[i] - step[i];
            const double mm = f(x);
            x[j] = u[j] + step[j];
            const double mp = f(x);
            x[i] = u[i];
            x[j] = u[j];
            h[i * n + j] = h[j * n + i] = (pp - pm - mp + mm) / (4 * step[i] * step[j]);
        }
    }
}

