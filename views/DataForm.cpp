#include "views/DataForm.h"

#include "analyses/TrialTables.h"
#include "base/Failure.h"
#include "fit/LikelihoodVerdict.h"
#include "shell/DecimalSeparator.h"
#include "shell/IntegerConversion.h"
#include "shell/TextEncoding.h"
#include "shell/TextFile.h"
#include "views/AboutBox.h"
#include "views/BackgroundTask.h"
#include "views/CompareWindow.h"
#include "views/DataFileCommands.h"
#include "views/FailureBox.h"
#include "views/FitDetailsWindow.h"
#include "views/HelpViewer.h"
#include "views/ImportTrialsDialog.h"
#include "views/OutputCommands.h"
#include "views/RecentFiles.h"
#include "views/ScreenFit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEvent>
#include <QFileInfo>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QUndoStack>

#include <algorithm>
#include <exception>
#include <limits>
#include <tuple>

namespace {

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& caption)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    return label;
}

} // namespace

TDataForm::TDataForm(const Design& design, QWidget* parent)
    : QMainWindow(parent)
    , analysis_(design.analysis)
    , tableSize_(ConvertInteger(design.countText.toStdString()).value_or(0))
    , appliedCountText_(design.countText)
    , savedCountText_(design.countText)
    , caption_(design.caption)
{
    setWindowTitle(design.caption);
    setAcceptDrops(true);
    UndoStack = new QUndoStack(this);
    UndoStack->setObjectName("UndoStack");
    connect(UndoStack, &QUndoStack::cleanChanged, this, &TDataForm::UpdateTitleBar);
    client_ = new QWidget(this);
    client_->setObjectName("Client");
    setCentralWidget(client_);
    BuildControls(design);
    connect(CountEdit, &QLineEdit::textChanged, this, &TDataForm::UpdateTitleBar);
    connect(EqualCheck, &QCheckBox::toggled, this, &TDataForm::UpdateTitleBar);
    FitWindow = new FitDetailsWindow(design.caption, this);
    BuildMenus();
    SetTabOrder();
    layout_.ComputeScale(font());

    client_->installEventFilter(this);
    CountEdit->installEventFilter(this);
    // A file dropped anywhere on the window loads, also where a text field would take the drop.
    for (QWidget* target : { static_cast<QWidget*>(TitleEdit), static_cast<QWidget*>(CountEdit),
                             OutMemo->viewport(), DataGrid->viewport() })
        target->installEventFilter(this);
    const QSize clientSize = layout_.ClientSize();
    const int frameHeight = menuBar()->sizeHint().height() + statusBar()->sizeHint().height();
    const QSize minimum = layout_.MinimumClientSize();
    setMinimumSize(minimum.width(), minimum.height() + frameHeight);
    PlaceWithinScreen(*this, QSize(clientSize.width(), clientSize.height() + frameHeight),
                      &design.position);
    layout_.Apply(*client_, *OutMemo);
    ReadDecimalSeparator();
    TitleEdit->setFocus();
}

TDataForm::~TDataForm()
{
    // The history tells of its cleanness as it goes, and closing an open editor commits it,
    // when the window is no longer there.
    UndoStack->disconnect(this);
    gridModel_->disconnect(this);
}

