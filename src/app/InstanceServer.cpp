#include "InstanceServer.h"

#include "AppLog.h"
#include "HandOverMessage.h"

#include <QFile>
#include <QLocalSocket>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Quillmox {

namespace {

// Qt's own buffer for each connection: the message is taken from it as it comes, so a sender
// that never stops cannot make it grow.
constexpr qint64 socketBufferBytes = 64 * 1024;
// Connections taken in one go before other events have their turn.
constexpr int acceptsPerTurn = InstanceServer::maximumPendingConnections / 2;

// The socket's permissions already keep other users out; the peer's credentials say so again
// for the connection itself, whatever the folder and file modes turn out to be.
bool isCurrentUser(int descriptor)
{
    struct ucred credentials { };
    socklen_t length = sizeof credentials;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
}

// The errors after which accept() can simply be called again.
bool isPassingAcceptError(int error)
{
    return error == EINTR || error == ECONNABORTED || error == EPROTO;
}

// The process or the system is out of something a connection needs; it comes back when
// connections end.
bool isShortageAcceptError(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

} // namespace

// QLocalServer is not used: when accept() fails for want of a descriptor it closes the listening
// socket and deletes its file, and every later launch would then start an instance of its own.

InstanceServer::InstanceServer(QObject *parent) : QObject(parent)
{
    m_acceptAgain.setSingleShot(true);
    m_acceptAgain.setInterval(retryMilliseconds);
    connect(&m_acceptAgain, &QTimer::timeout, this, [this] {
        if (m_notifier)
            m_notifier->setEnabled(true);
        acceptConnections();
    });
    m_listenAgain.setSingleShot(true);
    m_listenAgain.setInterval(retryMilliseconds);
    connect(&m_listenAgain, &QTimer::timeout, this, [this] {
        if (!startListening())
            m_listenAgain.start();
        else
            qCWarning(lcApp, "listening for second launches again");
    });
}

InstanceServer::~InstanceServer()
{
    const bool wasListening = isListening();
    stopListening();
    if (wasListening)
        ::unlink(QFile::encodeName(m_serverName).constData());
    for (const Pending &pending : qAsConst(m_pending)) {
        pending.socket->disconnect(this);
        pending.socket->abort();
        delete pending.socket;
    }
}

bool InstanceServer::listen(const QString &serverName)
{
    stopListening();
    m_listenAgain.stop();
    m_serverName = serverName;
    return startListening();
}

bool InstanceServer::startListening()
{
    const QByteArray path = QFile::encodeName(m_serverName);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path) {
        m_errorString
            = QStringLiteral("%1: the name is empty or too long for a socket").arg(m_serverName);
        return false;
    }
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));

    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (descriptor < 0) {
        m_errorString = qt_error_string(errno);
        return false;
    }
    // The file of an instance that has ended is in the way; the lock says no one else uses it.
    ::unlink(path.constData());
    // Nobody can connect before listen(), so the mode is set before anyone could.
    if (::bind(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || ::chmod(path.constData(), S_IRWXU) != 0 || ::listen(descriptor, SOMAXCONN) != 0) {
        m_errorString = qt_error_string(errno);
        ::close(descriptor);
        return false;
    }
    m_listener = descriptor;
    m_errorString.clear();
    m_notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &InstanceServer::acceptConnections);
    return true;
}

void InstanceServer::stopListening()
{
    m_acceptAgain.stop();
    if (m_notifier) {
        // This may run while the notifier is telling of a connection.
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_listener >= 0)
        ::close(m_listener);
    m_listener = -1;
}

