#include "views/BackgroundTask.h"

#include "views/FailureBox.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QProgressDialog>
#include <QThread>
#include <QWidget>
#include <QTimer>

#include <algorithm>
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
    progress.setMinimumWidth(WholeCaptionWidth(progress));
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
    // Work that tells how far it has come moves a bar; other work shows a busy indicator.
    QTimer poll;
    auto showProgress = [&] {
        const int permille = control->ProgressPermille();
        if (permille < 0) {
            progress.setRange(0, 0);
        } else {
            progress.setRange(0, 1000);
            progress.setValue(std::min(permille, 999));
        }
    };
    QObject::connect(&poll, &QTimer::timeout, &progress, showProgress);
    QObject::connect(&reveal, &QTimer::timeout, &progress, [&] {
        showProgress();
        progress.show();
        poll.start(100);
    });
    reveal.start(ProgressDelay);

    thread->start();
    while (!finished && !(cancelled && afterCancel == AfterCancel::Abandon))
        loop.exec();
    reveal.stop();
    poll.stop();
    QApplication::restoreOverrideCursor();
    if (busyWindow)
        busyWindow->SetBusy(false);
    return cancelled ? Outcome::Cancelled : Outcome::Finished;
}
