#include "HandOverMessage.h"
#include "InstanceClient.h"
#include "InstanceLocation.h"
#include "InstanceLock.h"
#include "InstanceServer.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Quillmox;

namespace {

/// Runs the blocking client on a thread of its own while the test's event loop serves the
/// instance, as a second process would.
class HandOverThread {
public:
    HandOverThread(const QString &serverName, const QStringList &paths, int timeout = 3000)
        : m_thread([this, serverName, paths, timeout] {
              m_result = int(InstanceClient::handOver(serverName, paths, timeout));
              m_done = true;
          })
    {
    }
    ~HandOverThread() { m_thread.join(); }

    bool isDone() const { return m_done; }
    InstanceClient::Result result() const { return InstanceClient::Result(m_result.load()); }

private:
    std::atomic<bool> m_done { false };
    std::atomic<int> m_result { -1 };
    std::thread m_thread;
};

/// Sends raw bytes to the instance and returns its answer (empty when it hung up without one).
QByteArray sendRaw(const QString &serverName, const QByteArray &bytes)
{
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(2000))
        return "no connection";
    socket.write(bytes);
    QByteArray reply;
    QElapsedTimer clock;
    clock.start();
    while (!reply.contains('\n') && clock.elapsed() < 5000
        && socket.state() == QLocalSocket::ConnectedState) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        socket.waitForReadyRead(10);
        reply += socket.readAll();
    }
    return reply + socket.readAll();
}

/// A connection made with the system's calls alone, as any local program could, closed when
/// destroyed. Connecting succeeds while the instance's queue has room, whether or not it has
/// taken the connection yet.
class RawConnection {
public:
    explicit RawConnection(const QString &serverName)
    {
        // Without waiting: a full queue fails the connection instead of blocking the test.
        m_descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(serverName);
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        if (m_descriptor >= 0
            && (::connect(
                    m_descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address)
                    != 0
                || ::fcntl(m_descriptor, F_SETFL, 0) != 0)) {
            ::close(m_descriptor);
            m_descriptor = -1;
        }
    }
    ~RawConnection()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    bool isConnected() const { return m_descriptor >= 0; }
    /// Sends all the bytes, waiting while the instance reads; false when it hung up first.
    bool send(const QByteArray &bytes)
    {
        qint64 sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(
                m_descriptor, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }

private:
    int m_descriptor = -1;
};

// This process's descriptor of the socket listening at serverName, or -1.
int listeningDescriptor(const QString &serverName)
{
    const QStringList entries
        = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System);
    for (const QString &entry : entries) {
        const int descriptor = entry.toInt();
        sockaddr_un address {};
        socklen_t length = sizeof address;
        int listening = 0;
        socklen_t size = sizeof listening;
        if (::getsockname(descriptor, reinterpret_cast<sockaddr *>(&address), &length) == 0
            && address.sun_family == AF_UNIX && QFile::decodeName(address.sun_path) == serverName
            && ::getsockopt(descriptor, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0
            && listening)
            return descriptor;
    }
    return -1;
}

int openDescriptorCount()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size();
}

/// Lowers this process's limit on open files for a while.
class DescriptorLimit {
public:
    explicit DescriptorLimit(rlim_t soft)
    {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit lowered = m_saved;
        lowered.rlim_cur = soft;
        m_lowered = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
    bool isLowered() const { return m_lowered; }

private:
    rlimit m_saved {};
    bool m_lowered = false;
};

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString serverName() const { return InstanceLocation::inDirectory(m_dir.path()).serverName(); }

private slots:
    void location()
    {
        QVERIFY(m_dir.isValid());
        const InstanceLocation location = InstanceLocation::inDirectory(m_dir.path());
        QVERIFY(location.isValid());
        const QString uid = QString::number(::getuid());
        QCOMPARE(location.serverName(),
            m_dir.path() + QStringLiteral("/quillmox-") + uid + QStringLiteral(".socket"));
        QCOMPARE(location.lockPath(),
            m_dir.path() + QStringLiteral("/quillmox-") + uid + QStringLiteral(".lock"));

        // A folder others can enter, or a link to a private one, is no place for the channel.
        const QString open = m_dir.filePath(QStringLiteral("open"));
        QVERIFY(QDir().mkdir(open));
        QVERIFY(::chmod(QFile::encodeName(open).constData(), 0755) == 0);
        QVERIFY(!InstanceLocation::inDirectory(open).isValid());
        QVERIFY(!InstanceLocation::inDirectory(open).errorString().isEmpty());
        const QString link = m_dir.filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(m_dir.path(), link));
        QVERIFY(!InstanceLocation::inDirectory(link).isValid());
        QVERIFY(!InstanceLocation::inDirectory(m_dir.filePath(QStringLiteral("none"))).isValid());
        QVERIFY(InstanceLocation::inDirectory(link).serverName().isEmpty());

