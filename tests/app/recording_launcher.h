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
  std::vector<QUrl> Urls;
  std::vector<TCall> Calls;
  std::vector<std::pair<QString, QStringList>> Started;

  void OpenUrl(const QUrl& url) override { Urls.push_back(url); }
  void CallFileManager(const QString& method, const QStringList& uris,
                       std::function<void(bool answered)> done) override {
    Calls.push_back({method, uris});
    done(FileManagerAnswers);
  }
  void StartDetached(const QString& program, const QStringList& arguments) override {
    Started.emplace_back(program, arguments);
  }
};

}  // namespace quorvex::testing
