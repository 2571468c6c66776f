#pragma once

#include <QHash>
#include <QObject>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

namespace Quillmox {

/// The running instance's end of the hand-over channel: a local socket that only the current
/// user can connect to, over which second launches send the files to open (HandOverMessage).
/// Each connection brings one message; anything else, a message from another user, or one that
/// does not arrive within readTimeoutMilliseconds is answered "rejected" or dropped, and opens
/// nothing.
class InstanceServer : public QObject {
    Q_OBJECT

public:
    static constexpr int readTimeoutMilliseconds = 5000;

    explicit InstanceServer(QObject *parent = nullptr);
    ~InstanceServer() override;

    /// Listens at serverName, a full path in a private folder (InstanceLocation). A socket file
    /// left there by an instance that has ended is replaced, so call this only while holding the
    /// InstanceLock. False when listening fails (errorString()).
    bool listen(const QString &serverName);
    bool isListening() const;
    QString errorString() const;

signals:
    /// A second launch asked to open these absolute paths (possibly none), in this order.
    void openRequested(const QStringList &paths);

private:
    void acceptConnections();
    void readFrom(QLocalSocket *socket);
    void finish(QLocalSocket *socket, const QByteArray &reply);

    QLocalServer *m_server;
    QHash<QLocalSocket *, QByteArray> m_received;
};

} // namespace Quillmox
