#include "views/FailureBox.h"
#include "views/ProgramIcons.h"
#include "views/RocMain.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Borvane");
    QApplication::setDesktopFileName("borvane");
    QApplication::setWindowIcon(ProgramIcon(ProgramKind::Conditions));
    SetApplicationTitle("Borvane: SDT Parameter Estimates");
    SetHelpFileName("borvane.html");
    SetVersionText("Version 1, January, 2002");
    TRTForm form;
    form.show();
    return QApplication::exec();
}
