#include "views/OutputPane.h"
#include "views/RateMain.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTableView>

#include <benchmark/benchmark.h>

namespace {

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

// Reading the displayed lines back, as Save Output and Print Output do.
void BM_DisplayedLines(benchmark::State& state)
{
    OutputPane pane;
    pane.resize(560, 230);
    for (int i = 0; i < 200000; ++i)
        pane.AppendLine(
            QStringLiteral("Operating characteristic in Gaussian space: z(H) = 0.974 + 0.735z(F)"));
    pane.Flush();
    for (auto _ : state)
        benchmark::DoNotOptimize(pane.DisplayedLines().size());
}
BENCHMARK(BM_DisplayedLines)->Unit(benchmark::kMillisecond);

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
