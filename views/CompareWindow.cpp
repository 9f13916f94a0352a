/*
 * Compares several data files and shows the outcome as two ROC plots, a text and a status line,
 * which can then be copied, printed or saved. CompareFiles computes on a background thread and
 * hands the result to ShowComparison on the GUI thread, which fills the widgets and keeps a copy
 * in comparison_ for the CSV. Copying, printing and saving the text take it back from ResultText,
 * so they give what is on screen. Both save commands meet in SaveLines, which writes in the
 * background as well. While such work runs, BackgroundTask switches the window's controls off and
 * on through SetBusy.
 */
#include "views/CompareWindow.h"

#include "fit/AnalysisKind.h"
#include "fit/ComparisonCsv.h"
#include "fit/ComparisonText.h"
#include "fit/RocGeometry.h"
#include "shell/DecimalSeparator.h"
#include "shell/ReportFormat.h"
#include "shell/TextFile.h"
#include "views/FailureBox.h"
#include "views/LazyFileDialog.h"
#include "views/PrintToFile.h"
#include "views/RocPlot.h"
#include "views/ScreenFit.h"
#include "views/TextPrinter.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Collects the comparison's text lines with the locale's decimal separator.
class LinesLog : public OutputLog {
public:
    // The view carries its own length and need not end in a null character, so the size is passed
    // along.
    void AddOutputLine(std::string_view text) override
    {
        lines.append(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
    QStringList lines;
};

char LocaleSeparator()
{
    return ReportDecimalSeparator(QLocale().decimalPoint().toStdString());
}

} // namespace

// The widgets are given this window as parent, directly or through a layout, and Qt deletes them
// with it. The two save dialogs are not made here but at their first use in SaveLines.
CompareWindow::CompareWindow(const AnalysisKind& kind, const QString& caption, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , kind_(kind)
{
    setObjectName("CompareWindow");
    setWindowTitle(caption);
    StatusLabel = new QLabel("Choose two or more saved data files to compare.", this);
    StatusLabel->setObjectName("StatusLabel");
    StatusLabel->setWordWrap(true);
    StatusLabel->setTextFormat(Qt::PlainText); // it names the files
    ChooseFilesButton = new QPushButton("&Choose Files...", this);
    ChooseFilesButton->setObjectName("ChooseFilesButton");
    connect(ChooseFilesButton, &QPushButton::clicked, this, &CompareWindow::ChooseFilesButtonClick);

    ProbabilityPlot = new RocPlot(RocPlot::Coordinates::Probability, this);
    GaussianPlot = new RocPlot(RocPlot::Coordinates::Gaussian, this);
    auto* plots = new QWidget(this);
    auto* plotsLayout = new QHBoxLayout(plots);
    plotsLayout->setContentsMargins(0, 0, 0, 0);
    plotsLayout->addWidget(ProbabilityPlot);
    plotsLayout->addWidget(GaussianPlot);

    ResultText = new QPlainTextEdit(this);
    ResultText->setObjectName("ResultText");
    ResultText->setReadOnly(true);
    // Together with the fixed-width font this keeps the columns of the text lined up; long lines
    // scroll sideways instead of breaking.
    ResultText->setLineWrapMode(QPlainTextEdit::NoWrap);
    ResultText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    CopyTextButton = new QPushButton("C&opy Text", this);
    CopyTextButton->setObjectName("CopyTextButton");
    PrintTextButton = new QPushButton("P&rint Text...", this);
    PrintTextButton->setObjectName("PrintTextButton");
    connect(CopyTextButton, &QPushButton::clicked, this, &CompareWindow::CopyTextButtonClick);
    connect(PrintTextButton, &QPushButton::clicked, this, &CompareWindow::PrintTextButtonClick);
    SaveTextButton = new QPushButton("&Save Text...", this);
    SaveTextButton->setObjectName("SaveTextButton");
    connect(SaveTextButton, &QPushButton::clicked, this, &CompareWindow::SaveTextButtonClick);
    SaveCsvButton = new QPushButton("Save CS&V...", this);
    SaveCsvButton->setObjectName("SaveCsvButton");
    SaveCsvButton->setToolTip("The comparison as a table for spreadsheets, R and pandas, as "
                              "sdtfit compare --csv writes it");
    SaveCsvButton->setEnabled(false); // until there is a comparison
    connect(SaveCsvButton, &QPushButton::clicked, this, &CompareWindow::SaveCsvButtonClick);

    FilesDialog = new QFileDialog(this, "Compare with Data Files");
    FilesDialog->setObjectName("FilesDialog");
    // Lets several files be picked at once but also accepts a single one, so
    // ChooseFilesButtonClick checks the number itself.
    FilesDialog->setFileMode(QFileDialog::ExistingFiles);
    FilesDialog->setNameFilters({ "Data files (*.in)", "All files (*)" });
    FilesDialog->setOption(QFileDialog::DontUseNativeDialog);

    auto* top = new QHBoxLayout;
    top->addWidget(StatusLabel, 1);
    top->addWidget(ChooseFilesButton);
    auto* textButtons = new QHBoxLayout;
    textButtons->addStretch();
    textButtons->addWidget(CopyTextButton);
    textButtons->addWidget(PrintTextButton);
    textButtons->addWidget(SaveTextButton);
    textButtons->addWidget(SaveCsvButton);
    auto* text = new QWidget(this);
    auto* textLayout = new QVBoxLayout(text);
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->addWidget(ResultText, 1);
    textLayout->addLayout(textButtons);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(plots);
    splitter->addWidget(text);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(splitter, 1);
}

CompareWindow::~CompareWindow() = default;

// Waits in BackgroundTask's event loop until the comparison is done or cancelled. A cancelled one
// gives no result, and the plots, text and status of the previous comparison then stay as they
// are. An exception from the work is thrown again here and goes on to the caller.
void CompareWindow::CompareFiles(const QStringList& files, std::optional<bool> equal)
{
    std::vector<std::string> names;
    for (const QString& file : files)
        names.push_back(file.toStdString());
    const std::optional<TableComparison> comparison = BackgroundTask::Compute<TableComparison>(
        this, "Comparing the files\u2026",
        [kind = &kind_, names = std::move(names), equal](WorkControl&) {
            return CompareDataFiles(*kind, names, equal);
        });
    if (comparison)
        ShowComparison(*comparison);
}

// BackgroundTask::Run calls this with true before the work starts and with false before it
// returns. ResultText is left out, so that the text can still be scrolled meanwhile.
void CompareWindow::SetBusy(bool busy)
{
    for (QWidget* control : std::initializer_list<QWidget*> {
             ChooseFilesButton, CopyTextButton, PrintTextButton, SaveTextButton, ProbabilityPlot,
             GaussianPlot })
        control->setEnabled(!busy);
    // Set apart from the other controls because the end of the work alone must not enable it:
    // after a cancelled first comparison there is still nothing to write.
    SaveCsvButton->setEnabled(!busy && comparison_);
}

void CompareWindow::ShowComparison(const TableComparison& comparison)
{
    comparison_ = comparison;
    SaveCsvButton->setEnabled(true);
    std::vector<RocPlot::Layer> layers;
    // The number is taken before the layer is added, so the first table gets 1, the second 2.
    for (const ComparedTable& table : comparison.tables)
        // Numbered as in the text below, which names the files: a legend of file names is
        // elided to "rati…" in a plot of a page's width.
        layers.push_back({ QString::number(layers.size() + 1), MakeRocGeometry(table.details) });
    // Stays empty when there is no joint fit or its maximum is not finite; the plots then get the
    // tables' own layers alone. The curve is derived from the same line, so both belong to one
    // pair of a and b.
    std::optional<RocGeometry> shared;
    if (comparison.joint && comparison.joint->outcome == MaximumOutcome::Finite) {
        const ModelPoint& p = comparison.joint->points.front();
        RocGeometry joint;
        joint.line = RocLine { p.a, p.b };
        joint.curve = FittedRocCurve(*joint.line);
        shared = joint;
    }
    ProbabilityPlot->ShowRocs(layers, shared, "Joint fit");
    GaussianPlot->ShowRocs(layers, shared, "Joint fit");

    LinesLog log;
    // Has to come before the printing, which formats its numbers as it adds the lines.
    log.SetDecimalSeparator(LocaleSeparator());
    PrintTableComparison(comparison, log);
    ResultText->setPlainText(log.lines.join('\n'));

    // With three tables, one file left out and a test, this builds "3 tables compared, 1 left out;
    // one curve against a curve per table: " followed by the p-value. Without a test, the
    // comparison's note takes the place of that last part.
    QString status = QString::number(comparison.tables.size()) + " tables compared";
    if (!comparison.leftOut.empty())
        status += ", " + QString::number(comparison.leftOut.size()) + " left out";
    if (comparison.test)
        status += QString("; one curve against a curve per table: ")
                  + QString::fromStdString(PValueText(comparison.test->pValue, LocaleSeparator()));
    else
        status += "; " + QString::fromStdString(comparison.testNote);
    StatusLabel->setText(status);
}

// Empty until a comparison has been shown.
QString CompareWindow::Text() const
{
    return ResultText->toPlainText();
}

void CompareWindow::ChooseFilesButtonClick()
{
    OpenInLastFolder(*FilesDialog);
    if (ExecFileDialog(*FilesDialog) != QDialog::Accepted)
        return;
    // Done before the files are counted, so the folder is remembered even when too few were
    // chosen.
    RememberChosenFolder(*FilesDialog);
    const QStringList files = FilesDialog->selectedFiles();
    if (files.size() < 2) {
        StatusLabel->setText("Choose two or more data files to compare.");
        return;
    }
    // No value for equal: the user is not asked here, and CompareDataFiles receives the choice as
    // open.
    CompareFiles(files, std::nullopt);
}

void CompareWindow::CopyTextButtonClick()
{
    QApplication::clipboard()->setText(Text());
}

void CompareWindow::PrintTextButtonClick()
{
    // The dialog works on the window's own printer_, so settings made here are still there at the
    // next print.
    QPrintDialog dialog(&printer_, this);
    dialog.setObjectName("ComparePrintDialog");
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Printed to a file, the pages are saved as every file is, once they are complete.
    RunGuarded(this, [this] {
        PrintThroughSave(printer_, [this] {
            // Printing in the font of ResultText keeps the columns aligned on paper as on screen.
            return PrintTextLines(printer_, ResultText->font(), Text().split('\n'));
        });
    });
}

void CompareWindow::SaveTextButtonClick()
{
    std::vector<std::string> lines;
    // Splitting an empty text still gives one empty line, so saving before a comparison passes one
    // line on, not none.
    for (const QString& line : Text().split('\n'))
        lines.push_back(line.toStdString());
    SaveLines(saveTextDialog_,
              { "CompareSaveDialog",
                QFileDialog::AcceptSave,
                "out",
                { "Output files (*.out)", "All files (*)" } },
              lines);
}

void CompareWindow::SaveCsvButtonClick()
{
    // The button is disabled without a comparison; this covers a call that does not come through
    // it.
    if (!comparison_)
        return;
    std::ostringstream csv;
    WriteComparisonCsv(csv, *comparison_);
    std::vector<std::string> lines;
    std::istringstream rows(csv.str());
    // SaveLines wants separate lines. The line break that ends the last row adds no empty line
    // after it: two rows give two entries.
    for (std::string line; std::getline(rows, line);)
        lines.push_back(line);
    SaveLines(saveCsvDialog_,
              { "CompareCsvDialog",
                QFileDialog::AcceptSave,
                "csv",
                { "CSV files (*.csv)", "All files (*)" } },
              lines);
}

// The caller passes the slot that holds its dialog. The first call creates the dialog from setup
// and later calls reuse it, so a different setup for a filled slot would have no effect.
void CompareWindow::SaveLines(std::unique_ptr<LazyFileDialog>& dialog,
                              const LazyFileDialog::Setup& setup,
                              const std::vector<std::string>& lines)
{
    if (!dialog)
        dialog = std::make_unique<LazyFileDialog>(this, setup);
    const std::optional<std::string> name = dialog->ChooseFileName();
    if (!name)
        return;
    RunGuarded(this, [&] {
        // The name and lines are copied into the work, which may outlive this call after Cancel.
        // WriteTextFile gets Commit as its question whether it may go on: false means Cancel came
        // first and the old file must stay. Once Commit has succeeded, a later Cancel is refused
        // and the wait lasts until the file is written. The result is not used; failures arrive as
        // exceptions inside RunGuarded.
        BackgroundTask::Compute<bool>(
            this, "Saving\u2026", [name = *name, lines](WorkControl& control) {
                return WriteTextFile(name, lines, [&control] { return control.Commit(); });
            });
    });
}
