#pragma once

#include <QString>

namespace Quillmox {

/// The lock the running instance holds for its whole life: an exclusive lock on a file, which
/// the system lets go of when the process ends in any way, so a crashed instance never leaves a
/// stale lock behind. It is tried once, when made, and never waits.
class InstanceLock {
public:
    enum class State {
        Locked, ///< this process holds the lock
        HeldElsewhere, ///< another process holds it: that one is the running instance
        Failed, ///< the lock file could not be opened or locked (errorString())
    };

    explicit InstanceLock(const QString &path);
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    State state() const { return m_state; }
    bool isLocked() const { return m_state == State::Locked; }
    QString errorString() const { return m_errorString; }

private:
    int m_fd = -1;
    State m_state = State::Failed;
    QString m_errorString;
};

} // namespace Quillmox
