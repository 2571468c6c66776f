#pragma once

#include "FeedBodyDecoder.h"
#include "UpdateError.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace Quillmox {

/// Fetches the bytes of the update feed once, under the framework's safety rules: the address
/// must be https (plain http only to a loopback host), every redirect must lead to https, the
/// whole exchange has a time limit, and no more than sizeLimit() bytes are read. It only reads
/// the feed: nothing is saved or run. A body compressed with gzip or deflate is unpacked as it
/// arrives and counts by its unpacked size, so a small body that unpacks to gigabytes is refused
/// once past the limit, holding no more memory than that. One fetcher serves one fetch; it emits
/// finished() once, unless cancelled or destroyed first.
class FeedFetcher : public QObject {
    Q_OBJECT

public:
    explicit FeedFetcher(QObject *parent = nullptr);
    ~FeedFetcher() override;

    /// The largest feed that is read, as sent and as unpacked: 1 MiB.
    static constexpr qint64 sizeLimit() { return 1024 * 1024; }

    /// Whether the framework may fetch from the address: https, or http to localhost or a
    /// loopback address. An empty or relative address is not allowed.
    static bool isAllowedFeedUrl(const QUrl &url);

    /// Starts the fetch; the answer comes through finished(). A disallowed address finishes
    /// with an error in a later turn of the event loop, without touching the network.
    /// timeoutMilliseconds below 1 counts as 1.
    void start(const QUrl &url, int timeoutMilliseconds);

    /// Stops a running fetch; finished() is not emitted for it.
    void cancel();

signals:
    /// The feed's bytes when error is NoError, else the error and no bytes.
    void finished(const QByteArray &body, const Quillmox::UpdateError &error);

private:
    void onReadyRead();
    bool isSuccessStatus() const;
    void failDecoding(FeedBodyDecoder::Status status);
    void onRedirected(const QUrl &target);
    void onReplyFinished();
    void fail(UpdateError::Kind kind, const QString &message);
    void finish(const QByteArray &body, const UpdateError &error);
    void dropReply();

    std::unique_ptr<QNetworkAccessManager> m_manager;
    QPointer<QNetworkReply> m_reply;
    QTimer m_timeout;
    std::unique_ptr<FeedBodyDecoder> m_decoder;
    qint64 m_bytesReceived = 0;
    bool m_finished = false;
};

} // namespace Quillmox
