#include "views/FailureBox.h"
#include "views/ProgramIcons.h"
#include "views/RateMain.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Ordavin");
    QApplication::setDesktopFileName("ordavin");
    QApplication::setWindowIcon(ProgramIcon(ProgramKind::Rating));
    SetApplicationTitle("Ordavin: SDT fit to rating data");
    SetHelpFileName("ordavin.html");
    SetVersionText("Version 1, January 2002");
    TRateForm form;
    form.show();
    return QApplication::exec();
}
