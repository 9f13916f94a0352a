#include "views/BackgroundTask.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QProgressDialog>
#include <QThread>
#include <QWidget>
#include <QTimer>

#include <limits>

namespace {

std::function<void()>& BeforeWork()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace

void BackgroundTask::SetBeforeWork(std::function<void()> hook)
{
    BeforeWork() = std::move(hook);
}

BackgroundTask::Outcome BackgroundTask::Run(QWidget* window, const QString& text,
                                            std::function<void(WorkControl&)> work,
                                            AfterCancel afterCancel)
{
    auto* busyWindow = dynamic_cast<BusyWindow*>(window);
    if (busyWindow)
        busyWindow->SetBusy(true);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    auto control = std::make_shared<WorkControl>();
    QThread* thread
        = QThread::create([control, work = std::move(work), before = BeforeWork()] {
              if (before)
                  before();
              work(*control);
          });
    // The thread object outlives a cancelled wait and goes once its work is done. The program
    // does not end under abandoned work still running: it waits for it on its way out.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, thread, [thread] { thread->wait(); });

    QEventLoop loop;
    bool cancelled = false;
    bool finished = false;
    QObject::connect(thread, &QThread::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });

    // Not modal: the window stays free to repaint and to refuse input politely.
    QProgressDialog progress(text, "Cancel", 0, 0, window);
    progress.setObjectName("WorkProgress");
    progress.setWindowTitle(window ? window->windowTitle() : QString());
    progress.setWindowModality(Qt::NonModal);
    progress.setMinimumDuration(std::numeric_limits<int>::max()); // shown by the timer below
    progress.reset();
    progress.hide();
    QTimer reveal;
    reveal.setSingleShot(true);
    QObject::connect(&progress, &QProgressDialog::canceled, &loop, [&] {
        reveal.stop();
        // Past its point of no return the work is finished first, as if Cancel came too late.
        cancelled = control->Cancel();
        if (cancelled && afterCancel == AfterCancel::Abandon)
            loop.quit();
    });
    QObject::connect(&reveal, &QTimer::timeout, &progress, [&] {
        progress.setRange(0, 0); // a busy indicator: how long the work takes is not known
        progress.show();
    });
    reveal.start(ProgressDelay);

    thread->start();
    while (!finished && !(cancelled && afterCancel == AfterCancel::Abandon))
        loop.exec();
    reveal.stop();
    QApplication::restoreOverrideCursor();
    if (busyWindow)
        busyWindow->SetBusy(false);
    return cancelled ? Outcome::Cancelled : Outcome::Finished;
}
