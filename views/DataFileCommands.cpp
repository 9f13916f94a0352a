#include "views/DataFileCommands.h"

#include "shell/TextFile.h"

DataFileCommands::DataFileCommands(QWidget* dialogParent)
    : DataOpenDialog(dialogParent, { "DataOpenDialog",
                                     QFileDialog::AcceptOpen,
                                     "in",
                                     { "Input files (*.in)", "All Files (*.*)" } })
    , DataSaveDialog(dialogParent,
                     { "DataSaveDialog",
                       QFileDialog::AcceptSave,
                       "in",
                       { "Input files (*.in)", "Output files (*.out)", "All Files (*)" } })
{
}

std::optional<std::string> DataFileCommands::ReadChosenFile()
{
    const std::optional<std::string> name = DataOpenDialog.ChooseFileName();
    if (!name)
        return std::nullopt;
    return ReadWholeFile(*name);
}

void DataFileCommands::WriteChosenFile(const std::function<std::vector<std::string>()>& lines)
{
    if (const std::optional<std::string> name = DataSaveDialog.ChooseFileName())
        WriteTextFile(*name, lines());
}
