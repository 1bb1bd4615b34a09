// "Come to the front" between two starts of the program: the running instance listens on a local
// socket beside its single-instance lock file (a folder only its user can enter), and a second
// start, which finds the lock taken, connects there and asks before it ends.
#pragma once

#include <QObject>
#include <QString>
#include <string>

class QLocalServer;

namespace quorvex::app {

// The socket's path for a lock file: the same folder, "<key>.raise".
QString RaiseSocketPath(const std::string& lockPath, const QString& key);

class TRaiseRequests : public QObject {
  Q_OBJECT
 public:
  // Listens on `path`; a socket left there by an instance that died is replaced (whoever holds
  // the lock owns the path).
  explicit TRaiseRequests(const QString& path, QObject* parent = nullptr);
  bool Listening() const;

 signals:
  void Requested();

 private:
  void Accept();

  QLocalServer* server_;
};

// Asks the instance listening on `path` to come to the front. True when it took the request.
bool RequestRaise(const QString& path);

}  // namespace quorvex::app
