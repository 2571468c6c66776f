#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace Quillmox {

/// The message a second launch sends to the running instance: a list of absolute file paths and
/// nothing else. On the wire it is the line "quillmox-open 1", one line per path holding the
/// path's bytes in the file system (QFile::encodeName: UTF-8 in a UTF-8 locale, and with the
/// FileNameCodec installed also for names that are not valid UTF-8), and an empty line; the
/// instance answers "ok" or "rejected" on a line of its own.
///
/// Anything that is not such a message is rejected as a whole, never partly acted on: a path must
/// be absolute, at most maximumPathBytes long and free of control characters and NUL (so it
/// cannot break the line format or be cut short), its bytes must decode to a text that encodes
/// back to them, and a message holds at most maximumPaths paths in at most maximumMessageBytes
/// bytes.
class HandOverMessage {
public:
    static constexpr int maximumPathBytes = 4095; ///< the system's path limit less its NUL
    static constexpr int maximumPaths = 1024;
    static constexpr int maximumMessageBytes = 1024 * 1024;

    enum class Status {
        Incomplete, ///< a valid beginning: more bytes are needed
        Complete, ///< a whole message; paths() holds its paths (none is allowed)
        Rejected, ///< not a message of ours
    };

    /// Whether the path may travel in a message: absolute, not too long, no control characters,
    /// and held by the file system under bytes that decode back to it.
    static bool isAcceptablePath(const QString &path);

    /// The message for the paths; empty when one of them is not acceptable or there are too many.
    static QByteArray encode(const QStringList &paths);

    /// Reads the bytes received so far. Bytes after a complete message reject it.
    static HandOverMessage decode(const QByteArray &bytes);

    static QByteArray acceptedReply();
    static QByteArray rejectedReply();

    Status status() const { return m_status; }
    QStringList paths() const { return m_paths; }

private:
    Status m_status = Status::Incomplete;
    QStringList m_paths;
};

} // namespace Quillmox
