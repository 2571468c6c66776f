#pragma once

#include <QString>

namespace Quillmox {

/// Where a user's one running instance listens for second launches, and the lock that says
/// which process that is. Both live in a folder only that user can reach, and their names carry
/// the user's id, so no other user can talk to the instance or stand in for it.
class InstanceLocation {
public:
    /// The current user's location: $XDG_RUNTIME_DIR when it is a folder of the user's that
    /// nobody else can enter, else "quillmox-<uid>" in the temporary folder, made with mode 0700
    /// when missing. Invalid when neither is such a folder (then errorString() says why).
    static InstanceLocation forCurrentUser();
    /// The location in the given folder, which must be a private folder of the current user;
    /// invalid otherwise.
    static InstanceLocation inDirectory(const QString &directory);

    /// Whether the folder is the current user's and closed to everyone else (no symbolic link).
    static bool isPrivateDirectory(const QString &directory);

    bool isValid() const { return !m_directory.isEmpty(); }
    QString directory() const { return m_directory; }
    /// The local socket's full path, "<folder>/quillmox-<uid>.socket"; empty when invalid.
    QString serverName() const;
    /// The lock file's path, "<folder>/quillmox-<uid>.lock"; empty when invalid.
    QString lockPath() const;
    QString errorString() const { return m_errorString; }

private:
    QString fileName(const char *suffix) const;

    QString m_directory;
    QString m_errorString;
};

} // namespace Quillmox
