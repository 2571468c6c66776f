/*
 * Makes compressed HTTP bodies for the update tests with zlib. compress deflates a whole buffer in
 * one finishing pass, in the form asked for. gzipBomb repeats one compressed mebibyte of zeros, so
 * a huge unpacked size takes little time to make.
 */
#include "Compression.h"

#include <zlib.h>

namespace Quillmox::Test {

namespace {

// Runs deflate over the input with the flush given, appending what it makes.
void deflateInto(z_stream &stream, const QByteArray &input, int flush, QByteArray &output)
{
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
    stream.avail_in = uInt(input.size());
    char chunk[16 * 1024];
    // A chunk filled to its last byte means deflate may have more output, so the loop ends only
    // when deflate leaves room; 40 KiB of output takes passes of 16, 16 and 8 KiB.
    do {
        stream.next_out = reinterpret_cast<Bytef *>(chunk);
        stream.avail_out = sizeof chunk;
        deflate(&stream, flush);
        output.append(chunk, int(sizeof chunk - stream.avail_out));
    } while (stream.avail_out == 0);
}

int windowBitsFor(Compression compression)
{
    // 15 is zlib's largest window; adding 16 asks for a gzip header and trailer, and a negative
    // value asks for raw deflate.
    switch (compression) {
    case Compression::Gzip:
        return 15 + 16;
    case Compression::Zlib:
        return 15;
    case Compression::BareDeflate:
        return -15;
    }
    return 15;
}

} // namespace

QByteArray compress(const QByteArray &bytes, Compression compression)
{
    z_stream stream {};
    deflateInit2(
        &stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBitsFor(compression), 8, Z_DEFAULT_STRATEGY);
    QByteArray output;
    deflateInto(stream, bytes, Z_FINISH, output);
    deflateEnd(&stream);
    return output;
}

QByteArray gzipBomb(int mebibytes)
{
    const QByteArray mebibyte(1024 * 1024, '\0');
    z_stream stream {};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray first;
    deflateInto(stream, mebibyte, Z_FULL_FLUSH, first);
    // After a full flush the compressor starts afresh, so the same input makes the same bytes.
    QByteArray block;
    deflateInto(stream, mebibyte, Z_FULL_FLUSH, block);
    QByteArray end;
    deflateInto(stream, QByteArray(), Z_FINISH, end);
    deflateEnd(&stream);

    QByteArray bomb = first;
    bomb.reserve(first.size() + block.size() * (mebibytes - 1) + end.size());
    for (int i = 1; i < mebibytes; ++i)
        bomb += block;
    bomb += end;
    return bomb;
}

} // namespace Quillmox::Test
