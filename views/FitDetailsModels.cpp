// The Compare Models tab of the Fit Details window: every model of the rating table fitted off
// the GUI thread and compared in a table, the selected model's fit as text beside it, and, in
// the place of the fit's plots while the tab is shown, every model's curve over the observed
// points with the selected one drawn thicker.
#include "views/FitDetailsWindow.h"

#include "fit/RocGeometry.h"
#include "shell/DecimalSeparator.h"
#include "shell/OutputLog.h"
#include "views/FitDetailsTables.h"
#include "views/RocPlot.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The columns of the models' table, one row per model in the order of RatingModels(). The first
// names the model by its key, as the plots' legends name its curve, after a stretch of the
// curve as the plots draw it; its full name is the tooltip. The numbers have the decimals of the
// Statistics tab.
enum ModelColumn {
    // The order counts in two places: Headings is indexed by these values, and ShowModelComparison
    // aligns the columns from NestedColumn on differently. ModelColumns is not a column but their
    // number, so it has to stay last.
    KeyColumn,
    LogLikelihoodColumn,
    ParametersColumn,
    AicColumn,
    DeltaAicColumn,
    WeightColumn,
    BicColumn,
    NestedColumn,
    G2Column,
    DfColumn,
    PColumn,
    NoteColumn,
    ModelColumns
};

struct Heading {
    const char* text;
    const char* tip;
};
// One entry per ModelColumn, in the same order. An entry too many does not compile, but a missing
// one would leave null pointers at the end without an error.
constexpr Heading Headings[ModelColumns] = {
    { "Model", "The model, after a stretch of its curve as the plots draw it" },
    { "logL", "The log-likelihood at the model's maximum" },
    { "k", "Free parameters, the criteria among them" },
    { "AIC",
      "\u22122 logL + 2 k: the lower, the better the model's balance of fit and parameters" },
    { "dAIC", "AIC less the lowest AIC: below 2 no real difference, above 10 strong evidence "
              "against the model" },
    { "Weight", "The Akaike weight, exp(\u2212dAIC/2) over its sum: the model's share of the "
                "evidence among these models" },
    { "BIC", "\u22122 logL + k ln(trials): charges more than AIC for a parameter on a large "
             "table" },
    { "Nested\nmodel", "The smaller model that this one contains (hover over it for the "
                       "restriction that makes it)" },
    { "G2", "2 (logL of this model \u2212 logL of the nested model): the likelihood-ratio test "
            "of the restriction" },
    { "df", "The degrees of freedom of G2. A restriction on a bound of the model (R = 0, "
            "alpha = 1) puts G2 at a 50:50 mixture of chi-square on 0 and on 1 degree of "
            "freedom, and p is half the chi-square-1 p-value" },
    { "p", "The p-value of the test: small when the restriction does not hold" },
    { "Note", "" },
};

QString Text(std::string_view text)
{
    // A string_view need not end in a null character, so its length is passed along.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A short stretch of a model's curve, drawn as the plots draw it, beside its name.
QIcon CurveSample(const RocPlot::CurveStyle& style)
{
    // The size equals the icon size set on ModelsTable, so the sample is not scaled; the line runs
    // at half its height, 1 px clear of either end.
    QPixmap sample(36, 12);
    sample.fill(Qt::transparent);
    QPainter painter(&sample);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(style.colour, 2);
    // Qt counts dash lengths in pen widths: a dash of 4 is 8 px long with this 2 px pen.
    if (!style.dashes.isEmpty())
        pen.setDashPattern(style.dashes);
    // The default square cap would lengthen each dash by half the pen width at both ends, here 2
    // px in all, and narrow the gaps by as much.
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.drawLine(QPointF(1, 6), QPointF(35, 6));
    return QIcon(sample);
}

// Finds the test in which the model is the larger one, comparing addresses, so the argument must
// be the same object that the comparison refers to. Null means that no such test exists. The
// result points into the comparison and lives no longer than it does.
const NestedModelTest* TestOf(const ModelComparison& comparison, const RatingModel* larger)
{
    for (const NestedModelTest& test : comparison.tests)
        if (test.larger == larger)
            return &test;
    return nullptr;
}

} // namespace

