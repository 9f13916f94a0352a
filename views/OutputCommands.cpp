#include "views/OutputCommands.h"

#include "base/Failure.h"
#include "shell/TextFile.h"
#include "views/OutputPane.h"
#include "views/TextPrinter.h"

#include <QApplication>
#include <QPrintDialog>

#include <string>
#include <vector>

namespace {

// The wait cursor while a long output is laid out for saving or printing.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace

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
    const BusyCursor busy;
    if (!PrintTextLines(Printer(), pane_->font(), pane_->DisplayedLines()))
        throw Failure("The printer could not be opened");
}

void OutputCommands::Save()
{
    const std::optional<std::string> name = OutSaveDialog.ChooseFileName();
    if (!name)
        return;
    const BusyCursor busy;
    std::vector<std::string> lines;
    for (const QString& line : pane_->DisplayedLines())
        lines.push_back(line.toStdString());
    WriteTextFile(*name, lines);
}

void OutputCommands::Clear()
{
    pane_->Flush();
    pane_->clear();
}
