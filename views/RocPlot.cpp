#include "views/RocPlot.h"

#include "views/FailureBox.h"
#include "views/LazyFileDialog.h"

#include <QApplication>
#include <QBuffer>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsObject>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QLegend>
#include <QLegendMarker>
#include <QLocale>
#include <QLineSeries>
#include <QMessageBox>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPushButton>
#include <QSaveFile>
#include <QScatterSeries>
#include <QSvgGenerator>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace {

QValueAxis* MakeAxis(const QString& title, double low, double high, double interval,
                     const QString& format)
{
    auto* axis = new QValueAxis;
    axis->setTitleText(title);
    axis->setRange(low, high);
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0);
    axis->setTickInterval(interval);
    axis->setMinorTickCount(interval < 0.5 ? 1 : 0);
    axis->setLabelFormat(format);
    QFont titleFont = axis->titleFont();
    titleFont.setPointSizeF(11);
    titleFont.setBold(false);
    axis->setTitleFont(titleFont);
    QFont labelFont = axis->labelsFont();
    labelFont.setPointSizeF(9.5);
    axis->setLabelsFont(labelFont);
    axis->setLinePen(QPen(Qt::black, 1));
    axis->setLabelsColor(Qt::black);
    axis->setTitleBrush(Qt::black);
    axis->setGridLinePen(QPen(QColor(220, 220, 220), 0.8));
    axis->setMinorGridLinePen(QPen(QColor(238, 238, 238), 0.6));
    return axis;
}

// A z axis labelled at every whole number (every step-th), negative ones with a true minus sign
// (U+2212) rather than the hyphen a printf format gives.
QValueAxis* MakeZAxis(const QString& title, double low, double high, int step = 1)
{
    auto* axis = new QCategoryAxis;
    QValueAxis* common = MakeAxis(title, low, high, 1, "%.0f");
    axis->setTitleText(common->titleText());
    axis->setTitleFont(common->titleFont());
    axis->setLabelsFont(common->labelsFont());
    axis->setLinePen(common->linePen());
    axis->setLabelsColor(common->labelsColor());
    axis->setTitleBrush(common->titleBrush());
    axis->setGridLinePen(common->gridLinePen());
    delete common;
    axis->setRange(low, high);
    axis->setStartValue(low);
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    for (int z = static_cast<int>(std::ceil(low)); z <= static_cast<int>(std::floor(high)); ++z)
        if (z % step == 0)
            axis->append(z < 0 ? QString(QChar(0x2212)) + QString::number(-z) : QString::number(z),
                         z);
    return axis;
}

// Both kinds of plot compare a curve with the diagonal, so one unit takes the same length on
// both axes: the plot area is made square, centred in the space the chart's layout gives it.
void SquarePlotArea(QChart* chart)
{
    chart->setPlotArea(QRectF());
    chart->layout()->invalidate();
    chart->layout()->activate();
    const QRectF area = chart->plotArea();
    const double side = std::min(area.width(), area.height());
    if (side <= 0)
        return;
    chart->setPlotArea(QRectF(area.left() + (area.width() - side) / 2,
                              area.top() + (area.height() - side) / 2, side, side));
    chart->layout()->invalidate();
    chart->layout()->activate();
}

// A chart view that keeps its chart's plot area square at every size.
class SquareChartView : public QChartView {
public:
    using QChartView::QChartView;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QChartView::resizeEvent(event);
        if (chart())
            SquarePlotArea(chart());
    }
};

// A chart makes a graphics item for every point of a scatter series, which takes minutes for
// the points of a hundred thousand conditions. Beyond this many points a series keeps only its
// legend entry and one item draws its points.
constexpr std::size_t MaxPointItems = 2000;

// The points of one scatter series drawn by a single item over the plot area, in the series'
// marker: circles of its size, filled and outlined in its colours. The axes run from `low` to
// `high` both ways.
class PointCloud : public QGraphicsObject {
public:
    PointCloud(QChart* chart, const QScatterSeries& series, std::vector<QPointF> points,
               double low, double high)
        : QGraphicsObject(chart)
        , chart_(chart)
        , points_(std::move(points))
        , low_(low)
        , high_(high)
        , size_(series.markerSize())
        , pen_(series.borderColor(), 1.0)
        , brush_(series.color())
    {
        setZValue(ScatterZValue);
        QObject::connect(chart, &QGraphicsWidget::geometryChanged, this,
                         [this] { prepareGeometryChange(); });
        QObject::connect(chart, &QChart::plotAreaChanged, this, [this] { update(); });
    }

