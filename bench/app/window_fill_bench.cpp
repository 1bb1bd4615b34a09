// The Qt window filled with 10,000 rows from a fake table, shown on the screen: the refresh of the
// Win32 window's benchmark (bench/app/win32/window_fill_bench.cpp), with the same table, services
// and measures, so that compare_windows_fill.sh can set the two side by side. Offscreen unless
// QT_QPA_PLATFORM names a platform (xcb under Xvfb, as the comparison runs it).
//   window_fill_bench [--rows N] [--runs N] [--hold SECONDS] [--db QQWry.Dat]
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdio>

#include "app/frm_main.h"
#include "app/qt/frm_main_window.h"
#include "bench/app/window_bench_support.h"
#include "bench/app/window_fill_common.h"

namespace {

// Runs the window's events for `seconds`.
void Hold(int seconds) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < seconds * 1000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QThread::msleep(20);
  }
}

}  // namespace

int main(int argc, char** argv) {
  using quorvex::app::TFrmMain;
  const quorvex::bench::TFillOptions options = quorvex::bench::ParseFillOptions(argc, argv);
  const auto application = quorvex::bench::BenchApplication(argc, argv);
  const std::vector<std::uint32_t> pids = quorvex::bench::OtherProcessIds(40);

  quorvex::bench::TNoLauncher launcher;
  quorvex::app::TFrmMainWindow window(launcher);
  TFrmMain form(window, quorvex::app::QQWryDatabase(),
                quorvex::bench::FillServices(options.Database));
  window.Bind(form);
  if (!form.CreateAndShow()) return 1;
  // The window is mapped and drawn on the screen before anything is measured.
  Hold(1);
  quorvex::bench::FillBusyTcpTable(options.Rows, 0, pids);
  form.RefreshConnectionList();
  Hold(1);
  if (window.RowCount() != static_cast<std::size_t>(options.Rows)) {
    std::printf("FAIL: %zu rows shown of %d\n", window.RowCount(), options.Rows);
    return 1;
  }

  // Refreshes through the window, painted at once as the Win32 benchmark's UpdateWindow does
  // (the view lays its rows out in a deferred event first), and the same refresh without it.
  const quorvex::bench::TFillTimes times = quorvex::bench::MeasureFill(
      form, options.Runs,
      [&window] {
        QCoreApplication::processEvents();
        window.repaint();
      },
      &Hold);
  std::printf("rows: %zu shown\n", window.RowCount());
  quorvex::bench::PrintFillTimes(times);
  std::fflush(stdout);

  if (options.HoldSeconds > 0) {
    quorvex::bench::FillBusyTcpTable(options.Rows, 1, pids);
    form.RefreshConnectionList();
    Hold(options.HoldSeconds);
  }
  form.Perform(&TFrmMain::FormDestroy);
  return 0;
}
