/*
 * Shows the failures of a window's commands in message boxes and readies text from the data for
 * display. RunGuarded runs a command, turns an exception that escapes it into a message and passes
 * that to ShowFailureBox, which builds the box, has FinishMessageBox set its text format and
 * width, and waits until it is closed.
 */
#include "views/FailureBox.h"

#include "base/Failure.h"
#include "views/ApplicationInfo.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>

#include <algorithm>
#include <new>

void FinishMessageBox(QMessageBox& box)
{
    box.setTextFormat(Qt::PlainText);
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    // Title bars often use a bold font; the title bar's buttons and margins take about 150 px.
    QFont titleFont = box.font();
    titleFont.setBold(true);
    // A caption 400 px wide asks for 550 px; on a screen 600 px wide the cap below brings that
    // down to 540.
    int width = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + 150;
    if (const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen())
        width = std::min(width, screen->availableGeometry().width() * 9 / 10);
    // The box's layout takes no minimum width of its own; a spacer across its columns does.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

QString PlainToolTip(const QString& text)
{
    // Escaping keeps a "<" in the text literal, while "pre" keeps its line breaks and stops Qt
    // from wrapping a long path.
    return "<p style='white-space:pre'>" + text.toHtmlEscaped() + "</p>";
}

void ShowFailureBox(QWidget* parent, std::string_view message)
{
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(),
                    QString::fromStdString(FailureBoxText(message)), QMessageBox::Ok, parent);
    box.setObjectName("FailureBox");
    FinishMessageBox(box);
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
        // This handler has to stand before the one for std::exception, the base class of
        // std::bad_alloc, which would otherwise take the failure first.
        message = OutOfMemoryMessage;
    } catch (const std::exception& failure) {
        message = failure.what();
    }
    if (beforeBox)
        beforeBox();
    ShowFailureBox(parent, message);
}
