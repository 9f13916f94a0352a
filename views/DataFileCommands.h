#pragma once

#include "views/LazyFileDialog.h"

#include <optional>
#include <string>

class QWidget;

// The dialogs of Load Data and Save Data, which name the file; what a data file holds, and
// reading or writing it, is the window's business.
class DataFileCommands {
public:
    explicit DataFileCommands(QWidget* dialogParent);

    // The file chosen to read or to write, in the file system's encoding; nothing when the
    // dialog was cancelled.
    std::optional<std::string> ChooseFileToLoad() { return DataOpenDialog.ChooseFileName(); }
    // The save dialog starts at the current data file, when there is one.
    std::optional<std::string> ChooseFileToSave(const QString& current)
    {
        return DataSaveDialog.ChooseFileName(current);
    }

private:
    LazyFileDialog DataOpenDialog;
    LazyFileDialog DataSaveDialog;
};
