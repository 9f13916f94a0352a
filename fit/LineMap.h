#pragma once

#include "fit/TableLikelihood.h"

#include <array>
#include <cmath>

// The line (a, b) as a function of the free line parameters t, for the model and the profiled
// quantity, with its derivatives. Under the unequal-variance model t is (a, b) when nothing is
// held; holding mu, d(e) or d(a) leaves t = (b) with a following from it; holding sigma leaves
// t = (a). Under the equal-variance model b = 1 and t is (a), or nothing when a is held. Used by
// the search for a maximum (TableMaximum.cpp).
class LineMap {
public:
    LineMap(bool unequal, Profiled profiled, double value)
        : unequal_(unequal)
        , profiled_(unequal ? profiled
                            : (profiled == Profiled::None ? Profiled::None : Profiled::Mu))
        , value_(value)
    {
    }

    // Whether sigma moves in the search: under unequal variance, unless it is held.
    bool SigmaFree() const { return unequal_ && profiled_ != Profiled::Sigma; }

    int Free() const
    {
        if (profiled_ == Profiled::None)
            return unequal_ ? 2 : 1;
        return unequal_ ? 1 : 0;
    }

    // t of a point (the inverse map).
    std::array<double, 2> FreeOf(const ModelPoint& p) const
    {
        if (profiled_ == Profiled::None)
            return { p.a, p.b };
        if (profiled_ == Profiled::Sigma)
            return { p.a, 0 };
        return { p.b, 0 };
    }

    // Sets a and b of p from t; false when b is not positive.
    bool Apply(const std::array<double, 2>& t, ModelPoint& p) const
    {
        switch (profiled_) {
        case Profiled::None:
            p.a = t[0];
            p.b = unequal_ ? t[1] : 1;
            break;
        case Profiled::Sigma:
            p.a = t[0];
            p.b = 1 / value_;
            break;
        case Profiled::Mu:
            p.b = unequal_ ? t[0] : 1;
            p.a = value_ * p.b;
            break;
        case Profiled::DE:
            p.b = t[0];
            p.a = value_ * (1 + p.b) / 2;
            break;
        case Profiled::DA:
            p.b = t[0];
            p.a = value_ * std::sqrt((1 + p.b * p.b) / 2);
            break;
        }
        return p.b > 0 && std::isfinite(p.a) && std::isfinite(p.b);
    }

    // d(a, b)/dt_i at p: the gradient of a cell in t from its gradient in a and b.
    std::array<double, 2> Border(const ModelPoint& p, double da, double db) const
    {
        switch (profiled_) {
        case Profiled::None:
            return { da, db };
        case Profiled::Sigma:
            return { da, 0 };
        case Profiled::Mu:
            return { unequal_ ? da * value_ + db : 0, 0 };
        case Profiled::DE:
            return { da * value_ / 2 + db, 0 };
        case Profiled::DA:
            return { da * value_ * p.b / (2 * std::sqrt((1 + p.b * p.b) / 2)) + db, 0 };
        }
        return { 0, 0 };
    }

    // d^2 a / dt^2 where a is a curved function of t (only under d(a) held); the scoring step
    // needs it, or it crawls along the curve: the score of a is far from 0 there.
    double Curvature(const ModelPoint& p) const
    {
        if (profiled_ != Profiled::DA)
            return 0;
        const double s = 1 + p.b * p.b;
        return value_ / (std::sqrt(2.0) * s * std::sqrt(s));
    }

private:
    bool unequal_;
    Profiled profiled_;
    double value_;
};
