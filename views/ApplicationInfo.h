#pragma once

#include <QString>

// What start-up tells the windows about the program, kept on the application object. Qt keeps
// the version (QCoreApplication::applicationVersion, the about box's version text); the other
// two are dynamic properties that main() sets before the first window opens:
//
//     app.setProperty(ApplicationTitleProperty, "Ordavin: SDT fit to rating data");
//     app.setProperty(HelpFileProperty, "ordavin.html");
//
// The title is not Qt's applicationDisplayName: Qt appends that name to every window title that
// does not end with it (on X11, "Signal Detection fit to rating data — Ordavin: SDT fit to ...").

// The program's name towards the user: the caption of every failure box, the title in the about
// box and the help window's title.
inline constexpr char ApplicationTitleProperty[] = "applicationTitle";
QString ApplicationTitle();

// The help file's name, found beside the program or in its installed share folder (FindHelpFile).
inline constexpr char HelpFileProperty[] = "helpFileName";
QString HelpFileName();