    QRectF boundingRect() const override { return chart_->rect(); }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        const QRectF area = chart_->plotArea();
        if (area.isEmpty() || high_ <= low_)
            return;
        painter->save();
        painter->setClipRect(area);
        if (painter->paintEngine() && painter->paintEngine()->type() == QPaintEngine::Raster) {
            // On the screen and into images the points are drawn once into a picture of the
            // plot area, which every later paint copies.
            const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1;
            if (cache_.isNull() || cacheArea_ != area.size() || cache_.devicePixelRatio() != ratio)
                DrawCache(area.size(), ratio);
            painter->drawImage(area.topLeft(), cache_);
        } else {
            // Vector output (a PDF, an SVG, a printer) gets each point as a circle.
            painter->setPen(pen_);
            painter->setBrush(brush_);
            painter->setRenderHint(QPainter::Antialiasing);
            ForEachPlace(area, [&](const QPointF& at) {
                painter->drawEllipse(at, size_ / 2, size_ / 2);
            });
        }
        painter->restore();
    }

private:
    // Above the lines, as a chart stacks its scatter series.
    static constexpr double ScatterZValue = 7.5;

    // Calls f with each point's place in the chart, the plot area being `area`.
    template <typename F> void ForEachPlace(const QRectF& area, F&& f) const
    {
        const double scaleX = area.width() / (high_ - low_);
        const double scaleY = area.height() / (high_ - low_);
        for (const QPointF& p : points_)
            f(QPointF(area.left() + (p.x() - low_) * scaleX,
                      area.bottom() - (p.y() - low_) * scaleY));
    }

    // The points over a transparent picture of the plot area, each a copy of one marker drawn
    // once.
    void DrawCache(const QSizeF& area, qreal ratio)
    {
        const int side = static_cast<int>(std::ceil((size_ + 2) * ratio));
        QImage marker(side, side, QImage::Format_ARGB32_Premultiplied);
        marker.setDevicePixelRatio(ratio);
        marker.fill(Qt::transparent);
        {
            QPainter draw(&marker);
            draw.setRenderHint(QPainter::Antialiasing);
            draw.setPen(pen_);
            draw.setBrush(brush_);
            const double middle = side / ratio / 2;
            draw.drawEllipse(QPointF(middle, middle), size_ / 2, size_ / 2);
        }
        cacheArea_ = area;
        cache_ = QImage((area * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        cache_.setDevicePixelRatio(ratio);
        cache_.fill(Qt::transparent);
        QPainter draw(&cache_);
        const QPointF half(side / ratio / 2, side / ratio / 2);
        ForEachPlace(QRectF(QPointF(0, 0), area),
                     [&](const QPointF& at) { draw.drawImage(at - half, marker); });
    }

    QChart* chart_;
    std::vector<QPointF> points_;
    double low_, high_, size_;
    QPen pen_;
    QBrush brush_;
    QImage cache_;
    QSizeF cacheArea_;
};

// Gives the series of a chart its points or, when there are many, an item that draws them. The
// axes run from low to high.
void SetPoints(QChart* chart, QScatterSeries* series, const std::vector<QPointF>& points,
               double low, double high)
{
    if (points.size() > MaxPointItems) {
        new PointCloud(chart, *series, points, low, high);
        return;
    }
    for (const QPointF& p : points)
        series->append(p);
}

} // namespace

RocPlot::RocPlot(Coordinates coordinates, QWidget* parent)
    : QWidget(parent)
    , coordinates_(coordinates)
{
    setObjectName(coordinates == Coordinates::Probability ? "ProbabilityPlot" : "GaussianPlot");
    chart_ = BuildChart();
    View = new SquareChartView(chart_, this);
    View->setObjectName("View");
    View->setRenderHint(QPainter::Antialiasing);
    View->setMinimumSize(300, 300);
    View->setBackgroundBrush(Qt::white);

    ExportButton = new QPushButton("&Export...", this);
    ExportButton->setObjectName("ExportButton");
    CopyImageButton = new QPushButton("Copy &Image", this);
    CopyImageButton->setObjectName("CopyImageButton");
    PrintButton = new QPushButton("&Print...", this);
    PrintButton->setObjectName("PrintButton");
    connect(ExportButton, &QPushButton::clicked, this, &RocPlot::ExportButtonClick);
    connect(CopyImageButton, &QPushButton::clicked, this, &RocPlot::CopyImageButtonClick);
    connect(PrintButton, &QPushButton::clicked, this, &RocPlot::PrintButtonClick);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ExportButton);
    buttons->addWidget(CopyImageButton);
    buttons->addWidget(PrintButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(View, 1);
    layout->addLayout(buttons);
}

