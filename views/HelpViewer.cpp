#include "views/HelpViewer.h"

#include "views/ApplicationInfo.h"
#include "views/FailureBox.h"
#include "views/ScreenFit.h"

#include <QAction>
#include <QInputDialog>
#include <QLineEdit>
#include <QTextCursor>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>

#include <functional>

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

namespace {

// The help window: room for the text's widest tables; ShowSecondaryWindow keeps it within the
// screen.
class HelpBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;
    QSize sizeHint() const override { return { 720, 640 }; }
};

// The keys of a help window as in a browser: Escape (AddCloseKeys) closes it, Alt+Left (or
// Backspace) and Alt+Right go back and forward along the links followed, Ctrl+F finds a text and F3
// finds it again further on (from the top once the end is passed).
void AddHelpKeys(QTextBrowser& browser)
{
    const auto key = [&browser](const QList<QKeySequence>& keys, const char* name,
                                const std::function<void()>& run) {
        auto* action = new QAction(name, &browser);
        action->setObjectName(name);
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(action, &QAction::triggered, &browser, run);
        browser.addAction(action);
    };
    QTextBrowser* b = &browser;
    key({ QKeySequence(Qt::ALT | Qt::Key_Left), QKeySequence(Qt::Key_Backspace) }, "HelpBack",
        [b] { b->backward(); });
    key({ QKeySequence(Qt::ALT | Qt::Key_Right) }, "HelpForward", [b] { b->forward(); });
    const auto findAgain = [b] {
        const QString text = b->property("findText").toString();
        if (text.isEmpty() || b->find(text))
            return;
        b->moveCursor(QTextCursor::Start); // from the top again
        b->find(text);
    };
    key({ QKeySequence(Qt::CTRL | Qt::Key_F) }, "HelpFind", [b, findAgain] {
        bool ok = false;
        const QString text = QInputDialog::getText(b, "Find", "Find:", QLineEdit::Normal,
                                                   b->property("findText").toString(), &ok);
        if (!ok)
            return;
        b->setProperty("findText", text);
        findAgain();
    });
    key({ QKeySequence(Qt::Key_F3) }, "HelpFindNext", findAgain);
}

} // namespace

QWidget* ShowHelp(QWidget* parent)
{
    const QString path = FindHelpFile(HelpFileName());
    if (path.isEmpty()) {
        QMessageBox box(QMessageBox::Warning, "Help",
                        QString("The help file \"%1\" could not be found.").arg(HelpFileName()),
                        QMessageBox::Ok, parent);
        box.setObjectName("HelpMissingBox");
        FinishMessageBox(box);
        box.exec();
        return nullptr;
    }
    // One help window per main window, brought forward on every Help command.
    static QPointer<QTextBrowser> browser;
    if (!browser) {
        browser = new HelpBrowser(parent);
        browser->setObjectName("HelpBrowser");
        browser->setWindowFlag(Qt::Window);
        browser->setAttribute(Qt::WA_DeleteOnClose);
        browser->setOpenExternalLinks(true);
        AddHelpKeys(*browser);
    }
    browser->setWindowTitle(ApplicationTitle() + " - Help");
    browser->setSource(QUrl::fromLocalFile(path)); // the contents, at the top
    browser->scrollToAnchor("mainhelp");
    ShowSecondaryWindow(*browser);
    return browser;
}
