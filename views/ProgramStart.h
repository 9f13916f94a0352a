#pragma once

#include <QApplication>

#include <memory>

// The start of a windowed program: main() makes its application object here rather than
// constructing a QApplication itself.
//
// --help (-h, -?), --help-all, --version (-v) need no window system: when the command line
// asks for one of them (before any "--"), the application is made on Qt's offscreen platform,
// so that QCommandLineParser::process prints the same text, to standard output, with exit
// status 0, whether a display can be reached or not (over ssh, in a terminal without one). A
// platform named with -platform is still used.
//
// Otherwise, where Qt cannot start its platform (no DISPLAY or WAYLAND_DISPLAY, a display that
// does not answer, a plugin that cannot be loaded) it would abort the program (exit status
// 134); the program says instead, on standard error, in one line,
//     ordavin: the window system could not be reached: no display is set (...)
// and exits with status 1, as its manual page says.
std::unique_ptr<QApplication> StartApplication(int& argc, char** argv, const char* program);