void InstanceServer::acceptConnections()
{
    for (int accepted = 0; m_listener >= 0 && accepted < acceptsPerTurn; ++accepted) {
        const int descriptor
            = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (descriptor >= 0) {
            adopt(descriptor);
            continue;
        }
        const int error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK)
            return;
        if (isPassingAcceptError(error))
            continue;
        if (isShortageAcceptError(error)) {
            // The connection stays queued in the kernel. The oldest unfinished one makes room
            // for it; with none to drop, try again in a moment.
            if (dropOldest())
                continue;
            qCWarning(
                lcApp, "cannot take a connection now: %s", qUtf8Printable(qt_error_string(error)));
            pauseAccepting();
            return;
        }
        qCWarning(lcApp, "listening for second launches broke: %s",
            qUtf8Printable(qt_error_string(error)));
        stopListening();
        if (!startListening())
            m_listenAgain.start();
        return;
    }
}

void InstanceServer::pauseAccepting()
{
    if (m_notifier)
        m_notifier->setEnabled(false);
    m_acceptAgain.start();
}

void InstanceServer::adopt(int descriptor)
{
    if (!isCurrentUser(descriptor)) {
        qCWarning(lcApp, "hand-over from another user refused");
        ::close(descriptor);
        return;
    }
    if (m_pending.size() >= maximumPendingConnections)
        dropOldest();

    auto *socket = new QLocalSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(descriptor);
        delete socket;
        return;
    }
    socket->setReadBufferSize(socketBufferBytes);
    m_pending.append({ socket, QByteArray() });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] { drop(socket); });
    QTimer::singleShot(readTimeoutMilliseconds, socket, [this, socket] { drop(socket); });
    // A second launch writes its message as soon as it is connected: it is usually here already.
    socket->waitForReadyRead(0);
}

void InstanceServer::readFrom(QLocalSocket *socket)
{
    const int index = indexOf(socket);
    if (index < 0)
        return;
    // Never more than a message can hold plus one byte, which is enough to reject it.
    const qint64 room
        = HandOverMessage::maximumMessageBytes + 1 - m_pending.at(index).received.size();
    const qint64 incoming = qMin(room, socket->bytesAvailable());
    if (incoming <= 0)
        return;
    // All unfinished messages together stay within their limit: older ones make way.
    while (m_pendingBytes + incoming > maximumPendingBytes && dropOldest(socket)) { }
    const QByteArray bytes = socket->read(incoming);
    Pending &pending = m_pending[indexOf(socket)];
    pending.received += bytes;
    m_pendingBytes += bytes.size();

    const HandOverMessage message = HandOverMessage::decode(pending.received);
    switch (message.status()) {
    case HandOverMessage::Status::Incomplete:
        return;
    case HandOverMessage::Status::Rejected:
        qCWarning(lcApp, "hand-over message rejected");
        finish(socket, HandOverMessage::rejectedReply());
        return;
    case HandOverMessage::Status::Complete:
        // The answer goes out before the files are opened, which may take a while: the second
        // launch must not wait for that, let alone give up and open them itself.
        finish(socket, HandOverMessage::acceptedReply());
        emit openRequested(message.paths());
        return;
    }
}

void InstanceServer::finish(QLocalSocket *socket, const QByteArray &reply)
{
    if (!release(socket))
        return;
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(readTimeoutMilliseconds, socket, &QObject::deleteLater);
    socket->write(reply);
    socket->flush();
    socket->disconnectFromServer();
}

void InstanceServer::drop(QLocalSocket *socket)
{
    if (!release(socket))
        return;
    socket->abort();
    socket->deleteLater();
}

bool InstanceServer::release(QLocalSocket *socket)
{
    const int index = indexOf(socket);
    if (index < 0)
        return false;
    m_pendingBytes -= m_pending.at(index).received.size();
    m_pending.remove(index);
    socket->disconnect(this);
    return true;
}

bool InstanceServer::dropOldest(const QLocalSocket *spared)
{
    for (const Pending &pending : qAsConst(m_pending)) {
        if (pending.socket != spared) {
            drop(pending.socket);
            return true;
        }
    }
    return false;
}

int InstanceServer::indexOf(const QLocalSocket *socket) const
{
    for (int i = 0; i < m_pending.size(); ++i) {
        if (m_pending.at(i).socket == socket)
            return i;
    }
    return -1;
}

} // namespace Quillmox
