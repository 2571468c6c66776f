#pragma once

#include <QByteArray>

namespace Quillmox::Test {

/// The three forms a compressed HTTP body comes in.
enum class Compression {
    Gzip, ///< Content-Encoding: gzip
    Zlib, ///< Content-Encoding: deflate, as the standard has it
    BareDeflate, ///< Content-Encoding: deflate, as some servers send it (no zlib header)
};

/// The bytes compressed in that form.
QByteArray compress(const QByteArray &bytes, Compression compression);

/// A gzip body of about a thousandth of its unpacked size, mebibytes MiB of zeros: the same
/// compressed block repeated, as no compressor would take the time to make it. Its trailer does
/// not match; nothing that honours a size limit ever gets that far.
QByteArray gzipBomb(int mebibytes);

} // namespace Quillmox::Test
