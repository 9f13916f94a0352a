#pragma once

#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QWidget;

// What long work sees of its window's Cancel.
class WorkControl {
public:
    // True once Cancel was pressed: work that can stop part-way looks now and then.
    bool CancelRequested() const { return state_.load() == Cancelled; }
    // The work's point of no return (a new file about to take the old one's place): true when
    // it may go on, and a later Cancel then waits for the work to end; false when Cancel came
    // first, and the work must leave everything as it was.
    bool Commit() { return Move(Working, Committed); }
    // The window's side: false when the work has already passed its point of no return.
    bool Cancel() { return Move(Working, Cancelled); }
    // Work that knows how far it has come says so (0 to 1); the progress window then shows a bar
    // instead of its busy indicator.
    void SetProgress(double done) { progress_.store(static_cast<int>(done * 1000)); }
    int ProgressPermille() const { return progress_.load(); }

private:
    enum State { Working, Committed, Cancelled };
    bool Move(State from, State to) { return state_.compare_exchange_strong(from, to); }
    std::atomic<State> state_ { Working };
    std::atomic<int> progress_ { -1 };
};

// A window that refuses its commands while work of its runs off the GUI thread; it still
// paints and scrolls.
class BusyWindow {
public:
    virtual void SetBusy(bool busy) = 0;

protected:
    ~BusyWindow() = default;
};

// Long work off the GUI thread, waited for in an event loop of its own so the caller goes on
// as if the work had run in place while the windows keep painting and answering. The busy
// cursor shows at once; after half a second a small window with the text and a Cancel button.
// A window that is a BusyWindow refuses its commands meanwhile.
//
// The work runs on a thread of its own and must touch nothing the GUI thread uses: it takes
// copies of its inputs and leaves its results where the caller can pick them up (shared state
// held by both). After Cancel the results are never looked at. Work that holds something of the
// window's (a printer) is waited for after Cancel, and should look at CancelRequested often; any
// other work is left to finish on its own and Cancel returns at once.
class BackgroundTask {
public:
    enum class Outcome { Finished, Cancelled };
    enum class AfterCancel { Abandon, Wait };

    static Outcome Run(QWidget* window, const QString& text,
                       std::function<void(WorkControl&)> work,
                       AfterCancel afterCancel = AfterCancel::Abandon);
    static Outcome Run(QWidget* window, const QString& text, std::function<void()> work)
    {
        return Run(window, text, [work = std::move(work)](WorkControl&) { work(); });
    }

    // The result of work(control) run as above, nothing when cancelled; a failure of the work
    // is thrown again here, on the GUI thread.
    template <typename Result>
    static std::optional<Result> Compute(QWidget* window, const QString& text,
                                         std::function<Result(WorkControl&)> work,
                                         AfterCancel afterCancel = AfterCancel::Abandon)
    {
        struct Shared {
            std::optional<Result> result;
            std::exception_ptr failure;
        };
        auto shared = std::make_shared<Shared>();
        const Outcome outcome = Run(
            window, text,
            [shared, work = std::move(work)](WorkControl& control) {
                try {
                    shared->result.emplace(work(control));
                } catch (...) {
                    shared->failure = std::current_exception();
                }
            },
            afterCancel);
        if (outcome == Outcome::Cancelled)
            return std::nullopt;
        if (shared->failure)
            std::rethrow_exception(shared->failure);
        return std::move(shared->result);
    }

    // Milliseconds of work before the progress window shows.
    static constexpr int ProgressDelay = 500;

    // For tests: called on the work's thread before each work, so a test can hold the work
    // there while it presses Cancel. Set and cleared on the GUI thread.
    static void SetBeforeWork(std::function<void()> hook);
};
