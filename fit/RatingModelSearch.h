#pragma once

#include "fit/RatingModelFit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

// The search behind FitRatingModel: the free parameters as an unbounded vector, Newton's damped
// steps on the log-likelihood, several starts, and maxima on a bound of the model found there.

// A rate criterion held at its bound lies here: 1 - Phi(-40) is 1 and 1 - Phi(40) is 0 in
// double precision. One found beyond RateNearBound is tried there.
constexpr double RateEnd = 40;
constexpr double RateNearBound = 3;

// The free parameters of a fit as an unbounded vector u: each free model parameter through the
// transform of its range (log above an open bound, logit between closed ones), then c_1 and the
// logarithms of the gaps between neighbouring criteria, which keeps them in order.
class ModelCoordinates {
public:
    // lowEnd and highEnd hold a rate model's first criterion at -RateEnd (guessing rate 1) and
    // its last at +RateEnd (rate 0).
    ModelCoordinates(const RatingModel& model, std::size_t criteria,
                const std::vector<std::pair<std::size_t, double>>& held, bool lowEnd = false,
                bool highEnd = false)
        : model_(model)
        , criteria_(criteria)
        , held_(model.parameters.size(), std::nullopt)
        , lowEnd_(lowEnd && criteria > 0)
        , highEnd_(highEnd && criteria > (lowEnd_ ? 1u : 0u))
    {
        for (const auto& [index, value] : held)
            held_[index] = value;
        for (std::size_t i = 0; i < held_.size(); ++i)
            if (!held_[i])
                free_.push_back(i);
    }

    std::size_t Size() const { return free_.size() + Chain(); }

    void Decode(const std::vector<double>& u, std::vector<double>& shape,
                std::vector<double>& criteria) const
    {
        shape.assign(model_.parameters.size(), 0);
        for (std::size_t i = 0; i < held_.size(); ++i)
            if (held_[i])
                shape[i] = *held_[i];
        for (std::size_t k = 0; k < free_.size(); ++k) {
            const ModelParameter& p = model_.parameters[free_[k]];
            const double x = u[k];
            if (std::isfinite(p.lower) && std::isfinite(p.upper))
                shape[free_[k]] = p.lower + (p.upper - p.lower) / (1 + std::exp(-x));
            else if (std::isfinite(p.lower))
                shape[free_[k]] = p.lower + std::exp(x);
            else
                shape[free_[k]] = x;
        }
        criteria.resize(criteria_);
        const std::size_t first = lowEnd_ ? 1 : 0;
        if (lowEnd_)
            criteria[0] = -RateEnd;
        for (std::size_t i = 0; i < Chain(); ++i) {
            const double v = u[free_.size() + i];
            criteria[first + i] = i == 0 ? v : criteria[first + i - 1] + std::exp(v);
        }
        if (highEnd_)
            criteria[criteria_ - 1] = RateEnd;
    }

    std::vector<double> Encode(const std::vector<double>& shape,
                               const std::vector<double>& criteria) const
    {
        std::vector<double> u(Size());
        for (std::size_t k = 0; k < free_.size(); ++k) {
            const ModelParameter& p = model_.parameters[free_[k]];
            double x = shape[free_[k]];
            if (std::isfinite(p.lower) && std::isfinite(p.upper)) {
                double t = (x - p.lower) / (p.upper - p.lower);
                t = std::clamp(t, 1e-9, 1 - 1e-9);
                x = std::log(t / (1 - t));
            } else if (std::isfinite(p.lower)) {
                x = std::log(std::max(x - p.lower, 1e-12));
            }
            u[k] = x;
        }
        const std::size_t first = lowEnd_ ? 1 : 0;
        for (std::size_t i = 0; i < Chain(); ++i) {
            const std::size_t j = first + i;
            u[free_.size() + i]
                = i == 0 ? criteria[j] : std::log(std::max(criteria[j] - criteria[j - 1], 1e-9));
        }
        return u;
    }

    const std::vector<std::size_t>& Free() const { return free_; }

private:
    const RatingModel& model_;
    std::size_t criteria_;
    std::vector<std::optional<double>> held_;
    std::vector<std::size_t> free_;
    bool lowEnd_, highEnd_;

    std::size_t Chain() const { return criteria_ - (lowEnd_ ? 1 : 0) - (highEnd_ ? 1 : 0); }
};

struct ModelMaximum {
    bool ok = false;
    std::vector<double> shape, criteria;
    double logLikelihood = -std::numeric_limits<double>::infinity();
};

using ModelStarts = std::vector<std::pair<std::vector<double>, std::vector<double>>>;

// The highest maximum from the starts (model parameters, criteria), with the closed parameters
// that end near a bound, and a rate model's end criteria, tried on the bound; onBound says which
// model parameters lie there.
ModelMaximum MaximumWithBounds(const RatingModel& model, const RatingCounts& table,
                          std::vector<std::pair<std::size_t, double>> held,
                          const ModelStarts& starts, std::vector<bool>& onBound);

// The model's own starts, the held parameters at their values, the criteria from the noise
// proportions.
ModelStarts DefaultStarts(const RatingModel& model, const RatingCounts& table,
                          const std::vector<std::pair<std::size_t, double>>& held);
