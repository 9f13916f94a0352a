#include "tests/views/UiTestSupport.h"
#include "views/ApplicationInfo.h"
#include "views/BackgroundTask.h"
#include "views/FailureBox.h"
#include "views/FitDetailsWindow.h"
#include "views/RateMain.h"
#include "views/RocMain.h"
#include "views/RocPlot.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

#include <cerrno>
#include <memory>

#include <csignal>
#include <sys/resource.h>

namespace {

// While it lives, no file this process writes may grow beyond `bytes`: a write past that fails
// (EFBIG), as a write to a full disk fails.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_ {};
    void (*previousHandler_)(int) = nullptr;
};

// Closes a file dialog with the whole path typed into its name field, as a user may type it:
// the dialog then takes the folder from the path, even one that does not exist.
std::function<void(QDialog*)> TypePath(const QString& path)
{
    return [path](QDialog* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        auto* name = files ? files->findChild<QLineEdit*>("fileNameEdit") : nullptr;
        if (!name) {
            dialog->reject();
            return;
        }
        name->setText(path);
        static_cast<QDialog*>(files)->accept();
    };
}

// Everything the user has in the window, to compare before and after a failed command.
QString State(TDataForm& form)
{
    QStringList cells;
    for (int row = 0; row < form.Grid().rowCount(); ++row)
        for (int column = 0; column < form.Grid().columnCount(); ++column)
            cells << form.Grid().CellText(column, row);
    return QStringList { form.TitleEdit->text(),
                         form.CountEdit->text(),
                         QString::number(form.CurrentTableSize()),
                         form.EqualCheck->isChecked() ? "equal" : "unequal",
                         cells.join(','),
                         form.OutMemo->toPlainText() }
        .join('|');
}

enum class Command { SaveOutput, SaveData, LoadData, ExportPlot, PrintOutput };

void Trigger(TDataForm& form, Command command)
{
    switch (command) {
    case Command::SaveOutput:
        form.SaveButtonClick();
        break;
    case Command::SaveData:
        form.SaveDataButtonClick();
        break;
    case Command::LoadData:
        form.LoadDataButtonClick();
        break;
    case Command::PrintOutput:
        form.PrintButtonClick();
        break;
    case Command::ExportPlot:
        break;
    }
}

std::unique_ptr<TDataForm> MakeForm(bool rating)
{
    if (rating)
        return std::make_unique<TRateForm>();
    return std::make_unique<TRTForm>();
}

} // namespace

Q_DECLARE_METATYPE(Command)

class FileFaultWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qApp->setProperty(ApplicationTitleProperty, "Fits");
        QVERIFY(dir_.isValid());
        // The dialogs add their default suffix to a name without a dot, so the devices are
        // reached through links whose names already carry one.
        QVERIFY(QFile::link("/dev/full", dir_.filePath("full.out")));
        QVERIFY(QFile::link("/dev/full", dir_.filePath("full.in")));
        QVERIFY(QFile::link("/sys/bus/pci/uevent", dir_.filePath("uevent.in")));
    }

    // A box sizes itself to its text; a short message under a long caption is still wide
    // enough for the caption and the title bar's buttons.
    void messageBoxKeepsItsCaptionWhole()
    {
        const QString caption = "Ordavin \u2014 recognition-memory-session-14-participant-203.in";
        QMessageBox box(QMessageBox::Critical, caption, "Disk full.", QMessageBox::Ok);
        QMessageBox plain(QMessageBox::Critical, caption, "Disk full.", QMessageBox::Ok);
        FinishMessageBox(box);
        box.show();
        plain.show();
        QFont bold = box.font();
        bold.setBold(true);
        // Qt leaves 50 px beside the caption, less than a title bar's buttons take.
        const int needed = QFontMetrics(bold).horizontalAdvance(caption) + 100;
        QVERIFY(plain.width() < needed);
        QVERIFY(box.width() >= needed);
    }

    // Each failure shows its message in the failure box; the window keeps everything the user
    // had (fields, grid, output) and still runs.
    void failedFileCommandKeepsTheWindow_data()
    {
        QTest::addColumn<bool>("rating");
        QTest::addColumn<Command>("command");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        for (const bool rating : { true, false }) {
            const char* program = rating ? "rating: " : "conditions: ";
            auto row = [&](const char* name) -> QTestData& {
                return QTest::newRow((program + QByteArray(name)).constData());
            };
            row("output onto a full device")
                << rating << Command::SaveOutput << dir_.filePath("full.out") << "Disk full.";
            row("data onto a full device")
                << rating << Command::SaveData << dir_.filePath("full.in") << "Disk full.";
            row("output where nobody may write") << rating << Command::SaveOutput << "/sys/x.out"
                                                 << "File access denied.";
            row("data where nobody may write") << rating << Command::SaveData << "/sys/x.in"
                                               << "File access denied.";
            row("output into a missing folder")
                << rating << Command::SaveOutput << dir_.filePath("missing/x.out")
                << "File not found.";
            row("data into a missing folder") << rating << Command::SaveData
                                              << dir_.filePath("missing/x.in") << "File not found.";
            row("load of a file root cannot read")
                << rating << Command::LoadData << dir_.filePath("uevent.in")
                << "File access denied.";
            row("load of a device that never ends")
                << rating << Command::LoadData << dir_.filePath("full.in") << "Not a regular file.";
            row("load from a missing folder") << rating << Command::LoadData
                                              << dir_.filePath("missing/x.in") << "File not found.";
        }
    }

    void failedFileCommandKeepsTheWindow()
    {
        QFETCH(bool, rating);
        QFETCH(Command, command);
        QFETCH(QString, path);
        QFETCH(QString, message);
        if (path.endsWith("uevent.in") && !QFileInfo::exists("/sys/bus/pci/uevent"))
            QSKIP("no write-only sysfs attribute here");
        const auto form = MakeForm(rating);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->ExampleButtonClick();
        form->RunButtonClick();
        const QString before = State(*form);
        {
            ModalAnswerer answer(TypePath(path));
            Trigger(*form, command);
            QCOMPARE(answer.dialogs, 1);
            QCOMPARE(answer.boxes.size(), std::size_t { 1 });
            QCOMPARE(answer.boxes[0].caption, QString("Fits"));
            QCOMPARE(answer.boxes[0].text, message);
            QCOMPARE(answer.boxes[0].icon, QMessageBox::Critical);
        }
        QCOMPARE(State(*form), before);
        const qsizetype outputBefore = form->OutMemo->toPlainText().size();
        form->RunButtonClick(); // still usable: a second report follows the first
        QVERIFY(form->OutMemo->toPlainText().size() > outputBefore);
        QVERIFY(form->OutMemo->toPlainText().startsWith(before.section('|', 5)));
    }

    // A save that fails part-way leaves the file it was to replace byte for byte as it was, and
    // no other file behind.
    void failedSaveKeepsTheOldFile_data()
    {
        QTest::addColumn<Command>("command");
        QTest::addColumn<QString>("name");
        QTest::newRow("Save Output") << Command::SaveOutput << "old.out";
        QTest::newRow("Save Data") << Command::SaveData << "old.in";
        QTest::newRow("plot export") << Command::ExportPlot << "old.png";
    }

    void failedSaveKeepsTheOldFile()
    {
        QFETCH(Command, command);
        QFETCH(QString, name);
        QTemporaryDir folder;
        const QString path = folder.filePath(name);
        const QByteArray old = "the old file\r\n";
        QVERIFY(WriteBytes(path, old));
        TRateForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.ExampleButtonClick();
        // More than the limit below, whatever is saved: a long title, a few reports.
        form.TitleEdit->setText(QString(8192, 'T'));
        for (int run = 0; run < 4; ++run)
            form.RunButtonClick();
        form.FitDetails1->trigger();
        if (command == Command::ExportPlot) {
            // The export dialog asks before it replaces a file; the export itself is the point.
            const FileSizeLimit limit(4096);
            QString why;
            QVERIFY(!form.FitWindow->ProbabilityPlot->ExportTo(path, &why));
            QCOMPARE(why, QString("I/O error %1").arg(EFBIG)); // the box says why
        } else {
            const FileSizeLimit limit(4096);
            ModalAnswerer answer(ChooseFile(path));
            Trigger(form, command);
            QCOMPARE(answer.dialogs, 1);
            QCOMPARE(answer.boxes.size(), std::size_t { 1 });
        }
        QCOMPARE(ReadBytes(path), old);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList { name });
    }

    // A file command cancelled while its work runs leaves the window as it was (fields, grid,
    // output, undo history, title bar) and the file it was to replace byte for byte, with no
    // other file behind once the abandoned work has ended. The work is held at its start until
    // the progress window has shown and Cancel was pressed.
    void cancelledFileCommandLeavesWindowAndFile_data()
    {
        QTest::addColumn<Command>("command");
        QTest::addColumn<QString>("name");
        QTest::newRow("Load Data") << Command::LoadData << "other.in";
        QTest::newRow("Save Data") << Command::SaveData << "old.in";
        QTest::newRow("Save Output") << Command::SaveOutput << "old.out";
        // Printing to a PDF file: no file appears.
        QTest::newRow("Print Output") << Command::PrintOutput << "old.out";
    }

    void cancelledFileCommandLeavesWindowAndFile()
    {
        QFETCH(Command, command);
        QFETCH(QString, name);
        QTemporaryDir folder;
        const QString path = folder.filePath(name);
        const QByteArray old = "Another table\r\n3\r\n10 20 30\r\n30 20 10\r\n";
        QVERIFY(WriteBytes(path, old));
        TRateForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.ExampleButtonClick();
        form.RunButtonClick();
        const QString before = State(form);
        const QString titleBar = form.windowTitle();
        const int undoSteps = form.UndoStack->count();
        form.Printer().setOutputFormat(QPrinter::PdfFormat);
        form.Printer().setOutputFileName(folder.filePath("printed.pdf"));

        HeldWork proceed;
        bool refused = false, progressShown = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, &form, [&] {
            auto* progress = form.findChild<QProgressDialog*>("WorkProgress");
            if (!progress || !progress->isVisible())
                return;
            poll.stop();
            progressShown = true;
            refused = !form.TitleEdit->isEnabled() && !form.DataGrid->isEnabled();
            // Shortcuts are refused too: Undo, Load Data's dialog, Run.
            QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
            QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier);
            QTest::keyClick(&form, Qt::Key_R, Qt::ControlModifier);
            if (auto* cancel = progress->findChild<QPushButton*>())
                cancel->click();
            proceed.Release(); // the work goes on, and its result is dropped
        });
        poll.start();
        {
            ModalAnswerer answer(command == Command::PrintOutput
                                     ? std::function<void(QDialog*)>(
                                         [](QDialog* dialog) { dialog->accept(); })
                                     : ChooseFile(path));
            Trigger(form, command);
            QCOMPARE(answer.dialogs, 1);
            QCOMPARE(answer.boxes.size(), std::size_t { 0 });
        }
        QVERIFY(progressShown);
        QVERIFY(refused);
        QCOMPARE(State(form), before);
        QCOMPARE(form.windowTitle(), titleBar);
        QCOMPARE(form.UndoStack->count(), undoSteps);
        QVERIFY(form.TitleEdit->isEnabled() && form.DataGrid->isEnabled());
        QTRY_COMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                     QStringList { name });
        QCOMPARE(ReadBytes(path), old);
    }

    // The grid shows at most a million tables, whatever the count field says; a count at either
    // end of the 32-bit range gets its message or a failure at once, never a long wait.
    void countsAtThe32BitLimits_data()
    {
        QTest::addColumn<bool>("rating");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("countBox");
        QTest::addColumn<QString>("runBox");
        for (const bool rating : { true, false }) {
            const QByteArray program = rating ? "rating: " : "conditions: ";
            QTest::newRow(program + "largest") << rating << "2147483647"
                                               << "Number of tables must not exceed 1000000"
                                               << "";
            QTest::newRow(program + "smallest") << rating << "-2147483648"
                                                << ""
                                                << "Range check error.";
        }
    }

    void countsAtThe32BitLimits()
    {
        QFETCH(bool, rating);
        QFETCH(QString, count);
        QFETCH(QString, countBox);
        QFETCH(QString, runBox);
        const auto form = MakeForm(rating);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        {
            ModalAnswerer answer;
            form->CountEdit->setFocus();
            form->CountEdit->selectAll();
            QTest::keyClicks(form->CountEdit, count);
            QTest::keyClick(form->CountEdit, Qt::Key_Tab);
            QCOMPARE(answer.boxes.size(),
                     countBox.isEmpty() ? std::size_t { 0 } : std::size_t { 1 });
            if (!countBox.isEmpty())
                QCOMPARE(answer.boxes[0].text, countBox);
        }
        QVERIFY(form->Grid().rowCount() <= 1000000 && form->Grid().columnCount() <= 1000000);
        {
            ModalAnswerer answer;
            form->RunButtonClick();
            if (!runBox.isEmpty()) {
                QCOMPARE(answer.boxes.size(), std::size_t { 1 });
                QCOMPARE(answer.boxes[0].text, runBox);
            }
        }
        form->ExampleButtonClick(); // the window is usable afterwards
        form->RunButtonClick();
        QVERIFY(!form->OutMemo->toPlainText().isEmpty());
    }

    // A title of any length survives loading and saving again, byte for byte.
    void tenMegabyteTitleIsKept()
    {
        const QByteArray title(10 << 20, 'T');
        const QString in = dir_.filePath("title.in");
        const QString out = dir_.filePath("title-saved.in");
        QVERIFY(WriteBytes(in, title + "\r\n3\r\n10 20 30\r\n30 20 10\r\n"));
        TRateForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        {
            ModalAnswerer answer(ChooseFile(in));
            form.LoadDataButtonClick();
            QCOMPARE(answer.boxes.size(), std::size_t { 0 });
        }
        QCOMPARE(form.TitleEdit->text().size(), title.size());
        {
            ModalAnswerer answer(ChooseFile(out));
            form.SaveDataButtonClick();
            QCOMPARE(answer.boxes.size(), std::size_t { 0 });
        }
        QFile saved(out);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(saved.readAll().startsWith(title + "\r\n3\r\n"));
    }

private:
    QTemporaryDir dir_;
};

QTEST_MAIN(FileFaultWindowTest)
#include "FileFaultWindowTest.moc"
