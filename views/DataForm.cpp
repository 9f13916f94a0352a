#include "views/DataForm.h"

#include "views/AboutBox.h"
#include "base/Failure.h"
#include "views/FailureBox.h"
#include "views/FitDetailsWindow.h"
#include "views/HelpViewer.h"
#include "shell/IntegerConversion.h"
#include "shell/TextEncoding.h"
#include "shell/TextFile.h"
#include "views/TextPrinter.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QCheckBox>
#include <QEvent>
#include <QFileDialog>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QTableView>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The client area the window was designed for, in pixels of its dialog font (a font 13 pixels
// high). With a larger font every position and size grows by the same factors.
constexpr int DesignClientWidth = 557;
constexpr int DesignClientHeight = 448;
constexpr int DesignFontHeight = 13;
constexpr int DesignOutputHeight = 232;
constexpr int DesignColumnWidth = 64;
constexpr int DesignRowHeight = 24;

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

// The wait cursor while a long output is laid out for saving or printing.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace

TDataForm::TDataForm(const Design& design, QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(design.caption);
    client_ = new QWidget(this);
    client_->setObjectName("Client");
    setCentralWidget(client_);
    BuildControls(design);
    FitWindow = new FitDetailsWindow(design.caption, this);
    BuildMenus();
    SetTabOrder();
    ComputeScale(design);

    client_->installEventFilter(this);
    CountEdit->installEventFilter(this);
    resize(static_cast<int>(std::lround(DesignClientWidth * scaleX_)),
           static_cast<int>(std::lround(DesignClientHeight * scaleY_)) + menuBar()->sizeHint().height());
    move(design.position);
    LayOut();
    ReadDecimalSeparator();
    TitleEdit->setFocus();
}

TDataForm::~TDataForm() = default;

