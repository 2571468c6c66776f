#include "DocumentFileWatcher.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

namespace Quillmox {

namespace {

QString directoryOf(const QString &path)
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
    m_paths.insert(path);
    const QString directory = directoryOf(path);
    if (m_directories[directory]++ == 0)
        m_watcher->addPath(directory);
    watchFile(path);
}

void DocumentFileWatcher::removePath(const QString &path)
{
    if (!m_paths.remove(path))
        return;
    m_pending.remove(path);
    if (m_watcher->files().contains(path))
        m_watcher->removePath(path);
    const QString directory = directoryOf(path);
    if (--m_directories[directory] <= 0) {
        m_directories.remove(directory);
        m_watcher->removePath(directory);
    }
}

QStringList DocumentFileWatcher::paths() const
{
    return QStringList(m_paths.cbegin(), m_paths.cend());
}

void DocumentFileWatcher::watchFile(const QString &path)
{
    // The watch follows the file the path named when it was set; after a rename over it or a
    // removal that is another file or none, so the path is watched afresh each time.
    if (m_watcher->files().contains(path))
        m_watcher->removePath(path);
    if (QFileInfo::exists(path))
        m_watcher->addPath(path);
}

void DocumentFileWatcher::noticeFileChange(const QString &path)
{
    if (m_paths.contains(path))
        schedule(path);
}

void DocumentFileWatcher::noticeDirectoryChange(const QString &directory)
{
    // Something in the folder changed: only the files that are not watched right now (they
    // vanished or were replaced) need a look; the others report their own changes.
    const QStringList watched = m_watcher->files();
    for (const QString &path : qAsConst(m_paths)) {
        if (directoryOf(path) == directory && !watched.contains(path) && QFileInfo::exists(path))
            schedule(path);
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
}

} // namespace Quillmox
