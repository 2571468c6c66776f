/*
 * Runs one GET for the update feed and reports it with a single finished() emission. start()
 * checks the address, builds the request and wires up the reply's signals. onReadyRead() pulls the
 * body in 64 KiB pieces through a FeedBodyDecoder, and onRedirected() lets only https redirects
 * through. onReplyFinished() sorts network errors, HTTP status and the decoding result into one
 * outcome. Failures after the request is sent go through fail(), which drops the reply and decoder
 * before finish(); m_finished makes sure only the first outcome is emitted and later signals are
 * ignored.
 */
#include "FeedFetcher.h"

#include "UpdateLog.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace Quillmox {

namespace {

// How much of the answer is taken from the network at a time.
constexpr qint64 readChunkBytes = 64 * 1024;

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

FeedFetcher::FeedFetcher(QObject *parent) : QObject(parent)
{
    m_timeout.setSingleShot(true);
    // The interval is shown in seconds with up to three significant digits: 15000 ms reads "15"
    // and 2500 ms reads "2.5".
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        fail(UpdateError::Timeout,
            tr("The update server did not answer within %1 seconds.")
                .arg(QString::number(m_timeout.interval() / 1000.0, 'g', 3)));
    });
}

FeedFetcher::~FeedFetcher()
{
    dropReply();
}

bool FeedFetcher::isAllowedFeedUrl(const QUrl &url)
{
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

void FeedFetcher::start(const QUrl &url, int timeoutMilliseconds)
{
    // Per-fetch state is reset, so a reused fetcher starts its byte count and outcome afresh.
    m_decoder.reset();
    m_bytesReceived = 0;
    m_finished = false;

    if (!isAllowedFeedUrl(url)) {
        const UpdateError error { UpdateError::InsecureFeedUrl,
            tr("The update feed address \"%1\" is not allowed: it must use https.")
                .arg(url.toDisplayString()) };
        // Callers connect after start(), so the answer has to wait for the next turn.
        QMetaObject::invokeMethod(
            this,
            [this, error] {
                // Skipped if cancel() ran in the meantime, since that sets m_finished.
                if (!m_finished)
                    finish({}, error);
            },
            Qt::QueuedConnection);
        return;
    }

    // A fresh manager for each fetch, owned by the fetcher.
    m_manager = std::make_unique<QNetworkAccessManager>();
    // A loopback feed is this machine's own server: a proxy from the environment must not
    // carry it elsewhere.
    if (url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0)
        m_manager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));

    QNetworkRequest request(url);
    // With the user-verified policy, Qt waits at each redirect until redirectAllowed() is emitted,
    // which onRedirected() does only for https targets.
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    // The request always goes to the network, and with manual cookie saving no cookie from the
    // server is stored.
    request.setAttribute(
        QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setHeader(QNetworkRequest::UserAgentHeader,
        QStringLiteral("Quillmox/%1").arg(QStringLiteral(QUILLMOX_VERSION)));
    request.setRawHeader("Accept", "application/rss+xml, application/xml, text/xml");
    // Asked for by name, compressed bodies are left to us: Qt's own unpacking has no limit.
    request.setRawHeader("Accept-Encoding", "gzip, deflate");

    qCDebug(lcUpdate, "fetching update feed %s", qUtf8Printable(url.toDisplayString()));
    m_reply = m_manager->get(request);
    // What the server sends waits in the network layer, not in an ever-growing buffer.
    m_reply->setReadBufferSize(readChunkBytes);
    connect(m_reply, &QNetworkReply::readyRead, this, &FeedFetcher::onReadyRead);
    connect(m_reply, &QNetworkReply::redirected, this, &FeedFetcher::onRedirected);
    connect(m_reply, &QNetworkReply::finished, this, &FeedFetcher::onReplyFinished);
    // A declared Content-Length over the limit fails the fetch before any body is read. A missing
    // or smaller length leaves the check to the byte counts in onReadyRead().
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
        if (!m_reply)
            return;
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > sizeLimit())
            fail(UpdateError::TooLarge, tr("The update feed is larger than 1 MiB."));
    });
    // The timer covers the whole exchange, redirects and body included. qMax turns 0 or a negative
    // value into 1 ms.
    m_timeout.start(qMax(1, timeoutMilliseconds));
}

void FeedFetcher::cancel()
{
    // m_finished is set before the reply is dropped, so neither a queued error nor a late signal
    // can emit finished().
    m_finished = true;
    m_timeout.stop();
    dropReply();
}

bool FeedFetcher::isSuccessStatus() const
{
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A missing status code counts as success, so the body is kept until onReplyFinished()
    // decides.
    return !status.isValid() || (status.toInt() >= 200 && status.toInt() <= 299);
}

