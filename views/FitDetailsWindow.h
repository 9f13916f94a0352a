#pragma once

#include "fit/FitDetails.h"
#include "fit/ModelComparison.h"
#include "views/BackgroundTask.h"

#include <QWidget>

#include <memory>
#include <optional>

class DetailsTable;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class RocPlot;

// The Fit Details window: the last successful Run's fit as the two plots of its operating
// characteristic (RocPlot) and tables of the estimates, the statistics and the cells
// (FitDetailsTables.h). A Run that fails leaves the fit in place, marked as not current. Above
// the plots a line says when the likelihood has no finite maximum, or when the report's
// iteration stopped short of it. The window's contents are built the first time it is shown or
// given a fit, so a program that never runs a fit never pays for the plots.
class FitDetailsWindow : public QWidget, public BusyWindow {
    Q_OBJECT
public:
    explicit FitDetailsWindow(const QString& caption, QWidget* parent = nullptr);

    // Takes over the fit of a Run. The tables form their texts only when looked at.
    void ShowFit(std::shared_ptr<const FitDetails> details, const QString& title);
    void ShowFit(const FitDetails& details, const QString& title);
    // The last Run failed: the fit shown is not that of the data now in the window.
    void MarkNotCurrent();
    // Says under the status what in the data made the last Run fail, when that can be told.
    void ShowRunFailureCause(const QString& cause);

    bool HasFit() const { return details_ != nullptr; }
    bool IsCurrent() const { return current_; }
    const std::shared_ptr<const FitDetails>& Details() const { return details_; }

    void setVisible(bool visible) override;
    // Large enough for both plots and a dozen rows of a table; ShowSecondaryWindow keeps it
    // within the screen.
    QSize sizeHint() const override { return { 960, 860 }; }
    // Builds the contents, which the window otherwise does when it is first shown or given a fit.
    void EnsureBuilt();

    // The contents, null until the window is first shown or given a fit.
    QLabel* StatusLabel = nullptr;
    // Where the maximum of the likelihood lies, when that changes how the fit is read: none at
    // all (the cause in words), not located, or beyond the report's estimates. Hidden otherwise.
    QLabel* MaximumLabel = nullptr;
    RocPlot* ProbabilityPlot = nullptr;
    RocPlot* GaussianPlot = nullptr;
    DetailsTable* EstimatesTable = nullptr;
    QLabel* EstimatesNote
        = nullptr; // under the estimates: how the intervals are formed, or why there are none
    DetailsTable* StatisticsTable = nullptr;
    DetailsTable* CellsTable = nullptr;
    // The Bootstrap tab: the button that draws tables from the fit (off the GUI thread, with
    // Cancel) and the intervals they give.
    QPushButton* BootstrapButton = nullptr;
    QPlainTextEdit* BootstrapText = nullptr;

    // The Compare Models tab (rating tables): every model of the table fitted, off the GUI
    // thread, as the comparison's text and all curves over the observed points in both
    // coordinates; the selector shows one model's estimates under the comparison.
    QComboBox* ModelSelector = nullptr;
    QPushButton* CompareModelsButton = nullptr;
    QPlainTextEdit* ModelsText = nullptr;
    RocPlot* ModelsProbabilityPlot = nullptr;
    RocPlot* ModelsGaussianPlot = nullptr;

    // Fits every model to the table shown (Cancel leaves the tab as it was).
    void CompareModels();
    const std::shared_ptr<const ModelComparison>& Comparison() const { return comparison_; }

    // Runs the bootstrap of the fit shown with this many tables; a Cancel leaves the details as
    // they were.
    void RunBootstrap(int replicates);
    void SetBusy(bool busy) override;

private:
    QWidget* CreatePlots();
    QWidget* CreateTables();
    QWidget* CreateBootstrapPage();
    QWidget* CreateModelsPage();
    void ShowModelsText();
    void BootstrapButtonClick();
    void UpdateStatus();
    void ShowMaximum(const FitDetails& details);

    std::shared_ptr<const FitDetails> details_;
    std::optional<RatingCounts> modelCounts_; // the table's counts, when it is a rating table
    std::shared_ptr<const ModelComparison> comparison_;
    QString title_;
    bool current_ = false;
};
