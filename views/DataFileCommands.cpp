#include "views/DataFileCommands.h"

#include "shell/TextFile.h"
#include "views/RecentFiles.h"

DataFileCommands::DataFileCommands(QWidget* dialogParent)
    : DataOpenDialog(dialogParent, { "DataOpenDialog",
                                     QFileDialog::AcceptOpen,
                                     "in",
                                     { "Input files (*.in)", "All Files (*.*)" },
                                     RecentFiles::LastFolder() })
    , DataSaveDialog(dialogParent,
                     { "DataSaveDialog",
                       QFileDialog::AcceptSave,
                       "in",
                       { "Input files (*.in)", "Output files (*.out)", "All Files (*)" },
                       RecentFiles::LastFolder() })
{
}

std::optional<std::string> DataFileCommands::ReadChosenFile()
{
    const std::optional<std::string> name = DataOpenDialog.ChooseFileName();
    if (!name)
        return std::nullopt;
    std::string bytes = ReadWholeFile(*name);
    chosen_ = *name;
    return bytes;
}

void DataFileCommands::WriteChosenFile(const std::function<std::vector<std::string>()>& lines)
{
    if (const std::optional<std::string> name = DataSaveDialog.ChooseFileName()) {
        WriteTextFile(*name, lines());
        chosen_ = *name;
    }
}

std::string DataFileCommands::ReadNamedFile(const std::string& name)
{
    return ReadWholeFile(name);
}
