#include "views/DataGridView.h"

#include "shell/PastedBlock.h"
#include "views/BackgroundTask.h"
#include "views/CellGridModel.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringBuilder>

#include <algorithm>
#include <optional>
#include <vector>

DataGridView::DataGridView(CellGridModel* model, Host& host, QWidget* parent)
    : QTableView(parent)
    , cells_(model)
    , host_(host)
{
    setModel(model);
    // A table made anew (Clear Data, Example, Load Data, a new count) keeps a current cell, the
    // one it had where the table still reaches it, so that typing into the grid still goes to a
    // cell. The selection model forgets its current cell at the reset, before this runs.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        currentBeforeReset_ = currentIndex().isValid()
                                  ? QPoint(currentIndex().column(), currentIndex().row())
                                  : QPoint(-1, -1);
    });
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        const int columns = cells_->columnCount();
        const int rows = cells_->rowCount();
        if (columns > 0 && rows > 0 && selectionModel())
            selectionModel()->setCurrentIndex(
                cells_->index(std::clamp(currentBeforeReset_.y(), 0, rows - 1),
                              std::clamp(currentBeforeReset_.x(), 0, columns - 1)),
                QItemSelectionModel::NoUpdate);
    });
}

void DataGridView::CommitEditor()
{
    if (state() != QAbstractItemView::EditingState)
        return;
    if (QWidget* editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

QRect DataGridView::SelectedBlock() const
{
    const QItemSelection selection = selectionModel()->selection();
    QRect block;
    for (const QItemSelectionRange& range : selection)
        block |= QRect(QPoint(range.left(), range.top()), QPoint(range.right(), range.bottom()));
    if (block.isEmpty() && currentIndex().isValid())
        block = QRect(currentIndex().column(), currentIndex().row(), 1, 1);
    return block;
}

QString DataGridView::SelectionText() const
{
    const QRect block = SelectedBlock();
    QString text;
    for (int row = block.top(); row <= block.bottom(); ++row) {
        for (int column = block.left(); column <= block.right(); ++column) {
            if (column > block.left())
                text += '\t';
            text += cells_->CellText(column, row);
        }
        text += '\n';
    }
    return text;
}

void DataGridView::CopySelection() const
{
    if (!SelectedBlock().isEmpty())
        QApplication::clipboard()->setText(SelectionText());
}

void DataGridView::ClearSelection()
{
    const QRect block = SelectedBlock();
    if (block.isEmpty())
        return;
    // Only the filled cells are visited, so clearing a whole column of a large table is quick.
    host_.EditCells("Delete", [&] {
        cells_->ClearCells(block.left(), block.top(), block.width(), block.height());
    });
}

void DataGridView::PasteOverEditor()
{
    // The editor goes later (deleteLater), so closing it from its own event is safe.
    if (QWidget* editor = indexWidget(currentIndex()))
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    setFocus(Qt::OtherFocusReason);
    Paste();
}

void DataGridView::Paste()
{
    PasteText(QApplication::clipboard()->text());
}

void DataGridView::PasteText(const QString& text)
{
    // A count applied now resets the grid's current cell: the block still goes where it was.
    const QModelIndex at = currentIndex();
    const int atColumn = at.column(), atRow = at.row();
    host_.ApplyPendingEdits();
    if (at.isValid() && !currentIndex().isValid())
        if (const QModelIndex again = model()->index(atRow, atColumn); again.isValid())
            setCurrentIndex(again);
    // A spreadsheet's heading row or column is left out, and the status line says so. A large
    // block is taken apart off the GUI thread, with progress and Cancel as Load Data has.
    struct Parsed {
        PastedBlock block;
        PastedBlock::Headings headings;
    };
    const auto parse = [utf8 = text.toStdString()](WorkControl&) {
        Parsed parsed { ParsePastedBlock(utf8), {} };
        parsed.headings = parsed.block.DropHeadings();
        return parsed;
    };
    std::optional<Parsed> parsed;
    if (text.size() < BackgroundPasteChars) {
        WorkControl inPlace;
        parsed = parse(inPlace);
    } else {
        parsed = BackgroundTask::Compute<Parsed>(window(), "Reading the pasted cells\u2026", parse);
        if (!parsed)
            return; // cancelled: nothing changes
    }
    PastedBlock& block = parsed->block;
    const PastedBlock::Headings& headings = parsed->headings;
    QStringList notes;
    const auto heading = [](const char* what, const std::vector<std::string>& texts) {
        QStringList named;
        for (const std::string& t : texts)
            if (!t.empty() && named.size() < 4)
                named << QString::fromStdString(t);
        if (named.size() == 4)
            named.last() = "\u2026";
        return QString("The first %1 (%2) was taken as headings and left out.")
            .arg(what, named.join(", "));
    };
    if (!headings.row.empty())
        notes << heading("row", headings.row);
    if (!headings.column.empty())
        notes << heading("column", headings.column);
    if (block.RowCount() == 0 || block.ColumnCount() == 0)
        return;
    // A block of as many columns as the table has rows, and more rows than that, is the table
    // turned: the noise and signal counts side by side, one category per line.
    const int fixed = cells_->FixedExtent();
    const bool growsByColumns = cells_->GrowthDirection() == CellGridModel::Growth::Columns;
    // So is such a block under a heading row ("Noise", "Signal") of any length.
    const bool headedColumns = !headings.row.empty() && headings.column.empty();
    if (growsByColumns && block.ColumnCount() == fixed
        && (block.RowCount() > fixed || headedColumns))
        block = block.Transposed();
    PasteBlock(block, notes);
}

void DataGridView::PasteBlock(const PastedBlock& block, QStringList notes)
{
    const bool growsByColumns = cells_->GrowthDirection() == CellGridModel::Growth::Columns;
    const int fixed = cells_->FixedExtent();
    const QModelIndex current = currentIndex();
    int column = current.isValid() ? current.column() : 0;
    int row = current.isValid() ? current.row() : 0;
    // Across the fixed direction the block moves back so that as much of it as fits is placed.
    int& across = growsByColumns ? row : column;
    const int blockAcross = growsByColumns ? block.RowCount() : block.ColumnCount();
    across = std::max(0, std::min(across, fixed - blockAcross));
    const int takenAcross = std::min(blockAcross, fixed - across);
    const int blockAlong = growsByColumns ? block.ColumnCount() : block.RowCount();
    const int needed = (growsByColumns ? column : row) + blockAlong;

    // Each row's own cells: asking the block for its width in the loop would cost rows times
    // the rows.
    std::vector<CellChange> pasted;
    for (int r = 0; r < block.RowCount(); ++r) {
        const auto& cells = block.rows[static_cast<std::size_t>(r)];
        for (int c = 0; c < static_cast<int>(cells.size()); ++c)
            if ((growsByColumns ? r : c) < takenAcross)
                pasted.push_back({ column + c, row + r, {}, cells[static_cast<std::size_t>(c)] });
    }

    const int before = host_.TableSize();
    host_.EditCells("Paste", [&] {
        if (needed > before)
            host_.GrowTable(needed);
        cells_->SetCellTexts(pasted, false);
    });
    if (host_.TableSize() > before)
        notes << QString("The count grew from %1 to %2 to hold the pasted block.")
                     .arg(before)
                     .arg(host_.TableSize());
    if (takenAcross < blockAcross)
        notes << QString("The pasted block has %1 %2; the table has %3, so %4 were left out.")
                     .arg(blockAcross)
                     .arg(growsByColumns ? "rows" : "columns")
                     .arg(fixed)
                     .arg(blockAcross - takenAcross);
    if (!notes.isEmpty())
        host_.ShowNote(notes.join(' '));

    const int width = growsByColumns ? block.ColumnCount() : takenAcross;
    const int height = growsByColumns ? takenAcross : block.RowCount();
    const QModelIndex topLeft = model()->index(row, column);
    const QModelIndex bottomRight
        = model()->index(std::min(row + height, model()->rowCount()) - 1,
                         std::min(column + width, model()->columnCount()) - 1);
    if (topLeft.isValid() && bottomRight.isValid()) {
        setCurrentIndex(topLeft);
        selectionModel()->select(QItemSelection(topLeft, bottomRight),
                                 QItemSelectionModel::ClearAndSelect);
    }
}

bool DataGridView::ClipboardHoldsBlock()
{
    const PastedBlock block = ParsePastedBlock(QApplication::clipboard()->text().toStdString());
    return block.RowCount() > 1 || block.ColumnCount() > 1;
}

bool DataGridView::AtTabEnd(bool next) const
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return false;
    if (next)
        return current.row() == model()->rowCount() - 1
               && current.column() == model()->columnCount() - 1;
    return current.row() == 0 && current.column() == 0;
}

void DataGridView::LeaveGrid(bool next)
{
    // QWidget's own step, not the view's, which moves within the grid and wraps around.
    QWidget::focusNextPrevChild(next);
}

bool DataGridView::focusNextPrevChild(bool next)
{
    if (AtTabEnd(next))
        return QWidget::focusNextPrevChild(next);
    return QTableView::focusNextPrevChild(next);
}

bool DataGridView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (!QTableView::edit(index, trigger, event))
        return false;
    if (QWidget* editor = indexWidget(index))
        editor->installEventFilter(this); // before the delegate's filter: a block paste
    return true;
}

