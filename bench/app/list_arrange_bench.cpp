// What sorting and finding cost in the list at 10,000 rows (target: at most 30 ms a sort).
//  - The order alone (SortedRowOrder) for each kind of column: numbers, addresses, texts by the
//    user's collation (and by a Chinese one where the machine has it).
//  - A caption click as the window takes it: the model sorts, resets and the list repaints; and
//    the sort and reset without the repaint, and the repaint alone.
//  - A keystroke in the find field: the model filters, resets and the list repaints.
// References in the same run, for the ratios printed at the end: the same reset and repaint in
// the table's own order with no find text (what every refresh pays anyway), and a plain byte-wise
// std::stable_sort of the same texts.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/qt/connection_table_model.h"
#include "app/qt/frm_main_window.h"
#include "bench/app/window_bench_support.h"
#include "connections/row_columns.h"
#include "connections/row_filter.h"
#include "connections/row_sort.h"
#include "platform/text_collation.h"

namespace quorvex::app {
namespace {

using connections::TRowColumn;
using connections::TSortOrder;

constexpr int kRows = 10000;

connections::TCollationKey KeyOf(const std::string& localeName) {
  auto collation = std::make_shared<platform::TextCollation>(localeName);
  return [collation](std::string_view text) { return collation->SortKey(text); };
}

// The order of the rows by one column; arg 0 is the column, arg 1 picks the collation (0: the
// environment's, 1: zh_CN.UTF-8, code point order where it is not installed).
void BM_SortedRowOrder(benchmark::State& state) {
  const auto column = static_cast<TRowColumn>(state.range(0));
  const std::string localeName = state.range(1) == 0 ? "" : "zh_CN.UTF-8";
  const connections::TCollationKey key = KeyOf(localeName);
  const std::vector<connections::TConnectionRow> rows = bench::BusyRows(kRows);
  bool descending = false;
  for (auto _ : state) {
    benchmark::DoNotOptimize(connections::SortedRowOrder(
        rows, column, descending ? TSortOrder::Descending : TSortOrder::Ascending, key));
    descending = !descending;
  }
  state.SetLabel(std::string(connections::ColumnInfo(column).Name) + ", locale " +
                 platform::TextCollation(localeName).LocaleName());
}
BENCHMARK(BM_SortedRowOrder)
    ->Args({static_cast<int>(TRowColumn::Pid), 0})
    ->Args({static_cast<int>(TRowColumn::RemoteAddress), 0})
    ->Args({static_cast<int>(TRowColumn::ImageName), 0})
    ->Args({static_cast<int>(TRowColumn::Location), 0})
    ->Args({static_cast<int>(TRowColumn::Location), 1})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// The reference for the collated sorts: the same location texts in byte order.
void BM_PlainStringSort(benchmark::State& state) {
  const std::vector<connections::TConnectionRow> rows = bench::BusyRows(kRows);
  std::vector<std::string> texts;
  for (const auto& row : rows) texts.push_back(RowText(row, TRowColumn::Location));
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::string> sorted = texts;
    state.ResumeTiming();
    std::stable_sort(sorted.begin(), sorted.end());
    benchmark::DoNotOptimize(sorted.data());
  }
}
BENCHMARK(BM_PlainStringSort)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A shown window holding the rows.
struct TListWindow {
  TListWindow() {
    window.show();
    window.Model().SetRows(bench::BusyRows(kRows));
    Settle();
  }
  void Settle() {
    QCoreApplication::processEvents();  // the view's deferred layout
    window.repaint();
  }
  bench::TNoLauncher launcher;
  TFrmMainWindow window{launcher};
};

// A caption click: sort by the column (ascending and descending in turn), reset, repaint; arg 1
// 0 leaves out the repaint, to show the sort and the reset alone.
void BM_ClickSort(benchmark::State& state) {
  const auto column = static_cast<TRowColumn>(state.range(0));
  const bool paint = state.range(1) != 0;
  TListWindow list;
  bool descending = false;
  for (auto _ : state) {
    list.window.Model().SetSort(column,
                                descending ? TSortOrder::Descending : TSortOrder::Ascending);
    if (paint) list.Settle();
    descending = !descending;
  }
  state.SetLabel(std::string(connections::ColumnInfo(column).Name) +
                 (paint ? "" : ", not painted"));
}
BENCHMARK(BM_ClickSort)
    ->ArgsProduct({{static_cast<int>(TRowColumn::Pid), static_cast<int>(TRowColumn::RemoteAddress),
                    static_cast<int>(TRowColumn::ImageName),
                    static_cast<int>(TRowColumn::Location)},
                   {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// The repaint alone of the list's first page of rows, nothing else changed.
void BM_Repaint(benchmark::State& state) {
  TListWindow list;
  for (auto _ : state) {
    list.window.List().viewport()->update();
    list.Settle();
  }
}
BENCHMARK(BM_Repaint)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The reference: the click back to the table's own order, the same reset and repaint unsorted.
void BM_ClickTableOrder(benchmark::State& state) {
  TListWindow list;
  for (auto _ : state) {
    list.window.Model().SetSort(std::nullopt, TSortOrder::Ascending);
    list.Settle();
  }
}
BENCHMARK(BM_ClickTableOrder)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A keystroke in the find field, alternating between two texts that keep about the same number
// of rows: arg 0 picks the pair (0: a program name, about 1 row in 4; 1: a text in no row; 2: a
// port, a few rows).
void BM_TypeFind(benchmark::State& state) {
  static const std::array<std::array<const char*, 2>, 3> kTexts{{
      {"PROGRAM1", "program2"},
      {"nowhere-at-all", "nowhere-at-al"},
      {"30017", "30018"},
  }};
  const auto& texts = kTexts[static_cast<std::size_t>(state.range(0))];
  TListWindow list;
  int at = 0;
  for (auto _ : state) {
    list.window.Model().SetFindText(QString::fromUtf8(texts[static_cast<std::size_t>(at)]));
    list.Settle();
    at = 1 - at;
  }
  state.SetLabel(std::string(texts[0]) + ": " + std::to_string(list.window.Model().ShownCount()) +
                 " rows shown");
}
BENCHMARK(BM_TypeFind)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The reference: the find text emptied, every row shown in table order.
void BM_TypeFindEmpty(benchmark::State& state) {
  TListWindow list;
  for (auto _ : state) {
    list.window.Model().SetFindText(QString());
    list.Settle();
  }
}
BENCHMARK(BM_TypeFindEmpty)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// What a refresh adds for the find field: the folded search texts of every row.
void BM_SearchTexts(benchmark::State& state) {
  const std::vector<connections::TConnectionRow> rows = bench::BusyRows(kRows);
  for (auto _ : state) {
    for (const auto& row : rows) benchmark::DoNotOptimize(connections::RowSearchText(row));
  }
}
BENCHMARK(BM_SearchTexts)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Keeps every run's mean real time (ms) and prints the ratios after the table.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration) {
        const std::string& args = run.run_name.args;
        milliseconds_[run.run_name.function_name + (args.empty() ? "" : "/" + args)] =
            run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    const auto ratio = [this](const char* what, const char* reference) {
      const auto a = milliseconds_.find(what);
      const auto b = milliseconds_.find(reference);
      if (a == milliseconds_.end() || b == milliseconds_.end() || b->second <= 0) return;
      std::printf("%-34s / %-24s = %6.2f  (%.2f ms / %.2f ms)\n", what, reference,
                  a->second / b->second, a->second, b->second);
    };
    // The collated sorts of the location texts against the same texts in byte order.
    const std::string location =
        "BM_SortedRowOrder/" + std::to_string(static_cast<int>(TRowColumn::Location)) + "/";
    std::printf("\nRatios against the references of this run:\n");
    for (const auto& [name, ms] : milliseconds_) {
      if (name.starts_with("BM_ClickSort/") && name.ends_with("/1")) {
        ratio(name.c_str(), "BM_ClickTableOrder");
      }
      if (name.starts_with("BM_TypeFind/")) ratio(name.c_str(), "BM_TypeFindEmpty");
      if (name.starts_with(location)) ratio(name.c_str(), "BM_PlainStringSort");
    }
  }

 private:
  std::map<std::string, double> milliseconds_;
};

}  // namespace
}  // namespace quorvex::app

int main(int argc, char** argv) {
  const auto application = quorvex::bench::BenchApplication(argc, argv);
  benchmark::Initialize(&argc, argv);
  quorvex::app::TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
