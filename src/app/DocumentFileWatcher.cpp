#include "DocumentFileWatcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

#include <sys/stat.h>

namespace Quillmox {

namespace {

// As the system counts: links leading to links further than this are a loop.
constexpr int maximumLinkHops = 40;

// The folder itself when it exists, else the nearest one above it that does.
QString nearestExistingFolder(QString folder)
{
    while (!QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder)
            break;
        folder = parent;
    }
    return folder;
}

QString folderOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

} // namespace

DocumentFileWatcher::DocumentFileWatcher(QObject *parent)
    : QObject(parent), m_watcher(new QFileSystemWatcher(this)), m_settleTimer(new QTimer(this))
{
    m_settleTimer->setSingleShot(true);
    m_settleTimer->setInterval(settleMilliseconds);
    connect(m_settleTimer, &QTimer::timeout, this, &DocumentFileWatcher::reportSettled);
    connect(
        m_watcher, &QFileSystemWatcher::fileChanged, this, &DocumentFileWatcher::noticeFileChange);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this,
        &DocumentFileWatcher::noticeDirectoryChange);
}

DocumentFileWatcher::~DocumentFileWatcher() = default;

void DocumentFileWatcher::addPath(const QString &path)
{
    if (m_paths.contains(path))
        return;
    m_paths.insert(path, FileIdentity());
    watchFile(path);
    watchFolders();
}

void DocumentFileWatcher::removePath(const QString &path)
{
    if (!m_paths.remove(path))
        return;
    m_pending.remove(path);
    if (m_watcher->files().contains(path))
        m_watcher->removePath(path);
    watchFolders();
}

QStringList DocumentFileWatcher::paths() const
{
    return m_paths.keys();
}

DocumentFileWatcher::FileIdentity DocumentFileWatcher::identityOf(const QString &path)
{
    FileIdentity identity;
    struct stat info { };
    if (::stat(QFile::encodeName(path).constData(), &info) == 0) {
        identity.exists = true;
        identity.device = info.st_dev;
        identity.inode = info.st_ino;
    }
    return identity;
}

QStringList DocumentFileWatcher::foldersFor(const QString &path)
{
    // The path's folder shows the file being replaced, removed or made again. When the path is a
    // symbolic link, the folders of every link on the way and of the file at the end show the
    // same for those. Folders that are gone are stood in for by the nearest one that is left,
    // which shows them coming back.
    QStringList folders { nearestExistingFolder(folderOf(path)) };
    QString step = path;
    for (int hop = 0; hop < maximumLinkHops; ++hop) {
        const QFileInfo info(step);
        if (!info.isSymLink())
            break;
        step = QDir::cleanPath(info.symLinkTarget());
        const QString folder = nearestExistingFolder(folderOf(step));
        if (!folders.contains(folder))
            folders.append(folder);
    }
    return folders;
}

void DocumentFileWatcher::watchFolders()
{
    QSet<QString> wanted;
    for (auto it = m_paths.cbegin(); it != m_paths.cend(); ++it) {
        const QStringList folders = foldersFor(it.key());
        for (const QString &folder : folders)
            wanted.insert(folder);
    }
    // A folder that went is dropped from the watcher by itself; one made again under the same
    // name is another folder and is watched afresh.
    const QStringList watched = m_watcher->directories();
    for (const QString &folder : watched) {
        if (!wanted.contains(folder))
            m_watcher->removePath(folder);
    }
    for (const QString &folder : qAsConst(wanted)) {
        if (!watched.contains(folder))
            m_watcher->addPath(folder);
    }
}

void DocumentFileWatcher::watchFile(const QString &path)
{
    // The watch follows the file the path named when it was set; after a rename over it, a
    // removal or a link pointed elsewhere that is another file or none, so the path is watched
    // afresh each time.
    if (m_watcher->files().contains(path))
        m_watcher->removePath(path);
    const FileIdentity identity = identityOf(path);
    m_paths[path] = identity;
    if (identity.exists)
        m_watcher->addPath(path);
}

void DocumentFileWatcher::noticeFileChange(const QString &path)
{
    if (m_paths.contains(path))
        schedule(path);
}

void DocumentFileWatcher::noticeDirectoryChange()
{
    // Something changed in a watched folder: a file was made, removed or renamed, a link
    // pointed elsewhere, or the folder itself went or came back. Paths that lead to another file
    // than they did now, or to a file while none is watched, are looked at again; the folders to
    // watch follow what exists now.
    watchFolders();
    const QStringList watchedFiles = m_watcher->files();
    for (auto it = m_paths.cbegin(); it != m_paths.cend(); ++it) {
        const FileIdentity now = identityOf(it.key());
        if (now != it.value() || (now.exists && !watchedFiles.contains(it.key())))
            schedule(it.key());
    }
}

void DocumentFileWatcher::schedule(const QString &path)
{
    if (m_pending.isEmpty())
        m_firstPending.start();
    m_pending.insert(path);
    // Each change restarts the wait, but a file that never stops changing is still reported.
    const qint64 waited = m_firstPending.elapsed();
    if (!m_settleTimer->isActive() || waited + settleMilliseconds <= longestDelayMilliseconds)
        m_settleTimer->start(int(
            qMin<qint64>(settleMilliseconds, qMax<qint64>(0, longestDelayMilliseconds - waited))));
}

void DocumentFileWatcher::reportSettled()
{
    const QSet<QString> settled = std::exchange(m_pending, {});
    for (const QString &path : settled) {
        if (!m_paths.contains(path))
            continue;
        watchFile(path);
        emit fileChanged(path);
    }
    watchFolders();
}

} // namespace Quillmox
