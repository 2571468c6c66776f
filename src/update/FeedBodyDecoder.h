#pragma once

#include <QByteArray>

#include <memory>

namespace Quillmox {

/// Undoes the content coding of an HTTP response body (none, gzip or deflate) as the body
/// arrives, and keeps the decoded body within a limit. Decoding stops as soon as the limit is
/// passed, so a small body that would unpack to gigabytes costs no more than the limit: neither
/// the decoded bytes nor the memory held ever go far past it.
class FeedBodyDecoder {
public:
    enum class Status {
        Ok, ///< all is well so far
        TooLarge, ///< the decoded body passed the limit
        Malformed, ///< the bytes are not in the coding the server named, or are cut short
        Unsupported, ///< a coding other than gzip or deflate, or more than one
    };

    /// contentEncoding is the response's Content-Encoding header as sent (empty when none).
    FeedBodyDecoder(const QByteArray &contentEncoding, qint64 limit);
    ~FeedBodyDecoder();
    FeedBodyDecoder(const FeedBodyDecoder &) = delete;
    FeedBodyDecoder &operator=(const FeedBodyDecoder &) = delete;

    /// Decodes the next bytes of the body as sent. Once it returns anything but Ok it has
    /// failed for good, and body() is empty.
    Status write(const QByteArray &bytes);
    /// The body has ended: Ok, or Malformed when a compressed stream is cut short.
    Status finish();
    /// The decoded body so far.
    QByteArray body() const { return m_body; }

private:
    enum class Coding { Identity, Gzip, Deflate, Unsupported };
    Status append(const char *data, qint64 size);
    Status inflateBytes(const QByteArray &bytes);
    Status fail(Status status);

    struct Inflater;
    Coding m_coding;
    qint64 m_limit;
    QByteArray m_body;
    QByteArray m_start; ///< the first bytes of a deflate body, until its kind is known
    std::unique_ptr<Inflater> m_inflater;
    bool m_streamEnded = false;
    Status m_status = Status::Ok;
};

} // namespace Quillmox
