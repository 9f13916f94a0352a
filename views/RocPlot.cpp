#include "views/RocPlot.h"

#include "views/RocPlotChart.h"

#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <vector>

namespace {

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
    // Small enough that Fit Details, with a plot above its tables and plots in its Compare
    // Models tab, fits a 1366 x 768 screen; the plots take what room the window has.
    View->setMinimumSize(240, 240);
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
