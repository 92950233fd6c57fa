/*
 * Receives requests from later starts over a local socket. A client that sends the line "show"
 * triggers the callback, and after its first complete line, whatever it says, it is disconnected
 * and its socket deleted.
 */
#include "desktop/ui/linux/instance_server.h"

#include "core/log.h"

#include <QLocalSocket>

namespace tolka::ui {

InstanceServer::InstanceServer(std::function<void()> onShow) : onShow_(std::move(onShow)) {
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* client = server_.nextPendingConnection()) {
      connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
      connect(client, &QLocalSocket::readyRead, this, [this, client] {
        // Data may arrive in pieces; until the newline is there, wait for the next readyRead.
        if (!client->canReadLine()) return;
        if (client->readLine().trimmed() == "show") onShow_();
        client->disconnectFromServer();
      });
    }
  });
}

bool InstanceServer::listen(const QString& path) {
  // Limits the socket to the user who runs the program, and must be set before listening.
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  // A socket left by a program that crashed; the lock already told us no one else runs.
  QLocalServer::removeServer(path);
  if (server_.listen(path)) return true;
  core::logger(core::LogArea::controller).warn("Cannot listen for later starts: {}", server_.errorString().toStdString());
  return false;
}

}  // namespace tolka::ui
