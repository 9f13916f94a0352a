#include "views/BackgroundTask.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <limits>
#include <memory>

BackgroundTask::Outcome BackgroundTask::Run(QWidget* window, const QString& text,
                                            std::function<void()> work)
{
    QApplication::setOverrideCursor(Qt::BusyCursor);
    QThread* thread = QThread::create(std::move(work));
    // The thread object outlives a cancelled wait and goes once its work is done.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);

    QEventLoop loop;
    bool cancelled = false;
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);

    // Not modal: the window stays free to repaint and to refuse input politely.
    QProgressDialog progress(text, "Cancel", 0, 0, window);
    progress.setObjectName("WorkProgress");
    progress.setWindowTitle(window ? window->windowTitle() : QString());
    progress.setWindowModality(Qt::NonModal);
    progress.setMinimumDuration(std::numeric_limits<int>::max()); // shown by the timer below
    progress.reset();
    progress.hide();
    QObject::connect(&progress, &QProgressDialog::canceled, &loop, [&] {
        cancelled = true;
        loop.quit();
    });
    QTimer reveal;
    reveal.setSingleShot(true);
    QObject::connect(&reveal, &QTimer::timeout, &progress, [&] {
        progress.setRange(0, 0); // a busy indicator: how long a fit takes is not known
        progress.show();
    });
    reveal.start(ProgressDelay);

    thread->start();
    if (!thread->isFinished())
        loop.exec();
    reveal.stop();
    QApplication::restoreOverrideCursor();
    return cancelled ? Outcome::Cancelled : Outcome::Finished;
}
