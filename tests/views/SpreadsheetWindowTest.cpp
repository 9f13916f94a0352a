#include "tests/views/UiTestSupport.h"
#include "views/ApplicationInfo.h"
#include "views/BackgroundTask.h"
#include "views/FitDetailsWindow.h"
#include "views/RateMain.h"
#include "views/RecentFiles.h"
#include "views/RocMain.h"

#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

#include <memory>

namespace {

// The data set of a window: title, count, table size, model and the cells of the table.
QString State(TDataForm& form)
{
    QStringList cells;
    for (int row = 0; row < form.Grid().rowCount(); ++row)
        for (int column = 0; column < form.Grid().columnCount(); ++column)
            cells << form.Grid().CellText(column, row);
    return QStringList { form.TitleEdit->text(), form.CountEdit->text(),
                         QString::number(form.CurrentTableSize()),
                         form.EqualCheck->isChecked() ? "equal" : "unequal", cells.join(',') }
        .join('|');
}

QModelIndex At(TDataForm& form, int column, int row)
{
    return form.Grid().index(row, column);
}

// Types into a cell as a user does: the key opens the editor, Return commits it.
void TypeCell(TDataForm& form, int column, int row, const QString& text)
{
    form.DataGrid->setFocus();
    form.DataGrid->setCurrentIndex(At(form, column, row));
    QTest::keyClicks(form.DataGrid, text.left(1));
    QWidget* editor = form.DataGrid->indexWidget(At(form, column, row));
    QTest::keyClicks(editor, text.mid(1));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the delegate commits on Return through the event loop
}

// Opens the editor of a cell and types into it, leaving it open.
QWidget* TypeWithoutCommitting(TDataForm& form, int column, int row, const QString& text)
{
    form.DataGrid->setFocus();
    form.DataGrid->setCurrentIndex(At(form, column, row));
    form.DataGrid->edit(At(form, column, row));
    QWidget* editor = QApplication::focusWidget();
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->selectAll();
        QTest::keyClicks(line, text);
    }
    return editor;
}

void PasteAt(TDataForm& form, int column, int row, const QString& text)
{
    QApplication::clipboard()->setText(text);
    form.DataGrid->setFocus();
    form.DataGrid->setCurrentIndex(At(form, column, row));
    QTest::keyClick(form.DataGrid, Qt::Key_V, Qt::ControlModifier);
}

// No two controls of the client area overlap, and each lies inside it.
bool NothingOverlaps(TDataForm& form)
{
    QWidget* client = form.centralWidget();
    QList<QWidget*> widgets;
    for (QObject* child : client->children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && widget->isVisible())
            widgets << widget;
    HELPER_VERIFY(widgets.size() > 10);
    for (int i = 0; i < widgets.size(); ++i) {
        const QRect a = widgets[i]->geometry();
        HELPER_VERIFY2(client->rect().contains(a),
                       qPrintable(widgets[i]->objectName() + " leaves the window"));
        HELPER_VERIFY2(a.height() > 0 && a.width() > 0, qPrintable(widgets[i]->objectName()));
        for (int j = i + 1; j < widgets.size(); ++j)
            HELPER_VERIFY2(
                !a.intersects(widgets[j]->geometry()),
                qPrintable(widgets[i]->objectName() + " overlaps " + widgets[j]->objectName()));
    }
    return true;
}

// What sdtfit prints for a data file of the given text, as the pane holds it.
QString SdtfitReport(const QString& program, const QByteArray& dataFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("table.in");
    if (!WriteBytes(path, dataFile))
        return "(fixture not written)";
    QProcess sdtfit;
    sdtfit.start(SDTFIT_PATH, { program, path });
    if (!sdtfit.waitForFinished(60000))
        return "(sdtfit did not finish)";
    QString text = QString::fromUtf8(sdtfit.readAllStandardOutput());
    text.replace("\r\n", "\n");
    if (text.endsWith('\n'))
        text.chop(1);
    return text;
}

} // namespace

class SpreadsheetWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName("sdt-window-tests");
        qApp->setProperty(ApplicationTitleProperty, "Ordavin: SDT fit to rating data");
        RecentFiles::Clear();
    }

    void pastedBlockRunsLikeTypedTable_data()
    {
        QTest::addColumn<QString>("block");
        QTest::addColumn<int>("column");
        QTest::newRow("two rows of tabs, CR LF")
            << "166\t161\t138\t128\t63\t43\r\n47\t65\t66\t92\t136\t294\r\n"
            << 0;
        QTest::newRow("two rows of blanks, LF")
            << "166 161 138 128 63 43\n47 65 66 92 136 294" << 0;
        QTest::newRow("noise and signal columns, commas")
            << "166,47\n161,65\n138,66\n128,92\n63,136\n43,294\n"
            << 0;
        QTest::newRow("from the last column of the table") << "128\t63\t43\n92\t136\t294\n" << 3;
    }

    // The same table typed and pasted gives the same report; a block wider than the table grows
    // the count and says so.
    void pastedBlockRunsLikeTypedTable()
    {
        QFETCH(QString, block);
        QFETCH(int, column);
        const QStringList noise { "166", "161", "138", "128", "63", "43" };
        const QStringList signal { "47", "65", "66", "92", "136", "294" };
        TRateForm typed;
        QVERIFY(ShowActive(typed));
        typed.CountEdit->setText("6");
        typed.RespCountEditExit();
        for (int j = 0; j < 6; ++j) {
            TypeCell(typed, j, 0, noise[j]);
            TypeCell(typed, j, 1, signal[j]);
        }
        typed.RunButtonClick();

        TRateForm pasted;
        QVERIFY(ShowActive(pasted));
        for (int j = 0; j < column; ++j) {
            pasted.Grid().SetCellText(j, 0, noise[j]);
            pasted.Grid().SetCellText(j, 1, signal[j]);
        }
        PasteAt(pasted, column, 1, block);
        QCOMPARE(pasted.CountEdit->text(), QString("6"));
        QCOMPARE(pasted.CurrentTableSize(), 6);
        QCOMPARE(pasted.statusBar()->currentMessage(),
                 QString("The count grew from 4 to 6 to hold the pasted block."));
        QCOMPARE(State(pasted), State(typed));
        pasted.RunButtonClick();
        QVERIFY(typed.OutMemo->toPlainText().contains("Convergence achieved"));
        QCOMPARE(pasted.OutMemo->toPlainText(), typed.OutMemo->toPlainText());
    }

    void conditionsBlockPastesAsRows()
    {
        TRTForm pasted, example;
        QVERIFY(ShowActive(pasted));
        example.ExampleButtonClick();
        example.TitleEdit->clear();
        PasteAt(pasted, 0, 0,
                "167  33  119  81\n145  55  79  121\n114  86  73  127\n85  115  50  150\n");
        QCOMPARE(State(pasted), State(example));
        // Three columns from the third: moved back so that all of them are placed.
        PasteAt(pasted, 2, 0, "1\t2\t3\r\n");
        QCOMPARE(pasted.Grid().CellText(0, 0), QString("167"));
        QCOMPARE(pasted.Grid().CellText(1, 0), QString("1"));
        QCOMPARE(pasted.Grid().CellText(3, 0), QString("3"));
        // An empty cell after the last column (a trailing tab) is no fifth column.
        PasteAt(pasted, 0, 1, "4\t3\t2\t1\t\r\n");
        QCOMPARE(pasted.Grid().CellText(3, 1), QString("1"));
    }

    // A block with more lines than the table has across (a third row in a rating table, a fifth
    // column in a conditions table) is refused with a box that says why; the grid and the
    // clipboard keep what they had.
    void blockTooWideForTheTableIsRefused()
    {
        TRateForm rating;
        TRTForm conditions;
        struct Case {
            TDataForm* form;
            QString block;
            QString message;
        };
        const Case cases[] = {
            { &rating, "1\t2\t3\n4\t5\t6\n7\t8\t9\n",
              "The pasted block has 3 rows, and the table has 2: Noise Trials and Signal Trials. "
              "Nothing was pasted, and the clipboard still holds the block: copy only the rows of "
              "counts and paste again." },
            { &conditions, "1 2 3 4 5",
              "The pasted block has 5 columns, and the table has 4: Rejections, False Alarms, "
              "Misses and Hits. Nothing was pasted, and the clipboard still holds the block: copy "
              "only the columns of counts and paste again." },
        };
        for (const Case& c : cases) {
            QVERIFY(ShowActive(*c.form));
            c.form->ExampleButtonClick();
            const QString before = State(*c.form);
            ModalAnswerer answer;
            PasteAt(*c.form, 0, 0, c.block);
            QCOMPARE(answer.boxes.size(), std::size_t { 1 });
            QCOMPARE(answer.boxes[0].text, c.message);
            QCOMPARE(answer.boxes[0].icon, QMessageBox::Warning);
            QCOMPARE(State(*c.form), before);
            QCOMPARE(QApplication::clipboard()->text(), c.block);
            QVERIFY(!c.form->UndoStack->canUndo() || c.form->UndoStack->undoText() == "Example");
        }
    }

    void copyGivesTheSelectionAsTabSeparatedText()
    {
        TRateForm form;
        QVERIFY(ShowActive(form));
        form.ExampleButtonClick();
        form.DataGrid->setFocus();
        form.DataGrid->selectionModel()->select(QItemSelection(At(form, 1, 0), At(form, 3, 1)),
                                                QItemSelectionModel::ClearAndSelect);
        QTest::keyClick(form.DataGrid, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QString("161\t138\t128\n65\t66\t92\n"));
    }

    void deleteClearsTheSelectionAndUndoBringsItBack()
    {
        for (const Qt::Key key : { Qt::Key_Delete, Qt::Key_Backspace }) {
            TRateForm form;
            QVERIFY(ShowActive(form));
            form.ExampleButtonClick();
            const QString example = State(form);
            form.DataGrid->setFocus();
            form.DataGrid->setCurrentIndex(At(form, 1, 0));
            form.DataGrid->selectionModel()->select(QItemSelection(At(form, 1, 0), At(form, 2, 1)),
                                                    QItemSelectionModel::ClearAndSelect);
            QTest::keyClick(form.DataGrid, key);
            QCOMPARE(State(form), QString("Example from Chapter 5 of Corvash: Velmarra|6|6|unequal|"
                                          "166,,,128,63,43,47,,,92,136,294"));
            QVERIFY(!form.DataGrid->indexWidget(form.DataGrid->currentIndex())); // no editor
            QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(State(form), example);
        }
    }

    void undoAndRedoOfPasteAndClearData()
    {
        TRateForm form;
        QVERIFY(ShowActive(form));
        const QString start = State(form);
        PasteAt(form, 0, 0, "1\t2\t3\t4\t5\n6\t7\t8\t9\t10\n");
        const QString pasted = State(form);
        QCOMPARE(form.CurrentTableSize(), 5);
        QTest::keyClick(form.DataGrid, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(State(form), start);
        QTest::keyClick(form.DataGrid, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(State(form), pasted);

        form.ExampleButtonClick();
        form.TitleEdit->setFocus();
        QTest::keyClicks(form.TitleEdit, " again");
        const QString example = State(form);
        form.ClearDataButtonClick();
        const QString cleared = State(form);
        QVERIFY(cleared != example);
        form.Undo1->trigger();
        QCOMPARE(State(form), example);
        form.Redo1->trigger();
        QCOMPARE(State(form), cleared);
        // Title typing, then Example, then the paste, back to the start; Ctrl+Z in the title
        // walks the window's history too.
        form.Undo1->trigger();
        form.TitleEdit->setFocus();
        QTest::keyClick(form.TitleEdit, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(form.TitleEdit->text(), QString("Example from Chapter 5 of Corvash: Velmarra"));
        form.Undo1->trigger();
        QCOMPARE(State(form), pasted);
        form.Undo1->trigger();
        QCOMPARE(State(form), start);
        QVERIFY(!form.UndoStack->canUndo());
    }

    // The first thing a new user does: a table pasted or typed into a fresh window, then Ctrl+R,
    // gives the report sdtfit gives on the same table. The table size at start-up is the count
    // shown, not 0 until the count field has once lost the focus.
    void freshWindowRunsTheTableOnScreen_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("block");
        QTest::addColumn<QByteArray>("dataFile");
        QTest::addColumn<QString>("reportHolds");
        QTest::newRow("Ordavin, pasted rows")
            << "rating"
            << "10,20,30,40\n5,10,15,20\n"
            << QByteArray("\n4\n10 20 30 40\n5 10 15 20\n") << "Total     100";
        QTest::newRow("Ordavin, pasted columns")
            << "rating"
            << "166\t47\n161\t65\n138\t66\n128\t92\n"
            << QByteArray("\n4\n166 161 138 128\n47 65 66 92\n") << "Total     593";
        QTest::newRow("Ordavin, pasted under a heading row")
            << "rating"
            << "Noise\tSignal\r\n10\t5\r\n20\t10\r\n30\t15\r\n40\t20\r\n"
            << QByteArray("\n4\n10 20 30 40\n5 10 15 20\n") << "Total     100";
        QTest::newRow("Borvane, pasted with headings")
            << "conditions"
            << "\tRejections\tFalse alarms\tMisses\tHits\nEasy\t167\t33\t119\t81\n"
               "Medium\t145\t55\t79\t121\nHard\t114\t86\t73\t127\n"
            << QByteArray("\n3\n167 33 119 81\n145 55 79 121\n114 86 73 127\n")
            << "Convergence achieved";
        QTest::newRow("Borvane, typed 12 numbers")
            << "conditions"
            << "" << QByteArray("\n3\n167 33 119 81\n145 55 79 121\n114 86 73 127\n")
            << "Convergence achieved";
    }

    void freshWindowRunsTheTableOnScreen()
    {
        QFETCH(QString, program);
        QFETCH(QString, block);
        QFETCH(QByteArray, dataFile);
        QFETCH(QString, reportHolds);
        std::unique_ptr<TDataForm> form;
        if (program == "rating")
            form = std::make_unique<TRateForm>();
        else
            form = std::make_unique<TRTForm>();
        QVERIFY(ShowActive(*form));
        QCOMPARE(form->CurrentTableSize(), form->CountEdit->text().toInt());
        if (!block.isEmpty()) {
            PasteAt(*form, 0, 0, block);
        } else {
            // The cells of the file, after its title and count.
            const QStringList cells = QString::fromLatin1(dataFile).simplified().split(' ').mid(1);
            for (int i = 0; i < 12; ++i)
                TypeCell(*form, i % 4, i / 4, cells[i]);
        }
        if (block.contains("Noise"))
            QCOMPARE(form->statusBar()->currentMessage(),
                     QString("The first row (Noise, Signal) was taken as headings and left out."));
        if (block.contains("Easy"))
            QCOMPARE(form->statusBar()->currentMessage(),
                     QString("The first row (Rejections, False alarms, Misses, \u2026) was taken "
                             "as headings and left out. The first column (Easy, Medium, Hard) "
                             "was taken as headings and left out."));
        QTest::keyClick(form->DataGrid, Qt::Key_R, Qt::ControlModifier);
        const QString report = SdtfitReport(program, dataFile);
        QVERIFY2(report.contains(reportHolds), qPrintable(report));
        QCOMPARE(form->OutMemo->toPlainText(), report);
    }

    // A count typed and not yet applied (the field keeps the focus) is applied by every command
    // that reads the table, as an open cell editor is committed: the report, the file and the
    // grid agree with the count on screen.
    void typedCountIsAppliedByEveryCommand_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("Ctrl+R") << "Ctrl+R";
        QTest::newRow("F5") << "F5";
        QTest::newRow("Run menu") << "menu";
        QTest::newRow("Ctrl+V") << "paste";
        QTest::newRow("Undo of Clear Data") << "clear";
    }

    void typedCountIsAppliedByEveryCommand()
    {
        QFETCH(QString, command);
        TRateForm form;
        QVERIFY(ShowActive(form));
        form.ExampleButtonClick();
        form.CountEdit->setFocus();
        form.CountEdit->selectAll();
        QTest::keyClicks(form.CountEdit, "4");
        QCOMPARE(form.CurrentTableSize(), 6); // not yet applied
        if (command == "Ctrl+R") {
            QTest::keyClick(form.CountEdit, Qt::Key_R, Qt::ControlModifier);
        } else if (command == "F5") {
            QTest::keyClick(form.CountEdit, Qt::Key_F5);
        } else if (command == "menu") {
            form.Run1->trigger();
        } else if (command == "paste") {
            // A block of two columns at the last category shown: the count grows from 4 to 5.
            QApplication::clipboard()->setText("7\t8\n");
            form.DataGrid->setCurrentIndex(At(form, 3, 0));
            form.CountEdit->setFocus();
            form.DataGrid->Paste();
            QCOMPARE(form.statusBar()->currentMessage(),
                     QString("The count grew from 4 to 5 to hold the pasted block."));
            QCOMPARE(form.CurrentTableSize(), 5);
            return;
        } else {
            form.ClearDataButtonClick();
            form.Undo1->trigger();
            // Undoing Clear Data brings back the count as typed, applied.
            QCOMPARE(form.CountEdit->text(), QString("4"));
            QCOMPARE(form.CurrentTableSize(), 4);
            QCOMPARE(form.Grid().columnCount(), 4);
            return;
        }
        QCOMPARE(form.CurrentTableSize(), 4);
        QCOMPARE(form.Grid().columnCount(), 4);
        QVERIFY(form.OutMemo->toPlainText().contains("Total     593"));
        // The focus is back where it was, in the count field, and the next key types there.
        QTRY_COMPARE(QApplication::focusWidget(), form.CountEdit);
    }

    // A count of 0 typed by the user is a table of no categories, as the report's rules have it.
    void typedZeroRunsAnEmptyTable()
    {
        TRateForm form;
        QVERIFY(ShowActive(form));
        form.ExampleButtonClick();
        form.CountEdit->setFocus();
        form.CountEdit->selectAll();
        QTest::keyClicks(form.CountEdit, "0");
        QTest::keyClick(form.CountEdit, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(form.CurrentTableSize(), 0);
        const QString report
            = SdtfitReport("rating", "Example from Chapter 5 of Corvash: Velmarra\n0\n");
        QCOMPARE(form.OutMemo->toPlainText(), report);
    }

    // A block larger than BackgroundPasteChars is read off the GUI thread with progress and
    // Cancel, as Load Data is: pasted whole, or, cancelled, not at all.
    void largePasteCanBeCancelled()
    {
        const int rows = 100000;
        QString block;
        for (int row = 0; row < rows; ++row)
            block += QString("%1\t33\t119\t81\n").arg(100 + row % 800);
        QVERIFY(block.size() >= DataGridView::BackgroundPasteChars);
        for (const bool cancel : { true, false }) {
            TRTForm form;
            QVERIFY(ShowActive(form));
            const QString before = State(form);
            HeldWork proceed;
            bool progressShown = false;
            QTimer poll;
            poll.setInterval(20);
            QObject::connect(&poll, &QTimer::timeout, &form, [&] {
                auto* progress = form.findChild<QProgressDialog*>("WorkProgress");
                if (!progress || !progress->isVisible())
                    return;
                poll.stop();
                progressShown = true;
                if (auto* button = progress->findChild<QPushButton*>(); button && cancel)
                    button->click();
                proceed.Release();
            });
            poll.start();
            form.DataGrid->setCurrentIndex(At(form, 0, 0));
            form.DataGrid->PasteText(block);
            QVERIFY(progressShown);
            if (cancel) {
                QCOMPARE(State(form), before);
                QVERIFY(!form.UndoStack->canUndo());
            } else {
                QCOMPARE(form.CurrentTableSize(), rows);
                QCOMPARE(form.Grid().CellText(0, rows - 1),
                         QString::number(100 + (rows - 1) % 800));
            }
        }
    }

    // A value typed into a cell counts however Run is chosen, though the editor is still open.
    void everyRunPathCommitsTheOpenEditor_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("button") << "button";
        QTest::newRow("menu") << "menu";
        QTest::newRow("Ctrl+R") << "Ctrl+R";
        QTest::newRow("F5") << "F5";
    }

    void everyRunPathCommitsTheOpenEditor()
    {
        QFETCH(QString, path);
        TRateForm form;
        QVERIFY(ShowActive(form));
        form.ExampleButtonClick();
        QWidget* editor = TypeWithoutCommitting(form, 0, 0, "222");
        QVERIFY(qobject_cast<QLineEdit*>(editor));
        QCOMPARE(form.Grid().CellText(0, 0), QString("166"));
        if (path == "button")
            QTest::mouseClick(NamedChild(form, "RunButton"), Qt::LeftButton);
        else if (path == "menu")
            form.Run1->trigger();
        else if (path == "Ctrl+R")
            QTest::keyClick(editor, Qt::Key_R, Qt::ControlModifier);
        else
            QTest::keyClick(editor, Qt::Key_F5);
        QCOMPARE(form.Grid().CellText(0, 0), QString("222"));
        QVERIFY(form.OutMemo->toPlainText().contains("222"));
    }

    void droppedFileLoadsAndNamesTheWindow()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("dropped.in");
        QVERIFY(WriteBytes(path, "Dropped\n3\n1 2 3\n4 5 6\n"));
        TRateForm form;
        QVERIFY(ShowActive(form));
        auto* mime = new QMimeData;
        mime->setUrls({ QUrl::fromLocalFile(path) });
        QWidget* target = form.OutMemo->viewport();
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        QTRY_COMPARE(State(form), QString("Dropped|3|3|unequal|1,2,3,4,5,6"));
        QCOMPARE(form.OutMemo->toPlainText(), QString());
        delete mime;

        // The title bar names the file and marks a change; the file heads the recent list.
        QCOMPARE(form.windowTitle(),
                 QString("dropped.in[*] - Signal Detection fit to rating data"));
        QVERIFY(!form.isWindowModified());
        TypeCell(form, 0, 0, "9");
        QCOMPARE(form.Grid().CellText(0, 0), QString("9"));
        QVERIFY(form.isWindowModified());
        form.Undo1->trigger();
        QVERIFY(!form.isWindowModified());
        QCOMPARE(RecentFiles::Files().value(0), path);
        QCOMPARE(RecentFiles::LastFolder(), dir.path());

        TRateForm other;
        QVERIFY(ShowActive(other));
        auto* menu = NamedChild<QMenu>(other, "RecentMenu");
        emit menu->aboutToShow();
        NamedChild<QAction>(other, "RecentFile1")->trigger();
        QCOMPARE(State(other), State(form));
    }

    // Loading a table too large to keep twice is no step of the history: the history before it
    // goes too, and the window says so.
    // A change of more cells than are journalled one by one (a large Load Data, Delete of the
    // whole grid) is one step of the history like any other: undo and redo give back the whole
    // grid, and the steps before it stay.
    void largeChangesAreUndoneWhole()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("large.in");
        QByteArray bytes = "Large\r\n60000\r\n";
        for (int j = 0; j < 60000; ++j)
            bytes += "1 2 3 " + QByteArray::number(j) + "\r\n";
        QVERIFY(WriteBytes(path, bytes));
        TRTForm form;
        QVERIFY(ShowActive(form));
        TypeCell(form, 0, 0, "9");
        const int sizeBefore = form.CurrentTableSize();
        form.LoadDataFile(path);
        QCOMPARE(form.CurrentTableSize(), 60000);
        QCOMPARE(form.Grid().CellText(3, 59999), QString("59999"));

        form.DataGrid->selectAll();
        QTest::keyClick(form.DataGrid, Qt::Key_Delete);
        QCOMPARE(form.Grid().Cells().FilledCount(), std::size_t { 0 });
        QCOMPARE(form.UndoStack->undoText(), QString("Delete"));
        form.Undo1->trigger();
        QCOMPARE(form.Grid().Cells().FilledCount(), std::size_t { 240000 });
        QCOMPARE(form.Grid().CellText(3, 59999), QString("59999"));

        QCOMPARE(form.UndoStack->undoText(), QString("Load Data"));
        form.Undo1->trigger();
        QCOMPARE(form.CurrentTableSize(), sizeBefore);
        QCOMPARE(form.Grid().CellText(0, 0), QString("9"));
        QCOMPARE(form.Grid().Cells().FilledCount(), std::size_t { 1 });
        form.Redo1->trigger();
        QCOMPARE(form.CurrentTableSize(), 60000);
        QCOMPARE(form.Grid().CellText(0, 0), QString("1"));
        QCOMPARE(form.Grid().CellText(3, 59999), QString("59999"));
        form.Undo1->trigger();
        form.Undo1->trigger();
        QCOMPARE(form.Grid().CellText(0, 0), QString());
    }

    void shortcuts()
    {
        TRateForm form;
        const std::pair<const char*, QString> expected[] = {
            { "Load1", "Ctrl+O" },  { "Save2", "Ctrl+S" },       { "Run1", "Ctrl+R" },
            { "Print1", "Ctrl+P" }, { "Help2", "F1" },           { "Exit1", "Ctrl+Q" },
            { "Undo1", "Ctrl+Z" },  { "Redo1", "Ctrl+Shift+Z" }, { "SaveAs2", "Ctrl+Shift+S" },
        };
        for (const auto& [name, keys] : expected)
            QCOMPARE(NamedChild<QAction>(form, name)->shortcut().toString(), keys);
        QVERIFY(form.Run1->shortcuts().contains(QKeySequence(Qt::Key_F5)));
    }

    // The offending cell is selected after the box; a failure of the arithmetic names its cause
    // in the data in the Fit Details window.
    void errorsPointAtTheirCause()
    {
        TRateForm form;
        QVERIFY(ShowActive(form));
        form.ExampleButtonClick();
        form.Grid().SetCellText(2, 1, "6x");
        {
            ModalAnswerer answer;
            form.RunButtonClick();
            QCOMPARE(answer.boxes.size(), std::size_t { 1 });
            QCOMPARE(answer.boxes[0].text, QString("Frequency cells must be integers"));
        }
        QCOMPARE(form.DataGrid->currentIndex(), At(form, 2, 1));
        QVERIFY(form.DataGrid->selectionModel()->isSelected(At(form, 2, 1)));

        for (int j = 0; j < 6; ++j)
            form.Grid().SetCellText(j, 1, "0");
        {
            ModalAnswerer answer;
            form.RunButtonClick();
            QCOMPARE(answer.boxes.size(), std::size_t { 1 });
            QCOMPARE(answer.boxes[0].text, QString("Invalid floating point operation."));
        }
        QVERIFY(form.FitWindow->StatusLabel->text().contains(
            "The last Run failed because of the data: no signal trials at all"));
    }

    // At the minimum size, the default size and a large one, no control overlaps another.
    void layoutFitsEverySize()
    {
        for (const bool rating : { true, false }) {
            std::unique_ptr<TDataForm> form;
            if (rating)
                form = std::make_unique<TRateForm>();
            else
                form = std::make_unique<TRTForm>();
            QVERIFY(ShowActive(*form));
            const QSize minimum = form->minimumSize();
            QVERIFY(minimum.width() <= 800 && minimum.height() <= 600);
            for (const QSize size : { QSize(1, 1), form->size(), QSize(1920, 1080) }) {
                form->resize(size);
                QApplication::processEvents();
                QVERIFY(NothingOverlaps(*form));
            }
            // Seven digits fit the count field; the Fit Details window fits a 1366 x 768 screen.
            QVERIFY(form->CountEdit->width()
                    > form->CountEdit->fontMetrics().horizontalAdvance("1000000") + 8);
            QVERIFY(form->FitWindow->minimumSizeHint().width() <= 1366 - 16);
            QVERIFY(form->FitWindow->minimumSizeHint().height() <= 768 - 40);
            // The grid and the output pane take the extra room.
            QVERIFY(form->OutMemo->height() > 400);
            if (rating)
                QVERIFY(form->DataGrid->width() > 1500);
            else
                QVERIFY(form->DataGrid->height() > 300);
            // Exit keeps to the right edge, as at the designed size.
            auto* exit = NamedChild(*form, "QuitButton");
            QVERIFY(form->centralWidget()->width() - exit->geometry().right() < 40);
        }
    }
};

QTEST_MAIN(SpreadsheetWindowTest)
#include "SpreadsheetWindowTest.moc"