void TDataForm::BuildControls(const Design& design)
{
    TitleEdit = new QLineEdit(client_);
    TitleEdit->setObjectName("TitleEdit");
    // A title line of any length must survive Load Data and Save Data; QLineEdit would cut it
    // at 32767 characters.
    TitleEdit->setMaxLength(std::numeric_limits<int>::max());
    layout_.Place(TitleEdit, { 40, 8, 481, 21 }, FormLayout::Stretch::Width);
    connect(TitleEdit, &QLineEdit::textEdited, this, [this] { TitleEdited(titleBefore_); });
    // The title is one line of the data file: a line break pasted into it becomes a space, so
    // a saved file always reads back.
    connect(TitleEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!text.contains('\n') && !text.contains('\r'))
            return;
        const int cursor = TitleEdit->cursorPosition();
        QString joined = text;
        joined.replace("\r\n", " ").replace('\r', ' ').replace('\n', ' ');
        TitleEdit->setText(joined);
        TitleEdit->setCursorPosition(std::min(cursor, static_cast<int>(joined.size())));
    });
    layout_.Place(MakeLabel(client_, "Label2", "Title:"), { 8, 8, 23, 13 });

    CountEdit = new QLineEdit(design.countText, client_);
    CountEdit->setObjectName(design.countName);
    layout_.Place(CountEdit, design.countEdit);
    layout_.Place(MakeLabel(client_, "Label1", design.countLabel), design.countLabelRect);

    EqualCheck = new QCheckBox("Fit equal variance model", client_);
    EqualCheck->setObjectName("EqualCheck");
    layout_.Place(EqualCheck, design.equalCheck);

    const bool growsByColumns = analysis_->unitAxis == UnitAxis::Columns;
    gridModel_ = new CellGridModel(
        growsByColumns ? CellGridModel::Growth::Columns : CellGridModel::Growth::Rows,
        static_cast<int>(analysis_->cellKinds.size()), design.initialShown, this);
    connect(gridModel_, &CellGridModel::CellTyped, this, &TDataForm::CellTyped);
    DataGrid = new DataGridView(gridModel_, *this, client_);
    DataGrid->setObjectName("DataGrid");
    // The lines of the growing direction are numbered: category j, condition j.
    DataGrid->horizontalHeader()->setVisible(growsByColumns);
    DataGrid->verticalHeader()->setVisible(!growsByColumns);
    DataGrid->verticalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    DataGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    DataGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    DataGrid->setShowGrid(true);
    DataGrid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    DataGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
    DataGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                              | QAbstractItemView::AnyKeyPressed
                              | QAbstractItemView::SelectedClicked);
    DataGrid->setTabKeyNavigation(true);
    DataGrid->setHorizontalScrollBarPolicy(growsByColumns ? Qt::ScrollBarAsNeeded
                                                          : Qt::ScrollBarAlwaysOff);
    DataGrid->setVerticalScrollBarPolicy(growsByColumns ? Qt::ScrollBarAlwaysOff
                                                        : Qt::ScrollBarAsNeeded);
    layout_.PlaceGrid(DataGrid, design.dataGrid, growsByColumns);
    int labelNumber = 3;
    for (const auto& [caption, rect] : design.gridLabels)
        layout_.Place(MakeLabel(client_, QString("Label%1").arg(labelNumber++), caption), rect);

    ClearDataButton = MakeButton(client_, "ClearDataButton", "Clear Data");
    layout_.Place(ClearDataButton, design.clearData);
    ExampleButton = MakeButton(client_, "ExampleButton", "Example");
    layout_.Place(ExampleButton, design.example);
    LoadDataButton = MakeButton(client_, "LoadDataButton", "Load Data");
    layout_.Place(LoadDataButton, design.loadData);
    SaveDataButton = MakeButton(client_, "SaveDataButton", "Save Data");
    layout_.Place(SaveDataButton, design.saveData);
    RunButton = MakeButton(client_, "RunButton", "Run");
    layout_.Place(RunButton, { 8, 184, 57, 25 });
    CopyButton = MakeButton(client_, "CopyButton", "Copy Output");
    layout_.Place(CopyButton, { 184, 184, 65, 25 });
    PrintButton = MakeButton(client_, "PrintButton", "Print Output");
    layout_.Place(PrintButton, { 256, 184, 65, 25 });
    SaveButton = MakeButton(client_, "SaveButton", "Save Output");
    layout_.Place(SaveButton, { 328, 184, 65, 25 });
    ClearButton = MakeButton(client_, "ClearButton", "Clear Output");
    layout_.Place(ClearButton, { 400, 184, 65, 25 });
    QuitButton = MakeButton(client_, "QuitButton", "Exit");
    layout_.Place(QuitButton, { 496, 184, 51, 25 }, FormLayout::Stretch::Right);

    OutMemo = new OutputPane(client_);
    OutMemo->setObjectName("OutMemo");
    output_ = std::make_unique<OutputCommands>(OutMemo, this);
    dataFiles_ = std::make_unique<DataFileCommands>(this);

    connect(RunButton, &QPushButton::clicked, this, &TDataForm::RunButtonClick);
    connect(ClearDataButton, &QPushButton::clicked, this, &TDataForm::ClearDataButtonClick);
    connect(ExampleButton, &QPushButton::clicked, this, &TDataForm::ExampleButtonClick);
    connect(CopyButton, &QPushButton::clicked, this, &TDataForm::CopyButtonClick);
    connect(PrintButton, &QPushButton::clicked, this, &TDataForm::PrintButtonClick);
    connect(SaveButton, &QPushButton::clicked, this, &TDataForm::SaveButtonClick);
    connect(ClearButton, &QPushButton::clicked, this, &TDataForm::ClearButtonClick);
    connect(QuitButton, &QPushButton::clicked, this, &TDataForm::QuitButtonClick);
    QuitButton->setToolTip("Exit (Ctrl+Q)");
    RunButton->setToolTip("Run (Ctrl+R, F5)");

    connect(LoadDataButton, &QPushButton::clicked, this, &TDataForm::LoadDataButtonClick);
    connect(SaveDataButton, &QPushButton::clicked, this, &TDataForm::SaveDataButtonClick);
}

