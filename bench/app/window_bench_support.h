// What the window's benchmarks share: connection rows shaped like a busy machine's (a few dozen
// programs, one computer name, a handful of local addresses, mostly distinct remote ends and
// locations in Chinese), and a desktop that opens nothing.
#pragma once

#include <QApplication>
#include <memory>
#include <vector>

#include "app/qt/desktop_launcher.h"
#include "connections/connection_refresh.h"

namespace quorvex::bench {

class TNoLauncher : public app::IDesktopLauncher {
 public:
  bool OpenUrl(const QUrl&) override { return true; }
  void CallFileManager(const QString&, const QStringList&, std::function<void(bool)>) override {}
  bool StartDetached(const QString&, const QStringList&) override { return true; }
};

// The application of a benchmark: offscreen unless QT_QPA_PLATFORM names a platform (xcb under
// Xvfb, say).
std::unique_ptr<QApplication> BenchApplication(int& argc, char** argv);

// `count` rows; `generation` shifts the remote addresses, so a new generation brings texts a
// width cache has not seen.
std::vector<connections::TConnectionRow> BusyRows(int count, int generation = 0);

}  // namespace quorvex::bench
