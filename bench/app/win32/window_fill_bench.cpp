// The Windows window filled with 10,000 rows from a fake table, shown on the screen: what a
// refresh costs in the window against the same refresh without it, and what the rows cost in
// memory against the rows' own texts. Ratios within one run, so a loaded machine or Wine's
// speed cancels out. With --hold SECONDS the window stays up afterwards (with a second refresh
// whose changes are marked) for a screenshot.
//   window_fill_bench.exe [--rows N] [--runs N] [--hold SECONDS] [--db QQWry.Dat]
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/frm_main.h"
#include "app/shown_rows.h"
#include "app/win32/frm_main_window.h"
#include "bench/app/window_fill_common.h"
#include "geo/location_db.h"

namespace {

using quorvex::app::TFrmMain;
using quorvex::app::win32::TFrmMainWindow;
using quorvex::bench::Median;
using Clock = std::chrono::steady_clock;

std::size_t WorkingSet() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return counters.WorkingSetSize;
}

// Runs the window's messages for `seconds`.
void Hold(int seconds) {
  const auto until = Clock::now() + std::chrono::seconds(seconds);
  MSG message;
  while (Clock::now() < until) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    Sleep(20);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const quorvex::bench::TFillOptions options = quorvex::bench::ParseFillOptions(argc, argv);
  const std::vector<std::uint32_t> pids = quorvex::bench::OtherProcessIds(40);
  // The window is first shown with no rows, so that what the rows cost is measured apart from
  // the window and the database.
  const TFrmMain::TServices services = quorvex::bench::FillServices(options.Database);

  TFrmMainWindow window(GetModuleHandleW(nullptr));
  TFrmMain form(window, quorvex::app::QQWryDatabase(), services);
  window.Bind(form);
  if (!form.CreateAndShow()) return 1;
  // The window is mapped and drawn on the screen before anything is measured.
  Hold(1);
  const std::size_t memoryBefore = WorkingSet();
  quorvex::bench::FillBusyTcpTable(options.Rows, 0, pids);
  form.RefreshConnectionList();
  Hold(1);
  const std::size_t memoryFilled = WorkingSet();
  if (window.Shown().ShownCount() != static_cast<std::size_t>(options.Rows)) {
    std::printf("FAIL: %zu rows shown of %d\n", window.Shown().ShownCount(), options.Rows);
    return 1;
  }

  // Refreshes through the window, and the same refresh without it.
  const quorvex::bench::TFillTimes times = quorvex::bench::MeasureFill(
      form, options.Runs, [&window] { UpdateWindow(window.Handle()); }, &Hold);
  // Of the window's share: arranging the rows for the list (marking against the refresh
  // before, find texts, order) without the control.
  std::vector<double> arrangeMs;
  {
    quorvex::app::TShownRows arranged;
    arranged.SetRows(std::vector(window.Shown().Rows()));
    for (int run = 0; run < options.Runs; ++run) {
      std::vector rows = window.Shown().Rows();
      const auto start = Clock::now();
      arranged.SetRows(std::move(rows));
      arrangeMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
  }
  std::size_t textBytes = 0;
  for (const auto& row : window.Shown().Rows()) {
    textBytes += sizeof row + row.Caption.capacity();
    for (const std::string& item : row.SubItems) textBytes += item.capacity();
  }

  std::printf("rows: %zu shown\n", window.Shown().ShownCount());
  quorvex::bench::PrintFillTimes(times);
  std::printf("window's share per refresh: %.1f ms, of which arranging the rows %.1f ms\n",
              Median(times.WindowMs) - Median(times.CoreMs), Median(arrangeMs));
  std::printf("working set: %.1f MiB with no rows, %.1f MiB filled; rows' own bytes %.1f MiB\n",
              memoryBefore / 1048576.0, memoryFilled / 1048576.0, textBytes / 1048576.0);
  std::printf("memory filled - with no rows / rows' own bytes: %.2f\n",
              (static_cast<double>(memoryFilled) - static_cast<double>(memoryBefore)) /
                  static_cast<double>(textBytes));
  std::fflush(stdout);

  if (options.HoldSeconds > 0) {
    // A second refresh with changes, so the marking shows; the list scrolled a little.
    quorvex::bench::FillBusyTcpTable(options.Rows, 1, pids);
    form.RefreshConnectionList();
    Hold(options.HoldSeconds);
  }
  window.Close();
  form.Perform(&TFrmMain::FormDestroy);
  return 0;
}
