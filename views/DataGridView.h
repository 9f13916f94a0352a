#pragma once

#include <QTableView>

#include <functional>

class CellGridModel;
struct PastedBlock;

// The data grid as a spreadsheet: Ctrl+C copies the selected cells as tab-separated text,
// Ctrl+X cuts them, Ctrl+V pastes a block at the current cell and Delete or Backspace empties
// the selection. What changes the data goes through the window, which makes it one step of its
// undo history and grows the table when a pasted block is wider than it.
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

    // Hands the text of an open editor to the model and closes the editor. Every command that
    // reads the grid calls it first: a menu item or a shortcut does not take the focus from the
    // editor, so the typed text would otherwise not count.
    void CommitEditor();

    // The selected cells (or the current one) as tab-separated rows, each ended by a line feed.
    QString SelectionText() const;
    void CopySelection() const;
    void PasteText(const QString& text);
    void Paste();
    void ClearSelection();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QRect SelectedBlock() const; // columns across, rows down; empty when nothing is selected
    void PasteBlock(const PastedBlock& block);

    CellGridModel* cells_;
    Host& host_;
};
