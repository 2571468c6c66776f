/*
 * Decodes an HTTP body piece by piece. The constructor picks a coding from the header, write()
 * passes each piece straight to the body or through zlib, and finish() judges whether a compressed
 * stream reached its end. Decoded bytes all pass through append(), the one place the limit is
 * enforced. Every failure goes through fail(), which also drops the body and the zlib state, so
 * after a failure write() and finish() just repeat the stored status. A deflate body keeps its
 * first bytes in m_start until two have arrived, since zlib is only set up once the header kind is
 * known.
 */
#include "FeedBodyDecoder.h"

#include <utility>
#include <zlib.h>

namespace Quillmox {

namespace {

// Decoded bytes are made this many at a time, so one step never overshoots the limit by more.
constexpr int outputChunkBytes = 16 * 1024;

} // namespace

// Owns the zlib stream. ready records that inflateInit2 succeeded, so inflateEnd runs only on an
// initialised stream, whether fail() resets the pointer or the decoder is destroyed.
struct FeedBodyDecoder::Inflater {
    z_stream stream {};
    bool ready = false;
    ~Inflater()
    {
        if (ready)
            inflateEnd(&stream);
    }
};

FeedBodyDecoder::FeedBodyDecoder(const QByteArray &contentEncoding, qint64 limit) : m_limit(limit)
{
    // Values are compared trimmed and lower-cased, so " GZip " counts as gzip. A list such as
    // "gzip, br" matches none of the names and is Unsupported.
    const QByteArray coding = contentEncoding.trimmed().toLower();
    if (coding.isEmpty() || coding == "identity")
        m_coding = Coding::Identity;
    else if (coding == "gzip" || coding == "x-gzip")
        m_coding = Coding::Gzip;
    else if (coding == "deflate")
        m_coding = Coding::Deflate;
    else
        m_coding = Coding::Unsupported;
}

FeedBodyDecoder::~FeedBodyDecoder() = default;

FeedBodyDecoder::Status FeedBodyDecoder::fail(Status status)
{
    m_status = status;
    // squeeze() gives back the buffer's memory as well as its length, so a failed decoder holds
    // nothing.
    m_body.clear();
    m_body.squeeze();
    m_inflater.reset();
    return status;
}

FeedBodyDecoder::Status FeedBodyDecoder::append(const char *data, qint64 size)
{
    // Checked before appending, so the body never exceeds m_limit. With a 1 MiB limit and 1 MiB
    // minus 10 bytes already held, a 16 KiB chunk fails the whole decode rather than being cut.
    if (m_body.size() + size > m_limit)
        return fail(Status::TooLarge);
    m_body.append(data, int(size));
    return Status::Ok;
}

FeedBodyDecoder::Status FeedBodyDecoder::write(const QByteArray &bytes)
{
    if (m_status != Status::Ok || bytes.isEmpty())
        return m_status;
    switch (m_coding) {
    case Coding::Identity:
        return append(bytes.constData(), bytes.size());
    // An unknown coding fails on the first non-empty write; empty writes return Ok until then.
    case Coding::Unsupported:
        return fail(Status::Unsupported);
    case Coding::Gzip:
    case Coding::Deflate:
        return inflateBytes(bytes);
    }
    return fail(Status::Unsupported);
}

FeedBodyDecoder::Status FeedBodyDecoder::inflateBytes(const QByteArray &bytes)
{
    if (m_streamEnded)
        return fail(Status::Malformed); // bytes after the end of the compressed data
    if (!m_inflater) {
        // "deflate" should be a zlib stream, but some servers send the bare deflate data: the
        // first two bytes tell (a zlib header names method 8 and is a multiple of 31).
        int windowBits = 15 + 32; // a gzip or zlib header, whichever it is
        // The bytes 0x78 0x9C pass the test: the low nibble is 8, and 0x789C = 30876 = 996 × 31.
        // They are read as a zlib stream with windowBits 15. Bytes that fail the test get -15,
        // zlib's raw deflate mode.
        if (m_coding == Coding::Deflate) {
            m_start += bytes;
            // Fewer than two bytes so far: they wait in m_start and the call reports Ok.
            if (m_start.size() < 2)
                return Status::Ok;
            const auto first = uchar(m_start.at(0));
            const auto second = uchar(m_start.at(1));
            const bool zlibHeader = (first & 0x0F) == 8 && (first * 256 + second) % 31 == 0;
            windowBits = zlibHeader ? 15 : -15;
        }
        m_inflater = std::make_unique<Inflater>();
        if (inflateInit2(&m_inflater->stream, windowBits) != Z_OK)
            return fail(Status::Malformed);
        m_inflater->ready = true;
    }
    // When bytes were held back, m_start already includes the current bytes as well, so it is fed
    // whole and emptied.
    const QByteArray input = m_start.isEmpty() ? bytes : std::exchange(m_start, {});

    z_stream &stream = m_inflater->stream;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
    stream.avail_in = uInt(input.size());
    char output[outputChunkBytes];
    do {
        stream.next_out = reinterpret_cast<Bytef *>(output);
        // Each pass offers a fresh 16 KiB of output, so append() never gets more than that at
        // once.
        stream.avail_out = sizeof output;
        const int result = inflate(&stream, Z_NO_FLUSH);
        // Z_BUF_ERROR only means no progress was possible with the buffers given; it is not
        // treated as damage.
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
            return fail(Status::Malformed);
        const Status appended = append(output, qint64(sizeof output - stream.avail_out));
        if (appended != Status::Ok)
            return appended;
        if (result == Z_STREAM_END) {
            m_streamEnded = true;
            // Input left after the stream's end is trailing data and fails, just as a later
            // write() does through m_streamEnded.
            if (stream.avail_in > 0)
                return fail(Status::Malformed);
            break;
        }
        // No progress and no input left: the rest of the stream has to come in a later write().
        if (result == Z_BUF_ERROR && stream.avail_in == 0)
            break;
    } while (stream.avail_in > 0 || stream.avail_out == 0);
    return Status::Ok;
}

FeedBodyDecoder::Status FeedBodyDecoder::finish()
{
    if (m_status != Status::Ok)
        return m_status;
    if (m_coding == Coding::Unsupported)
        return fail(Status::Unsupported);
    // A compressed body that never reached Z_STREAM_END was cut short. This includes an empty
    // body, and a one-byte deflate body still waiting in m_start.
    if (m_coding != Coding::Identity && !m_streamEnded)
        return fail(Status::Malformed);
    return Status::Ok;
}

} // namespace Quillmox
