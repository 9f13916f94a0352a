#include "conditions/ConditionsDataFile.h"
#include "rating/RatingDataFile.h"
#include "shell/CellTexts.h"
#include "shell/TextFile.h"
#include "views/FitDetailsWindow.h"
#include "views/OutputPane.h"
#include "views/RocPlot.h"
#include "views/RateMain.h"
#include "views/RocMain.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

namespace {

double UpperTail(double z)
{
    return 0.5 * std::erfc(z / std::sqrt(2.0));
}

int Count(double trials, double p)
{
    return static_cast<int>(std::lround(std::clamp(trials * p, 1.0, trials - 1.0)));
}

// Conditions of 200 noise and 200 signal trials whose criteria spread evenly over
// [-1.5, 2.5], the signal N(1, 1.2^2): the counts expected from the model, rounded.
CellTexts ConditionsTable(int conditions)
{
    CellTexts cells;
    for (int i = 0; i < conditions; ++i) {
        const double c = -1.5 + 4.0 * i / std::max(conditions - 1, 1);
        const int falseAlarms = Count(200, UpperTail(c));
        const int hits = Count(200, UpperTail((c - 1.0) / 1.2));
        const int row[] = { 200 - falseAlarms, falseAlarms, 200 - hits, hits };
        for (int column = 0; column < 4; ++column)
            cells.SetCell(column, i, std::to_string(row[column]));
    }
    return cells;
}

// Categories whose criteria spread evenly over [-2.5, 3.5], 100 expected trials a category.
CellTexts RatingTable(int categories)
{
    CellTexts cells;
    const double trials = 100.0 * categories;
    // The share of noise (shift 0, spread 1) or signal trials below criterion j.
    auto below = [&](int j, double shift, double spread) {
        if (j == 0)
            return 0.0;
        if (j == categories)
            return 1.0;
        return 1.0 - UpperTail((-2.5 + 6.0 * j / categories - shift) / spread);
    };
    for (int k = 0; k < categories; ++k) {
        cells.SetCell(k, 0, std::to_string(Count(trials, below(k + 1, 0, 1) - below(k, 0, 1))));
        cells.SetCell(k, 1, std::to_string(Count(trials, below(k + 1, 1, 1.2) - below(k, 1, 1.2))));
    }
    return cells;
}

void FillGrid(TDataForm& form, int count, const CellTexts& cells)
{
    form.CountEdit->setText(QString::number(count));
    if (auto* rating = dynamic_cast<TRateForm*>(&form))
        rating->RespCountEditExit();
    else
        static_cast<TRTForm&>(form).TableCountEditExit();
    cells.ForEachCell([&](int column, int row, std::string_view text) {
        form.Grid().SetCellText(column, row,
                                QString::fromUtf8(text.data(), qsizetype(text.size())));
    });
}

enum Program { Conditions, Rating };

CellTexts Table(Program program, int count)
{
    return program == Rating ? RatingTable(count) : ConditionsTable(count);
}

// Run in the window with the Fit Details window closed: the report appended to the pane and
// the fit handed to the Fit Details window.
void BM_WindowRun(benchmark::State& state)
{
    const auto program = static_cast<Program>(state.range(0));
    const auto count = static_cast<int>(state.range(1));
    const CellTexts cells = Table(program, count);
    std::unique_ptr<TDataForm> form;
    if (program == Rating)
        form = std::make_unique<TRateForm>();
    else
        form = std::make_unique<TRTForm>();
    form->show();
    FillGrid(*form, count, cells);
    for (auto _ : state) {
        form->RunButtonClick();
        state.PauseTiming();
        if (!form->FitWindow->HasFit())
            state.SkipWithError("the Run did not complete");
        form->ClearButtonClick();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

// Opening the Fit Details window on a Run's fit and painting it whole (plots and tables).
void BM_ShowFitDetails(benchmark::State& state)
{
    const auto count = static_cast<int>(state.range(0));
    TRTForm form;
    form.show();
    FillGrid(form, count, ConditionsTable(count));
    for (auto _ : state) {
        state.PauseTiming();
        form.RunButtonClick(); // a new fit each time: nothing of the last showing is reused
        if (!form.FitWindow->HasFit())
            state.SkipWithError("the Run did not complete");
        form.ClearButtonClick();
        QApplication::processEvents();
        state.ResumeTiming();
        form.FitDetails1Click();
        benchmark::DoNotOptimize(form.FitWindow->grab().width());
        state.PauseTiming();
        form.FitWindow->close();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ShowFitDetails)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Exporting the probability plot of a Run's fit as PNG (range 1: 0) or SVG (1).
void BM_ExportPlot(benchmark::State& state)
{
    const auto count = static_cast<int>(state.range(0));
    TRTForm form;
    form.show();
    FillGrid(form, count, ConditionsTable(count));
    form.RunButtonClick();
    QTemporaryDir dir;
    const QString path = dir.filePath(state.range(1) == 0 ? "plot.png" : "plot.svg");
    for (auto _ : state)
        if (!form.FitWindow->ProbabilityPlot->ExportTo(path))
            state.SkipWithError("the export failed");
}
BENCHMARK(BM_ExportPlot)
    ->ArgNames({ "count", "svg" })
    ->Args({ 100000, 0 })
    ->Args({ 100000, 1 })
    ->Unit(benchmark::kMillisecond);

// The same table through `sdtfit PROGRAM FILE --details`, the process started and ended each
// time; the baseline the window's Run is measured against.
void BM_SdtfitDetails(benchmark::State& state)
{
    const auto program = static_cast<Program>(state.range(0));
    const auto count = static_cast<int>(state.range(1));
    const CellTexts cells = Table(program, count);
    const std::string countText = std::to_string(count);
    const std::vector<std::string> lines
        = program == Rating ? RatingDataFileLines("bench", countText, false, cells, count)
                            : ConditionsDataFileLines("bench", countText, false, cells, count);
    QTemporaryDir dir;
    const QString path = dir.filePath("table.in");
    WriteTextFile(path.toStdString(), lines);
    const QStringList arguments { program == Rating ? "rating" : "conditions", path, "--details" };
    for (auto _ : state) {
        QProcess sdtfit;
        sdtfit.setStandardOutputFile(QProcess::nullDevice());
        sdtfit.start(SDTFIT_PATH, arguments);
        if (!sdtfit.waitForFinished(-1) || sdtfit.exitCode() != 0)
            state.SkipWithError("sdtfit failed");
    }
}

void RunSizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({ "conditions0_rating1", "count" });
    b->Args({ Conditions, 1000 })->Args({ Rating, 1000 })->Args({ Conditions, 100000 });
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_WindowRun)->Apply(RunSizes);
BENCHMARK(BM_SdtfitDetails)->Apply(RunSizes);

// Appending a long report: the lines are gathered and inserted in one edit.
void BM_AppendReportLines(benchmark::State& state)
{
    const auto count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        OutputPane pane;
        pane.resize(560, 230);
        for (int i = 0; i < count; ++i)
            pane.AppendLine(QStringLiteral("   1      166   0.237      47   0.067"));
        pane.Flush();
        benchmark::DoNotOptimize(pane.document()->blockCount());
    }
}
BENCHMARK(BM_AppendReportLines)->Arg(200000)->Unit(benchmark::kMillisecond);

// Reading the displayed lines back, as Save Output and Print Output do: the text is taken on
// the GUI thread (range 0), the lines are broken off it (range 1).
void BM_DisplayedLines(benchmark::State& state)
{
    OutputPane pane;
    pane.resize(560, 230);
    for (int i = 0; i < 200000; ++i)
        pane.AppendLine(
            QStringLiteral("Operating characteristic in Gaussian space: z(H) = 0.974 + 0.735z(F)"));
    pane.Flush();
    const OutputPane::Text text = pane.CurrentText();
    for (auto _ : state) {
        if (state.range(0) == 0)
            benchmark::DoNotOptimize(pane.CurrentText().raw.size());
        else
            benchmark::DoNotOptimize(text.DisplayedLines().size());
    }
}
BENCHMARK(BM_DisplayedLines)->ArgName("offThread")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Showing a grid of a large count: the count field's exit step and one paint.
void BM_ShowLargeCount(benchmark::State& state)
{
    TRateForm form;
    form.show();
    for (auto _ : state) {
        form.RespCountEdit->setText(QString::number(state.range(0)));
        form.RespCountEditExit();
        form.DataGrid->repaint();
        form.RespCountEdit->setText("4");
        form.RespCountEditExit();
    }
}
BENCHMARK(BM_ShowLargeCount)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Pasting a block of two rows of n counts into a fresh table (the count grows to n), then
// taking it back with Undo.
void BM_PasteAndUndo(benchmark::State& state)
{
    const auto count = static_cast<int>(state.range(0));
    QStringList rows;
    for (int row = 0; row < 2; ++row) {
        QStringList cells;
        for (int column = 0; column < count; ++column)
            cells << QString::number(100 + column % 900);
        rows << cells.join('\t');
    }
    const QString block = rows.join("\r\n") + "\r\n";
    TRateForm form;
    form.show();
    for (auto _ : state) {
        form.DataGrid->setCurrentIndex(form.Grid().index(0, 0));
        form.DataGrid->PasteText(block);
        form.DataGrid->repaint();
        form.Undo1->trigger();
        form.DataGrid->repaint();
    }
}
BENCHMARK(BM_PasteAndUndo)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A spreadsheet's block of n conditions by 4 columns pasted into a fresh Borvane (the count grows
// to n), then Undo; beside it Load Data of the same table from a file. A paste should cost about
// what Load Data costs: its time grows with the cells, not with their square.
QString ConditionsBlock(int count)
{
    QString block;
    ConditionsTable(count).ForEachCell([&](int column, int, std::string_view text) {
        block += QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
        block += column == 3 ? QStringLiteral("\r\n") : QStringLiteral("\t");
    });
    return block;
}

void BM_PasteRows(benchmark::State& state)
{
    const auto count = static_cast<int>(state.range(0));
    const QString block = ConditionsBlock(count);
    TRTForm form;
    form.show();
    for (auto _ : state) {
        form.DataGrid->setCurrentIndex(form.Grid().index(0, 0));
        form.DataGrid->PasteText(block);
        form.DataGrid->repaint();
        state.PauseTiming();
        form.Undo1->trigger();
        form.DataGrid->repaint();
        state.ResumeTiming();
    }
    state.counters["cells"] = 4.0 * count;
}
BENCHMARK(BM_PasteRows)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_LoadRows(benchmark::State& state)
{
    const auto count = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    const QString path = dir.filePath("table.in");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            state.SkipWithError("cannot write the table");
        file.write("Load\r\n" + QByteArray::number(count) + "\r\n"
                   + ConditionsBlock(count).replace('\t', ' ').toLatin1());
    }
    TRTForm form;
    form.show();
    for (auto _ : state) {
        form.LoadDataFile(path);
        form.DataGrid->repaint();
    }
}
BENCHMARK(BM_LoadRows)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Select All in the grid of a conditions table of n conditions, then Copy (range 1: 0) or
// Delete and Undo (1).
void BM_WholeGridCommand(benchmark::State& state)
{
    const auto count = static_cast<int>(state.range(0));
    TRTForm form;
    form.show();
    FillGrid(form, count, ConditionsTable(count));
    for (auto _ : state) {
        form.DataGrid->selectAll();
        if (state.range(1) == 0) {
            form.DataGrid->CopySelection();
        } else {
            form.DataGrid->ClearSelection();
            form.Undo1->trigger();
        }
        form.DataGrid->repaint();
    }
}
BENCHMARK(BM_WholeGridCommand)
    ->ArgNames({ "count", "delete" })
    ->Args({ 1000000, 0 })
    ->Args({ 1000000, 1 })
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
