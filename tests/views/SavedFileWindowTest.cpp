// The windows and the one save of every file: Load Data offers the copy of its text that an
// interrupted save left beside a data file, a plot export or a print to a PDF file keeps the
// file's owner, group and other names, and a loop of symbolic links is refused.
#include "tests/views/UiTestSupport.h"
#include "views/ApplicationInfo.h"
#include "views/FitDetailsWindow.h"
#include "views/RateMain.h"
#include "views/RocMain.h"
#include "views/RocPlot.h"

#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

#include <functional>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A table of each program with a title of its own.
QByteArray Table(bool rating, const QByteArray& title)
{
    return title
           + (rating ? QByteArray("\r\n3\r\n10 20 30\r\n30 20 10\r\n")
                     : QByteArray("\r\n2\r\n40 10\r\n30 20\r\n"));
}

std::unique_ptr<TDataForm> MakeForm(bool rating)
{
    if (rating)
        return std::make_unique<TRateForm>();
    return std::make_unique<TRTForm>();
}

// The hidden files beside data.in that hold copies of its text.
QStringList CopiesIn(const QString& folder)
{
    return QDir(folder).entryList({ ".data.in.sdt-backup-*" }, QDir::Files | QDir::Hidden,
                                  QDir::Name);
}

// Answers the question about a kept copy with the button of the given name, any other message
// box with OK, and a file dialog with `onDialog` (once it has shown); records what each box
// showed.
class KeptCopyAnswerer {
public:
    explicit KeptCopyAnswerer(const char* button, std::function<void(QDialog*)> onDialog = {})
        : button_(button)
        , onDialog_(std::move(onDialog))
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }

    int questions = 0;
    QString text, details;
    QStringList otherBoxes;

private:
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box && box->isVisible() && box->objectName() != "KeptCopyQuestion") {
            otherBoxes << box->text();
            box->button(QMessageBox::Ok)->click();
        } else if (box && box->isVisible()) {
            ++questions;
            text = box->text();
            details = box->informativeText();
            if (auto* button = box->findChild<QPushButton*>(button_))
                button->click();
            else
                box->button(QMessageBox::Cancel)->click();
        } else if (auto* dialog = qobject_cast<QDialog*>(modal); dialog && dialog == seen_) {
            seen_ = nullptr;
            if (onDialog_)
                onDialog_(dialog);
            else
                dialog->reject();
            return;
        }
        seen_ = modal;
    }

    const char* button_;
    std::function<void(QDialog*)> onDialog_;
    QWidget* seen_ = nullptr;
    QTimer timer_;
};

QString Cells(TDataForm& form)
{
    QStringList cells;
    for (int row = 0; row < form.Grid().rowCount(); ++row)
        for (int column = 0; column < form.Grid().columnCount(); ++column)
            cells << form.Grid().CellText(column, row);
    return form.TitleEdit->text() + "|" + cells.join(',');
}

} // namespace

class SavedFileWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qApp->setProperty(ApplicationTitleProperty, "Fits"); }

    // After a save that did not end, the file holds part of its text (here: another table) and
    // a copy beside it the whole text from before. Loading the file asks which to open; the
    // copy stays until the data are saved to the file. Every way of opening a file (Load Data,
    // the command line, a drop, a recent file) goes through the same loading.
    void interruptedSaveOffersTheKeptCopy_data()
    {
        QTest::addColumn<bool>("rating");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("dialog");
        for (const bool rating : { true, false }) {
            const QByteArray program = rating ? "rating: " : "conditions: ";
            QTest::newRow(program + "kept copy") << rating << "OpenKeptCopy" << false;
            QTest::newRow(program + "file as it is") << rating << "OpenFileAsItIs" << false;
            QTest::newRow(program + "cancel") << rating << "Cancel" << false;
        }
        QTest::newRow("kept copy, through Load Data's dialog") << true << "OpenKeptCopy" << true;
    }

    void interruptedSaveOffersTheKeptCopy()
    {
        QFETCH(bool, rating);
        QFETCH(QString, button);
        QFETCH(bool, dialog);
        QTemporaryDir folder;
        const QString path = folder.filePath("data.in");
        const QString copy = folder.filePath(".data.in.sdt-backup-Kept01");
        const QByteArray asItIs = Table(rating, "As it is");
        QVERIFY(WriteBytes(path, asItIs));
        QVERIFY(WriteBytes(copy, Table(rating, "From before the save")));
        const auto form = MakeForm(rating);
        QVERIFY(ShowActive(*form));
        form->ExampleButtonClick();
        const QString before = Cells(*form);
        {
            const QByteArray name = button.toUtf8();
            KeptCopyAnswerer answer(name.constData(), ChooseFile(path));
            if (dialog)
                form->LoadDataButtonClick();
            else
                form->LoadDataFile(path);
            QCOMPARE(answer.questions, 1);
            QVERIFY(answer.otherBoxes.isEmpty());
            QCOMPARE(answer.text, QString("The last save of data.in was interrupted. A copy of "
                                          "the text it had before that save was kept.\n\nOpen "
                                          "the kept copy, or the file as it is?"));
            QVERIFY2(answer.details.contains(".data.in.sdt-backup-Kept01"),
                     qPrintable(answer.details));
            QVERIFY2(
                answer.details.contains(QString("the file has %1 bytes now").arg(asItIs.size())),
                qPrintable(answer.details));
            QVERIFY(answer.details.endsWith(
                "The copy stays beside the file until you save the data to it."));
        }
        QCOMPARE(CopiesIn(folder.path()), QStringList { ".data.in.sdt-backup-Kept01" });
        QCOMPARE(ReadBytes(path), asItIs);
        if (button == "Cancel") {
            QCOMPARE(Cells(*form), before);
            return;
        }
        const bool kept = button == "OpenKeptCopy";
        QCOMPARE(form->TitleEdit->text(), QString(kept ? "From before the save" : "As it is"));
        QCOMPARE(form->DataFileName(), QFileInfo(path).absoluteFilePath());
        // The kept copy's data are not the file's until they are saved.
        QCOMPARE(form->isWindowModified(), kept);
        form->SaveInPlaceClick();
        QVERIFY(CopiesIn(folder.path()).isEmpty());
        QVERIFY(!form->isWindowModified());
        QVERIFY(ReadBytes(path).startsWith(kept ? "From before the save\r\n" : "As it is\r\n"));
        // Loaded again: no question.
        KeptCopyAnswerer again("OpenKeptCopy");
        form->LoadDataFile(path);
        QCOMPARE(again.questions, 0);
    }

    // Several saves that did not end: the newest copy is offered and the others counted; a copy
    // whose text is the file's own goes without a question. Saving the data elsewhere leaves the
    // copies where they are.
    void newestOfSeveralCopiesIsOffered()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("data.in");
        QVERIFY(WriteBytes(path, Table(true, "As it is")));
        const struct {
            const char* name;
            const char* title;
            qint64 modified;
        } copies[] = {
            { ".data.in.sdt-backup-Aaaaaa", "Oldest", 1000000000 },
            { ".data.in.sdt-backup-Bbbbbb", "Newest", 1300000000 },
            { ".data.in.sdt-backup-Cccccc", "Between", 1200000000 },
        };
        for (const auto& c : copies) {
            const QString copyPath = folder.filePath(c.name);
            QVERIFY(WriteBytes(copyPath, Table(true, c.title)));
            const timespec times[2] = { { c.modified, 0 }, { c.modified, 0 } };
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(copyPath).constData(), times, 0), 0);
        }
        QVERIFY(WriteBytes(folder.filePath(".data.in.sdt-backup-Same01"), Table(true, "As it is")));
        TRateForm form;
        QVERIFY(ShowActive(form));
        {
            KeptCopyAnswerer answer("OpenKeptCopy");
            form.LoadDataFile(path);
            QCOMPARE(answer.questions, 1);
            QVERIFY2(answer.details.contains(".data.in.sdt-backup-Bbbbbb"),
                     qPrintable(answer.details));
            QVERIFY2(answer.details.contains(
                         "3 copies were kept from saves that did not end; this is the newest."),
                     qPrintable(answer.details));
        }
        QCOMPARE(form.TitleEdit->text(), QString("Newest"));
        QCOMPARE(CopiesIn(folder.path()),
                 (QStringList { ".data.in.sdt-backup-Aaaaaa", ".data.in.sdt-backup-Bbbbbb",
                                ".data.in.sdt-backup-Cccccc" }));
        {
            ModalAnswerer answer(ChooseFile(folder.filePath("elsewhere.in")));
            form.SaveDataButtonClick();
        }
        QCOMPARE(CopiesIn(folder.path()).size(), 3);
    }

    // A plot exported over a file, or a print to a PDF file, keeps the file's owner, group and
    // other names: another user's file shared through its group is written in place, the
    // user's own file in a group gets a new file of that group. (Root changes the owner and
    // group of any file, so the fixtures need root.)
    void exportsKeepTheFilesOwnerGroupAndLinks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("start");
        QTest::newRow("PNG") << "plot.png" << QByteArray("\x89PNG");
        QTest::newRow("SVG") << "plot.svg" << QByteArray("<?xml");
        QTest::newRow("PDF") << "plot.pdf" << QByteArray("%PDF");
        QTest::newRow("printed output") << "printed.pdf" << QByteArray("%PDF");
    }

    void exportsKeepTheFilesOwnerGroupAndLinks()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, start);
        if (::geteuid() != 0)
            QSKIP("files of other users and groups need root to make");
        QTemporaryDir folder;
        const QString shared = folder.filePath(name);
        const QString own = folder.filePath("own-" + name);
        const QByteArray sharedName = QFile::encodeName(shared), ownName = QFile::encodeName(own);
        QVERIFY(WriteBytes(shared, "old"));
        QVERIFY(WriteBytes(own, "old"));
        QCOMPARE(::chown(sharedName.constData(), 65534, 4242), 0);
        QCOMPARE(::chmod(sharedName.constData(), 0664), 0);
        QCOMPARE(
            ::link(sharedName.constData(), QFile::encodeName(folder.filePath("link")).constData()),
            0);
        QCOMPARE(::chown(ownName.constData(), 0, 4242), 0);
        struct stat before { };
        QCOMPARE(::stat(sharedName.constData(), &before), 0);

        TRateForm form;
        QVERIFY(ShowActive(form));
        form.ExampleButtonClick();
        form.RunButtonClick();
        for (const QString& path : { shared, own }) {
            if (name == "printed.pdf") {
                form.Printer().setOutputFormat(QPrinter::PdfFormat);
                form.Printer().setOutputFileName(path);
                ModalAnswerer answer([](QDialog* d) { d->accept(); });
                answer.boxButton = QMessageBox::Yes; // the print dialog's "overwrite?"
                form.PrintButtonClick();
                for (const SeenBox& box : answer.boxes)
                    QVERIFY2(box.icon != QMessageBox::Critical, qPrintable(box.text));
                QCOMPARE(form.Printer().outputFileName(), path);
            } else {
                form.FitDetails1->trigger();
                QVERIFY(form.FitWindow->ProbabilityPlot->ExportTo(path));
            }
            QVERIFY(ReadBytes(path).startsWith(start));
        }
        struct stat after { };
        QCOMPARE(::stat(sharedName.constData(), &after), 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_nlink, nlink_t { 2 });
        QCOMPARE(after.st_uid, uid_t { 65534 });
        QCOMPARE(after.st_gid, gid_t { 4242 });
        QCOMPARE(after.st_mode & 07777, mode_t { 0664 });
        QCOMPARE(ReadBytes(folder.filePath("link")), ReadBytes(shared));
        QCOMPARE(::stat(ownName.constData(), &after), 0);
        QCOMPARE(after.st_gid, gid_t { 4242 });
        // Nothing else: no kept copy, no new file, no temporary file of the printer.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
    }

    // A name that is a symbolic link to itself is refused by Save Data and Load Data with a
    // message a student understands, and by a plot export; nothing is written.
    void loopOfLinksIsRefused()
    {
        QTemporaryDir folder;
        const QString self = folder.filePath("self.in");
        QVERIFY(QFile::link("self.in", self));
        TRateForm form;
        QVERIFY(ShowActive(form));
        form.ExampleButtonClick();
        form.RunButtonClick();
        for (const bool save : { true, false }) {
            ModalAnswerer answer(ChooseFile(self));
            if (save)
                form.SaveDataButtonClick();
            else
                form.LoadDataFile(self); // as from the command line: no dialog takes such a name
            QCOMPARE(answer.boxes.size(), std::size_t { 1 });
            QCOMPARE(answer.boxes[0].text,
                     QString("The name is a symbolic link that leads back to itself."));
        }
        form.FitDetails1->trigger();
        const QString selfPlot = folder.filePath("self.png");
        QVERIFY(QFile::link("self.png", selfPlot));
        QVERIFY(!form.FitWindow->ProbabilityPlot->ExportTo(selfPlot));
        QCOMPARE(QFileInfo(self).symLinkTarget(), self);
        // Links that lead nowhere are "system" entries to QDir.
        QCOMPARE(
            QDir(folder.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                .size(),
            2);
    }
};

QTEST_MAIN(SavedFileWindowTest)
#include "SavedFileWindowTest.moc"
