#include "views/HelpViewer.h"

#include "views/ApplicationInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>

QString FindHelpFile(const QString& name)
{
    if (QFileInfo(name).isAbsolute())
        return QFileInfo(name).isFile() ? QFileInfo(name).canonicalFilePath() : QString();
    const QDir programDir(QCoreApplication::applicationDirPath());
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    for (const QString& candidate :
         { programDir.filePath("help/" + name),
           programDir.filePath("../share/" + program + "/help/" + name) }) {
        if (QFileInfo(candidate).isFile())
            return QFileInfo(candidate).canonicalFilePath();
    }
    return {};
}

QWidget* ShowHelp(QWidget* parent)
{
    const QString path = FindHelpFile(HelpFileName());
    if (path.isEmpty()) {
        QMessageBox box(QMessageBox::Warning, "Help",
                        QString("The help file \"%1\" could not be found.").arg(HelpFileName()),
                        QMessageBox::Ok, parent);
        box.setObjectName("HelpMissingBox");
        box.exec();
        return nullptr;
    }
    // One help window per main window, brought forward on every Help command.
    static QPointer<QTextBrowser> browser;
    if (!browser) {
        browser = new QTextBrowser(parent);
        browser->setObjectName("HelpBrowser");
        browser->setWindowFlag(Qt::Window);
        browser->setAttribute(Qt::WA_DeleteOnClose);
        browser->setOpenExternalLinks(true);
        browser->resize(720, 640);
    }
    browser->setWindowTitle(ApplicationTitle() + " - Help");
    browser->setSource(QUrl::fromLocalFile(path)); // the contents, at the top
    browser->scrollToAnchor("mainhelp");
    browser->show();
    browser->raise();
    browser->activateWindow();
    return browser;
}
