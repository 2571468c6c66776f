#include "HandOverMessage.h"

#include "MarkdownDocument.h"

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
    const QByteArray utf8 = path.toUtf8();
    // A lone surrogate would come back as U+FFFD: the path is not what it claims to be.
    return utf8.size() <= maximumPathBytes && QString::fromUtf8(utf8) == path;
}

QByteArray HandOverMessage::encode(const QStringList &paths)
{
    if (paths.size() > maximumPaths)
        return {};
    QByteArray message = header();
    for (const QString &path : paths) {
        if (!isAcceptablePath(path))
            return {};
        message += path.toUtf8();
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
        if (!isValidUtf8(line))
            return reject();
        const QString path = QString::fromUtf8(line);
        if (!isAcceptablePath(path) || result.m_paths.size() >= maximumPaths)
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
