// Run and its output: the report worked out off the GUI thread and appended in one go, the
// window's busy state, the cell a Run stopped at, the windows that show the fit (Fit Details,
// Compare) and the output pane's commands.
#include "views/DataForm.h"

#include "base/Failure.h"
#include "fit/LikelihoodVerdict.h"
#include "views/BackgroundTask.h"
#include "views/CompareWindow.h"
#include "views/DataFileCommands.h"
#include "views/FailureBox.h"
#include "views/FitDetailsWindow.h"
#include "views/HelpViewer.h"
#include "views/ImportTrialsDialog.h"
#include "views/OutputCommands.h"
#include "views/RecentFiles.h"
#include "views/ScreenFit.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>

#include <exception>

void TDataForm::Guarded(const std::function<void()>& command)
{
    if (running_)
        return; // a shortcut while the window's commands are refused
    RunGuarded(this, command, [this] { OutMemo->Flush(); });
}

void TDataForm::AddOutputLine(std::string_view text)
{
    OutMemo->AppendLine(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void TDataForm::RunButtonClick()
{
    if (running_)
        return;
    DataGrid->CommitEditor();
    Guarded([this] {
        ApplyPendingCount();
        RunInBackground();
    });
}

TDataForm::RunResult TDataForm::Completed(std::string title,
                                          const std::function<FitDetails()>& details)
{
    RunResult result;
    result.title = std::move(title);
    try {
        result.details = std::make_shared<const FitDetails>(details());
    } catch (const Failure&) {
        // The report is complete; only the window's fit stays behind.
    }
    return result;
}

// The report is computed off the GUI thread into lines of its own, then appended in one go:
// a Run cancelled part-way leaves the pane, the grid and the Fit Details window as they were.
void TDataForm::RunInBackground()
{
    struct Shared {
        VectorOutputLog log;
        RunResult result;
        std::exception_ptr failure;
    };
    auto shared = std::make_shared<Shared>();
    shared->log.SetDecimalSeparator(DecimalSeparator());
    RunJob job = RunAnalysis();
    const BackgroundTask::Outcome outcome
        = BackgroundTask::Run(this, "Fitting the model\u2026", [shared, job = std::move(job)] {
              try {
                  shared->result = job(shared->log);
              } catch (...) {
                  shared->failure = std::current_exception();
              }
          });
    if (outcome == BackgroundTask::Outcome::Cancelled) {
        ShowNote("Run cancelled: the output and the Fit Details window are as they were.");
        return;
    }
    for (const std::string& line : shared->log.lines)
        AddOutputLine(line);
    const RunResult& result = shared->result;
    if (shared->failure || !result.details)
        FitWindow->MarkNotCurrent();
    if (shared->failure) {
        // A report that failed in its arithmetic brings the likelihood's verdict on the table:
        // the Fit Details window shows it, marked as such.
        try {
            std::rethrow_exception(shared->failure);
        } catch (const FailureWithVerdict& failure) {
            FitWindow->ShowFit(std::make_shared<const FitDetails>(failure.Details()),
                               TitleEdit->text());
        } catch (...) {
            FitWindow->ShowRunFailureCause(
                QString::fromStdString(analysis_->dataFault(Grid().Cells(), tableSize_)));
        }
        std::rethrow_exception(shared->failure); // the lines before it stay
    }
    if (result.invalidCell)
        RunStoppedAtCell(*result.invalidCell);
    else if (result.details)
        // The window takes the fit over; its tables form their texts when they are looked at.
        FitWindow->ShowFit(result.details, QString::fromStdString(result.title));
}

void TDataForm::SetBusy(bool busy)
{
    // Typing meanwhile is refused, never queued into the grid; the pane can still be read.
    // The controls go first: the count field that loses the focus to it still takes its exit
    // step.
    // A disabled control loses the focus for good: the one that had it gets it back.
    if (busy) {
        QWidget* focused = QApplication::focusWidget();
        focusBeforeBusy_ = focused && focused->window() == this ? focused : nullptr;
    }
    settingBusy_ = true;
    client_->setEnabled(!busy);
    menuBar()->setEnabled(!busy);
    settingBusy_ = false;
    running_ = busy;
    if (!busy && focusBeforeBusy_ && focusBeforeBusy_->isEnabled())
        focusBeforeBusy_->setFocus(Qt::OtherFocusReason);
}

void TDataForm::RunStoppedAtCell(const InvalidCell& cell)
{
    const auto text = [](std::string_view view) {
        return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
    };
    OutMemo->Flush();
    QMessageBox box(QMessageBox::NoIcon, text(cell.caption), text(cell.message), QMessageBox::Ok,
                    this);
    box.setObjectName("MessageBox");
    FinishMessageBox(box);
    box.exec();
    // The grid gets the focus with the offending cell selected.
    DataGrid->setFocus(Qt::OtherFocusReason);
    const QModelIndex at = gridModel_->index(cell.row, cell.column);
    if (at.isValid()) {
        DataGrid->setCurrentIndex(at);
        DataGrid->selectionModel()->select(at, QItemSelectionModel::ClearAndSelect);
        DataGrid->scrollTo(at);
    }
}

void TDataForm::FitDetails1Click()
{
    FitWindow->EnsureBuilt();
    ShowSecondaryWindow(*FitWindow);
}

void TDataForm::Compare1Click()
{
    if (!CompareFilesWindow)
        CompareFilesWindow = new CompareWindow(Analysis(), windowTitle() + " - Compare", this);
    ShowSecondaryWindow(*CompareFilesWindow);
    Guarded([this] { CompareFilesWindow->ChooseFilesButtonClick(); });
}

void TDataForm::CopyButtonClick()
{
    Guarded([this] { output_->Copy(); });
}

void TDataForm::PrintButtonClick()
{
    Guarded([this] { output_->Print(); });
}

void TDataForm::SaveButtonClick()
{
    Guarded([this] { output_->Save(); });
}

void TDataForm::ClearButtonClick()
{
    Guarded([this] { output_->Clear(); });
}

QPrinter& TDataForm::Printer()
{
    return output_->Printer();
}
