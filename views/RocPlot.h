#pragma once

#include "fit/RocGeometry.h"

#include <QPointF>
#include <QPrinter>
#include <QWidget>

#include <optional>
#include <vector>

class QChart;
class QChartView;
class QFileDialog;
class QPainter;
class QPushButton;

// One operating-characteristic plot with its commands: export as PNG, SVG or PDF, copy the
// image and print. It draws what the core hands it (RocGeometry): the chance diagonal, the
// fitted curve or line and the observed points.
class RocPlot : public QWidget {
    Q_OBJECT
public:
    enum class Coordinates { Probability, Gaussian };

    explicit RocPlot(Coordinates coordinates, QWidget* parent = nullptr);

    // Shows the observed points and fitted curve of a fit; until the first, an empty frame. The
    // chart follows when the plot is shown. A warning (a fit with no finite maximum) goes into
    // the plot's title, so an exported picture carries it too.
    void ShowRoc(const RocGeometry& roc, const QString& warning = {});

    // Several tables in one plot: each table's points and its own fitted curve in a colour of its
    // own, named in the legend, and a curve they share (the joint fit of a comparison) in black.
    struct Layer {
        QString name;
        RocGeometry roc;
    };
    void ShowRocs(const std::vector<Layer>& tables, const std::optional<RocGeometry>& shared,
                  const QString& sharedName);

    // The curves of several models of one table over its observed points, each curve in a
    // colour of its own and named in the legend. The points of each curve are in the plot's
    // coordinates (a curved z-ROC is drawn as the curve it is).
    struct ModelCurve {
        QString name;
        std::vector<QPointF> points;
    };
    void ShowModelCurves(const std::vector<ObservedRocPoint>& observed,
                         const std::vector<ModelCurve>& curves);

    // Writes the plot to `path` in the format its suffix names (png, svg or pdf, any case):
    // a PNG of ExportPixels, an SVG and a one-page PDF of ExportWidth x ExportHeight points, both
    // vector drawings. False when the suffix is none of them or the file cannot be written, with
    // the reason in `why` when given.
    bool ExportTo(const QString& path, QString* why = nullptr) const;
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
    static QSize ExportPixels()
    {
        return { PixelsPerPoint * ExportWidth, PixelsPerPoint * ExportHeight };
    }

public slots:
    void ExportButtonClick();
    void CopyImageButtonClick();
    void PrintButtonClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void UpdateChart();
    // Renders a copy of the chart, laid out at the export size, into `target`.
    void Render(QPainter& painter, const QRectF& target) const;
    QChart* BuildChart() const;

    QChartView* View = nullptr;
    QPushButton* ExportButton = nullptr;
    QPushButton* CopyImageButton = nullptr;
    QPushButton* PrintButton = nullptr;
    QFileDialog* ExportDialog = nullptr;

    Coordinates coordinates_;
    std::optional<RocGeometry> roc_;
    std::vector<Layer> layers_;
    std::vector<ModelCurve> modelCurves_;
    std::optional<RocGeometry> shared_;
    QString sharedName_;
    QString warning_;
    QChart* chart_ = nullptr;
    bool chartCurrent_ = true;
    QPrinter printer_;
};
