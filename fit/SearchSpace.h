#pragma once

#include "fit/ScoringSystem.h"
#include "fit/TableCells.h"

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

// A search's work space: its linear system, its step, the normal functions of three points and
// the trial points. A profile runs thousands of short searches; each thread keeps the spaces of
// its finished ones for the next, so that their vectors are not allocated afresh every time
// (a search within a search takes a second space).
struct SearchSpace {
    ScoringSystem system { 0, 0 };
    std::vector<double> deltaC;
    PointNormals normals, trial, spare;
    ModelPoint normalsAt, trialPoint, furtherPoint;
};

// One search's hold on a work space: the thread's last one kept, or a new one.
class SpaceLease {
public:
    SpaceLease()
    {
        std::vector<std::unique_ptr<SearchSpace>>& kept = Kept();
        if (kept.empty()) {
            space_ = std::make_unique<SearchSpace>();
        } else {
            space_ = std::move(kept.back());
            kept.pop_back();
        }
    }
    ~SpaceLease()
    {
        // The space of a large table is not kept: it would hold its memory while the thread
        // lives.
        if (space_->deltaC.size() > KeptCriteria)
            return;
        try {
            Kept().push_back(std::move(space_));
        } catch (const std::bad_alloc&) {
            // Not kept, then.
        }
    }
    SpaceLease(const SpaceLease&) = delete;
    SpaceLease& operator=(const SpaceLease&) = delete;

    SearchSpace& operator*() const { return *space_; }

private:
    static constexpr std::size_t KeptCriteria = 1000;
    static std::vector<std::unique_ptr<SearchSpace>>& Kept()
    {
        thread_local std::vector<std::unique_ptr<SearchSpace>> kept;
        return kept;
    }

    std::unique_ptr<SearchSpace> space_;
};
