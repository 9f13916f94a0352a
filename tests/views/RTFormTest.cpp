/*
 * Drives the conditions window through its own widgets and checks what it shows against literal
 * texts or against a report obtained by calling the analysis directly. Each test builds its own
 * TRTForm, so only the application title, set once before the tests, is shared. Counts are typed,
 * cells are mostly set through the grid model, and a Run is started by its button, its handler or
 * its menu action. Anything that must act during a Run, such as the answerer of a message box or a
 * timer, has to be in place before the Run starts.
 */
#include "conditions/ConditionsRun.h"
#include "tests/views/UiTestSupport.h"
#include "views/ApplicationInfo.h"
#include "views/BackgroundTask.h"
#include "views/FailureBox.h"
#include "views/FitDetailsWindow.h"
#include "views/RocMain.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTimer>

namespace {

// Runs the analysis without a window and joins its lines with no newline after the last, so the
// result equals the pane's plain text when the pane holds that one report.
QString CoreReport(std::string_view title, int m, const CellTexts& cells, bool equal)
{
    struct Log : OutputLog {
        void AddOutputLine(std::string_view text) override
        {
            // Makes an owned copy, as a string_view does not keep its characters alive.
            lines << QString::fromStdString(std::string(text));
        }
        QStringList lines;
    } log;
    RunConditionsAnalysis({ title, m, cells, equal }, log);
    return log.lines.join('\n');
}

// Replaces the count as a user would. Without selectAll the typed digits would join the old ones,
// and the Tab takes the focus out of the field so that the new count is taken up. An empty text
// would type nothing and leave the old count.
void SetCount(TRTForm& form, const QString& text)
{
    form.TableCountEdit->setFocus();
    form.TableCountEdit->selectAll();
    QTest::keyClicks(form.TableCountEdit, text);
    QTest::keyClick(form.TableCountEdit, Qt::Key_Tab);
}

} // namespace

