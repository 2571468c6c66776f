#include "InstanceServer.h"

#include "AppLog.h"
#include "HandOverMessage.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

namespace Quillmox {

namespace {

// The socket's permissions already keep other users out; the peer's credentials say so again
// for the connection itself, whatever the folder and file modes turn out to be.
bool isCurrentUser(const QLocalSocket *socket)
{
    struct ucred credentials { };
    socklen_t length = sizeof credentials;
    if (::getsockopt(
            int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length)
        != 0)
        return false;
    return credentials.uid == ::getuid();
}

} // namespace

InstanceServer::InstanceServer(QObject *parent) : QObject(parent), m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &InstanceServer::acceptConnections);
}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::listen(const QString &serverName)
{
    QLocalServer::removeServer(serverName);
    return m_server->listen(serverName);
}

bool InstanceServer::isListening() const
{
    return m_server->isListening();
}

QString InstanceServer::errorString() const
{
    return m_server->errorString();
}

void InstanceServer::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this, socket] { m_received.remove(socket); });
        if (!isCurrentUser(socket)) {
            qCWarning(lcApp, "hand-over from another user refused");
            socket->abort();
            continue;
        }
        m_received.insert(socket, QByteArray());
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        QTimer::singleShot(readTimeoutMilliseconds, socket, [socket] { socket->abort(); });
        readFrom(socket);
    }
}

void InstanceServer::readFrom(QLocalSocket *socket)
{
    auto received = m_received.find(socket);
    if (received == m_received.end())
        return;
    // Never more than a message can hold plus one byte, which is enough to reject it.
    const qint64 room = HandOverMessage::maximumMessageBytes + 1 - received->size();
    received->append(socket->read(qMax<qint64>(room, 0)));
    const HandOverMessage message = HandOverMessage::decode(*received);
    switch (message.status()) {
    case HandOverMessage::Status::Incomplete:
        return;
    case HandOverMessage::Status::Rejected:
        qCWarning(lcApp, "hand-over message rejected");
        finish(socket, HandOverMessage::rejectedReply());
        return;
    case HandOverMessage::Status::Complete:
        finish(socket, HandOverMessage::acceptedReply());
        emit openRequested(message.paths());
        return;
    }
}

void InstanceServer::finish(QLocalSocket *socket, const QByteArray &reply)
{
    m_received.remove(socket);
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    socket->write(reply);
    socket->disconnectFromServer();
}

} // namespace Quillmox
