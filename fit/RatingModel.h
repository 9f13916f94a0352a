#pragma once

#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A model of a rating table, described as a value: its parameters with their ranges, the
// probability of a rating above a criterion for each row, what follows from the parameters, and
// where a search may start. One generic maximum-likelihood fit (RatingModelFit.h) walks this
// description, so a model is its own file and one line in fit/RatingModels.cpp.
//
// A rating table has K ordered categories, 1 the surest "noise" and K the surest "signal", and
// K - 1 criteria c_1 < ... < c_(K-1) on one axis that both rows share. A rating lies above
// criterion k with probability Above(c_k) for each row; category j takes
// Above(c_(j-1)) - Above(c_j), category 1 takes 1 - Above(c_1) and category K takes
// Above(c_(K-1)). A model whose criteria are rates (the threshold models' guessing rates,
// g = 1 - Phi(c)) has them at 0 or 1 when a criterion runs off the axis: that end is a bound
// of the model, not a maximum at infinity.

// A rating table as counts, category 1 first; the categories without a trial in either row are
// left out, as a Run leaves them out.
struct RatingCounts {
    std::vector<double> noise, signal;
    std::vector<int> categories; // the kept categories as entered, from 1
};

// A model's own judgement of the maximum the generic search found: finite (at this point, which
// may lie a little higher) or at infinity, with the cause in words.
struct ModelVerdict {
    bool finite = false;
    std::string cause;
    std::vector<double> shape, criteria;
    double logLikelihood = 0;
};

struct ModelParameter {
    std::string_view key; // the JSON and CSV name: "R", "alpha", "mu"
    std::string_view name; // in the report: "R (recollection)"
    double lower = -std::numeric_limits<double>::infinity();
    double upper = std::numeric_limits<double>::infinity();
    // The bounds belong to the model (a probability's 0 and 1): a maximum may lie on one, and
    // is then reported there. Open bounds (sigma > 0) are never reached.
    bool closed = false;
};

// The probabilities of a rating above one criterion.
struct AboveCriterion {
    double noise = 0, signal = 0;
};

// A quantity that follows from the model's own parameters, e.g. the mixture's area.
struct DerivedEstimate {
    std::string_view key, name;
    double (*value)(std::span<const double> shape);
};

// The smaller model a model holds, with the restriction that gives it: the likelihood-ratio
// test of the pair. A restriction on a closed bound (R = 0, alpha = 1) puts the statistic's
// distribution at 50:50 chi-square on 0 and 1 degree of freedom.
struct ModelNesting {
    std::string_view smaller; // the key of the nested model
    std::string_view restriction; // "R = 0"
    int degreesOfFreedom = 1;
    bool onBoundary = false;
};

struct RatingModel {
    std::string_view key; // sdtfit's --model: "dpsd"
    std::string_view name; // "dual-process (DPSD)"
    std::string_view summary; // one sentence on what the model says
    std::vector<ModelParameter> parameters; // besides the criteria
    AboveCriterion (*above)(std::span<const double> shape, double criterion);
    std::vector<DerivedEstimate> derived;
    // Starting values of the parameters (the criteria start from the observed proportions).
    std::vector<std::vector<double>> starts;
    bool criteriaAreRates = false; // report the criteria as g = 1 - Phi(c), bounded by 0 and 1
    std::optional<ModelNesting> nests;
    // Where the model has a search of its own that knows whether a maximum is finite (the
    // Gaussian models: the table likelihood's), its verdict from the generic search's point;
    // nothing leaves the judgement to the generic test of parameters and cells running off.
    std::optional<ModelVerdict> (*verdict)(const RatingCounts& table, std::span<const double> shape,
                                           std::span<const double> criteria)
        = nullptr;

    // Parameters of the model with K categories: its own and K - 1 criteria.
    int ParameterCount(int categories) const
    {
        return static_cast<int>(parameters.size()) + categories - 1;
    }
};

// Every registered model, in the order of the comparison table, and the one with a key.
std::span<const RatingModel* const> RatingModels();
const RatingModel* FindRatingModel(std::string_view key);

// The keys joined for a message or usage text: "ev|uv|dpsd|mixture|2ht|2ht-equal".
std::string_view RatingModelKeys();
