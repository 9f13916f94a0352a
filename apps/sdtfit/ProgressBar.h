#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>

// A bar on standard error that grows as long work is done, redrawn in place when the share done
// moves by one percent:
//   sdtfit: <what>[########................................] <done>/<total><unit>
// done and total are shown divided by 2^shift (20 for megabytes). Drawn only when shown (the
// caller's standard error is a terminal) and the work is at least `minimum`; erased by Clear and
// when it goes.
class ProgressBar {
public:
    struct Look {
        std::string what; // "" or "counting trials "
        int shift = 0;
        std::string unit; // " files", " MB (Ctrl+C stops)"
    };

    ProgressBar(std::ostream& err, std::int64_t total, bool shown, std::int64_t minimum, Look look)
        : err_(err)
        , total_(total)
        , shown_(shown && total >= minimum && total > 0)
        , look_(std::move(look))
    {
    }
    ~ProgressBar() { Clear(); }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void Update(std::int64_t done)
    {
        if (!shown_)
            return;
        const std::int64_t percent = done * 100 / total_;
        if (drawn_ && percent == percent_)
            return;
        percent_ = percent;
        drawn_ = true;
        const auto filled = static_cast<std::size_t>(done * Width / total_);
        line_ = "sdtfit: " + look_.what + "[" + std::string(filled, '#')
                + std::string(Width - filled, '.') + "] " + std::to_string(done >> look_.shift)
                + "/" + std::to_string(total_ >> look_.shift) + look_.unit;
        err_ << '\r' << line_ << std::flush;
    }

    // Erases the bar, so that a message starts at the beginning of an empty line.
    void Clear()
    {
        if (!drawn_)
            return;
        err_ << '\r' << std::string(line_.size(), ' ') << '\r' << std::flush;
        drawn_ = false;
    }

private:
    static constexpr std::int64_t Width = 40;

    std::ostream& err_;
    std::int64_t total_;
    bool shown_;
    Look look_;
    bool drawn_ = false;
    std::int64_t percent_ = 0;
    std::string line_;
};