// Makes the two plots that CompareModels fills and ShowModelFit highlights. Those methods use both
// plots without a null check, so the plots must exist before either gets past its own checks. The
// layout hands the plots over to the box as their parent.
QWidget* FitDetailsWindow::CreateModelPlots()
{
    ModelsProbabilityPlot = new RocPlot(RocPlot::Coordinates::Probability, this);
    ModelsProbabilityPlot->setObjectName("ModelsProbabilityPlot");
    ModelsGaussianPlot = new RocPlot(RocPlot::Coordinates::Gaussian, this);
    ModelsGaussianPlot->setObjectName("ModelsGaussianPlot");
    auto* box = new QWidget(this);
    box->setObjectName("ModelPlots");
    auto* plots = new QHBoxLayout(box);
    plots->setContentsMargins(0, 0, 0, 0);
    plots->addWidget(ModelsProbabilityPlot);
    plots->addWidget(ModelsGaussianPlot);
    return box;
}

// The button with a word on how to read the tab, then the models' table beside the selected
// model's fit, with a splitter between them.
QWidget* FitDetailsWindow::CreateModelsPage()
{
    auto* page = new QWidget(this);
    page->setObjectName("ModelsPage");
    CompareModelsButton = new QPushButton("C&ompare Models", page);
    CompareModelsButton->setObjectName("CompareModelsButton");
    CompareModelsButton->setToolTip("Fit every model of the rating table and compare them by AIC, "
                                    "BIC and the likelihood-ratio tests of the nested pairs");
    connect(CompareModelsButton, &QPushButton::clicked, this, &FitDetailsWindow::CompareModels);
    auto* hint = new QLabel("Once compared, the plots above show every model's curve, the one "
                            "selected in the table thicker, with its fit beside the table. Hover "
                            "over a model or a heading for what it means.",
                            page);
    hint->setObjectName("ModelsHint");
    hint->setWordWrap(true);
    auto* row = new QHBoxLayout;
    row->addWidget(CompareModelsButton, 0, Qt::AlignTop);
    row->addWidget(hint, 1);

    modelsModel_ = new QStandardItemModel(static_cast<int>(RatingModels().size()), ModelColumns);
    // The heading items belong to the model once set. They stay for good, since
    // ShowModelComparison replaces only the cells of the rows.
    for (int c = 0; c < ModelColumns; ++c) {
        auto* heading = new QStandardItem(Headings[c].text);
        heading->setToolTip(Headings[c].tip);
        modelsModel_->setHorizontalHeaderItem(c, heading);
    }
    const std::span<const RocPlot::CurveStyle> styles = RocPlot::ModelCurveStyles();
    // The key column is filled once, here, and ShowModelComparison leaves it alone. The styles are
    // reused when there are more models than styles: with 5 styles, the sixth model (i = 5) would
    // get style 0 again.
    for (std::size_t i = 0; i < RatingModels().size(); ++i) {
        const RatingModel& model = *RatingModels()[i];
        auto* key = new QStandardItem(CurveSample(styles[i % styles.size()]), Text(model.key));
        key->setToolTip(Text(model.name) + ": " + Text(model.summary));
        modelsModel_->setItem(static_cast<int>(i), KeyColumn, key);
    }
    ModelsTable = new ReadOnlyTable(modelsModel_, page);
    ModelsTable->setObjectName("ModelsTable");
    ModelsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    ModelsTable->setIconSize(QSize(36, 12));
    ModelsTable->verticalHeader()->hide();
    ModelsTable->horizontalHeader()->setStretchLastSection(true);
    ModelsTable->ContentsChanged();
    // The connection is to the table's present selection model. Giving the table another model
    // would replace that object, and the fit text would no longer follow the selected row.
    connect(ModelsTable->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { ShowModelFit(); });

    ModelFitText = new QPlainTextEdit(page);
    ModelFitText->setObjectName("ModelFitText");
    ModelFitText->setReadOnly(true);
    ModelFitText->setLineWrapMode(QPlainTextEdit::NoWrap);
    ModelFitText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    auto* splitter = new QSplitter(Qt::Horizontal, page);
    splitter->setObjectName("ModelsSplitter");
    splitter->addWidget(ModelsTable);
    splitter->addWidget(ModelFitText);
    splitter->setChildrenCollapsible(false);
    // The table first: its p-values should be in sight without scrolling.
    splitter->setStretchFactor(0, 5);
    // Of additional width the table gets about five parts in seven: 50 of 70 px.
    splitter->setStretchFactor(1, 2);

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(row);
    layout->addWidget(splitter, 1);
    return page;
}