void TDataForm::BuildControls(const Design& design)
{
    TitleEdit = new QLineEdit(client_);
    TitleEdit->setObjectName("TitleEdit");
    // A title line of any length must survive Load Data and Save Data; QLineEdit would cut it
    // at 32767 characters.
    TitleEdit->setMaxLength(std::numeric_limits<int>::max());
    Place(TitleEdit, { 40, 8, 481, 21 });
    Place(MakeLabel(client_, "Label2", "Title:"), { 8, 8, 23, 13 });

    CountEdit = new QLineEdit(design.countText, client_);
    CountEdit->setObjectName(design.countName);
    Place(CountEdit, design.countEdit);
    Place(MakeLabel(client_, "Label1", design.countLabel), design.countLabelRect);

    EqualCheck = new QCheckBox("Fit equal variance model", client_);
    EqualCheck->setObjectName("EqualCheck");
    Place(EqualCheck, design.equalCheck);

    gridModel_ = new CellGridModel(design.growth, design.fixedExtent, design.initialShown, this);
    DataGrid = new QTableView(client_);
    DataGrid->setObjectName("DataGrid");
    DataGrid->setModel(gridModel_);
    DataGrid->horizontalHeader()->hide();
    DataGrid->verticalHeader()->hide();
    DataGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    DataGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    DataGrid->setShowGrid(true);
    DataGrid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    DataGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
    DataGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                              | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    DataGrid->setTabKeyNavigation(true);
    const bool growsByColumns = design.growth == CellGridModel::Growth::Columns;
    DataGrid->setHorizontalScrollBarPolicy(growsByColumns ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    DataGrid->setVerticalScrollBarPolicy(growsByColumns ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    Place(DataGrid, design.dataGrid);
    int labelNumber = 3;
    for (const auto& [caption, rect] : design.gridLabels)
        Place(MakeLabel(client_, QString("Label%1").arg(labelNumber++), caption), rect);

    ClearDataButton = MakeButton(client_, "ClearDataButton", "Clear Data");
    Place(ClearDataButton, design.clearData);
    ExampleButton = MakeButton(client_, "ExampleButton", "Example");
    Place(ExampleButton, design.example);
    LoadDataButton = MakeButton(client_, "LoadDataButton", "Load Data");
    Place(LoadDataButton, design.loadData);
    SaveDataButton = MakeButton(client_, "SaveDataButton", "Save Data");
    Place(SaveDataButton, design.saveData);
    RunButton = MakeButton(client_, "RunButton", "Run");
    Place(RunButton, { 8, 184, 57, 25 });
    CopyButton = MakeButton(client_, "CopyButton", "Copy Output");
    Place(CopyButton, { 184, 184, 65, 25 });
    PrintButton = MakeButton(client_, "PrintButton", "Print Output");
    Place(PrintButton, { 256, 184, 65, 25 });
    SaveButton = MakeButton(client_, "SaveButton", "Save Output");
    Place(SaveButton, { 328, 184, 65, 25 });
    ClearButton = MakeButton(client_, "ClearButton", "Clear Output");
    Place(ClearButton, { 400, 184, 65, 25 });
    QuitButton = MakeButton(client_, "QuitButton", "Exit");
    Place(QuitButton, { 496, 184, 51, 25 });

    OutMemo = new OutputPane(client_);
    OutMemo->setObjectName("OutMemo");

    connect(RunButton, &QPushButton::clicked, this, &TDataForm::RunButtonClick);
    connect(ClearDataButton, &QPushButton::clicked, this, &TDataForm::ClearDataButtonClick);
    connect(ExampleButton, &QPushButton::clicked, this, &TDataForm::ExampleButtonClick);
    connect(CopyButton, &QPushButton::clicked, this, &TDataForm::CopyButtonClick);
    connect(PrintButton, &QPushButton::clicked, this, &TDataForm::PrintButtonClick);
    connect(SaveButton, &QPushButton::clicked, this, &TDataForm::SaveButtonClick);
    connect(ClearButton, &QPushButton::clicked, this, &TDataForm::ClearButtonClick);
    connect(QuitButton, &QPushButton::clicked, this, &TDataForm::QuitButtonClick);

    connect(LoadDataButton, &QPushButton::clicked, this, &TDataForm::LoadDataButtonClick);
    connect(SaveDataButton, &QPushButton::clicked, this, &TDataForm::SaveDataButtonClick);

    // The open dialog accepts a name that does not exist: opening it then reports the failure.
    DataOpenDialog = new QFileDialog(this, QString(), QString());
    DataOpenDialog->setObjectName("DataOpenDialog");
    DataOpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    DataOpenDialog->setFileMode(QFileDialog::AnyFile);
    DataOpenDialog->setDefaultSuffix("in");
    DataOpenDialog->setNameFilters({ "Input files (*.in)", "All Files (*.*)" });
    DataOpenDialog->setOption(QFileDialog::DontUseNativeDialog);

    DataSaveDialog = new QFileDialog(this, QString(), QString());
    DataSaveDialog->setObjectName("DataSaveDialog");
    DataSaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    DataSaveDialog->setFileMode(QFileDialog::AnyFile);
    DataSaveDialog->setDefaultSuffix("in");
    DataSaveDialog->setNameFilters({ "Input files (*.in)", "Output files (*.out)", "All Files (*)" });
    DataSaveDialog->setOption(QFileDialog::DontConfirmOverwrite);
    DataSaveDialog->setOption(QFileDialog::DontUseNativeDialog);

    OutSaveDialog = new QFileDialog(this, QString(), QString());
    OutSaveDialog->setObjectName("OutSaveDialog");
    OutSaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    OutSaveDialog->setFileMode(QFileDialog::AnyFile);
    OutSaveDialog->setDefaultSuffix("out");
    OutSaveDialog->setNameFilters({ "Output files (*.out)", "All files (*.*)" });
    OutSaveDialog->setOption(QFileDialog::DontConfirmOverwrite);
    OutSaveDialog->setOption(QFileDialog::DontUseNativeDialog);
}

void TDataForm::BuildMenus()
{
    auto action = [this](QMenu* menu, const char* name, const QString& caption, void (TDataForm::*slot)()) {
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
    Save2 = action(dataMenu, "Save2", "&Save", &TDataForm::Save2Click);
    dataMenu->addSeparator()->setObjectName("N1");
    Example1 = action(dataMenu, "Example1", "&Example", &TDataForm::Example1Click);

    Run1 = menuBar()->addAction("&Run");
    Run1->setObjectName("Run1");
    connect(Run1, &QAction::triggered, this, &TDataForm::Run1Click);

    QMenu* output = menuBar()->addMenu("&Output");
    output->setObjectName("Output1");
    Copy1 = action(output, "Copy1", "Cop&y", &TDataForm::Copy1Click);
    Print1 = action(output, "Print1", "&Print", &TDataForm::Print1Click);
    Save1 = action(output, "Save1", "&Save", &TDataForm::Save1Click);
    Clear1 = action(output, "Clear1", "&Clear", &TDataForm::Clear1Click);

    QMenu* view = menuBar()->addMenu("&View");
    view->setObjectName("View1");
    FitDetails1 = action(view, "FitDetails1", "&Fit Details", &TDataForm::FitDetails1Click);

    QMenu* help = menuBar()->addMenu("&Help");
    help->setObjectName("Help1");
    Help2 = action(help, "Help2", "&Help", &TDataForm::Help2Click);
    About1 = action(help, "About1", "&About", &TDataForm::About1Click);
}

void TDataForm::SetTabOrder()
{
    const std::vector<QWidget*> order { TitleEdit, CountEdit, EqualCheck, DataGrid,
                                        ClearDataButton, ExampleButton, RunButton, CopyButton,
                                        PrintButton, SaveButton, ClearButton, QuitButton,
                                        LoadDataButton, SaveDataButton };
    for (std::size_t i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
}

void TDataForm::Place(QWidget* widget, const QRect& design)
{
    placed_.emplace_back(widget, design);
}

// Scale factors that make every caption fit: the dialog font may be larger than the one the
// window was designed for.
void TDataForm::ComputeScale(const Design& design)
{
    (void)design;
    const QFontMetrics metrics(font());
    scaleY_ = std::max(1.0, static_cast<double>(metrics.height()) / DesignFontHeight);
    double scaleX = 1;
    for (const auto& [widget, rect] : placed_) {
        int needed = 0;
        if (auto* button = qobject_cast<QPushButton*>(widget))
            needed = metrics.horizontalAdvance(button->text()) + 12;
        else if (auto* label = qobject_cast<QLabel*>(widget))
            needed = metrics.horizontalAdvance(label->text());
        else if (auto* check = qobject_cast<QCheckBox*>(widget))
            needed = check->sizeHint().width();
        if (needed > 0 && rect.width() > 0)
            scaleX = std::max(scaleX, static_cast<double>(needed) / rect.width());
    }
    scaleX_ = scaleX;
}

void TDataForm::LayOut()
{
    auto scaled = [this](const QRect& r) {
        return QRect(static_cast<int>(std::lround(r.x() * scaleX_)),
                     static_cast<int>(std::lround(r.y() * scaleY_)),
                     static_cast<int>(std::lround(r.width() * scaleX_)),
                     static_cast<int>(std::lround(r.height() * scaleY_)));
    };
    for (const auto& [widget, rect] : placed_) {
        QRect geometry = scaled(rect);
        if (qobject_cast<QLabel*>(widget))
            geometry.setSize(geometry.size().expandedTo(widget->sizeHint()));
        widget->setGeometry(geometry);
    }
    DataGrid->horizontalHeader()->setDefaultSectionSize(static_cast<int>(std::lround(DesignColumnWidth * scaleX_)));
    DataGrid->verticalHeader()->setDefaultSectionSize(static_cast<int>(std::lround(DesignRowHeight * scaleY_)));
    const int outputHeight = static_cast<int>(std::lround(DesignOutputHeight * scaleY_));
    OutMemo->setGeometry(0, client_->height() - outputHeight, client_->width(), outputHeight);
}

void TDataForm::ReadDecimalSeparator()
{
    // The first character of the locale's decimal symbol; the report's fixed-width columns need
    // a single character, so a symbol outside ASCII falls back to ".".
    const QString symbol = QLocale().decimalPoint();
    const QChar first = symbol.isEmpty() ? QChar('.') : symbol.front();
    SetDecimalSeparator(first.unicode() < 128 ? static_cast<char>(first.unicode()) : '.');
}

void TDataForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LocaleChange)
        ReadDecimalSeparator();
    QMainWindow::changeEvent(event);
}

bool TDataForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == client_ && event->type() == QEvent::Resize) {
        LayOut();
    } else if (watched == CountEdit && event->type() == QEvent::FocusOut) {
        // Only a move of the focus to another control of the window leaves the field; opening a
        // menu or switching to another window does not.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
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
    box.exec();
}

void TDataForm::ApplyCountField()
{
    const std::optional<std::int32_t> value = ConvertInteger(CountEdit->text().toStdString());
    if (!value || *value > MaxShownTableSize) {
        ShowCountMessage(value ? QString("Number of tables must not exceed %1").arg(MaxShownTableSize)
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

void TDataForm::Guarded(const std::function<void()>& command)
{
    RunGuarded(this, command, [this] { OutMemo->Flush(); });
}

void TDataForm::AddOutputLine(std::string_view text)
{
    OutMemo->AppendLine(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void TDataForm::RunButtonClick()
{
    runCompleted_ = false;
    Guarded([this] { RunAnalysis(); });
    if (!runCompleted_)
        FitWindow->MarkNotCurrent();
}

void TDataForm::RunCompleted(const std::string& title, const std::function<FitDetails()>& details)
{
    try {
        FitWindow->ShowFit(details(), QString::fromStdString(title));
        runCompleted_ = true;
    } catch (const Failure&) {
        // The report is complete; only the window's fit stays behind.
    }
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
    box.exec();
    // The grid gets the focus with its current cell where the user left it.
    DataGrid->setFocus(Qt::OtherFocusReason);
}

void TDataForm::FitDetails1Click()
{
    FitWindow->show();
    FitWindow->raise();
    FitWindow->activateWindow();
}

void TDataForm::ExampleButtonClick()
{
    Guarded([this] { FillExample(); });
}

void TDataForm::ClearDataButtonClick()
{
    Guarded([this] { ClearData(); });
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
    Guarded([this] {
        DataOpenDialog->selectNameFilter(DataOpenDialog->nameFilters().value(0));
        if (DataOpenDialog->exec() != QDialog::Accepted || DataOpenDialog->selectedFiles().isEmpty())
            return;
        const QString path = DataOpenDialog->selectedFiles().constFirst();
        const std::string bytes = ReadWholeFile(QFile::encodeName(path).toStdString());
        ApplyDataFile(ReadDataFileBytes(bytes));
    });
}

void TDataForm::ApplyDataFile(const DataFileContents& contents)
{
    ClearData();
    TitleEdit->setText(QString::fromStdString(DecodeTextLine(contents.title)));
    CountEdit->setText(QString::fromStdString(DecodeTextLine(contents.countText)));
    CountEditExit();
    if (tableSize_ < 1)
        return; // no cell is read; the choice stays off
    // The marker, or its absence, decides the model whatever the exit step chose.
    EqualCheck->setChecked(contents.equalMarker);
    const QSize block = TableBlock(tableSize_);
    CellTexts cells;
    contents.cells.ForEachCell([&](int column, int row, std::string_view text) {
        cells.SetCell(column, row, DecodeTextLine(text));
    });
    gridModel_->ReplaceBlock(block.width(), block.height(), cells);
}

void TDataForm::SaveDataButtonClick()
{
    Guarded([this] {
        DataSaveDialog->selectNameFilter(DataSaveDialog->nameFilters().value(0));
        if (DataSaveDialog->exec() != QDialog::Accepted || DataSaveDialog->selectedFiles().isEmpty())
            return;
        const QString path = DataSaveDialog->selectedFiles().constFirst();
        WriteTextFile(QFile::encodeName(path).toStdString(), DataFileLines());
    });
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
    Guarded([this] {
        OutMemo->Flush();
        OutMemo->selectAll();
        OutMemo->copy();
    });
}

void TDataForm::PrintButtonClick()
{
    Guarded([this] {
        // A new dialog each time, so it starts from the printer's current settings. Printing to
        // a file stays offered: without a print server it is the only printer there is.
        QPrintDialog PrintDialog1(&printer_, this);
        PrintDialog1.setObjectName("PrintDialog1");
        PrintDialog1.setOption(QAbstractPrintDialog::PrintSelection, false);
        PrintDialog1.setOption(QAbstractPrintDialog::PrintPageRange, false);
        PrintDialog1.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
        if (PrintDialog1.exec() != QDialog::Accepted)
            return;
        const BusyCursor busy;
        if (!PrintTextLines(printer_, OutMemo->font(), OutMemo->DisplayedLines()))
            throw Failure("The printer could not be opened");
    });
}

void TDataForm::SaveButtonClick()
{
    Guarded([this] {
        OutSaveDialog->selectNameFilter(OutSaveDialog->nameFilters().value(0));
        if (OutSaveDialog->exec() != QDialog::Accepted || OutSaveDialog->selectedFiles().isEmpty())
            return;
        const QString path = OutSaveDialog->selectedFiles().constFirst();
        const BusyCursor busy;
        std::vector<std::string> lines;
        for (const QString& line : OutMemo->DisplayedLines())
            lines.push_back(line.toStdString());
        WriteTextFile(QFile::encodeName(path).toStdString(), lines);
    });
}

void TDataForm::ClearButtonClick()
{
    Guarded([this] {
        OutMemo->Flush();
        OutMemo->clear();
    });
}

void TDataForm::QuitButtonClick()
{
    close();
}
