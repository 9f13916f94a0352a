#include "views/LazyFileDialog.h"

#include "views/RecentFiles.h"

#include <QFile>
#include <QFileInfo>

#include <utility>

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
    dialog_->setOption(QFileDialog::DontUseNativeDialog);
    return dialog_;
}

std::optional<std::string> LazyFileDialog::ChooseFileName(const QString& startFile)
{
    QFileDialog* dialog = Dialog();
    dialog->selectNameFilter(dialog->nameFilters().value(0));
    if (startFile.isEmpty()) {
        OpenInLastFolder(*dialog);
    } else {
        dialog->setDirectory(QFileInfo(startFile).absolutePath());
        dialog->selectFile(QFileInfo(startFile).fileName());
    }
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    RememberChosenFolder(*dialog);
    return QFile::encodeName(dialog->selectedFiles().constFirst()).toStdString();
}
