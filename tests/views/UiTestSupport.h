#pragma once

#include "views/BackgroundTask.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

// QVERIFY, QVERIFY2 and QCOMPARE for helper functions. Qt Test's own macros return from the
// function they are in, which in a helper lets the test go on after a failure. These record the
// failure the same way and make the helper return false; the test calls the helper inside
// QVERIFY(...), so the first failure ends it.
#define HELPER_VERIFY(statement)                                                                   \
    do {                                                                                           \
        if (!QTest::qVerify(static_cast<bool>(statement), #statement, "", __FILE__, __LINE__))     \
            return false;                                                                          \
    } while (false)
#define HELPER_VERIFY2(statement, description)                                                     \
    do {                                                                                           \
        const bool holds_ = static_cast<bool>(statement);                                          \
        if (!QTest::qVerify(holds_, #statement, static_cast<const char*>(description), __FILE__,   \
                            __LINE__))                                                             \
            return false;                                                                          \
    } while (false)
#define HELPER_COMPARE(actual, expected)                                                           \
    do {                                                                                           \
        if (!QTest::qCompare(actual, expected, #actual, #expected, __FILE__, __LINE__))            \
            return false;                                                                          \
    } while (false)

// Writes a file whole, as a test's fixture.
inline bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    HELPER_VERIFY(file.open(QIODevice::WriteOnly));
    HELPER_COMPARE(file.write(bytes), qint64(bytes.size()));
    return true;
}

// A file's whole content; empty when it cannot be read.
inline QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Shows a window and waits until it is exposed and active, so focus moves behave as on a desktop.
// Call it as QVERIFY(ShowActive(window)).
inline bool ShowActive(QWidget& window)
{
    window.show();
    HELPER_VERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    HELPER_VERIFY(QTest::qWaitForWindowActive(&window));
    return true;
}

// A control or menu item of a window by its object name ("RunButton", "Copy1"): the windows keep
// most of theirs private. A name the window does not have ends the test run with that name.
template <typename T = QPushButton> T* NamedChild(const QObject& window, const char* name)
{
    T* child = window.findChild<T*>(name);
    if (!child)
        qFatal("%s has no child named %s", qPrintable(window.objectName()), name);
    return child;
}

// What a modal message box showed before the test closed it.
struct SeenBox {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat format = Qt::AutoText;
};

// Answers modal dialogs from inside their event loop: each message box is recorded and closed
// with its OK button (or `boxButton`, when the box has it); any other modal dialog is handed to
// `onDialog` (which must close it). Active from construction to destruction.
class ModalAnswerer {
public:
    explicit ModalAnswerer(std::function<void(QDialog*)> onDialog = {})
        : onDialog_(std::move(onDialog))
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }

    std::vector<SeenBox> boxes;
    int dialogs = 0;
    QMessageBox::StandardButton boxButton = QMessageBox::Ok;

private:
    // A dialog is answered once it has been seen on two polls in a row, so it has finished
    // showing and its own start-up work (a file dialog reading its folder) is done.
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal != last_) {
            last_ = modal;
            return;
        }
        last_ = nullptr;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxes.push_back({ box->windowTitle(), box->text(), box->icon(), box->textFormat() });
            QAbstractButton* button = box->button(boxButton);
            if (!button)
                button = box->button(QMessageBox::Ok);
            if (!button)
                button = box->escapeButton();
            button->click();
            return;
        }
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            ++dialogs;
            if (onDialog_)
                onDialog_(dialog);
            else
                dialog->reject();
        }
    }

    QWidget* last_ = nullptr;
    std::function<void(QDialog*)> onDialog_;
    QTimer timer_;
};

// Closes a file dialog with the given file chosen.
inline std::function<void(QDialog*)> ChooseFile(const QString& path)
{
    return [path](QDialog* dialog) {
        if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
            // Folder first, then the bare name typed into the name field (selectFile leaves a
            // field that has the focus alone).
            const QFileInfo info(path);
            files->setDirectory(info.absolutePath());
            if (auto* name = files->findChild<QLineEdit*>("fileNameEdit"))
                name->setText(info.fileName());
            else
                files->selectFile(info.fileName());
            static_cast<QDialog*>(files)->accept();
        } else {
            dialog->reject();
        }
    };
}

// Holds work that BackgroundTask starts on its thread until Release, so a test can press Cancel
// while the work has not yet begun; work started after Release runs at once. The gate is shared
// with the work: work abandoned by Cancel may pass it after the test has returned, and must not
// find it gone.
class HeldWork {
public:
    HeldWork()
    {
        BackgroundTask::SetBeforeWork([gate = gate_] { gate->acquire(); });
    }
    ~HeldWork() { Release(); }
    HeldWork(const HeldWork&) = delete;
    HeldWork& operator=(const HeldWork&) = delete;

    // Call it on the GUI thread, as a test's timer does.
    void Release()
    {
        if (released_)
            return;
        released_ = true;
        BackgroundTask::SetBeforeWork({});
        gate_->release(1000); // more than any test holds
    }

private:
    std::shared_ptr<QSemaphore> gate_ = std::make_shared<QSemaphore>();
    bool released_ = false;
};
