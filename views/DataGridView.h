#pragma once

#include <QStringList>
#include <QTableView>

#include <functional>

class CellGridModel;
class QLineEdit;
struct PastedBlock;

// The data grid as a spreadsheet: Ctrl+C copies the selected cells as tab-separated text,
// Ctrl+X cuts them, Ctrl+V pastes a block at the current cell (also while a cell's editor is
// open, when the clipboard holds more than one cell) and Delete or Backspace empties the
// selection. What changes the data goes through the window, which makes it one step of its undo
// history and grows the table when a pasted block is wider than it. Tab moves from cell to cell
// and leaves the grid after its last cell (Shift+Tab before its first); Ctrl+Tab and
// Ctrl+Shift+Tab leave it from any cell.
class DataGridView : public QTableView {
    Q_OBJECT
public:
    // What the grid asks of its window.
    class Host {
    public:
        virtual ~Host() = default;
        // Runs a change of cells (and perhaps of the table size) as one step of the undo history.
        virtual void EditCells(const QString& name, const std::function<void()>& change) = 0;
        virtual int TableSize() const = 0;
        // Makes the table hold `size` lines of the growing direction.
        virtual void GrowTable(int size) = 0;
        // A short note on what a command did beyond the obvious.
        virtual void ShowNote(const QString& text) = 0;
        // Applies what the window holds typed but not yet applied (the count), before a command
        // reads the table size.
        virtual void ApplyPendingEdits() = 0;
    };

    DataGridView(CellGridModel* model, Host& host, QWidget* parent = nullptr);

    // A pasted text of this many characters and more is taken apart off the GUI thread (about
    // 100,000 cells of a spreadsheet), with progress and Cancel.
    static constexpr qsizetype BackgroundPasteChars = qsizetype { 1 } << 20;
    using QTableView::edit;

    // Hands the text of an open editor to the model and closes the editor. Every command that
    // reads the grid calls it first: a menu item or a shortcut does not take the focus from the
    // editor, so the typed text would otherwise not count.
    void CommitEditor();

    // The selected cells (or the current one) as tab-separated rows, each ended by a line feed.
    QString SelectionText() const;
    void CopySelection() const;
    void PasteText(const QString& text);
    void Paste();
    // Paste while a cell's editor is open: the editor's text is given up and the clipboard is
    // pasted as a block at its cell.
    void PasteOverEditor();
    // Paste into an open editor: a block as above, a single value into the editor's text.
    void PasteIntoEditor(QLineEdit* editor);
    void ClearSelection();
    // Whether the clipboard's text is a block of more than one cell, which a paste into an open
    // editor places as a block.
    static bool ClipboardHoldsBlock();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRect SelectedBlock() const; // columns across, rows down; empty when nothing is selected
    void PasteBlock(const PastedBlock& block, QStringList notes);
    // Whether the current cell is the last (next) or the first (not next) the Tab key visits.
    bool AtTabEnd(bool next) const;
    // Moves the focus out of the grid, to the next or the previous control of the window.
    void LeaveGrid(bool next);

    CellGridModel* cells_;
    QPoint currentBeforeReset_ { -1, -1 }; // column, row
    Host& host_;
};