void TDataForm::BuildMenus()
{
    auto action
        = [this](QMenu* menu, const char* name, const QString& caption, void (TDataForm::*slot)()) {
              QAction* item = menu->addAction(caption);
              item->setObjectName(name);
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
    ImportTrials1 = action(dataMenu, "ImportTrials1", "&Import Trials\u2026",
                           &TDataForm::ImportTrials1Click);
    RecentMenu = dataMenu->addMenu("Recent &Files");
    RecentMenu->setObjectName("RecentMenu");
    connect(RecentMenu, &QMenu::aboutToShow, this, &TDataForm::UpdateRecentMenu);
    UpdateRecentMenu();
    dataMenu->addSeparator()->setObjectName("N1");
    Example1 = action(dataMenu, "Example1", "&Example", &TDataForm::Example1Click);

    // Edit: the window's history, and the clipboard commands of the control with the focus.
    // Undo and redo do not move the focus, so an open editor is committed first, as a step of
    // its own.
    QMenu* editMenu = menuBar()->addMenu("&Edit");
    editMenu->setObjectName("Edit1");
    Undo1 = action(editMenu, "Undo1", "&Undo", nullptr);
    Undo1->setShortcuts({ QKeySequence(Qt::CTRL | Qt::Key_Z) });
    Undo1->setEnabled(false);
    connect(Undo1, &QAction::triggered, this, [this] {
        DataGrid->CommitEditor();
        Guarded([this] { ApplyPendingCount(); });
        UndoStack->undo();
    });
    connect(UndoStack, &QUndoStack::canUndoChanged, Undo1, &QAction::setEnabled);
    Redo1 = action(editMenu, "Redo1", "&Redo", nullptr);
    Redo1->setShortcuts(
        { QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y) });
    Redo1->setEnabled(false);
    connect(Redo1, &QAction::triggered, this, [this] {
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
    const QKeySequence::StandardKey keys[] = { QKeySequence::Cut, QKeySequence::Copy,
                                               QKeySequence::Paste, QKeySequence::Delete,
                                               QKeySequence::SelectAll };
    for (int i = 0; i < 5; ++i) {
        QAction* item = action(editMenu, edits[i].first, edits[i].second, nullptr);
        item->setShortcut(keys[i]);
        if (i == 4)
            editMenu->insertSeparator(item)->setObjectName("N4");
        connect(item, &QAction::triggered, this, [this, key = keys[i]] { EditCommand(key); });
    }

    Run1 = menuBar()->addAction("&Run");
    Run1->setObjectName("Run1");
    Run1->setShortcuts({ QKeySequence(Qt::CTRL | Qt::Key_R), QKeySequence(Qt::Key_F5) });
    connect(Run1, &QAction::triggered, this, &TDataForm::Run1Click);

    QMenu* output = menuBar()->addMenu("&Output");
    output->setObjectName("Output1");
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
    addAction(Exit1);
    connect(Exit1, &QAction::triggered, this, &TDataForm::QuitButtonClick);
}

// An Edit menu command acts on the control with the focus: the grid (or a cell's editor in it),
// the title or count field, or the output pane, which can only be copied from.
void TDataForm::EditCommand(QKeySequence::StandardKey key)
{
    if (running_)
        return;
    QWidget* focused = QApplication::focusWidget();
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

void TDataForm::SetTabOrder()
{
    const std::vector<QWidget*> order { TitleEdit,       CountEdit,     EqualCheck,  DataGrid,
                                        ClearDataButton, ExampleButton, RunButton,   CopyButton,
                                        PrintButton,     SaveButton,    ClearButton, QuitButton,
                                        LoadDataButton,  SaveDataButton };
    for (std::size_t i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
}

void TDataForm::ReadDecimalSeparator()
{
    SetDecimalSeparator(ReportDecimalSeparator(QLocale().decimalPoint().toStdString()));
}

void TDataForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LocaleChange)
        ReadDecimalSeparator();
    QMainWindow::changeEvent(event);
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
    KeepCaptionWhole(box);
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

void TDataForm::Guarded(const std::function<void()>& command)
{
    if (running_)
        return; // a shortcut while the window's commands are refused
    RunGuarded(this, command, [this] { OutMemo->Flush(); });
}

void TDataForm::AddOutputLine(std::string_view text)
{
    OutMemo->AppendLine(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void TDataForm::RunButtonClick()
{
    if (running_)
        return;
    DataGrid->CommitEditor();
    Guarded([this] {
        ApplyPendingCount();
        RunInBackground();
    });
}

TDataForm::RunResult TDataForm::Completed(std::string title,
                                          const std::function<FitDetails()>& details)
{
    RunResult result;
    result.title = std::move(title);
    try {
        result.details = std::make_shared<const FitDetails>(details());
    } catch (const Failure&) {
        // The report is complete; only the window's fit stays behind.
    }
    return result;
}

// The report is computed off the GUI thread into lines of its own, then appended in one go:
// a Run cancelled part-way leaves the pane, the grid and the Fit Details window as they were.
void TDataForm::RunInBackground()
{
    struct Shared {
        VectorOutputLog log;
        RunResult result;
        std::exception_ptr failure;
    };
    auto shared = std::make_shared<Shared>();
    shared->log.SetDecimalSeparator(DecimalSeparator());
    RunJob job = RunAnalysis();
    const BackgroundTask::Outcome outcome
        = BackgroundTask::Run(this, "Fitting the model\u2026", [shared, job = std::move(job)] {
              try {
                  shared->result = job(shared->log);
              } catch (...) {
                  shared->failure = std::current_exception();
              }
          });
    if (outcome == BackgroundTask::Outcome::Cancelled) {
        ShowNote("Run cancelled: the output and the Fit Details window are as they were.");
        return;
    }
    for (const std::string& line : shared->log.lines)
        AddOutputLine(line);
    const RunResult& result = shared->result;
    if (shared->failure || !result.details)
        FitWindow->MarkNotCurrent();
    if (shared->failure) {
        // A report that failed in its arithmetic brings the likelihood's verdict on the table:
        // the Fit Details window shows it, marked as such.
        try {
            std::rethrow_exception(shared->failure);
        } catch (const FailureWithVerdict& failure) {
            FitWindow->ShowFit(std::make_shared<const FitDetails>(failure.Details()),
                               TitleEdit->text());
        } catch (...) {
            FitWindow->ShowRunFailureCause(
                QString::fromStdString(analysis_->dataFault(Grid().Cells(), tableSize_)));
        }
        std::rethrow_exception(shared->failure); // the lines before it stay
    }
    if (result.invalidCell)
        RunStoppedAtCell(*result.invalidCell);
    else if (result.details)
        // The window takes the fit over; its tables form their texts when they are looked at.
        FitWindow->ShowFit(result.details, QString::fromStdString(result.title));
}

void TDataForm::SetBusy(bool busy)
{
    // Typing meanwhile is refused, never queued into the grid; the pane can still be read.
    // The controls go first: the count field that loses the focus to it still takes its exit
    // step.
    // A disabled control loses the focus for good: the one that had it gets it back.
    if (busy) {
        QWidget* focused = QApplication::focusWidget();
        focusBeforeBusy_ = focused && focused->window() == this ? focused : nullptr;
    }
    settingBusy_ = true;
    client_->setEnabled(!busy);
    menuBar()->setEnabled(!busy);
    settingBusy_ = false;
    running_ = busy;
    if (!busy && focusBeforeBusy_ && focusBeforeBusy_->isEnabled())
        focusBeforeBusy_->setFocus(Qt::OtherFocusReason);
}

void TDataForm::closeEvent(QCloseEvent* event)
{
    // Closed during a Run: the Run is dropped, as by its Cancel (closing the progress window
    // cancels). Data not saved are asked about once the Run has ended.
    if (running_) {
        if (auto* progress = findChild<QProgressDialog*>("WorkProgress"))
            progress->close();
        if (DataModified()) {
            event->ignore();
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
            return;
        }
    } else if (!MayClose()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void TDataForm::RunStoppedAtCell(const InvalidCell& cell)
{
    const auto text = [](std::string_view view) {
        return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
    };
    OutMemo->Flush();
    QMessageBox box(QMessageBox::NoIcon, text(cell.caption), text(cell.message), QMessageBox::Ok,
                    this);
    box.setObjectName("MessageBox");
    KeepCaptionWhole(box);
    box.exec();
    // The grid gets the focus with the offending cell selected.
    DataGrid->setFocus(Qt::OtherFocusReason);
    const QModelIndex at = gridModel_->index(cell.row, cell.column);
    if (at.isValid()) {
        DataGrid->setCurrentIndex(at);
        DataGrid->selectionModel()->select(at, QItemSelectionModel::ClearAndSelect);
        DataGrid->scrollTo(at);
    }
}

void TDataForm::FitDetails1Click()
{
    FitWindow->show();
    FitWindow->raise();
    FitWindow->activateWindow();
}

void TDataForm::Compare1Click()
{
    if (!CompareFilesWindow)
        CompareFilesWindow = new CompareWindow(Analysis(), windowTitle() + " - Compare", this);
    CompareFilesWindow->show();
    CompareFilesWindow->raise();
    CompareFilesWindow->activateWindow();
    Guarded([this] { CompareFilesWindow->ChooseFilesButtonClick(); });
}

void TDataForm::ImportTrials1Click()
{
    DataGrid->CommitEditor();
    Guarded([this] {
        if (!TrialsDialog) {
            TrialsDialog = new ImportTrialsDialog(Analysis(), this);
            connect(TrialsDialog, &ImportTrialsDialog::LoadGroup, this,
                    &TDataForm::LoadTrialTable);
            connect(TrialsDialog, &ImportTrialsDialog::SummariseGroups, this,
                    &TDataForm::SummariseTrialTables);
        }
        TrialsDialog->open();
    });
}

void TDataForm::LoadTrialTable(const TrialTable& table)
{
    Guarded([&] {
        ApplyPendingCount();
        Undoable("Import Trials", [&] { ApplyDataFile(table.contents); });
        ForgetDataFile();
        ShowNote(QString("Imported %1 trials: %2")
                     .arg(table.trials)
                     .arg(QString::fromStdString(table.contents.title)));
    });
}

void TDataForm::SummariseTrialTables(const std::vector<TrialTable>& tables,
                                     const QString& heading)
{
    Guarded([&] {
        const std::optional<std::vector<std::string>> lines
            = BackgroundTask::Compute<std::vector<std::string>>(
                this, "Fitting the tables\u2026",
                [analysis = analysis_, tables, equal = EqualCheck->isChecked(),
                 heading = heading.toStdString(),
                 separator = DecimalSeparator()](WorkControl& control) {
                    VectorOutputLog log;
                    log.SetDecimalSeparator(separator);
                    std::size_t done = 0;
                    ::SummariseTrialTables(*analysis, tables, equal, heading, log, [&] {
                        control.SetProgress(static_cast<double>(done++)
                                            / static_cast<double>(tables.size()));
                        return control.CancelRequested();
                    });
                    return log.lines;
                });
        if (!lines) {
            ShowNote("Summary cancelled: the output is as it was.");
            return;
        }
        for (const std::string& line : *lines)
            AddOutputLine(line);
    });
}

void TDataForm::ExampleButtonClick()
{
    Guarded([this] {
        Undoable("Example", [this] { FillExample(); });
        ForgetDataFile();
    });
}

void TDataForm::ClearDataButtonClick()
{
    Guarded([this] {
        Undoable("Clear Data", [this] { ClearData(); });
        ForgetDataFile();
    });
}

void TDataForm::ClearData()
{
    CountEdit->setText("3");
    CountEditExit();
    EqualCheck->setChecked(false);
    TitleEdit->clear();
    ClearCellBlock();
}

// The window holds what the user typed, so nothing is cleared until a file has been chosen and
// read: a cancelled dialog or a file that cannot be opened leaves the window as it was.
void TDataForm::LoadDataButtonClick()
{
    DataGrid->CommitEditor();
    Guarded([this] {
        if (const std::optional<std::string> name = dataFiles_->ChooseFileToLoad())
            LoadFromFile(*name, QFile::decodeName(name->c_str()));
    });
}

void TDataForm::LoadDataFile(const QString& path)
{
    DataGrid->CommitEditor();
    Guarded([&] {
        try {
            LoadFromFile(QFile::encodeName(path).toStdString(), path);
        } catch (const Failure&) {
            RecentFiles::Remove(QFileInfo(path).absoluteFilePath());
            QMetaObject::invokeMethod(
                this, [this] { UpdateRecentMenu(); }, Qt::QueuedConnection);
            throw;
        }
    });
}

// A file whose count is not a whole number (or too large to show) cannot be read: the count
// box says why, and the window stays as it was. So does a Cancel of the reading.
void TDataForm::LoadFromFile(const std::string& name, const QString& path)
{
    const std::optional<DataFileContents> contents = BackgroundTask::Compute<DataFileContents>(
        this, "Loading the data\u2026",
        [name, analysis = analysis_](WorkControl&) {
            DataFileContents read = analysis->readDataFile(ReadWholeFile(name));
            // The texts are decoded where they are: a copy of a million cells would cost as
            // much memory as the cells themselves. Only texts that decoding changes are
            // rewritten.
            read.title = DecodeTextLine(read.title);
            read.countText = DecodeTextLine(read.countText);
            std::vector<std::tuple<int, int, std::string>> decoded;
            read.cells.ForEachCell([&](int column, int row, std::string_view text) {
                std::string utf8 = DecodeTextLine(text);
                if (utf8 != text)
                    decoded.emplace_back(column, row, std::move(utf8));
            });
            for (const auto& [column, row, text] : decoded)
                read.cells.SetCell(column, row, text);
            return read;
        });
    if (!contents)
        return;
    if (!contents->count || *contents->count > MaxShownTableSize) {
        ShowCountMessage(contents->count
                             ? QString("Number of tables must not exceed %1").arg(MaxShownTableSize)
                             : QString("Number of tables must be an integer"));
        return;
    }
    Undoable("Load Data", [&] { ApplyDataFile(*contents); });
    RememberDataFile(path);
}

void TDataForm::ApplyDataFile(const DataFileContents& contents)
{
    ClearData();
    TitleEdit->setText(QString::fromStdString(contents.title));
    CountEdit->setText(QString::fromStdString(contents.countText));
    CountEditExit();
    if (tableSize_ < 1)
        return; // no cell is read; the choice stays off
    // The marker, or its absence, decides the model whatever the exit step chose.
    EqualCheck->setChecked(contents.equalMarker);
    const auto [columns, rows] = analysis_->GridExtent(tableSize_);
    gridModel_->ReplaceBlock(columns, rows, contents.cells);
}

void TDataForm::SaveDataButtonClick()
{
    DataGrid->CommitEditor();
    Guarded([this] { SaveData(true); });
}

void TDataForm::SaveInPlaceClick()
{
    DataGrid->CommitEditor();
    Guarded([this] { SaveData(false); });
}

bool TDataForm::SaveData(bool ask)
{
    ApplyPendingCount();
    const std::optional<std::string> name
        = ask || dataFileName_.isEmpty()
              ? dataFiles_->ChooseFileToSave(dataFileName_)
              : std::optional<std::string>(QFile::encodeName(dataFileName_).toStdString());
    if (!name)
        return false;
    // The lines are formed and written off the GUI thread from copies of the fields (the
    // cells' copy shares them); a Cancel before the new file is complete leaves the old one.
    const std::optional<bool> written = BackgroundTask::Compute<bool>(
        this, "Saving the data\u2026",
        [name = *name, analysis = analysis_, title = TitleEdit->text().toStdString(),
         countText = CountEdit->text().toStdString(), equal = EqualCheck->isChecked(),
         cells = Grid().Cells(), tableSize = tableSize_](WorkControl& control) {
            return WriteTextFile(name,
                                 analysis->dataFileLines(title, countText, equal, cells, tableSize),
                                 [&control] { return control.Commit(); });
        });
    if (!written || !*written)
        return false;
    RememberDataFile(QFile::decodeName(name->c_str()));
    return true;
}

bool TDataForm::DataModified() const
{
    return !UndoStack->isClean() || CountEdit->text() != savedCountText_
           || EqualCheck->isChecked() != savedEqual_;
}

bool TDataForm::MayClose()
{
    DataGrid->CommitEditor();
    if (!DataModified())
        return true;
    const QString file
        = dataFileName_.isEmpty()
              ? QString("The data have not been saved.")
              : QString("The data differ from %1.").arg(QFileInfo(dataFileName_).fileName());
    OutMemo->Flush();
    QMessageBox box(QMessageBox::Question, caption_, file + " Save them before closing?",
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box.setObjectName("ClosePrompt");
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    KeepCaptionWhole(box);
    switch (box.exec()) {
    case QMessageBox::Discard:
        return true;
    case QMessageBox::Save: {
        bool saved = false;
        Guarded([this, &saved] { saved = SaveData(false); });
        return saved;
    }
    default:
        return false;
    }
}

void TDataForm::Help2Click()
{
    Guarded([this] { ShowHelp(this); });
}

void TDataForm::About1Click()
{
    Guarded([this] { ShowAboutBox(this); });
}

void TDataForm::CopyButtonClick()
{
    Guarded([this] { output_->Copy(); });
}

void TDataForm::PrintButtonClick()
{
    Guarded([this] { output_->Print(); });
}

void TDataForm::SaveButtonClick()
{
    Guarded([this] { output_->Save(); });
}

void TDataForm::ClearButtonClick()
{
    Guarded([this] { output_->Clear(); });
}

QPrinter& TDataForm::Printer()
{
    return output_->Printer();
}

void TDataForm::QuitButtonClick()
{
    close();
}
