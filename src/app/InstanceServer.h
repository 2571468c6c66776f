#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVector>

class QLocalSocket;
class QSocketNotifier;

namespace Quillmox {

/// The running instance's end of the hand-over channel: a local socket that only the current
/// user can connect to, over which second launches send the files to open (HandOverMessage).
/// Each connection brings one message; anything else, a message from another user, or one that
/// does not arrive within readTimeoutMilliseconds is answered "rejected" or dropped, and opens
/// nothing. A message that is accepted is answered "ok" at once, before its files are opened.
///
/// Whatever connects, the channel stays open for the next launch. At most
/// maximumPendingConnections connections wait for their message at once, holding at most
/// maximumPendingBytes between them; past either limit the oldest unfinished connection is
/// dropped, which gives its bytes back. When the process has no file descriptor to spare, the
/// oldest unfinished connection makes room, or accepting waits a moment and tries again: the
/// listening socket is never given up for it. Should listening break all the same, it starts
/// again at the same name.
class InstanceServer : public QObject {
    Q_OBJECT

public:
    static constexpr int readTimeoutMilliseconds = 5000;
    static constexpr int maximumPendingConnections = 32;
    /// Room for a few of the largest messages.
    static constexpr qint64 maximumPendingBytes = qint64(4) * 1024 * 1024;
    /// The wait before accepting again when no descriptor could be spared, and before listening
    /// again after listening broke.
    static constexpr int retryMilliseconds = 250;

    explicit InstanceServer(QObject *parent = nullptr);
    /// Stops listening and removes the socket file.
    ~InstanceServer() override;

    /// Listens at serverName, a full path in a private folder (InstanceLocation). A socket file
    /// left there by an instance that has ended is replaced, so call this only while holding the
    /// InstanceLock. The socket is open to its owner only (mode 0700). False when listening fails
    /// (errorString()).
    bool listen(const QString &serverName);
    bool isListening() const { return m_listener >= 0; }
    QString errorString() const { return m_errorString; }

    /// The connections whose message is not complete yet, and the bytes received from them.
    int pendingConnectionCount() const { return m_pending.size(); }
    qint64 pendingBytes() const { return m_pendingBytes; }

signals:
    /// A second launch asked to open these absolute paths (possibly none), in this order. Its
    /// answer has been sent by then.
    void openRequested(const QStringList &paths);

private:
    struct Pending {
        QLocalSocket *socket;
        QByteArray received;
    };

    bool startListening();
    void stopListening();
    void acceptConnections();
    void pauseAccepting();
    void adopt(int descriptor);
    void readFrom(QLocalSocket *socket);
    void finish(QLocalSocket *socket, const QByteArray &reply);
    void drop(QLocalSocket *socket);
    /// Takes an unfinished connection off the list and stops hearing from it; false when it is
    /// not there.
    bool release(QLocalSocket *socket);
    bool dropOldest(const QLocalSocket *spared = nullptr);
    int indexOf(const QLocalSocket *socket) const;

    QString m_serverName;
    QString m_errorString;
    int m_listener = -1;
    QSocketNotifier *m_notifier = nullptr;
    /// Unfinished connections, oldest first.
    QVector<Pending> m_pending;
    qint64 m_pendingBytes = 0;
    QTimer m_acceptAgain;
    QTimer m_listenAgain;
};

} // namespace Quillmox
