#include "views/MetacognitionWindow.h"
#include "tests/views/UiTestSupport.h"
#include "views/RateMain.h"
#include "views/RocPlot.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtCharts/QChart>
#include <QtCharts/QXYSeries>

namespace {

// Puts a table of noise and signal counts into the rating window's grid.
void EnterTable(TRateForm& form, const QString& title, const std::vector<int>& noise,
                const std::vector<int>& signal)
{
    form.TitleEdit->setText(title);
    form.RespCountEdit->setText(QString::number(noise.size()));
    form.RespCountEditExit();
    for (std::size_t j = 0; j < noise.size(); ++j) {
        form.Grid().SetCellText(static_cast<int>(j), 0, QString::number(noise[j]));
        form.Grid().SetCellText(static_cast<int>(j), 1, QString::number(signal[j]));
    }
}

// The points of the plot's series of that name.
QList<QPointF> SeriesPoints(const RocPlot* plot, const QString& name)
{
    for (QAbstractSeries* series : plot->Chart()->series())
        if (series->name() == name)
            return static_cast<QXYSeries*>(series)->points();
    return {};
}

} // namespace

class MetacognitionWindowTest : public QObject {
    Q_OBJECT

private slots:
    // View > Metacognition fits the table in the window: the report is sdtfit metad's, the
    // plots show each response's observed and fitted type-2 points; Pad cells fits again.
    void FitsTheWindowsTable()
    {
        TRateForm form;
        EnterTable(form, "One observer", { 52, 32, 35, 37, 26, 12, 4, 2 },
                   { 2, 5, 15, 22, 33, 38, 40, 45 });
        NamedChild<QAction>(form, "Metacognition1")->trigger();
        QVERIFY(form.MetaWindow);
        MetacognitionWindow& window = *form.MetaWindow;
        QVERIFY(window.isVisible());
        QVERIFY(window.Fit().has_value());
        QCOMPARE(window.Fit()->outcome, MetaDOutcome::Finite);
        QVERIFY(std::abs(window.Fit()->metaD - 1.653849) < 1e-6);
        QVERIFY(window.Text().contains("  meta-d'          1.654   1.234 to 2.061"));
        QCOMPARE(window.StatusLabel->text(),
                 QString("meta-d' 1.654, d' 1.544, M-ratio 1.071, M-diff 0.109"));
        const QList<QPointF> observed = SeriesPoints(window.SignalRocPlot, "Observed");
        QCOMPARE(observed.size(), 3);
        QCOMPARE(observed[0], QPointF(18.0 / 44, 123.0 / 156));
        QCOMPARE(SeriesPoints(window.NoiseRocPlot, "Fitted").size(), 3);
        QVERIFY(SeriesPoints(window.NoiseRocPlot, "Model").size() > 50);

        window.PadCheck->setChecked(true);
        QVERIFY(window.Text().contains("  meta-d'          1.634"));
        QVERIFY(window.Text().contains("  M-ratio          1.064"));
    }

    // A table the model cannot take says why, in the status line and the text, and the plots
    // are left empty; a table without a finite estimate says that padding cures it.
    void SaysWhyThereIsNoEstimate()
    {
        TRateForm form;
        EnterTable(form, "Odd", { 1, 2, 3, 4, 5 }, { 5, 4, 3, 2, 1 });
        NamedChild<QAction>(form, "Metacognition1")->trigger();
        MetacognitionWindow& window = *form.MetaWindow;
        QVERIFY(!window.Fit().has_value());
        QVERIFY(window.StatusLabel->text().contains("needs an even number of categories"));
        QVERIFY(SeriesPoints(window.SignalRocPlot, "Observed").isEmpty());

        EnterTable(form, "Bad cell", { 1, 2, 3, 4 }, { 4, 3, 2, 1 });
        form.Grid().SetCellText(2, 1, "x");
        window.RefreshButton->click();
        QCOMPARE(window.Text(),
                 QString("Frequency cells must be integers (category 3, signal trials)."));

        EnterTable(form, "Perfect", { 30, 20, 10, 8, 0, 0 }, { 0, 0, 6, 10, 20, 30 });
        window.RefreshButton->click();
        QVERIFY(window.Fit().has_value());
        QCOMPARE(window.Fit()->outcome, MetaDOutcome::AtInfinity);
        QVERIFY(window.StatusLabel->text().startsWith("No finite estimate: the likelihood keeps "
                                                      "rising as meta-d' runs off to infinity"));
        QVERIFY(window.StatusLabel->text().endsWith("Pad cells gives a finite estimate."));
        // The observed points without the model.
        QCOMPARE(SeriesPoints(window.SignalRocPlot, "Observed").size(), 2);
        QVERIFY(SeriesPoints(window.SignalRocPlot, "Model").isEmpty());
        window.PadCheck->setChecked(true);
        QCOMPARE(window.Fit()->outcome, MetaDOutcome::Finite);
    }

    // The plots leave the window as those of Fit Details do: exported as PNG, SVG and PDF,
    // copied as an image and printed, each with its response in the title and the type-2 axes.
    void plotsExportCopyAndPrint()
    {
        QTemporaryDir dir;
        TRateForm form;
        EnterTable(form, "One observer", { 52, 32, 35, 37, 26, 12, 4, 2 },
                   { 2, 5, 15, 22, 33, 38, 40, 45 });
        NamedChild<QAction>(form, "Metacognition1")->trigger();
        MetacognitionWindow& window = *form.MetaWindow;
        RocPlot* plot = window.SignalRocPlot;
        QVERIFY(NamedChild(*plot, "ExportButton")->isVisible());

        QVERIFY(plot->ExportTo(dir.filePath("signal.png")));
        QCOMPARE(QImage(dir.filePath("signal.png")).size(), RocPlot::ExportPixels());
        QVERIFY(plot->ExportTo(dir.filePath("signal.svg")));
        QVERIFY(ReadBytes(dir.filePath("signal.svg")).contains("Response &quot;signal&quot;"));
        const auto pdfText = [](const QString& pdf) {
            QProcess text;
            text.start("pdftotext", { pdf, "-" });
            text.waitForFinished(30000);
            return QString::fromUtf8(text.readAllStandardOutput());
        };
        QVERIFY(plot->ExportTo(dir.filePath("signal.pdf")));
        const QString exported = pdfText(dir.filePath("signal.pdf"));
        // (pdftotext gives the "fi" of "confidence" as a ligature.)
        QVERIFY2(exported.contains("Response \"signal\"")
                     && exported.contains("\u2265 k | correct)")
                     && exported.contains("\u2265 k | error)"),
                 qPrintable(exported));

        plot->CopyImageButtonClick();
        QCOMPARE(QApplication::clipboard()->image().size(), RocPlot::ExportPixels());

        const QString printed = dir.filePath("printed.pdf");
        window.NoiseRocPlot->Printer().setOutputFormat(QPrinter::PdfFormat);
        window.NoiseRocPlot->Printer().setOutputFileName(printed);
        {
            ModalAnswerer answer([](QDialog* dialog) { dialog->accept(); });
            window.NoiseRocPlot->PrintButtonClick();
            QCOMPARE(answer.dialogs, 1);
        }
        QVERIFY(pdfText(printed).contains("Response \"noise\""));
    }
};

QTEST_MAIN(MetacognitionWindowTest)
#include "MetacognitionWindowTest.moc"
