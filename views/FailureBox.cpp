#include "views/FailureBox.h"

#include "base/Failure.h"
#include "views/ApplicationInfo.h"

#include <QMessageBox>

#include <new>

void ShowFailureBox(QWidget* parent, std::string_view message)
{
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(),
                    QString::fromStdString(FailureBoxText(message)), QMessageBox::Ok, parent);
    box.setObjectName("FailureBox");
    box.exec();
}

void RunGuarded(QWidget* parent, const std::function<void()>& command,
                const std::function<void()>& beforeBox)
{
    std::string message;
    try {
        command();
        if (beforeBox)
            beforeBox();
        return;
    } catch (const std::bad_alloc&) {
        message = OutOfMemoryMessage;
    } catch (const std::exception& failure) {
        message = failure.what();
    }
    if (beforeBox)
        beforeBox();
    ShowFailureBox(parent, message);
}
