/*
 * Drives the real rating and conditions forms, runs their analyses and checks what the attached
 * fit window shows. Helpers compute the same analysis again from the form's present contents, and
 * the window's tables, notes, status line and plots are compared with that result or with values
 * worked out by hand. The usual path is to load the example or type a table, run it, take the
 * reference result, then compare. Later steps break a cell, cancel work or load another table to
 * see whether the shown fit is kept, marked or replaced. Exports, printing, copying and keyboard
 * use are checked on the same windows.
 */
#include "views/FitDetailsWindow.h"
#include "conditions/ConditionsDetails.h"
#include "fit/AnalysisKind.h"
#include "rating/RatingDetails.h"
#include "tests/views/UiTestSupport.h"
#include "views/BackgroundTask.h"
#include "views/FitDetailsTables.h"
#include "views/RateMain.h"
#include "views/RocMain.h"
#include "views/RocPlot.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QXYSeries>
#include <QXmlStreamReader>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// Computes the reference result from what the form holds at the moment of the call, not from what
// it held at its last Run. Call it before a cell is spoiled and keep the returned copy for later
// comparisons. The result is dereferenced at once, so the form must hold a table the analysis
// accepts.
FitDetails CoreRatingDetails(TRateForm& form)
{
    const std::string title = form.TitleEdit->text().toStdString();
    return *RatingAnalysisDetails(
        { title, form.CurrentTableSize(), form.Grid().Cells(), form.EqualCheck->isChecked() });
}

// The counterpart for the conditions form, with the same rule: it reads the live grid and
// checkbox, so take the reference while the table is still valid.
FitDetails CoreConditionsDetails(TRTForm& form)
{
    const std::string title = form.TitleEdit->text().toStdString();
    return *ConditionsAnalysisDetails(
        { title, form.CurrentTableSize(), form.Grid().Cells(), form.EqualCheck->isChecked() });
}

// Reads a cell back as a number in the default locale, after dropping the asterisk that marks
// sparse cells, so "12.34*" gives 12.34. Text that is no number gives NaN. Since a comparison with
// NaN is false, a check such as abs(cell - value) <= 5e-5 then fails instead of passing on a blank
// cell.
double CellNumber(const DetailsTable* table, int row, int column)
{
    constexpr double missing = std::numeric_limits<double>::quiet_NaN();
    bool ok = false;
    const double value = QLocale().toDouble(table->Text(row, column).remove('*').trimmed(), &ok);
    return ok ? value : missing;
}

QString CellText(const DetailsTable* table, int row, int column)
{
    return table->Text(row, column);
}

// Gives the first row with exactly this name, or -1. Callers use the -1 both ways: to demand that
// a row exists and to demand that one is absent.
int RowNamed(const DetailsTable* table, const QString& name)
{
    for (int row = 0; row < table->rowCount(); ++row)
        if (table->RowName(row) == name)
            return row;
    return -1;
}

