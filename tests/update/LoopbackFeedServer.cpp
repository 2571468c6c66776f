/*
 * Serves canned HTTP responses on the loopback interface for the update tests. The constructor
 * starts listening, and onNewConnection hands each socket's readyRead to answer. answer gathers
 * the request, looks its path up in the table filled by setResponse, writes one response and
 * closes. Every requested path is recorded, even those that get no answer. addStandardRoutes fills
 * the table from feed and the Compression helpers; isolateSettings separately points the
 * application's settings at a temporary folder.
 */
#include "LoopbackFeedServer.h"

#include "Compression.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace Quillmox::Test {

LoopbackFeedServer::LoopbackFeedServer(QObject *parent) : QObject(parent)
{
    // No port is given, so the system picks a free one and url reads it back. A failure to listen
    // ends the test run at once.
    if (!m_server.listen(QHostAddress::LocalHost))
        qFatal("loopback feed server cannot listen: %s", qPrintable(m_server.errorString()));
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackFeedServer::onNewConnection);
}

QUrl LoopbackFeedServer::url(const QString &path) const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_server.serverPort());
    url.setPath(path);
    return url;
}

void LoopbackFeedServer::setResponse(const QString &path, const Response &response)
{
    m_responses.insert(path, response);
}

QByteArray LoopbackFeedServer::feed(const QStringList &versions)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                     "<rss version=\"2.0\"><channel><title>Quillmox</title>\n";
    for (const QString &version : versions) {
        const QByteArray v = version.toUtf8();
        // Versions go into the XML as they are given; the notes are HTML inside a CDATA section,
        // and the link is an https address.
        xml += "<item><title>Quillmox " + v
            + "</title>"
              "<link>https://releases.example.org/quillmox/"
            + v
            + "</link>"
              "<description><![CDATA[<p>Notes for <b>"
            + v
            + "</b>.</p>]]></description>"
              "<version>"
            + v + "</version></item>\n";
    }
    return xml + "</channel></rss>\n";
}

void LoopbackFeedServer::addStandardRoutes()
{
    const auto ok = [](const QByteArray &body) {
        Response r;
        r.headers = { { "Content-Type", "application/rss+xml" } };
        r.body = body;
        return r;
    };
    setResponse(
        QStringLiteral("/uptodate"), ok(feed({ QStringLiteral("1.1"), QStringLiteral("1.2") })));
    // As text, 1.10 sorts before 1.2 though it is larger as a number; 2.0, the newest, is neither
    // first nor last.
    setResponse(QStringLiteral("/newer"),
        ok(feed({ QStringLiteral("1.2"), QStringLiteral("2.0"), QStringLiteral("1.10") })));
    setResponse(QStringLiteral("/older"), ok(feed({ QStringLiteral("1.1.9") })));
    setResponse(
        QStringLiteral("/malformed"), ok("<rss version=\"2.0\"><channel><item><title>x</item>"));
    setResponse(QStringLiteral("/notrss"), ok("<html><body>Not a feed</body></html>"));
    setResponse(QStringLiteral("/noversions"),
        ok("<rss version=\"2.0\"><channel><item><title>x</title></item></channel></rss>"));
    setResponse(QStringLiteral("/empty"), ok("<rss version=\"2.0\"><channel></channel></rss>"));

    Response toHttp;
    toHttp.status = 302;
    toHttp.reason = "Found";
    toHttp.headers = { { "Location", url(QStringLiteral("/uptodate")).toEncoded() } };
    setResponse(QStringLiteral("/redirect-http"), toHttp);

    // Our server speaks no TLS, so a followed redirect to https ends in a connection failure,
    // not in a refused redirect.
    Response toHttps = toHttp;
    QUrl secure = url(QStringLiteral("/uptodate"));
    secure.setScheme(QStringLiteral("https"));
    toHttps.headers = { { "Location", secure.toEncoded() } };
    setResponse(QStringLiteral("/redirect-https"), toHttps);

    // Two MiB of well-formed feed, so only the size can make it fail.
    QByteArray large = "<rss version=\"2.0\"><channel><title>";
    large += QByteArray(2 * 1024 * 1024, 'x');
    large += "</title></channel></rss>";
    setResponse(QStringLiteral("/large"), ok(large));
    Response streamed = ok(large);
    // Without a length, the client learns where the body ends only when the server closes the
    // connection.
    streamed.sendContentLength = false;
    setResponse(QStringLiteral("/large-streamed"), streamed);

    // Compressed bodies, which the fetcher unpacks itself and counts by their unpacked size.
    const auto compressed
        = [&ok](const QByteArray &body, Compression compression, const QByteArray &coding) {
              Response r = ok(compress(body, compression));
              r.headers.append(qMakePair(QByteArray("Content-Encoding"), coding));
              return r;
          };
    const QByteArray newer
        = feed({ QStringLiteral("1.2"), QStringLiteral("2.0"), QStringLiteral("1.10") });
    setResponse(QStringLiteral("/gzip"), compressed(newer, Compression::Gzip, "gzip"));
    setResponse(QStringLiteral("/deflate"), compressed(newer, Compression::Zlib, "deflate"));
    setResponse(
        QStringLiteral("/deflate-bare"), compressed(newer, Compression::BareDeflate, "deflate"));
    QByteArray pastLimit = newer;
    // Pads with a comment just before </channel>. The 4 bytes of "<!--", 1048577 − size − 7 spaces
    // and the 3 bytes of "-->" add 1048577 − size bytes, so the unpacked body is 1 MiB + 1 byte.
    pastLimit.insert(pastLimit.indexOf("</channel>"),
        "<!--" + QByteArray(1024 * 1024 + 1 - newer.size() - 7, ' ') + "-->");
    setResponse(
        QStringLiteral("/gzip-past-limit"), compressed(pastLimit, Compression::Gzip, "gzip"));
    // 4 × 1024 mebibytes: 4 GiB of zeros once unpacked.
    Response bomb = ok(gzipBomb(4 * 1024));
    bomb.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
    bomb.sendContentLength = false;
    setResponse(QStringLiteral("/gzip-bomb"), bomb);
    Response cut = compressed(newer, Compression::Gzip, "gzip");
    // Cutting 20 bytes off the end removes the 8-byte gzip trailer and part of the compressed
    // data.
    cut.body.chop(20);
    setResponse(QStringLiteral("/gzip-cut"), cut);
    // The body goes out uncompressed even though it is labelled br.
    Response brotli = ok(newer);
    brotli.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("br")));
    setResponse(QStringLiteral("/brotli"), brotli);

    Response hang;
    hang.neverAnswer = true;
    setResponse(QStringLiteral("/hang"), hang);

    Response close;
    close.status = 0; // close the connection without a word
    setResponse(QStringLiteral("/close"), close);
}

