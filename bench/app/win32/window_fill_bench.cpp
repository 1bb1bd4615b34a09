// The Windows window filled with 10,000 rows from a fake table, shown on the screen: what a
// refresh costs in the window against the same refresh without it, and what the rows cost in
// memory against the rows' own texts. Ratios within one run, so a loaded machine or Wine's
// speed cancels out. With --hold SECONDS the window stays up afterwards (with a second refresh
// whose changes are marked) for a screenshot.
//   window_fill_bench.exe [--rows N] [--runs N] [--hold SECONDS] [--db QQWry.Dat]
#include <windows.h>
// After windows.h, which they need.
#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/frm_main.h"
#include "app/shown_rows.h"
#include "app/win32/frm_main_window.h"
#include "connections/connection_refresh.h"
#include "geo/location_db.h"
#include "platform/dotted_address.h"
#include "tests/app/fake_tcp_table.h"

namespace {

using quorvex::app::TFrmMain;
using quorvex::app::win32::TFrmMainWindow;
using quorvex::testing::FakeTcpTable;
using quorvex::testing::MakeTcpRow;
using Clock = std::chrono::steady_clock;

struct TOptions {
  int Rows = 10000;
  int Runs = 7;
  int HoldSeconds = 0;
  std::string Database;
};

TOptions ParseOptions(int argc, char** argv) {
  TOptions options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--rows") options.Rows = std::clamp(std::atoi(argv[i + 1]), 1, 200000);
    if (name == "--runs") options.Runs = std::clamp(std::atoi(argv[i + 1]), 1, 100);
    if (name == "--hold") options.HoldSeconds = std::clamp(std::atoi(argv[i + 1]), 0, 600);
    if (name == "--db") options.Database = argv[i + 1];
  }
  return options;
}

// Processes of this session other than this one, so rows carry real names and paths.
std::vector<std::uint32_t> OtherProcesses() {
  std::vector<std::uint32_t> pids;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return pids;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID != 0 && entry.th32ProcessID != GetCurrentProcessId()) {
      pids.push_back(entry.th32ProcessID);
    }
  }
  CloseHandle(snapshot);
  return pids;
}

// `count` table rows of a busy machine: a few programs, many remote ends across the address
// space. `generation` 1 drops every 50th connection, changes the state of every 40th and adds
// new ones at the end, as the next refresh of a live machine does.
void FillTable(int count, int generation, const std::vector<std::uint32_t>& pids) {
  auto& rows = FakeTcpTable().Rows;
  rows.clear();
  rows.reserve(static_cast<std::size_t>(count) + 100);
  for (int i = 0; i < count; ++i) {
    if (generation == 1 && i % 50 == 7) continue;
    const std::uint32_t pid =
        pids.empty() ? 4000 + static_cast<std::uint32_t>(i % 40) : pids[i % pids.size()];
    const std::string remote = std::to_string(1 + i / 16384 % 223) + "." +
                               std::to_string(i / 64 % 256) + "." + std::to_string(i % 64) + "." +
                               std::to_string(1 + i % 250);
    const std::uint32_t state = generation == 1 && i % 40 == 3 ? 8 : (i % 5 == 0 ? 11 : 5);
    rows.push_back(MakeTcpRow(pid, "192.168.1." + std::to_string(10 + i % 4),
                              static_cast<std::uint16_t>(30000 + i % 30000), remote,
                              i % 3 == 0 ? 443 : 80, state));
  }
  if (generation == 1) {
    for (int i = 0; i < 60; ++i) {
      rows.push_back(MakeTcpRow(pids.empty() ? 4001 : pids[0], "192.168.1.10",
                                static_cast<std::uint16_t>(20000 + i),
                                "203.0.113." + std::to_string(1 + i), 443));
    }
  }
}

