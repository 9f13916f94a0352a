#include "base/Concurrently.h"
#include "base/Failure.h"

#include <gtest/gtest.h>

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