// Every number of the window's tables is the core's, to the decimals the table shows.
void CompareTablesWithCore(const FitDetailsWindow& window, const FitDetails& core)
{
    // The tolerances below are half a unit of the last decimal compared: 5e-5 for four decimals,
    // 5e-4 for three, 5e-3 for two. A failing QVERIFY or QCOMPARE returns from this helper alone;
    // the test is recorded as failed, but the calling test function carries on after the call.
    const DetailsTable* estimates = window.EstimatesTable;
    // Pairs a row heading with the core's value for it. The pointer refers into the core argument,
    // which outlives the list.
    struct Named {
        QString name;
        const EstimateDetail* detail;
    };
    // Builds the rows the window should have. An unequal-variance fit has four model rows and an
    // equal-variance fit has one, d', which is held in the core's mu. Three ROC rows and one row
    // for each criterion follow, so a six-category rating table with its five criteria gives 4 + 3
    // + 5 = 12 rows, or 1 + 3 + 5 = 9 with equal variance.
    std::vector<Named> rows;
    if (core.unequal)
        rows = { { "Delta M", &core.mu },
                 { "Sigma s", &core.sigma },
                 { "d(e)", &core.dE },
                 { "d(a)", &core.dA } };
    else
        rows = { { "d'", &core.mu } };
    rows.push_back({ "ROC area A(z)", &core.az });
    rows.push_back({ "ROC intercept", &core.intercept });
    rows.push_back({ "ROC slope", &core.slope });
    for (std::size_t j = 0; j < core.criteria.size(); ++j)
        rows.push_back({ QString("Criterion %1").arg(j + 1), &core.criteria[j] });
    // The names looked up below are distinct, so an equal count together with each name being
    // found also rules out extra rows.
    QCOMPARE(estimates->rowCount(), static_cast<int>(rows.size()));
    for (const Named& named : rows) {
        const int row = RowNamed(estimates, named.name);
        QVERIFY2(row >= 0, qPrintable(named.name));
        const EstimateDetail& e = *named.detail;
        QVERIFY(std::abs(CellNumber(estimates, row, 0) - e.estimate) <= 5e-5);
        // The optional values stand in the order of table columns 1 to 3. A value the core did not
        // produce must leave its cell blank rather than show a zero.
        const std::optional<double> parts[] = { e.standardError, e.lower, e.upper };
        for (int c = 0; c < 3; ++c) {
            if (parts[c])
                QVERIFY2(std::abs(CellNumber(estimates, row, c + 1) - *parts[c]) <= 5e-5,
                         qPrintable(named.name));
            else
                QVERIFY(estimates->Text(row, c + 1).isEmpty());
        }
        // The profile interval: the endpoint where the core found one, the infinity or limit
        // where the likelihood never falls far enough, "?" where it could not be followed.
        for (int side = 0; side < 2; ++side) {
            // Columns 4 and 5 hold the lower and upper profile ends.
            const QString text = CellText(estimates, row, 4 + side);
            if (!e.profile) {
                QVERIFY2(text.isEmpty(), qPrintable(named.name));
                continue;
            }
            // The kind is tested first because an undetermined end may still carry a number, which
            // must not be shown. An unbounded end can have a finite value, such as a sigma whose
            // limit is 0; it is not infinite, so it falls through to the numeric comparison.
            const ProfileEnd& end = side == 0 ? e.profile->lower : e.profile->upper;
            if (end.kind == ProfileEnd::Kind::Undetermined)
                QCOMPARE(text, QString("?"));
            else if (std::isinf(end.value))
                QCOMPARE(text, end.value < 0 ? QString("\u2212\u221e") : QString("+\u221e"));
            else
                QVERIFY2(std::abs(CellNumber(estimates, row, 4 + side) - end.value) <= 5e-5,
                         qPrintable(named.name));
        }
    }

    // In this table column 0 holds the value, column 1 the degrees of freedom, column 2 the
    // p-value and column 3 a remark. Rows are found by name, so their order is free.
    const DetailsTable* statistics = window.StatisticsTable;
    const int pearson = RowNamed(statistics, "Pearson");
    const int ratio = RowNamed(statistics, "Likelihood ratio");
    QVERIFY(pearson >= 0 && ratio >= 0);
    QVERIFY(std::abs(CellNumber(statistics, pearson, 0) - core.goodnessOfFit.pearson) <= 5e-4);
    QVERIFY(std::abs(CellNumber(statistics, ratio, 0) - core.goodnessOfFit.likelihoodRatio)
            <= 5e-4);
    QCOMPARE(CellNumber(statistics, pearson, 1), double(core.goodnessOfFit.degreesOfFreedom));
    // A p-value is compared as a number only from 0.001 upwards; a smaller one is left unchecked
    // here.
    if (core.goodnessOfFit.pearsonP && *core.goodnessOfFit.pearsonP >= 0.001)
        QVERIFY(std::abs(CellNumber(statistics, pearson, 2) - *core.goodnessOfFit.pearsonP)
                <= 5e-4);
    const int equal = RowNamed(statistics, "Equal variance");
    QVERIFY(equal >= 0);
    QCOMPARE(RowNamed(statistics, QString()), -1); // every row is named
    if (core.equalVariance)
        QCOMPARE(CellText(statistics, equal, 1), QString("1"));
    // Without an equal-variance test the row is still present, and its remark column must give the
    // core's reason in place of the numbers.
    if (core.equalVariance) {
        QVERIFY(std::abs(CellNumber(statistics, equal, 0) - core.equalVariance->statistic) <= 5e-4);
        if (core.equalVariance->pValue && *core.equalVariance->pValue >= 0.001)
            QVERIFY(std::abs(CellNumber(statistics, equal, 2) - *core.equalVariance->pValue)
                    <= 5e-4);
    } else {
        QCOMPARE(CellText(statistics, equal, 3), QString::fromStdString(core.equalVarianceNote));
    }

    const LikelihoodDetail& l = core.likelihood;
    // The likelihood rows below make sense only if the maximum was looked for at all, so that is
    // demanded first.
    QVERIFY(l.searched);
    const std::pair<const char*, double> likelihood[] = {
        { "Log-likelihood", l.logLikelihood },
        { "Free parameters", l.parameters },
        { "Trials", l.trials },
        { "AIC", l.aic },
        { "BIC", l.bic },
    };
    for (const auto& [name, value] : likelihood) {
        const int row = RowNamed(statistics, name);
        QVERIFY2(row >= 0, name);
        QVERIFY2(std::abs(CellNumber(statistics, row, 0) - value) <= 5e-4, name);
    }

    const DetailsTable* cells = window.CellsTable;
    QCOMPARE(cells->rowCount(), static_cast<int>(core.cells.size()));
    // Each kind of cell takes three neighbouring columns: observed, expected and residual. Kind k
    // starts at column 3k, so the second kind (k = 1) fills columns 3, 4 and 5.
    QCOMPARE(cells->columnCount(), 3 * static_cast<int>(core.kind->cellKinds.size()));
    for (std::size_t r = 0; r < core.cells.size(); ++r) {
        for (std::size_t k = 0; k < core.cells[r].cells.size(); ++k) {
            const CellDetail& cell = core.cells[r].cells[k];
            const int row = static_cast<int>(r), column = static_cast<int>(3 * k);
            QCOMPARE(CellNumber(cells, row, column), cell.observed);
            QVERIFY(std::abs(CellNumber(cells, row, column + 1) - cell.expected) <= 5e-3);
            QVERIFY(std::abs(CellNumber(cells, row, column + 2) - cell.residual) <= 5e-4);
            // The asterisk belongs to the expected count and must appear exactly when the core
            // calls the cell sparse. CellNumber strips it, so the numeric check above would not
            // notice a missing or surplus mark.
            QCOMPARE(cells->Text(row, column + 1).contains('*'), cell.sparse);
        }
    }
}

// A quick test of which fit the window holds. It compares exactly, without a tolerance, because
// the same input put through the same calculation should give identical doubles. It looks at four
// values; the full check of what is displayed is CompareTablesWithCore.
bool SameNumbers(const FitDetails& x, const FitDetails& y)
{
    return x.unequal == y.unequal && x.mu.estimate == y.mu.estimate
           && x.sigma.estimate == y.sigma.estimate
           && x.goodnessOfFit.pearson == y.goodnessOfFit.pearson;
}

// Types the count into the form's field and fills the grid, one list of texts per grid row.
void EnterTable(TDataForm& form, const QString& count, const std::vector<QStringList>& rows,
                bool equal)
{
    // The old count is selected so that the typed digits replace it, and Tab leaves the field as a
    // user would, after which the form must report the new size. That has to come before the cells
    // are filled, since the grid must already have the rows being written. Note that SetCellText
    // takes the column first, while the lists here are ordered by row.
    form.CountEdit->setFocus();
    form.CountEdit->selectAll();
    QTest::keyClicks(form.CountEdit, count);
    QTest::keyClick(form.CountEdit, Qt::Key_Tab);
    QCOMPARE(form.CurrentTableSize(), count.toInt());
    for (std::size_t row = 0; row < rows.size(); ++row)
        for (qsizetype column = 0; column < rows[row].size(); ++column)
            form.Grid().SetCellText(static_cast<int>(column), static_cast<int>(row),
                                    rows[row][column]);
    form.EqualCheck->setChecked(equal);
}

// The points of the plot's series of that name, as drawn.
QList<QPointF> SeriesPoints(const RocPlot& plot, const QString& name)
{
    // The cast is unchecked, so ask only for names that belong to point or line series. An absent
    // name gives an empty list, which callers also use to show that nothing has been drawn yet.
    for (QAbstractSeries* series : plot.Chart()->series())
        if (series->name() == name)
            return static_cast<const QXYSeries*>(series)->points();
    return {};
}

QStringList MenuTitles(const QMainWindow& window)
{
    QStringList titles;
    for (QAction* action : window.menuBar()->actions())
        titles << action->text();
    return titles;
}

} // namespace

