#include "views/FitDetailsWindow.h"

#include "base/Failure.h"
#include "gauss/Gauss.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPushButton>
#include <QScreen>
#include <QScatterSeries>
#include <QSplitter>
#include <QSvgGenerator>
#include <QTabWidget>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

std::vector<RocPoint> ObservedRocPoints(const FitDetails& details)
{
    std::vector<RocPoint> points;
    if (details.program == DetailsProgram::Conditions) {
        // Cells: rejections, false alarms, misses, hits.
        for (const CellRowDetail& row : details.cells) {
            if (row.cells.size() < 4)
                continue;
            const double noise = row.cells[0].observed + row.cells[1].observed;
            const double signal = row.cells[2].observed + row.cells[3].observed;
            if (noise > 0 && signal > 0)
                points.push_back({ row.cells[1].observed / noise, row.cells[3].observed / signal });
        }
        return points;
    }
    // Rating cells: noise, signal per kept category, in the order entered; the criterion
    // between two kept categories has above it every category to its right.
    std::vector<const CellRowDetail*> rows;
    for (const CellRowDetail& row : details.cells)
        if (row.cells.size() >= 2)
            rows.push_back(&row);
    std::sort(rows.begin(), rows.end(),
              [](const CellRowDetail* x, const CellRowDetail* y) { return x->number < y->number; });
    double noiseTotal = 0, signalTotal = 0;
    for (const CellRowDetail* row : rows) {
        noiseTotal += row->cells[0].observed;
        signalTotal += row->cells[1].observed;
    }
    if (noiseTotal <= 0 || signalTotal <= 0)
        return points;
    double noiseAbove = 0, signalAbove = 0;
    for (std::size_t i = rows.size(); i-- > 1;) {
        noiseAbove += rows[i]->cells[0].observed;
        signalAbove += rows[i]->cells[1].observed;
        points.push_back({ noiseAbove / noiseTotal, signalAbove / signalTotal });
    }
    return points;
}

DetailsTable::DetailsTable(QWidget* parent)
    : QTableWidget(parent)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAlternatingRowColors(true);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* copy = new QAction("&Copy", this);
    copy->setObjectName("CopyTable");
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &DetailsTable::CopySelection);
    addAction(copy);
    verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

QString DetailsTable::SelectionText() const
{
    const QModelIndexList selected = selectedIndexes();
    if (selected.isEmpty())
        return {};
    int top = rowCount(), bottom = -1, left = columnCount(), right = -1;
    for (const QModelIndex& index : selected) {
        top = std::min(top, index.row());
        bottom = std::max(bottom, index.row());
        left = std::min(left, index.column());
        right = std::max(right, index.column());
    }
    std::map<std::pair<int, int>, QString> texts;
    for (const QModelIndex& index : selected)
        texts[{ index.row(), index.column() }] = index.data().toString();

    // Whole rows carry their headings along: the column headings above them, and each row's
    // name in front.
    const bool wholeRows = left == 0 && right == columnCount() - 1;
    QStringList lines;
    auto header = [this](Qt::Orientation orientation, int section) {
        // Headings of two lines copy as one.
        return model()->headerData(section, orientation).toString().replace('\n', ' ');
    };
    if (wholeRows) {
        QStringList fields { QString() };
        for (int c = left; c <= right; ++c)
            fields << header(Qt::Horizontal, c);
        lines << fields.join('\t');
    }
    for (int r = top; r <= bottom; ++r) {
        QStringList fields;
        if (wholeRows)
            fields << header(Qt::Vertical, r);
        for (int c = left; c <= right; ++c) {
            const auto it = texts.find({ r, c });
            fields << (it == texts.end() ? QString() : it->second);
        }
        lines << fields.join('\t');
    }
    return lines.join('\n') + '\n';
}

void DetailsTable::CopySelection() const
{
    QApplication::clipboard()->setText(SelectionText());
}

void DetailsTable::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        CopySelection();
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

