#pragma once

#include <QString>

#include <functional>

class QWidget;

// Long work off the GUI thread, waited for in an event loop of its own so the caller goes on
// as if the work had run in place while the windows keep painting and answering. The busy
// cursor shows at once; after half a second a small window with the text and a Cancel button.
//
// The work runs on a thread of its own and must touch nothing the GUI thread uses: it takes
// copies of its inputs and leaves its results where the caller can pick them up (shared state
// held by both). Cancel returns at once; work already running is left to finish on its own and
// its results are never looked at.
class BackgroundTask {
public:
    enum class Outcome { Finished, Cancelled };

    static Outcome Run(QWidget* window, const QString& text, std::function<void()> work);

    // Milliseconds of work before the progress window shows.
    static constexpr int ProgressDelay = 500;
};
