// Save and Save Data, the question before closing with unsaved data, the title bar and the
// folder the file dialogs open in: the habits of every desktop editor.
#include "tests/views/UiTestSupport.h"
#include "views/ApplicationInfo.h"
#include "views/RateMain.h"
#include "views/RecentFiles.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QUndoStack>

#include <sys/stat.h>

namespace {

const QByteArray Table = "Reader 1\r\n4\r\n10 20 30 40\r\n5 10 15 20\r\n";

void Load(TDataForm& form, const QString& path)
{
    ModalAnswerer answer(ChooseFile(path));
    form.LoadDataButtonClick();
}

ino_t Inode(const QString& path)
{
    struct stat status { };
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

// A window with the table loaded from `path` and its first cell then typed over.
bool LoadAndChange(TRateForm& form, const QString& path)
{
    HELPER_VERIFY(WriteBytes(path, Table));
    HELPER_VERIFY(ShowActive(form));
    Load(form, path);
    HELPER_COMPARE(form.DataFileName(), path);
    form.Grid().setData(form.Grid().index(0, 0), "11", Qt::EditRole);
    HELPER_VERIFY(form.isWindowModified());
    // The file dialog has closed: the window is active again for its shortcuts.
    HELPER_VERIFY(ShowActive(form));
    form.DataGrid->setFocus();
    return true;
}

} // namespace

class SaveCloseWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName("sdt-save-close-tests");
        qApp->setProperty(ApplicationTitleProperty, "Ordavin: SDT fit to rating data");
        RecentFiles::Clear();
    }

    // Ctrl+S after Load Data writes the same file in place, without a dialog: a new file that
    // took the old one's place once complete (another inode), nothing left beside it.
    void saveWritesTheLoadedFileInPlace()
    {
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath("reader1.in");
        TRateForm form;
        QVERIFY(LoadAndChange(form, path));
        const ino_t before = Inode(path);
        ModalAnswerer answer;
        QTest::keyClick(form.DataGrid, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(answer.dialogs, 0);
        QCOMPARE(answer.boxes.size(), std::size_t { 0 });
        QCOMPARE(ReadBytes(path), QByteArray("Reader 1\r\n4\r\n11 20 30 40 \r\n5 10 15 20 \r\n"));
        QVERIFY(Inode(path) != before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList { "reader1.in" });
        QVERIFY(!form.isWindowModified());
        QCOMPARE(form.windowTitle(),
                 QString("reader1.in[*] - Signal Detection fit to rating data"));
    }

    // Save Data (Ctrl+Shift+S) asks, starting in the folder and with the name of the current
    // file; Save of data that never had a file asks too.
    void saveDataAsksStartingAtTheCurrentFile()
    {
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath("reader1.in");
        TRateForm form;
        QVERIFY(LoadAndChange(form, path));
        QString folder, name;
        {
            ModalAnswerer answer([&](QDialog* dialog) {
                auto* files = qobject_cast<QFileDialog*>(dialog);
                QVERIFY(files);
                folder = files->directory().absolutePath();
                name = files->findChild<QLineEdit*>("fileNameEdit")->text();
                dialog->reject();
            });
            QTest::keyClick(form.DataGrid, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
            QCOMPARE(answer.dialogs, 1);
        }
        QCOMPARE(folder, QDir(dir.path()).absolutePath());
        QCOMPARE(name, QString("reader1.in"));
        QCOMPARE(ReadBytes(path), Table); // cancelled: nothing written

        TRateForm fresh;
        QVERIFY(ShowActive(fresh));
        fresh.ExampleButtonClick();
        ModalAnswerer answer(ChooseFile(QDir(dir.path()).filePath("example.in")));
        QTest::keyClick(fresh.DataGrid, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(answer.dialogs, 1);
        QVERIFY(ReadBytes(QDir(dir.path()).filePath("example.in")).startsWith("Example from"));
        // The file dialogs of the other commands now open in that folder.
        QCOMPARE(RecentFiles::LastFolder(), QDir(dir.path()).absolutePath());
    }

    // Closing (the window's close button, Exit, Ctrl+Q) with unsaved data asks Save, Discard or
    // Cancel; unchanged data close at once.
    void closeAsksAboutUnsavedData_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QByteArray>("fileAfter");
        QTest::newRow("Cancel") << int(QMessageBox::Cancel) << false << Table;
        QTest::newRow("Discard") << int(QMessageBox::Discard) << true << Table;
        QTest::newRow("Save") << int(QMessageBox::Save) << true
                              << QByteArray("Reader 1\r\n4\r\n11 20 30 40 \r\n5 10 15 20 \r\n");
    }

    void closeAsksAboutUnsavedData()
    {
        QFETCH(int, answer);
        QFETCH(bool, closed);
        QFETCH(QByteArray, fileAfter);
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath("reader1.in");
        for (const char* how : { "Ctrl+Q", "Exit button", "close" }) {
            QVERIFY(WriteBytes(path, Table));
            TRateForm form;
            QVERIFY(LoadAndChange(form, path));
            ModalAnswerer answerer;
            answerer.boxButton = static_cast<QMessageBox::StandardButton>(answer);
            if (QByteArray(how) == "Ctrl+Q")
                QTest::keyClick(form.DataGrid, Qt::Key_Q, Qt::ControlModifier);
            else if (QByteArray(how) == "Exit button")
                QTest::mouseClick(NamedChild(form, "QuitButton"), Qt::LeftButton);
            else
                form.close();
            QCOMPARE(answerer.boxes.size(), std::size_t { 1 });
            QCOMPARE(answerer.boxes[0].text,
                     QString("The data differ from reader1.in. Save them before closing?"));
            QCOMPARE(answerer.boxes[0].icon, QMessageBox::Question);
            QCOMPARE(form.isVisible(), !closed);
            QCOMPARE(ReadBytes(path), fileAfter);
            if (!closed) {
                QCOMPARE(form.Grid().CellText(0, 0), QString("11")); // the data are kept
                QVERIFY(form.isWindowModified());
            }
        }
        // Saved or unchanged data close without a question.
        TRateForm form;
        QVERIFY(ShowActive(form));
        ModalAnswerer none;
        form.close();
        QVERIFY(!form.isVisible());
        QCOMPARE(none.boxes.size(), std::size_t { 0 });
    }

    // A count or a model choice changed after Load Data marks the data changed too, though
    // neither is a step of the undo history, and closing asks about them.
    void countAndModelChangesAreUnsaved()
    {
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath("reader1.in");
        QVERIFY(WriteBytes(path, Table));
        for (const char* change : { "count", "model" }) {
            TRateForm form;
            QVERIFY(ShowActive(form));
            Load(form, path);
            QVERIFY(!form.isWindowModified());
            if (QByteArray(change) == "count")
                form.CountEdit->setText("5");
            else
                form.EqualCheck->setChecked(true);
            QVERIFY(form.isWindowModified());
            ModalAnswerer answerer;
            answerer.boxButton = QMessageBox::Cancel;
            form.close();
            QCOMPARE(answerer.boxes.size(), std::size_t { 1 });
            QVERIFY(form.isVisible());
        }
    }

    // Data that never had a file: Save in the question asks for a name, and a cancelled dialog
    // keeps the window open.
    void closeWithoutAFileAsksForAName()
    {
        TRateForm form;
        QVERIFY(ShowActive(form));
        form.ExampleButtonClick();
        ModalAnswerer answerer; // rejects the file dialog
        answerer.boxButton = QMessageBox::Save;
        form.close();
        QCOMPARE(answerer.boxes.size(), std::size_t { 1 });
        QCOMPARE(answerer.boxes[0].text,
                 QString("The data have not been saved. Save them before closing?"));
        QCOMPARE(answerer.dialogs, 1);
        QVERIFY(form.isVisible());
    }

    // After Clear Data or Example the title bar no longer names the file, and Save asks for a
    // name instead of overwriting the file with other data.
    void clearDataAndExampleLeaveTheFile()
    {
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath("reader1.in");
        for (const char* command : { "Clear Data", "Example" }) {
            TRateForm form;
            QVERIFY(LoadAndChange(form, path));
            if (QByteArray(command) == "Example")
                form.ExampleButtonClick();
            else
                form.ClearDataButtonClick();
            QCOMPARE(form.windowTitle(), QString("Signal Detection fit to rating data"));
            QCOMPARE(form.DataFileName(), QString());
            ModalAnswerer answer;
            form.Save2Click();
            QCOMPARE(answer.dialogs, 1);
            QCOMPARE(ReadBytes(path), Table);
        }
    }

    // Recent Files is enabled by the first file loaded, without a restart.
    void recentFilesFollowTheFirstLoad()
    {
        RecentFiles::Clear();
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath("reader1.in");
        QVERIFY(WriteBytes(path, Table));
        TRateForm form;
        QVERIFY(ShowActive(form));
        auto* recent = NamedChild<QMenu>(form, "RecentMenu");
        QVERIFY(!recent->isEnabled());
        Load(form, path);
        QVERIFY(recent->isEnabled());
    }

    // A file name that looks like HTML is shown as it is: in the question before closing, the
    // recent files' menu and its tooltip.
    void namesAreShownAsPlainText()
    {
        RecentFiles::Clear();
        QTemporaryDir dir;
        const QString name = "<h1>HUGE <font color=red>RED & co.in";
        const QString path = QDir(dir.path()).filePath(name);
        TRateForm form;
        QVERIFY(LoadAndChange(form, path));
        auto* recent = NamedChild<QMenu>(form, "RecentMenu");
        emit recent->aboutToShow();
        QAction* item = NamedChild<QAction>(form, "RecentFile1");
        QCOMPARE(item->text(), "&1 " + QString(name).replace("&", "&&"));
        QTextDocument tip;
        tip.setHtml(item->toolTip());
        QCOMPARE(tip.toPlainText(), path);
        QCOMPARE(tip.toHtml().contains("<h1"), false);

        ModalAnswerer answerer;
        answerer.boxButton = QMessageBox::Discard;
        form.close();
        QCOMPARE(answerer.boxes.size(), std::size_t { 1 });
        QCOMPARE(answerer.boxes[0].text,
                 "The data differ from " + name + ". Save them before closing?");
        QCOMPARE(answerer.boxes[0].format, Qt::PlainText);
    }

    // Save Output's dialog opens in the folder of the data file used last.
    void fileDialogsOpenInTheLastFolder()
    {
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath("reader1.in");
        QVERIFY(WriteBytes(path, Table));
        TRateForm form;
        QVERIFY(ShowActive(form));
        Load(form, path);
        QString folder;
        ModalAnswerer answer([&](QDialog* dialog) {
            if (auto* files = qobject_cast<QFileDialog*>(dialog))
                folder = files->directory().absolutePath();
            dialog->reject();
        });
        form.SaveButtonClick();
        QCOMPARE(answer.dialogs, 1);
        QCOMPARE(folder, QDir(dir.path()).absolutePath());
    }
};

QTEST_MAIN(SaveCloseWindowTest)
#include "SaveCloseWindowTest.moc"