        // The user's own location, whichever folder it is, is private too.
        const InstanceLocation user = InstanceLocation::forCurrentUser();
        QVERIFY2(user.isValid(), qPrintable(user.errorString()));
        QVERIFY(InstanceLocation::isPrivateDirectory(user.directory()));
    }

    void lockIsHeldUntilReleased()
    {
        const QString path = InstanceLocation::inDirectory(m_dir.path()).lockPath();
        auto first = std::make_unique<InstanceLock>(path);
        QCOMPARE(first->state(), InstanceLock::State::Locked);
        {
            InstanceLock second(path);
            QCOMPARE(second.state(), InstanceLock::State::HeldElsewhere);
        }
        first.reset();
        InstanceLock third(path);
        QCOMPARE(third.state(), InstanceLock::State::Locked);

        InstanceLock nowhere(m_dir.filePath(QStringLiteral("missing/folder.lock")));
        QCOMPARE(nowhere.state(), InstanceLock::State::Failed);
        QVERIFY(!nowhere.errorString().isEmpty());
    }

    void handOverDeliversPaths_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("two files")
            << QStringList { QStringLiteral("/tmp/a.md"), QStringLiteral("/tmp/Ünï code.md") };
        QTest::newRow("no file") << QStringList();
    }

    void handOverDeliversPaths()
    {
        QFETCH(QStringList, paths);
        InstanceServer server;
        QVERIFY2(server.listen(serverName()), qPrintable(server.errorString()));
        QSignalSpy requests(&server, &InstanceServer::openRequested);

        HandOverThread client(serverName(), paths);
        QTRY_VERIFY(client.isDone());
        QCOMPARE(client.result(), InstanceClient::Result::Delivered);
        QTRY_COMPARE(requests.count(), 1);
        QCOMPARE(requests.at(0).at(0).toStringList(), paths);
    }

    void manyPathsArriveInSeveralMessages()
    {
        InstanceServer server;
        QVERIFY(server.listen(serverName()));
        QSignalSpy requests(&server, &InstanceServer::openRequested);
        QStringList paths;
        for (int i = 0; i < HandOverMessage::maximumPaths + 5; ++i)
            paths.append(QStringLiteral("/tmp/%1.md").arg(i));

        HandOverThread client(serverName(), paths);
        QTRY_VERIFY(client.isDone());
        QCOMPARE(client.result(), InstanceClient::Result::Delivered);
        QTRY_COMPARE(requests.count(), 2);
        QCOMPARE(requests.at(0).at(0).toStringList() + requests.at(1).at(0).toStringList(), paths);
    }

    void serverRejectsWhatIsNoMessage_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("text") << QByteArrayLiteral("hello\n");
        QTest::newRow("relative path") << QByteArrayLiteral("quillmox-open 1\nnotes.md\n\n");
        QTest::newRow("control character")
            << QByteArrayLiteral("quillmox-open 1\n/tmp/a\x1b.md\n\n");
        QTest::newRow("trailing bytes")
            << QByteArrayLiteral("quillmox-open 1\n/tmp/a.md\n\n/tmp/b.md\n\n");
    }

    void serverRejectsWhatIsNoMessage()
    {
        QFETCH(QByteArray, bytes);
        InstanceServer server;
        QVERIFY(server.listen(serverName()));
        QSignalSpy requests(&server, &InstanceServer::openRequested);
        QCOMPARE(sendRaw(serverName(), bytes), HandOverMessage::rejectedReply());
        QTest::qWait(20);
        QCOMPARE(requests.count(), 0);
        // The instance goes on serving.
        QCOMPARE(sendRaw(serverName(), HandOverMessage::encode({ QStringLiteral("/tmp/a.md") })),
            HandOverMessage::acceptedReply());
        QCOMPARE(requests.count(), 1);
    }

    void clientRefusesPathsItCannotSend()
    {
        // No instance is even asked.
        QCOMPARE(InstanceClient::handOver(serverName(), { QStringLiteral("relative.md") }, 100),
            InstanceClient::Result::Rejected);
    }

    void noInstance()
    {
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(InstanceClient::handOver(serverName(), { QStringLiteral("/tmp/a.md") }, 200),
            InstanceClient::Result::NoInstance);
        // A stale socket file left by an instance that ended is no instance either.
        QFile stale(serverName());
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        QCOMPARE(InstanceClient::handOver(serverName(), { QStringLiteral("/tmp/a.md") }, 200),
            InstanceClient::Result::NoInstance);
        // ... and the next instance takes its place.
        InstanceServer server;
        QVERIFY(server.listen(serverName()));
    }

    void acceptedMessageIsAnsweredBeforeTheFilesOpen()
    {
        // Opening the files takes long (a large file, a slow disk): the second launch has its
        // answer by then and need not wait, let alone give up and open them itself.
        InstanceServer server;
        QVERIFY(server.listen(serverName()));
        auto client = std::make_unique<HandOverThread>(
            serverName(), QStringList { QStringLiteral("/tmp/slow.md") });
        bool answeredBeforeOpening = false;
        connect(&server, &InstanceServer::openRequested, this, [&] {
            QElapsedTimer clock;
            clock.start();
            while (!client->isDone() && clock.elapsed() < 2000)
                QThread::msleep(5);
            answeredBeforeOpening = client->isDone();
        });
        QTRY_VERIFY(client->isDone());
        QVERIFY(answeredBeforeOpening);
        QCOMPARE(client->result(), InstanceClient::Result::Delivered);
    }

    void manyIdleConnectionsLeaveTheChannelOpen()
    {
        InstanceServer server;
        QVERIFY(server.listen(serverName()));
        std::vector<std::unique_ptr<RawConnection>> idle;
        for (int i = 0; i < 10 * InstanceServer::maximumPendingConnections; ++i) {
            idle.push_back(std::make_unique<RawConnection>(serverName()));
            QVERIFY(idle.back()->isConnected());
            if (i % 16 == 15)
                QCoreApplication::processEvents();
        }
        QTRY_COMPARE(server.pendingConnectionCount(), InstanceServer::maximumPendingConnections);
        QTest::qWait(50);
        QVERIFY(server.pendingConnectionCount() <= InstanceServer::maximumPendingConnections);

        // A second launch still gets through while they hang on.
        HandOverThread client(serverName(), { QStringLiteral("/tmp/a.md") });
        QTRY_VERIFY(client.isDone());
        QCOMPARE(client.result(), InstanceClient::Result::Delivered);
        QVERIFY(server.isListening());
    }

    void runningOutOfDescriptorsLeavesTheChannelOpen()
    {
        InstanceServer server;
        QVERIFY(server.listen(serverName()));
        QSignalSpy requests(&server, &InstanceServer::openRequested);
        {
            // The sanitizers' type checks need a descriptor of their own the first time they see
            // a type; with none to spare they would report errors that are none. They see every
            // type the server uses here first.
            HandOverThread client(serverName(), {});
            QTRY_VERIFY(client.isDone());
            QSocketNotifier notifier(0, QSocketNotifier::Read);
            notifier.setEnabled(false);
        }
        std::vector<std::unique_ptr<RawConnection>> idle;
        for (int i = 0; i < 8; ++i)
            idle.push_back(std::make_unique<RawConnection>(serverName()));
        {
            // Not one descriptor to spare: accepting fails until some are free again.
            DescriptorLimit limit { rlim_t(openDescriptorCount()) };
            QVERIFY(limit.isLowered());
            QTest::qWait(3 * InstanceServer::retryMilliseconds);
            QVERIFY(server.isListening());
            QVERIFY(QFileInfo::exists(serverName()));
        }
        {
            // Room for a few connections: the oldest unfinished ones make way for newer ones.
            DescriptorLimit limit(rlim_t(openDescriptorCount() + 2));
            QVERIFY(limit.isLowered());
            QTest::qWait(3 * InstanceServer::retryMilliseconds);
            QVERIFY(server.isListening());
            QVERIFY(QFileInfo::exists(serverName()));
        }
        idle.clear();
        HandOverThread client(serverName(), { QStringLiteral("/tmp/a.md") });
        QTRY_VERIFY(client.isDone());
        QCOMPARE(client.result(), InstanceClient::Result::Delivered);
        QTRY_COMPARE(requests.count(), 2);
    }

    void listeningStartsAgainWhenItBreaks()
    {
        InstanceServer server;
        QVERIFY(server.listen(serverName()));
        // Something else takes the listening descriptor's place, as after a mistaken close.
        const int listener = listeningDescriptor(serverName());
        QVERIFY(listener >= 0);
        const int other = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        QVERIFY(::dup2(other, listener) == listener);
        ::close(other);

        QTRY_VERIFY(listeningDescriptor(serverName()) >= 0);
        QVERIFY(server.isListening());
        HandOverThread client(serverName(), { QStringLiteral("/tmp/a.md") });
        QTRY_VERIFY(client.isDone());
        QCOMPARE(client.result(), InstanceClient::Result::Delivered);
    }

    void unfinishedMessagesHoldLittleMemory()
    {
        InstanceServer server;
        QVERIFY(server.listen(serverName()));
        // Six messages of nearly 1 MiB each that never end: more than the limit holds.
        QByteArray unfinished = QByteArrayLiteral("quillmox-open 1\n");
        while (unfinished.size() < HandOverMessage::maximumMessageBytes - 5000)
            unfinished += '/' + QByteArray(4000, 'a') + '\n';
        constexpr int senders = 6;
        std::atomic<int> sent { 0 };
        std::atomic<bool> release { false };
        std::thread client([&] {
            std::vector<std::unique_ptr<RawConnection>> connections;
            for (int i = 0; i < senders; ++i) {
                connections.push_back(std::make_unique<RawConnection>(serverName()));
                connections.back()->send(unfinished); // false once the instance drops it
                ++sent;
            }
            while (!release)
                QThread::msleep(5);
        });
        // Joined however the test ends.
        const auto joinClient = qScopeGuard([&release, &client] {
            release = true;
            client.join();
        });
        qint64 most = 0;
        QElapsedTimer clock;
        clock.start();
        while (sent < senders && clock.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            most = qMax(most, server.pendingBytes());
        }
        QTest::qWait(50);
        most = qMax(most, server.pendingBytes());
        QCOMPARE(sent.load(), senders);
        QVERIFY2(most <= InstanceServer::maximumPendingBytes, qPrintable(QString::number(most)));
        QVERIFY(most >= 2 * HandOverMessage::maximumMessageBytes - 20000);
        release = true; // the sender hangs up
        // Dropped connections give their bytes back.
        QTRY_COMPARE(server.pendingConnectionCount(), 0);
        QCOMPARE(server.pendingBytes(), qint64(0));
    }

    void socketIsPrivate()
    {
        InstanceServer server;
        QVERIFY(server.listen(serverName()));
        struct stat info { };
        QCOMPARE(::stat(QFile::encodeName(serverName()).constData(), &info), 0);
        QVERIFY(S_ISSOCK(info.st_mode));
        QCOMPARE(int(info.st_mode & 0777), 0700);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
