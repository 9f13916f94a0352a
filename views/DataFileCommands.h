#pragma once

#include "views/LazyFileDialog.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

// Load Data and Save Data as far as files go: the dialog that names the file, and reading or
// writing it. What a data file holds, and what the window makes of it, is the window's business.
class DataFileCommands {
public:
    explicit DataFileCommands(QWidget* dialogParent);

    // Asks for a data file and reads it whole. Nothing when the dialog was cancelled; a file that
    // cannot be read throws Failure with its cause.
    std::optional<std::string> ReadChosenFile();
    // Asks for a file name and writes the lines there. The lines are gathered only once a name
    // has been chosen, so a cancelled dialog costs nothing.
    void WriteChosenFile(const std::function<std::vector<std::string>()>& lines);
    // The name of the file read or written last through a dialog, in the file system's encoding.
    const std::string& ChosenFileName() const { return chosen_; }
    // Reads a named data file whole (a recent file, a dropped one); a failure throws.
    static std::string ReadNamedFile(const std::string& name);

private:
    std::string chosen_;
    LazyFileDialog DataOpenDialog;
    LazyFileDialog DataSaveDialog;
};
