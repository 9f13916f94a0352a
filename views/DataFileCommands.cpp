/*
 * Holds the setup of the two dialogs that name a data file, one to open and one to save. Both take
 * their folder from RecentFiles when this object is built and propose the suffix "in"; no file is
 * read or written here.
 */
#include "views/DataFileCommands.h"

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
