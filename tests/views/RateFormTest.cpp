/*
 * Drives the rating window through simulated keys, clicks and menu triggers, then checks its
 * fields, grid, message boxes, output pane, saved files and printed pages. Tests that use the
 * window build their own form and call ShowActive first, because keyboard focus decides when a
 * typed count is applied. Where a box or dialog is expected, a ModalAnswerer is created before the
 * action that opens it, and its records are checked afterwards. Two helpers supply independent
 * expectations: CoreReport runs the analysis without a window, and LinesOnScreen reads line breaks
 * from Qt's own text layout.
 */
#include "rating/RatingRun.h"
#include "tests/views/UiTestSupport.h"
#include "views/ApplicationInfo.h"
#include "views/FailureBox.h"
#include "views/RateMain.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QMenuBar>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

namespace {

// The report the core's Run gives for the same inputs, as the pane holds it.
QString CoreReport(std::string_view title, int k, const CellTexts& cells, bool equal)
{
    // Collects the lines without line ends; joining them with '\n' below gives the form in which
    // toPlainText returns the pane's paragraphs, so the two can be compared directly.
    struct Log : OutputLog {
        void AddOutputLine(std::string_view text) override
        {
            lines << QString::fromStdString(std::string(text));
        }
        QStringList lines;
    } log;
    RunRatingAnalysis({ title, k, cells, equal }, log);
    return log.lines.join('\n');
}

// Replaces the whole text of a field by key events, so it passes through the same handling as a
// user's typing. The focus stays in the field and the count is not yet applied; the caller does
// that with Tab, Return or a command.
void TypeInto(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    // Without the selection the keys would be inserted into the old text: "2" typed into "4" would
    // not give "2".
    edit->selectAll();
    // keyClicks with an empty string sends no key and would leave the old text, so the selection
    // is deleted instead.
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        QTest::keyClicks(edit, text);
}

// The lines of a pane as its own layout shows them on the screen: what Save Output and Print
// Output must give, however the pane works them out.
QStringList LinesOnScreen(QPlainTextEdit& pane)
{
    QStringList lines;
    QAbstractTextDocumentLayout* layout = pane.document()->documentLayout();
    for (QTextBlock block = pane.document()->begin(); block.isValid(); block = block.next()) {
        layout->blockBoundingRect(block); // lays the block out at the pane's width
        const QTextLayout* laidOut = block.layout();
        // A paragraph without laid-out lines still counts as one displayed line, so empty lines
        // are not lost.
        if (!laidOut || laidOut->lineCount() == 0) {
            lines << block.text();
            continue;
        }
        // Each laid-out line is a range of the paragraph's text: ten characters broken after the
        // sixth give mid(0, 6) and mid(6, 4). The pieces joined together give back the whole
        // paragraph.
        for (int i = 0; i < laidOut->lineCount(); ++i)
            lines << block.text().mid(laidOut->lineAt(i).textStart(),
                                      laidOut->lineAt(i).textLength());
    }
    return lines;
}

} // namespace

class RateFormTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Qt Test runs this once before the other tests. The failure box checks further down
        // expect this text as the caption, which tells those boxes from the "Invalid number" and
        // "Invalid data" ones.
        qApp->setProperty(ApplicationTitleProperty, "Ordavin: SDT fit to rating data");
    }

    void startsAsDesigned()
    {
        TRateForm form;
        QVERIFY(ShowActive(form));
        QCOMPARE(form.windowTitle(), QString("Signal Detection fit to rating data"));
        QCOMPARE(form.TitleEdit->text(), QString());
        QCOMPARE(form.RespCountEdit->text(), QString("4"));
        QCOMPARE(form.RespCountEdit->objectName(), QString("RespCountEdit"));
        QVERIFY(!form.EqualCheck->isChecked());
        QCOMPARE(form.CurrentTableSize(), 4); // the count shown
        QCOMPARE(form.DataGrid->model()->columnCount(), 4);
        QCOMPARE(form.DataGrid->model()->rowCount(), 2);
        QCOMPARE(QApplication::focusWidget(), form.TitleEdit);

        // Tab order as designed, with the output pane after Exit.
        QList<QWidget*> order { form.TitleEdit, form.RespCountEdit, form.EqualCheck,
                                form.DataGrid };
        for (const char* button : { "ClearDataButton", "ExampleButton", "RunButton", "CopyButton",
                                    "PrintButton", "SaveButton", "ClearButton", "QuitButton" })
            order << NamedChild(form, button);
        // The focus chain is a ring, so ending the list with TitleEdit also checks that Tab from
        // the last button leads back to the start.
        order << form.OutMemo << NamedChild(form, "LoadDataButton")
              << NamedChild(form, "SaveDataButton") << form.TitleEdit;
        QWidget* w = form.TitleEdit;
        // Starts at 1 because w already stands on order[0]; w is carried from one pass to the
        // next, so each step is checked from the widget before it.
        for (int i = 1; i < order.size(); ++i) {
            w = w->nextInFocusChain();
            // nextInFocusChain also passes widgets that Tab would not stop at, and the inner
            // widgets of composite ones. Only visible, focusable direct children of the central
            // widget are compared.
            while (w->focusPolicy() == Qt::NoFocus || !w->isVisible()
                   || w->parentWidget() != form.centralWidget())
                w = w->nextInFocusChain();
            QCOMPARE(w, order[i]);
        }

        // Menus and their access keys.
        QStringList menus;
        for (QAction* a : form.menuBar()->actions())
            menus << a->text();
        QCOMPARE(menus, (QStringList { "&Data", "&Edit", "&Run", "&Output", "&View", "&Help" }));
        QCOMPARE(NamedChild<QAction>(form, "Copy1")->text(), QString("Cop&y"));
    }

    // The count typed in the field takes effect when the field loses focus. The steps build on
    // each other: each one starts from the count and the grid the previous one left.
    void exitStepFollowsEveryLossOfFocus()
    {
        TRateForm form;
        QVERIFY(ShowActive(form));
        // Leaving the field unedited still applies its text.
        form.RespCountEdit->setFocus();
        QTest::keyClick(form.RespCountEdit, Qt::Key_Tab);
        QCOMPARE(form.CurrentTableSize(), 4);

        TypeInto(form.RespCountEdit, "2");
        QTest::keyClick(form.RespCountEdit, Qt::Key_Tab);
        QCOMPARE(form.CurrentTableSize(), 2);
        QCOMPARE(form.DataGrid->model()->columnCount(), 2);
        // Going down to 2 columns ticks the box by itself. The next step shows that going back up
        // to 5 does not untick it.
        QVERIFY(form.EqualCheck->isChecked());

        TypeInto(form.RespCountEdit, " 5"); // a leading blank is accepted; the choice stays on
        QTest::keyClick(form.RespCountEdit, Qt::Key_Tab);
        QCOMPARE(form.CurrentTableSize(), 5);
        QVERIFY(form.EqualCheck->isChecked());

        TypeInto(form.RespCountEdit, "-2"); // accepted silently, the grid keeps its columns
        QTest::keyClick(form.RespCountEdit, Qt::Key_Tab);
        QCOMPARE(form.CurrentTableSize(), -2);
        // The 5 columns come from the step before: a negative count is stored as the table size
        // but does not resize the grid.
        QCOMPARE(form.DataGrid->model()->columnCount(), 5);

        // Enter moves the focus to the grid, which applies the count.
        TypeInto(form.RespCountEdit, "7");
        QTest::keyClick(form.RespCountEdit, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), form.DataGrid);
        QCOMPARE(form.CurrentTableSize(), 7);
    }

    void invalidCountShowsTheBoxAndReturnsTheFocus_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("word") << "six"
                              << "Number of tables must be an integer";
        // Only a trailing blank is refused; " 5" with a leading blank is accepted in
        // exitStepFollowsEveryLossOfFocus.
        QTest::newRow("trailing blank") << "6 "
                                        << "Number of tables must be an integer";
        QTest::newRow("empty") << ""
                               << "Number of tables must be an integer";
        // The value fits a 32-bit integer, whose largest value is 2147483647, so it is not refused
        // as a non-integer and reaches the limit check. The limit itself, 1000000, is accepted in
        // largeCountsCostOnlyTheFilledCells.
        QTest::newRow("too large to show") << "2000000000"
                                           << "Number of tables must not exceed 1000000";
    }

    void invalidCountShowsTheBoxAndReturnsTheFocus()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        TRateForm form;
        QVERIFY(ShowActive(form));
        // Starts from a valid count other than the initial 4, so that the checks below can tell a
        // grid left alone (still 3 columns) from one that was reset.
        TypeInto(form.RespCountEdit, "3");
        QTest::keyClick(form.RespCountEdit, Qt::Key_Tab);
        QCOMPARE(form.CurrentTableSize(), 3);

        ModalAnswerer answer;
        TypeInto(form.RespCountEdit, text);
        QTest::keyClick(form.RespCountEdit, Qt::Key_Return);
        QCOMPARE(answer.boxes.size(), std::size_t { 1 });
        QCOMPARE(answer.boxes[0].caption, QString("Invalid number"));
        QCOMPARE(answer.boxes[0].text, message);
        // A refused count leaves the table size at 0, not at the last valid 3, while the grid
        // keeps its 3 columns.
        QCOMPARE(form.CurrentTableSize(), 0);
        QCOMPARE(form.RespCountEdit->text(), text); // kept as typed
        QCOMPARE(form.DataGrid->model()->columnCount(), 3);
        // Polls, since the focus may come back only once the event loop has run after the box
        // closes. The form's own focusWidget is asked because it also answers while the window is
        // not the active one.
        QTRY_COMPARE(form.focusWidget(), form.RespCountEdit);
    }

    void buttonsAndMenusRunTheCountShown()
    {
        TRateForm form;
        QVERIFY(ShowActive(form));
        form.ExampleButtonClick();
        // The focus stays in the field, and triggering an action does not move it, so the 3 has
        // not been applied when the menu's Run starts.
        TypeInto(form.RespCountEdit, "3");
        // The menu's Run applies the count still being edited, as the button's click does.
        form.Run1->trigger();
        QCOMPARE(form.CurrentTableSize(), 3);
        // Totals over the first three of the example's six columns, which shows that the run used
        // the edited 3 and not the example's 6.
        QVERIFY(form.OutMemo->toPlainText().contains("Total     465   1.000     178   1.000"));
        // Emptied so that the next check can match only the second run's report.
        form.OutMemo->clear();
        TypeInto(form.RespCountEdit, "6");
        QTest::mouseClick(NamedChild(form, "RunButton"), Qt::LeftButton);
        QCOMPARE(form.CurrentTableSize(), 6);
        // Columns 4 to 6 were outside the count of 3 but kept their values: the sixth is back with
        // 43 and 294 without loading the example again.
        QVERIFY(form.OutMemo->toPlainText().contains("   6       43   0.062     294   0.420"));
    }

    void exampleThenRunGivesTheCoreReport()
    {
        for (bool equal : { false, true }) {
            TRateForm form;
            QVERIFY(ShowActive(form));
            form.EqualCheck->setChecked(equal);
            QTest::mouseClick(NamedChild(form, "ExampleButton"), Qt::LeftButton);
            QCOMPARE(form.EqualCheck->isChecked(), equal); // Example leaves the choice alone
            QTest::mouseClick(NamedChild(form, "RunButton"), Qt::LeftButton);
            // The cells are taken from the grid after Example filled it, so the comparison covers
            // how the window passes title, count, cells and choice to the run, not the example's
            // numbers themselves.
            const QString expected = CoreReport("Example from Chapter 5 of Corvash: Velmarra", 6,
                                                form.Grid().Cells(), equal);
            QCOMPARE(form.OutMemo->toPlainText(), expected);
            // Six categories in two rows give 2 x 5 = 10 free frequencies. Five cutoffs, a mean
            // and a spread leave 3 degrees of freedom; with the spreads held equal there is one
            // parameter less, which leaves 4.
            QVERIFY(expected.endsWith(equal ? "Degrees of freedom:     4"
                                            : "Degrees of freedom:     3"));
            // A second run appends below the first.
            form.Run1->trigger();
            QCOMPARE(form.OutMemo->toPlainText(), expected + "\n" + expected);
        }
    }

    void invalidCellShowsTheBoxAndFocusesTheGrid()
    {
        TRateForm form;
        QVERIFY(ShowActive(form));
        form.ExampleButtonClick();
        // SetCellText takes the column first, then the row, the reverse of the model's index(row,
        // column). This is the second row's last cell, 294, with a blank put inside it.
        form.Grid().SetCellText(5, 1, "29 4");
        ModalAnswerer answer;
        QTest::mouseClick(NamedChild(form, "RunButton"), Qt::LeftButton);
        QCOMPARE(answer.boxes.size(), std::size_t { 1 });
        QCOMPARE(answer.boxes[0].caption, QString("Invalid data"));
        QCOMPARE(answer.boxes[0].text, QString("Frequency cells must be integers"));
        QTRY_COMPARE(form.focusWidget(), form.DataGrid);
        // The run writes its headings before it reaches the bad cell, and those lines stay in the
        // pane.
        QCOMPARE(form.OutMemo->toPlainText().split('\n').size(), 6); // heading .. column headings
    }

    void failureBoxKeepsTheLinesAndTheWindow()
    {
        TRateForm form;
        QVERIFY(ShowActive(form));
        TypeInto(form.TitleEdit, "Negative");
        // The negative count passes the field without a message, so the failure comes only in the
        // run itself, after the heading and the title are written.
        TypeInto(form.RespCountEdit, "-3");
        ModalAnswerer answer;
        QTest::mouseClick(NamedChild(form, "RunButton"), Qt::LeftButton);
        QCOMPARE(answer.boxes.size(), std::size_t { 1 });
        QCOMPARE(answer.boxes[0].caption, QString("Ordavin: SDT fit to rating data"));
        QCOMPARE(answer.boxes[0].text, QString("Range check error."));
        QCOMPARE(answer.boxes[0].icon, QMessageBox::Critical);
        // The '\n' at the end stands for an empty third line that was also written before the
        // failure; the lines already written are kept.
        QCOMPARE(form.OutMemo->toPlainText(),
                 QString("Signal Detection analysis of detection rating data\nNegative\n"));
        // Still usable.
        form.ExampleButtonClick();
        form.RunButtonClick();
        QVERIFY(form.OutMemo->toPlainText().endsWith("Degrees of freedom:     3"));
    }

    void clearDataEmptiesItsFixedBlock()
    {
        TRateForm form;
        QVERIFY(ShowActive(form));
        // Ticked beforehand so that the check below sees Clear Data untick it; a new form starts
        // unticked.
        form.EqualCheck->setChecked(true);
        form.ExampleButtonClick();
        QTest::mouseClick(NamedChild(form, "ClearDataButton"), Qt::LeftButton);
        QCOMPARE(form.RespCountEdit->text(), QString("3"));
        QCOMPARE(form.CurrentTableSize(), 3);
        QCOMPARE(form.DataGrid->model()->columnCount(), 3);
        QVERIFY(!form.EqualCheck->isChecked());
        QCOMPARE(form.TitleEdit->text(), QString());
        // Widens the grid again to show the cells beyond the count of 3 that Clear Data sets.
        TypeInto(form.RespCountEdit, "6");
        QTest::keyClick(form.RespCountEdit, Qt::Key_Tab);
        QAbstractItemModel* grid = form.DataGrid->model();
        // Columns 0 to 3 are empty, one more than the new count shows, while columns 4 and 5 keep
        // the example's values: the cleared block does not follow the size of the table.
        for (int column = 0; column < 4; ++column)
            QCOMPARE(grid->index(0, column).data().toString(), QString());
        QCOMPARE(grid->index(0, 4).data().toString(), QString("63"));
        QCOMPARE(grid->index(0, 5).data().toString(), QString("43"));
        QCOMPARE(grid->index(1, 4).data().toString(), QString("136"));
        QCOMPARE(grid->index(1, 5).data().toString(), QString("294"));
    }

    void gridEditsInPlaceAndTabsFromCellToCell()
    {
        TRateForm form;
        QVERIFY(ShowActive(form));
        form.DataGrid->setFocus();
        form.DataGrid->setCurrentIndex(form.DataGrid->model()->index(0, 0));
        // Each key goes where the focus is: the first starts the cell editor.
        auto type = [](const QString& keys) {
            // The focus widget is looked up anew for each key, because after the first key it is
            // the cell's editor and no longer the grid.
            for (const QChar c : keys)
                QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        };
        type("12");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        type("34");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(form.Grid().CellText(0, 0), QString("12"));
        QCOMPARE(form.Grid().CellText(1, 0), QString("34"));
        // Two Tabs from column 0 end on column 2 of the same row; each stored the edited cell
        // before moving on. CellText(1, 0) above is column 1, row 0.
        QCOMPARE(form.DataGrid->currentIndex(), form.DataGrid->model()->index(0, 2));
    }

    void largeCountsCostOnlyTheFilledCells()
    {
        TRateForm form;
        QVERIFY(ShowActive(form));
        TypeInto(form.RespCountEdit, "1000000");
        QTest::keyClick(form.RespCountEdit, Qt::Key_Tab);
        QCOMPARE(form.DataGrid->model()->columnCount(), 1000000);
        // Two million cells are shown but none is stored, so memory follows the filled cells and
        // not the count.
        QCOMPARE(form.Grid().Cells().FilledCount(), std::size_t { 0 });
        // Brings the far corner into view, and the short wait lets the event loop paint it, so the
        // view is exercised at its last column as well.
        form.DataGrid->scrollTo(form.DataGrid->model()->index(1, 999999));
        QTest::qWait(1);
        // A run reads the first empty cell and stops with the cell message.
        ModalAnswerer answer;
        form.RunButtonClick();
        QCOMPARE(answer.boxes.size(), std::size_t { 1 });
        QCOMPARE(answer.boxes[0].text, QString("Frequency cells must be integers"));
    }

    void reportLinesFollowTypedText()
    {
        TRateForm form;
        QVERIFY(ShowActive(form));
        form.OutMemo->setFocus();
        // The note is typed without Enter; the report must still begin on a line of its own and
        // not continue the note.
        QTest::keyClicks(form.OutMemo, "my note");
        form.ExampleButtonClick();
        form.RunButtonClick();
        QVERIFY(form.OutMemo->toPlainText().startsWith(
            "my note\nSignal Detection analysis of detection rating data\n"));
    }

    void decimalSeparatorFollowsTheLocale()
    {
        TRateForm form;
        QVERIFY(ShowActive(form));
        form.ExampleButtonClick();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QEvent change(QEvent::LocaleChange);
        // Changing the default locale does not notify the form, so the event is sent by hand.
        QApplication::sendEvent(&form, &change);
        form.RunButtonClick();
        // The default locale belongs to the whole process and a failing QVERIFY returns at once,
        // so it is put back before the check; otherwise a failure here would leave the later tests
        // with German numbers.
        QLocale::setDefault(QLocale::c());
        QApplication::sendEvent(&form, &change);
        QVERIFY(form.OutMemo->toPlainText().contains("   1      166   0,237      47   0,067"));
        form.OutMemo->clear();
        form.RunButtonClick();
        QVERIFY(form.OutMemo->toPlainText().contains("   1      166   0.237      47   0.067"));

        // Egyptian Arabic writes U+066B: the columns need one byte, so the report keeps ".".
        QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
        QApplication::sendEvent(&form, &change);
        form.OutMemo->clear();
        form.RunButtonClick();
        QLocale::setDefault(QLocale::c());
        QApplication::sendEvent(&form, &change);
        QVERIFY(form.OutMemo->toPlainText().contains("   1      166   0.237      47   0.067"));
    }

    void copyPutsTheStoredText()
    {
        TRateForm form;
        QVERIFY(ShowActive(form));
        form.resize(400, form.height()); // narrow: long lines wrap in the pane
        form.ExampleButtonClick();
        form.RunButtonClick();
        NamedChild<QAction>(form, "Copy1")->trigger();
        // The clipboard gets the text as stored, without the breaks the narrow pane shows. The
        // long sentence checked next would be cut in two if those breaks were copied.
        QCOMPARE(QApplication::clipboard()->text(), form.OutMemo->toPlainText());
        QVERIFY(QApplication::clipboard()->text().contains(
            "Operating characteristic in Gaussian space: z(H) = 0.974 + 0.735z(F)"));
    }

    void saveWritesTheDisplayedLinesWithCrLf()
    {
        QTemporaryDir dir;
        TRateForm form;
        QVERIFY(ShowActive(form));
        // Narrower than the window's minimum, so that report lines wrap in the pane.
        form.setMinimumWidth(0);
        form.resize(420, form.height());
        form.ExampleButtonClick();
        form.RunButtonClick();
        // Lines the pane breaks in other ways: a word longer than the pane, tabs, wide
        // characters, an empty line.
        form.OutMemo->AppendLine(QString(300, 'x'));
        form.OutMemo->AppendLine(QString("col\tumn\t").repeated(20));
        form.OutMemo->AppendLine(QString::fromUtf8("z(H) \u2265 0.974 \u00b7 ").repeated(12));
        form.OutMemo->AppendLine(QString());
        form.OutMemo->AppendLine("end");
        // LinesOnScreen reads the document directly, so the appended lines are flushed into it
        // before the two are compared.
        form.OutMemo->Flush();
        QCOMPARE(form.OutMemo->DisplayedLines(), LinesOnScreen(*form.OutMemo));
        const QString path = dir.filePath("report"); // saved as report.out
        QFile(dir.filePath("report.out")).open(QIODevice::WriteOnly); // replaced without a question
        {
            // The block ends this answerer before the next one is created for the failing save.
            // One dialog and no box means that the existing report.out was replaced without a
            // question.
            ModalAnswerer answer(ChooseFile(path));
            QTest::mouseClick(NamedChild(form, "SaveButton"), Qt::LeftButton);
            QCOMPARE(answer.dialogs, 1);
            QVERIFY(answer.boxes.empty());
        }
        QFile file(dir.filePath("report.out"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const QStringList displayed = form.OutMemo->DisplayedLines();
        // Guards the test itself: if nothing wrapped, displayed lines and paragraphs would be the
        // same and the comparison below could not tell them apart.
        QVERIFY(displayed.size()
                > form.OutMemo->toPlainText().split('\n').size()); // some lines wrapped
        // The last line is ended with CR LF too, which join alone would not add. The bytes are
        // UTF-8, so the U+2265 appended above must survive the save.
        QCOMPARE(bytes, (displayed.join("\r\n") + "\r\n").toUtf8());

        // A place that cannot be written, even by root: the failure box, the pane unchanged.
        const QString before = form.OutMemo->toPlainText();
        // The extension is given here, and the answerer collects the failure box that follows the
        // file dialog.
        ModalAnswerer answer(ChooseFile("/sys/report.out"));
        NamedChild<QAction>(form, "Save1")->trigger();
        QCOMPARE(answer.boxes.size(), std::size_t { 1 });
        QCOMPARE(answer.boxes[0].caption, QString("Ordavin: SDT fit to rating data"));
        QCOMPARE(answer.boxes[0].text, QString("File access denied."));
        QCOMPARE(form.OutMemo->toPlainText(), before);
    }

    void printWritesTheDisplayedLinesPageByPage()
    {
        QTemporaryDir dir;
        TRateForm form;
        QVERIFY(ShowActive(form));
        for (int i = 0; i < 3; ++i) {
            form.ExampleButtonClick();
            form.RunButtonClick();
        }
        const QString pdf = dir.filePath("out.pdf");
        // The output is directed to a file beforehand, so accepting the print dialog writes a PDF
        // that can be read back.
        form.Printer().setOutputFormat(QPrinter::PdfFormat);
        form.Printer().setOutputFileName(pdf);
        {
            ModalAnswerer answer([](QDialog* dialog) { dialog->accept(); });
            QTest::mouseClick(NamedChild(form, "PrintButton"), Qt::LeftButton);
            QCOMPARE(answer.dialogs, 1);
        }
        QProcess text;
        // Needs the pdftotext program on the search path; "-layout" keeps the columns side by side
        // and "-" sends the text to standard output. If it cannot be started, waitForFinished
        // returns false and the test fails here.
        text.start("pdftotext", { "-layout", pdf, "-" });
        QVERIFY(text.waitForFinished(30000));
        const QString printed = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY(printed.contains("Signal Detection analysis of detection rating data"));
        // Columns as pdftotext lays them out, which depends on the fixed font's widths: the
        // fields in order, whatever the spaces between them.
        QString fields = printed;
        // Runs of blanks and tabs become one blank, so "   1      166   0.237" reads " 1 166
        // 0.237". Line ends are left alone, so the "\n" in the check still proves that the row
        // ends there.
        fields.replace(QRegularExpression("[ \\t]+"), " ");
        QVERIFY(fields.contains(" 1 166 0.237 47 0.067\n"));
        // pdftotext puts a form feed after each page, so two of them mean at least two pages.
        QVERIFY(printed.count('\f') >= 2); // 135 lines take more than one page

        // Cancelling prints nothing.
        QFile::remove(pdf);
        // The printer still has the same output file set, so with the old PDF removed, a file
        // found afterwards could only come from the cancelled print.
        ModalAnswerer cancel([](QDialog* dialog) { dialog->reject(); });
        form.PrintButtonClick();
        QVERIFY(!QFile::exists(pdf));
    }

    void clearEmptiesThePane()
    {
        TRateForm form;
        QVERIFY(ShowActive(form));
        form.ExampleButtonClick();
        form.RunButtonClick();
        QTest::mouseClick(NamedChild(form, "ClearButton"), Qt::LeftButton);
        QCOMPARE(form.OutMemo->toPlainText(), QString());
        // An empty pane gives no lines at all, not one empty line, although an empty Qt document
        // still has one block.
        QCOMPARE(form.OutMemo->DisplayedLines(), QStringList());
    }
};

// Creates the QApplication the widgets need and runs the private slots as tests. The moc output is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(RateFormTest)
#include "RateFormTest.moc"
