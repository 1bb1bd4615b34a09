// What a refresh of 10,000 rows costs in the window itself: handing the rows to the view, the
// model reset, fitting the automatic columns and painting the window (offscreen). The table
// read and the lookups are measured with their own subsystems. For comparison, the same fit by
// measuring every cell anew, as a list without a width cache does.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTableView>
#include <algorithm>
#include <vector>

#include "app/list_columns.h"
#include "app/qt/connection_table_model.h"
#include "app/qt/frm_main_window.h"
#include "bench/app/window_bench_support.h"

namespace quorvex::app {
namespace {

constexpr int kRows = 10000;

std::vector<connections::TConnectionRow> MakeRows(int generation) {
  return bench::BusyRows(kRows, generation);
}

void Refresh(TFrmMainWindow& window, std::vector<connections::TConnectionRow>& rows) {
  window.BeginUpdate();
  window.ClearRows();
  for (connections::TConnectionRow& row : rows) window.AddRow(std::move(row));
  window.EndUpdate();
  QCoreApplication::processEvents();  // the view's deferred layout
  window.repaint();
}

// Steady state: the same connections as the refresh before, as with the five-second timer.
void BM_WindowRefresh10kWarm(benchmark::State& state) {
  bench::TNoLauncher launcher;
  TFrmMainWindow window(launcher);
  window.show();
  const std::vector<connections::TConnectionRow> source = MakeRows(0);
  std::vector<connections::TConnectionRow> rows = source;
  Refresh(window, rows);
  for (auto _ : state) {
    state.PauseTiming();
    rows = source;
    state.ResumeTiming();
    Refresh(window, rows);
  }
}
BENCHMARK(BM_WindowRefresh10kWarm)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Every remote address new to the width cache, as in the first refresh.
void BM_WindowRefresh10kCold(benchmark::State& state) {
  bench::TNoLauncher launcher;
  TFrmMainWindow window(launcher);
  window.show();
  int generation = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<connections::TConnectionRow> rows = MakeRows(++generation);
    state.ResumeTiming();
    Refresh(window, rows);
  }
}
BENCHMARK(BM_WindowRefresh10kCold)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The reference: fitting the same columns by measuring every cell's text on every refresh.
void BM_FitByMeasuringEveryCell10k(benchmark::State& state) {
  bench::TNoLauncher launcher;
  TFrmMainWindow window(launcher);
  std::vector<connections::TConnectionRow> rows = MakeRows(0);
  window.Model().SetRows(std::move(rows));
  const QFontMetrics metrics(window.List().font());
  for (auto _ : state) {
    for (std::size_t c = 0; c < ListColumns.size(); ++c) {
      if (ListColumns[c].Width != kAutoWidth) continue;
      int widest = 0;
      for (const connections::TConnectionRow& row : window.Model().Rows()) {
        widest =
            std::max(widest, metrics.horizontalAdvance(QString::fromStdString(CellText(row, c))));
      }
      window.List().horizontalHeader()->resizeSection(static_cast<int>(c), widest);
    }
  }
}
BENCHMARK(BM_FitByMeasuringEveryCell10k)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The cached fit alone, for the ratio against the reference.
void BM_FitWithWidthCache10k(benchmark::State& state) {
  bench::TNoLauncher launcher;
  TFrmMainWindow window(launcher);
  std::vector<connections::TConnectionRow> rows = MakeRows(0);
  window.Model().SetRows(std::move(rows));
  window.FitAutoColumns();
  for (auto _ : state) window.FitAutoColumns();
}
BENCHMARK(BM_FitWithWidthCache10k)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace quorvex::app

int main(int argc, char** argv) {
  const auto application = quorvex::bench::BenchApplication(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
