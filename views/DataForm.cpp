// The window: its controls and their places, the tab order, the locale's decimal separator,
// closing, help and about. Its menus, editing, Run and data commands are in the other
// DataForm*.cpp files, its history and files in DataFormHistory.cpp.
#include "views/DataForm.h"

#include "base/Failure.h"
#include "shell/DataFile.h"
#include "shell/DecimalSeparator.h"
#include "shell/IntegerConversion.h"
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

#include <QCheckBox>
#include <QCloseEvent>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QUndoStack>

#include <algorithm>
#include <limits>

namespace {

// The parent owns the button, so the window keeps a plain pointer. Auto-default is off, so that
// focus on such a button does not make it the one Enter presses.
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

// The order of the steps matters: the history and the client widget exist before BuildControls
// uses the client, and the menus, tab order and event filters need the controls it makes. The
// count text is kept both as applied and as saved, so DataModified finds no difference in a fresh
// window; a text that is no integer gives table size 0.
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
    // A change of the count or of the model is no step of the history, so cleanChanged does not
    // tell of it. These two signals bring the title bar's mark up to date instead.
    connect(CountEdit, &QLineEdit::textChanged, this, &TDataForm::UpdateTitleBar);
    connect(EqualCheck, &QCheckBox::toggled, this, &TDataForm::UpdateTitleBar);
    FitWindow = new FitDetailsWindow(design.caption, this);
    BuildMenus();
    SetTabOrder();
    // The design's rectangles are in pixels of its own dialog font. The scale to this window's
    // font has to be known before the client sizes are asked for and the layout is applied below.
    layout_.ComputeScale(font());

