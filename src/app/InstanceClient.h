#pragma once

#include <QString>
#include <QStringList>

namespace Quillmox {

/// The second launch's end of the hand-over channel (InstanceServer): it sends the files to the
/// running instance and waits for its answer. Blocking, so it runs before any application object
/// exists and the second process can exit at once.
class InstanceClient {
public:
    enum class Result {
        Delivered, ///< the running instance took the paths
        NoInstance, ///< nobody listened within the time given
        Rejected, ///< the instance refused the message, or the paths cannot be sent
        Failed, ///< the connection broke or the answer did not come in time
    };

    /// Sends the absolute paths (HandOverMessage) to the instance at serverName, trying to
    /// connect until timeoutMilliseconds have passed (the instance may be starting), then waiting
    /// as long again at most for its answer; more paths than one message holds go in several.
    /// A path that is not acceptable (HandOverMessage::isAcceptablePath) makes it Rejected
    /// without connecting. No paths at all is a message too: the instance comes to the front.
    static Result handOver(
        const QString &serverName, const QStringList &paths, int timeoutMilliseconds);
};

} // namespace Quillmox
