/*
 * Presents one fit at a time as plots, tables and text, and runs two long computations on it: a
 * parametric bootstrap and a comparison of rating models. EnsureBuilt creates the widgets on first
 * need; ShowFit then stores the shared, constant details and hands them to the views. Both
 * computations work on copies through BackgroundTask::Compute, so the stored state changes only
 * when a result has come back. A finished bootstrap goes through ShowFit again, while a finished
 * comparison is kept beside the fit and dropped once a fit with other counts arrives. UpdateStatus
 * rewrites the status line from the stored fit, title and current flag.
 */
#include "views/FitDetailsWindow.h"

#include "fit/AnalysisKind.h"
#include "fit/RocGeometry.h"
#include "views/FitDetailsTables.h"
#include "views/RocPlot.h"
#include "views/ScreenFit.h"

#include "shell/DecimalSeparator.h"
#include "shell/OutputLog.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLocale>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

FitDetailsWindow::FitDetailsWindow(const QString& caption, QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName("FitDetailsWindow");
    setWindowTitle(caption + " - Fit Details");
}

// Qt's show() and hide() end in this virtual call, so building here covers them. The contents are
// built before the base class makes the window visible, and hiding a window that was never shown
// builds nothing.
void FitDetailsWindow::setVisible(bool visible)
{
    if (visible)
        EnsureBuilt();
    QWidget::setVisible(visible);
}

void FitDetailsWindow::EnsureBuilt()
{
    // StatusLabel doubles as the flag that the contents exist, so it has to be created in this
    // method and never reset to null; a second call returns here.
    if (StatusLabel)
        return;
    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName("StatusLabel");
    StatusLabel->setWordWrap(true);
    // Titles and causes are shown as they are: with Qt's automatic detection, text that looks like
    // markup would be rendered as rich text.
    StatusLabel->setTextFormat(Qt::PlainText);

    // The cause of a missing maximum is a property of the data the reader has to see before
    // reading any number below, so it stands above the plots rather than in a tooltip.
    MaximumLabel = new QLabel(this);
    MaximumLabel->setObjectName("MaximumLabel");
    MaximumLabel->setWordWrap(true);
    MaximumLabel->setTextFormat(Qt::PlainText);
    MaximumLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    MaximumLabel->hide();

    QWidget* plotsBox = CreatePlots();
    QWidget* tables = CreateTables();

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(plotsBox);
    splitter->addWidget(tables);
    // QSplitter multiplies each factor by the pane's initial size, so 3 and 2 favour the plots
    // without fixing an exact 3:2 split.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    splitter->setChildrenCollapsible(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(StatusLabel);
    layout->addWidget(MaximumLabel);
    // Only the splitter has a stretch factor, so extra height goes to it and the two labels keep
    // the height of their text. MaximumLabel takes no room while hidden.
    layout->addWidget(splitter, 1);
    // On a first ShowFit the details are not stored yet at this point, so this writes the "No fit
    // yet" text and ShowFit has to update the status again.
    UpdateStatus();
}

// The two plots side by side, probability coordinates on the left.
QWidget* FitDetailsWindow::CreatePlots()
{
    ProbabilityPlot = new RocPlot(RocPlot::Coordinates::Probability, this);
    GaussianPlot = new RocPlot(RocPlot::Coordinates::Gaussian, this);
    auto* plots = new QHBoxLayout;
    plots->addWidget(ProbabilityPlot);
    plots->addWidget(GaussianPlot);
    auto* plotsBox = new QWidget(this);
    // The plots were created as children of the window; setting the layout moves them under
    // plotsBox, which then owns them.
    plotsBox->setLayout(plots);
    plots->setContentsMargins(0, 0, 0, 0);
    return plotsBox;
}

// The estimates (with the note under them), the statistics and the cells, one tab each.
QWidget* FitDetailsWindow::CreateTables()
{
    auto* tables = new QTabWidget(this);
    tables->setObjectName("Tables");
    EstimatesTable = new DetailsTable(new EstimatesModel, this);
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
    StatisticsTable = new DetailsTable(new StatisticsModel, this);
    StatisticsTable->setObjectName("StatisticsTable");
    StatisticsTable->horizontalHeader()->setStretchLastSection(true);
    CellsTable = new DetailsTable(new CellsModel, this);
    CellsTable->setObjectName("CellsTable");
    tables->addTab(estimatesPage, "&Estimates");
    tables->addTab(StatisticsTable, "&Statistics");
    tables->addTab(CellsTable, "&Cells");
    tables->addTab(CreateBootstrapPage(), "&Bootstrap");
    tables->addTab(CreateModelsPage(), "Compare &Models");
    return tables;
}

