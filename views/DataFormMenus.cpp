// The window's menus: Data, Edit, View and Help, with their shortcuts. The commands they
// call are in the other DataForm*.cpp files.
#include "views/DataForm.h"

#include "base/Failure.h"
#include "fit/LikelihoodVerdict.h"
#include "views/BackgroundTask.h"
#include "views/FitDetailsWindow.h"
#include "views/OutputCommands.h"
#include "views/RecentFiles.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QUndoStack>

// Fills the window's menu bar and ties its items to the commands they run. Menu items come from a
// local helper that names them and connects a slot if given one; Undo, Redo and the clipboard
// items pass none and get lambdas, as they need several calls or an argument. Undo and Redo are
// switched on and off by UndoStack's signals, so the stack must exist before this runs. The
// clipboard items all end in EditCommand, which picks the control to act on when the command is
// chosen.
void TDataForm::BuildMenus()
{
    auto action
        = [this](QMenu* menu, const char* name, const QString& caption, void (TDataForm::*slot)()) {
              QAction* item = menu->addAction(caption);
              item->setObjectName(name);
              // A null slot leaves the item unconnected, so the caller must connect it or choosing
              // it does nothing.
              if (slot)
                  connect(item, &QAction::triggered, this, slot);
              return item;
          };
    QMenu* dataMenu = menuBar()->addMenu("&Data");
    dataMenu->setObjectName("Data1");
    Clear2 = action(dataMenu, "Clear2", "&Clear", &TDataForm::Clear2Click);
    Load1 = action(dataMenu, "Load1", "&Load", &TDataForm::Load1Click);
    Load1->setShortcut(QKeySequence::Open);
    Save2 = action(dataMenu, "Save2", "&Save", &TDataForm::Save2Click);
    Save2->setShortcut(QKeySequence::Save);
    SaveAs2 = action(dataMenu, "SaveAs2", "Save Data &As\u2026", &TDataForm::SaveAs2Click);
    // Not QKeySequence::SaveAs: some platforms bind nothing to it.
    SaveAs2->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    ImportTrials1
        = action(dataMenu, "ImportTrials1", "&Import Trials\u2026", &TDataForm::ImportTrials1Click);
    RecentMenu = dataMenu->addMenu("Recent &Files");
    RecentMenu->setObjectName("RecentMenu");
    connect(RecentMenu, &QMenu::aboutToShow, this, &TDataForm::UpdateRecentMenu);
    // Filled now as well as on aboutToShow: UpdateRecentMenu disables the menu when the list is
    // empty, and a disabled menu cannot be opened to bring itself up to date.
    UpdateRecentMenu();
    dataMenu->addSeparator()->setObjectName("N1");
    Example1 = action(dataMenu, "Example1", "&Example", &TDataForm::Example1Click);

    // Edit: the window's history, and the clipboard commands of the control with the focus.
    // Undo and redo do not move the focus, so an open editor is committed first, as a step of
    // its own.
    QMenu* editMenu = menuBar()->addMenu("&Edit");
    editMenu->setObjectName("Edit1");
    Undo1 = action(editMenu, "Undo1", "&Undo", nullptr);
    // In TitleEdit these keys reach this action too, because eventFilter withholds the field's
    // ShortcutOverride for undo and redo.
    Undo1->setShortcuts({ QKeySequence(Qt::CTRL | Qt::Key_Z) });
    // canUndoChanged reports only changes, so the state for an empty stack is set by hand.
    Undo1->setEnabled(false);
    connect(Undo1, &QAction::triggered, this, [this] {
        DataGrid->CommitEditor();
        // The shortcut does not take the focus from CountEdit, so a count typed there may not be
        // applied yet. Does nothing if the text equals appliedCountText_.
        Guarded([this] { ApplyPendingCount(); });
        UndoStack->undo();
    });
    connect(UndoStack, &QUndoStack::canUndoChanged, Undo1, &QAction::setEnabled);
    Redo1 = action(editMenu, "Redo1", "&Redo", nullptr);
    Redo1->setShortcuts(
        { QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y) });
    Redo1->setEnabled(false);
    connect(Redo1, &QAction::triggered, this, [this] {
        // If this pushes a step, QUndoStack discards the undone ones, and redo() below finds
        // nothing to redo.
        DataGrid->CommitEditor();
        Guarded([this] { ApplyPendingCount(); });
        UndoStack->redo();
    });
    connect(UndoStack, &QUndoStack::canRedoChanged, Redo1, &QAction::setEnabled);
    editMenu->addSeparator()->setObjectName("N3");
    const std::pair<const char*, QString> edits[] = { { "Cut1", "Cu&t" },
                                                      { "Copy2", "&Copy" },
                                                      { "Paste1", "&Paste" },
                                                      { "Delete1", "&Delete" },
                                                      { "SelectAll1", "Select &All" } };
    // Paired with edits by position: keys[2] is Paste, as edits[2] is "Paste1". A new command
    // needs an entry in both, and a new loop bound.
    const QKeySequence::StandardKey keys[] = { QKeySequence::Cut, QKeySequence::Copy,
                                               QKeySequence::Paste, QKeySequence::Delete,
                                               QKeySequence::SelectAll };
    for (int i = 0; i < 5; ++i) {
        QAction* item = action(editMenu, edits[i].first, edits[i].second, nullptr);
        item->setShortcut(keys[i]);
        // The separator goes before the item just added, so Select All stands apart below Delete.
        if (i == 4)
            editMenu->insertSeparator(item)->setObjectName("N4");
        // The key is captured by value, since the array is gone by the time the item is chosen.
        connect(item, &QAction::triggered, this, [this, key = keys[i]] { EditCommand(key); });
    }

    // An action placed straight on the menu bar: a click runs it, with no menu opening.
    Run1 = menuBar()->addAction("&Run");
    Run1->setObjectName("Run1");
    Run1->setShortcuts({ QKeySequence(Qt::CTRL | Qt::Key_R), QKeySequence(Qt::Key_F5) });
    connect(Run1, &QAction::triggered, this, &TDataForm::Run1Click);

    QMenu* output = menuBar()->addMenu("&Output");
    output->setObjectName("Output1");
    // Has no shortcut: Copy2 holds the Copy keys, and Qt triggers neither of two enabled actions
    // that share a key sequence in one window.
    Copy1 = action(output, "Copy1", "Cop&y", &TDataForm::Copy1Click);
    Print1 = action(output, "Print1", "&Print", &TDataForm::Print1Click);
    Print1->setShortcut(QKeySequence::Print);
    Save1 = action(output, "Save1", "&Save", &TDataForm::Save1Click);
    Clear1 = action(output, "Clear1", "&Clear", &TDataForm::Clear1Click);

    QMenu* view = menuBar()->addMenu("&View");
    view->setObjectName("View1");
    FitDetails1 = action(view, "FitDetails1", "&Fit Details", &TDataForm::FitDetails1Click);
    Compare1
        = action(view, "Compare1", "&Compare with Data Files\u2026", &TDataForm::Compare1Click);

    QMenu* help = menuBar()->addMenu("&Help");
    help->setObjectName("Help1");
    Help2 = action(help, "Help2", "&Help", &TDataForm::Help2Click);
    Help2->setShortcut(QKeySequence(Qt::Key_F1));
    About1 = action(help, "About1", "&About", &TDataForm::About1Click);

    // The Exit button's shortcut; the window has no Exit menu item.
    Exit1 = new QAction("Exit", this);
    Exit1->setObjectName("Exit1");
    Exit1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // The action is in no menu, so it must belong to the window itself for its shortcut to work.
    addAction(Exit1);
    connect(Exit1, &QAction::triggered, this, &TDataForm::QuitButtonClick);
}
