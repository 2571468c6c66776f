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
/// writing a new one later. A file that is gone is watched for through its folder and reported
/// again when it comes back.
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
    void noticeFileChange(const QString &path);
    void noticeDirectoryChange(const QString &directory);
    void schedule(const QString &path);
    void reportSettled();
    void watchFile(const QString &path);

    QFileSystemWatcher *m_watcher;
    QSet<QString> m_paths;
    /// How many watched paths each watched folder holds.
    QHash<QString, int> m_directories;
    QSet<QString> m_pending;
    QTimer *m_settleTimer;
    QElapsedTimer m_firstPending;
};

} // namespace Quillmox
