// Remote images against a local HTTP server: loading, failing, and requests cut short (too
// large, replaced, their view gone) without a warning from the network stack.

#include "ImageStore.h"
#include "ViewFixture.h"

#include <QBuffer>
#include <QImage>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

using namespace Quillmox;

namespace {

// Answers by path: /image.png a small picture, /huge.png a header announcing more than the
// store reads followed by a stream of bytes, /stall.png nothing at all, /reset.png a closed
// connection, /trickle.png a body without a length that grows past the limit.
class ImageServer : public QTcpServer {
public:
    ImageServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
        });
        listen(QHostAddress::LocalHost);
    }

    QUrl url(const char *path) const
    {
        if (qstrcmp(path, "unresolvable") == 0)
            return QUrl(QStringLiteral("http://no-such-host.invalid/image.png"));
        if (qstrcmp(path, "refused") == 0)
            return QUrl(QStringLiteral("http://127.0.0.1:1/image.png"));
        return QUrl(QStringLiteral("http://127.0.0.1:%1/%2")
                        .arg(serverPort())
                        .arg(QString::fromLatin1(path)));
    }

    /// The streams of bytes still being sent: each ends when its client hangs up.
    int streaming() const { return m_streaming; }

    /// Stops listening and hangs up on every client, so requests left waiting for an answer end
    /// (a request whose connection closes before its answer is sent once more).
    void shutDown()
    {
        close();
        for (QTcpSocket *socket : findChildren<QTcpSocket *>())
            socket->abort();
    }

private:
    int m_streaming = 0;

    // Bytes in steps, the way a large download arrives, until the client goes.
    void stream(QTcpSocket *socket)
    {
        ++m_streaming;
        connect(socket, &QTcpSocket::disconnected, this, [this] { --m_streaming; });
        auto *timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [socket] {
            if (socket->state() == QAbstractSocket::ConnectedState
                && socket->bytesToWrite() < qint64(4) * 1024 * 1024)
                socket->write(QByteArray(1024 * 1024, 'x'));
        });
        timer->start(5);
    }

    void answer(QTcpSocket *socket)
    {
        const QByteArray request = socket->readAll();
        const QByteArray path = request.mid(4, request.indexOf(' ', 4) - 4);
        if (path == "/image.png") {
            QImage image(8, 6, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: "
                + QByteArray::number(png.size()) + "\r\n\r\n" + png);
        } else if (path == "/huge.png") {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: "
                + QByteArray::number(ImageStore::MaximumBytes * 2) + "\r\n\r\n");
            stream(socket);
        } else if (path == "/trickle.png") {
            socket->write(
                "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n");
            stream(socket);
        } else if (path == "/reset.png") {
            socket->abort();
        }
        // "/stall.png": the request stays unanswered.
    }
};

QStringList g_warnings;
QtMessageHandler g_previousHandler = nullptr;

void recordWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg)
        g_warnings.append(message);
    g_previousHandler(type, context, message);
}

} // namespace

class TestRemoteImages : public QObject {
    Q_OBJECT

private:
    ImageServer m_server;

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.isListening());
        g_previousHandler = qInstallMessageHandler(recordWarnings);
    }

    void cleanupTestCase()
    {
        // Requests the server never answered are still waiting; the network manager, deleted with
        // the application, would leave the objects of its thread behind for them.
        m_server.shutDown();
        QTRY_VERIFY(QCoreApplication::instance()->findChildren<QNetworkReply *>().isEmpty());
        qInstallMessageHandler(g_previousHandler);
    }

    void init() { g_warnings.clear(); }

    void cleanup()
    {
        // Whatever is left of cancelled requests unwinds in the event loop.
        QTest::qWait(50);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
    }

    void loadsOrFails_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("a small picture") << QByteArray("image.png") << true;
        QTest::newRow("announced as too large") << QByteArray("huge.png") << false;
        QTest::newRow("grows too large without a length") << QByteArray("trickle.png") << false;
        QTest::newRow("connection closed") << QByteArray("reset.png") << false;
        QTest::newRow("connection refused") << QByteArray("refused") << false;
        QTest::newRow("host unknown") << QByteArray("unresolvable") << false;
    }

    void loadsOrFails()
    {
        QFETCH(QByteArray, path);
        QFETCH(bool, loaded);
        ImageStore store;
        store.setImages(
            { { m_server.url(path.constData()), QStringLiteral("alt"), QString(), 0, 0 } });
        QVERIFY(QTest::qWaitFor([&] { return !store.isLoading(); }, 10000));
        QCOMPARE(store.state(0) == ImageStore::State::Loaded, loaded);
        if (loaded)
            QCOMPARE(store.naturalSize(0), QSizeF(8, 6));
        // A download cut short is stopped, not just ignored: the server sees the client go.
        QTRY_COMPARE(m_server.streaming(), 0);
    }

    void cancelled_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("wait");
        for (const char *path :
            { "stall.png", "huge.png", "reset.png", "trickle.png", "unresolvable", "refused" }) {
            for (int wait : { 0, 1, 2, 5, 10, 30 })
                QTest::addRow("%s after %d ms", path, wait) << QByteArray(path) << wait;
        }
    }

    // A request still running when its images are replaced, or when its view goes.
    void cancelled()
    {
        QFETCH(QByteArray, path);
        QFETCH(int, wait);
        const QString markdown
            = QStringLiteral("![remote](") + m_server.url(path.constData()).toString() + u')';
        {
            const auto view = Test::makeView(markdown, 400);
            QTest::qWait(wait);
            view->setMarkdown(QStringLiteral("other text"));
            view->setMarkdown(markdown);
            QTest::qWait(wait);
        }
        ImageStore store;
        store.setImages({ { m_server.url(path.constData()), QString(), QString(), 0, 0 } });
        QTest::qWait(wait);
        store.setImages({});
        // Even a request cancelled before its response began stops once it does.
        QTRY_COMPARE(m_server.streaming(), 0);
    }
};

QTEST_MAIN(TestRemoteImages)
#include "tst_remoteimages.moc"
