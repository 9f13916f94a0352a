#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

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

// The results of work(0), work(1), ... work(count - 1), worked out on threads that live as long
// as this object and taken in order, one after the other, by one caller. The caller works too:
// while the result it asks for is not ready, it works out the next one nobody has taken, and it
// waits only while a worker is still on the one it asks for. The workers and the caller keep at
// most `ahead` results beyond the one taken last, so the memory does not grow with count. A
// failure of the work is thrown again by Take. With no worker thread the caller works out every
// result itself.
// work is called from several threads at once and must only read what they share.
template <typename Result> class OrderedResults {
public:
    OrderedResults(std::size_t count, std::function<Result(std::size_t)> work, std::size_t threads,
                   std::size_t ahead)
        : count_(count)
        , ahead_(std::max<std::size_t>(ahead, 1))
        , work_(std::move(work))
    {
        try {
            for (std::size_t t = 0; t < threads && t < count; ++t)
                workers_.emplace_back([this] { Serve(); });
        } catch (const std::system_error&) {
            // Fewer threads, or none: Take works out what no thread took.
        }
    }
    ~OrderedResults()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        roomAhead_.notify_all();
        for (std::thread& worker : workers_)
            worker.join();
    }
    OrderedResults(const OrderedResults&) = delete;
    OrderedResults& operator=(const OrderedResults&) = delete;

    // Result i, where i is one more than the last taken (0 first).
    Result Take(std::size_t i)
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (const auto found = ready_.find(i); found != ready_.end()) {
                Slot slot = std::move(found->second);
                ready_.erase(found);
                return Deliver(i, std::move(slot), lock);
            }
            if (next_ < count_ && (next_ == i || next_ < taken_ + ahead_)) {
                const std::size_t j = next_++;
                lock.unlock();
                Slot slot = Work(j);
                lock.lock();
                if (j == i)
                    return Deliver(i, std::move(slot), lock);
                ready_.emplace(j, std::move(slot));
                continue;
            }
            awaited_ = i;
            takerWaits_ = true;
            resultReady_.wait(lock, [&] { return ready_.count(i) > 0; });
            takerWaits_ = false;
        }
    }

private:
    struct Slot {
        std::optional<Result> result;
        std::exception_ptr failure;
    };

    Slot Work(std::size_t i)
    {
        Slot slot;
        try {
            slot.result.emplace(work_(i));
        } catch (...) {
            slot.failure = std::current_exception();
        }
        return slot;
    }

    // Hands result i to the caller, under the lock, which it releases.
    Result Deliver(std::size_t i, Slot slot, std::unique_lock<std::mutex>& lock)
    {
        taken_ = i + 1;
        // One more result may be worked out ahead: one waiting worker can go on.
        const bool wake = waitingWorkers_ > 0;
        lock.unlock();
        if (wake)
            roomAhead_.notify_one();
        if (slot.failure)
            std::rethrow_exception(slot.failure);
        return std::move(*slot.result);
    }

    void Serve()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++waitingWorkers_;
            roomAhead_.wait(lock,
                            [&] { return stop_ || next_ >= count_ || next_ < taken_ + ahead_; });
            --waitingWorkers_;
            if (stop_ || next_ >= count_) {
                // Another worker waiting for room would wait for ever: it is done too.
                roomAhead_.notify_all();
                return;
            }
            const std::size_t i = next_++;
            lock.unlock();
            Slot slot = Work(i);
            lock.lock();
            ready_.emplace(i, std::move(slot));
            // Only the taker waits for results, and only for the one it asks for.
            if (takerWaits_ && awaited_ == i)
                resultReady_.notify_one();
        }
    }

    const std::size_t count_, ahead_;
    const std::function<Result(std::size_t)> work_;
    std::mutex mutex_;
    // The taker waits for result awaited_; workers wait for room within `ahead` of it.
    std::condition_variable resultReady_, roomAhead_;
    std::size_t next_ = 0, taken_ = 0, awaited_ = 0, waitingWorkers_ = 0;
    bool stop_ = false, takerWaits_ = false;
    std::map<std::size_t, Slot> ready_;
    std::vector<std::thread> workers_;
};