void FeedFetcher::onReadyRead()
{
    if (!m_reply || m_finished)
        return;
    // The decoder is made at the first data, when the Content-Encoding header is known, with the
    // same 1 MiB limit as the raw count.
    if (!m_decoder) {
        m_decoder = std::make_unique<FeedBodyDecoder>(
            m_reply->rawHeader("Content-Encoding"), sizeLimit());
    }
    // The body of an error page is not the feed: it is let go, and the status is reported when
    // the reply ends.
    const bool keep = isSuccessStatus();
    // m_reply and m_finished are checked again on each pass, because fail() clears the reply
    // pointer and the decoder.
    while (m_reply && !m_finished && m_reply->bytesAvailable() > 0) {
        const QByteArray bytes = m_reply->read(readChunkBytes);
        if (!keep)
            continue;
        // Counts bytes as sent, before decoding. A body over 1 MiB as sent is refused here even if
        // it unpacks to less; a small body that unpacks past 1 MiB is refused by the decoder.
        m_bytesReceived += bytes.size();
        if (m_bytesReceived > sizeLimit()) {
            fail(UpdateError::TooLarge, tr("The update feed is larger than 1 MiB."));
            return;
        }
        const FeedBodyDecoder::Status status = m_decoder->write(bytes);
        if (status != FeedBodyDecoder::Status::Ok) {
            failDecoding(status);
            return;
        }
    }
}

void FeedFetcher::failDecoding(FeedBodyDecoder::Status status)
{
    // Maps a decoder status to an UpdateError. Ok needs nothing, and both Malformed and
    // Unsupported become MalformedFeed, each with its own message.
    switch (status) {
    case FeedBodyDecoder::Status::Ok:
        return;
    case FeedBodyDecoder::Status::TooLarge:
        fail(UpdateError::TooLarge, tr("The update feed is larger than 1 MiB."));
        return;
    case FeedBodyDecoder::Status::Malformed:
        fail(UpdateError::MalformedFeed,
            tr("The update feed's compressed data is damaged or incomplete."));
        return;
    case FeedBodyDecoder::Status::Unsupported:
        fail(UpdateError::MalformedFeed,
            tr("The update server sent the feed in a compression that cannot be read."));
        return;
    }
}

void FeedFetcher::onRedirected(const QUrl &target)
{
    if (!m_reply)
        return;
    // Only https targets may be followed, whatever the first address's scheme, so even a loopback
    // http feed cannot redirect to http.
    if (target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
        emit m_reply->redirectAllowed();
        return;
    }
    fail(UpdateError::InsecureRedirect,
        tr("The update server redirected to \"%1\", which does not use https.")
            .arg(target.toDisplayString()));
}

void FeedFetcher::onReplyFinished()
{
    if (!m_reply || m_finished)
        return;
    // Reads whatever is still buffered first, which can itself fail the fetch on size or decoding.
    onReadyRead();
    if (m_finished)
        return;

    // Network-level failures first: after a followed redirect the status attribute still holds
    // the redirect's 3xx when the next server never answered.
    const QNetworkReply::NetworkError networkError = m_reply->error();
    // In Qt's NetworkError numbering, the values below ContentAccessDenied are connection, proxy
    // and transport failures. Content, protocol and server errors above it are left until after
    // the status check.
    if (networkError > QNetworkReply::NoError
        && networkError < QNetworkReply::ContentAccessDenied) {
        fail(UpdateError::Connection,
            tr("The update server could not be reached: %1.").arg(m_reply->errorString()));
        return;
    }
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
        const QString reason
            = m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().trimmed();
        fail(UpdateError::HttpStatus,
            reason.isEmpty()
                ? tr("The update server answered with HTTP status %1.").arg(status.toInt())
                : tr("The update server answered with HTTP status %1 (%2).")
                      .arg(status.toInt())
                      .arg(reason));
        return;
    }
    // Content, protocol or server errors that came with a 2xx status or none end up here.
    if (networkError != QNetworkReply::NoError) {
        fail(UpdateError::Connection,
            tr("The update server could not be reached: %1.").arg(m_reply->errorString()));
        return;
    }
    // No data ever arrived, so a decoder is made now. That lets finish() tell an empty plain body
    // (Ok) from an empty compressed one (Malformed).
    if (!m_decoder)
        m_decoder = std::make_unique<FeedBodyDecoder>(
            m_reply->rawHeader("Content-Encoding"), sizeLimit());
    const FeedBodyDecoder::Status decoded = m_decoder->finish();
    if (decoded != FeedBodyDecoder::Status::Ok) {
        failDecoding(decoded);
        return;
    }
    // The body is copied before dropReply(), which destroys the decoder that holds it.
    const QByteArray body = m_decoder->body();
    dropReply();
    finish(body, {});
}

void FeedFetcher::fail(UpdateError::Kind kind, const QString &message)
{
    if (m_finished)
        return;
    // The reply is dropped before the signal, so none of its later signals can reach this fetcher.
    dropReply();
    finish({}, UpdateError { kind, message });
}

void FeedFetcher::finish(const QByteArray &body, const UpdateError &error)
{
    if (m_finished)
        return;
    // Set before emitting, so a slot that calls back into the fetcher during finished() cannot
    // cause a second emission.
    m_finished = true;
    m_timeout.stop();
    if (error.isError())
        qCDebug(lcUpdate, "update feed fetch failed: %s", qUtf8Printable(error.message));
    emit finished(body, error);
}

void FeedFetcher::dropReply()
{
    if (QNetworkReply *reply = m_reply.data()) {
        // The pointer is cleared first, so any handler reached during abort() finds no reply.
        m_reply.clear();
        // Disconnect first: abort() emits finished() at once, and that answer is not wanted.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    // The decoder belongs to this reply and is discarded along with it.
    m_decoder.reset();
}

} // namespace Quillmox
