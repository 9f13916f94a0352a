// The axes of a RocPlot's chart: probability axes with marks every interval, z axes labelled at
// whole numbers, and the square plot area both kinds of plot have.
#include "views/RocPlotChart.h"

#include <QCategoryAxis>
#include <QChart>
#include <QGraphicsLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

// Builds the axes and fixes the plot area of a chart. Probability axes come straight from
// MakeAxis; z axes take their styling from a temporary MakeAxis result but place their own labels.
// SquarePlotArea measures the chart's laid-out space, so it has to run after the chart has its
// final size, as Render does.
QValueAxis* MakeAxis(const QString& title, double low, double high, double interval,
                     const QString& format)
{
    auto* axis = new QValueAxis;
    axis->setTitleText(title);
    axis->setRange(low, high);
    axis->setTickType(QValueAxis::TicksDynamic);
    // Marks fall on multiples of the interval whatever low is.
    axis->setTickAnchor(0);
    axis->setTickInterval(interval);
    // An interval of 0.2 gets a minor line at 0.1; 0.5 gets none.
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

QValueAxis* MakeZAxis(const QString& title, double low, double high, int step)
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
    // It only lent its style and was never attached to a chart, so nothing else owns it.
    delete common;
    axis->setRange(low, high);
    axis->setStartValue(low);
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // Values must ascend, as the axis ignores a category that ends below the last. From -3.5 to
    // 3.5 with step 2, z runs -3 to 3 and labels −2, 0 and 2.
    for (int z = static_cast<int>(std::ceil(low)); z <= static_cast<int>(std::floor(high)); ++z)
        if (z % step == 0)
            axis->append(z < 0 ? QString(QChar(0x2212)) + QString::number(-z) : QString::number(z),
                         z);
    return axis;
}

void SquarePlotArea(QChart* chart)
{
    // An empty rectangle returns the plot area to automatic layout; otherwise a second call would
    // measure the square set by the first.
    chart->setPlotArea(QRectF());
    chart->layout()->invalidate();
    chart->layout()->activate();
    const QRectF area = chart->plotArea();
    const double side = std::min(area.width(), area.height());
    if (side <= 0)
        return;
    // A 300 by 340 area becomes a 300 square moved down by 20.
    chart->setPlotArea(QRectF(area.left() + (area.width() - side) / 2,
                              area.top() + (area.height() - side) / 2, side, side));
    chart->layout()->invalidate();
    chart->layout()->activate();
}
