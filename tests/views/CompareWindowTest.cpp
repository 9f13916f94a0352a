#include "views/CompareWindow.h"
#include "rating/RatingAnalysis.h"
#include "tests/views/UiTestSupport.h"
#include "views/RateMain.h"
#include "views/RocPlot.h"

#include <QChart>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLegendMarker>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

namespace {

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The legend's visible names of a plot.
QStringList LegendNames(RocPlot* plot)
{
    QStringList names;
    for (QLegendMarker* marker : plot->Chart()->legend()->markers())
        if (marker->isVisible())
            names << marker->label();
    return names;
}

} // namespace

class CompareWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(dir_.isValid());
        reader1_ = dir_.filePath("reader1.in");
        reader2_ = dir_.filePath("reader2.in");
        broken_ = dir_.filePath("broken.in");
        WriteFile(reader1_, "Reader 1\r\n6\r\n166 161 138 128 63 43\r\n47 65 66 92 136 294\r\n");
        WriteFile(reader2_, "Reader 2\r\n6\r\n150 170 140 120 70 50\r\n60 70 80 100 120 270\r\n");
        WriteFile(broken_, "Broken\r\n6\r\n1 2 x 4 5 6\r\n1 2 3 4 5 6\r\n");
    }

    // Two readers and a file that stops at a cell: the plots show both readers with the joint
    // curve, the text has the test, the status line counts what was left out.
    void ComparesFiles()
    {
        CompareWindow window(RatingAnalysis(), "Compare");
        QVERIFY(!window.SaveCsvButton->isEnabled()); // nothing to save yet
        window.CompareFiles({ reader1_, broken_, reader2_ }, std::nullopt);
        QVERIFY(window.Comparison().has_value());
        QCOMPARE(window.Comparison()->tables.size(), std::size_t(2));
        QVERIFY2(window.Text().contains("G2 = 4.978, df = 2, p = 0.0830"),
                 qPrintable(window.Text()));
        QVERIFY(window.Text().contains("  Left out: " + broken_ + ": "));
        QVERIFY(window.Text().contains("1 - 2         A(z)         0.0408"));
        QCOMPARE(window.StatusLabel->text(),
                 QString("2 tables compared, 1 left out; one curve against a curve per table: "
                         "p = 0.0830"));
        for (RocPlot* plot : { window.ProbabilityPlot, window.GaussianPlot }) {
            // Numbered as in the text, which names the files.
            QCOMPARE(LegendNames(plot), QStringList({ "Chance", "1", "2", "Joint fit" }));
            const QImage image = plot->Image();
            QCOMPARE(image.size(), RocPlot::ExportPixels());
        }
        QVERIFY(window.Text().contains("  1. " + reader1_ + ": converged"));
        QVERIFY(window.Text().contains("  2. " + reader2_ + ": converged"));
        // The legend is whole in an export a page wide: no entry is cut to "rati\u2026".
        QTemporaryDir out;
        for (RocPlot* plot : { window.ProbabilityPlot, window.GaussianPlot }) {
            QVERIFY(plot->ExportTo(out.filePath("compare.svg")));
            const QString svg = QString::fromUtf8(ReadBytes(out.filePath("compare.svg")));
            QVERIFY(!svg.contains(QChar(0x2026)));
            for (const char* entry : { ">Chance<", ">1<", ">2<", ">Joint fit<" })
                QVERIFY2(svg.contains(entry), entry);
        }
        // Save Text writes the text as Save Output writes a report.
        {
            ModalAnswerer answer(ChooseFile(out.filePath("compare.out")));
            window.SaveTextButtonClick();
            QCOMPARE(answer.dialogs, 1);
        }
        QCOMPARE(ReadBytes(out.filePath("compare.out")),
                 (window.Text().split('\n').join("\r\n") + "\r\n").toUtf8());

        // Save CSV writes the long table of sdtfit compare --csv, each line ended by CR LF:
        // 2 tables x 4 estimates, the file left out, the joint curve's 4, the test, 1 pair x 3.
        QVERIFY(window.SaveCsvButton->isEnabled());
        {
            ModalAnswerer answer(ChooseFile(out.filePath("compare.csv")));
            window.SaveCsvButtonClick();
            QCOMPARE(answer.dialogs, 1);
        }
        const QList<QByteArray> rows = ReadBytes(out.filePath("compare.csv")).split('\n');
        QCOMPARE(rows.size(), 1 + 8 + 1 + 4 + 1 + 3 + 1);
        QCOMPARE(rows.front(),
                 "row,file,other,measure,estimate,se,lower,upper,statistic,df,p,message\r");
        QVERIFY(rows.back().isEmpty());
        QVERIFY(rows[9].startsWith("left_out," + broken_.toUtf8() + ",,,"));
        QVERIFY(rows[14].startsWith("test,,,same_curve,,,,,4.97"));
        QVERIFY(rows[15].startsWith("difference," + reader1_.toUtf8() + ',' + reader2_.toUtf8()
                                    + ",az,0.040"));

        window.CopyTextButtonClick();
        QCOMPARE(QApplication::clipboard()->text(), window.Text());
    }

    // With one file left there is no test and no joint curve, and the window says why.
    void TooFewFiles()
    {
        CompareWindow window(RatingAnalysis(), "Compare");
        window.CompareFiles({ reader1_, broken_ }, std::nullopt);
        QVERIFY(window.Text().contains("No comparison: fewer than two tables remain to compare."));
        QVERIFY(window.StatusLabel->text().endsWith("fewer than two tables remain to compare."));
        QCOMPARE(LegendNames(window.GaussianPlot), QStringList({ "Chance", "1" }));
    }

    // View > Compare with Data Files... opens the window and asks for the files.
    void MenuOpensTheWindow()
    {
        TRateForm form;
        QVERIFY(ShowActive(form));
        auto* compare = NamedChild<QAction>(form, "Compare1");
        QCOMPARE(compare->text(), QString("&Compare with Data Files\u2026"));
        ModalAnswerer answerer([this](QDialog* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            QVERIFY(files);
            files->setDirectory(dir_.path());
            auto* name = files->findChild<QLineEdit*>("fileNameEdit");
            QVERIFY(name);
            name->setText("\"reader1.in\" \"reader2.in\"");
            static_cast<QDialog*>(files)->accept();
        });
        compare->trigger();
        QCOMPARE(answerer.dialogs, 1);
        auto* window = form.findChild<CompareWindow*>("CompareWindow");
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QVERIFY(window->Comparison().has_value());
        QCOMPARE(window->Comparison()->tables.size(), std::size_t(2));
        QVERIFY(window->Text().contains("G2 = 4.978"));
    }

private:
    QTemporaryDir dir_;
    QString reader1_, reader2_, broken_;
};

QTEST_MAIN(CompareWindowTest)
#include "CompareWindowTest.moc"
