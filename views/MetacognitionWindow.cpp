/*
 * Takes a copy of the main window's table, checks it, fits it through BackgroundTask and shows the
 * outcome in the status line, the report and the two plots. Refresh drives all of this and ends in
 * ShowFit or ShowProblem, or leaves the window unchanged when no fit came back. Both of these set
 * the stored fit, the texts and the plots together, so that they describe the same run. The
 * constructor only draws empty frames, so a caller has to call Refresh to get a first result.
 */
#include "views/MetacognitionWindow.h"

#include "base/Failure.h"
#include "shell/DecimalSeparator.h"
#include "shell/RunOutcome.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

#include <initializer_list>

namespace {

// Collects the report line by line; ShowFit joins the lines with newlines for the text field.
class LinesLog : public OutputLog {
public:
    void AddOutputLine(std::string_view text) override
    {
        // The view need not end in a null character, so its size is passed along.
        lines.append(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
    QStringList lines;
};

// The view takes ownership of the chart, and the parent owns the view.
QChartView* MakeChartView(const QString& title, QWidget* parent)
{
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setLocalizeNumbers(true);
    auto* view = new QChartView(chart, parent);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(280, 300);
    return view;
}

// What the fit gives when there is none, or how a cell that is not an integer is named.
QString CellProblem(const InvalidCell& cell)
{
    // Rows and columns count from zero: row 1, column 2 reads "(category 3, signal trials)". The
    // message is joined outside the arg calls, so a percent sign in it stays as it is.
    return QString::fromUtf8(cell.message.data(), static_cast<qsizetype>(cell.message.size()))
           + QString(" (category %1, %2 trials)")
                 .arg(cell.column + 1)
                 .arg(cell.row == 0 ? "noise" : "signal");
}

} // namespace

MetacognitionWindow::MetacognitionWindow(const QString& caption, TableSource source,
                                         QWidget* parent)
    : QWidget(parent, Qt::Window)
    , source_(std::move(source))
{
    setObjectName("MetacognitionWindow");
    setWindowTitle(caption);
    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName("StatusLabel");
    StatusLabel->setWordWrap(true);
    // Plain text keeps characters such as < in a message from being read as markup.
    StatusLabel->setTextFormat(Qt::PlainText);
    PadCheck = new QCheckBox("&Pad cells with 1/(2N)", this);
    PadCheck->setObjectName("PadCheck");
    PadCheck->setToolTip("Adds 1/(2N) to every cell before fitting, as sdtfit metad --pad does: "
                         "the usual remedy for empty cells");
    RefreshButton = new QPushButton("&Fit Again", this);
    RefreshButton->setObjectName("RefreshButton");
    RefreshButton->setToolTip("Fits the table now in the main window");
    connect(RefreshButton, &QPushButton::clicked, this, &MetacognitionWindow::RefreshButtonClick);
    // toggled also fires when code changes the box, so setting PadCheck to a new state starts a
    // fit as a click does.
    connect(PadCheck, &QCheckBox::toggled, this, [this] { Refresh(); });

    NoiseRocView = MakeChartView("Response \"noise\"", this);
    NoiseRocView->setObjectName("NoiseRocView");
    SignalRocView = MakeChartView("Response \"signal\"", this);
    SignalRocView->setObjectName("SignalRocView");
    auto* plots = new QWidget(this);
    auto* plotsLayout = new QHBoxLayout(plots);
    plotsLayout->setContentsMargins(0, 0, 0, 0);
    plotsLayout->addWidget(NoiseRocView);
    plotsLayout->addWidget(SignalRocView);

    ResultText = new QPlainTextEdit(this);
    ResultText->setObjectName("ResultText");
    ResultText->setReadOnly(true);
    // Without wrapping and in a fixed-width font, the columns of the report stay aligned.
    ResultText->setLineWrapMode(QPlainTextEdit::NoWrap);
    ResultText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    CopyTextButton = new QPushButton("C&opy Text", this);
    CopyTextButton->setObjectName("CopyTextButton");
    connect(CopyTextButton, &QPushButton::clicked, this, &MetacognitionWindow::CopyTextButtonClick);

    auto* top = new QHBoxLayout;
    top->addWidget(StatusLabel, 1);
    top->addWidget(PadCheck);
    top->addWidget(RefreshButton);
    auto* textButtons = new QHBoxLayout;
    textButtons->addStretch();
    textButtons->addWidget(CopyTextButton);
    auto* text = new QWidget(this);
    auto* textLayout = new QVBoxLayout(text);
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->addWidget(ResultText, 1);
    textLayout->addLayout(textButtons);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(plots);
    splitter->addWidget(text);
    // Extra height is shared about 3 to 2 between the plots and the report.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(splitter, 1);
    Plot(NoiseRocView->chart(), nullptr);
    Plot(SignalRocView->chart(), nullptr);
}

void MetacognitionWindow::Refresh()
{
    // A call that arrives while Compute has not returned does nothing; it is not queued for later.
    if (busy_)
        return;
    // The fit works on this copy, so edits in the main window during the fit change neither its
    // counts nor the title shown with it.
    const Table table = source_();
    const bool pad = PadCheck->isChecked();
    // The number of categories is checked before any cell is read, so a table of unsuitable size
    // is reported as such and not as a bad cell.
    if (const std::string problem = MetaDCategoryProblem(table.count); !problem.empty()) {
        ShowProblem(QString::fromStdString(FailureBoxText(problem)));
        return;
    }
    MetaDInput input;
    input.pad = pad;
    // Fills input from the cell texts, or returns the cell that could not be read, in which case
    // nothing is fitted.
    if (const std::optional<InvalidCell> cell = ReadMetaDCounts(table.cells, table.count, input)) {
        ShowProblem(CellProblem(*cell) + ".");
        return;
    }
    busy_ = true;
    std::optional<MetaDFit> fit;
    try {
        fit = BackgroundTask::Compute<MetaDFit>(
            this, "Fitting meta-d'\u2026",
            [input = std::move(input)](WorkControl&) { return FitMetaDPrime(input); });
    } catch (const Failure& failure) {
        // Cleared on this path too, or every later Refresh would return at once.
        busy_ = false;
        ShowProblem(QString::fromStdString(FailureBoxText(failure.what())));
        return;
    }
    busy_ = false;
    // An empty result means the fit was cancelled: the earlier fit, report and plots stay.
    if (fit)
        ShowFit(table.title, *fit);
}

void MetacognitionWindow::SetBusy(bool busy)
{
    // The list type is spelled out because the pointers have different types, from which a braced
    // list cannot deduce one.
    for (QWidget* control :
         std::initializer_list<QWidget*> { PadCheck, RefreshButton, CopyTextButton })
        control->setEnabled(!busy);
}

void MetacognitionWindow::ShowProblem(const QString& message)
{
    // Fit() is empty from here on, while Text() gives the message, so Copy Text copies the reason.
    fit_.reset();
    StatusLabel->setText("No meta-d' for the table in the main window: " + message);
    ResultText->setPlainText(message);
    Plot(NoiseRocView->chart(), nullptr);
    Plot(SignalRocView->chart(), nullptr);
}

void MetacognitionWindow::ShowFit(const std::string& title, const MetaDFit& fit)
{
    // Kept whatever the outcome, so a caller of Fit() has to look at outcome before using the
    // estimates.
    fit_ = fit;
    LinesLog log;
    // The separator has to be set before the report is printed, because the lines are stored as
    // finished text.
    log.SetDecimalSeparator(ReportDecimalSeparator(QLocale().decimalPoint().toStdString()));
    PrintMetaDReport(title, fit, log);
    ResultText->setPlainText(log.lines.join('\n'));
    // Without a finite estimate the observed points are still shown, without the model.
    const bool estimated = fit.outcome == MetaDOutcome::Finite;
    const bool observed = estimated || fit.outcome == MetaDOutcome::AtInfinity;
    // An outcome that is neither Finite nor AtInfinity passes null, which leaves the plots without
    // points. Plot copies the coordinates and does not keep the pointer.
    Plot(NoiseRocView->chart(), observed ? &fit.rocNoise : nullptr, estimated);
    Plot(SignalRocView->chart(), observed ? &fit.rocSignal : nullptr, estimated);
    const QLocale locale;
    if (estimated)
        StatusLabel->setText(
            QString("meta-d' %1, d' %2, M-ratio %3, M-diff %4")
                .arg(locale.toString(fit.metaD, 'f', 3), locale.toString(fit.dPrime, 'f', 3),
                     locale.toString(fit.MRatio(), 'f', 3), locale.toString(fit.MDiff(), 'f', 3)));
    else
        StatusLabel->setText(QString::fromStdString(MetaDNoFiniteEstimate(fit))
                             + (fit.padding == 0 ? ". Pad cells gives a finite estimate." : "."));
}

// Draws one response's type-2 operating characteristic: chance, the fitted curve, the fitted
// points (when withModel) and the observed points; with no fit, the frame alone.
void MetacognitionWindow::Plot(QChart* chart, const Type2Roc* roc, bool withModel)
{
    // Deletes the old series first, so that none is attached to the axes removed next.
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes()) {
        // removeAxis hands ownership back to the caller, so the axis must be deleted here or each
        // redraw would leak two.
        chart->removeAxis(axis);
        delete axis;
    }
    auto* x = new QValueAxis;
    x->setRange(0, 1);
    x->setTitleText("P(confidence \u2265 k | error)");
    x->setLabelFormat("%.1f");
    // Six ticks from 0 to 1 fall at 0.0, 0.2, 0.4, 0.6, 0.8 and 1.0, which one decimal shows
    // exactly.
    x->setTickCount(6);
    auto* y = new QValueAxis;
    y->setRange(0, 1);
    y->setTitleText("P(confidence \u2265 k | correct)");
    y->setLabelFormat("%.1f");
    y->setTickCount(6);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    // The series must belong to the chart before it can be attached to an axis, and both axes were
    // added above. The chart then owns the series.
    auto attach = [&](QAbstractSeries* series) {
        chart->addSeries(series);
        series->attachAxis(x);
        series->attachAxis(y);
    };
    auto* chance = new QLineSeries;
    chance->setName("Chance");
    chance->append(0, 0);
    chance->append(1, 1);
    QPen dashed(Qt::gray);
    dashed.setStyle(Qt::DashLine);
    chance->setPen(dashed);
    attach(chance);
    // The axes and the chance line are already in place, so a window without a fit still shows
    // them.
    if (!roc)
        return;
    if (withModel) {
        auto* curve = new QLineSeries;
        curve->setName("Model");
        for (const Type2RocPoint& p : roc->curve)
            curve->append(p.falseAlarm, p.hit);
        curve->setPen(QPen(QColor(31, 119, 180), 2));
        attach(curve);
        auto* fitted = new QScatterSeries;
        fitted->setName("Fitted");
        fitted->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
        fitted->setMarkerSize(9);
        fitted->setColor(Qt::white);
        fitted->setBorderColor(QColor(31, 119, 180));
        for (const Type2RocPoint& p : roc->fitted)
            fitted->append(p.falseAlarm, p.hit);
        attach(fitted);
    }
    // Added last so that the observed points are drawn over the curve and the fitted squares.
    auto* observed = new QScatterSeries;
    observed->setName("Observed");
    observed->setMarkerSize(9);
    observed->setColor(QColor(214, 39, 40));
    observed->setBorderColor(QColor(214, 39, 40));
    for (const Type2RocPoint& p : roc->observed)
        observed->append(p.falseAlarm, p.hit);
    attach(observed);
}

// Returns what the field shows: the report, the reason there is none, or nothing before the first
// result.
QString MetacognitionWindow::Text() const
{
    return ResultText->toPlainText();
}

void MetacognitionWindow::CopyTextButtonClick()
{
    QApplication::clipboard()->setText(Text());
}
