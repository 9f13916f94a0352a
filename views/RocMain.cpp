/*
 * Sets up the conditions form, whose table has a row for each condition and four response counts
 * across. The design places the widgets, the example fills them, and the job carries their values
 * into the fit. The job's result is an invalid cell, a completed fit with its details, or a
 * failure that may carry a verdict.
 */
#include "views/RocMain.h"

#include "conditions/ConditionsAnalysis.h"
#include "conditions/ConditionsDetails.h"
#include "conditions/ConditionsRun.h"
#include "fit/LikelihoodVerdict.h"

#include <QCheckBox>
#include <QLineEdit>

namespace {

TDataForm::Design ConditionsDesign()
{
    TDataForm::Design d;
    d.caption = "Borvane:  Fitting of signal-detection model to independent conditions";
    d.position = { 222, 111 };
    d.countName = "TableCountEdit";
    d.countText = "3";
    d.countLabel = "Number of conditions";
    d.analysis = &ConditionsAnalysis();
    d.initialShown = 3;
    d.countEdit = { 8, 48, 57, 21 }; // seven digits
    d.countLabelRect = { 72, 48, 100, 13 };
    d.equalCheck = { 8, 80, 145, 17 };
    d.dataGrid = { 184, 48, 281, 120 };
    d.clearData = { 8, 112, 75, 25 };
    d.example = { 96, 144, 73, 25 };
    d.loadData = { 96, 112, 75, 25 };
    d.saveData = { 8, 144, 75, 25 };
    // The labels stand above the grid from left to right in the order of its columns, 0 to 3; a
    // change of column order must be made here too.
    d.gridLabels = { { "Rejections", { 192, 32, 50, 13 } },
                     { "False Alarms", { 256, 32, 59, 13 } },
                     { "Misses", { 336, 32, 32, 13 } },
                     { "Hits", { 408, 32, 18, 13 } } };
    return d;
}

} // namespace

TRTForm::TRTForm(QWidget* parent)
    : TDataForm(ConditionsDesign(), parent)
{
    setObjectName("RTForm");
    // Points to the field the base class made, so both names reach the same widget.
    TableCountEdit = CountEdit;
}

void TRTForm::TableCountEditExit()
{
    ApplyCountField();
}

TDataForm::RunJob TRTForm::RunAnalysis()
{
    // Title, count, cells and the equal setting are captured when the job is made, so the body
    // needs nothing from the form.
    return [title = TitleEdit->text().toStdString(), count = CurrentTableSize(),
            cells = Grid().Cells(), equal = EqualCheck->isChecked()](OutputLog& log) {
        const ConditionsRunInput input { title, count, cells, equal };
        const auto outcome = [&] {
            try {
                return RunConditionsAnalysis(input, log);
            } catch (const Failure& failure) {
                // An arithmetic failure is replaced by one that also holds the verdict, when there
                // is one; otherwise the original goes on to the caller.
                if (ArithmeticFailure(failure))
                    if (std::optional<FitDetails> verdict = ConditionsVerdictDetails(input))
                        throw FailureWithVerdict(failure, std::move(*verdict));
                throw;
            }
        }();
        // An invalid cell ends the job here, so the fit is dereferenced only when the input was
        // accepted.
        if (outcome.invalidCell)
            return RunResult { outcome.invalidCell, nullptr, title };
        return Completed(title, [&] { return ConditionsDetailsFromFit(*outcome.fit); });
    };
}

void TRTForm::FillExample()
{
    TitleEdit->setText("Example from Chapter 4 of Corvash: Velmarra");
    TableCountEdit->setText("4");
    // Called by hand because setText does not emit editingFinished; the count of 4 is applied
    // before the four rows are written.
    TableCountEditExit();
    // In each row the first two counts and the last two each add up to 200, as in 167 + 33 and 119
    // + 81.
    const char* cells[4][4] = { { "167", "33", "119", "81" },
                                { "145", "55", "79", "121" },
                                { "114", "86", "73", "127" },
                                { "85", "115", "50", "150" } };
    // The array is indexed by row first, but SetCellText takes the column first.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            Grid().SetCellText(column, row, cells[row][column]);
}

void TRTForm::ClearCellBlock()
{
    // Always rows 0 to 2, whatever the table size: texts further down stay.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            Grid().SetCellText(column, row, QString());
}
