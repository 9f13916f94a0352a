#pragma once

#include <functional>
#include <string_view>

#include <QString>

class QMessageBox;
class QWidget;

// Readies a message box for exec. Its text is shown as plain text: it holds file names and values
// from the data, and a box would take "<h1>" in a file's name for a heading. And it is made wide
// enough that the window manager shows its caption whole: a box sizes itself to its text alone,
// and a short message under a long caption ("Ordavin - a file name") left the caption cut in the
// title bar.
void FinishMessageBox(QMessageBox& box);

// Text from the data (a file's path, a value) as a tooltip, which Qt would otherwise show as rich
// text where it looks like HTML.
QString PlainToolTip(const QString& text);

// The box of a failure that ended a command: the application title (ApplicationTitle) as caption,
// the error icon, the message with the period rule of FailureBoxText, one OK button.
void ShowFailureBox(QWidget* parent, std::string_view message);

// Runs one command of a window. A failure that escapes it is shown by ShowFailureBox and ends
// only the command: the window stays usable and no exception reaches Qt's event loop.
// `beforeBox` runs first in either case (the window flushes its output pane there).
void RunGuarded(QWidget* parent, const std::function<void()>& command,
                const std::function<void()>& beforeBox = {});
