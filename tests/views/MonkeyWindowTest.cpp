// Random use of each window, seeded so a failure repeats: typing counts and cells, Example,
// Clear Data, Run under either model, printing to a PDF file, saving the output, clearing it.
// After every step no dialog is left open, the grid follows the current table size and the
// output only ever grew (unless Clear Output emptied it).
#include "tests/views/UiTestSupport.h"
#include "views/ApplicationInfo.h"
#include "views/FailureBox.h"
#include "views/RateMain.h"
#include "views/RocMain.h"

#include <QCheckBox>
#include <QPrinter>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <random>

namespace {

constexpr int Steps = 1500;

const char* const kCounts[]
    = { "0",       "1",       "2",   "3", "5",  "8",  "12", "-1",  "-2147483648", "2147483647",
        "1000000", "1000001", "six", "",  " 4", "4 ", "$A", "0x3", "+7" };
const char* const kCells[]
    = { "0", "1", "7", "20", "150", "2147483647", "-3", "x", "", " 5", "$10", "1.5" };

class Monkey {
public:
    Monkey(TDataForm& form, bool rating, unsigned seed, const QString& folder)
        : form_(form)
        , rating_(rating)
        , random_(seed)
        , folder_(folder)
    {
        form_.Printer().setOutputFormat(QPrinter::PdfFormat);
        form_.Printer().setOutputFileName(folder_ + "/print.pdf");
        lastShown_ = form_.Grid().ShownCount();
    }

    // False when the window is no longer consistent (the failure is recorded).
    bool Step(int step)
    {
        const int choice = Pick(100);
        // Save dialogs get a file in the test's folder; the print dialog is accepted as it
        // stands (printing to the PDF file set up above).
        ModalAnswerer answer([this](QDialog* dialog) {
            if (qobject_cast<QFileDialog*>(dialog))
                ChooseFile(folder_ + "/output.out")(dialog);
            else
                dialog->accept();
        });
        if (choice < 25)
            TypeCount();
        else if (choice < 55)
            TypeCell();
        else if (choice < 62)
            form_.ExampleButtonClick();
        else if (choice < 67)
            form_.ClearDataButtonClick();
        else if (choice < 85)
            Run();
        else if (choice < 92)
            form_.EqualCheck->setChecked(!form_.EqualCheck->isChecked());
        else if (choice < 94)
            form_.PrintButtonClick();
        else if (choice < 96)
            form_.SaveButtonClick();
        else {
            form_.ClearButtonClick();
            output_.clear();
        }
        return Verify(step, choice);
    }

private:
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    void TypeCount()
    {
        QLineEdit* edit = form_.CountEdit;
        edit->setFocus();
        edit->selectAll();
        const QString text = kCounts[Pick(std::size(kCounts))];
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Tab);
    }

    void TypeCell()
    {
        const CellGridModel& grid = form_.Grid();
        if (grid.rowCount() == 0 || grid.columnCount() == 0)
            return;
        const int column = Pick(std::min(grid.columnCount(), 16));
        const int row = Pick(std::min(grid.rowCount(), 16));
        form_.Grid().SetCellText(column, row, kCells[Pick(std::size(kCells))]);
    }

    void Run()
    {
        if (Pick(2) == 0)
            form_.EqualCheck->setChecked(Pick(2) == 0);
        form_.RunButtonClick();
    }

    bool Verify(int step, int choice)
    {
        const QString where = QString("step %1, action %2").arg(step).arg(choice);
        HELPER_VERIFY2(QApplication::activeModalWidget() == nullptr, qPrintable(where));
        HELPER_VERIFY2(form_.isVisible() && form_.isEnabled(), qPrintable(where));
        if (form_.CurrentTableSize() > 0)
            lastShown_ = form_.CurrentTableSize();
        HELPER_VERIFY2(form_.CurrentTableSize() <= 1000000, qPrintable(where));
        HELPER_COMPARE(form_.Grid().ShownCount(), lastShown_);
        HELPER_COMPARE(rating_ ? form_.Grid().columnCount() : form_.Grid().rowCount(), lastShown_);
        form_.OutMemo->Flush();
        const QString output = form_.OutMemo->toPlainText();
        HELPER_VERIFY2(output.startsWith(output_), qPrintable(where + ": the output lost lines"));
        output_ = output;
        return true;
    }

    TDataForm& form_;
    bool rating_;
    std::mt19937 random_;
    QString folder_;
    int lastShown_ = 0;
    QString output_;
};

} // namespace

class MonkeyWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qApp->setProperty(ApplicationTitleProperty, "Fits"); }

    void randomUseKeepsTheWindowConsistent_data()
    {
        QTest::addColumn<bool>("rating");
        QTest::addColumn<unsigned>("seed");
        QTest::newRow("rating window") << true << 20261215u;
        QTest::newRow("conditions window") << false << 20261216u;
    }

    void randomUseKeepsTheWindowConsistent()
    {
        QFETCH(bool, rating);
        QFETCH(unsigned, seed);
        QTemporaryDir dir;
        std::unique_ptr<TDataForm> form;
        if (rating)
            form = std::make_unique<TRateForm>();
        else
            form = std::make_unique<TRTForm>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        Monkey monkey(*form, rating, seed, dir.path());
        for (int step = 0; step < Steps; ++step)
            QVERIFY(monkey.Step(step));
        // The output commands did their work along the way.
        QVERIFY(QFileInfo(dir.filePath("print.pdf")).size() > 0);
        QVERIFY(QFileInfo::exists(dir.filePath("output.out")));
    }
};

QTEST_MAIN(MonkeyWindowTest)
#include "MonkeyWindowTest.moc"
