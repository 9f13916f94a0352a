#include "conditions/ConditionsAnalysis.h"
#include "views/ApplicationInfo.h"
#include "views/ProgramIcons.h"
#include "views/ProgramStart.h"
#include "views/RocMain.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <memory>

int main(int argc, char** argv)
{
    // --help and --version answer without a window system; without one, anything else says so.
    const std::unique_ptr<QApplication> app = StartApplication(argc, argv, "borvane");
    QApplication::setOrganizationName("sdt"); // where the settings (recent files) are kept
    QApplication::setApplicationName("Borvane");
    QApplication::setApplicationVersion("Version 1, January, 2002");
    QApplication::setDesktopFileName("borvane");
    QApplication::setWindowIcon(ProgramIcon(ConditionsAnalysis()));
    app->setProperty(ApplicationTitleProperty, "Borvane: SDT Parameter Estimates");
    app->setProperty(HelpFileProperty, "borvane.html");

    // borvane [FILE]: a data file named on the command line (a double-click on one in the file
    // manager) loads as Load Data would load it, once the window shows.
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument("FILE", "data file to load");
    parser.process(*app);

    TRTForm form;
    form.show();
    if (!parser.positionalArguments().isEmpty())
        QTimer::singleShot(0, &form, [&form, file = parser.positionalArguments().constFirst()] {
            form.LoadDataFile(file);
        });
    return QApplication::exec();
}