QChart* RocPlot::BuildChart() const
{
    auto* chart = new QChart;
    chart->setBackgroundRoundness(0);
    chart->setDropShadowEnabled(false);
    chart->setBackgroundBrush(Qt::white);
    chart->setBackgroundPen(Qt::NoPen);
    chart->setMargins(QMargins(4, 4, 8, 4));
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    // Axis labels with the decimal separator of the user's locale, as the tables have it.
    chart->setLocale(QLocale());
    chart->setLocalizeNumbers(true);
    QFont titleFont = chart->titleFont();
    titleFont.setPointSizeF(11);
    chart->setTitleFont(titleFont);
    chart->setTitleBrush(Qt::black);

    const bool gaussian = coordinates_ == Coordinates::Gaussian;
    // A warning takes the title's place, where an exported picture keeps it (the axes say which
    // coordinates they are).
    chart->setTitle(!warning_.isEmpty() ? "ROC (" + warning_ + ")"
                    : gaussian          ? "ROC in Gaussian coordinates"
                                        : "ROC in probability coordinates");

    // Observed points in the coordinates of the plot; in Gaussian coordinates a point with a
    // rate of 0 or 1 lies at infinity and is left out.
    auto pointsOf = [gaussian](const RocGeometry& roc) {
        std::vector<QPointF> points;
        for (const ObservedRocPoint& p : roc.observed) {
            if (!gaussian)
                points.emplace_back(p.falseAlarm, p.hit);
            else if (p.zFalseAlarm && p.zHit)
                points.emplace_back(*p.zFalseAlarm, *p.zHit);
        }
        return points;
    };
    std::vector<QPointF> observed;
    if (roc_)
        observed = pointsOf(*roc_);
    std::vector<QPointF> allObserved = observed;
    for (const Layer& layer : layers_) {
        const std::vector<QPointF> points = pointsOf(layer.roc);
        allObserved.insert(allObserved.end(), points.begin(), points.end());
    }

    // The z axes are square and symmetric: at least -3 to 3, widened by half units to take in
    // every point.
    double low = 0, high = 1;
    if (gaussian) {
        double extent = 3;
        for (const QPointF& p : allObserved)
            extent = std::max({ extent, std::ceil(2 * std::abs(p.x()) + 0.5) / 2,
                                std::ceil(2 * std::abs(p.y()) + 0.5) / 2 });
        low = -extent;
        high = extent;
    }

    auto* chance = new QLineSeries;
    chance->setName("Chance");
    chance->append(low, low);
    chance->append(high, high);
    chance->setPen(QPen(QColor(128, 128, 128), 1.2, Qt::DashLine));

    auto curveOf = [&](const RocGeometry& roc, const QString& name, const QPen& pen) {
        auto* curve = new QLineSeries;
        curve->setName(name);
        if (gaussian) {
            curve->append(low, roc.line->ZHit(low));
            curve->append(high, roc.line->ZHit(high));
        } else {
            for (const RocPoint& p : roc.curve)
                curve->append(p.falseAlarm, p.hit);
        }
        curve->setPen(pen);
        return curve;
    };
    QLineSeries* fitted = nullptr;
    if (roc_ && roc_->line)
        fitted = curveOf(*roc_, "Fitted model", QPen(Qt::black, 1.6));

    auto* points = new QScatterSeries;
    points->setName("Observed");
    points->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    points->setMarkerSize(8);
    points->setColor(Qt::black);
    points->setBorderColor(Qt::black);

    chart->addSeries(chance);
    if (fitted)
        chart->addSeries(fitted);
    if (layers_.empty()) {
        SetPoints(chart, points, observed, low, high);
        chart->addSeries(points);
    } else {
        delete points;
    }

    // The tables of a comparison, each in its colour: the points named in the legend, the
    // table's own curve thin beside them; the shared curve last, on top.
    static const QColor Palette[]
        = { QColor(0, 114, 178), QColor(213, 94, 0),   QColor(0, 158, 115),   QColor(204, 121, 167),
            QColor(230, 159, 0), QColor(86, 180, 233), QColor(120, 120, 120), QColor(160, 30, 30) };
    std::vector<QAbstractSeries*> unnamed;
    for (std::size_t i = 0; i < layers_.size(); ++i) {
        const Layer& layer = layers_[i];
        const QColor colour = Palette[i % std::size(Palette)];
        if (layer.roc.line) {
            QLineSeries* own = curveOf(layer.roc, layer.name, QPen(colour, 1.0));
            chart->addSeries(own);
            unnamed.push_back(own);
        }
        auto* tablePoints = new QScatterSeries;
        tablePoints->setName(layer.name);
        tablePoints->setMarkerShape(QScatterSeries::MarkerShapeCircle);
        tablePoints->setMarkerSize(8);
        tablePoints->setColor(colour);
        tablePoints->setBorderColor(colour);
        SetPoints(chart, tablePoints, pointsOf(layer.roc), low, high);
        chart->addSeries(tablePoints);
    }
    if (!layers_.empty() && shared_ && shared_->line)
        chart->addSeries(curveOf(*shared_, sharedName_, QPen(Qt::black, 2.0)));
    for (std::size_t i = 0; i < modelCurves_.size(); ++i) {
        auto* curve = new QLineSeries;
        curve->setName(modelCurves_[i].name);
        for (const QPointF& p : modelCurves_[i].points)
            curve->append(p);
        curve->setPen(QPen(Palette[i % std::size(Palette)], 1.6));
        chart->addSeries(curve);
    }

    // Beside a legend of the models the plot is narrow: labels at every other mark, so that
    // none of them is cut to "...".
    const bool narrow = !modelCurves_.empty();
    const double interval = narrow ? 0.5 : 0.2;
    const int zStep = narrow ? 2 : 1;
    QValueAxis* x = gaussian ? MakeZAxis("z(FA)", low, high, zStep)
                             : MakeAxis("P(FA)", 0, 1, interval, "%.1f");
    QValueAxis* y = gaussian ? MakeZAxis("z(Hit)", low, high, zStep)
                             : MakeAxis("P(Hit)", 0, 1, interval, "%.1f");
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    for (QAbstractSeries* series : chart->series()) {
        series->attachAxis(x);
        series->attachAxis(y);
    }

    for (QAbstractSeries* series : unnamed)
        for (QLegendMarker* marker : chart->legend()->markers(series))
            marker->setVisible(false);
    // The models' curves are more names than a row under the plot holds: they stand beside it.
    chart->legend()->setAlignment(modelCurves_.empty() ? Qt::AlignBottom : Qt::AlignRight);
    chart->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
    chart->legend()->setLabelColor(Qt::black);
    chart->legend()->setShowToolTips(true);
    QFont legendFont = chart->legend()->font();
    legendFont.setPointSizeF(9.5);
    chart->legend()->setFont(legendFont);
    return chart;
}