std::size_t WorkingSet() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return counters.WorkingSetSize;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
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
  const TOptions options = ParseOptions(argc, argv);
  const std::vector<std::uint32_t> pids = OtherProcesses();

  TFrmMain::TServices services;
  services.AddLocalIpAddresses = [](std::vector<std::string>& addresses) {
    addresses = {"192.168.1.10", "192.168.1.11", "192.168.1.12", "192.168.1.13"};
  };
  services.GetLocalComputerName = [] { return std::string("WORKSTATION-01"); };
  // The binding step points the table at the fake one, which starts empty: the window is first
  // shown with no rows, so that what the rows cost is measured apart from the window and the
  // database.
  services.BindGetExtendedTcpTable = &quorvex::testing::InstallFakeTcpTable;
  services.DatabasePath = [&options] { return options.Database; };
  services.GetExternalIpAddress = nullptr;
  // The rows name real processes of the session; the benchmark never ends any of them.
  services.EndProcesses = [](const std::vector<quorvex::platform::ProcessRecord>& processes) {
    quorvex::process::TKillReport report;
    for (const auto& process : processes) {
      report.Outcomes.push_back({process.pid, quorvex::platform::EndResult::Failed});
    }
    return report;
  };

  TFrmMainWindow window(GetModuleHandleW(nullptr));
  TFrmMain form(window, quorvex::app::QQWryDatabase(), services);
  window.Bind(form);
  if (!form.CreateAndShow()) return 1;
  // The window is mapped and drawn on the screen before anything is measured.
  Hold(1);
  const std::size_t memoryBefore = WorkingSet();
  FillTable(options.Rows, 0, pids);
  form.RefreshConnectionList();
  Hold(1);
  const std::size_t memoryFilled = WorkingSet();
  if (window.Shown().ShownCount() != static_cast<std::size_t>(options.Rows)) {
    std::printf("FAIL: %zu rows shown of %d\n", window.Shown().ShownCount(), options.Rows);
    return 1;
  }

  // The same refresh as the window's, without the window: the rows built and kept.
  std::vector<double> windowMs, coreMs;
  for (int run = 0; run < options.Runs; ++run) {
    Hold(1);  // idle between two clicks, as the user's window is
    auto start = Clock::now();
    form.RefreshConnectionList();
    UpdateWindow(window.Handle());
    windowMs.push_back(Milliseconds(Clock::now() - start));

    std::vector<quorvex::connections::TConnectionRow> rows;
    std::optional<quorvex::connections::TcpTableBuffer> buffer;
    const quorvex::connections::TRefreshEnvironment env{
        form.FLocalIpAddresses,
        form.FLocalComputerName,
        [] { return true; },
        [&form](const std::string& ip) { return form.GetIPtoAdder(ip); },
        nullptr,
        false,
    };
    start = Clock::now();
    quorvex::connections::RefreshConnectionRows(
        env, buffer,
        [&rows](quorvex::connections::TConnectionRow&& row) { rows.push_back(std::move(row)); });
    coreMs.push_back(Milliseconds(Clock::now() - start));
  }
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
      arrangeMs.push_back(Milliseconds(Clock::now() - start));
    }
  }
  std::size_t textBytes = 0;
  for (const auto& row : window.Shown().Rows()) {
    textBytes += sizeof row + row.Caption.capacity();
    for (const std::string& item : row.SubItems) textBytes += item.capacity();
  }

  const double windowMedian = Median(windowMs);
  const double coreMedian = Median(coreMs);
  std::printf("rows: %zu shown\n", window.Shown().ShownCount());
  std::printf(
      "refresh with the window (click to updated, median of %d): %.1f ms (min %.1f, max %.1f)\n",
      options.Runs, windowMedian, *std::min_element(windowMs.begin(), windowMs.end()),
      *std::max_element(windowMs.begin(), windowMs.end()));
  std::printf("the same refresh without a window (median): %.1f ms\n", coreMedian);
  std::printf("window / without: %.2f\n", windowMedian / coreMedian);
  std::printf("window's share per refresh: %.1f ms, of which arranging the rows %.1f ms\n",
              windowMedian - coreMedian, Median(arrangeMs));
  std::printf("working set: %.1f MiB with no rows, %.1f MiB filled; rows' own bytes %.1f MiB\n",
              memoryBefore / 1048576.0, memoryFilled / 1048576.0, textBytes / 1048576.0);
  std::printf("memory filled - with no rows / rows' own bytes: %.2f\n",
              (static_cast<double>(memoryFilled) - static_cast<double>(memoryBefore)) /
                  static_cast<double>(textBytes));
  std::fflush(stdout);

  if (options.HoldSeconds > 0) {
    // A second refresh with changes, so the marking shows; the list scrolled a little.
    FillTable(options.Rows, 1, pids);
    form.RefreshConnectionList();
    Hold(options.HoldSeconds);
  }
  window.Close();
  form.Perform(&TFrmMain::FormDestroy);
  return 0;
}