QWidget* FitDetailsWindow::CreateBootstrapPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    // A new button is enabled, and SetBusy sets its state only later, so the click handler has to
    // cope with there being no fit.
    BootstrapButton = new QPushButton("Run &Bootstrap\u2026", page);
    BootstrapButton->setObjectName("BootstrapButton");
    BootstrapButton->setToolTip("Draw tables from the fitted model, fit each again and give "
                                "percentile and BCa intervals");
    connect(BootstrapButton, &QPushButton::clicked, this, &FitDetailsWindow::BootstrapButtonClick);
    BootstrapText = new QPlainTextEdit(page);
    BootstrapText->setObjectName("BootstrapText");
    BootstrapText->setReadOnly(true);
    BootstrapText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    BootstrapText->setPlaceholderText(
        "A parametric bootstrap of the maximum: tables drawn from the fitted model, each fitted "
        "again, give percentile and BCa 95% intervals (seed 20261216, so they repeat).");
    auto* row = new QHBoxLayout;
    row->addWidget(BootstrapButton);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addWidget(BootstrapText, 1);
    return page;
}

// The selector and the button above the comparison's text, the curves of every model beside it.
QWidget* FitDetailsWindow::CreateModelsPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    CompareModelsButton = new QPushButton("Compare &Models", page);
    CompareModelsButton->setObjectName("CompareModelsButton");
    CompareModelsButton->setToolTip("Fit every model of the rating table and compare them by AIC, "
                                    "BIC and the likelihood-ratio tests of the nested pairs");
    connect(CompareModelsButton, &QPushButton::clicked, this, &FitDetailsWindow::CompareModels);
    // Each item shows the model's name and carries its key as data. ShowModelsText finds the row
    // of the comparison by that key, and ShowFit preselects by it, so the order of the items does
    // not matter to either. Name and key are passed with their lengths and need no terminating
    // zero.
    ModelSelector = new QComboBox(page);
    ModelSelector->setObjectName("ModelSelector");
    ModelSelector->setToolTip("The model whose estimates are shown under the comparison");
    for (const RatingModel* model : RatingModels())
        ModelSelector->addItem(QString::fromUtf8(model->name.data(),
                                                 static_cast<qsizetype>(model->name.size())),
                               QString::fromUtf8(model->key.data(),
                                                 static_cast<qsizetype>(model->key.size())));
    // Connected after the items are added, because the first addItem moves the index from -1 to 0
    // and would call ShowModelsText before ModelsText exists.
    connect(ModelSelector, &QComboBox::currentIndexChanged, this,
            [this] { ShowModelsText(); });
    auto* row = new QHBoxLayout;
    row->addWidget(CompareModelsButton);
    row->addWidget(new QLabel("Model:", page));
    row->addWidget(ModelSelector);
    row->addStretch(1);
    ModelsText = new QPlainTextEdit(page);
    ModelsText->setObjectName("ModelsText");
    ModelsText->setReadOnly(true);
    // Long lines scroll sideways instead of wrapping, which would break up the columns of the
    // comparison.
    ModelsText->setLineWrapMode(QPlainTextEdit::NoWrap);
    ModelsText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    ModelsProbabilityPlot = new RocPlot(RocPlot::Coordinates::Probability, page);
    ModelsProbabilityPlot->setObjectName("ModelsProbabilityPlot");
    ModelsGaussianPlot = new RocPlot(RocPlot::Coordinates::Gaussian, page);
    ModelsGaussianPlot->setObjectName("ModelsGaussianPlot");
    auto* body = new QHBoxLayout;
    // Of 700 pixels of width the text gets about 300 and each plot 200, spacing and minimum sizes
    // aside.
    body->addWidget(ModelsText, 3);
    body->addWidget(ModelsProbabilityPlot, 2);
    body->addWidget(ModelsGaussianPlot, 2);
    layout->addLayout(row);
    layout->addLayout(body, 1);
    return page;
}