    client_->installEventFilter(this);
    WatchMenuFocus();
    // The loop below names CountEdit again for the drops. Qt keeps one entry for each filter
    // object, so an event of the field still reaches eventFilter once.
    CountEdit->installEventFilter(this);
    // A file dropped anywhere on the window loads, also where a text field would take the drop.
    for (QWidget* target : { static_cast<QWidget*>(TitleEdit), static_cast<QWidget*>(CountEdit),
                             OutMemo->viewport(), DataGrid->viewport() })
        target->installEventFilter(this);
    // The layout knows the client area alone, so the heights of the menu and status bars are
    // added: bars of 22 and 20 pixels turn a client of 400 into a window of 442. The menus are
    // built before this because the menu bar's size hint depends on its items.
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

// The history and the grid model are children of the window, deleted by the base class after the
// members declared in TDataForm are gone. A signal still connected then would run a slot on those
// dead members.
TDataForm::~TDataForm()
{
    // The history tells of its cleanness as it goes, and closing an open editor commits it,
    // when the window is no longer there.
    UndoStack->disconnect(this);
    gridModel_->disconnect(this);
}

// Each control becomes a child of client_, which owns it, and its design rectangle goes to
// layout_; the constructor applies the layout once everything is placed. Rectangles read left,
// top, width, height: the title at { 40, 8, 481, 21 } ends at 521.
void TDataForm::BuildControls(const Design& design)
{
    TitleEdit = new QLineEdit(client_);
    TitleEdit->setObjectName("TitleEdit");
    // A title line of any length must survive Load Data and Save Data; QLineEdit would cut it
    // at 32767 characters.
    TitleEdit->setMaxLength(std::numeric_limits<int>::max());
    layout_.Place(TitleEdit, { 40, 8, 481, 21 }, FormLayout::Stretch::Width);
    // Qt sends textEdited for the user's typing but not for setText, so a title set by Example,
    // Clear Data or Load Data makes no typing step beside the step of that command.
    connect(TitleEdit, &QLineEdit::textEdited, this, [this] { TitleEdited(titleBefore_); });
    // The title is one line of the data file: a line break pasted into it becomes a space, so
    // a saved file always reads back (TitleLine, as the tables of a trial file make theirs).
    connect(TitleEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        const std::string utf8 = text.toStdString();
        // The setText below sends textChanged again. That nested call ends here, because the
        // joined text is already one line.
        if (IsTitleLine(utf8))
            return;
        // setText moves the cursor to the end, so its place is kept and put back, held to the new
        // length: a cursor at 12 in a text that is now 10 long goes to 10.
        const int cursor = TitleEdit->cursorPosition();
        const QString joined = QString::fromStdString(TitleLine(utf8));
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

    // This one choice decides the model's growth, which header is shown and which scroll bar may
    // appear. The other direction has as many lines as the analysis has cell kinds: two kinds
    // growing by columns make a grid of two rows.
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
    // Typing on a cell opens its editor, and the model lacks the new text until the editor is
    // committed. Commands that read or replace the cells, such as SaveDataButtonClick, therefore
    // call CommitEditor first.
    DataGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                              | QAbstractItemView::AnyKeyPressed
                              | QAbstractItemView::SelectedClicked);
    // Tab moves from cell to cell inside the grid, which is a single stop in the order SetTabOrder
    // makes.
    DataGrid->setTabKeyNavigation(true);
    DataGrid->setHorizontalScrollBarPolicy(growsByColumns ? Qt::ScrollBarAsNeeded
                                                          : Qt::ScrollBarAlwaysOff);
    DataGrid->setVerticalScrollBarPolicy(growsByColumns ? Qt::ScrollBarAlwaysOff
                                                        : Qt::ScrollBarAsNeeded);
    layout_.PlaceGrid(DataGrid, design.dataGrid, growsByColumns);
    // Label1 and Label2 are taken by the count and the title, so the first heading of the grid is
    // Label3.
    int labelNumber = 3;
    for (const auto& [caption, rect] : design.gridLabels) {
        layout_.Place(MakeLabel(client_, QString("Label%1").arg(labelNumber++), caption), rect);
        gridLabelNames_ << caption;
    }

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
    // The output commands act on the pane they are given, so the pane has to be made first.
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

// The designed order, with the output pane a stop of its own after Exit, so that a report can be
// scrolled and copied from the keyboard.
void TDataForm::SetTabOrder()
{
    const std::vector<QWidget*> order { TitleEdit,       CountEdit,      EqualCheck,    DataGrid,
                                        ClearDataButton, ExampleButton,  RunButton,     CopyButton,
                                        PrintButton,     SaveButton,     ClearButton,   QuitButton,
                                        OutMemo,         LoadDataButton, SaveDataButton };
    // Each call links one neighbouring pair, so the 15 controls take 14 calls, made in list order
    // because each link builds on the one before.
    for (std::size_t i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
}

void TDataForm::ReadDecimalSeparator()
{
    // The separator is shared by the whole program, not kept in the window. Work off the GUI
    // thread takes its own copy at the start, as SummariseTrialTables does, so a change of locale
    // midway does not mix separators in one report.
    SetDecimalSeparator(ReportDecimalSeparator(QLocale().decimalPoint().toStdString()));
}

void TDataForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LocaleChange)
        ReadDecimalSeparator();
    QMainWindow::changeEvent(event);
}

// A close is accepted at once only when nothing would be lost; otherwise it is refused here and
// either tried again later or left to the user's answer in MayClose.
void TDataForm::closeEvent(QCloseEvent* event)
{
    // Closed during a Run: the Run is dropped, as by its Cancel (closing the progress window
    // cancels). Data not saved are asked about once the Run has ended.
    if (running_) {
        // The progress window is looked up by its object name and may not be there, in which case
        // there is nothing to cancel.
        if (auto* progress = findChild<QProgressDialog*>("WorkProgress"))
            progress->close();
        if (DataModified()) {
            event->ignore();
            // The queued close comes back through this method from the event loop. If the Run is
            // still ending, this branch queues another; once running_ is false, MayClose asks its
            // question.
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
            return;
        }
    } else if (!MayClose()) {
        // MayClose is also false when Save was chosen but no file was written, so a cancelled file
        // dialog or a failed save keeps the window open with its data.
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void TDataForm::Help2Click()
{
    Guarded([this] { ShowHelp(this); });
}

void TDataForm::About1Click()
{
    Guarded([this] { ShowAboutBox(this); });
}

void TDataForm::QuitButtonClick()
{
    // Going through close() brings Exit to closeEvent, so it asks about unsaved data just as the
    // window's own close button does.
    close();
}
