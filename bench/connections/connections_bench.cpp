// The in-process parts of a listing, while two peers hold N established loopback connections (2N
// sockets): the table read, and the full row build (names, paths, locations) on it. These are
// parts, not whole programs: quorvex_listing_processes_bench compares whole processes with ss. The
// owner scan is also measured through the privileged helper against this program's own scan, in the
// same run (as root, where both see every owner). Options:
// --db PATH, the location database for the row build (without one every location is the
// missing-database text), then Google Benchmark's own.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "connections/connection_refresh.h"
#include "geo/location_db.h"
#include "platform/linux/privileged_helper.h"
#include "platform/linux/tcp_table_builder.h"
#include "tests/support/posix/child_process.h"
#include "tests/support/posix/connection_holders.h"

namespace {

using namespace quorvex;

using testing::ConnectionHolders;

connections::TcpTableBuffer ReadTable() {
  std::uint32_t size = 0;
  if (connections::QueryTcpTableSize(size) != connections::kErrorInsufficientBuffer) {
    throw std::runtime_error("size query failed");
  }
  connections::TcpTableBuffer table(size);
  if (connections::FillTcpTable(table, size) != connections::kNoError) {
    throw std::runtime_error("fill failed");
  }
  return table;
}

void TableRead(benchmark::State& state) {
  for (auto _ : state) {
    const connections::TcpTableBuffer table = ReadTable();
    benchmark::DoNotOptimize(table.NumEntries());
  }
}

// A refresh's row work with every row kept (remote-only off): the table, the snapshot,
// and each row's name, path and location.
void RowBuild(benchmark::State& state, const geo::TLocationDatabase* database) {
  const std::vector<std::string> addresses;
  const std::string computer = "bench";
  const connections::TRefreshEnvironment env{
      addresses, computer, [] { return false; },
      [database](const std::string& address) { return database->GetIPtoAdder(address); }, nullptr};
  std::size_t rows = 0;
  for (auto _ : state) {
    const connections::TcpTableBuffer table = ReadTable();
    const process::TProcessSnapshot snapshot = process::CreateToolhelp32Snapshot();
    rows = 0;
    connections::AddConnectionRows(env, table, snapshot, 0,
                                   [&rows](connections::TConnectionRow&& row) {
                                     benchmark::DoNotOptimize(row);
                                     ++rows;
                                   });
  }
  state.counters["rows"] = static_cast<double>(rows);
}

// The table as a refresh builds it, with the owners from this program's scan (`helper` null) or
// from the helper.
void OwnerTable(benchmark::State& state, platform::PrivilegedHelper* helper) {
  for (auto _ : state) {
    const auto table = platform::ReadTcpTableOwnerPid("/proc", true, helper);
    if (!table) state.SkipWithError("no table");
    benchmark::DoNotOptimize(table->size());
  }
}

// Keeps every run's real time per iteration by name, for the ratios.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  RecordingReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) times_[run.run_name.function_name] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  double Time(const std::string& name) const {
    const auto it = times_.find(name);
    return it == times_.end() ? 0 : it->second;
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> dbPath;
  std::vector<char*> args = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--db" && i + 1 < argc) {
      dbPath = argv[++i];
    } else {
      args.push_back(argv[i]);
    }
  }
  int benchArgc = static_cast<int>(args.size());
  benchmark::Initialize(&benchArgc, args.data());
  connections::BindGetExtendedTcpTable();
  geo::TLocationDatabase database;
  if (dbPath) database.Open(*dbPath);
  std::printf("location database: %s\n", database.QQWryLoaded() ? dbPath->c_str() : "none");

  const auto helper = platform::PrivilegedHelper::Start(QUORVEX_HELPER);
  if (!helper) std::printf("helper: not measured (it holds no capability when not run as root)\n");

  RecordingReporter reporter;
  const unsigned counts[] = {1000, 10000};
  for (const unsigned count : counts) {
    const ConnectionHolders holders(QUORVEX_CONN_PEER, count);
    const std::string suffix = "/" + std::to_string(count);
    benchmark::ClearRegisteredBenchmarks();
    benchmark::RegisterBenchmark(("TableRead" + suffix).c_str(), TableRead)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0)  // ss takes most of a second at 10,000: several runs each
        ->UseRealTime();
    benchmark::RegisterBenchmark(("RowBuild" + suffix).c_str(), RowBuild, &database)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0)  // ss takes most of a second at 10,000: several runs each
        ->UseRealTime();
    if (helper) {
      benchmark::RegisterBenchmark(("OwnersInProcess" + suffix).c_str(), OwnerTable, nullptr)
          ->Unit(benchmark::kMillisecond)
          ->MinTime(2.0)
          ->UseRealTime();
      benchmark::RegisterBenchmark(("OwnersThroughHelper" + suffix).c_str(), OwnerTable,
                                   helper.get())
          ->Unit(benchmark::kMillisecond)
          ->MinTime(2.0)
          ->UseRealTime();
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
  }
  std::printf("\nin-process parts (milliseconds per read; no output is formatted or written):\n");
  for (const unsigned count : counts) {
    const std::string suffix = "/" + std::to_string(count);
    std::printf("  %5u connections: table read %.1f, full row build %.1f\n", count,
                reporter.Time("TableRead" + suffix), reporter.Time("RowBuild" + suffix));
  }
  if (helper) {
    std::printf("\nowners through the helper against this program's own scan (1.00 is equal):\n");
    for (const unsigned count : counts) {
      const std::string suffix = "/" + std::to_string(count);
      const double own = reporter.Time("OwnersInProcess" + suffix);
      if (own <= 0) continue;
      std::printf("  %5u connections: %.2fx\n", count,
                  reporter.Time("OwnersThroughHelper" + suffix) / own);
    }
  }
  benchmark::Shutdown();
  return 0;
}