// Fits the models in the background, then turns each finite fit into a curve for either plot and
// refreshes the text. Without the counts of an estimated rating table, which only ShowFit sets, it
// does nothing.
void FitDetailsWindow::CompareModels()
{
    if (!modelCounts_)
        return;
    // The fits run on their own copy of the counts; a Cancel abandons them and keeps the tab.
    const std::optional<ModelComparison> done = BackgroundTask::Compute<ModelComparison>(
        this, "Fitting every model to the table\u2026",
        [counts = *modelCounts_](WorkControl&) { return CompareRatingModels(counts, true); });
    if (!done)
        return;
    // Held as a shared constant object: whoever took it from Comparison() keeps a valid one after
    // ShowFit resets or a later run replaces this pointer.
    comparison_ = std::make_shared<const ModelComparison>(*done);
    // The two lists stay in step, one entry per finite fit in the order of the rows. A model
    // without a finite fit gets no curve, but its row stays in comparison_ and so still reaches
    // the text.
    std::vector<RocPlot::ModelCurve> probability, gaussian;
    for (const ModelComparisonRow& row : comparison_->rows) {
        if (row.fit.outcome != ModelFitOutcome::Finite)
            continue;
        const QString name = QString::fromUtf8(row.fit.model->key.data(),
                                               static_cast<qsizetype>(row.fit.model->key.size()));
        RocPlot::ModelCurve p { name, {} }, z { name, {} };
        for (const ModelCurvePoint& point : ModelRocCurve(*row.fit.model, row.fit.shape))
            p.points.emplace_back(point.falseAlarms, point.hits);
        for (const ModelCurvePoint& point : ModelZRocCurve(*row.fit.model, row.fit.shape))
            z.points.emplace_back(point.falseAlarms, point.hits);
        probability.push_back(std::move(p));
        gaussian.push_back(std::move(z));
    }
    // Both plots get the same observed points, built from the false alarm and hit values of the
    // counts; only the model curves are computed separately for each coordinate system.
    std::vector<ObservedRocPoint> observed;
    for (const ModelCurvePoint& point : ObservedRatingPoints(*modelCounts_))
        observed.push_back(ObservedPoint(point.falseAlarms, point.hits));
    ModelsProbabilityPlot->ShowModelCurves(observed, probability);
    ModelsGaussianPlot->ShowModelCurves(observed, gaussian);
    ShowModelsText();
}

// Rebuilds the whole text from the stored comparison without fitting anything, so changing the
// selected model is cheap. It runs after a comparison, on a change of the selector and at the end
// of ShowFit.
void FitDetailsWindow::ShowModelsText()
{
    if (!ModelsText)
        return;
    // The placeholder is visible only while the editor is empty, hence the clear. Which of the two
    // hints appears depends on whether there are counts to compare on.
    if (!comparison_ || !modelCounts_) {
        ModelsText->clear();
        ModelsText->setPlaceholderText(
            modelCounts_ ? "Compare Models fits the equal- and unequal-variance, dual-process, "
                           "mixture and two high-threshold models to the table and compares them."
                         : "The models are compared on rating tables.");
        return;
    }
    VectorOutputLog log;
    log.SetDecimalSeparator(QLocale().decimalPoint().at(0).toLatin1());
    PrintModelComparison(*comparison_, log);
    const std::string key = ModelSelector->currentData().toString().toStdString();
    // The estimates of the selected model follow only if the comparison has a row for its key;
    // otherwise the text ends after the comparison.
    if (const ModelComparisonRow* row = comparison_->Row(key)) {
        log.AddBlankLine();
        PrintModelFit(row->fit, *modelCounts_, log, comparison_.get());
    }
    QString text;
    for (const std::string& line : log.lines)
        text += QString::fromStdString(line) + "\n";
    ModelsText->setPlainText(text);
}

void FitDetailsWindow::BootstrapButtonClick()
{
    if (!details_)
        return;
    // On a dismissed dialog getInt returns the initial value, here 1000, so only this flag tells a
    // cancel from an accepted default.
    bool ok = false;
    const int replicates
        = QInputDialog::getInt(this, "Bootstrap", "Tables to draw:", 1000, 10, 100000, 100, &ok);
    if (ok)
        RunBootstrap(replicates);
}

// Enables each button only when no work is running and there is something to work on: a finite
// maximum for the bootstrap, rating counts for the comparison. The null checks allow a call before
// the contents are built. ShowFit calls it with false to work out both states for the new fit.
void FitDetailsWindow::SetBusy(bool busy)
{
    if (BootstrapButton)
        BootstrapButton->setEnabled(!busy && details_ && details_->likelihood.Finite());
    if (CompareModelsButton)
        CompareModelsButton->setEnabled(!busy && modelCounts_.has_value());
}

