#pragma once

#include <future>
#include <system_error>
#include <type_traits>
#include <utility>

// Starts `work` on a thread of its own when `onOwnThread`, otherwise leaves it to run in the
// caller's thread when its result is asked for. Either way get() gives the result or rethrows
// what the work threw. Where no thread can be had, the work waits for get() as well.
template <typename Work>
std::future<std::invoke_result_t<Work>> StartWork(bool onOwnThread, Work work)
{
    if (onOwnThread) {
        try {
            return std::async(std::launch::async, work);
        } catch (const std::system_error&) {
            // No thread: the work runs when it is needed.
        }
    }
    return std::async(std::launch::deferred, std::move(work));
}
