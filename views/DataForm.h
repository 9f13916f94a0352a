#pragma once

#include "fit/AnalysisKind.h"
#include "fit/FitDetails.h"
#include "shell/DataFile.h"
#include "shell/KeptCopies.h"
#include "shell/OutputLog.h"
#include "shell/RunOutcome.h"
#include "views/BackgroundTask.h"
#include "views/CellGridModel.h"
#include "views/DataGridView.h"
#include "views/FormLayout.h"
#include "views/FormUndo.h"
#include "views/OutputPane.h"

#include <QKeySequence>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class DataFileCommands;
class CompareWindow;
class ImportTrialsDialog;
struct TrialTable;
class FitDetailsWindow;
class OutputCommands;
class QAction;
class QCheckBox;
class QDragEnterEvent;
class QDropEvent;
class QMenu;
class QLineEdit;
class QPrinter;
class QPushButton;
class QTableView;
class QUndoStack;

// The largest table the window shows. A header of more sections than this would overflow its
// pixel extent; every count up to it is instant, since empty cells cost nothing.
constexpr int MaxShownTableSize = 1000000;

// What the main windows of both programs share: the title and count fields, the equal-variance
// check box, the data grid over a sparse cell store, the command buttons and menus, the output
// pane, and the output log a Run writes through. The window builds and wires the controls, keeps
// the count field and the grid in step and hosts Run; FormLayout places the controls,
// DataFileCommands reads and writes data files and OutputCommands acts on the output pane.
// Each program's window places the controls, names the count field and supplies Run, Example and
// the block of cells that Clear Data empties.
//
// Every change of the data (a typed cell or title, a paste, Example, Clear Data, Load Data) is a
// step of the window's undo history; the title bar names the data file with a mark while the data
// differ from it, and the Data menu lists the files opened last.
class TDataForm : public QMainWindow,
                  public OutputLog,
                  public BusyWindow,
                  private DataGridView::Host {
    Q_OBJECT
public:
    // Texts and geometry of one program's window, in design pixels of its dialog font.
    struct Design {
        QString caption;
        QPoint position;
        QString countName; // object name of the count field
        QString countText; // the count field's text at start-up
        QString countLabel; // the label right of the count field
        const AnalysisKind* analysis; // the table's cells, its data file and its Run
        int initialShown; // columns or rows shown at start-up
        QRect countEdit, countLabelRect, equalCheck, dataGrid, clearData, example, loadData,
            saveData;
        std::vector<std::pair<QString, QRect>> gridLabels; // headings beside or above the grid
    };

    ~TDataForm() override;

    int CurrentTableSize() const { return tableSize_; }
    CellGridModel& Grid() { return *gridModel_; }
    const CellGridModel& Grid() const { return *gridModel_; }

    // The output log of a Run is the output pane.
    void AddOutputLine(std::string_view text) override;

    // The inputs each program's window reads, and the pane its Run writes to. The other controls
    // and the menu items are private; each has the object name of its member.
    QLineEdit* TitleEdit = nullptr;
    QLineEdit* CountEdit = nullptr;
    QCheckBox* EqualCheck = nullptr;
    DataGridView* DataGrid = nullptr;
    OutputPane* OutMemo = nullptr;
    // The Fit Details window (View > Fit Details): the fit of the last successful Run, and the
    // menu item and the Run command that show and update it.
    FitDetailsWindow* FitWindow = nullptr;
    QAction* FitDetails1 = nullptr;
    QAction* Run1 = nullptr;
    // View > Compare with Data Files...: the Compare window, made on first use.
    CompareWindow* CompareFilesWindow = nullptr;
    QAction* Compare1 = nullptr;
    // Data > Import Trials...: the dialog that counts a trial file, made on first use.
    ImportTrialsDialog* TrialsDialog = nullptr;
    QAction* ImportTrials1 = nullptr;
    // Edit > Undo and Redo, and the history they walk.
    QAction* Undo1 = nullptr;
    QAction* Redo1 = nullptr;
    QUndoStack* UndoStack = nullptr;
    // The data file the window's data came from or went to last; empty before any.
    const QString& DataFileName() const { return dataFileName_; }

    // The printer the print dialog (PrintDialog1, made for each Print) sets up.
    QPrinter& Printer();

    // While a command's long work runs off the GUI thread the window's commands are refused.
    void SetBusy(bool busy) override;

public slots:
    void RunButtonClick();
    void Run1Click() { RunButtonClick(); }
    void ClearDataButtonClick();
    void Clear2Click() { ClearDataButtonClick(); }
    void ExampleButtonClick();
    void Example1Click() { ExampleButtonClick(); }
    void CopyButtonClick();
    void Copy1Click() { CopyButtonClick(); }
    void PrintButtonClick();
    void Print1Click() { PrintButtonClick(); }
    void SaveButtonClick();
    void Save1Click() { SaveButtonClick(); }
    void ClearButtonClick();
    void Clear1Click() { ClearButtonClick(); }
    void QuitButtonClick();
    void LoadDataButtonClick();
    void Load1Click() { LoadDataButtonClick(); }
    // Save Data (the button, Data > Save Data As..., Ctrl+Shift+S): asks for the file, starting
    // at the current one.
    void SaveDataButtonClick();
    void SaveAs2Click() { SaveDataButtonClick(); }
    // Data > Save (Ctrl+S): writes the current data file in place; asks for a name only when the
    // data have none.
    void SaveInPlaceClick();
    void Save2Click() { SaveInPlaceClick(); }
    // Loads a named data file (a recent file, a dropped one) as Load Data loads a chosen one.
    void LoadDataFile(const QString& path);
    void FitDetails1Click();
    void Compare1Click();
    void ImportTrials1Click();
    // A table counted from a trial file, into the grid (a step of the undo history).
    void LoadTrialTable(const TrialTable& table);
    // Every table counted from a trial file, fitted off the GUI thread and summarised in the pane.
    void SummariseTrialTables(const std::vector<TrialTable>& tables, const QString& heading);
    void Help2Click();
    void About1Click();

protected:
    explicit TDataForm(const Design& design, QWidget* parent = nullptr);

    // The count field's exit step: converts the count text and keeps the current table size and
    // the grid in step with it. Runs on every loss of focus to another control of the window.
    void ApplyCountField();
    // A count typed but not yet applied (the field still has the focus, or a shortcut or menu
    // item was used) is applied now, as the field's exit step would. Every command that reads the
    // table calls it first, as it commits an open cell editor, so the table used is the one shown.
    void ApplyPendingCount();

    // What a Run computes: the report's lines go to the log; a report that stopped at a cell
    // names it, a complete one gives its fit's details (none when computing them failed, which
    // leaves the Fit Details window's fit not current and the Run as it always was).
    struct RunResult {
        std::optional<InvalidCell> invalidCell;
        std::shared_ptr<const FitDetails> details;
        std::string title;
    };
    using RunJob = std::function<RunResult(OutputLog&)>;
    // The program's Run on the window's inputs: reads them now, on the GUI thread, and returns
    // the work that runs off it, with copies of everything it needs.
    virtual RunJob RunAnalysis() = 0;
    // For RunAnalysis: the result of a complete report, with the details computed now.
    static RunResult Completed(std::string title, const std::function<FitDetails()>& details);
    // The worked example's title, count and cells.
    virtual void FillExample() = 0;
    // Empties the fixed block of cells that Clear Data clears.
    virtual void ClearCellBlock() = 0;
    // Called on every loss of focus of the count field; each window names it after its field.
    virtual void CountEditExit() = 0;
    // The analysis whose table the window holds.
    const AnalysisKind& Analysis() const { return *analysis_; }

    // After a Run that stopped at a cell that is not a whole number: the lines so far are
    // shown, then the box, and the focus goes to the grid for the correction.
    void RunStoppedAtCell(const InvalidCell& cell);

    // Runs a command through the shared failure guard.
    void Guarded(const std::function<void()>& command);

    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildControls(const Design& design);
    void BuildMenus();
    void SetTabOrder();
    void EditCommand(QKeySequence::StandardKey key);
    void ReadDecimalSeparator();
    void ShowCountMessage(const QString& text);
    void ClearData();
    // Writes the data to a file, asking for its name when `ask` or when the data have none;
    // true once written.
    bool SaveData(bool ask);
    // After Clear Data or Example the data no longer belong to a file.
    void ForgetDataFile();
    // Asks whether to save data that differ from their file before the window closes; false for
    // Cancel (or a save that did not happen).
    bool MayClose();
    // Whether the data differ from their file (or, without one, from a fresh window): a step of
    // the history since, or a count or model choice changed, which are no steps of their own.
    bool DataModified() const;
    void ApplyDataFile(const DataFileContents& contents);
    // Load Data of a named file: read and taken apart off the GUI thread, then shown.
    void LoadFromFile(const std::string& name, const QString& path);
    // A step of the undo history made of whatever `change` does to the fields and the cells.
    void Undoable(const QString& name, const std::function<void()>& change);
    FormFields Fields() const;
    void RestoreFields(const FormFields& to, const FormFields& from);
    void TitleEdited(const QString& before);
    void CellTyped(const CellChange& change);
    void UpdateTitleBar();
    void UpdateRecentMenu();
    void RememberDataFile(const QString& path);
    bool HandleDrop(QEvent* event);

    // DataGridView::Host
    void EditCells(const QString& name, const std::function<void()>& change) override;
    int TableSize() const override { return gridModel_->ShownCount(); }
    void GrowTable(int size) override;
    void ShowNote(const QString& text) override;
    void ApplyPendingEdits() override;

    QPushButton* ClearDataButton = nullptr;
    QPushButton* ExampleButton = nullptr;
    QPushButton* RunButton = nullptr;
    QPushButton* CopyButton = nullptr;
    QPushButton* PrintButton = nullptr;
    QPushButton* SaveButton = nullptr;
    QPushButton* ClearButton = nullptr;
    QPushButton* QuitButton = nullptr;
    QPushButton* LoadDataButton = nullptr;
    QPushButton* SaveDataButton = nullptr;

    QAction* Clear2 = nullptr;
    QAction* Load1 = nullptr;
    QAction* Save2 = nullptr;
    QAction* SaveAs2 = nullptr;
    QAction* Example1 = nullptr;
    QAction* Copy1 = nullptr;
    QAction* Print1 = nullptr;
    QAction* Save1 = nullptr;
    QAction* Clear1 = nullptr;
    QAction* Help2 = nullptr;
    QAction* About1 = nullptr;
    QAction* Exit1 = nullptr;
    QMenu* RecentMenu = nullptr;

    // The Run off the GUI thread: the window's commands are refused meanwhile.
    void RunInBackground();

    const AnalysisKind* analysis_ = nullptr;
    int tableSize_ = 0;
    QString appliedCountText_; // the count text the table size was last taken from
    QString savedCountText_; // the count text and model choice of the file, or at start-up
    bool savedEqual_ = false;
    bool settingBusy_ = false; // the controls are being disabled or enabled for a command
    QPointer<QWidget> focusBeforeBusy_; // gets the focus back when the command ends
    // The control the menu bar took the focus from when it was opened from the keyboard (Alt,
    // or Alt with a menu's key), with the text that was selected in it: the Edit menu acts on
    // that control, and a field drops its selection when the menu bar takes the focus.
    struct MenuFocus {
        QPointer<QWidget> control;
        int selectionStart = -1;
        int selectionLength = 0;
        int cursor = 0;
    } menuFocus_;
    QWidget* EditTarget();
    void WatchMenuFocus();
    QString caption_;
    QString dataFileName_;
    // The copies of the data file that a save which did not end left beside it, as Load Data
    // offered them: removed once the data are saved to that file.
    std::vector<KeptCopy> keptCopies_;
    QString titleBefore_; // the title before the typing under way
    int titleSession_ = FormChange::TitleTypingId; // typing merges within one stay in the field
    bool running_ = false;
    CellGridModel* gridModel_ = nullptr;
    QWidget* client_ = nullptr;
    FormLayout layout_;
    std::unique_ptr<DataFileCommands> dataFiles_;
    std::unique_ptr<OutputCommands> output_;
};