// Runs the bootstrap on a copy of the details and shows the copy in place of the original when it
// is done. The kind is required because its cellTable supplies the cells to the bootstrap.
void FitDetailsWindow::RunBootstrap(int replicates)
{
    if (!details_ || !details_->kind)
        return;
    // The work has its own copy of the details: a Cancel abandons it and keeps these.
    auto control = std::make_shared<BootstrapControl>();
    // The lambda is mutable because SetBootstrap writes its result into the captured copy, which
    // is then returned. The control is shared with the lambda, so it lives as long as the work
    // does, even if this method has returned.
    const std::optional<FitDetails> done = BackgroundTask::Compute<FitDetails>(
        this, "Drawing tables from the fit\u2026",
        [details = *details_, control, replicates](WorkControl& work) mutable {
            // Cancel reaches the bootstrap's own flag, which its threads look at between tables.
            std::atomic<bool> finished { false };
            // A helper thread carries the cancel request over, since this thread is occupied by
            // SetBootstrap. It looks every 20 ms, so a request reaches the control's flag after
            // about that time.
            std::thread watch([&] {
                while (!finished.load()) {
                    if (work.CancelRequested())
                        control->cancel = true;
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            });
            SetBootstrap(details, details.kind->cellTable(details), replicates,
                         DefaultBootstrapSeed, *control);
            // Has to be set before the join: the watching thread leaves its loop only on this
            // flag, and the join would otherwise wait forever. Joining also ends its use of the
            // local variables it captured by reference.
            finished = true;
            watch.join();
            return details;
        });
    // Details that come back without a bootstrap are dropped as well, so the shown fit is replaced
    // only when there are intervals to show.
    if (!done || !done->bootstrap)
        return; // cancelled: the details stay as they were
    const QString title = title_;
    // ShowFit marks whatever it shows as current, but a bootstrap does not make an old fit
    // current. If the last Run failed, the flag is false here, becomes true in ShowFit and is put
    // back to false; the second UpdateStatus then restores the "Not current" text. The comparison
    // survives, because the counts are the same.
    const bool current = current_;
    ShowFit(std::make_shared<const FitDetails>(*done), title);
    current_ = current;
    UpdateStatus();
}

// Copies the details into a shared object, so the caller's need not outlive the call.
void FitDetailsWindow::ShowFit(const FitDetails& details, const QString& title)
{
    ShowFit(std::make_shared<const FitDetails>(details), title);
}

// Replaces everything the window shows by this fit and marks it current. The details must not be
// null, as they are dereferenced at once.
void FitDetailsWindow::ShowFit(std::shared_ptr<const FitDetails> details, const QString& title)
{
    // Comes first because the lines below use the widgets without checking them.
    EnsureBuilt();
    details_ = std::move(details);
    title_ = title;
    current_ = true;
    const FitDetails& d = *details_;
    const RocGeometry roc = MakeRocGeometry(d);
    // Only a maximum at infinity is written on the plots; one that could not be located is
    // reported by ShowMaximum alone.
    const QString warning = d.likelihood.maximum == MaximumOutcome::AtInfinity
                                ? QString("no finite maximum: no estimates")
                                : QString();
    ProbabilityPlot->ShowRoc(roc, warning);
    GaussianPlot->ShowRoc(roc, warning);
    for (DetailsTable* table : { EstimatesTable, StatisticsTable, CellsTable })
        table->SetDetails(details_);
    // Read after the tables have received the new details, since the note comes from the estimates
    // table's model.
    const QString note = EstimatesTable->Model()->Note();
    EstimatesNote->setText(note);
    EstimatesNote->setVisible(!note.isEmpty());
    ShowMaximum(d);
    UpdateStatus();
    VectorOutputLog bootstrap;
    bootstrap.SetDecimalSeparator(ReportDecimalSeparator(QLocale().decimalPoint().toStdString()));
    PrintBootstrap(d, bootstrap);
    QString text;
    for (const std::string& line : bootstrap.lines)
        text += QString::fromStdString(line) + "\n";
    // Trimming leaves the editor empty when nothing but blank lines was printed, and the
    // placeholder then explains the bootstrap.
    BootstrapText->setPlainText(text.trimmed());
    // A new fit leaves the comparison of the table before it behind.
    // Only a rating table's cells are asked for: a conditions table can have a hundred thousand.
    std::optional<RatingCounts> counts;
    if (d.kind && d.estimated && d.kind->name == "rating")
        counts = RatingCountsOfCells(d.kind->cellTable(d));
    // The comparison stays only if both the noise and the signal counts equal those it was made
    // from, as when the same table is fitted again or a bootstrap was added. One differing cell
    // drops it and empties both plots.
    if (!comparison_ || !counts || !modelCounts_ || counts->noise != modelCounts_->noise
        || counts->signal != modelCounts_->signal) {
        comparison_.reset();
        ModelsProbabilityPlot->ShowModelCurves({}, {});
        ModelsGaussianPlot->ShowModelCurves({}, {});
    }
    // Stored only after the test above, which needs the old counts beside the new ones.
    modelCounts_ = std::move(counts);
    // Preselects the model that was fitted; findData gives -1 for an unknown key, which max turns
    // into the first item. A change of index calls ShowModelsText through the signal, so counts
    // and comparison have to be settled before. The explicit call below covers an unchanged index,
    // which sends no signal.
    ModelSelector->setCurrentIndex(std::max(0, ModelSelector->findData(d.unequal ? "uv" : "ev")));
    ShowModelsText();
    SetBusy(false);
}

// Keeps the fit and changes only the flag and the status. Without a fit there is nothing to mark,
// and the window is not built for it.
void FitDetailsWindow::MarkNotCurrent()
{
    if (!details_)
        return;
    EnsureBuilt();
    current_ = false;
    UpdateStatus();
}

// Appends the cause to a freshly written status, so the causes of repeated failures replace each
// other instead of piling up. Call it after MarkNotCurrent, whose own UpdateStatus would erase the
// cause.
void FitDetailsWindow::ShowRunFailureCause(const QString& cause)
{
    if (cause.isEmpty() && !details_)
        return; // nothing to tell, nothing shown yet
    EnsureBuilt();
    UpdateStatus();
    if (cause.isEmpty())
        return;
    StatusLabel->setText(StatusLabel->text() + "\nThe last Run failed because of the data: " + cause
                         + ".");
    // Set here as well because UpdateStatus clears the colour when there is no fit yet.
    StatusLabel->setStyleSheet("color: #a00000;");
}

// Writes text and colour anew from the stored state, which removes anything ShowRunFailureCause
// appended. StatusLabel must exist. An unequal-variance fit titled "A" that converged in 7
// iterations reads "A - unequal-variance model, converged after 7 iterations".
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
    // The order matters: a failed report and a table with too few categories are ruled out first,
    // so an iteration count is given only for an estimated fit whose report went through.
    if (d.reportFailed)
        text += ", the report failed in its arithmetic: shown is the likelihood's own verdict on "
                "the table";
    else if (!d.estimated)
        text += ", too few categories for the model";
    else if (d.Converged())
        text += QString(", converged after %1 iterations").arg(d.Iterations());
    else
        text += QString(", no convergence after %1 iterations").arg(d.Iterations());
    if (!current_) {
        text = "Not current: the last Run failed. Shown is the fit of the Run before it.\n" + text;
        StatusLabel->setStyleSheet("color: #a00000;");
    } else {
        // Takes away the red that an earlier failed Run may have left.
        StatusLabel->setStyleSheet({});
    }
    StatusLabel->setText(text);
}

