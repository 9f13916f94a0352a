#include "base/Concurrently.h"
#include "base/Failure.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <thread>

// On its own thread or left for get(), the work gives its result or its failure to the caller
// that asks for it, and runs where it was told to.
TEST(StartWork, GivesTheResultOrTheFailureEitherWay)
{
    for (const bool onOwnThread : { true, false }) {
        SCOPED_TRACE(onOwnThread ? "own thread" : "deferred");
        const std::thread::id caller = std::this_thread::get_id();
        auto result = StartWork(onOwnThread, [] { return std::this_thread::get_id(); });
        EXPECT_EQ(result.get() != caller, onOwnThread);

        auto failed
            = StartWork(onOwnThread, []() -> int { throw Failure(std::string(OverflowMessage)); });
        try {
            failed.get();
            ADD_FAILURE() << "the failure was lost";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.what(), OverflowMessage);
        }
    }
}

// Results come in order whatever order the workers (and the caller, working beside them) finish
// in, never more than `ahead` beyond the one taken, and a failure reaches the caller at its own
// place; with no threads the caller works them out itself.
TEST(OrderedResults, InOrderBoundedAndFailing)
{
    for (const std::size_t threads : { std::size_t { 0 }, std::size_t { 1 }, std::size_t { 3 } }) {
        SCOPED_TRACE(threads);
        const std::size_t count = 200, ahead = 5;
        std::atomic<std::size_t> taken { 0 }, furthest { 0 };
        OrderedResults<std::size_t> results(
            count,
            [&](std::size_t i) {
                std::size_t seen = furthest.load();
                while (i > seen && !furthest.compare_exchange_weak(seen, i)) { }
                if (i == 77)
                    throw Failure(std::string(OverflowMessage));
                // Later ones first now and then, so they finish out of order.
                if (i % 7 == 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                return i * i;
            },
            threads, ahead);
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_LE(furthest.load(), taken.load() + ahead + threads + 1);
            if (i == 77) {
                EXPECT_THROW(results.Take(i), Failure);
            } else {
                EXPECT_EQ(results.Take(i), i * i);
            }
            taken = i + 1;
        }
    }
}
