#pragma once

#include <QString>

#include <functional>
#include <string_view>

class QWidget;

// The program's name towards the user: the caption of every failure box and the title in the
// about box. Set once at start-up.
void SetApplicationTitle(const QString& title);
QString ApplicationTitle();

// The rest of what start-up sets: the help file's name (found beside the program or in its
// installed share folder) and the version text of the about box.
void SetHelpFileName(const QString& name);
QString HelpFileName();
void SetVersionText(const QString& text);
QString VersionText();

// The box of a failure that ended a command: the application title as caption, the error icon,
// the message with the period rule of FailureBoxText, one OK button.
void ShowFailureBox(QWidget* parent, std::string_view message);

// Runs one command of a window. A failure that escapes it is shown by ShowFailureBox and ends
// only the command: the window stays usable and no exception reaches Qt's event loop.
// `beforeBox` runs first in either case (the window flushes its output pane there).
void RunGuarded(QWidget* parent, const std::function<void()>& command,
                const std::function<void()>& beforeBox = {});
