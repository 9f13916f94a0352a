// Editing the window's data: the Edit menu's commands on the control with the focus, the events
// of the title and count fields (and files dropped on the window), and the count applied to the
// grid.
#include "views/DataForm.h"

#include "base/Failure.h"
#include "shell/IntegerConversion.h"
#include "views/BackgroundTask.h"
#include "views/DataFileCommands.h"
#include "views/FailureBox.h"
#include "views/HelpViewer.h"
#include "views/ImportTrialsDialog.h"
#include "views/OutputCommands.h"
#include "views/ScreenFit.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <utility>

namespace {

// Shows its window every change of focus among the program's controls, as an application's
// event filter: the focus moves between controls that the window does not watch one by one (a
// cell's editor, the menu bar).
class FocusWatcher : public QObject {
public:
    using Watch = std::function<void(QWidget& control, const QFocusEvent& event)>;
    FocusWatcher(QObject* owner, Watch watch)
        : QObject(owner)
        , watch_(std::move(watch))
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type == QEvent::FocusAboutToChange || type == QEvent::FocusIn)
            && watched->isWidgetType())
            watch_(*static_cast<QWidget*>(watched), *static_cast<QFocusEvent*>(event));
        return false;
    }

private:
    Watch watch_;
};

} // namespace

void TDataForm::WatchMenuFocus()
{
    qApp->installEventFilter(new FocusWatcher(this, [this](QWidget& control,
                                                           const QFocusEvent& event) {
        if (control.window() != this || qobject_cast<QMenuBar*>(&control))
            return;
        if (event.type() == QEvent::FocusAboutToChange
            && event.reason() == Qt::MenuBarFocusReason) {
            menuFocus_ = { &control };
            if (auto* line = qobject_cast<QLineEdit*>(&control); line && line->hasSelectedText())
                menuFocus_ = { &control, line->selectionStart(),
                               static_cast<int>(line->selectedText().size()),
                               line->cursorPosition() };
        } else if (event.type() == QEvent::FocusIn && event.reason() == Qt::MenuBarFocusReason) {
            // The menu bar gives the focus back as its menu closes, just before the command
            // chosen in it runs; the memory serves that command and no later one.
            QTimer::singleShot(0, this, [this] { menuFocus_ = {}; });
        } else if (event.type() == QEvent::FocusIn && event.reason() != Qt::PopupFocusReason) {
            menuFocus_ = {};
        }
    }));
}

// The control an Edit menu command acts on: the one with the focus, or the one the menu bar took
// it from, its selected text put back.
QWidget* TDataForm::EditTarget()
{
    QWidget* focused = QApplication::focusWidget();
    QWidget* remembered = menuFocus_.control;
    if (!remembered || (focused && focused != remembered && !qobject_cast<QMenuBar*>(focused)))
        return focused;
    if (auto* line = qobject_cast<QLineEdit*>(remembered);
        line && !line->hasSelectedText() && menuFocus_.selectionStart >= 0) {
        line->setCursorPosition(menuFocus_.cursor);
        if (menuFocus_.cursor == menuFocus_.selectionStart)
            line->setSelection(menuFocus_.selectionStart + menuFocus_.selectionLength,
                               -menuFocus_.selectionLength);
        else
            line->setSelection(menuFocus_.selectionStart, menuFocus_.selectionLength);
    }
    return remembered;
}

// An Edit menu command acts on the control with the focus: the grid (or a cell's editor in it),
// the title or count field, or the output pane, which can only be copied from.
void TDataForm::EditCommand(QKeySequence::StandardKey key)
{
    if (running_)
        return;
    QWidget* focused = EditTarget();
    if (focused == DataGrid) {
        switch (key) {
        case QKeySequence::Cut:
            DataGrid->CopySelection();
            DataGrid->ClearSelection();
            break;
        case QKeySequence::Copy:
            DataGrid->CopySelection();
            break;
        case QKeySequence::Paste:
            DataGrid->Paste();
            break;
        case QKeySequence::Delete:
            DataGrid->ClearSelection();
            break;
        default:
            DataGrid->selectAll();
        }
        return;
    }
    if (auto* line = qobject_cast<QLineEdit*>(focused)) {
        if (DataGrid->isAncestorOf(line) && key == QKeySequence::Paste) {
            DataGrid->PasteIntoEditor(line);
            return;
        }
        // What the field's own keys do, so that typing the title stays one step of the history.
        const QKeySequence sequence(key);
        if (!sequence.isEmpty()) {
            QKeyEvent press(QEvent::KeyPress, sequence[0].key(), sequence[0].keyboardModifiers());
            QApplication::sendEvent(line, &press);
        }
        return;
    }
    if (focused == OutMemo || (focused && OutMemo->isAncestorOf(focused))) {
        if (key == QKeySequence::Copy)
            OutMemo->copy();
        else if (key == QKeySequence::SelectAll)
            OutMemo->selectAll();
    }
}

bool TDataForm::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop)
        && HandleDrop(event))
        return true;
    if (watched == TitleEdit && type == QEvent::ShortcutOverride) {
        // Undo and redo walk the window's history, which holds the title's typing too.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo))
            return true;
    }
    if (watched == TitleEdit && type == QEvent::FocusOut) {
        // The next typing in the title is a step of its own.
        titleBefore_ = TitleEdit->text();
        titleSession_ = titleSession_ == FormChange::TitleTypingId ? FormChange::TitleTypingId + 1
                                                                   : FormChange::TitleTypingId;
    }
    if (watched == client_ && event->type() == QEvent::Resize) {
        layout_.Apply(*client_, *OutMemo);
    } else if (watched == CountEdit && event->type() == QEvent::FocusOut) {
        // Only a move of the focus to another control of the window leaves the field; opening a
        // menu or switching to another window does not.
        // Nor does the disabling of the controls for a command, which has applied the count.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason
            && !(settingBusy_ && CountEdit->text() == appliedCountText_))
            Guarded([this] { CountEditExit(); });
    } else if (watched == CountEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            DataGrid->setFocus(Qt::OtherFocusReason);
    }
    return QMainWindow::eventFilter(watched, event);
}

void TDataForm::ShowCountMessage(const QString& text)
{
    OutMemo->Flush();
    QMessageBox box(QMessageBox::NoIcon, "Invalid number", text, QMessageBox::Ok, this);
    box.setObjectName("InvalidNumberBox");
    FinishMessageBox(box);
    box.exec();
}

void TDataForm::ApplyCountField()
{
    appliedCountText_ = CountEdit->text();
    const std::optional<std::int32_t> value = ConvertInteger(CountEdit->text().toStdString());
    if (!value || *value > MaxShownTableSize) {
        ShowCountMessage(value
                             ? QString("Number of tables must not exceed %1").arg(MaxShownTableSize)
                             : QString("Number of tables must be an integer"));
        tableSize_ = 0;
        CountEdit->setFocus(Qt::OtherFocusReason);
    } else {
        tableSize_ = *value;
    }
    if (tableSize_ > 0)
        gridModel_->SetShownCount(tableSize_);
    if (tableSize_ == 2)
        EqualCheck->setChecked(true);
}

void TDataForm::ApplyPendingCount()
{
    if (CountEdit->text() != appliedCountText_)
        CountEditExit();
}

void TDataForm::ApplyPendingEdits()
{
    ApplyPendingCount();
}
