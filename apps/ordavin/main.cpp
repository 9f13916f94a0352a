#include "rating/RatingAnalysis.h"
#include "views/ApplicationInfo.h"
#include "views/ProgramIcons.h"
#include "views/RateMain.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName("sdt"); // where the settings (recent files) are kept
    QApplication::setApplicationName("Ordavin");
    QApplication::setApplicationVersion("Version 1, January 2002");
    QApplication::setDesktopFileName("ordavin");
    QApplication::setWindowIcon(ProgramIcon(RatingAnalysis()));
    app.setProperty(ApplicationTitleProperty, "Ordavin: SDT fit to rating data");
    app.setProperty(HelpFileProperty, "ordavin.html");
    TRateForm form;
    form.show();
    return QApplication::exec();
}
