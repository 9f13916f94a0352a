#pragma once

#include "fit/TableComparison.h"
#include "views/BackgroundTask.h"
#include "views/LazyFileDialog.h"

#include <QPrinter>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct AnalysisKind;
class QFileDialog;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class RocPlot;

// The Compare window (View > Compare with Data Files...): saved data files of one analysis
// compared (fit/TableComparison.h). Every table's operating characteristic with its own curve
// and the joint curve they share, in probability and Gaussian coordinates, each plot with its
// legend and the plots' export, copy and print; below them the comparison as text (each fit in
// brief, the test of one curve and the pairwise differences) with Copy and Print.
class CompareWindow : public QWidget, public BusyWindow {
    Q_OBJECT
public:
    CompareWindow(const AnalysisKind& kind, const QString& caption, QWidget* parent = nullptr);
    ~CompareWindow() override;

    // Room for both plots above the comparison's text; ShowSecondaryWindow keeps it within the
    // screen.
    QSize sizeHint() const override { return { 900, 900 }; }

    // Reads, fits and compares the files off the GUI thread, and shows the result; a Cancel
    // leaves the window as it was.
    void CompareFiles(const QStringList& files, std::optional<bool> equal);
    // The buttons and plots are refused while files are compared.
    void SetBusy(bool busy) override;
    void ShowComparison(const TableComparison& comparison);

    const std::optional<TableComparison>& Comparison() const { return comparison_; }
    QString Text() const;

    QLabel* StatusLabel = nullptr;
    RocPlot* ProbabilityPlot = nullptr;
    RocPlot* GaussianPlot = nullptr;
    QPlainTextEdit* ResultText = nullptr;
    QPushButton* ChooseFilesButton = nullptr;
    QPushButton* CopyTextButton = nullptr;
    QPushButton* PrintTextButton = nullptr;
    QPushButton* SaveTextButton = nullptr;
    QPushButton* SaveCsvButton = nullptr;
    QFileDialog* FilesDialog = nullptr;

public slots:
    // Asks for the data files (two or more) and compares them with the model their markers
    // give.
    void ChooseFilesButtonClick();
    void CopyTextButtonClick();
    void PrintTextButtonClick();
    // Writes the text to a file, as Save Output writes a report.
    void SaveTextButtonClick();
    // Writes the comparison as a CSV table, the one sdtfit compare --csv writes.
    void SaveCsvButtonClick();

private:
    const AnalysisKind& kind_;
    std::optional<TableComparison> comparison_;
    QPrinter printer_;
    void SaveLines(std::unique_ptr<LazyFileDialog>& dialog, const LazyFileDialog::Setup& setup,
                   const std::vector<std::string>& lines);

    std::unique_ptr<LazyFileDialog> saveTextDialog_, saveCsvDialog_;
};
