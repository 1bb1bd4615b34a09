// The window as its user meets it, over real connections held on 127.0.0.1 by two peer
// processes: the time from a click on "刷新" to the updated, painted list at about 10,000 rows,
// and the CPU the idle window takes with "5秒自动刷新" on at 1,000 connections. `ss -tanp` over
// the same table, timed in the same run, is the reference for the click. The idle part also reports
// the CPU per automatic refresh and the resident size once a minute; with --idle-connections 5000
// and --idle-seconds 600 that is a 10-minute auto-refresh run at 10,000 rows.
//   window_session_bench [--connections N] [--idle-connections N] [--idle-seconds S] [--db PATH]
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/frm_main.h"
#include "app/qt/connection_table_model.h"
#include "app/qt/frm_main_window.h"
#include "bench/app/window_bench_support.h"
#include "geo/location_db.h"
#include "tests/support/posix/child_process.h"
#include "tests/support/posix/connection_holders.h"

namespace {

using namespace quorvex;

double CpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);  // every thread of the process
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// VmRSS of this process from /proc/self/status, in KiB; 0 when it cannot be read.
long ResidentKiB() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  long kib = 0;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "VmRSS: %ld kB", &kib) == 1) break;
  }
  std::fclose(status);
  return kib;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The window over the system's own table, with every connection shown (the held ones are all
// loopback), and no public-address request.
struct TWindow {
  explicit TWindow(const std::string& database) {
    app::TFrmMain::TServices services = app::TFrmMain::SystemServices();
    services.DatabasePath = [database] { return database; };
    services.GetExternalIpAddress = nullptr;
    form = std::make_unique<app::TFrmMain>(window, db, services);
    window.Bind(*form);
    form->CreateAndShow();
    window.findChild<QCheckBox*>(QStringLiteral("CheckBoxRemote"))->setChecked(false);
  }
  // A click on "刷新" up to the list painted with its new rows.
  double ClickToUpdatedMs() {
    auto* reload = window.findChild<QPushButton*>(QStringLiteral("ButtonReload"));
    QElapsedTimer timer;
    timer.start();
    reload->click();
    QCoreApplication::processEvents();
    window.repaint();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
  }

  bench::TNoLauncher launcher;
  geo::TLocationDatabase db;
  app::TFrmMainWindow window{launcher};
  std::unique_ptr<app::TFrmMain> form;
};

double SsMs() {
  std::string ss = "/usr/bin/ss";
  for (const char* path : {"/usr/bin/ss", "/bin/ss", "/usr/sbin/ss", "/sbin/ss"}) {
    if (::access(path, X_OK) == 0) ss = path;
  }
  QElapsedTimer timer;
  timer.start();
  int status = 0;
  testing::RunAndCapture({ss, "-tanp"}, &status);
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned connections = 5000;  // both ends listed: 10,000 rows
  unsigned idleConnections = 1000;
  int idleSeconds = 30;
  std::string database;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--connections") == 0) connections = std::strtoul(argv[i + 1], 0, 10);
    if (std::strcmp(argv[i], "--idle-connections") == 0)
      idleConnections = std::strtoul(argv[i + 1], 0, 10);
    if (std::strcmp(argv[i], "--idle-seconds") == 0) idleSeconds = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--db") == 0) database = argv[i + 1];
  }
  const auto application = bench::BenchApplication(argc, argv);

  // The idle measure first: the sockets of ended peers linger in TIME-WAIT for a minute, and
  // 10,000 of them would swell the 1,000 rows the idle window is meant to hold.
  {
    const testing::ConnectionHolders holders(QUORVEX_CONN_PEER, idleConnections);
    TWindow window(database);
    int refreshes = 0;
    QObject::connect(&window.window.Model(), &QAbstractItemModel::modelReset,
                     [&refreshes] { ++refreshes; });
    window.window.findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->setChecked(true);
    const double cpuBefore = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    // The resident size once a minute, to see whether it stays flat.
    std::vector<long> rss = {ResidentKiB()};
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&rss] { rss.push_back(ResidentKiB()); });
    sampler.start(60 * 1000);
    QTimer::singleShot(idleSeconds * 1000, application.get(), &QCoreApplication::quit);
    QApplication::exec();
    rss.push_back(ResidentKiB());
    const double cpu = CpuSeconds() - cpuBefore;
    const double seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    std::printf(
        "idle with auto-refresh, %zu rows: %.2f %% of a core over %.0f s (%d refreshes, "
        "%.1f ms of CPU per refresh)\n",
        static_cast<std::size_t>(window.window.Model().rowCount()), 100.0 * cpu / seconds, seconds,
        refreshes, refreshes > 0 ? 1000.0 * cpu / refreshes : 0.0);
    std::printf("resident size at the start, each minute and at the end (MiB):");
    for (const long kib : rss) std::printf(" %.1f", static_cast<double>(kib) / 1024);
    std::printf("\n");
  }

  const testing::ConnectionHolders holders(QUORVEX_CONN_PEER, connections);
  TWindow window(database);
  std::vector<double> clicks, ss;
  for (int i = 0; i < 10; ++i) {
    clicks.push_back(window.ClickToUpdatedMs());
    ss.push_back(SsMs());
  }
  const double click = Median(clicks), reference = Median(ss);
  std::printf("click to updated list, %zu rows: median %.1f ms (min %.1f, max %.1f)\n",
              static_cast<std::size_t>(window.window.Model().rowCount()), click,
              *std::min_element(clicks.begin(), clicks.end()),
              *std::max_element(clicks.begin(), clicks.end()));
  std::printf("ss -tanp over the same table: median %.1f ms; click / ss = %.2f\n", reference,
              click / reference);
  return 0;
}