void RocPlot::ShowRoc(const RocGeometry& roc, const QString& warning)
{
    roc_ = roc;
    modelCurves_.clear();
    warning_ = warning;
    // A chart holds a graphics item per point: a hidden plot draws its points when it is shown.
    chartCurrent_ = false;
    if (isVisible())
        UpdateChart();
}

void RocPlot::showEvent(QShowEvent* event)
{
    if (!chartCurrent_)
        UpdateChart();
    QWidget::showEvent(event);
}

void RocPlot::UpdateChart()
{
    chartCurrent_ = true;
    QChart* old = chart_;
    chart_ = BuildChart();
    View->setChart(chart_);
    SquarePlotArea(chart_);
    delete old;
}

void RocPlot::ShowRocs(const std::vector<Layer>& tables, const std::optional<RocGeometry>& shared,
                       const QString& sharedName)
{
    roc_.reset();
    modelCurves_.clear();
    layers_ = tables;
    shared_ = shared;
    sharedName_ = sharedName;
    UpdateChart();
}

void RocPlot::ShowModelCurves(const std::vector<ObservedRocPoint>& observed,
                              const std::vector<ModelCurve>& curves)
{
    roc_ = RocGeometry { observed, std::nullopt, {} };
    layers_.clear();
    shared_.reset();
    warning_.clear();
    modelCurves_ = curves;
    UpdateChart();
}

