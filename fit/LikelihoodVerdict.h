#pragma once

#include "base/Failure.h"
#include "fit/FitDetails.h"

#include <memory>
#include <optional>
#include <vector>

// A report can stop in its arithmetic on a degenerate table (a row with every count at one end,
// a hit rate of 1): its iteration takes the z-value of a proportion of 0 or 1. The likelihood of
// the table is still defined, and its verdict is what a statistician wants next: the maximum
// with standard errors and intervals, or that there is none and which empty cells drive the
// parameters off.

// The details of a table whose report failed, from the likelihood alone: the search starts from
// the observed proportions and from a few spreads of the signal distribution around them, and
// the highest point it reaches is the verdict (a finite maximum wins over a supremum at infinity
// that is not higher). units are the categories kept or the conditions; nothing when the
// likelihood has nothing to say (a row without trials, a negative count).
std::optional<FitDetails> LikelihoodVerdict(const AnalysisKind& kind, const CellTable& table,
                                            bool unequal, int units,
                                            std::vector<int> deletedCategories);

// Whether a Run's failure is one of its arithmetic (a division by zero, an invalid operation, an
// overflow), after which the likelihood's verdict is worth having.
bool ArithmeticFailure(const Failure& failure);

// A Run's failure with the likelihood's verdict on its table: callers that only show the
// message catch it as the Failure it is; sdtfit and the Fit Details window take the details.
class FailureWithVerdict : public Failure {
public:
    FailureWithVerdict(const Failure& failure, FitDetails details)
        : Failure(failure)
        , details_(std::make_shared<const FitDetails>(std::move(details)))
    {
    }

    const FitDetails& Details() const { return *details_; }

private:
    std::shared_ptr<const FitDetails> details_; // shared: exceptions are copied
};
