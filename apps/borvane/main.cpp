#include "conditions/ConditionsAnalysis.h"
#include "views/ApplicationInfo.h"
#include "views/ProgramIcons.h"
#include "views/RocMain.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName("sdt"); // where the settings (recent files) are kept
    QApplication::setApplicationName("Borvane");
    QApplication::setApplicationVersion("Version 1, January, 2002");
    QApplication::setDesktopFileName("borvane");
    QApplication::setWindowIcon(ProgramIcon(ConditionsAnalysis()));
    app.setProperty(ApplicationTitleProperty, "Borvane: SDT Parameter Estimates");
    app.setProperty(HelpFileProperty, "borvane.html");
    TRTForm form;
    form.show();
    return QApplication::exec();
}
