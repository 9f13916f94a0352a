/*
 * Drives the data-file commands of TRateForm and TRTForm the way a user does, then compares what
 * the window holds or what bytes reached the disk. State flattens a window into one string, so a
 * round trip or a refused command can be checked with a single comparison. A ModalAnswerer is set
 * up before each command that opens a modal dialog: it answers the dialog and records the message
 * boxes that follow. The help and about windows are tested here too. Titles and the help path are
 * passed as properties of the application, so they are shared by all forms and outlive a single
 * test.
 */
#include "tests/views/UiTestSupport.h"
#include "views/AboutBox.h"
#include "views/ApplicationInfo.h"
#include "views/FailureBox.h"
#include "views/RateMain.h"
#include "views/RocMain.h"

#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>

namespace {

// Everything of the window's data set, to compare before and after.
QString State(TDataForm& form)
{
    // Cells are listed row by row, although CellText takes the column first. A table with count 2
    // holding 1 2 and 3 4 thus ends in "1,2,3,4", the order in which the file has them.
    QStringList cells;
    const QSize block(form.Grid().columnCount(), form.Grid().rowCount());
    for (int row = 0; row < block.height(); ++row)
        for (int column = 0; column < block.width(); ++column)
            cells << form.Grid().CellText(column, row);
    // The count field and the table size are both listed, so a load that fills the field but does
    // not resize the grid shows up. The output memo is not part of the string; a test that cares
    // about it has to check it separately.
    return QStringList { form.TitleEdit->text(), form.CountEdit->text(),
                         QString::number(form.CurrentTableSize()),
                         form.EqualCheck->isChecked() ? "equal" : "unequal", cells.join(',') }
        .join('|');
}

// The answerer ends with this call, and the boxes it recorded go with it. A test that has to look
// at message boxes makes its own answerer instead of calling this.
void Load(TDataForm& form, const QString& path, ModalAnswerer** answerOut = nullptr)
{
    (void)answerOut;
    // The dialog opens and is answered inside the click, so the answerer must exist before it.
    ModalAnswerer answer(ChooseFile(path));
    form.LoadDataButtonClick();
}

} // namespace

