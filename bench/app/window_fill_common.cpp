// The busy fake table, the services and the measured refreshes of the windows' fill benchmarks.
#include "bench/app/window_fill_common.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "connections/connection_refresh.h"
#include "geo/location_db.h"
#include "platform/current_process.h"
#include "platform/process_list.h"
#include "tests/app/fake_tcp_table.h"

namespace quorvex::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Converts to fractional milliseconds, so a 0.4 ms refresh prints as 0.4 rather than 0.
double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

}  // namespace

TFillOptions ParseFillOptions(int argc, char** argv) {
  TFillOptions options;
  // Reads arguments as name-value pairs, stepping by two; a trailing name with no value and any
  // unknown name are ignored. A non-numeric value reads as 0 and is then clamped, so "--rows abc"
  // gives 1 row and "--hold abc" gives 0 seconds.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--rows") options.Rows = std::clamp(std::atoi(argv[i + 1]), 1, 200000);
    if (name == "--runs") options.Runs = std::clamp(std::atoi(argv[i + 1]), 1, 100);
    if (name == "--hold") options.HoldSeconds = std::clamp(std::atoi(argv[i + 1]), 0, 600);
    if (name == "--db") options.Database = argv[i + 1];
  }
  return options;
}

// Returns empty when the process list cannot be read. With most 0 the size check stops the loop
// before any process is taken.
std::vector<std::uint32_t> OtherProcessIds(std::size_t most) {
  std::vector<std::uint32_t> pids;
  const auto processes = platform::ListProcesses();
  if (!processes) return pids;
  const std::uint32_t own = platform::GetCurrentProcessId();
  for (const platform::ProcessRecord& process : *processes) {
    if (pids.size() == most) break;
    // PID 0 and this process are skipped.
    if (process.pid != 0 && process.pid != own) pids.push_back(process.pid);
  }
  return pids;
}

void FillBusyTcpTable(int count, int generation, const std::vector<std::uint32_t>& pids) {
  using testing::MakeTcpRow;
  auto& rows = testing::FakeTcpTable().Rows;
  // Each call replaces the whole table; the extra 100 reserved slots cover generation 1's 60
  // appended rows.
  rows.clear();
  rows.reserve(static_cast<std::size_t>(count) + 100);
  for (int i = 0; i < count; ++i) {
    // In generation 1, rows 7, 57, 107 and so on (i % 50 == 7) are left out.
    if (generation == 1 && i % 50 == 7) continue;
    const std::uint32_t pid =
        pids.empty() ? 4000 + static_cast<std::uint32_t>(i % 40) : pids[i % pids.size()];
    const std::string remote = std::to_string(1 + i / 16384 % 223) + "." +
                               std::to_string(i / 64 % 256) + "." + std::to_string(i % 64) + "." +
                               std::to_string(1 + i % 250);
    // The generation-1 change (i % 40 == 3) never meets i % 5 == 0, so the two rules never pick
    // the same row.
    const std::uint32_t state = generation == 1 && i % 40 == 3 ? 8 : (i % 5 == 0 ? 11 : 5);
    // The four local addresses match those the services report; local ports run from 30000 to
    // 59999, and every third row goes to port 443.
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

app::TFrmMain::TServices FillServices(const std::string& database) {
  app::TFrmMain::TServices services;
  services.AddLocalIpAddresses = [](std::vector<std::string>& addresses) {
    addresses = {"192.168.1.10", "192.168.1.11", "192.168.1.12", "192.168.1.13"};
  };
  services.GetLocalComputerName = [] { return std::string("WORKSTATION-01"); };
  services.BindGetExtendedTcpTable = &testing::InstallFakeTcpTable;
  services.DatabasePath = [database] { return database; };
  services.GetExternalIpAddress = nullptr;
  // The rows name real processes; the benchmarks never end any of them.
  services.EndProcesses = [](const std::vector<platform::ProcessRecord>& processes) {
    // Every process is reported as Failed, so nothing is ever ended.
    process::TKillReport report;
    for (const auto& process : processes) {
      report.Outcomes.push_back({process.pid, platform::EndResult::Failed});
    }
    return report;
  };
  return services;
}

TFillTimes MeasureFill(app::TFrmMain& form, int runs, const std::function<void()>& paint,
                       const std::function<void(int seconds)>& idle) {
  TFillTimes times;
  // Each run idles first, then times the window's refresh plus its paint, then the core refresh.
  // WindowMs[i] and CoreMs[i] therefore come from the same run.
  for (int run = 0; run < runs; ++run) {
    idle(1);
    auto start = Clock::now();
    form.RefreshConnectionList();
    paint();
    times.WindowMs.push_back(Milliseconds(Clock::now() - start));

    std::vector<connections::TConnectionRow> rows;
    std::optional<connections::TcpTableBuffer> buffer;
    // The core refresh reuses the form's own local addresses, computer name and location lookup,
    // so both timings look up the same data.
    const connections::TRefreshEnvironment env{
        form.FLocalIpAddresses,
        form.FLocalComputerName,
        [] { return true; },
        [&form](const std::string& ip) { return form.GetIPtoAdder(ip); },
        nullptr,
        false,
    };
    start = Clock::now();
    // Rows are moved into a local vector so that building them is counted. The vector is freed at
    // the end of the run, after its time has been recorded.
    connections::RefreshConnectionRows(env, buffer, [&rows](connections::TConnectionRow&& row) {
      rows.push_back(std::move(row));
    });
    times.CoreMs.push_back(Milliseconds(Clock::now() - start));
  }
  return times;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  // For an even count this takes the upper middle: {1, 2, 3, 4} gives 3.
  return values[values.size() / 2];
}

void PrintFillTimes(const TFillTimes& times) {
  std::printf("database: %s\n", app::QQWryDatabase().QQWryLoaded() ? "loaded" : "none");
  const double windowMedian = Median(times.WindowMs);
  const double coreMedian = Median(times.CoreMs);
  std::printf(
      "refresh with the window (click to updated, median of %zu): %.1f ms (min %.1f, max %.1f)\n",
      times.WindowMs.size(), windowMedian,
      *std::min_element(times.WindowMs.begin(), times.WindowMs.end()),
      *std::max_element(times.WindowMs.begin(), times.WindowMs.end()));
  std::printf("the same refresh without a window (median): %.1f ms\n", coreMedian);
  // Above 1.00, the window costs more than the bare refresh.
  std::printf("window / without: %.2f\n", windowMedian / coreMedian);
}

}  // namespace quorvex::bench
