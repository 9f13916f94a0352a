/*
 * Solves small symmetric positive definite systems by factoring the matrix into a lower triangle
 * times its transpose. Cholesky must succeed before its result goes to CholeskySolve, the order
 * InvertSymmetric follows.
 */
#include "fit/DenseSymmetric.h"

bool Cholesky(std::vector<double>& a, std::size_t n)
{
    for (std::size_t j = 0; j < n; ++j) {
        double d = a[j * n + j];
        for (std::size_t k = 0; k < j; ++k)
            d -= a[j * n + k] * a[j * n + k];
        // Written as !(d > 0) so that NaN fails too; by then a may be partly overwritten.
        if (!(d > 0) || !std::isfinite(d))
            return false;
        d = std::sqrt(d);
        // The factor replaces the lower triangle, while entries above the diagonal keep their old
        // values. Rows (4, 2) and (2, 5) give 2, then 1 and 2.
        a[j * n + j] = d;
        for (std::size_t i = j + 1; i < n; ++i) {
            double s = a[i * n + j];
            for (std::size_t k = 0; k < j; ++k)
                s -= a[i * n + k] * a[j * n + k];
            a[i * n + j] = s / d;
        }
    }
    return true;
}

std::vector<double> CholeskySolve(const std::vector<double>& l, std::size_t n,
                                  std::vector<double> b)
{
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t k = 0; k < i; ++k)
            b[i] -= l[i * n + k] * b[k];
        b[i] /= l[i * n + i];
    }
    // The transpose is read from the same lower triangle, from the last unknown up.
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t k = i + 1; k < n; ++k)
            b[i] -= l[k * n + i] * b[k];
        b[i] /= l[i * n + i];
    }
    return b;
}

bool InvertSymmetric(std::vector<double> a, std::size_t n, std::vector<double>& inverse)
{
    // The factor overwrites this function's own copy of a; on failure inverse is left untouched.
    if (!Cholesky(a, n))
        return false;
    inverse.assign(n * n, 0);
    for (std::size_t j = 0; j < n; ++j) {
        std::vector<double> e(n, 0);
        e[j] = 1;
        const std::vector<double> x = CholeskySolve(a, n, e);
        for (std::size_t i = 0; i < n; ++i)
            inverse[i * n + j] = x[i];
    }
    return true;
}

