#pragma once

#include <QString>

class QWidget;

// Where the help file of the program is: beside the program (help/NAME, as the build lays it
// out) or in the installed share folder (../share/PROGRAM/help/NAME); an absolute name is taken
// as it is. Empty when there is no such file.
QString FindHelpFile(const QString& name);

// Opens the program's help file in a help window, at its contents and then at the topic
// "mainhelp". A help file that cannot be found is reported in a message box of the help window's
// own; nothing else happens. Returns the help window, or nullptr when there was no file.
QWidget* ShowHelp(QWidget* parent);
