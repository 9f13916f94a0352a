#include "views/OutputCommands.h"

#include "base/Failure.h"
#include "shell/TextFile.h"
#include "views/BackgroundTask.h"
#include "views/OutputPane.h"
#include "views/PrintToFile.h"
#include "views/TextPrinter.h"

#include <QPrintDialog>

#include <string>
#include <vector>

OutputCommands::OutputCommands(OutputPane* pane, QWidget* dialogParent)
    : pane_(pane)
    , dialogParent_(dialogParent)
    , OutSaveDialog(dialogParent, { "OutSaveDialog",
                                    QFileDialog::AcceptSave,
                                    "out",
                                    { "Output files (*.out)", "All files (*.*)" } })
{
}

QPrinter& OutputCommands::Printer()
{
    if (!printer_)
        printer_ = std::make_unique<QPrinter>();
    return *printer_;
}

void OutputCommands::Copy()
{
    pane_->Flush();
    pane_->selectAll();
    pane_->copy();
}

void OutputCommands::Print()
{
    // A new dialog each time, so it starts from the printer's current settings. Printing to a
    // file stays offered: without a print server it is the only printer there is.
    QPrintDialog PrintDialog1(&Printer(), dialogParent_);
    PrintDialog1.setObjectName("PrintDialog1");
    PrintDialog1.setOption(QAbstractPrintDialog::PrintSelection, false);
    PrintDialog1.setOption(QAbstractPrintDialog::PrintPageRange, false);
    PrintDialog1.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    if (PrintDialog1.exec() != QDialog::Accepted)
        return;
    // Printing a long pane takes a while: it goes on off the GUI thread, which has the printer to
    // itself until it ends (Cancel aborts the job and waits for that).
    const std::optional<bool> opened = BackgroundTask::Compute<bool>(
        dialogParent_, "Printing\u2026",
        [&printer = Printer(), font = pane_->font(),
         text = pane_->CurrentText()](WorkControl& control) {
            const auto cancelled = [&control] { return control.CancelRequested(); };
            // Printed to a file, the pages are saved as every file is, once they are complete.
            return PrintThroughSave(
                printer,
                [&] {
                    return PrintTextLines(printer, font, text.DisplayedLines(cancelled), cancelled);
                },
                [&control] { return control.Commit(); });
        },
        BackgroundTask::AfterCancel::Wait);
    if (opened && !*opened)
        throw Failure("The printer could not be opened");
}

void OutputCommands::Save()
{
    const std::optional<std::string> name = OutSaveDialog.ChooseFileName();
    if (!name)
        return;
    // The file is written off the GUI thread; a Cancel before the new file is complete leaves
    // the old one.
    BackgroundTask::Compute<bool>(
        dialogParent_, "Saving\u2026",
        [name = *name, text = pane_->CurrentText()](WorkControl& control) {
            const QStringList displayed = text.DisplayedLines();
            std::vector<std::string> lines;
            lines.reserve(static_cast<std::size_t>(displayed.size()));
            for (const QString& line : displayed)
                lines.push_back(line.toStdString());
            return WriteTextFile(name, lines, [&control] { return control.Commit(); });
        });
}

void OutputCommands::Clear()
{
    pane_->Flush();
    pane_->clear();
}