// Fits the models to the counts, turns the fits into curves for both plots, and then has
// ShowModelComparison fill the table and the text. Without counts, or before the page is made, it
// does nothing.
void FitDetailsWindow::CompareModels()
{
    if (!modelCounts_ || !ModelsTable)
        return;
    // The fits run on their own copy of the counts; a Cancel abandons them and keeps the tab.
    const std::optional<ModelComparison> done = BackgroundTask::Compute<ModelComparison>(
        this, "Fitting every model to the table\u2026",
        [counts = *modelCounts_](WorkControl&) { return CompareRatingModels(counts, true); });
    if (!done)
        return;
    // The result is replaced as a whole and is constant from then on; ShowModelComparison,
    // ShowModelFit and ShowsModelPlots all read this one object, and a null pointer means that
    // nothing has been compared.
    comparison_ = std::make_shared<const ModelComparison>(*done);
    // Each model keeps its style (its place among the models) in both plots, whichever others
    // have a curve.
    std::vector<RocPlot::ModelCurve> probability, gaussian;
    // The row number serves as the style number, while the samples in the key column are chosen by
    // the place in RatingModels(). The two agree only as long as the comparison's rows keep that
    // order.
    for (std::size_t i = 0; i < comparison_->rows.size(); ++i) {
        const RatingModelFit& fit = comparison_->rows[i].fit;
        // A model without a finite maximum gets no curve, so places in the curve lists can differ
        // from those of the models. If model 1 is left out, model 2 is second in the lists but
        // still has style 2.
        if (fit.outcome != ModelFitOutcome::Finite)
            continue;
        const QString name = Text(fit.model->key);
        const int style = static_cast<int>(i);
        // Both curves of a model carry the same name and style; the name is the key by which
        // ShowModelFit later picks the curve to highlight.
        RocPlot::ModelCurve p { name, {}, style }, z { name, {}, style };
        for (const ModelCurvePoint& point : ModelRocCurve(*fit.model, fit.shape))
            p.points.emplace_back(point.falseAlarms, point.hits);
        for (const ModelCurvePoint& point : ModelZRocCurve(*fit.model, fit.shape))
            z.points.emplace_back(point.falseAlarms, point.hits);
        probability.push_back(std::move(p));
        gaussian.push_back(std::move(z));
    }
    // Both plots get the same observed points, whereas each has model curves computed for its own
    // coordinates.
    std::vector<ObservedRocPoint> observed;
    for (const ModelCurvePoint& point : ObservedRatingPoints(*modelCounts_))
        observed.push_back(ObservedPoint(point.falseAlarms, point.hits));
    // The plots are filled before ShowModelComparison runs, because that call chooses the selected
    // curve in them and may bring them into view.
    ModelsProbabilityPlot->ShowModelCurves(observed, probability, SelectedModel());
    ModelsGaussianPlot->ShowModelCurves(observed, gaussian, SelectedModel());
    ShowModelComparison();
}

