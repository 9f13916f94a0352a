#include "fit/RatingModel.h"

#include <string>

// Every model, in the order of the comparison table: one line each, naming the function its
// own file (fit/Model*.cpp) defines. A new model is its file, its line here and its source in
// fit/CMakeLists.txt.
#define SDT_RATING_MODELS(MODEL)                                                                   \
    MODEL(EqualVarianceModel)                                                                      \
    MODEL(UnequalVarianceModel)                                                                    \
    MODEL(DualProcessModel)                                                                        \
    MODEL(MixtureModel)                                                                            \
    MODEL(HighThresholdModel)                                                                      \
    MODEL(HighThresholdEqualModel)

#define SDT_DECLARE_MODEL(function) const RatingModel& function();
SDT_RATING_MODELS(SDT_DECLARE_MODEL)

std::span<const RatingModel* const> RatingModels()
{
#define SDT_LIST_MODEL(function) &function(),
    static const RatingModel* const models[] = { SDT_RATING_MODELS(SDT_LIST_MODEL) };
    return models;
}

const RatingModel* FindRatingModel(std::string_view key)
{
    for (const RatingModel* model : RatingModels())
        if (model->key == key)
            return model;
    return nullptr;
}

std::string_view RatingModelKeys()
{
    static const std::string keys = [] {
        std::string joined;
        for (const RatingModel* model : RatingModels())
            joined += (joined.empty() ? "" : "|") + std::string(model->key);
        return joined;
    }();
    return keys;
}
