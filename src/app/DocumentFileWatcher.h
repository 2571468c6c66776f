#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

class QFileSystemWatcher;
class QTimer;

namespace Quillmox {

/// Watches the files of the open documents and says, once a burst of changes has settled, which
/// of them may have new contents. It keeps watching a path across the ways editors save: writing
/// in place, writing a new file and renaming it over the old one, or removing the old file and
/// writing a new one later. A file that is gone is watched for through its folder, or through the
/// nearest folder above it that still exists when the folder went too, and reported again when it
/// comes back. A path that is a symbolic link is followed to its file: pointing the link at
/// another file, or replacing the link, reports the path, and the file it leads to is watched.
class DocumentFileWatcher : public QObject {
    Q_OBJECT

public:
    /// How long a burst of changes to a file may go on before it is reported.
    static constexpr int settleMilliseconds = 100;
    /// A file that keeps changing is reported at least this often all the same.
    static constexpr int longestDelayMilliseconds = 500;

    explicit DocumentFileWatcher(QObject *parent = nullptr);
    ~DocumentFileWatcher() override;

    /// Starts watching the file at the absolute path (whether or not it exists now).
    void addPath(const QString &path);
    /// Stops watching it; a change already noticed is not reported.
    void removePath(const QString &path);
    QStringList paths() const;

signals:
    /// The file at the path changed, was replaced, vanished or came back: read it again.
    void fileChanged(const QString &path);

private:
    /// Which file a path leads to: none, or its device and inode.
    struct FileIdentity {
        bool exists = false;
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const FileIdentity &other) const
        {
            return exists == other.exists && device == other.device && inode == other.inode;
        }
        bool operator!=(const FileIdentity &other) const { return !(*this == other); }
    };

    static FileIdentity identityOf(const QString &path);
    static QStringList foldersFor(const QString &path);
    void noticeFileChange(const QString &path);
    void noticeDirectoryChange();
    void watchFolders();
    void schedule(const QString &path);
    void reportSettled();
    void watchFile(const QString &path);

    QFileSystemWatcher *m_watcher;
    /// Each watched path and the file it led to when it was last reported.
    QHash<QString, FileIdentity> m_paths;
    QSet<QString> m_pending;
    QTimer *m_settleTimer;
    QElapsedTimer m_firstPending;
};

} // namespace Quillmox
