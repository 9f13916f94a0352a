#include "rating/RatingAnalysis.h"
#include "views/ApplicationInfo.h"
#include "views/ProgramIcons.h"
#include "views/ProgramStart.h"
#include "views/RateMain.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <memory>

int main(int argc, char** argv)
{
    // --help and --version answer without a window system; without one, anything else says so.
    const std::unique_ptr<QApplication> app = StartApplication(argc, argv, "ordavin");
    QApplication::setOrganizationName("sdt"); // where the settings (recent files) are kept
    QApplication::setApplicationName("Ordavin");
    QApplication::setApplicationVersion("Version 1, January 2002");
    QApplication::setDesktopFileName("ordavin");
    QApplication::setWindowIcon(ProgramIcon(RatingAnalysis()));
    app->setProperty(ApplicationTitleProperty, "Ordavin: SDT fit to rating data");
    app->setProperty(HelpFileProperty, "ordavin.html");

    // ordavin [FILE]: a data file named on the command line (a double-click on one in the file
    // manager) loads as Load Data would load it, once the window shows.
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument("FILE", "data file to load");
    parser.process(*app);

    TRateForm form;
    form.show();
    if (!parser.positionalArguments().isEmpty())
        QTimer::singleShot(0, &form, [&form, file = parser.positionalArguments().constFirst()] {
            form.LoadDataFile(file);
        });
    return QApplication::exec();
}
