#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

// Expected information and score of the parameters (c_1..c_m, a[, b]) of a Gaussian
// signal-detection fit, stored by blocks. Every cell probability of either program involves at
// most two neighbouring criteria (a rating category lies between two; a yes/no cell of a
// condition depends on its one criterion), so the criteria block is tridiagonal (diagonal for
// conditions), bordered by the columns of a and, under the unequal-variance model, b. Systems in
// it are solved in time linear in the number of criteria.
class ScoringSystem {
public:
    // criteria: m; border: 0 (the line held fixed), 1 (a) or 2 (a and b).
    ScoringSystem(int criteria, int border);

    // The same system for another number of criteria or border, its vectors reused.
    void Shape(int criteria, int border);

    void Reset();

    // Adds the contribution of one cell: count/P times its gradient to the score and
    // total/P times the outer product of its gradient to the information. The gradient has
    // the entries dLo at criterion lo and dHi at criterion hi (each when it is one of
    // 0..m-1; pass -1 or m for a cell without that criterion) and da, db for a and b.
    void AddCell(double scoreWeight, double infoWeight, std::ptrdiff_t lo, double dLo,
                 std::ptrdiff_t hi, double dHi, double da, double db);

    // Additions of second derivatives that are not outer products of a cell's gradient (the
    // observed information of Newton's method): to the entry of criterion i and border
    // parameter q, and to the diagonal entry of border parameter q.
    void AddToCross(std::ptrdiff_t i, int q, double value)
    {
        cross_[static_cast<std::size_t>(i) * p_ + static_cast<std::size_t>(q)] += value;
    }
    void AddToBorderDiagonal(int q, double value)
    {
        corner_[static_cast<std::size_t>(q) * 3] += value;
    }

    // Solves I * delta = g for the scoring step. False when the matrix is not positive definite
    // (or not finite).
    bool Solve(std::vector<double>& deltaC, std::array<double, 2>& deltaAb);

    // Solves I * x = r for another right-hand side (rc for the criteria, rab for the border).
    bool SolveFor(std::span<const double> rc, const std::array<double, 2>& rab,
                  std::vector<double>& xC, std::array<double, 2>& xAb);

    int Parameters() const { return static_cast<int>(m_ + p_); }

    // The information as a dense symmetric matrix, row by row in the order c_1..c_m, a[, b].
    std::vector<double> Dense() const;

    // Its inverse in the same layout, one column solved at a time (time proportional to
    // m * (m + 2)); false, with the inverse cleared, when the information is not positive
    // definite.
    bool Inverse(std::vector<double>& inverse);

private:
    std::size_t m_ = 0, p_ = 0;
    std::vector<double> diag_, off_, cross_, gc_, pivot_, solved_;
    std::array<double, 4> corner_ {};
    std::array<double, 2> gab_ {};
};