// The conditions window shares its machinery with the rating window (tested there in depth);
// these tests cover what is its own: the M x 4 grid, its example, its fixed block, its report.
class RTFormTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qApp->setProperty(ApplicationTitleProperty, "Borvane: SDT Parameter Estimates");
    }

    void startsAsDesigned()
    {
        TRTForm form;
        QVERIFY(ShowActive(form));
        QCOMPARE(form.windowTitle(),
                 QString("Borvane:  Fitting of signal-detection model to independent conditions"));
        QCOMPARE(form.TableCountEdit->objectName(), QString("TableCountEdit"));
        QCOMPARE(form.TableCountEdit->text(), QString("3"));
        QCOMPARE(form.CurrentTableSize(), 3); // the count shown
        QCOMPARE(form.DataGrid->model()->rowCount(), 3);
        QCOMPARE(form.DataGrid->model()->columnCount(), 4);
        QCOMPARE(form.DataGrid->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QStringList headings;
        for (const char* name : { "Label3", "Label4", "Label5", "Label6" })
            headings << form.findChild<QLabel*>(name)->text();
        QCOMPARE(headings, (QStringList { "Rejections", "False Alarms", "Misses", "Hits" }));
    }

    void countSetsTheRowsAndTwoSwitchesTheModel()
    {
        TRTForm form;
        QVERIFY(ShowActive(form));
        SetCount(form, "2");
        QCOMPARE(form.CurrentTableSize(), 2);
        QCOMPARE(form.DataGrid->model()->rowCount(), 2);
        QVERIFY(form.EqualCheck->isChecked());
        // The tick set by the count 2 is expected to stay when the count grows again.
        SetCount(form, "100000");
        QCOMPARE(form.DataGrid->model()->rowCount(), 100000);
        QVERIFY(form.EqualCheck->isChecked());
    }

    void exampleThenRunGivesTheCoreReport()
    {
        for (bool equal : { false, true }) {
            TRTForm form;
            QVERIFY(ShowActive(form));
            // Set before Example, so the comparison below also shows that loading the example
            // leaves the chosen model alone.
            form.EqualCheck->setChecked(equal);
            QTest::mouseClick(NamedChild(form, "ExampleButton"), Qt::LeftButton);
            QTest::mouseClick(NamedChild(form, "RunButton"), Qt::LeftButton);
            QCOMPARE(form.OutMemo->toPlainText(),
                     CoreReport("Example from Chapter 4 of Corvash: Velmarra", 4,
                                form.Grid().Cells(), equal));
            // The expected report is built from the grid's own cells, so a wrong example would
            // pass that comparison; this literal row pins the numbers. For condition 4, 85 + 115 =
            // 200 and 115 / 200 = 0.575, then 50 + 150 = 200 and 150 / 200 = 0.750.
            QVERIFY(form.OutMemo->toPlainText().contains(
                "   4      85   115   200  0.575      50   150   200  0.750"));
        }
    }

    void invalidCellKeepsTheRowsBeforeIt()
    {
        TRTForm form;
        QVERIFY(ShowActive(form));
        form.ExampleButtonClick();
        // Column 2, row 2, both counted from 0: the misses of condition 3. Conditions 1 and 2 are
        // therefore already in the pane when the bad cell is met.
        form.Grid().SetCellText(2, 2, "seventy");
        ModalAnswerer answer;
        form.Run1->trigger();
        QCOMPARE(answer.boxes.size(), std::size_t { 1 });
        QCOMPARE(answer.boxes[0].caption, QString("Invalid data"));
        QCOMPARE(answer.boxes[0].text, QString("Frequency cells must be integers"));
        // Waits for the focus, which need not be back in the grid the moment the box closes.
        QTRY_COMPARE(form.focusWidget(), form.DataGrid);
        const QStringList lines = form.OutMemo->toPlainText().split('\n');
        QCOMPARE(lines.size(), 8); // six opening lines and the rows of conditions 1 and 2
        QVERIFY(lines.last().startsWith("   2     145    55"));
    }

    void failureBoxUsesTheApplicationTitle()
    {
        TRTForm form;
        QVERIFY(ShowActive(form));
        // A count of 0 is accepted while typing; the one box expected comes from the Run.
        SetCount(form, "0");
        ModalAnswerer answer;
        form.RunButtonClick();
        QCOMPARE(answer.boxes.size(), std::size_t { 1 });
        QCOMPARE(answer.boxes[0].caption, QString("Borvane: SDT Parameter Estimates"));
        QCOMPARE(answer.boxes[0].text, QString("Invalid floating point operation."));
        QCOMPARE(answer.boxes[0].icon, QMessageBox::Critical);
    }

    void clearDataEmptiesRowsZeroToTwo()
    {
        TRTForm form;
        QVERIFY(ShowActive(form));
        form.EqualCheck->setChecked(true);
        form.ExampleButtonClick();
        QVERIFY(form.EqualCheck->isChecked());
        NamedChild<QAction>(form, "Clear2")->trigger();
        QCOMPARE(form.TableCountEdit->text(), QString("3"));
        QCOMPARE(form.CurrentTableSize(), 3);
        QVERIFY(!form.EqualCheck->isChecked());
        // Clear Data sets the count to 3 and empties only those rows. The example's fourth row is
        // merely out of view, so raising the count to 4 shows its old cells again.
        SetCount(form, "4");
        QAbstractItemModel* grid = form.DataGrid->model();
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                QCOMPARE(grid->index(row, column).data().toString(), QString());
        const QStringList kept { "85", "115", "50", "150" };
        for (int column = 0; column < 4; ++column)
            QCOMPARE(grid->index(3, column).data().toString(), kept[column]);
    }

    // During a long Run the window keeps answering: a timer fires, typing into the title or
    // the grid is refused rather than queued, and after half a second a progress window offers
    // Cancel. Cancel leaves the pane, the grid and the Fit Details window as they were.
    void cancelledRunLeavesTheWindowAsItWas()
    {
        TRTForm form;
        QVERIFY(ShowActive(form));
        form.ExampleButtonClick();
        form.RunButtonClick();
        const QString pane = form.OutMemo->toPlainText();
        const auto fit = form.FitWindow->Details();
        QVERIFY(fit && form.FitWindow->IsCurrent());

        const int conditions = 60000; // seconds of work, far beyond the half second
        SetCount(form, QString::number(conditions));
        for (int row = 0; row < conditions; ++row) {
            // Each row has 200 trials of either kind and no empty cell. Row 0 gives 180, 20, 150,
            // 50; row 149 has 169 false alarms and 199 hits, giving 31, 169, 1, 199.
            const int falseAlarms = 20 + row % 150;
            const int hits = std::min(falseAlarms + 30, 199);
            const int cells[] = { 200 - falseAlarms, falseAlarms, 200 - hits, hits };
            for (int column = 0; column < 4; ++column)
                form.Grid().SetCellText(column, row, QString::number(cells[column]));
        }
        // A short digest of the table: title, first cell, last cell and the number of filled
        // cells, instead of comparing all 240000 cells.
        const auto state = [&] {
            return QStringList { form.TitleEdit->text(), form.Grid().CellText(0, 0),
                                 form.Grid().CellText(3, conditions - 1),
                                 QString::number(form.Grid().Cells().FilledCount()) }
                .join('|');
        };
        const QString before = state();

        bool answered = false, refused = false, progressShown = false;
        // Armed before the Run because RunButtonClick returns only when the Run is over. The keys
        // typed here would show up in the digest if they were accepted or queued.
        QTimer::singleShot(100, &form, [&] {
            answered = true;
            refused = !form.TitleEdit->isEnabled() && !form.DataGrid->isEnabled();
            QTest::keyClicks(form.TitleEdit, "typed");
            QTest::keyClicks(form.DataGrid, "7");
        });
        // The half second counts from the start of the Run, which a loaded machine delays: look
        // for the progress window until it shows, then cancel.
        QTimer poll;
        poll.setInterval(50);
        QObject::connect(&poll, &QTimer::timeout, &form, [&] {
            auto* progress = form.findChild<QProgressDialog*>("WorkProgress");
            if (!progress || !progress->isVisible())
                return;
            progressShown = true;
            // Stopped before the click so that Cancel is pressed once only.
            poll.stop();
            if (auto* cancel = progress->findChild<QPushButton*>())
                cancel->click();
        });
        QTimer::singleShot(BackgroundTask::ProgressDelay, &form, [&] { poll.start(); });
        form.RunButtonClick();

        QVERIFY(answered);
        QVERIFY(refused);
        QVERIFY(progressShown);
        QCOMPARE(state(), before);
        QCOMPARE(form.OutMemo->toPlainText(), pane);
        QCOMPARE(form.FitWindow->Details(), fit);
        // Still current although the count and the cells were changed after that fit.
        QVERIFY(form.FitWindow->IsCurrent());
        QVERIFY(form.TitleEdit->isEnabled() && form.DataGrid->isEnabled());
        // The status line says so, for a while.
        QCOMPARE(form.statusBar()->currentMessage(),
                 QString("Run cancelled: the output and the Fit Details window are as they were."));
    }
};

QTEST_MAIN(RTFormTest)
#include "RTFormTest.moc"
