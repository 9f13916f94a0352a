/*
 * Gathers and solves a symmetric linear system made of a tridiagonal block for the criteria, each
 * coupled only to its neighbours, and a border of up to two parameters coupled to all of them.
 * Shape sets the sizes, Reset clears the sums, AddCell adds one cell at a time, and Solve, Inverse
 * and Dense then read the sums. SolveFor leaves the sums as they are but works in pivot_ and
 * solved_, so solves may follow one another but must not overlap on one object.
 */
#include "fit/ScoringSystem.h"

#include <algorithm>
#include <cmath>

ScoringSystem::ScoringSystem(int criteria, int border)
{
    Shape(criteria, border);
}

// The border must be 0, 1 or 2, since corner_ and gab_ have room for two parameters only.
void ScoringSystem::Shape(int criteria, int border)
{
    m_ = static_cast<std::size_t>(criteria);
    p_ = static_cast<std::size_t>(border);
    diag_.assign(m_, 0.0);
    off_.assign(m_, 0.0);
    cross_.assign(m_ * p_, 0.0);
    gc_.assign(m_, 0.0);
    pivot_.assign(m_, 0.0);
    solved_.assign(m_ * (p_ + 1), 0.0);
    corner_ = {};
    gab_ = {};
}

// Sizes stay as they are. The work arrays pivot_ and solved_ need no clearing because SolveFor
// writes each element before reading it.
void ScoringSystem::Reset()
{
    std::fill(diag_.begin(), diag_.end(), 0.0);
    std::fill(off_.begin(), off_.end(), 0.0);
    std::fill(cross_.begin(), cross_.end(), 0.0);
    std::fill(gc_.begin(), gc_.end(), 0.0);
    corner_ = {};
    gab_ = {};
}

void ScoringSystem::AddCell(double scoreWeight, double infoWeight, std::ptrdiff_t lo, double dLo,
                            std::ptrdiff_t hi, double dHi, double da, double db)
{
    const std::array<double, 2> border { da, db };
    auto addCriterion = [&](std::ptrdiff_t j, double d) {
        // An outermost cell has a criterion on one side only; its index of -1 or m_ on the other
        // side adds nothing.
        if (j < 0 || static_cast<std::size_t>(j) >= m_)
            return;
        const auto i = static_cast<std::size_t>(j);
        gc_[i] += scoreWeight * d;
        diag_[i] += infoWeight * d * d;
        for (std::size_t q = 0; q < p_; ++q)
            cross_[i * p_ + q] += infoWeight * d * border[q];
    };
    addCriterion(lo, dLo);
    addCriterion(hi, dHi);
    // off_[lo] couples criterion lo with lo + 1, so hi must be lo + 1. With infoWeight 2, dLo -1
    // and dHi 3, the diagonal gains 2 and 18 and off_[lo] gains -6.
    if (lo >= 0 && static_cast<std::size_t>(hi) < m_)
        off_[static_cast<std::size_t>(lo)] += infoWeight * dLo * dHi;
    for (std::size_t q = 0; q < p_; ++q) {
        gab_[q] += scoreWeight * border[q];
        // Rows of corner_ are two apart even when the border has one parameter.
        for (std::size_t r = 0; r < p_; ++r)
            corner_[q * 2 + r] += infoWeight * border[q] * border[r];
    }
}

bool ScoringSystem::Solve(std::vector<double>& deltaC, std::array<double, 2>& deltaAb)
{
    return SolveFor(gc_, gab_, deltaC, deltaAb);
}