// Chooses the message above the plots. An empty text hides the label, which also removes the
// message of the previous fit; that happens when nothing was estimated or searched, and for a
// finite maximum that the report reached.
void FitDetailsWindow::ShowMaximum(const FitDetails& details)
{
    const LikelihoodDetail& l = details.likelihood;
    QString text;
    bool warning = true;
    if (details.estimated && l.searched) {
        switch (l.maximum) {
        case MaximumOutcome::AtInfinity:
            // The note is set into the sentence as its cause. If the report failed, the estimates
            // come from the likelihood's own search, so the wording names that search instead of
            // the report's iteration.
            text = QString::fromStdString("No finite maximum: " + l.note + ".")
                   + (details.reportFailed
                          ? "\nThe estimates are where the likelihood's search stopped; they "
                            "estimate nothing, and "
                          : "\nThe estimates are where the report's iteration stopped; they "
                            "estimate nothing, and ")
                   + "there are no standard errors or intervals.";
            break;
        case MaximumOutcome::Undetermined:
            text = QString::fromStdString(
                "The maximum of the likelihood could not be located: " + l.note + ".");
            break;
        case MaximumOutcome::Finite:
            // The one message that is information rather than a warning: a maximum exists and its
            // estimates are in the table, so the label loses the bold red.
            if (l.shortOfMaximum) {
                warning = false;
                text
                    = QString(
                          "The report's iteration stopped short of the maximum: the log-likelihood "
                          "is "
                          "%1 at its estimates and %2 at the maximum. The estimates at the maximum "
                          "are in the last column of the Estimates table.")
                          .arg(DetailsNumberText(l.reportLogLikelihood, 4),
                               DetailsNumberText(l.logLikelihood, 4));
            }
            break;
        }
    }
    MaximumLabel->setText(text);
    MaximumLabel->setStyleSheet(warning ? "color: #a00000; font-weight: bold;" : "");
    MaximumLabel->setVisible(!text.isEmpty());
}
