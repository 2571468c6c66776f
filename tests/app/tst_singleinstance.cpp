#include "HandOverMessage.h"
#include "InstanceClient.h"
#include "InstanceLocation.h"
#include "InstanceLock.h"
#include "InstanceServer.h"

#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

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
