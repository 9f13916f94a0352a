// The series of a RocPlot's chart: the chance diagonal, the fitted curve or line, the observed
// points (drawn by one item when there are many), the tables of a comparison and the curves of
// the models, each in its colour, with the legend.
#include "views/RocPlot.h"

#include "views/RocPlotChart.h"

#include <QChart>
#include <QGraphicsLayout>
#include <QGraphicsObject>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLocale>
#include <QPaintEngine>
#include <QPainter>
#include <QScatterSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <span>
#include <vector>

namespace {

// A chart makes a graphics item for every point of a scatter series, which takes minutes for
// the points of a hundred thousand conditions. Beyond this many points a series keeps only its
// legend entry and one item draws its points.
constexpr std::size_t MaxPointItems = 2000;

// The points of one scatter series drawn by a single item over the plot area, in the series'
// marker: circles of its size, filled and outlined in its colours. The axes run from `low` to
// `high` both ways.
class PointCloud : public QGraphicsObject {
public:
    PointCloud(QChart* chart, const QScatterSeries& series, std::vector<QPointF> points, double low,
               double high)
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
            ForEachPlace(
                area, [&](const QPointF& at) { painter->drawEllipse(at, size_ / 2, size_ / 2); });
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

QChart* NewRocChart(const QString& title)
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
    chart->setTitle(title);
    return chart;
}

void StyleRocLegend(QChart* chart, Qt::Alignment alignment)
{
    chart->legend()->setAlignment(alignment);
    chart->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
    chart->legend()->setLabelColor(Qt::black);
    chart->legend()->setShowToolTips(true);
    QFont legendFont = chart->legend()->font();
    legendFont.setPointSizeF(9.5);
    chart->legend()->setFont(legendFont);
}

std::span<const RocPlot::CurveStyle> RocPlot::ModelCurveStyles()
{
    // In the order of the rating models (fit/RatingModels.cpp): ev black and solid, the curve
    // every other model is measured against; the binormal and the mixture, whose curves often
    // all but coincide, blue dashes against vermilion dots.
    static const CurveStyle styles[] = {
        { QColor(0, 0, 0), {} },
        { QColor(0, 114, 178), { 3.5, 2 } },
        { QColor(0, 158, 115), { 6, 1.5, 1, 1.5 } },
        { QColor(213, 94, 0), { 1, 1.5 } },
        { QColor(230, 159, 0), { 9, 2.5 } },
        { QColor(204, 121, 167), { 4, 1.5, 1, 1.5, 1, 1.5 } },
    };
    return styles;
}

QChart* RocPlot::BuildChart() const
{
    if (type2_)
        return BuildType2Chart();
    const bool gaussian = coordinates_ == Coordinates::Gaussian;
    // A warning takes the title's place, where an exported picture keeps it (the axes say which
    // coordinates they are).
    const QString coordinates = gaussian ? "Gaussian coordinates" : "probability coordinates";
    QChart* chart = NewRocChart(!warning_.isEmpty()    ? "ROC (" + warning_ + ")"
                                : modelCurves_.empty() ? "ROC in " + coordinates
                                                       : "Models in " + coordinates);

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
    // "Observed" is in the legend only beside points it names.
    if (layers_.empty() && !observed.empty()) {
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
    // The models' curves in their order, which keeps the legend's order as the choice changes;
    // the chosen curve is thick enough to stand out under the others.
    QLineSeries* chosen = nullptr;
    const std::span<const CurveStyle> styles = ModelCurveStyles();
    for (const ModelCurve& model : modelCurves_) {
        auto* curve = new QLineSeries;
        curve->setName(model.name);
        for (const QPointF& p : model.points)
            curve->append(p);
        const CurveStyle& style
            = styles[static_cast<std::size_t>(std::max(0, model.style)) % styles.size()];
        const bool isChosen = model.name == chosenModel_;
        QPen pen(style.colour, isChosen ? ChosenModelPenWidth : ModelPenWidth);
        if (!style.dashes.isEmpty())
            pen.setDashPattern(style.dashes);
        pen.setCapStyle(Qt::FlatCap);
        curve->setPen(pen);
        chart->addSeries(curve);
        if (isChosen)
            chosen = curve;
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
    StyleRocLegend(chart, modelCurves_.empty() ? Qt::AlignBottom : Qt::AlignRight);
    if (chosen)
        for (QLegendMarker* marker : chart->legend()->markers(chosen)) {
            QFont bold = chart->legend()->font();
            bold.setBold(true);
            marker->setFont(bold);
        }
    return chart;
}
