// What the two windows' fill benchmarks share, so that the Win32 window under Wine and the Qt
// window on Linux do the same work: a fake TCP table shaped like a busy machine's, the window's
// services over it, and the refresh measured with the window and without it. Portable: no
// toolkit here; each benchmark brings its window and how it paints and idles.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/frm_main.h"

namespace quorvex::bench {

struct TFillOptions {
  int Rows = 10000;
  int Runs = 7;
  int HoldSeconds = 0;   // the window stays up this long afterwards, for a screenshot
  std::string Database;  // none when empty
};

// --rows N, --runs N, --hold SECONDS, --db PATH; numbers clamped to sane bounds.
TFillOptions ParseFillOptions(int argc, char** argv);

// Up to `most` processes of the machine other than this one, so rows carry real names and paths.
std::vector<std::uint32_t> OtherProcessIds(std::size_t most);

// `count` table rows of a busy machine: a few programs, many remote ends across the address
// space. `generation` 1 drops every 50th connection, changes the state of every 40th and adds
// new ones at the end, as the next refresh of a live machine does.
void FillBusyTcpTable(int count, int generation, const std::vector<std::uint32_t>& pids);

// The window's services over the fake table, which starts empty (so the window is first shown
// with no rows): four local addresses, a fixed computer name, no public-address request, the
// database at `database` (none when empty), and ending processes that ends nothing.
app::TFrmMain::TServices FillServices(const std::string& database);

struct TFillTimes {
  std::vector<double> WindowMs;  // RefreshConnectionList through the window, painted
  std::vector<double> CoreMs;    // the same refresh without a window: the rows built and kept
};

// `runs` refreshes of the filled window, each after a second of idling (as between two clicks),
// and the same refresh without the window after each.
TFillTimes MeasureFill(app::TFrmMain& form, int runs, const std::function<void()>& paint,
                       const std::function<void(int seconds)>& idle);

double Median(std::vector<double> values);

// The lines the comparison script reads: whether the program's database is open, the two medians
// and their ratio.
void PrintFillTimes(const TFillTimes& times);

}  // namespace quorvex::bench
