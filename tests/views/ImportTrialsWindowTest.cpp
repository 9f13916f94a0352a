// Data > Import Trials...: a trial file chosen, its columns and values mapped through the
// dialog's lists, the live counts checked against collections.Counter (the commands are in
// tests/shell/TrialCountsTest.cpp), and a group loaded into the grid with exactly the counted
// table; all groups summarised in the pane; a bad file named by its line; the mapping remembered.
#include "rating/RatingAnalysis.h"
#include "tests/views/UiTestSupport.h"
#include "views/ApplicationInfo.h"
#include "views/DataForm.h"
#include "views/ImportTrialsDialog.h"
#include "views/OutputPane.h"
#include "views/RateMain.h"
#include "views/RocMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSettings>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

namespace {

// Wrapping the directory in a QString first makes each + a string concatenation. Qt accepts the
// forward slash as a separator on every platform.
QString Fixture(const char* name)
{
    return QString(SDT_TRIALS_DIR) + "/" + name;
}

// Picks an entry by its visible text, so a test does not depend on the order of the list. The
// result is a bool so that the caller can wrap the call in QVERIFY and end its own test on
// failure.
bool Choose(QComboBox* combo, const QString& text)
{
    // findText gives -1 for a missing entry, and setCurrentIndex(-1) would silently clear the
    // selection, so the index is checked first.
    const int at = combo->findText(text);
    HELPER_VERIFY2(at >= 0, qPrintable(combo->objectName() + " has no " + text));
    combo->setCurrentIndex(at);
    return true;
}

bool Check(QListWidget* list, const QString& text)
{
    // Requiring exactly one match catches a missing or duplicated entry before front() is called,
    // which is undefined on an empty list.
    const QList<QListWidgetItem*> items = list->findItems(text, Qt::MatchExactly);
    HELPER_COMPARE(items.size(), 1);
    items.front()->setCheckState(Qt::Checked);
    return true;
}

// Texts in the list's present row order. For LevelList that order matters, since ratings are
// counted in it.
QStringList Items(const QListWidget* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

// The counts table's row as numbers.
QList<int> TableRow(const QTableWidget* table, int row)
{
    // A cell without an item becomes -1, which no count can equal, so a hole in the table fails a
    // comparison instead of passing as 0.
    QList<int> values;
    for (int column = 0; column < table->columnCount(); ++column)
        values << (table->item(row, column) ? table->item(row, column)->text().toInt() : -1);
    return values;
}

// CellText takes the column first, the reverse of QTableWidget::item. An empty cell reads as 0
// here, so tests that need a cell to be empty compare its text instead.
QList<int> GridRow(TDataForm& form, int row, int columns)
{
    QList<int> values;
    for (int column = 0; column < columns; ++column)
        values << form.Grid().CellText(column, row).toInt();
    return values;
}

// Goes through the menu action as a user would. The pointer is read only after trigger(). Opening
// again on the same form brings back the same dialog, with its file and mapping, which the first
// test relies on.
ImportTrialsDialog* OpenDialog(TDataForm& form)
{
    NamedChild<QAction>(form, "ImportTrials1")->trigger();
    return form.TrialsDialog;
}

} // namespace

// Qt Test runs the private slots in order of declaration, with init() before each test. Every test
// builds its own form or dialog, so the saved settings are what could leak from one to the next.
class ImportTrialsWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qApp->setProperty(ApplicationTitleProperty, "Ordavin: SDT Parameter Estimates");
    }

    // Removes the key with everything below it. Otherwise a mapping saved by one test would be
    // restored in the next, and a check that a newly opened file has no counts yet would fail.
    void init() { QSettings().remove("ImportTrials"); }

    // PsychoPy-style ratings of three participants in the rating window.
    void ratingsOfOneParticipantFillTheGrid()
    {
        TRateForm form;
        QVERIFY(ShowActive(form));
        ImportTrialsDialog* dialog = OpenDialog(form);
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->OpenFile(Fixture("psychopy-style.csv")));
        // The preview shows the header and the first rows.
        QCOMPARE(dialog->Preview->columnCount(), 18);
        QCOMPARE(dialog->Preview->horizontalHeaderItem(5)->text(), QString("target_present"));
        QCOMPARE(dialog->Preview->item(1, 4)->text(), QString("stim/img000.png"));
        // Opening a file is not enough: until the columns are mapped there are no counts, and so
        // nothing that could be loaded.
        QVERIFY(!dialog->Counts());
        QVERIFY(!dialog->LoadGroupButton->isEnabled());

        QVERIFY(Choose(dialog->StimulusCombo, "target_present"));
        // The signal level is picked from the column's own values, a likely one first.
        QCOMPARE(dialog->SignalCombo->currentText(), QString("1"));
        // Two levels although six rows have no value in this column: a missing value is not
        // offered as a level.
        QCOMPARE(dialog->SignalCombo->count(), 2);
        QCOMPARE(dialog->ResponseKindCombo->currentText(), QString("a rating"));
        QVERIFY(Choose(dialog->ResponseCombo, "confidence.response"));
        QCOMPARE(Items(dialog->LevelList), (QStringList { "1", "2", "3", "4", "5", "6" }));
        QVERIFY(Check(dialog->ByList, "participant"));
        // The counts follow the mapping without a command.
        QTRY_VERIFY(dialog->Counts().has_value());
        // Each skipped row is charged to one column, so the figures add up: 6 + 3 = 9 skipped, and
        // 126 - 9 = 117 counted.
        QCOMPARE(dialog->CountsText(),
                 QString("Read 126 rows of trials; counted 117 trials into 3 tables.\n"
                         "Skipped 9 rows with a missing value: 6 in \"target_present\", 3 in "
                         "\"confidence.response\"."));
        QCOMPARE(dialog->GroupCombo->count(), 3);
        QCOMPARE(dialog->GroupCombo->itemText(1), QString("participant P02 (39 trials)"));

        dialog->GroupCombo->setCurrentIndex(1);
        // The noise ratings sum to 19 and the signal ratings to 20, together the 39 trials named
        // in the group's entry.
        const QList<int> noise { 3, 6, 2, 5, 3, 0 }, signal { 1, 3, 3, 5, 2, 6 };
        QCOMPARE(dialog->CountsTable->columnCount(), 6);
        QCOMPARE(dialog->CountsTable->rowCount(), 2);
        QCOMPARE(TableRow(dialog->CountsTable, 0), noise);
        QCOMPARE(TableRow(dialog->CountsTable, 1), signal);

        QVERIFY(dialog->LoadGroupButton->isEnabled());
        QTest::mouseClick(dialog->LoadGroupButton, Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(form.RespCountEdit->text(), QString("6"));
        QCOMPARE(form.CurrentTableSize(), 6);
        QCOMPARE(form.TitleEdit->text(), QString("psychopy-style.csv: participant P02"));
        QCOMPARE(GridRow(form, 0, 6), noise);
        QCOMPARE(GridRow(form, 1, 6), signal);
        // The column after the sixth category must be untouched. The text is compared because
        // GridRow would turn an empty cell into 0.
        QCOMPARE(form.Grid().CellText(6, 0), QString());
        QVERIFY(form.statusBar()->currentMessage().startsWith("Imported 39 trials"));
        // A step of the history like Load Data.
        QCOMPARE(form.UndoStack->undoText(), QString("Import Trials"));
        // One undo takes back the whole import, not one cell at a time.
        form.UndoStack->undo();
        QCOMPARE(form.Grid().CellText(0, 0), QString());

        // A rating order changed by hand counts in that order.
        OpenDialog(form);
        QVERIFY(dialog->isVisible());
        // takeItem hands ownership to the caller and addItem gives it back to the list. This moves
        // "1" to the end, so the noise row 3, 6, 2, 5, 3, 0 becomes 6, 2, 5, 3, 0, 3.
        QListWidgetItem* first = dialog->LevelList->takeItem(0);
        dialog->LevelList->addItem(first);
        // Counts at once, so the checks below need not wait for the automatic count as the
        // QTRY_VERIFY above does.
        dialog->Recount();
        QCOMPARE(dialog->Counts()->categories,
                 (std::vector<std::string> { "2", "3", "4", "5", "6", "1" }));
        QCOMPARE(TableRow(dialog->CountsTable, 0), (QList<int> { 6, 2, 5, 3, 0, 3 }));
        dialog->reject();
        // Clearing leaves the undo stack in its clean state before the form is destroyed.
        form.UndoStack->clear();
    }

    // jsPsych-style yes/no trials of two subjects in two conditions, in the conditions window.
    void conditionsOfOneSubjectFillTheGrid()
    {
        TRTForm form;
        QVERIFY(ShowActive(form));
        ImportTrialsDialog* dialog = OpenDialog(form);
        QVERIFY(dialog->OpenFile(Fixture("jspsych-style.csv")));
        QVERIFY(!dialog->ResponseKindCombo->isVisible());
        QVERIFY(Choose(dialog->StimulusCombo, "stim_type"));
        QCOMPARE(dialog->SignalCombo->currentText(), QString("signal"));
        QVERIFY(Choose(dialog->ResponseCombo, "response"));
        // The response column's values include the instructions' button "0".
        QCOMPARE(dialog->YesCombo->currentText(), QString("j"));
        QVERIFY(Choose(dialog->ConditionCombo, "condition"));
        // In this window the list holds the conditions, not rating levels, and its order gives the
        // rows of the counts table.
        QCOMPARE(Items(dialog->LevelList), (QStringList { "high contrast", "low contrast" }));
        QVERIFY(Check(dialog->ByList, "subject"));
        dialog->Recount();
        QVERIFY2(dialog->Counts().has_value(), qPrintable(dialog->CountsText()));
        QCOMPARE(dialog->GroupCombo->itemText(0), QString("subject a91qz (44 trials)"));
        QCOMPARE(dialog->CountsTable->rowCount(), 2);
        QCOMPARE(dialog->CountsTable->columnCount(), 4);
        QCOMPARE(dialog->CountsTable->verticalHeaderItem(1)->text(), QString("low contrast"));
        // Each condition has 22 trials (5 + 5 + 2 + 10 and 6 + 2 + 9 + 5), which makes the 44 of
        // this subject.
        QCOMPARE(TableRow(dialog->CountsTable, 0), (QList<int> { 5, 5, 2, 10 }));
        QCOMPARE(TableRow(dialog->CountsTable, 1), (QList<int> { 6, 2, 9, 5 }));

        QTest::mouseClick(dialog->LoadGroupButton, Qt::LeftButton);
        // Each condition becomes one table of the window and fills one grid row.
        QCOMPARE(form.TableCountEdit->text(), QString("2"));
        QCOMPARE(GridRow(form, 0, 4), (QList<int> { 5, 5, 2, 10 }));
        QCOMPARE(GridRow(form, 1, 4), (QList<int> { 6, 2, 9, 5 }));
        QCOMPARE(form.TitleEdit->text(), QString("jspsych-style.csv: subject a91qz"));
        form.UndoStack->clear();
    }

    // Counts the ratings fixture by its yes/no key instead of its rating. The summary covers every
    // group whichever one is shown, and goes to the pane, not to the grid.
    void allGroupsAreSummarisedInThePane()
    {
        TRateForm form;
        QVERIFY(ShowActive(form));
        ImportTrialsDialog* dialog = OpenDialog(form);
        QVERIFY(dialog->OpenFile(Fixture("psychopy-style.csv")));
        QVERIFY(Choose(dialog->StimulusCombo, "target_present"));
        QVERIFY(Choose(dialog->ResponseKindCombo, "yes or no"));
        QVERIFY(Choose(dialog->ResponseCombo, "key_resp.keys"));
        QCOMPARE(dialog->YesCombo->currentText(), QString("y"));
        QVERIFY(Check(dialog->ByList, "participant"));
        dialog->Recount();
        QVERIFY2(dialog->Counts().has_value(), qPrintable(dialog->CountsText()));
        // Noise 17 + 7 and signal 2 + 13 again make 39 trials, now in two categories.
        QCOMPARE(TableRow(dialog->CountsTable, 0), (QList<int> { 17, 7 }));
        QCOMPARE(TableRow(dialog->CountsTable, 1), (QList<int> { 2, 13 }));
        form.EqualCheck->setChecked(true); // two categories: d' of each participant
        QTest::mouseClick(dialog->SummariseButton, Qt::LeftButton);
        // Read straight after the click, so the summary has to be finished before the button's
        // handler returns.
        const QString pane = form.OutMemo->toPlainText();
        QVERIFY2(pane.contains("Summary of 3 tables counted from psychopy-style.csv (one per "
                               "participant)"),
                 qPrintable(pane));
        QVERIFY2(pane.contains("Files: 3; fitted: 3; failed: 0"), qPrintable(pane));
        QVERIFY2(pane.contains("Over the fitted files (equal-variance model)"), qPrintable(pane));
        form.UndoStack->clear();
    }

    // The mapping used last for a file with the same columns is chosen again, and counted.
    void theMappingIsRemembered()
    {
        {
            // The inner scope destroys this form and its dialog, so the second half can get the
            // mapping only from the saved settings.
            TRateForm form;
            ImportTrialsDialog* dialog = OpenDialog(form);
            QVERIFY(dialog->OpenFile(Fixture("psychopy-style.csv")));
            QVERIFY(Choose(dialog->StimulusCombo, "target_present"));
            QVERIFY(Choose(dialog->ResponseCombo, "confidence.response"));
            QVERIFY(Check(dialog->ByList, "participant"));
            dialog->Recount();
            QVERIFY(dialog->Counts());
            // Neither Load nor Summarise was pressed: a counted mapping is remembered even when
            // the dialog is then cancelled.
            dialog->reject();
        }
        QTemporaryDir folder;
        // Another name in another folder, so the match must rest on the columns and not on the
        // path.
        const QString copy = folder.filePath("another-session.csv");
        QVERIFY(QFile::copy(Fixture("psychopy-style.csv"), copy));
        TRateForm form;
        ImportTrialsDialog* dialog = OpenDialog(form);
        QVERIFY(dialog->OpenFile(copy));
        QCOMPARE(dialog->StimulusCombo->currentText(), QString("target_present"));
        QCOMPARE(dialog->ResponseCombo->currentText(), QString("confidence.response"));
        // No Recount() comes first: opening the file restores the mapping and counts with it.
        QVERIFY(dialog->Counts());
        QCOMPARE(dialog->GroupCombo->count(), 3);
        // Another program keeps its own.
        TRTForm other;
        ImportTrialsDialog* conditions = OpenDialog(other);
        QVERIFY(conditions->OpenFile(copy));
        // Same file and same columns, yet nothing is chosen, because the mapping was saved from
        // the rating window.
        QCOMPARE(conditions->StimulusCombo->currentText(), QString());
        dialog->reject();
        conditions->reject();
    }

    // A file that gives no tables is named with its line, and the dialog keeps what it had.
    void badFilesAreNamedByTheirLine()
    {
        QTemporaryDir folder;
        const QString empty = folder.filePath("empty.csv");
        QVERIFY(WriteBytes(empty, {}));
        const QString binary = folder.filePath("image.csv");
        QVERIFY(WriteBytes(binary, QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)));
        const QString bad = folder.filePath("bad.csv");
        QVERIFY(WriteBytes(bad, "stim,r\ns,3\nn\nn,2\nq,1\n"));

        ImportTrialsDialog dialog(RatingAnalysis(), nullptr);
        {
            // Has to exist before OpenFile is called, since a modal message box would otherwise
            // hold up the test. It records the boxes in the order they appeared.
            ModalAnswerer answerer;
            QVERIFY(!dialog.OpenFile(empty));
            QVERIFY(!dialog.OpenFile(binary));
            QCOMPARE(answerer.boxes.size(), std::size_t { 2 });
            QCOMPARE(answerer.boxes[0].text,
                     QString("empty.csv: line 1: the file is empty: a trial file begins with a "
                             "header row that names its columns, then one row per trial."));
            QCOMPARE(answerer.boxes[1].text,
                     QString("image.csv: line 3, column 1: a NUL byte: this is a binary file, "
                             "not CSV text."));
        }
        QVERIFY(dialog.FileEdit->text().isEmpty());
        // The short row does not stop the file from opening; it is reported only when the trials
        // are counted.
        QVERIFY(dialog.OpenFile(bad));
        QVERIFY(Choose(dialog.StimulusCombo, "stim"));
        QVERIFY(Choose(dialog.SignalCombo, "s"));
        QVERIFY(Choose(dialog.ResponseCombo, "r"));
        dialog.Recount();
        // A third stimulus level: all three are listed, the third with its line and column.
        QVERIFY(!dialog.Counts());
        QVERIFY2(dialog.CountsText().startsWith("line 5, column 1 (\"stim\"): a third level \"q\""),
                 qPrintable(dialog.CountsText()));
        // Named as noise, the row is left out with its line, and so is the short row.
        QVERIFY(Choose(dialog.NoiseCombo, "n"));
        dialog.Recount();
        QVERIFY2(dialog.Counts(), qPrintable(dialog.CountsText()));
        QVERIFY2(dialog.CountsText().contains("line 3, column 2 (\"r\"): 1 field where the header "
                                              "(line 1) has 2"),
                 qPrintable(dialog.CountsText()));
        QVERIFY(dialog.CountsText().contains("line 5, column 1 (\"stim\"): \"q\" is neither the "
                                             "signal level \"s\" nor the noise level \"n\""));
        QCOMPARE(dialog.Counts()->counted, 2);
    }

    // The dialog from the keyboard alone: a name typed (or pasted) and Enter opens the file, Tab
    // leaves the tables, and every label takes the focus to its control by its access key.
    void keyboardAlone()
    {
        TRateForm form;
        QVERIFY(ShowActive(form));
        ImportTrialsDialog* dialog = OpenDialog(form);
        // Keyboard focus needs an active window, so this waits for it before any key is sent.
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        dialog->FileEdit->setFocus();
        QTest::keyClicks(dialog->FileEdit, Fixture("psychopy-style.csv"));
        QTest::keyClick(dialog->FileEdit, Qt::Key_Return);
        QVERIFY(dialog->isVisible()); // Enter opened the file, not the default button
        QCOMPARE(dialog->StimulusCombo->count() > 1, true);
        {
            ModalAnswerer answerer;
            dialog->FileEdit->setText(Fixture("no-such-file.csv"));
            // Key_Enter is the keypad's key and Key_Return the main one; the two are handled
            // alike.
            QTest::keyClick(dialog->FileEdit, Qt::Key_Enter);
            QCOMPARE(answerer.boxes.size(), std::size_t { 1 });
            QVERIFY(answerer.boxes[0].text.startsWith("no-such-file.csv: File not found"));
        }
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->StimulusCombo->count() > 1); // the open file stays

        // A QTableWidget by default keeps Tab for moving between cells, which would trap a
        // keyboard user inside it.
        for (QTableWidget* table : { dialog->Preview, dialog->CountsTable })
            for (const Qt::KeyboardModifiers modifiers : { Qt::NoModifier, Qt::ControlModifier }) {
                // Focus is set anew for each modifier, because the Tab before has moved it away.
                table->setFocus();
                QTest::keyClick(table, Qt::Key_Tab, modifiers);
                QVERIFY2(QApplication::focusWidget() != table, qPrintable(table->objectName()));
            }

        QStringList keys;
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            // Labels hidden in the present mode are passed over, and so is CountsLabel, which
            // reports results and leads to no control.
            if (!label->isVisibleTo(dialog) || label == dialog->CountsLabel)
                continue;
            const QString text = label->text();
            const qsizetype amp = text.indexOf('&');
            QVERIFY2(amp >= 0 && amp + 1 < text.size(), qPrintable(text));
            // An access key on a label moves the focus only if the label has a buddy.
            QVERIFY2(label->buddy(), qPrintable(text));
            keys << text.mid(amp + 1, 1).toLower();
        }
        // Buttons share the access keys with the labels, so their letters join the same list. A
        // button without one is allowed, unlike a label.
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->isVisibleTo(dialog) && button->text().contains('&'))
                keys << button->text().mid(button->text().indexOf('&') + 1, 1).toLower();
        // A letter used twice would be ambiguous. Keys s, r, s shrink from 3 to 2 here, and the
        // sizes differ.
        QStringList unique = keys;
        unique.removeDuplicates();
        QCOMPARE(unique.size(), keys.size());
        dialog->reject();
    }
};

#include "ImportTrialsWindowTest.moc"

QTEST_MAIN(ImportTrialsWindowTest)
