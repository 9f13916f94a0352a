#pragma once

// The axes and plot area of a RocPlot's chart (RocPlotAxes.cpp), for the files that build, show
// and export it.

#include <QString>
#include <Qt>

class QChart;
class QValueAxis;

// An axis from low to high with a mark every `interval` (and one between, below 0.5), its labels
// in the printf-like `format`.
QValueAxis* MakeAxis(const QString& title, double low, double high, double interval,
                     const QString& format);

// A z axis labelled at every whole number (every step-th), negative ones with a true minus sign
// (U+2212) rather than the hyphen a printf format gives.
QValueAxis* MakeZAxis(const QString& title, double low, double high, int step = 1);

// Both kinds of plot compare a curve with the diagonal, so one unit takes the same length on
// both axes: the plot area is made square, centred in the space the chart's layout gives it.
void SquarePlotArea(QChart* chart);

// A chart as every RocPlot draws it: white, without a frame, its title and axis labels in the
// plot's fonts, numbers with the locale's decimal separator.
QChart* NewRocChart(const QString& title);
// The legend at `alignment`, each series' marker in the series' own shape.
void StyleRocLegend(QChart* chart, Qt::Alignment alignment);