namespace {

// z of a proportion: the inverse of NormalCdf, through the report's upper quantile. Nothing for
// 0 and 1, which lie at infinity.
std::optional<double> Probit(double p)
{
    if (!(p > 0 && p < 1))
        return std::nullopt;
    try {
        return -UpperNormalQuantile(p);
    } catch (const Failure&) {
        return std::nullopt;
    }
}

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

// Numbers as the report writes them, with the locale's decimal separator but no group separator:
// a log-likelihood of -2292.598 or 1399 trials pasted into a spreadsheet stay one number.
QString NumberText(double value, int decimals = 4)
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', decimals);
}

QString NumberText(const std::optional<double>& value, int decimals = 4)
{
    return value ? NumberText(*value, decimals) : QString();
}

// p-values as journals print them: three decimals, and "< 0.001" below that.
QString PText(const std::optional<double>& p)
{
    if (!p)
        return {};
    if (*p < 0.001)
        return "< " + NumberText(0.001, 3);
    return NumberText(*p, 3);
}

QTableWidgetItem* Item(const QString& text, Qt::Alignment alignment = Qt::AlignRight | Qt::AlignVCenter)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(alignment);
    return item;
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

} // namespace

QString ProfileEndText(const ProfileEnd& end, int decimals)
{
    switch (end.kind) {
    case ProfileEnd::Kind::Found:
        return NumberText(end.value, decimals);
    case ProfileEnd::Kind::Unbounded:
        if (std::isinf(end.value))
            return end.value < 0 ? QString("\u2212\u221e") : QString("+\u221e");
        return NumberText(end.value, decimals);
    case ProfileEnd::Kind::Undetermined:
        break;
    }
    return "?";
}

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

    ExportDialog = new QFileDialog(this, "Export Plot");
    ExportDialog->setObjectName("ExportDialog");
    ExportDialog->setAcceptMode(QFileDialog::AcceptSave);
    ExportDialog->setNameFilters({ "PNG image (*.png)", "SVG drawing (*.svg)", "PDF document (*.pdf)" });
    ExportDialog->setDefaultSuffix("png");
    ExportDialog->setOption(QFileDialog::DontUseNativeDialog);
    connect(ExportDialog, &QFileDialog::filterSelected, this, [this](const QString& filter) {
        ExportDialog->setDefaultSuffix(filter.section("*.", 1).section(')', 0, 0));
    });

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
    QFont titleFont = chart->titleFont();
    titleFont.setPointSizeF(11);
    chart->setTitleFont(titleFont);
    chart->setTitleBrush(Qt::black);

    const bool gaussian = coordinates_ == Coordinates::Gaussian;
    chart->setTitle(gaussian ? "ROC in Gaussian coordinates" : "ROC in probability coordinates");

    // Observed points in the coordinates of the plot.
    std::vector<QPointF> observed;
    if (details_) {
        for (const RocPoint& p : ObservedRocPoints(*details_)) {
            if (!gaussian) {
                observed.emplace_back(p.falseAlarm, p.hit);
                continue;
            }
            const auto zf = Probit(p.falseAlarm), zh = Probit(p.hit);
            if (zf && zh)
                observed.emplace_back(*zf, *zh);
        }
    }

    // The z axes are square and symmetric: at least -3 to 3, widened by half units to take in
    // every point.
    double low = 0, high = 1;
    if (gaussian) {
        double extent = 3;
        for (const QPointF& p : observed)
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

    QLineSeries* fitted = nullptr;
    if (details_ && details_->estimated) {
        const double a = details_->intercept.estimate, b = details_->slope.estimate;
        fitted = new QLineSeries;
        fitted->setName("Fitted model");
        if (gaussian) {
            fitted->append(low, a + b * low);
            fitted->append(high, a + b * high);
        } else {
            // Dense in z(FA), so the curve is smooth both near the corners and in the middle.
            fitted->append(0, 0);
            for (int i = -600; i <= 600; ++i) {
                const double z = i / 100.0;
                fitted->append(NormalCdf(z), NormalCdf(a + b * z));
            }
            fitted->append(1, 1);
        }
        fitted->setPen(QPen(Qt::black, 1.6));
    }

    auto* points = new QScatterSeries;
    points->setName("Observed");
    points->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    points->setMarkerSize(8);
    points->setColor(Qt::black);
    points->setBorderColor(Qt::black);
    for (const QPointF& p : observed)
        points->append(p);

    chart->addSeries(chance);
    if (fitted)
        chart->addSeries(fitted);
    chart->addSeries(points);

    QValueAxis* x = gaussian ? MakeAxis("z(FA)", low, high, 1, "%.0f")
                             : MakeAxis("P(FA)", 0, 1, 0.2, "%.1f");
    QValueAxis* y = gaussian ? MakeAxis("z(Hit)", low, high, 1, "%.0f")
                             : MakeAxis("P(Hit)", 0, 1, 0.2, "%.1f");
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    for (QAbstractSeries* series : chart->series()) {
        series->attachAxis(x);
        series->attachAxis(y);
    }

    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
    chart->legend()->setLabelColor(Qt::black);
    QFont legendFont = chart->legend()->font();
    legendFont.setPointSizeF(9.5);
    chart->legend()->setFont(legendFont);
    return chart;
}

