// A launcher that records what the window would open or start, and answers file-manager calls
// as the test says.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <utility>
#include <vector>

#include "app/qt/desktop_launcher.h"

namespace quorvex::testing {

class TRecordingLauncher : public app::IDesktopLauncher {
 public:
  struct TCall {
    QString Method;
    QStringList Uris;
  };
  bool FileManagerAnswers = false;
  bool BrowserInstalled = true;
  bool XdgOpenInstalled = true;
  std::vector<QUrl> Urls;
  std::vector<TCall> Calls;
  std::vector<std::pair<QString, QStringList>> Started;

  bool OpenUrl(const QUrl& url) override {
    Urls.push_back(url);
    return BrowserInstalled;
  }
  void CallFileManager(const QString& method, const QStringList& uris,
                       std::function<void(bool answered)> done) override {
    Calls.push_back({method, uris});
    done(FileManagerAnswers);
  }
  bool StartDetached(const QString& program, const QStringList& arguments) override {
    Started.emplace_back(program, arguments);
    return XdgOpenInstalled;
  }
};

}  // namespace quorvex::testing