void LoopbackFeedServer::onNewConnection()
{
    // Drains every pending connection in one call. Parenting each socket to the server ties its
    // life to the server, and deleteLater frees it once the peer hangs up.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void LoopbackFeedServer::answer(QTcpSocket *socket)
{
    // A request can arrive over several readyRead signals, so the bytes seen so far are kept in a
    // dynamic property on the socket and new bytes are appended.
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", request);
    // Four bytes are enough to tell; anything shorter waits for more data.
    if (request.size() >= 4 && !request.startsWith("GET ")) {
        // Not HTTP (a TLS hello, for one): hang up.
        socket->abort();
        return;
    }
    const int end = request.indexOf("\r\n\r\n");
    // Waits for the blank line that ends the headers; the answered flag stops later bytes from
    // producing a second response.
    if (end < 0 || socket->property("answered").toBool())
        return;
    socket->setProperty("answered", true);

    // The path is the second word of the request line, so "GET /gzip HTTP/1.1" gives /gzip; a
    // query string would stay in the path and miss the table.
    const QList<QByteArray> requestLine = request.left(request.indexOf("\r\n")).split(' ');
    const QString path = QString::fromUtf8(requestLine.value(1));
    m_requests.append(path);

    Response response;
    if (m_responses.contains(path)) {
        response = m_responses.value(path);
    } else {
        response.status = 404;
        response.reason = "Not Found";
        response.body = "no such feed";
    }
    // The path is already recorded; the socket stays open and silent until the client gives up.
    if (response.neverAnswer)
        return;
    if (response.status == 0) {
        socket->disconnectFromHost();
        return;
    }

    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + response.reason
        + "\r\nConnection: close\r\n";
    for (const auto &header : qAsConst(response.headers))
        head += header.first + ": " + header.second + "\r\n";
    // Content-Length counts the body as sent, so for a compressed route it is the packed size.
    if (response.sendContentLength)
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    socket->write(head + "\r\n" + response.body);
    // Connection: close and this disconnect mark the end of the body; the socket writes out
    // pending bytes before it closes.
    socket->disconnectFromHost();
}

void isolateSettings()
{
    // Static, so the folder lives until the process ends and every call points at the same one.
    static QTemporaryDir directory;
    QVERIFY(directory.isValid());
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, directory.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, directory.path());
    QCoreApplication::setOrganizationName(QStringLiteral("QuillmoxTests"));
    // The -test suffix keeps these settings apart from those under the application's own name.
    // Version 1.2.0 is the one the standard routes take as running.
    QCoreApplication::setApplicationName(
        QCoreApplication::applicationName() + QStringLiteral("-test"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2.0"));
}

} // namespace Quillmox::Test
