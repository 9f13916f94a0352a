/*
 * Keeps the analyses in one static array, built on the first call, so the span stays valid
 * afterwards; lookup compares whole names, case included, and gives nullptr otherwise.
 */
#include "analyses/Analyses.h"

#include "conditions/ConditionsAnalysis.h"
#include "rating/RatingAnalysis.h"

#include <array>

std::span<const AnalysisKind* const> AnalysisKinds()
{
    static const std::array<const AnalysisKind*, 2> kinds { &RatingAnalysis(),
                                                            &ConditionsAnalysis() };
    return kinds;
}

const AnalysisKind* FindAnalysisKind(std::string_view name)
{
    for (const AnalysisKind* kind : AnalysisKinds()) {
        if (kind->name == name)
            return kind;
    }
    return nullptr;
}