// Qt Test runs the private slots in the order of declaration, and a slot whose name ends in _data
// supplies the rows for the slot of the same name. Each test builds its own forms, so no grid or
// title carries over.
class DataFileWindowTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests. The title set here is the caption that
    // nothingChangesWithoutAFile expects on the error box.
    void initTestCase()
    {
        qApp->setProperty(ApplicationTitleProperty, "Ordavin: SDT fit to rating data");
    }

    void saveThenLoadRestoresEveryField_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("equal");
        QTest::newRow("example") << "Example from Chapter 5 of Corvash: Velmarra" << false;
        QTest::newRow("example, equal variance")
            << "Example from Chapter 5 of Corvash: Velmarra" << true;
        // An empty title still takes up the first line of the file; otherwise the count would be
        // read as the title. The next row makes sure that blanks at either end are not trimmed.
        QTest::newRow("empty title") << "" << false;
        QTest::newRow("blanks around the title") << "  padded title  " << false;
        QTest::newRow("non-ASCII title") << QString::fromUtf8("Détection à l'œil – 2 μs") << true;
    }

    void saveThenLoadRestoresEveryField()
    {
        QFETCH(QString, title);
        QFETCH(bool, equal);
        QTemporaryDir dir;
        TRateForm form;
        QVERIFY(ShowActive(form));
        // The example comes first and the row's title and choice after it, so that these are the
        // values saved.
        form.ExampleButtonClick();
        form.TitleEdit->setText(title);
        form.EqualCheck->setChecked(equal);
        const QString saved = State(form);
        {
            // The name is given without a suffix; the save dialog adds its default one, which is
            // why the file is then read as data.in.
            ModalAnswerer answer(ChooseFile(dir.filePath("data")));
            form.Save2Click();
            QCOMPARE(answer.dialogs, 1);
        }
        // The second line carries the count and, only with the choice on, the word equal: "6
        // equal" against "6". Checking the bytes as well as the round trip catches a change of
        // format that writer and reader would share.
        QVERIFY(
            ReadBytes(dir.filePath("data.in"))
                .startsWith(title.toUtf8() + "\r\n6" + (equal ? " equal" : "") + "\r\n166 161 "));

        // A second window is used so that nothing left in the saving one can pass for data read
        // from the file.
        TRateForm other;
        QVERIFY(ShowActive(other));
        Load(other, dir.filePath("data.in"));
        QCOMPARE(State(other), saved);
    }

    // A title pasted with line breaks becomes one line with spaces, so the file reads back; so
    // does a Ctrl+Z in it, where the reader would take the file to end.
    void pastedLineBreaksBecomeSpaces()
    {
        QTemporaryDir dir;
        TRateForm form;
        QVERIFY(ShowActive(form));
        form.ExampleButtonClick();
        form.TitleEdit->clear();
        // The literal is split after \x1a because the f of "fourth" is a hex digit and would be
        // taken into the escape.
        QApplication::clipboard()->setText("first\r\nsecond\nthird\r\x1a" + QString("fourth"));
        form.TitleEdit->setFocus();
        QTest::keySequence(form.TitleEdit, QKeySequence::Paste);
        // CR LF counts as one break and gives one space, as does the lone LF. The CR and the
        // Ctrl+Z before "fourth" give one each, hence the two spaces there.
        QCOMPARE(form.TitleEdit->text(), QString("first second third  fourth"));
        {
            ModalAnswerer answer(ChooseFile(dir.filePath("pasted.in")));
            form.SaveDataButtonClick();
        }
        TRateForm other;
        QVERIFY(ShowActive(other));
        {
            ModalAnswerer answer(ChooseFile(dir.filePath("pasted.in")));
            other.LoadDataButtonClick();
            QCOMPARE(answer.boxes.size(), std::size_t { 0 });
        }
        QCOMPARE(State(other), State(form));
    }

    // This form writes four columns for each condition, with two blanks between cells.
    void conditionsRoundTrip()
    {
        QTemporaryDir dir;
        TRTForm form;
        QVERIFY(ShowActive(form));
        form.ExampleButtonClick();
        {
            ModalAnswerer answer(ChooseFile(dir.filePath("conditions.in")));
            form.SaveDataButtonClick();
        }
        QCOMPARE(
            ReadBytes(dir.filePath("conditions.in")),
            QByteArray("Example from Chapter 4 of Corvash: Velmarra\r\n4\r\n167  33  119  81\r\n"
                       "145  55  79  121\r\n114  86  73  127\r\n85  115  50  150\r\n"));
        TRTForm other;
        QVERIFY(ShowActive(other));
        Load(other, dir.filePath("conditions.in"));
        QCOMPARE(State(other), State(form));
        QCOMPARE(other.Grid().CellText(3, 1), QString("121"));
    }

    // Expected states read title, count, table size, choice, cells. A word after the count turns
    // the choice on whatever it says, and the numbers are then taken one by one without regard to
    // line ends.
    void readingRules_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("state");
        QTest::newRow("count 2 without marker: choice off")
            << QByteArray("T\r\n2\r\n1 2 \r\n3 4 \r\n") << "T|2|2|unequal|1,2,3,4";
        QTest::newRow("count 2 with marker")
            << QByteArray("T\r\n2 equal\r\n1 2 \r\n3 4 \r\n") << "T|2|2|equal|1,2,3,4";
        QTest::newRow("count 3 with a word as marker")
            << QByteArray("T\r\n3 yes 1 2 3 4 5 6") << "T|3|3|equal|1,2,3,4,5,6";
        QTest::newRow("one token per line, blank lines")
            << QByteArray("T\r\n3\r\n\r\n1\r\n2\r\n3\r\n\r\n4\r\n5\r\n6\r\n")
            << "T|3|3|unequal|1,2,3,4,5,6";
        // Count 3 means two rows of three cells. The two numbers present fill the first cells and
        // the other four stay empty, which leaves five commas.
        QTest::newRow("file ends early") << QByteArray("T\r\n3\r\n1 2") << "T|3|3|unequal|1,2,,,,";
        QTest::newRow("marker then nothing")
            << QByteArray("T\r\n3 equal\r\n") << "T|3|3|equal|,,,,,";
        // The bytes e9, e8 and 80 do not form valid UTF-8 here, so the title is read as
        // Windows-1252, where 80 is the euro sign.
        QTest::newRow("Windows-1252 title")
            << QByteArray("Caf\xe9 cr\xe8me \x80\r\n3\r\n1 2 3 4 5 6")
            << QString::fromUtf8("Café crème €|3|3|unequal|1,2,3,4,5,6");
    }

    void readingRules()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, state);
        QTemporaryDir dir;
        QVERIFY(WriteBytes(dir.filePath("f.in"), bytes));
        TRateForm form;
        QVERIFY(ShowActive(form));
        Load(form, dir.filePath("f.in"));
        QCOMPARE(State(form), state);
    }

    // A file that cannot be read (its count is no whole number) gives the count box and leaves
    // the window as it was.
    void nonIntegerCountShowsTheCountBox()
    {
        QTemporaryDir dir;
        QVERIFY(WriteBytes(dir.filePath("f.in"), "Words\r\nsix\r\n1 2 3\r\n"));
        TRateForm form;
        QVERIFY(ShowActive(form));
        // The window is filled first, so that a load which cleared or replaced part of it before
        // failing would be noticed.
        form.ExampleButtonClick();
        const QString before = State(form);
        ModalAnswerer answer(ChooseFile(dir.filePath("f.in")));
        form.Load1Click();
        QCOMPARE(answer.boxes.size(), std::size_t { 1 });
        QCOMPARE(answer.boxes[0].caption, QString("Invalid number"));
        QCOMPARE(answer.boxes[0].text, QString("Number of tables must be an integer"));
        QCOMPARE(State(form), before);
    }

    // Line feeds alone, or carriage returns alone, end lines as CR LF does.
    void lineEndsOfAnyEditorLoadAlike()
    {
        QTemporaryDir dir;
        const QByteArray crLf
            = "Example\r\n6 equal\r\n166 161 138 128 63 43\r\n47 65 66 92 136 294\r\n";
        QByteArray lf = crLf, cr = crLf;
        lf.replace("\r\n", "\n");
        cr.replace("\r\n", "\r");
        QVERIFY(WriteBytes(dir.filePath("crlf.in"), crLf));
        QVERIFY(WriteBytes(dir.filePath("lf.in"), lf));
        QVERIFY(WriteBytes(dir.filePath("cr.in"), cr));
        QStringList states;
        for (const char* name : { "crlf.in", "lf.in", "cr.in" }) {
            TRateForm form;
            QVERIFY(ShowActive(form));
            Load(form, dir.filePath(name));
            states << State(form);
        }
        // The first state is compared with a literal; otherwise three loads that failed alike
        // would also agree.
        QCOMPARE(states[0], QString("Example|6|6|equal|166,161,138,128,63,43,47,65,66,92,136,294"));
        QCOMPARE(states[1], states[0]);
        QCOMPARE(states[2], states[0]);
    }

    void nothingChangesWithoutAFile()
    {
        QTemporaryDir dir;
        TRateForm form;
        QVERIFY(ShowActive(form));
        form.ExampleButtonClick();
        // State leaves the output out, so a marker text is put there and checked at the end.
        form.OutMemo->setPlainText("kept");
        const QString before = State(form);
        {
            ModalAnswerer cancel; // rejects the open dialog
            form.LoadDataButtonClick();
            QCOMPARE(cancel.dialogs, 1);
        }
        QCOMPARE(State(form), before);
        {
            ModalAnswerer answer(ChooseFile(dir.filePath("missing.in")));
            form.LoadDataButtonClick();
            QCOMPARE(answer.boxes.size(), std::size_t { 1 });
            QCOMPARE(answer.boxes[0].caption, QString("Ordavin: SDT fit to rating data"));
            QCOMPARE(answer.boxes[0].text, QString("File not found."));
            QCOMPARE(answer.boxes[0].icon, QMessageBox::Critical);
        }
        QCOMPARE(State(form), before);
        QCOMPARE(form.OutMemo->toPlainText(), QString("kept"));
    }

    // Qt's own file dialog is slow to build, so the window builds each one when its command first
    // asks for a name, and keeps it (with the folder last chosen) for the next time.
    void fileDialogsAreMadeOnFirstUse()
    {
        TRateForm form;
        QVERIFY(ShowActive(form));
        const auto made = [&form](const char* name) {
            return form.findChildren<QFileDialog*>(name, Qt::FindDirectChildrenOnly);
        };
        for (const char* name : { "DataOpenDialog", "DataSaveDialog", "OutSaveDialog" })
            QVERIFY2(made(name).isEmpty(), name);
        ModalAnswerer cancel; // rejects every dialog
        form.LoadDataButtonClick();
        const QList<QFileDialog*> open = made("DataOpenDialog");
        QCOMPARE(open.size(), 1);
        form.LoadDataButtonClick();
        // Compares the pointers, so a new dialog under the same name would fail here.
        QCOMPARE(made("DataOpenDialog"), open);
        QVERIFY(made("DataSaveDialog").isEmpty());
        QCOMPARE(cancel.dialogs, 2);
    }

    void unwritableFileIsReported()
    {
        TRateForm form;
        QVERIFY(ShowActive(form));
        form.ExampleButtonClick();
        ModalAnswerer answer(ChooseFile("/sys/data.in")); // cannot be created, even by root
        form.SaveDataButtonClick();
        QCOMPARE(answer.boxes.size(), std::size_t { 1 });
        QCOMPARE(answer.boxes[0].text, QString("File access denied."));
    }

    void helpOpensAtMainhelp()
    {
        QTemporaryDir dir;
        QByteArray html = "<html><body><h1>Contents</h1>";
        // Filler before the anchor puts it below the first screen, so opening at the top would
        // leave the scroll bar at 0. The filler after it gives room to scroll the topic up.
        for (int i = 0; i < 300; ++i)
            html += "<p>filler line</p>";
        html += "<a name=\"mainhelp\"></a><h2>Using the program</h2><p>text</p>";
        for (int i = 0; i < 300; ++i)
            html += "<p>more</p>";
        html += "</body></html>";
        QVERIFY(WriteBytes(dir.filePath("help.html"), html));
        qApp->setProperty(HelpFileProperty, dir.filePath("help.html"));
        TRateForm form;
        QVERIFY(ShowActive(form));
        NamedChild<QAction>(form, "Help2")->trigger();
        // The pointer turns null when the browser is destroyed, which lets the check after Escape
        // tell a deleted window from a hidden one.
        QPointer<QTextBrowser> browser = form.findChild<QTextBrowser*>("HelpBrowser");
        QVERIFY(browser);
        QTRY_VERIFY(browser->isVisible());
        QCOMPARE(browser->source().toLocalFile(),
                 QFileInfo(dir.filePath("help.html")).canonicalFilePath());
        QVERIFY(browser->verticalScrollBar()->value() > 0); // scrolled down to the topic
        // Find (Ctrl+F) moves to the text; Escape closes the window.
        QVERIFY(ShowActive(*browser));
        // Puts the cursor ahead of the heading, so that a search running forward can reach it.
        browser->moveCursor(QTextCursor::Start);
        {
            ModalAnswerer find([](QDialog* dialog) {
                if (auto* line = dialog->findChild<QLineEdit*>())
                    line->setText("Using the program");
                dialog->accept();
            });
            QTest::keyClick(browser, Qt::Key_F, Qt::ControlModifier);
            QCOMPARE(find.dialogs, 1);
        }
        QCOMPARE(browser->textCursor().selectedText(), QString("Using the program"));
        QTest::keyClick(browser, Qt::Key_Escape);
        QTRY_VERIFY(!browser);

        // The form already exists when the path changes, so this also shows that the path is
        // looked up at each command and not kept from the first.
        qApp->setProperty(HelpFileProperty, dir.filePath("nothing-here.html"));
        ModalAnswerer answer;
        form.Help2Click();
        QCOMPARE(answer.boxes.size(), std::size_t { 1 });
        QVERIFY(answer.boxes[0].text.contains("could not be found"));
    }

    void aboutBoxesAreIndependent()
    {
        // Version and title are set before the boxes are made, since both appear in their labels.
        QCoreApplication::setApplicationVersion("Version 1, January, 2002");
        qApp->setProperty(ApplicationTitleProperty, "Borvane: SDT Parameter Estimates");
        TRTForm form;
        QVERIFY(ShowActive(form));
        NamedChild<QAction>(form, "About1")->trigger();
        form.About1Click();
        const QList<TAboutBox*> boxes = form.findChildren<TAboutBox*>();
        QCOMPARE(boxes.size(), 2);
        for (TAboutBox* box : boxes) {
            QVERIFY(box->isVisible());
            QVERIFY(!box->isModal());
            QCOMPARE(box->windowTitle(), QString("About"));
            QCOMPARE(box->Product->text(), QString("Borvane: SDT Parameter Estimates"));
            QCOMPARE(box->Version->text(), QString("Version 1, January, 2002"));
            QVERIFY(box->OKButton->isDefault());
        }
        // Enter presses OK in the box that has it; the other box and the window stay.
        boxes[0]->activateWindow();
        QTest::keyClick(boxes[0], Qt::Key_Return);
        // The closed box is deleted, not just hidden, so the number of children falls from 2 to 1;
        // the check waits because this may happen only once events are processed.
        QTRY_COMPARE(form.findChildren<TAboutBox*>().size(), 1);
        QVERIFY(form.isVisible());
        qApp->setProperty(ApplicationTitleProperty, "Ordavin: SDT fit to rating data");
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included below,
// after the class.
QTEST_MAIN(DataFileWindowTest)
#include "DataFileWindowTest.moc"
