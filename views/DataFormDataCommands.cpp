// The commands on the window's data as a whole: Load Data, Save and Save Data, Import Trials,
// Example and Clear Data, and the question whether unsaved data may be dropped.
#include "views/DataForm.h"

#include "analyses/TrialTables.h"
#include "base/Failure.h"
#include "fit/LikelihoodVerdict.h"
#include "shell/TextEncoding.h"
#include "shell/TextFile.h"
#include "views/BackgroundTask.h"
#include "views/DataFileCommands.h"
#include "views/FailureBox.h"
#include "views/ImportTrialsDialog.h"
#include "views/KeptCopyQuestion.h"
#include "views/OutputCommands.h"
#include "views/RecentFiles.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QUndoStack>

#include <tuple>
#include <utility>

void TDataForm::ImportTrials1Click()
{
    DataGrid->CommitEditor();
    Guarded([this] {
        if (!TrialsDialog) {
            TrialsDialog = new ImportTrialsDialog(Analysis(), this);
            connect(TrialsDialog, &ImportTrialsDialog::LoadGroup, this, &TDataForm::LoadTrialTable);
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

void TDataForm::SummariseTrialTables(const std::vector<TrialTable>& tables, const QString& heading)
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
// box says why, and the window stays as it was. So does a Cancel of the reading. Beside the file
// there may be copies of its text that a save which did not end left there: the user chooses
// between the newest of them and the file as it is.
void TDataForm::LoadFromFile(const std::string& name, const QString& path)
{
    const auto takeApart = [analysis = analysis_](std::string_view bytes) {
        DataFileContents read = analysis->readDataFile(bytes);
        // The texts are decoded where they are: a copy of a million cells would cost as much
        // memory as the cells themselves. Only texts that decoding changes are rewritten.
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
    };
    struct FileRead {
        std::optional<DataFileContents> contents; // taken apart at once when no copy was left
        std::string text; // otherwise the file's text, until the user has chosen
        std::vector<KeptCopy> copies;
    };
    std::optional<FileRead> read = BackgroundTask::Compute<FileRead>(
        this, "Loading the data\u2026", [name, takeApart](WorkControl&) {
            FileRead file { std::nullopt, ReadWholeFile(name), {} };
            file.copies = LeftOverCopies(name, file.text);
            if (file.copies.empty())
                file.contents = takeApart(std::exchange(file.text, {}));
            return file;
        });
    if (!read)
        return;
    bool fromKeptCopy = false;
    if (!read->copies.empty()) {
        const KeptCopyChoice choice = AskAboutKeptCopy(
            this, caption_, path, read->copies, static_cast<std::int64_t>(read->text.size()));
        if (choice == KeptCopyChoice::Cancel)
            return;
        fromKeptCopy = choice == KeptCopyChoice::KeptCopy;
        read->contents = BackgroundTask::Compute<DataFileContents>(
            this, "Loading the data\u2026",
            [takeApart, text = std::move(read->text),
             copy = fromKeptCopy ? read->copies.front().path : std::string()](WorkControl&) {
                return copy.empty() ? takeApart(text) : takeApart(ReadWholeFile(copy));
            });
        if (!read->contents)
            return;
    }
    const std::optional<DataFileContents>& contents = read->contents;
    if (!contents->count || *contents->count > MaxShownTableSize) {
        ShowCountMessage(contents->count
                             ? QString("Number of tables must not exceed %1").arg(MaxShownTableSize)
                             : QString("Number of tables must be an integer"));
        return;
    }
    Undoable("Load Data", [&] { ApplyDataFile(*contents); });
    RememberDataFile(path);
    keptCopies_ = std::move(read->copies);
    if (fromKeptCopy) {
        // The data are the copy's, not the file's, until they are saved to it.
        UndoStack->resetClean();
        UpdateTitleBar();
        ShowNote(QString("Opened the copy of %1 kept before its interrupted save: Save puts it "
                         "back in the file.")
                     .arg(QFileInfo(path).fileName()));
    }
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
    const QString saved = QFile::decodeName(name->c_str());
    // The copies offered at Load Data go once the data chosen then are in their file.
    if (QFileInfo(saved).absoluteFilePath() == dataFileName_)
        RemoveKeptCopies(keptCopies_);
    keptCopies_.clear();
    RememberDataFile(saved);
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
    FinishMessageBox(box);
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