bool ScoringSystem::SolveFor(std::span<const double> rc, const std::array<double, 2>& rab,
                             std::vector<double>& xC, std::array<double, 2>& xAb)
{
    // Right-hand sides: column 0 the one given for the criteria, columns 1..p the border.
    const std::size_t w = p_ + 1;
    for (std::size_t i = 0; i < m_; ++i) {
        solved_[i * w] = rc[i];
        for (std::size_t q = 0; q < p_; ++q)
            solved_[i * w + 1 + q] = cross_[i * p_ + q];
    }
    // Tridiagonal elimination forwards, then back substitution.
    for (std::size_t i = 0; i < m_; ++i) {
        double pivot = diag_[i];
        if (i > 0) {
            // Example: diagonal 4 and 5 with 2 beside it give l = 0.5 and a second pivot of 5 -
            // 0.5 * 2 = 4.
            const double l = off_[i - 1] / pivot_[i - 1];
            pivot -= l * off_[i - 1];
            for (std::size_t q = 0; q < w; ++q)
                solved_[i * w + q] -= l * solved_[(i - 1) * w + q];
        }
        // A pivot that is not positive means the block is not positive definite; the negated test
        // catches NaN as well. xC is still untouched at this point.
        if (!(pivot > 0) || !std::isfinite(pivot))
            return false;
        pivot_[i] = pivot;
    }
    for (std::size_t i = m_; i-- > 0;) {
        for (std::size_t q = 0; q < w; ++q) {
            double v = solved_[i * w + q];
            if (i + 1 < m_)
                v -= off_[i] * solved_[(i + 1) * w + q];
            solved_[i * w + q] = v / pivot_[i];
        }
    }
    // Schur complement of the criteria block: (C - B'T^-1 B) x_ab = r_ab - B'T^-1 r_c.
    std::array<double, 4> s = corner_;
    std::array<double, 2> r = rab;
    for (std::size_t i = 0; i < m_; ++i) {
        for (std::size_t q = 0; q < p_; ++q) {
            const double bq = cross_[i * p_ + q];
            r[q] -= bq * solved_[i * w];
            for (std::size_t t = 0; t < p_; ++t)
                s[q * 2 + t] -= bq * solved_[i * w + 1 + t];
        }
    }
    xAb = { 0, 0 };
    if (p_ == 0) {
        // No border: the criteria alone (a profile with the line held fixed).
    } else if (p_ == 1) {
        if (!(s[0] > 0) || !std::isfinite(s[0]))
            return false;
        xAb[0] = r[0] / s[0];
    } else {
        // For a symmetric 2 by 2 matrix, a positive first element and a positive determinant
        // together mean positive definite; Cramer's rule then gives both unknowns.
        const double det = s[0] * s[3] - s[1] * s[2];
        if (!(s[0] > 0) || !(det > 0) || !std::isfinite(det))
            return false;
        xAb[0] = (r[0] * s[3] - r[1] * s[1]) / det;
        xAb[1] = (r[1] * s[0] - r[0] * s[2]) / det;
    }
    // The criteria follow from the border: T^-1 r_c - T^-1 B x_ab, with both products already in
    // solved_. xC is not resized, so it must come with m_ elements.
    for (std::size_t i = 0; i < m_; ++i) {
        double v = solved_[i * w];
        for (std::size_t q = 0; q < p_; ++q)
            v -= solved_[i * w + 1 + q] * xAb[q];
        xC[i] = v;
    }
    return std::isfinite(xAb[0]) && std::isfinite(xAb[1])
           && std::all_of(xC.begin(), xC.end(), [](double x) { return std::isfinite(x); });
}

// Row by row, criteria first and border last. With two criteria and one border parameter,
// cross_[0] lands at 2 and, mirrored, at 6.
std::vector<double> ScoringSystem::Dense() const
{
    const std::size_t n = m_ + p_;
    std::vector<double> dense(n * n);
    for (std::size_t i = 0; i < m_; ++i) {
        dense[i * n + i] = diag_[i];
        if (i + 1 < m_) {
            dense[i * n + i + 1] = off_[i];
            dense[(i + 1) * n + i] = off_[i];
        }
        for (std::size_t q = 0; q < p_; ++q) {
            dense[i * n + m_ + q] = cross_[i * p_ + q];
            dense[(m_ + q) * n + i] = cross_[i * p_ + q];
        }
    }
    for (std::size_t q = 0; q < p_; ++q)
        for (std::size_t t = 0; t < p_; ++t)
            dense[(m_ + q) * n + m_ + t] = corner_[q * 2 + t];
    return dense;
}

// Solves against each unit vector in turn, and each solution is one column of the inverse. A
// failed solve empties the output, so no partly filled matrix is left.
bool ScoringSystem::Inverse(std::vector<double>& inverse)
{
    const std::size_t n = m_ + p_;
    inverse.assign(n * n, 0.0);
    std::vector<double> rc(m_), xC(m_);
    std::array<double, 2> xAb {};
    for (std::size_t column = 0; column < n; ++column) {
        std::fill(rc.begin(), rc.end(), 0.0);
        std::array<double, 2> rab {};
        if (column < m_)
            rc[column] = 1;
        else
            rab[column - m_] = 1;
        if (!SolveFor(rc, rab, xC, xAb)) {
            inverse.clear();
            return false;
        }
        for (std::size_t i = 0; i < m_; ++i)
            inverse[i * n + column] = xC[i];
        for (std::size_t q = 0; q < p_; ++q)
            inverse[(m_ + q) * n + column] = xAb[q];
    }
    return true;
}
