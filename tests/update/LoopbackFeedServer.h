#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QTcpServer>
#include <QUrl>

namespace Quillmox::Test {

/// A tiny HTTP/1.1 server on 127.0.0.1 for update tests: it answers GET requests from a table
/// of canned responses (404 for paths it does not know) and counts what it is asked. It runs on
/// the test's own event loop, so answers flow while the test waits with QTRY_ or QSignalSpy.
class LoopbackFeedServer : public QObject {
    Q_OBJECT

public:
    struct Response {
        int status = 200;
        QByteArray reason = "OK";
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        bool sendContentLength = true; ///< false: the body ends when the connection closes
        bool neverAnswer = false; ///< keep the connection open and say nothing
    };

    explicit LoopbackFeedServer(QObject *parent = nullptr);

    QUrl url(const QString &path) const;

    void setResponse(const QString &path, const Response &response);

    /// The standard routes of the update tests, with the running version taken as 1.2.0:
    /// /uptodate (newest 1.2), /newer (newest 2.0, notes in HTML, https link), /older,
    /// /malformed, /notrss, /noversions, /empty, /redirect-http, /redirect-https, /large
    /// (2 MiB with a length), /large-streamed (2 MiB without one), /hang, /close; compressed:
    /// /gzip, /deflate and /deflate-bare (the /newer feed), /gzip-past-limit (1 MiB + 1 byte
    /// unpacked), /gzip-bomb (4 GiB of zeros unpacked, about 4 MB sent, without a length),
    /// /gzip-cut (cut short) and /brotli (a compression the fetcher does not ask for).
    void addStandardRoutes();

    int requestCount() const { return m_requests.size(); }
    QStringList requestedPaths() const { return m_requests; }

    /// An RSS 2.0 feed with one item per version, each with a title, an https link, notes.
    static QByteArray feed(const QStringList &versions);

private:
    void onNewConnection();
    void answer(QTcpSocket *socket);

    QTcpServer m_server;
    QHash<QString, Response> m_responses;
    QStringList m_requests;
};

/// Points QSettings at a fresh temporary folder and turns on QStandardPaths' test mode, so a
/// test never reads or writes the user's real settings. Call it first in initTestCase().
void isolateSettings();

} // namespace Quillmox::Test