// The table's numbers from the comparison (none without one), then the selected model's fit.
void FitDetailsWindow::ShowModelComparison()
{
    if (!ModelsTable)
        return;
    // Without a comparison the plots are emptied too, so that no curves of an earlier table
    // remain; the loop below then leaves every row with its key alone.
    if (!comparison_) {
        ModelsProbabilityPlot->ShowModelCurves({}, {});
        ModelsGaussianPlot->ShowModelCurves({}, {});
    }
    for (std::size_t i = 0; i < RatingModels().size(); ++i) {
        const int r = static_cast<int>(i);
        // takeItem hands the item over to the caller, so it has to be deleted here; for an empty
        // cell it gives null, which delete ignores. Starting after KeyColumn keeps the model's
        // name and curve sample.
        for (int c = KeyColumn + 1; c < ModelColumns; ++c)
            delete modelsModel_->takeItem(r, c);
        // The row is looked up by key, not by position, so a model that the comparison lacks just
        // stays blank.
        const ModelComparisonRow* row = comparison_ ? comparison_->Row(RatingModels()[i]->key)
                                                    : nullptr;
        if (!row)
            continue;
        auto set = [&](int column, const QString& text, const QString& tip = {}) {
            auto* item = new QStandardItem(text);
            // Right-aligned are the columns before NestedColumn, and G2 and p; the nested model,
            // df and the note hold words and are left-aligned.
            item->setTextAlignment(column >= NestedColumn && column != G2Column && column != PColumn
                                       ? Qt::AlignLeft | Qt::AlignVCenter
                                       : Qt::AlignRight | Qt::AlignVCenter);
            // Without a tip of its own a cell repeats its text, so that a value cut off by a
            // narrow column can still be read in full.
            item->setToolTip(tip.isEmpty() ? text : tip);
            modelsModel_->setItem(r, column, item);
        };
        const RatingModelFit& fit = row->fit;
        // Only a finite maximum has numbers to show. The other outcomes leave those cells empty
        // and give the reason in the note and its tip.
        if (fit.outcome == ModelFitOutcome::Finite) {
            set(LogLikelihoodColumn, DetailsNumberText(fit.logLikelihood, 3));
            set(ParametersColumn, QString::number(fit.parameters));
            set(AicColumn, DetailsNumberText(row->aic, 3));
            set(DeltaAicColumn, DetailsNumberText(row->deltaAic, 3));
            set(WeightColumn, DetailsNumberText(row->weight, 3));
            set(BicColumn, DetailsNumberText(row->bic, 3));
            // A maximum on a bound still counts as finite, so this note is added to the numbers
            // instead of replacing them.
            if (fit.OnBoundary())
                set(NoteColumn, "on a bound",
                    "The maximum lies on a bound of the model's parameters: it is a maximum, and "
                    "the parameter there has no standard error");
        } else if (fit.outcome == ModelFitOutcome::AtInfinity) {
            set(NoteColumn, "no finite maximum", "No finite maximum: " + Text(fit.problem));
        } else {
            set(NoteColumn, "not fitted", "Not fitted: " + Text(fit.problem));
        }
        // A row was found, so comparison_ is not null here. The dereference of nests relies on a
        // rule: a model that is the larger one of a test must have its nesting set.
        if (const NestedModelTest* test = TestOf(*comparison_, fit.model)) {
            const ModelNesting& nesting = *fit.model->nests;
            set(NestedColumn, Text(test->smaller->key),
                Text(test->smaller->key) + " within " + Text(fit.model->key) + ": "
                    + Text(nesting.restriction));
            // A nested pair can be listed without a statistic. Then the smaller model is still
            // named, G2 is an empty cell whose tip gives the reason, and df and p have no item.
            if (test->statistic) {
                set(G2Column, DetailsNumberText(test->statistic, 3));
                set(DfColumn,
                    nesting.onBoundary ? QString("0 and 1")
                                       : QString::number(nesting.degreesOfFreedom),
                    nesting.onBoundary ? Text(nesting.restriction)
                                             + " lies on a bound of the model: G2 follows "
                                               "a 50:50 mixture of chi-square on 0 and on "
                                               "1 degree of freedom, and p is half the "
                                               "chi-square-1 p-value"
                                       : QString());
                set(PColumn, PValueText(test->pValue));
            } else {
                set(G2Column, {}, "No test: a model without a finite maximum");
            }
        }
    }
    // This comes once all cells are set. The text and the choice of plots follow, since both
    // depend on whether there is a comparison, which may have changed since the last call.
    ModelsTable->ContentsChanged();
    ShowModelFit();
    UpdatePlotsShown();
}

