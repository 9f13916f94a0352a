#pragma once

#include <functional>
#include <string_view>

class QMessageBox;
class QWidget;

// The width a window needs for the window manager to show its caption whole (at most nine
// tenths of the screen): a small window sizes itself to its contents alone, and a short message
// or a progress bar under a long caption ("Ordavin - a file name") left the caption cut in the
// title bar.
int WholeCaptionWidth(const QWidget& window);
// Makes a message box that wide. Call it before exec.
void KeepCaptionWhole(QMessageBox& box);

// The box of a failure that ended a command: the application title (ApplicationTitle) as caption,
// the error icon, the message with the period rule of FailureBoxText, one OK button.
void ShowFailureBox(QWidget* parent, std::string_view message);

// Runs one command of a window. A failure that escapes it is shown by ShowFailureBox and ends
// only the command: the window stays usable and no exception reaches Qt's event loop.
// `beforeBox` runs first in either case (the window flushes its output pane there).
void RunGuarded(QWidget* parent, const std::function<void()>& command,
                const std::function<void()>& beforeBox = {});
