#include "HandOverMessage.h"

#include <QFile>

#include <algorithm>

namespace Quillmox {

namespace {

const QByteArray &header()
{
    static const QByteArray text = QByteArrayLiteral("quillmox-open 1\n");
    return text;
}

HandOverMessage::Status statusOfHeader(const QByteArray &bytes)
{
    const QByteArray &expected = header();
    if (bytes.size() < expected.size())
        return expected.startsWith(bytes) ? HandOverMessage::Status::Incomplete
                                          : HandOverMessage::Status::Rejected;
    return bytes.startsWith(expected) ? HandOverMessage::Status::Complete
                                      : HandOverMessage::Status::Rejected;
}

} // namespace

bool HandOverMessage::isAcceptablePath(const QString &path)
{
    // Only "/" makes a path absolute here: QDir would also take Qt's ":/" resource paths.
    if (!path.startsWith(QLatin1Char('/')))
        return false;
    for (const QChar c : path) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    // The path travels as the file system's bytes for it. A text that does not come back from
    // them unchanged (a lone surrogate, say) names no file and is not what it claims to be.
    const QByteArray name = QFile::encodeName(path);
    return name.size() <= maximumPathBytes && QFile::decodeName(name) == path;
}

QByteArray HandOverMessage::encode(const QStringList &paths)
{
    if (paths.size() > maximumPaths)
        return {};
    QByteArray message = header();
    for (const QString &path : paths) {
        if (!isAcceptablePath(path))
            return {};
        message += QFile::encodeName(path);
        message += '\n';
    }
    message += '\n';
    if (message.size() > maximumMessageBytes)
        return {};
    return message;
}

HandOverMessage HandOverMessage::decode(const QByteArray &bytes)
{
    HandOverMessage result;
    const auto reject = [&result] {
        result.m_status = Status::Rejected;
        result.m_paths.clear();
        return result;
    };
    if (bytes.size() > maximumMessageBytes)
        return reject();
    const Status headerStatus = statusOfHeader(bytes);
    if (headerStatus != Status::Complete) {
        result.m_status = headerStatus;
        return result;
    }

    int position = header().size();
    while (position < bytes.size()) {
        const int end = bytes.indexOf('\n', position);
        if (end < 0) {
            // An unfinished line may still become a path, unless it is too long for one already.
            if (bytes.size() - position > maximumPathBytes)
                return reject();
            result.m_status = Status::Incomplete;
            return result;
        }
        if (end == position) {
            if (end + 1 != bytes.size())
                return reject();
            result.m_status = Status::Complete;
            return result;
        }
        const QByteArray line = bytes.mid(position, end - position);
        // A NUL would end the name for the file system, and any control byte could split or
        // hide part of it: the whole message goes.
        const bool hasControlByte = std::any_of(line.cbegin(), line.cend(),
            [](char byte) { return uchar(byte) < 0x20 || uchar(byte) == 0x7F; });
        if (hasControlByte)
            return reject();
        const QString path = QFile::decodeName(line);
        if (QFile::encodeName(path) != line || !isAcceptablePath(path)
            || result.m_paths.size() >= maximumPaths)
            return reject();
        result.m_paths.append(path);
        position = end + 1;
    }
    result.m_status = Status::Incomplete;
    return result;
}

QByteArray HandOverMessage::acceptedReply()
{
    return QByteArrayLiteral("ok\n");
}

QByteArray HandOverMessage::rejectedReply()
{
    return QByteArrayLiteral("rejected\n");
}

} // namespace Quillmox