// The selected model's fit as sdtfit --model prints it, and its curve drawn thicker.
void FitDetailsWindow::ShowModelFit()
{
    if (!ModelFitText)
        return;
    const QString key = SelectedModel();
    // The curve is chosen even without a comparison; with no row selected the key is empty.
    ModelsProbabilityPlot->ChooseModelCurve(key);
    ModelsGaussianPlot->ChooseModelCurve(key);
    if (!comparison_ || !modelCounts_) {
        ModelFitText->clear();
        // Qt shows a placeholder only while the editor is empty, hence the clear before it. Its
        // wording tells a table not yet compared from having no table at all.
        ModelFitText->setPlaceholderText(
            modelCounts_ ? "Compare Models fits the equal- and unequal-variance, dual-process, "
                           "mixture and two high-threshold models to the table and compares them."
                         : "No table to compare the models on: the models are fitted to the "
                           "table of the last successful Run.");
        return;
    }
    // The report is printed into a log in memory and its lines are joined for the text pane. The
    // decimal separator follows the locale and is set before PrintModelFit writes anything.
    VectorOutputLog log;
    log.SetDecimalSeparator(ReportDecimalSeparator(QLocale().decimalPoint().toStdString()));
    // With no row selected the key is empty; if no row is found for a key, the log stays empty and
    // the pane is cleared of the previous fit.
    if (const ModelComparisonRow* row = comparison_->Row(key.toStdString()))
        PrintModelFit(row->fit, *modelCounts_, log, comparison_.get());
    QString text;
    for (const std::string& line : log.lines)
        text += QString::fromStdString(line) + "\n";
    ModelFitText->setPlainText(text);
}

QString FitDetailsWindow::SelectedModel() const
{
    if (!ModelsTable)
        return {};
    // An invalid index, as when nothing is current, has row -1 and gives the empty key.
    const int row = ModelsTable->currentIndex().row();
    if (row < 0 || row >= static_cast<int>(RatingModels().size()))
        return {};
    return Text(RatingModels()[static_cast<std::size_t>(row)]->key);
}

void FitDetailsWindow::SelectModel(const QString& key)
{
    if (!ModelsTable)
        return;
    for (std::size_t i = 0; i < RatingModels().size(); ++i)
        if (Text(RatingModels()[i]->key) == key) {
            // Moving the current cell to another row triggers currentRowChanged and with it
            // ShowModelFit, so the text and the curves need no call here. The flags select the
            // whole row in place of the earlier selection. An unknown key never gets this far and
            // leaves the selection as it was.
            const QModelIndex index = modelsModel_->index(static_cast<int>(i), 0);
            ModelsTable->selectionModel()->setCurrentIndex(
                index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            return;
        }
}

bool FitDetailsWindow::ShowsModelPlots() const
{
    // All three must hold: the page is made, a comparison is there, and its tab is the one in
    // front. The result therefore changes with the tab as well as with the comparison, and
    // UpdatePlotsShown has to run after either.
    return modelsPage_ && comparison_ && tables_->currentWidget() == modelsPage_;
}

void FitDetailsWindow::UpdatePlotsShown()
{
    // Index 0 is the fit's own plots and 1 the models' plots, so the stack must be filled in that
    // order.
    if (plots_)
        plots_->setCurrentIndex(ShowsModelPlots() ? 1 : 0);
}
