// Every window on a 1366 x 768 laptop screen (the offscreen platform given that screen by
// tests/views/laptop-screen.json): its smallest size fits, the windows a main window opens lie
// wholly on the screen with room for their frames and cascade instead of covering each other,
// and Escape or Ctrl+W closes each of them whichever control has the focus.
#include "conditions/ConditionsAnalysis.h"
#include "rating/RatingAnalysis.h"
#include "tests/views/UiTestSupport.h"
#include "views/ApplicationInfo.h"
#include "views/CompareWindow.h"
#include "views/FitDetailsWindow.h"
#include "views/HelpViewer.h"
#include "views/ImportTrialsDialog.h"
#include "views/MetacognitionWindow.h"
#include "views/RateMain.h"
#include "views/RocMain.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

namespace {

// The frame a window manager draws around a window, as the windows allow for it.
const QSize Frame(16, 40);

bool FitsTheScreen(const QWidget& window)
{
    const QRect free = window.screen()->availableGeometry();
    const QSize minimum = window.minimumSizeHint().expandedTo(window.minimumSize());
    HELPER_VERIFY2(minimum.width() + Frame.width() <= free.width()
                       && minimum.height() + Frame.height() <= free.height(),
                   qPrintable(QString("%1 needs at least %2 x %3")
                                  .arg(window.objectName())
                                  .arg(minimum.width())
                                  .arg(minimum.height())));
    const QRect placed(window.pos(), window.size() + Frame);
    HELPER_VERIFY2(free.contains(placed), qPrintable(QString("%1 lies at %2,%3 with %4 x %5")
                                                         .arg(window.objectName())
                                                         .arg(placed.x())
                                                         .arg(placed.y())
                                                         .arg(placed.width())
                                                         .arg(placed.height())));
    return true;
}

} // namespace

class ScreenWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qApp->setProperty(ApplicationTitleProperty, "Ordavin: SDT fit to rating data");
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 1366, 768));
        QVERIFY(WriteBytes(helpDir_.filePath("help.html"), "<html><body><a name=\"mainhelp\">"
                                                           "</a><p>Help</p></body></html>"));
        qApp->setProperty(HelpFileProperty, helpDir_.filePath("help.html"));
    }

    // Fit Details, Metacognition, Compare and Help opened one after another from the rating
    // window: each fits, none takes another's place, and each closes by Escape and by Ctrl+W.
    void secondaryWindowsFitAndCascade()
    {
        TRateForm form;
        QVERIFY(ShowActive(form));
        QVERIFY(FitsTheScreen(form));
        form.ExampleButtonClick();
        form.RunButtonClick();
        NamedChild<QAction>(form, "FitDetails1")->trigger();
        NamedChild<QAction>(form, "Metacognition1")->trigger();
        {
            ModalAnswerer answer; // the Compare window asks for files at once
            NamedChild<QAction>(form, "Compare1")->trigger();
        }
        NamedChild<QAction>(form, "Help2")->trigger();
        QList<QWidget*> windows { form.FitWindow, form.findChild<MetacognitionWindow*>(),
                                  form.findChild<CompareWindow*>(),
                                  form.findChild<QTextBrowser*>("HelpBrowser") };
        QList<QPoint> corners { form.pos() };
        for (QWidget* window : windows) {
            QVERIFY(window);
            QTRY_VERIFY(window->isVisible());
            QVERIFY(FitsTheScreen(*window));
            QVERIFY2(!corners.contains(window->pos()), qPrintable(window->objectName()));
            corners << window->pos();
        }

        // The keys close a window from a control that might keep them: a table, a text view.
        const auto closes = [](QWidget* window, int key, Qt::KeyboardModifiers modifiers) {
            window->show();
            HELPER_VERIFY(ShowActive(*window));
            QWidget* control = window->findChild<QTableView*>();
            if (!control)
                control = window->findChild<QPlainTextEdit*>();
            if (!control)
                control = window;
            control->setFocus();
            QTest::keyClick(control, Qt::Key(key), modifiers);
            HELPER_VERIFY2(QTest::qWaitFor([&] { return !window->isVisible(); }),
                           qPrintable(window->objectName()));
            return true;
        };
        for (QWidget* window : windows.mid(0, 3)) {
            QVERIFY(closes(window, Qt::Key_Escape, Qt::NoModifier));
            QVERIFY(closes(window, Qt::Key_W, Qt::ControlModifier));
        }
        QPointer<QWidget> help = windows[3];
        QVERIFY(closes(help, Qt::Key_W, Qt::ControlModifier));
        QTRY_VERIFY(!help); // the help window is deleted on close
        // Opened again, a window comes back where it was.
        const QPoint before = form.FitWindow->pos();
        NamedChild<QAction>(form, "FitDetails1")->trigger();
        QCOMPARE(form.FitWindow->pos(), before);
    }

    // The conditions window, its Fit Details window and the Import Trials dialogs of both
    // programs fit too.
    void otherWindowsFit()
    {
        TRTForm form;
        QVERIFY(ShowActive(form));
        QVERIFY(FitsTheScreen(form));
        form.ExampleButtonClick();
        form.RunButtonClick();
        NamedChild<QAction>(form, "FitDetails1")->trigger();
        QTRY_VERIFY(form.FitWindow->isVisible());
        QVERIFY(FitsTheScreen(*form.FitWindow));
        for (const AnalysisKind* kind : { &ConditionsAnalysis(), &RatingAnalysis() }) {
            ImportTrialsDialog dialog(*kind, &form);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QVERIFY(FitsTheScreen(dialog));
        }
    }

private:
    QTemporaryDir helpDir_;
};

QTEST_MAIN(ScreenWindowTest)
#include "ScreenWindowTest.moc"