void RocPlot::ShowFit(const FitDetails* details)
{
    if (details)
        details_ = *details;
    else
        details_.reset();
    QChart* old = chart_;
    chart_ = BuildChart();
    View->setChart(chart_);
    SquarePlotArea(chart_);
    delete old;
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
    if (suffix == "png")
        return Image().save(path, "PNG");
    if (suffix == "svg") {
        QSvgGenerator svg;
        svg.setFileName(path);
        svg.setSize(QSize(ExportWidth, ExportHeight));
        svg.setViewBox(QRect(0, 0, ExportWidth, ExportHeight));
        svg.setResolution(72);
        svg.setTitle(chart_->title());
        QPainter painter;
        if (!painter.begin(&svg))
            return false;
        Render(painter, QRectF(0, 0, ExportWidth, ExportHeight));
        return painter.end();
    }
    if (suffix == "pdf") {
        QPdfWriter pdf(path);
        pdf.setPageSize(QPageSize(QSizeF(ExportWidth, ExportHeight), QPageSize::Point));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setTitle(chart_->title());
        QPainter painter;
        if (!painter.begin(&pdf))
            return false;
        Render(painter, QRectF(QPointF(0, 0), QSizeF(pdf.width(), pdf.height())));
        return painter.end();
    }
    return false;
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
    if (ExportDialog->exec() != QDialog::Accepted || ExportDialog->selectedFiles().isEmpty())
        return;
    const QString path = ExportDialog->selectedFiles().constFirst();
    if (!ExportTo(path))
        QMessageBox::warning(this, window()->windowTitle(), "Could not write " + path);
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

FitDetailsWindow::FitDetailsWindow(const QString& caption, QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName("FitDetailsWindow");
    setWindowTitle(caption + " - Fit Details");

    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName("StatusLabel");
    StatusLabel->setWordWrap(true);
    StatusLabel->setTextFormat(Qt::PlainText);

    // The cause of a missing maximum is a property of the data the reader has to see before
    // reading any number below, so it stands above the plots rather than in a tooltip.
    MaximumLabel = new QLabel(this);
    MaximumLabel->setObjectName("MaximumLabel");
    MaximumLabel->setWordWrap(true);
    MaximumLabel->setTextFormat(Qt::PlainText);
    MaximumLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    MaximumLabel->hide();

    ProbabilityPlot = new RocPlot(RocPlot::Coordinates::Probability, this);
    GaussianPlot = new RocPlot(RocPlot::Coordinates::Gaussian, this);
    auto* plots = new QHBoxLayout;
    plots->addWidget(ProbabilityPlot);
    plots->addWidget(GaussianPlot);
    auto* plotsBox = new QWidget(this);
    plotsBox->setLayout(plots);
    plots->setContentsMargins(0, 0, 0, 0);

    Tables = new QTabWidget(this);
    Tables->setObjectName("Tables");
    EstimatesTable = new DetailsTable(this);
    EstimatesTable->setObjectName("EstimatesTable");
    EstimatesNote = new QLabel(this);
    EstimatesNote->setObjectName("EstimatesNote");
    EstimatesNote->setWordWrap(true);
    EstimatesNote->setTextFormat(Qt::PlainText);
    auto* estimatesPage = new QWidget(this);
    auto* estimatesLayout = new QVBoxLayout(estimatesPage);
    estimatesLayout->setContentsMargins(0, 0, 0, 0);
    estimatesLayout->setSpacing(2);
    estimatesLayout->addWidget(EstimatesTable, 1);
    estimatesLayout->addWidget(EstimatesNote);
    StatisticsTable = new DetailsTable(this);
    StatisticsTable->setObjectName("StatisticsTable");
    CellsTable = new DetailsTable(this);
    CellsTable->setObjectName("CellsTable");
    Tables->addTab(estimatesPage, "&Estimates");
    Tables->addTab(StatisticsTable, "&Statistics");
    Tables->addTab(CellsTable, "&Cells");

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(plotsBox);
    splitter->addWidget(Tables);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    splitter->setChildrenCollapsible(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(StatusLabel);
    layout->addWidget(MaximumLabel);
    layout->addWidget(splitter, 1);
    // Large enough for both plots and a dozen rows of a table, but never larger than the
    // screen's free area (a 1366 x 768 laptop leaves about 730 pixels), with room for the frame.
    QSize size(960, 860);
    if (const QScreen* s = screen())
        size = size.boundedTo(s->availableGeometry().size() - QSize(16, 40));
    resize(size);
    UpdateStatus();
}

void FitDetailsWindow::ShowFit(const FitDetails& details, const QString& title)
{
    details_ = details;
    title_ = title;
    current_ = true;
    ProbabilityPlot->ShowFit(&*details_);
    GaussianPlot->ShowFit(&*details_);
    FillEstimates(details);
    FillStatistics(details);
    FillCells(details);
    ShowMaximum(details);
    UpdateStatus();
}

void FitDetailsWindow::MarkNotCurrent()
{
    if (!details_)
        return;
    current_ = false;
    UpdateStatus();
}

void FitDetailsWindow::UpdateStatus()
{
    if (!details_) {
        StatusLabel->setText("No fit yet: the fit of the next successful Run will be shown here.");
        StatusLabel->setStyleSheet({});
        return;
    }
    const FitDetails& d = *details_;
    QString text = (title_.isEmpty() ? QString("Untitled") : title_) + " - "
        + (d.unequal ? "unequal" : "equal") + "-variance model";
    if (!d.estimated)
        text += ", too few categories for the model";
    else if (d.Converged())
        text += QString(", converged after %1 iterations").arg(d.Iterations());
    else
        text += QString(", no convergence after %1 iterations").arg(d.Iterations());
    if (!current_) {
        text = "Not current: the last Run failed. Shown is the fit of the Run before it.\n" + text;
        StatusLabel->setStyleSheet("color: #a00000;");
    } else {
        StatusLabel->setStyleSheet({});
    }
    StatusLabel->setText(text);
}

void FitDetailsWindow::ShowMaximum(const FitDetails& details)
{
    const LikelihoodDetail& l = details.likelihood;
    QString text;
    bool warning = true;
    if (details.estimated && l.searched) {
        switch (l.maximum) {
        case MaximumOutcome::AtInfinity:
            text = QString::fromStdString("No finite maximum: " + l.note + ".")
                + "\nThe estimates are where the report's iteration stopped; they estimate nothing, and "
                  "there are no standard errors or intervals.";
            break;
        case MaximumOutcome::Undetermined:
            text = QString::fromStdString("The maximum of the likelihood could not be located: " + l.note + ".");
            break;
        case MaximumOutcome::Finite:
            if (l.shortOfMaximum) {
                warning = false;
                text = QString("The report's iteration stopped short of the maximum: the log-likelihood is "
                               "%1 at its estimates and %2 at the maximum. The estimates at the maximum "
                               "are in the last column of the Estimates table.")
                           .arg(NumberText(l.reportLogLikelihood, 4), NumberText(l.logLikelihood, 4));
            }
            break;
        }
    }
    MaximumLabel->setText(text);
    MaximumLabel->setStyleSheet(warning ? "color: #a00000; font-weight: bold;" : "");
    MaximumLabel->setVisible(!text.isEmpty());
}

void FitDetailsWindow::FillEstimates(const FitDetails& details)
{
    const LikelihoodDetail& l = details.likelihood;
    // The report's iteration may stop a little short of the maximum; then the estimates at the
    // maximum go in a last column, so the columns before it stay where a spreadsheet expects them.
    const bool atMaximum = details.estimated && l.searched && l.Finite() && l.shortOfMaximum;
    struct Row {
        QString name;
        const EstimateDetail* detail;
        std::optional<double> atMaximum;
    };
    std::vector<Row> rows;
    if (details.estimated) {
        if (details.unequal) {
            rows.push_back({ "Delta M", &details.mu, l.mu });
            rows.push_back({ "Sigma s", &details.sigma, l.sigma });
            rows.push_back({ "d(e)", &details.dE, l.dE });
            rows.push_back({ "d(a)", &details.dA, l.dA });
        } else {
            rows.push_back({ "d'", &details.mu, l.mu });
        }
        rows.push_back({ "ROC area A(z)", &details.az, l.az });
        rows.push_back({ "ROC intercept a", &details.intercept, {} });
        rows.push_back({ "ROC slope b", &details.slope, {} });
        for (std::size_t j = 0; j < details.criteria.size(); ++j)
            rows.push_back({ QString("Criterion %1").arg(j + 1), &details.criteria[j],
                             j < l.criteria.size() ? std::optional<double>(l.criteria[j]) : std::nullopt });
    }

    const QString profileMeaning
        = QString("95% profile-likelihood interval: the values where 2 (L_max \u2212 L) \u2264 3.841, "
                  "the other parameters maximised again.");
    EstimatesTable->clear();
    QStringList headings { "Estimate", "Std. error", "Wald 95%\nlower", "Wald 95%\nupper",
                           "Profile 95%\nlower", "Profile 95%\nupper" };
    if (atMaximum)
        headings << "At the\nmaximum";
    EstimatesTable->setColumnCount(static_cast<int>(headings.size()));
    EstimatesTable->setHorizontalHeaderLabels(headings);
    EstimatesTable->horizontalHeaderItem(2)->setToolTip("Estimate \u00b1 1.96 standard errors.");
    EstimatesTable->horizontalHeaderItem(3)->setToolTip("Estimate \u00b1 1.96 standard errors.");
    EstimatesTable->horizontalHeaderItem(4)->setToolTip(profileMeaning);
    EstimatesTable->horizontalHeaderItem(5)->setToolTip(profileMeaning);
    if (atMaximum)
        EstimatesTable->horizontalHeaderItem(6)->setToolTip(
            "Where the likelihood is highest; the report's iteration stopped a little before it.");

    EstimatesTable->setRowCount(static_cast<int>(rows.size()));
    QStringList names;
    bool anyProfile = false, anyUnbounded = false, anyUndetermined = false;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const EstimateDetail& e = *rows[r].detail;
        const int row = static_cast<int>(r);
        names << rows[r].name;
        EstimatesTable->setItem(row, 0, Item(NumberText(e.estimate)));
        EstimatesTable->setItem(row, 1, Item(NumberText(e.standardError)));
        EstimatesTable->setItem(row, 2, Item(NumberText(e.lower)));
        EstimatesTable->setItem(row, 3, Item(NumberText(e.upper)));
        // Criteria, intercept and slope have no profile: their cells are left without an item,
        // which keeps a table of many criteria as cheap to fill as before.
        if (e.profile) {
            anyProfile = true;
            const ProfileEnd* ends[] = { &e.profile->lower, &e.profile->upper };
            for (int side = 0; side < 2; ++side) {
                QTableWidgetItem* item = Item(ProfileEndText(*ends[side]));
                if (ends[side]->kind == ProfileEnd::Kind::Unbounded) {
                    anyUnbounded = true;
                    item->setToolTip("The likelihood never falls far enough on this side: the interval "
                                     "reaches the limit of the parameter.");
                } else if (ends[side]->kind == ProfileEnd::Kind::Undetermined) {
                    anyUndetermined = true;
                    item->setToolTip("The profile could not be followed to its endpoint.");
                }
                EstimatesTable->setItem(row, 4 + side, item);
            }
        }
        if (atMaximum && rows[r].atMaximum)
            EstimatesTable->setItem(row, 6, Item(NumberText(*rows[r].atMaximum)));
    }
    EstimatesTable->setVerticalHeaderLabels(names);

    // The note under the table: how the intervals are formed, or why they are missing.
    QStringList note;
    if (details.estimated) {
        note << (details.covariance.empty()
                     ? QString::fromStdString("No standard errors: " + details.covarianceNote)
                     : QString("The Wald interval of A(z) is formed on the probit scale and mapped back."));
        if (!l.profileNote.empty()) {
            note << QString::fromStdString("No profile intervals: " + l.profileNote);
        } else if (anyProfile) {
            QString profile = "Profile intervals: " + profileMeaning.section(": ", 1);
            if (anyUnbounded)
                profile += QString(" \u2212\u221e, +\u221e (0 for sigma, 0 or 1 for A(z)): the likelihood never "
                                   "falls that far.");
            if (anyUndetermined)
                profile += " ?: the profile could not be followed to its endpoint.";
            note << profile;
        }
    }
    EstimatesNote->setText(note.join('\n'));
    EstimatesNote->setVisible(!note.isEmpty());
    EstimatesTable->setToolTip(note.join('\n'));
    EstimatesTable->resizeColumnsToContents();
}

void FitDetailsWindow::FillStatistics(const FitDetails& details)
{
    StatisticsTable->clear();
    StatisticsTable->setColumnCount(4);
    StatisticsTable->setHorizontalHeaderLabels({ "Value", "df", "p", "Note" });
    const GoodnessOfFitDetail& fit = details.goodnessOfFit;
    const QString df = QString::number(fit.degreesOfFreedom);
    // A fit that did not converge describes no maximum, so the core gives its statistics no p.
    const QString noP = fit.degreesOfFreedom <= 0 ? QString("no degrees of freedom")
        : !fit.pearsonP                          ? QString("no p-value: the fit did not converge")
                                                 : QString();
    struct Row {
        QString name, value, df, p, note;
    };
    std::vector<Row> rows;
    if (details.estimated) {
        rows.push_back({ "Pearson", NumberText(fit.pearson, 3), df, PText(fit.pearsonP), noP });
        rows.push_back({ "Likelihood ratio", NumberText(fit.likelihoodRatio, 3), df,
                         PText(fit.likelihoodRatioP), noP });
    }
    if (details.equalVariance) {
        const EqualVarianceTest& t = *details.equalVariance;
        rows.push_back({ "Equal variance", NumberText(t.statistic, 3), "1", PText(t.pValue),
                         QString("likelihood ratio %1 (equal) - %2 (unequal)")
                             .arg(NumberText(t.equalLikelihoodRatio, 3),
                                  NumberText(t.unequalLikelihoodRatio, 3)) });
    } else {
        rows.push_back({ "Equal variance", {}, {}, {}, QString::fromStdString(details.equalVarianceNote) });
    }
    const LikelihoodDetail& l = details.likelihood;
    if (details.estimated && l.searched) {
        QString where;
        switch (l.maximum) {
        case MaximumOutcome::Finite:
            where = "at the maximum";
            break;
        case MaximumOutcome::AtInfinity:
            where = "supremum: there is no finite maximum";
            break;
        case MaximumOutcome::Undetermined:
            where = "at the report's estimates: the maximum could not be located";
            break;
        }
        rows.push_back({ "Log-likelihood", NumberText(l.logLikelihood, 3), {}, {}, where });
        if (l.shortOfMaximum && l.reportLogLikelihood)
            rows.push_back({ "Log-likelihood (report)", NumberText(*l.reportLogLikelihood, 3), {}, {},
                             "at the report's estimates, where its iteration stopped" });
        const int criteria = static_cast<int>(details.criteria.size());
        rows.push_back({ "Free parameters", QString::number(l.parameters), {}, {},
                         QString("k: %1 %2, %3").arg(criteria).arg(criteria == 1 ? "criterion" : "criteria",
                                                                  details.unequal ? "mu and sigma" : "d'") });
        rows.push_back({ "Trials", NumberText(l.trials, 0), {}, {}, "n" });
        rows.push_back({ "AIC", NumberText(l.aic, 3), {}, {}, QString("\u22122 L + 2 k") });
        rows.push_back({ "BIC", NumberText(l.bic, 3), {}, {}, QString("\u22122 L + k ln n") });
    }
    StatisticsTable->setRowCount(static_cast<int>(rows.size()));
    QStringList names;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const int row = static_cast<int>(r);
        names << rows[r].name;
        StatisticsTable->setItem(row, 0, Item(rows[r].value));
        StatisticsTable->setItem(row, 1, Item(rows[r].df));
        StatisticsTable->setItem(row, 2, Item(rows[r].p));
        StatisticsTable->setItem(row, 3, Item(rows[r].note, Qt::AlignLeft | Qt::AlignVCenter));
    }
    StatisticsTable->setVerticalHeaderLabels(names);
    StatisticsTable->resizeColumnsToContents();
    StatisticsTable->horizontalHeader()->setStretchLastSection(true);
}

