/*
 * Runs the file dialogs and carries the folder used last from one to the next through RecentFiles.
 * ChooseFileName builds its dialog on the first call, sets filter, folder and name anew on each
 * call, and stores the folder only after a file was accepted.
 */
#include "views/LazyFileDialog.h"

#include "views/RecentFiles.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTimer>

#include <utility>

// When the stored folder is empty or no longer exists, the dialog stays in the folder it has.
void OpenInLastFolder(QFileDialog& dialog)
{
    const QString folder = RecentFiles::LastFolder();
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        dialog.setDirectory(folder);
}

void RememberChosenFolder(const QFileDialog& dialog)
{
    if (!dialog.selectedFiles().isEmpty())
        RecentFiles::SetLastFolder(QFileInfo(dialog.selectedFiles().constFirst()).absolutePath());
}

int ExecFileDialog(QFileDialog& dialog, const QString& keepName)
{
    // This is the object name inside Qt's own dialog; a native dialog has no such child, hence the
    // null check below.
    auto* nameField = dialog.findChild<QLineEdit*>("fileNameEdit");
    if (!keepName.isEmpty())
        dialog.selectFile(keepName);
    if (nameField) {
        // A dialog that is used again would otherwise still show the name from its last run.
        if (keepName.isEmpty())
            nameField->clear();
        // After the dialog has shown and put the focus in the field.
        QTimer::singleShot(0, nameField, &QLineEdit::selectAll);
    }
    const int result = dialog.exec();
    for (QCompleter* completer : dialog.findChildren<QCompleter*>())
        if (completer->popup())
            completer->popup()->hide();
    return result;
}

LazyFileDialog::LazyFileDialog(QWidget* parent, Setup setup)
    : parent_(parent)
    , setup_(std::move(setup))
{
}

QFileDialog* LazyFileDialog::Dialog()
{
    if (dialog_)
        return dialog_;
    dialog_ = new QFileDialog(parent_, QString(), setup_.startFolder);
    dialog_->setObjectName(setup_.objectName);
    dialog_->setAcceptMode(setup_.mode);
    // An open dialog accepts a name that does not exist too: opening it then reports the failure.
    dialog_->setFileMode(QFileDialog::AnyFile);
    dialog_->setDefaultSuffix(setup_.defaultSuffix);
    dialog_->setNameFilters(setup_.nameFilters);
    if (setup_.mode == QFileDialog::AcceptSave)
        dialog_->setOption(QFileDialog::DontConfirmOverwrite);
    // ExecFileDialog needs the widget dialog to find the name field and the completers.
    dialog_->setOption(QFileDialog::DontUseNativeDialog);
    return dialog_;
}

std::optional<std::string> LazyFileDialog::ChooseFileName(const QString& startFile)
{
    QFileDialog* dialog = Dialog();
    // value(0) gives an empty string when there are no filters, where an index would fail.
    dialog->selectNameFilter(dialog->nameFilters().value(0));
    if (startFile.isEmpty())
        OpenInLastFolder(*dialog);
    else
        dialog->setDirectory(QFileInfo(startFile).absolutePath());
    if (ExecFileDialog(*dialog, startFile.isEmpty() ? QString() : QFileInfo(startFile).fileName())
            != QDialog::Accepted
        || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    RememberChosenFolder(*dialog);
    return QFile::encodeName(dialog->selectedFiles().constFirst()).toStdString();
}
