#pragma once

#include "fit/FitDetails.h"

#include <QPrinter>
#include <QTableWidget>
#include <QWidget>

#include <optional>
#include <vector>

class QChart;
class QChartView;
class QFileDialog;
class QLabel;
class QPainter;
class QPushButton;
class QTabWidget;

// One point of the operating characteristic as the data give it.
struct RocPoint {
    double falseAlarm = 0, hit = 0;
};

// The observed operating characteristic of a fit. Rating data give one point per criterion of
// the kept categories: the proportions of noise and of signal trials rated above it, cumulated
// from the most signal-like category down (for 6 kept categories, 5 points). Conditions give
// each condition's false-alarm and hit rates. A row without trials gives no point.
std::vector<RocPoint> ObservedRocPoints(const FitDetails& details);

// A table whose selection copies to the clipboard as tab-separated text (Ctrl+C, or Copy in its
// context menu), with the column headings when whole rows are selected.
class DetailsTable : public QTableWidget {
    Q_OBJECT
public:
    explicit DetailsTable(QWidget* parent = nullptr);

    // The selected cells, rows by newline and columns by tab; empty cells stay as empty fields
    // so the columns line up when pasted into a spreadsheet.
    QString SelectionText() const;
    void CopySelection() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// One operating-characteristic plot with its commands: export as PNG, SVG or PDF, copy the
// image and print.
class RocPlot : public QWidget {
    Q_OBJECT
public:
    enum class Coordinates { Probability, Gaussian };

    explicit RocPlot(Coordinates coordinates, QWidget* parent = nullptr);

    // Shows the observed points and fitted curve of `details`, or an empty frame for nothing.
    void ShowFit(const FitDetails* details);

    // Writes the plot to `path` in the format its suffix names (png, svg or pdf, any case):
    // a PNG of ExportPixels, an SVG and a one-page PDF of ExportWidth x ExportHeight points, both vector drawings.
    // False when the suffix is none of them or the file cannot be written.
    bool ExportTo(const QString& path) const;
    // The plot as an image of ExportPixels, as the clipboard and PNG export get it.
    QImage Image() const;
    // Draws the plot on the printer's first page, as large as fits.
    void PrintTo(QPrinter& printer) const;

    QPrinter& Printer() { return printer_; }
    QChart* Chart() const { return chart_; }

    // The exported picture in points (SVG, PDF) and, at three pixels a point, the PNG: 4.5
    // inches wide, a column of most journals' pages, and tall enough for the title and legend
    // above and below a square plot.
    static constexpr int ExportWidth = 324, ExportHeight = 384;
    static constexpr int PixelsPerPoint = 3;
    static QSize ExportPixels() { return { PixelsPerPoint * ExportWidth, PixelsPerPoint * ExportHeight }; }

    QChartView* View = nullptr;
    QPushButton* ExportButton = nullptr;
    QPushButton* CopyImageButton = nullptr;
    QPushButton* PrintButton = nullptr;
    QFileDialog* ExportDialog = nullptr;

public slots:
    void ExportButtonClick();
    void CopyImageButtonClick();
    void PrintButtonClick();

private:
    // Renders a copy of the chart, laid out at the export size, into `target`.
    void Render(QPainter& painter, const QRectF& target) const;
    QChart* BuildChart() const;

    Coordinates coordinates_;
    std::optional<FitDetails> details_;
    QChart* chart_ = nullptr;
    QPrinter printer_;
};

// The text of one end of a profile-likelihood interval, for the estimates table: the endpoint
// with `decimals` decimals, "−∞" / "+∞" where the likelihood never falls far enough on that
// side all the way to infinity, the limit itself where it is finite (sigma 0, A(z) 0 or 1), and
// "?" where the profile could not be followed to its end.
QString ProfileEndText(const ProfileEnd& end, int decimals = 4);

// The Fit Details window: the last successful Run's fit as the two plots of its operating
// characteristic and tables of the estimates, the statistics and the cells. A Run that fails
// leaves the fit in place, marked as not current. Above the plots a line says when the likelihood
// has no finite maximum, or when the report's iteration stopped short of it.
class FitDetailsWindow : public QWidget {
    Q_OBJECT
public:
    explicit FitDetailsWindow(const QString& caption, QWidget* parent = nullptr);

    void ShowFit(const FitDetails& details, const QString& title);
    // The last Run failed: the fit shown is not that of the data now in the window.
    void MarkNotCurrent();

    bool HasFit() const { return details_.has_value(); }
    bool IsCurrent() const { return current_; }
    const std::optional<FitDetails>& Details() const { return details_; }

    QLabel* StatusLabel = nullptr;
    // Where the maximum of the likelihood lies, when that changes how the fit is read: none at
    // all (the cause in words), not located, or beyond the report's estimates. Hidden otherwise.
    QLabel* MaximumLabel = nullptr;
    RocPlot* ProbabilityPlot = nullptr;
    RocPlot* GaussianPlot = nullptr;
    QTabWidget* Tables = nullptr;
    DetailsTable* EstimatesTable = nullptr;
    QLabel* EstimatesNote = nullptr; // under the estimates: how the intervals are formed, or why there are none
    DetailsTable* StatisticsTable = nullptr;
    DetailsTable* CellsTable = nullptr;

private:
    void UpdateStatus();
    void ShowMaximum(const FitDetails& details);
    void FillEstimates(const FitDetails& details);
    void FillStatistics(const FitDetails& details);
    void FillCells(const FitDetails& details);

    std::optional<FitDetails> details_;
    QString title_;
    bool current_ = false;
};
