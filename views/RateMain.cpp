/*
 * Sets up the rating form: its layout, its example, its extra menu item and the job that runs the
 * fit. The form reads its widgets into a job, and the job works from those values to produce a
 * result or a failure, with a verdict attached where one can be had. The count field has one
 * handler, used by the base class's hook and by the example alike.
 */
#include "views/RateMain.h"

#include "fit/LikelihoodVerdict.h"
#include "rating/RatingAnalysis.h"
#include "rating/RatingDetails.h"
#include "rating/RatingRun.h"
#include "views/MetacognitionWindow.h"
#include "views/ScreenFit.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

namespace {

TDataForm::Design RatingDesign()
{
    TDataForm::Design d;
    d.caption = "Signal Detection fit to rating data";
    d.position = { 200, 86 };
    d.countName = "RespCountEdit";
    d.countText = "4";
    d.countLabel = "Number of response categories";
    d.analysis = &RatingAnalysis();
    d.initialShown = 4;
    d.countEdit = { 8, 48, 57, 21 }; // seven digits
    d.countLabelRect = { 72, 48, 147, 13 };
    d.equalCheck = { 248, 48, 145, 17 };
    d.dataGrid = { 72, 104, 473, 65 };
    d.clearData = { 8, 72, 75, 25 };
    d.example = { 272, 72, 73, 25 };
    d.loadData = { 96, 72, 75, 25 };
    d.saveData = { 184, 72, 75, 25 };
    d.gridLabels
        = { { "Noise Trials", { 8, 112, 55, 13 } }, { "Signal Trials", { 8, 136, 57, 13 } } };
    return d;
}

} // namespace

TRateForm::TRateForm(QWidget* parent)
    : TDataForm(RatingDesign(), parent)
{
    setObjectName("RateForm");
    // A second name for the base class's field, not another widget.
    RespCountEdit = CountEdit;
    // Without a menu named View1 the action is not made and Metacognition1 stays null.
    if (QMenu* view = menuBar()->findChild<QMenu*>("View1")) {
        Metacognition1 = view->addAction("&Metacognition");
        Metacognition1->setObjectName("Metacognition1");
        connect(Metacognition1, &QAction::triggered, this, &TRateForm::Metacognition1Click);
    }
}

void TRateForm::Metacognition1Click()
{
    DataGrid->CommitEditor();
    // Made once and owned by this form. The callback reads the widgets each time it is called, so
    // the window can follow later edits; its title, however, is fixed here.
    if (!MetaWindow)
        MetaWindow = new MetacognitionWindow(
            windowTitle() + " - Metacognition",
            [this] {
                return MetacognitionWindow::Table { TitleEdit->text().toStdString(),
                                                    CurrentTableSize(), Grid().Cells() };
            },
            this);
    ShowSecondaryWindow(*MetaWindow);
    // Runs on every click, so a window made earlier also takes up the present table.
    Guarded([this] { MetaWindow->Refresh(); });
}

void TRateForm::RespCountEditExit()
{
    ApplyCountField();
}

TDataForm::RunJob TRateForm::RunAnalysis()
{
    // The widgets are read now, while the job is being made; its body uses only the captured
    // values and the log, so it touches no widget.
    return [title = TitleEdit->text().toStdString(), count = CurrentTableSize(),
            cells = Grid().Cells(), equal = EqualCheck->isChecked()](OutputLog& log) {
        const RatingRunInput input { title, count, cells, equal };
        // The inner function lets the outcome be const although it is made inside a try.
        const auto outcome = [&] {
            try {
                return RunRatingAnalysis(input, log);
            } catch (const Failure& failure) {
                // Only an arithmetic failure is given a verdict. Any other failure, or one for
                // which no verdict can be found, is rethrown unchanged.
                if (ArithmeticFailure(failure))
                    if (std::optional<FitDetails> verdict = RatingVerdictDetails(input))
                        throw FailureWithVerdict(failure, std::move(*verdict));
                throw;
            }
        }();
        // This return must come before the fit is dereferenced below.
        if (outcome.invalidCell)
            return RunResult { outcome.invalidCell, nullptr, title };
        return Completed(title, [&] { return RatingDetailsFromFit(*outcome.fit); });
    };
}

void TRateForm::FillExample()
{
    TitleEdit->setText("Example from Chapter 5 of Corvash: Velmarra");
    RespCountEdit->setText("6");
    // Setting the text in code does not count as leaving the field, so the handler is called by
    // hand, before the six columns are filled.
    RespCountEditExit();
    const char* noise[] = { "166", "161", "138", "128", "63", "43" };
    const char* signal[] = { "47", "65", "66", "92", "136", "294" };
    // SetCellText takes the column first, then the row: row 0 is noise, row 1 signal.
    for (int column = 0; column < 6; ++column)
        Grid().SetCellText(column, 0, noise[column]);
    for (int column = 0; column < 6; ++column)
        Grid().SetCellText(column, 1, signal[column]);
}

void TRateForm::ClearCellBlock()
{
    // Always columns 0 to 3, whatever the table size: texts further right stay.
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 4; ++column)
            Grid().SetCellText(column, row, QString());
}
