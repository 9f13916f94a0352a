#pragma once

#include "views/LazyFileDialog.h"

#include <QPrinter>

#include <memory>

class OutputPane;
class QWidget;

// The four commands on the output pane: Copy Output, Print Output, Save Output and Clear Output.
// Each first inserts the lines a Run has appended but not yet shown, so it acts on everything the
// pane holds.
class OutputCommands {
public:
    OutputCommands(OutputPane* pane, QWidget* dialogParent);

    // The whole text to the clipboard.
    void Copy();
    // The lines as the pane displays them to the printer chosen in the print dialog; throws
    // Failure when the printer cannot be opened.
    void Print();
    // The lines as the pane displays them to a file chosen in the save dialog.
    void Save();
    void Clear();

    // The printer the print dialog sets up; it keeps its settings from one Print to the next.
    // Made on first use: setting up a printer asks the print system, which costs start-up time.
    QPrinter& Printer();

private:
    OutputPane* pane_;
    QWidget* dialogParent_;
    std::unique_ptr<QPrinter> printer_;
    LazyFileDialog OutSaveDialog;
};