// Qt Test calls the private slots one after another, and each test builds its own forms, so no fit
// passes from one to the next. What they do share is process-wide: the default locale and the
// clipboard.
class FitDetailsWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void viewMenuOpensTheWindowWithNoFitYet()
    {
        TRateForm rating;
        TRTForm conditions;
        // The two forms go through the same steps but lay out their grids differently, so each
        // brings its own way of spoiling a cell.
        const std::pair<TDataForm*, std::function<void()>> forms[] = {
            { &rating, [&] { rating.Grid().SetCellText(2, 1, "seventy"); } },
            { &conditions, [&] { conditions.Grid().SetCellText(2, 2, "seventy"); } },
        };
        for (const auto& [form, setBadCell] : forms) {
            QVERIFY(ShowActive(*form));
            QCOMPARE(MenuTitles(*form),
                     (QStringList { "&Data", "&Edit", "&Run", "&Output", "&View", "&Help" }));
            QCOMPARE(form->FitDetails1->text(), QString("&Fit Details"));
            QVERIFY(!form->FitWindow->isVisible());
            form->FitDetails1->trigger();
            QVERIFY(QTest::qWaitForWindowExposed(form->FitWindow));
            QVERIFY(form->FitWindow->windowTitle().startsWith(form->windowTitle()));
            QVERIFY(!form->FitWindow->HasFit());
            QVERIFY(form->FitWindow->StatusLabel->text().startsWith("No fit yet"));
            QCOMPARE(form->FitWindow->EstimatesTable->rowCount(), 0);
            // A failed Run with no fit before it leaves the window saying so.
            form->ExampleButtonClick();
            // Spoiled after the example is loaded, because loading it would overwrite the bad
            // cell. The answerer is created before the Run because the message box opens inside
            // that call and has to be dealt with there.
            setBadCell();
            ModalAnswerer answer;
            form->RunButtonClick();
            QCOMPARE(answer.boxes.size(), std::size_t { 1 });
            QVERIFY(!form->FitWindow->HasFit());
            QVERIFY(form->FitWindow->StatusLabel->text().startsWith("No fit yet"));
        }
    }

    // A Run that fails in its arithmetic (every noise trial in category 1) still shows the
    // likelihood's verdict on the table, said to be such; the message box is as before.
    void failedRunShowsTheVerdict()
    {
        TRateForm form;
        QVERIFY(ShowActive(form));
        // Setting the text from code does not move the focus, so the handler for leaving the field
        // is called by hand to bring the grid to six categories.
        form.RespCountEdit->setText("6");
        form.RespCountEditExit();
        // With all 50 noise trials in category 1, the false-alarm rate at each criterion is 0/50,
        // whose normal quantile is infinite. The signal row is ordinary, 5 + 5 + 10 + 10 + 10 + 10
        // = 50, so the noise row alone causes the failure.
        const char* noise[] = { "50", "0", "0", "0", "0", "0" };
        const char* signal[] = { "5", "5", "10", "10", "10", "10" };
        for (int column = 0; column < 6; ++column) {
            form.Grid().SetCellText(column, 0, noise[column]);
            form.Grid().SetCellText(column, 1, signal[column]);
        }
        ModalAnswerer answer;
        form.RunButtonClick();
        QCOMPARE(answer.boxes.size(), std::size_t { 1 });
        FitDetailsWindow& window = *form.FitWindow;
        // Unlike a Run stopped by a non-integer cell, this one has a valid table to judge, so the
        // window does hold a fit, with the failure of the report recorded in it.
        QVERIFY(window.HasFit());
        QVERIFY(window.Details()->reportFailed);
        QVERIFY(window.StatusLabel->text().contains("the likelihood's own verdict"));
        QVERIFY(
            window.MaximumLabel->text().contains("no noise trials in categories 2, 3, 4, 5 and 6"));
    }

    // The Bootstrap tab's intervals agree with sdtfit's for the same seed; a Cancel keeps the
    // details as they were.
    void bootstrapRunsAndCancels()
    {
        TRateForm form;
        QVERIFY(ShowActive(form));
        form.ExampleButtonClick();
        form.RunButtonClick();
        FitDetailsWindow& window = *form.FitWindow;
        QVERIFY(window.HasFit());
        QVERIFY(window.BootstrapButton->isEnabled());
        // Holding the old pointer keeps the old object alive, so its address cannot be reused and
        // a different pointer proves that the details were replaced.
        const std::shared_ptr<const FitDetails> before = window.Details();

        // sdtfit rating examples/rating-example.in --details --bootstrap 1000 gives these.
        window.RunBootstrap(1000);
        QVERIFY(window.Details() != before);
        QVERIFY(window.Details()->bootstrap.has_value());
        const QString text = window.BootstrapText->toPlainText();
        QVERIFY(text.startsWith("Parametric bootstrap: 1000 tables drawn from the fit (seed "
                                "20261216), 1000 with a finite maximum"));
        QVERIFY(text.contains("      Delta M     1.325      1.166    1.495      1.169    1.501"));

        const std::shared_ptr<const FitDetails> shown = window.Details();
        // The bootstrap must still be under way when Cancel is pressed. The Release below
        // therefore comes after the click; otherwise a fast machine could finish the work before
        // the dialog was seen.
        HeldWork proceed;
        bool progressShown = false;
        QTimer poll;
        // RunBootstrap does not return until the work is finished or cancelled, so the click has
        // to come from a timer served while that call is waiting. It looks every 20 ms for the
        // visible progress dialog.
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, &window, [&] {
            auto* progress = window.findChild<QProgressDialog*>("WorkProgress");
            if (!progress || !progress->isVisible())
                return;
            // Stopped before the click, so that a further tick cannot press the button again. The
            // release stands outside the button test, so the run can end and the test can report
            // even if no button was found.
            poll.stop();
            progressShown = true;
            if (auto* button = progress->findChild<QPushButton*>())
                button->click();
            proceed.Release();
        });
        poll.start();
        window.RunBootstrap(5000);
        QVERIFY(progressShown);
        // The same pointer, not merely equal numbers: a cancelled run must not publish a new
        // details object, and the text of the earlier bootstrap must stay too.
        QCOMPARE(window.Details(), shown);
        QCOMPARE(window.BootstrapText->toPlainText(), text);
    }

    // Under a locale whose decimal separator is a comma, every number the window writes has the
    // comma: the tables, the notes below them and the bootstrap's text.
    void decimalCommaLocaleEverywhere()
    {
        // Remembers the default locale before it is changed. The Restore object puts it back in
        // its destructor, which also runs when a failing QVERIFY returns early; without that, the
        // later tests would be run with decimal commas.
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        struct Restore {
            QLocale locale;
            ~Restore() { QLocale::setDefault(locale); }
        } restore { before };
        TRateForm form;
        QVERIFY(ShowActive(form));
        form.ExampleButtonClick();
        form.RunButtonClick();
        FitDetailsWindow& window = *form.FitWindow;
        QVERIFY(window.HasFit());
        QVERIFY(CellText(window.EstimatesTable, 0, 1).contains(','));
        QVERIFY2(window.EstimatesNote->text().contains("\u2264 3,841"),
                 qPrintable(window.EstimatesNote->text()));
        window.RunBootstrap(50);
        const QString text = window.BootstrapText->toPlainText();
        QVERIFY2(text.contains("      Delta M     1,325"), qPrintable(text));
        // Catches a number that bypassed the locale anywhere in the text: no point may stand
        // between two digits.
        QVERIFY(!text.contains(QRegularExpression("[0-9]\\.[0-9]")));
    }

    // Successful Runs replace the fit; an invalid cell and a Run that throws keep it, marked
    // as not current; the next successful Run makes it current again.
    void ratingWindowFollowsRuns()
    {
        TRateForm form;
        QVERIFY(ShowActive(form));
        FitDetailsWindow& window = *form.FitWindow;
        form.ExampleButtonClick();
        form.RunButtonClick();
        QVERIFY(window.HasFit());
        QVERIFY(window.IsCurrent());
        // Kept for the end of the test, where the same table is run again with unequal variances
        // and must give these numbers once more.
        const FitDetails unequal = CoreRatingDetails(form);
        QVERIFY(SameNumbers(*window.Details(), unequal));
        CompareTablesWithCore(window, unequal);
        QVERIFY(window.StatusLabel->text().contains("Example from Chapter 5"));

        form.EqualCheck->setChecked(true);
        form.Run1->trigger();
        const FitDetails equal = CoreRatingDetails(form);
        QVERIFY(!window.Details()->unequal);
        QVERIFY(SameNumbers(*window.Details(), equal));
        CompareTablesWithCore(window, equal);
        const QString outputBefore = form.OutMemo->toPlainText();

        // Describes one way to make a Run fail. A negative column means that the text goes into
        // all six cells of the row, and a null message means that the wording of the box is not
        // checked, only that one box appeared.
        struct FailedRun {
            const char* name;
            int column, row;
            const char* text;
            const char* message;
        };
        const FailedRun failures[] = {
            { "cell not an integer", 2, 1, "seventy", "Frequency cells must be integers" },
            { "no noise trials left", -1, 0, "0", nullptr },
        };
        for (const FailedRun& failure : failures) {
            // Each case starts from the intact example, so the damage done by the previous one
            // does not carry over.
            form.ExampleButtonClick();
            if (failure.column >= 0) {
                form.Grid().SetCellText(failure.column, failure.row, failure.text);
            } else {
                for (int column = 0; column < 6; ++column)
                    form.Grid().SetCellText(column, failure.row, failure.text);
            }
            ModalAnswerer answer;
            form.RunButtonClick();
            QVERIFY2(answer.boxes.size() == 1, failure.name);
            if (failure.message)
                QCOMPARE(answer.boxes[0].text, QString(failure.message));
            QVERIFY2(window.HasFit(), failure.name);
            QVERIFY2(!window.IsCurrent(), failure.name);
            QVERIFY(window.StatusLabel->text().startsWith("Not current"));
            // Compared with the result computed before the loop. CoreRatingDetails would read the
            // damaged grid at this point and could not serve as the reference.
            QVERIFY(SameNumbers(*window.Details(), equal));
            CompareTablesWithCore(window, equal);
        }
        // The report of the failed Runs went on exactly as before.
        QVERIFY(form.OutMemo->toPlainText().startsWith(outputBefore));

        form.ExampleButtonClick();
        // The checkbox is still set from the equal-variance Run, so it is cleared to get back to
        // the model of the first fit.
        form.EqualCheck->setChecked(false);
        form.RunButtonClick();
        QVERIFY(window.IsCurrent());
        QVERIFY(SameNumbers(*window.Details(), unequal));
        QVERIFY(!window.StatusLabel->text().startsWith("Not current"));
    }

    void conditionsWindowFollowsRuns()
    {
        TRTForm form;
        QVERIFY(ShowActive(form));
        FitDetailsWindow& window = *form.FitWindow;
        form.ExampleButtonClick();
        form.RunButtonClick();
        const FitDetails unequal = CoreConditionsDetails(form);
        QVERIFY(window.IsCurrent());
        QVERIFY(SameNumbers(*window.Details(), unequal));
        CompareTablesWithCore(window, unequal);
        QCOMPARE(window.CellsTable->RowName(3), QString("Condition 4"));

        // The reference was taken above, while the table was valid, and is used again after the
        // failed Run to show that the tables did not change.
        form.Grid().SetCellText(2, 2, "seventy");
        ModalAnswerer answer;
        form.RunButtonClick();
        QCOMPARE(answer.boxes.size(), std::size_t { 1 });
        QVERIFY(!window.IsCurrent());
        CompareTablesWithCore(window, unequal);

        form.ExampleButtonClick();
        form.EqualCheck->setChecked(true);
        form.RunButtonClick();
        QVERIFY(window.IsCurrent());
        CompareTablesWithCore(window, CoreConditionsDetails(form));
    }

    // The plots draw the core's operating characteristic. The observed points of both worked
    // examples by hand: cumulated from the most signal-like kept category for ratings, each
    // condition's rates for conditions; in Gaussian coordinates the same points as z, and the
    // fitted line z(H) = a + b z(F) of the estimates. The plots draw when the window is shown.
    void observedPointsOfTheWorkedExamples()
    {
        TRateForm rating;
        rating.ExampleButtonClick();
        rating.RunButtonClick();
        // Nothing is drawn after the Run alone; the same series is filled once the menu action has
        // opened the window.
        QVERIFY(SeriesPoints(*rating.FitWindow->ProbabilityPlot, "Observed").isEmpty());
        rating.FitDetails1->trigger();
        // Noise 166 161 138 128 63 43 (699), signal 47 65 66 92 136 294 (700).
        const QList<QPointF> wantRating = { { 43.0 / 699, 294.0 / 700 },
                                            { 106.0 / 699, 430.0 / 700 },
                                            { 234.0 / 699, 522.0 / 700 },
                                            { 372.0 / 699, 588.0 / 700 },
                                            { 533.0 / 699, 653.0 / 700 } };
        // Cumulated from the highest category down: noise 43, 43 + 63 = 106, then 234, 372 and
        // 533; signal 294, 294 + 136 = 430, then 522, 588 and 653. Adding the last category would
        // reach 699/699 and 700/700, the corner (1, 1), which is no observed point, so six
        // categories give five points.
        QCOMPARE(SeriesPoints(*rating.FitWindow->ProbabilityPlot, "Observed"), wantRating);

        TRTForm conditions;
        conditions.ExampleButtonClick();
        conditions.RunButtonClick();
        conditions.FitDetails1->trigger();
        // Here each condition gives one point by itself, false-alarm rate across and hit rate up,
        // with no cumulation between conditions.
        const QList<QPointF> c = SeriesPoints(*conditions.FitWindow->ProbabilityPlot, "Observed");
        QCOMPARE(c.size(), 4);
        QCOMPARE(c[0], QPointF(33.0 / 200, 81.0 / 200));
        QCOMPARE(c[3], QPointF(115.0 / 200, 150.0 / 200));

        // z of 43/699 and 294/700 is -1.542167 and -0.201893 (Python's NormalDist().inv_cdf);
        // the report's quantile is within 4.5e-4 of it.
        const RocPlot& gaussian = *rating.FitWindow->GaussianPlot;
        const QList<QPointF> z = SeriesPoints(gaussian, "Observed");
        QCOMPARE(z.size(), wantRating.size());
        // Both rates are below one half, so both z values are negative, and adding the magnitude
        // is the same as subtracting the expected value.
        QVERIFY(std::abs(z[0].x() + 1.542167) <= 4.5e-4);
        QVERIFY(std::abs(z[0].y() + 0.201893) <= 4.5e-4);
        const FitDetails& fit = *rating.FitWindow->Details();
        const QList<QPointF> line = SeriesPoints(gaussian, "Fitted model");
        // In Gaussian coordinates the model is straight, so two points are enough, and each must
        // satisfy the line equation. In probability coordinates it is a curve, which needs many
        // points and must begin and end exactly in the corners.
        QCOMPARE(line.size(), 2);
        for (const QPointF& p : line)
            QCOMPARE(p.y(), fit.intercept.estimate + fit.slope.estimate * p.x());
        const QList<QPointF> curve
            = SeriesPoints(*rating.FitWindow->ProbabilityPlot, "Fitted model");
        QVERIFY(curve.size() > 1000);
        QCOMPARE(curve.front(), QPointF(0, 0));
        QCOMPARE(curve.back(), QPointF(1, 1));
    }

    // A table of thousands of conditions has its points drawn by one item rather than an item
    // each (which takes minutes for a hundred thousand): they show where they lie, on the screen,
    // in a picture and in a vector export, and nowhere else.
    void manyObservedPointsShowWhereTheyLie()
    {
        // The 5000 points take just three positions, 0.3000, 0.3001 and 0.3002 across at the same
        // height. On a plot 520 pixels wide they differ by about a tenth of a pixel, so they
        // should look like a single marker.
        RocGeometry roc;
        for (int i = 0; i < 5000; ++i)
            roc.observed.push_back({ 0.3 + 0.0001 * (i % 3), 0.7, 0.0, 0.0 });
        RocPlot plot(RocPlot::Coordinates::Probability);
        plot.resize(520, 560);
        plot.ShowRoc(roc);
        plot.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plot));
        QChart* chart = plot.Chart();
        auto* view = plot.findChild<QChartView*>("View");
        QVERIFY(view);
        // Used only as the series whose axes turn a plot value into a position on the chart.
        QAbstractSeries* chance = chart->series().front();
        // Goes from plot value to chart position to pixel of the view and returns the grey level,
        // from 0 for black to 255 for white. Below 64 counts as drawn and above 200 as background.
        const auto pixel = [&](const QImage& image, QPointF value) {
            const QPoint at = view->mapFromScene(chart->mapToPosition(value, chance));
            return qGray(image.pixel(at));
        };
        const QImage screen = view->grab().toImage();
        QVERIFY(pixel(screen, { 0.3, 0.7 }) < 64);
        // The first place is where the points would land if the two axes were exchanged; the
        // second lies straight above the real ones. Both must be empty.
        QVERIFY(pixel(screen, { 0.7, 0.3 }) > 200);
        QVERIFY(pixel(screen, { 0.3, 0.9 }) > 200);

        // In the picture the dark pixels are counted instead of one being looked up: once with the
        // points and once with an empty geometry, so that axes and labels cancel out in the
        // difference. A disc 24 pixels across covers about 3.14 x 12 x 12 = 452 pixels, and the
        // limit of 300 leaves room for its softened edge.
        const QImage picture = plot.Image();
        int dark = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                dark += qGray(picture.pixel(x, y)) < 64;
        plot.ShowRoc(RocGeometry {});
        const QImage empty = plot.Image();
        int darkEmpty = 0;
        for (int y = 0; y < empty.height(); ++y)
            for (int x = 0; x < empty.width(); ++x)
                darkEmpty += qGray(empty.pixel(x, y)) < 64;
        QVERIFY(dark > darkEmpty + 300); // the marker's disc of 24 pixels across

        // The geometry was emptied for the count above, so it has to be shown again before the
        // export.
        plot.ShowRoc(roc);
        QTemporaryDir dir;
        QVERIFY(plot.ExportTo(dir.filePath("many.svg")));
        QFile svg(dir.filePath("many.svg"));
        QVERIFY(svg.open(QIODevice::ReadOnly));
        const QByteArray vectors = svg.readAll();
        QVERIFY(vectors.count("<circle") + vectors.count("<ellipse") >= 5000); // each as a circle
    }

    void plotsExportAsPngSvgAndPdf()
    {
        QTemporaryDir dir;
        TRTForm form;
        form.ExampleButtonClick();
        form.RunButtonClick();
        for (RocPlot* plot : { form.FitWindow->ProbabilityPlot, form.FitWindow->GaussianPlot }) {
            // Named after the plot object, so that the files of the second plot do not overwrite
            // those of the first.
            const QString base = dir.filePath(plot->objectName());
            QVERIFY(plot->ExportTo(base + ".png"));
            const QImage image(base + ".png");
            QCOMPARE(image.size(), RocPlot::ExportPixels());
            // Drawn on, not a blank canvas: the black of points, curve and axes is there.
            int dark = 0;
            // Looking at every third pixel in both directions reads about a ninth of the image,
            // which is enough for a count of this size and much quicker.
            for (int y = 0; y < image.height(); y += 3)
                for (int x = 0; x < image.width(); x += 3)
                    dark += qGray(image.pixel(x, y)) < 64;
            QVERIFY(dark > 500);

            // The upper-case ending is deliberate: the format must be recognised whatever the case
            // of the extension.
            QVERIFY(plot->ExportTo(base + ".SVG"));
            QFile svg(base + ".SVG");
            QVERIFY(svg.open(QIODevice::ReadOnly));
            QXmlStreamReader xml(&svg);
            QVERIFY(xml.readNextStartElement());
            QCOMPARE(xml.name().toString(), QString("svg"));
            int paths = 0;
            // Reads to the end of the document, which also proves the whole file well-formed, and
            // counts the drawn outlines on the way.
            while (!xml.atEnd()) {
                if (xml.readNext() == QXmlStreamReader::StartElement
                    && (xml.name() == u"path" || xml.name() == u"polyline"))
                    ++paths;
            }
            QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
            QVERIFY(paths > 10); // vector drawing, not an embedded picture

            const QString pdf = base + ".pdf";
            QVERIFY(plot->ExportTo(pdf));
            QFile pdfFile(pdf);
            QVERIFY(pdfFile.open(QIODevice::ReadOnly));
            QCOMPARE(pdfFile.read(4), QByteArray("%PDF"));
            // The PDF checks run the command-line tools pdfinfo and pdftotext, which must be
            // installed and on the path. If a tool cannot be started, waitForFinished returns
            // false and the test fails.
            QProcess info;
            info.start("pdfinfo", { pdf });
            QVERIFY(info.waitForFinished(30000));
            QCOMPARE(info.exitCode(), 0);
            QVERIFY(QString::fromUtf8(info.readAllStandardOutput())
                        .contains(QRegularExpression("Pages:\\s+1\\n")));
            QProcess text;
            text.start("pdftotext", { pdf, "-" });
            QVERIFY(text.waitForFinished(30000));
            const QString printed = QString::fromUtf8(text.readAllStandardOutput());
            // Finding the axis title shows that the labels are stored as text and that each plot
            // went to its own file, since the two titles differ.
            QVERIFY(
                printed.contains(plot == form.FitWindow->ProbabilityPlot ? "P(Hit)" : "z(Hit)"));

            // An unknown extension and a folder that does not exist must both be reported through
            // the return value.
            QVERIFY(!plot->ExportTo(base + ".bmpx"));
            QVERIFY(!plot->ExportTo(dir.filePath("no-such-folder/plot.png")));
        }
    }

    void plotPrintsAndCopies()
    {
        QTemporaryDir dir;
        TRateForm form;
        QVERIFY(ShowActive(form));
        form.ExampleButtonClick();
        form.RunButtonClick();
        RocPlot* plot = form.FitWindow->ProbabilityPlot;
        const QString pdf = dir.filePath("plot.pdf");
        // The plot's own printer is pointed at a file before the button is pressed, so that
        // accepting the print dialog writes a PDF and no paper printer is needed.
        plot->Printer().setOutputFormat(QPrinter::PdfFormat);
        plot->Printer().setOutputFileName(pdf);
        {
            // The dialog is modal and blocks PrintButtonClick, so the action that accepts it is
            // set up beforehand. The count shows that the dialog really did appear once.
            ModalAnswerer answer([](QDialog* dialog) { dialog->accept(); });
            plot->PrintButtonClick();
            QCOMPARE(answer.dialogs, 1);
        }
        QProcess text;
        text.start("pdftotext", { pdf, "-" });
        QVERIFY(text.waitForFinished(30000));
        QVERIFY(QString::fromUtf8(text.readAllStandardOutput()).contains("P(FA)"));

        plot->CopyImageButtonClick();
        QCOMPARE(QApplication::clipboard()->image().size(), RocPlot::ExportPixels());
    }

    void tablesCopyTheSelectionAsTabSeparatedText()
    {
        TRateForm form;
        form.ExampleButtonClick();
        form.RunButtonClick();
        DetailsTable* table = form.FitWindow->EstimatesTable;
        const FitDetails core = CoreRatingDetails(form);

        // A whole selected row copies with its headings: one heading line and one data line. The
        // row name takes the first field, so the heading line begins with a tab, and six columns
        // make seven fields.
        table->selectRow(0);
        QStringList lines = table->SelectionText().split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], QString("\tEstimate\tStd. error\tWald 95% lower\tWald 95% upper"
                                   "\tProfile 95% lower\tProfile 95% upper"));
        QStringList fields = lines[1].split('\t');
        QCOMPARE(fields.size(), 7);
        QCOMPARE(fields[0], QString("Delta M"));
        QVERIFY(std::abs(fields[1].toDouble() - core.mu.estimate) <= 5e-5);

        // A block inside the table: just its cells, a gap where a cell is not selected.
        table->clearSelection();
        // Selects two cells on a diagonal, row 1 column 1 and row 2 column 2. The copied block is
        // the 2 x 2 square around them, without headings or row names. Its first line holds the
        // standard error of sigma and an empty field, which is why it ends with a tab.
        table->selectionModel()->setCurrentIndex(table->model()->index(1, 1),
                                                 QItemSelectionModel::Select);
        table->selectionModel()->setCurrentIndex(table->model()->index(2, 2),
                                                 QItemSelectionModel::Select);
        lines = table->SelectionText().split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].split('\t').size(), 2);
        QVERIFY(lines[0].endsWith('\t'));
        QVERIFY(std::abs(lines[0].split('\t')[0].toDouble() - *core.sigma.standardError) <= 5e-5);

        // Two-line headings of the cell table copy as one field each.
        DetailsTable* cells = form.FitWindow->CellsTable;
        // A line break kept inside a heading would split the heading line in two and spoil a
        // paste, so "Noise" over "O" has to arrive as "Noise O".
        cells->selectRow(0);
        lines = cells->SelectionText().split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].split('\t').mid(1, 3),
                 (QStringList { "Noise O", "Noise E", "Noise residual" }));
        QCOMPARE(lines[1].split('\t').mid(0, 2), (QStringList { "Category 1", "166" }));

        table->setFocus();
        QTest::keySequence(table, QKeySequence::Copy);
        QCOMPARE(QApplication::clipboard()->text(), table->SelectionText());

        // The arrow keys move within a table; Tab leaves it for the next control.
        QVERIFY(ShowActive(*form.FitWindow));
        // The focus is set again now that the window is active, since key presses go to the
        // focused control of an active window.
        table->setFocus();
        table->setCurrentIndex(table->model()->index(0, 0));
        QTest::keyClick(table, Qt::Key_Down);
        QCOMPARE(table->currentIndex().row(), 1);
        // A Qt table normally uses Tab to step from cell to cell, which would trap a keyboard user
        // inside it. The focus must instead be on another control afterwards.
        QTest::keyClick(table, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != table);
    }

    // Supplies the rows for the test of the same name below. The column names must match the names
    // fetched there, and the kind travels as an int and is cast back on arrival.
    void profileEndTexts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        const int found = static_cast<int>(ProfileEnd::Kind::Found);
        const int unbounded = static_cast<int>(ProfileEnd::Kind::Unbounded);
        const double infinity = std::numeric_limits<double>::infinity();
        // The value is exactly -7/32, so it lies halfway between two four-decimal numbers and must
        // be shown as -0.2188. It keeps the plain hyphen, while minus infinity is written with the
        // typographic minus sign.
        QTest::newRow("endpoint") << found << -0.21875 << QString("-0.2188");
        QTest::newRow("runs to minus infinity")
            << unbounded << -infinity << QString("\u2212\u221e");
        QTest::newRow("runs to plus infinity") << unbounded << infinity << QString("+\u221e");
        // An end without a crossing is not necessarily infinite. When the parameter itself has a
        // limit, such as 0 for sigma or 1 for the area, that limit is printed like an ordinary
        // number.
        QTest::newRow("sigma down to its limit") << unbounded << 0.0 << QString("0.0000");
        QTest::newRow("A(z) up to its limit") << unbounded << 1.0 << QString("1.0000");
        // The 1.5 is there to show that the number is ignored: a search that could not be
        // completed shows a question mark whatever value it reached.
        QTest::newRow("not followed to its end")
            << static_cast<int>(ProfileEnd::Kind::Undetermined) << 1.5 << QString("?");
    }

    void profileEndTexts()
    {
        QFETCH(int, kind);
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(ProfileEndText({ static_cast<ProfileEnd::Kind>(kind), value }), text);
    }

    // The worked example under both models: the profile columns hold the core's intervals, and
    // they are not the Wald intervals under another heading.
    void workedExampleShowsTheProfileIntervals()
    {
        TRateForm form;
        QVERIFY(ShowActive(form));
        FitDetailsWindow& window = *form.FitWindow;
        // The example is loaded anew for each model, and the checkbox is set after that, so the
        // Run uses the model of this round whatever loading does to the checkbox.
        for (const bool equal : { false, true }) {
            form.ExampleButtonClick();
            form.EqualCheck->setChecked(equal);
            form.RunButtonClick();
            const FitDetails core = CoreRatingDetails(form);
            QVERIFY(core.likelihood.Finite());
            QVERIFY(core.mu.profile && core.az.profile);
            QCOMPARE(core.mu.profile->lower.kind, ProfileEnd::Kind::Found);
            QCOMPARE(core.mu.profile->upper.kind, ProfileEnd::Kind::Found);
            // Sigma's likelihood is skewed: its profile interval sits visibly off the Wald one.
            if (!equal)
                QVERIFY(std::abs(core.sigma.profile->lower.value - *core.sigma.lower) > 1e-3);
            CompareTablesWithCore(window, core);

            // The note states the rule behind the interval: it holds the values whose
            // log-likelihood L stays close enough to the maximum. The limit 3.841 is the 95% point
            // of chi-square on one degree of freedom.
            const QString note = window.EstimatesNote->text();
            QVERIFY2(note.contains("2 (L_max \u2212 L) \u2264 3.841"), qPrintable(note));
            QVERIFY(!note.contains("No profile intervals"));
            // The fit window is not opened in this test, so plain isVisible would be false in any
            // case. isVisibleTo asks whether the label would show if its window did.
            QVERIFY(!window.MaximumLabel->isVisibleTo(&window));
            const int logLikelihood = RowNamed(window.StatisticsTable, "Log-likelihood");
            QCOMPARE(CellText(window.StatisticsTable, logLikelihood, 3), QString("at the maximum"));
        }
    }

    // A table whose likelihood rises without end: the window names the cause above the tables
    // and shows no standard errors or intervals. The message belongs to the fit: it stays while a
    // failed Run leaves the fit in place and goes with the next finite fit.
    void noFiniteMaximumNamesItsCause()
    {
        TRateForm rating;
        TRTForm conditions;
        // The reference is stored as a function and not as a value, because the array is built
        // before the tables are typed in; it must be called after EnterTable.
        struct Case {
            const char* name;
            TDataForm* form;
            QString count;
            std::vector<QStringList> grid;
            std::function<FitDetails()> core;
            QString cause;
        };
        // In the rating case the false-alarm rate is 0/3 and the hit rate 3/6. Moving the
        // criterion and the signal mean upwards together keeps the signal at one half while the
        // noise probability climbs towards 1. The log-likelihood, apart from any constant,
        // approaches 6 ln 0.5 = -4.159 without reaching it, so no finite estimates are the best
        // ones.
        const Case cases[] = {
            { "rating, no noise trials in the top category",
              &rating,
              "2",
              { { "3", "0" }, { "3", "3" } },
              [&] { return CoreRatingDetails(rating); },
              "category 2" },
            { "a single condition without false alarms",
              &conditions,
              "1",
              { { "20", "0", "10", "10" } },
              [&] { return CoreConditionsDetails(conditions); },
              "condition 1" },
        };
        for (const Case& c : cases) {
            TDataForm& form = *c.form;
            FitDetailsWindow& window = *form.FitWindow;
            QVERIFY(ShowActive(form));
            EnterTable(form, c.count, c.grid, true);
            form.RunButtonClick();
            QVERIFY2(window.IsCurrent(), c.name);
            const FitDetails core = c.core();
            QCOMPARE(core.likelihood.maximum, MaximumOutcome::AtInfinity);
            CompareTablesWithCore(window, core);

            const QString message = window.MaximumLabel->text();
            QVERIFY2(window.MaximumLabel->isVisibleTo(&window), c.name);
            // Only the first line has a fixed form, the core's note between a set opening and a
            // full stop; the name of the cause is looked for in the whole message.
            QCOMPARE(message.section('\n', 0, 0),
                     QString::fromStdString("No finite maximum: " + core.likelihood.note + "."));
            QVERIFY2(message.contains(c.cause), qPrintable(message));

            const DetailsTable* estimates = window.EstimatesTable;
            QVERIFY(estimates->rowCount() > 0);
            // Starts at column 1 because the estimates themselves in column 0 remain; only the
            // standard errors and both kinds of interval must be blank.
            for (int row = 0; row < estimates->rowCount(); ++row)
                for (int column = 1; column < estimates->columnCount(); ++column)
                    QVERIFY2(CellText(estimates, row, column).isEmpty(), c.name);
            QVERIFY(window.EstimatesNote->text().contains(
                "No standard errors: " + QString::fromStdString(core.covarianceNote)));
            QVERIFY(window.EstimatesNote->text().contains("No profile intervals"));
            const int logLikelihood = RowNamed(window.StatisticsTable, "Log-likelihood");
            QVERIFY(CellText(window.StatisticsTable, logLikelihood, 3).startsWith("supremum"));
            // An exported plot carries the warning in its title.
            {
                QTemporaryDir dir;
                QVERIFY(window.ProbabilityPlot->ExportTo(dir.filePath("p.svg")));
                QVERIFY2(QString::fromUtf8(ReadBytes(dir.filePath("p.svg")))
                             .contains(">ROC (no finite maximum: no estimates)<"),
                         c.name);
            }

            // Makes the next Run fail so that the old fit stays in place. Its message must then
            // stay word for word, although the window is no longer current.
            form.Grid().SetCellText(0, 0, "seventy");
            {
                ModalAnswerer answer;
                form.RunButtonClick();
                QCOMPARE(answer.boxes.size(), std::size_t { 1 });
            }
            QVERIFY(!window.IsCurrent());
            QCOMPARE(window.MaximumLabel->text(), message);
            QVERIFY(window.MaximumLabel->isVisibleTo(&window));

            form.ExampleButtonClick();
            form.RunButtonClick();
            QVERIFY(window.IsCurrent());
            QVERIFY2(!window.MaximumLabel->isVisibleTo(&window), c.name);
        }
    }

    // When the report's iteration stopped short of the maximum, the estimates at the maximum
    // stand in a last column beside the report's, and the line above the tables says so.
    void estimatesAtTheMaximumBesideTheReports()
    {
        TRateForm form;
        form.ExampleButtonClick();
        // The case is made by hand: a normal result is altered and given straight to the window,
        // without a Run. The name l refers into this copy, so the changes below are part of what
        // is shown.
        FitDetails details = CoreRatingDetails(form);
        LikelihoodDetail& l = details.likelihood;
        QVERIFY(l.Finite());
        // The values at the maximum are moved well beyond the 5e-5 tolerance, so a column filled
        // with the report's own estimates would fail. The report's log-likelihood is put 0.25
        // below the maximum, as it has to be lower when the iteration stops early.
        l.shortOfMaximum = true;
        l.reportLogLikelihood = l.logLikelihood - 0.25;
        l.mu += 0.125;
        l.sigma += 0.0625;
        for (double& c : l.criteria)
            c -= 0.5;
        FitDetailsWindow& window = *form.FitWindow;
        window.ShowFit(details, "Stopped short");

        const DetailsTable* estimates = window.EstimatesTable;
        QCOMPARE(estimates->columnCount(), 7);
        QCOMPARE(estimates->model()->headerData(6, Qt::Horizontal).toString(),
                 QString("At the\nmaximum"));
        // An empty optional means that the cell must be blank: the intercept and slope have rows
        // in the table but no value in the added column. Criterion 5 checks that the last
        // criterion lands in its own row.
        const std::pair<QString, std::optional<double>> rows[] = {
            { "Delta M", l.mu },
            { "Sigma s", l.sigma },
            { "d(e)", l.dE },
            { "d(a)", l.dA },
            { "ROC area A(z)", l.az },
            { "ROC intercept", {} },
            { "ROC slope", {} },
            { "Criterion 1", l.criteria.front() },
            { "Criterion 5", l.criteria.back() },
        };
        for (const auto& [name, value] : rows) {
            const int row = RowNamed(estimates, name);
            QVERIFY2(row >= 0, qPrintable(name));
            if (value)
                QVERIFY2(std::abs(CellNumber(estimates, row, 6) - *value) <= 5e-5,
                         qPrintable(name));
            else
                QVERIFY2(CellText(estimates, row, 6).isEmpty(), qPrintable(name));
        }
        CompareTablesWithCore(window, details); // the report's columns stay as they were
        QVERIFY(window.MaximumLabel->isVisibleTo(&window));
        QVERIFY(window.MaximumLabel->text().startsWith(
            "The report's iteration stopped short of the maximum"));
        const int reported = RowNamed(window.StatisticsTable, "Log-likelihood (report)");
        QVERIFY(reported >= 0);
        QVERIFY(std::abs(CellNumber(window.StatisticsTable, reported, 0) - *l.reportLogLikelihood)
                <= 5e-4);

        // An unaltered fit must take away the extra column, the message and the extra statistics
        // row, showing that nothing remains from the fit before.
        window.ShowFit(CoreRatingDetails(form), "Finite");
        QCOMPARE(estimates->columnCount(), 6);
        QVERIFY(!window.MaximumLabel->isVisibleTo(&window));
        QCOMPARE(RowNamed(window.StatisticsTable, "Log-likelihood (report)"), -1);
    }

    // The Compare Models tab fits every model of the rating table, shows the comparison and the
    // chosen model's estimates, and draws every curve over the observed points; a curved z-ROC
    // is drawn as a curve. A conditions table has no such comparison.
    void compareModelsTabShowsEveryModel()
    {
        TRateForm form;
        QVERIFY(ShowActive(form));
        form.ExampleButtonClick();
        form.RunButtonClick();
        FitDetailsWindow& window = *form.FitWindow;
        QVERIFY(window.CompareModelsButton->isEnabled());
        QCOMPARE(window.ModelSelector->currentData().toString(), QString("uv"));
        QVERIFY(window.ModelsText->toPlainText().isEmpty());

        window.CompareModels();
        QVERIFY(window.Comparison());
        // The mixture row can be checked by hand: with log-likelihood -2291.6451 and 7 parameters,
        // AIC is 2 x 2291.6451 + 2 x 7 = 4597.2902.
        const QString text = window.ModelsText->toPlainText();
        // sdtfit rating examples/rating-example.in --models gives the same table.
        QVERIFY2(text.contains("mixture (contaminated binormal)         -2291.6451   7  4597.2902"),
                 qPrintable(text));
        QVERIFY(text.contains("50:50 mixture of chi-square on 0 and on 1"));
        QVERIFY(text.contains("Model: unequal-variance Gaussian (UV)"));
        // Choosing another model rewrites the text from the comparison already made; CompareModels
        // is not called again.
        window.ModelSelector->setCurrentIndex(window.ModelSelector->findData("dpsd"));
        QVERIFY(window.ModelsText->toPlainText().contains("R (recollection)              0.2584"));

        // Chance, the observed points and six curves in each plot.
        for (RocPlot* plot : { window.ModelsProbabilityPlot, window.ModelsGaussianPlot })
            QCOMPARE(plot->Chart()->series().size(), qsizetype(8));
        // Taken by position in the chart, so the name is checked next: a change in the order of
        // the series is then reported here and does not lead to measuring another model's curve.
        auto* dpsd = qobject_cast<QXYSeries*>(window.ModelsGaussianPlot->Chart()->series().at(4));
        QVERIFY(dpsd);
        QCOMPARE(dpsd->name(), QString("dpsd"));
        const QList<QPointF> z = dpsd->points();
        QVERIFY(z.size() > 100);
        // The slope between a point and the next one, so i must not be the last index. With more
        // than 100 points the quarter marks stay well inside the list; 101 points would use
        // indices 25 and 75.
        auto slope = [&](qsizetype i) {
            return (z[i + 1].y() - z[i].y()) / (z[i + 1].x() - z[i].x());
        };
        // A straight line would have the same slope at both places. A difference above 0.1 shows
        // that the bend of this model was drawn and not replaced by a line through two points.
        QVERIFY(std::abs(slope(z.size() / 4) - slope(3 * z.size() / 4)) > 0.1);

        // A new Run of another table leaves the comparison behind.
        form.Grid().SetCellText(0, 0, "200");
        // The comparison belonged to the old table, so a successful Run must clear both the result
        // and its text.
        form.RunButtonClick();
        QVERIFY(!window.Comparison());
        QVERIFY(window.ModelsText->toPlainText().isEmpty());

        TRTForm conditions;
        QVERIFY(ShowActive(conditions));
        conditions.ExampleButtonClick();
        conditions.RunButtonClick();
        QVERIFY(!conditions.FitWindow->CompareModelsButton->isEnabled());
    }
};

// Provides main with an application object and runs the slots. The include after it is needed
// because a Q_OBJECT class is defined in this source file and not in a header, so its generated
// code has to be compiled here.
QTEST_MAIN(FitDetailsWindowTest)
#include "FitDetailsWindowTest.moc"
