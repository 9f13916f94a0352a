// Launch to shown, measured from outside: `launch_probe PROGRAM START_NS` builds the window of
// PROGRAM (ordavin, borvane, or minimal: a table and a text pane, the least a Qt Widgets program
// of this kind can show), shows it and, when its window is first exposed, prints the
// milliseconds since START_NS (the launcher's CLOCK_REALTIME in nanoseconds) and exits.
// `launch_probe load FILE` instead loads the conditions data file FILE into the conditions window
// through Load Data, prints the number of conditions and exits: bench/load-memory.sh measures its
// peak memory.
#include "views/ApplicationInfo.h"
#include "views/RateMain.h"
#include "views/RocMain.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

class ExposeProbe : public QObject {
public:
    explicit ExposeProbe(long long startNs)
        : startNs_(startNs)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose) {
            const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
            std::printf("%.1f\n", static_cast<double>(now - startNs_) / 1e6);
            std::fflush(stdout);
            std::_Exit(0);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    long long startNs_;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: launch_probe ordavin|borvane|minimal START_NS\n"
                             "       launch_probe load FILE\n");
        return 2;
    }
    const std::string program = argv[1];
    if (program == "load") {
        int qtArgc = 1;
        QApplication app(qtArgc, argv);
        app.setProperty(ApplicationTitleProperty, "Load");
        TRTForm form;
        form.show();
        const QString path = QString::fromLocal8Bit(argv[2]);
        // Answers the file dialog as a user would, with the file's name.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            const QFileInfo info(path);
            dialog->setDirectory(info.absolutePath());
            if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit"))
                name->setText(info.fileName());
            static_cast<QDialog*>(dialog)->accept();
        });
        answer.start(50);
        form.LoadDataButtonClick();
        std::printf("%d\n", form.CurrentTableSize());
        return 0;
    }
    const long long startNs = std::stoll(argv[2]);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    app.setProperty(ApplicationTitleProperty, "Launch");
    std::unique_ptr<QWidget> window;
    if (program == "ordavin") {
        window = std::make_unique<TRateForm>();
    } else if (program == "borvane") {
        window = std::make_unique<TRTForm>();
    } else {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(new QTableWidget(4, 4));
        layout->addWidget(new QPlainTextEdit);
        window->resize(560, 420);
    }
    ExposeProbe probe(startNs);
    window->winId(); // the native window exists, so its first expose can be watched
    window->windowHandle()->installEventFilter(&probe);
    window->show();
    return QApplication::exec();
}
