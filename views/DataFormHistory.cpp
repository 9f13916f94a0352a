// The window's history and files: the steps of its undo history, the title bar with the data
// file's name, the recent files and dropped files. Kept apart from the building and the commands
// of the window in DataForm.cpp.
#include "views/DataForm.h"

#include "views/FailureBox.h"
#include "views/RecentFiles.h"

#include <QAction>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QStatusBar>
#include <QUndoStack>

#include <algorithm>

FormFields TDataForm::Fields() const
{
    return { TitleEdit->text(), CountEdit->text(), EqualCheck->isChecked(), tableSize_,
             gridModel_->ShownCount() };
}

void TDataForm::RestoreFields(const FormFields& to, const FormFields& from)
{
    if (to.title != from.title)
        TitleEdit->setText(to.title);
    titleBefore_ = TitleEdit->text();
    if (to.countText != from.countText) {
        CountEdit->setText(to.countText);
        appliedCountText_ = to.countText;
    }
    if (to.equal != from.equal)
        EqualCheck->setChecked(to.equal);
    if (to.tableSize != from.tableSize)
        tableSize_ = to.tableSize;
    if (to.shownCount != from.shownCount)
        gridModel_->SetShownCount(to.shownCount);
}

void TDataForm::Undoable(const QString& name, const std::function<void()>& change)
{
    DataGrid->CommitEditor();
    ApplyPendingCount(); // before the step: undoing it keeps the count as typed
    const FormFields before = Fields();
    gridModel_->OpenJournal();
    // A change that fails half way is still a step: what it changed can be taken back.
    struct Push {
        TDataForm& form;
        const QString& name;
        const FormFields& before;
        ~Push()
        {
            CellEdit cells = form.gridModel_->CloseJournal();
            const FormFields after = form.Fields();
            form.titleBefore_ = after.title;
            if (cells.Empty() && after == before)
                return;
            form.UndoStack->push(
                new FormChange(name, before, after, std::move(cells), *form.gridModel_,
                               [&form = form](const FormFields& to, const FormFields& from) {
                                   form.RestoreFields(to, from);
                               }));
        }
    } push { *this, name, before };
    change();
}

void TDataForm::TitleEdited(const QString& before)
{
    FormFields old = Fields();
    old.title = before;
    titleBefore_ = TitleEdit->text();
    UndoStack->push(new FormChange(
        "Title", old, Fields(), {}, *gridModel_,
        [this](const FormFields& to, const FormFields& from) { RestoreFields(to, from); },
        titleSession_));
}

void TDataForm::CellTyped(const CellChange& change)
{
    const FormFields fields = Fields();
    UndoStack->push(new FormChange(
        "Typing", fields, fields, CellEdit { { change }, {} }, *gridModel_,
        [this](const FormFields& to, const FormFields& from) { RestoreFields(to, from); }));
}

void TDataForm::EditCells(const QString& name, const std::function<void()>& change)
{
    Guarded([&] { Undoable(name, change); });
}

void TDataForm::GrowTable(int size)
{
    size = std::min(size, MaxShownTableSize);
    if (size <= gridModel_->ShownCount())
        return;
    CountEdit->setText(QString::number(size));
    appliedCountText_ = CountEdit->text();
    tableSize_ = size;
    gridModel_->SetShownCount(size);
}

void TDataForm::ShowNote(const QString& text)
{
    statusBar()->showMessage(text, 15000);
}

void TDataForm::RememberDataFile(const QString& path)
{
    dataFileName_ = QFileInfo(path).absoluteFilePath();
    RecentFiles::Add(dataFileName_);
    savedCountText_ = CountEdit->text();
    savedEqual_ = EqualCheck->isChecked();
    UndoStack->setClean();
    UpdateTitleBar();
    UpdateRecentMenu(); // a menu that was empty is enabled now
}

void TDataForm::ForgetDataFile()
{
    dataFileName_.clear();
    keptCopies_.clear();
    UpdateTitleBar();
}

// "name.in - caption" once the data have a file, with "*" after the name while they differ
// from it.
void TDataForm::UpdateTitleBar()
{
    if (dataFileName_.isEmpty()) {
        setWindowTitle(caption_);
        setWindowModified(false);
        return;
    }
    setWindowTitle(QFileInfo(dataFileName_).fileName() + "[*] - " + caption_);
    setWindowModified(DataModified());
}

void TDataForm::UpdateRecentMenu()
{
    RecentMenu->clear();
    const QStringList files = RecentFiles::Files();
    for (int i = 0; i < files.size(); ++i) {
        const QString& path = files[i];
        // A name is shown as it is: an ampersand in it is not an access key, nor a tag in it
        // markup.
        QString name = QFileInfo(path).fileName();
        name.replace('&', "&&");
        QAction* item = RecentMenu->addAction(QString("&%1 %2").arg(i + 1).arg(name));
        item->setObjectName(QString("RecentFile%1").arg(i + 1));
        item->setToolTip(PlainToolTip(path));
        item->setStatusTip(path);
        connect(item, &QAction::triggered, this, [this, path] { LoadDataFile(path); });
    }
    RecentMenu->setEnabled(!files.isEmpty());
    if (!files.isEmpty()) {
        RecentMenu->addSeparator();
        QAction* clear = RecentMenu->addAction("&Clear List");
        clear->setObjectName("ClearRecent");
        connect(clear, &QAction::triggered, this, [this] {
            RecentFiles::Clear();
            // Not within the item's own signal: the update deletes it.
            QMetaObject::invokeMethod(
                this, [this] { UpdateRecentMenu(); }, Qt::QueuedConnection);
        });
    }
}

bool TDataForm::HandleDrop(QEvent* event)
{
    auto* drop = static_cast<QDropEvent*>(event);
    const QMimeData* mime = drop->mimeData();
    if (!mime || !mime->hasUrls() || mime->urls().isEmpty() || !mime->urls().first().isLocalFile())
        return false;
    if (event->type() == QEvent::Drop) {
        drop->acceptProposedAction();
        const QString path = mime->urls().first().toLocalFile();
        // The drop's own event loop ends before the file is read, so a message box can show.
        QMetaObject::invokeMethod(
            this, [this, path] { LoadDataFile(path); }, Qt::QueuedConnection);
    } else {
        drop->acceptProposedAction();
    }
    return true;
}

void TDataForm::dragEnterEvent(QDragEnterEvent* event)
{
    if (!HandleDrop(event))
        QMainWindow::dragEnterEvent(event);
}

void TDataForm::dropEvent(QDropEvent* event)
{
    if (!HandleDrop(event))
        QMainWindow::dropEvent(event);
}
