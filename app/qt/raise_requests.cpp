// The raise request: one short line over a local socket.
#include "app/qt/raise_requests.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

namespace quorvex::app {

namespace {

constexpr char kRequest[] = "raise\n";
constexpr qint64 kRequestSize = sizeof kRequest - 1;
// The running instance answers from its event loop; a hung one must not keep a second start.
constexpr int kWaitMs = 2000;

}  // namespace

QString RaiseSocketPath(const std::string& lockPath, const QString& key) {
  const QString lock = QString::fromStdString(lockPath);
  return QFileInfo(lock).absolutePath() + QLatin1Char('/') + key + QStringLiteral(".raise");
}

TRaiseRequests::TRaiseRequests(const QString& path, QObject* parent)
    : QObject(parent), server_(new QLocalServer(this)) {
  // Only this user may connect, whatever the folder's rights.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  QLocalServer::removeServer(path);
  if (!server_->listen(path)) return;
  connect(server_, &QLocalServer::newConnection, this, &TRaiseRequests::Accept);
}

bool TRaiseRequests::Listening() const {
  return server_->isListening();
}

void TRaiseRequests::Accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // Bounded: the request is one short line; anything longer is not a request.
    socket->setReadBufferSize(kRequestSize);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (socket->bytesAvailable() < kRequestSize) return;
      const QByteArray line = socket->read(kRequestSize);
      if (line == QByteArray(kRequest, kRequestSize)) {
        socket->write("ok\n", 3);
        socket->flush();
        emit Requested();
      }
      socket->disconnectFromServer();
    });
  }
}

bool RequestRaise(const QString& path) {
  QLocalSocket socket;
  socket.connectToServer(path);
  if (!socket.waitForConnected(kWaitMs)) return false;
  socket.write(kRequest, kRequestSize);
  if (!socket.waitForBytesWritten(kWaitMs)) return false;
  if (!socket.waitForReadyRead(kWaitMs)) return false;
  return socket.readAll().startsWith("ok");
}

}  // namespace quorvex::app
