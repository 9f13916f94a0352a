// The chart of a type-2 operating characteristic (the Metacognition window's plots): how often
// confidence reaches each level after a correct response against after an error, observed and
// as the fitted model gives it. Drawn, exported, copied and printed as every RocPlot is.
#include "views/RocPlot.h"

#include "views/RocPlotChart.h"

#include <QChart>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>

QChart* RocPlot::BuildType2Chart() const
{
    const Type2Curves& roc = *type2_;
    QChart* chart = NewRocChart(roc.title);

    auto* chance = new QLineSeries;
    chance->setName("Chance");
    chance->append(0, 0);
    chance->append(1, 1);
    chance->setPen(QPen(QColor(128, 128, 128), 1.2, Qt::DashLine));
    chart->addSeries(chance);

    // The model in the first colour of the models' curves after black, its points hollow so
    // that an observed point under one shows through.
    const QColor model = ModelCurveStyles()[1].colour;
    if (!roc.curve.empty()) {
        auto* curve = new QLineSeries;
        curve->setName("Model");
        for (const QPointF& p : roc.curve)
            curve->append(p);
        curve->setPen(QPen(model, ModelPenWidth));
        chart->addSeries(curve);
    }
    if (!roc.fitted.empty()) {
        auto* fitted = new QScatterSeries;
        fitted->setName("Fitted");
        fitted->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
        fitted->setMarkerSize(9);
        fitted->setColor(Qt::white);
        fitted->setBorderColor(model);
        for (const QPointF& p : roc.fitted)
            fitted->append(p);
        chart->addSeries(fitted);
    }
    if (!roc.observed.empty()) {
        auto* observed = new QScatterSeries;
        observed->setName("Observed");
        observed->setMarkerShape(QScatterSeries::MarkerShapeCircle);
        observed->setMarkerSize(8);
        observed->setColor(Qt::black);
        observed->setBorderColor(Qt::black);
        for (const QPointF& p : roc.observed)
            observed->append(p);
        chart->addSeries(observed);
    }

    QValueAxis* x = MakeAxis("P(confidence \u2265 k | error)", 0, 1, 0.2, "%.1f");
    QValueAxis* y = MakeAxis("P(confidence \u2265 k | correct)", 0, 1, 0.2, "%.1f");
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    for (QAbstractSeries* series : chart->series()) {
        series->attachAxis(x);
        series->attachAxis(y);
    }
    StyleRocLegend(chart, Qt::AlignBottom);
    return chart;
}
