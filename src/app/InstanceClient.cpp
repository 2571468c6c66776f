#include "InstanceClient.h"

#include "HandOverMessage.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QThread>

namespace Quillmox {

namespace {

// The paths in messages that each fit the message limits, in their order.
QVector<QStringList> batches(const QStringList &paths)
{
    QVector<QStringList> result { QStringList() };
    qint64 bytes = 0;
    for (const QString &path : paths) {
        const qint64 size = QFile::encodeName(path).size() + 1;
        // Room for the header and the closing empty line is left generously.
        if (result.last().size() == HandOverMessage::maximumPaths
            || bytes + size > HandOverMessage::maximumMessageBytes - 64) {
            result.append(QStringList());
            bytes = 0;
        }
        result.last().append(path);
        bytes += size;
    }
    return result;
}

InstanceClient::Result send(
    QLocalSocket &socket, const QString &serverName, const QByteArray &message, int timeout)
{
    QElapsedTimer clock;
    clock.start();
    // The instance takes its lock before it listens: right after it started, the lock says
    // "running" while nobody listens yet, so refused connections are tried again for a while.
    for (;;) {
        socket.connectToServer(serverName);
        if (socket.waitForConnected(qMax(1, timeout - int(clock.elapsed()))))
            break;
        const auto error = socket.error();
        socket.abort();
        const bool notYet = error == QLocalSocket::ServerNotFoundError
            || error == QLocalSocket::ConnectionRefusedError;
        if (!notYet)
            return InstanceClient::Result::Failed;
        if (clock.elapsed() >= timeout)
            return InstanceClient::Result::NoInstance;
        QThread::msleep(20);
    }

    socket.write(message);
    clock.restart();
    QByteArray reply;
    while (!reply.contains('\n')) {
        const int remaining = qMax(1, timeout - int(clock.elapsed()));
        if (socket.bytesToWrite() > 0 && !socket.waitForBytesWritten(remaining))
            return InstanceClient::Result::Failed;
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(remaining))
            return InstanceClient::Result::Failed;
        reply += socket.read(64);
        if (reply.size() > 64 || clock.elapsed() >= timeout)
            return InstanceClient::Result::Failed;
    }
    socket.abort();
    if (reply == HandOverMessage::acceptedReply())
        return InstanceClient::Result::Delivered;
    if (reply == HandOverMessage::rejectedReply())
        return InstanceClient::Result::Rejected;
    return InstanceClient::Result::Failed;
}

} // namespace

InstanceClient::Result InstanceClient::handOver(
    const QString &serverName, const QStringList &paths, int timeoutMilliseconds)
{
    for (const QString &path : paths) {
        if (!HandOverMessage::isAcceptablePath(path))
            return Result::Rejected;
    }
    // More files than one message holds go in several messages, one connection each.
    for (const QStringList &batch : batches(paths)) {
        QLocalSocket socket;
        const Result result
            = send(socket, serverName, HandOverMessage::encode(batch), timeoutMilliseconds);
        if (result != Result::Delivered)
            return result;
    }
    return Result::Delivered;
}

} // namespace Quillmox