void FitDetailsWindow::FillCells(const FitDetails& details)
{
    CellsTable->clear();
    const auto kinds = CellKinds(details.program);
    QStringList headings;
    for (const CellKind& kind : kinds) {
        const QString label = QString::fromUtf8(kind.label.data(), static_cast<qsizetype>(kind.label.size()));
        headings << label + "\nO" << label + "\nE" << label + "\nresidual";
    }
    CellsTable->setColumnCount(static_cast<int>(headings.size()));
    CellsTable->setHorizontalHeaderLabels(headings);
    CellsTable->setRowCount(static_cast<int>(details.cells.size()));
    QStringList names;
    const QString unit = details.program == DetailsProgram::Rating ? "Category %1" : "Condition %1";
    for (std::size_t r = 0; r < details.cells.size(); ++r) {
        const CellRowDetail& row = details.cells[r];
        names << unit.arg(row.number);
        for (std::size_t k = 0; k < row.cells.size() && k < kinds.size(); ++k) {
            const CellDetail& cell = row.cells[k];
            const int column = static_cast<int>(3 * k);
            const int at = static_cast<int>(r);
            CellsTable->setItem(at, column, Item(NumberText(cell.observed, 0)));
            auto* expected = Item(NumberText(cell.expected, 2) + (cell.sparse ? " *" : "  "));
            if (cell.sparse)
                expected->setToolTip("Expected fewer than 5: the chi-square approximation is doubtful here.");
            CellsTable->setItem(at, column + 1, expected);
            CellsTable->setItem(at, column + 2, Item(NumberText(cell.residual, 3)));
        }
    }
    CellsTable->setVerticalHeaderLabels(names);
    CellsTable->setToolTip("O observed, E expected, residual (O - E) / sqrt(E); * expected fewer than 5.");
    CellsTable->resizeColumnsToContents();
}