void DataGridView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Tab in the editor of the last cell commits it and leaves the grid instead of wrapping.
    const bool next = hint == QAbstractItemDelegate::EditNextItem;
    if ((next || hint == QAbstractItemDelegate::EditPreviousItem) && AtTabEnd(next)) {
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
        LeaveGrid(next);
        return;
    }
    QTableView::closeEditor(editor, hint);
}

bool DataGridView::eventFilter(QObject* watched, QEvent* event)
{
    // Ctrl+V in an open editor: a block of cells is pasted as a block at the editor's cell, the
    // editor's text given up; a single value goes into the editor as typed text, without the
    // line end a spreadsheet copies with it.
    auto* editor = qobject_cast<QLineEdit*>(watched);
    if (editor && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)
        && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
        event->accept();
        if (event->type() == QEvent::KeyPress)
            PasteIntoEditor(editor);
        return true;
    }
    return QTableView::eventFilter(watched, event);
}

void DataGridView::PasteIntoEditor(QLineEdit* editor)
{
    if (ClipboardHoldsBlock()) {
        PasteOverEditor();
        return;
    }
    const PastedBlock block = ParsePastedBlock(QApplication::clipboard()->text().toStdString());
    editor->insert(QString::fromStdString(std::string(block.Cell(0, 0))));
}

void DataGridView::keyPressEvent(QKeyEvent* event)
{
    const bool control = event->modifiers() & Qt::ControlModifier;
    if (control && (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)) {
        // Ctrl+Tab and Ctrl+Shift+Tab leave the grid from any cell.
        LeaveGrid(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
    } else if (event->matches(QKeySequence::Copy)) {
        CopySelection();
    } else if (event->matches(QKeySequence::Cut)) {
        CopySelection();
        ClearSelection();
    } else if (event->matches(QKeySequence::Paste)) {
        Paste();
    } else if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)
               && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        ClearSelection();
    } else {
        QTableView::keyPressEvent(event);
        return;
    }
    event->accept();
}