void RocPlot::Render(QPainter& painter, const QRectF& target) const
{
    // A fresh chart laid out at the exported size, so the picture does not depend on the size
    // of the window; the scene is drawn as vectors onto whatever device the painter holds.
    QGraphicsScene scene;
    QChart* chart = BuildChart();
    scene.addItem(chart);
    chart->resize(ExportWidth, ExportHeight);
    SquarePlotArea(chart);
    scene.setSceneRect(0, 0, ExportWidth, ExportHeight);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    scene.render(&painter, target, scene.sceneRect(), Qt::KeepAspectRatio);
}

QImage RocPlot::Image() const
{
    QImage image(ExportPixels(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    // 3 pixels a point: 216 pixels an inch.
    image.setDotsPerMeterX(8504);
    image.setDotsPerMeterY(8504);
    QPainter painter(&image);
    Render(painter, QRectF(QPointF(0, 0), QSizeF(ExportPixels())));
    return image;
}

bool RocPlot::ExportTo(const QString& path) const
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != "png" && suffix != "svg" && suffix != "pdf")
        return false;
    // The picture goes to a new file that replaces the old one only once it is complete: a
    // failed export leaves the old file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    bool drawn = false;
    if (suffix == "png") {
        // Encoded in memory, then written: the PNG encoder loses its buffers when a write
        // fails under it (a full disk), while a failed write of the bytes costs nothing.
        QByteArray png;
        QBuffer buffer(&png);
        drawn = buffer.open(QIODevice::WriteOnly) && Image().save(&buffer, "PNG")
                && file.write(png) == png.size();
    } else if (suffix == "svg") {
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        svg.setSize(QSize(ExportWidth, ExportHeight));
        svg.setViewBox(QRect(0, 0, ExportWidth, ExportHeight));
        svg.setResolution(72);
        svg.setTitle(chart_->title());
        QPainter painter;
        if (painter.begin(&svg)) {
            Render(painter, QRectF(0, 0, ExportWidth, ExportHeight));
            drawn = painter.end();
        }
    } else {
        QPdfWriter pdf(&file);
        pdf.setPageSize(QPageSize(QSizeF(ExportWidth, ExportHeight), QPageSize::Point));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setTitle(chart_->title());
        QPainter painter;
        if (painter.begin(&pdf)) {
            Render(painter, QRectF(QPointF(0, 0), QSizeF(pdf.width(), pdf.height())));
            drawn = painter.end();
        }
    }
    if (!drawn || file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void RocPlot::PrintTo(QPrinter& printer) const
{
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    const double scale = std::min(page.width() / ExportWidth, page.height() / ExportHeight);
    Render(painter, QRectF(0, 0, scale * ExportWidth, scale * ExportHeight));
    painter.end();
}

void RocPlot::ExportButtonClick()
{
    // Built on first use, as it takes a tenth of a second; it opens in the folder used last.
    if (!ExportDialog) {
        ExportDialog = new QFileDialog(this, "Export Plot");
        ExportDialog->setObjectName("ExportDialog");
        ExportDialog->setAcceptMode(QFileDialog::AcceptSave);
        ExportDialog->setNameFilters(
            { "PNG image (*.png)", "SVG drawing (*.svg)", "PDF document (*.pdf)" });
        ExportDialog->setDefaultSuffix("png");
        ExportDialog->setOption(QFileDialog::DontUseNativeDialog);
        connect(ExportDialog, &QFileDialog::filterSelected, this, [this](const QString& filter) {
            ExportDialog->setDefaultSuffix(filter.section("*.", 1).section(')', 0, 0));
        });
    }
    OpenInLastFolder(*ExportDialog);
    if (ExportDialog->exec() != QDialog::Accepted || ExportDialog->selectedFiles().isEmpty())
        return;
    RememberChosenFolder(*ExportDialog);
    const QString path = ExportDialog->selectedFiles().constFirst();
    if (!ExportTo(path)) {
        QMessageBox box(QMessageBox::Warning, window()->windowTitle(), "Could not write " + path,
                        QMessageBox::Ok, this);
        box.setObjectName("ExportFailedBox");
        KeepCaptionWhole(box);
        box.exec();
    }
}

void RocPlot::CopyImageButtonClick()
{
    QApplication::clipboard()->setImage(Image());
}

void RocPlot::PrintButtonClick()
{
    QPrintDialog dialog(&printer_, this);
    dialog.setObjectName("PlotPrintDialog");
    if (dialog.exec() == QDialog::Accepted)
        PrintTo(printer_);
}
