#include "views/FailureBox.h"

#include "base/Failure.h"

#include <QMessageBox>

#include <new>

namespace {

QString& Title()
{
    static QString title;
    return title;
}

QString& HelpFile()
{
    static QString name;
    return name;
}

QString& Version()
{
    static QString text;
    return text;
}

} // namespace

void SetApplicationTitle(const QString& title)
{
    Title() = title;
}

QString ApplicationTitle()
{
    return Title();
}

void SetHelpFileName(const QString& name)
{
    HelpFile() = name;
}

QString HelpFileName()
{
    return HelpFile();
}

void SetVersionText(const QString& text)
{
    Version() = text;
}

QString VersionText()
{
    return Version();
}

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
