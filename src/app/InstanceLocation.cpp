/*
 * Finds the folder that holds a user's instance socket and lock file, and accepts it only when
 * lstat shows a real directory owned by the current uid with no group or other permission bits.
 * forCurrentUser tries XDG_RUNTIME_DIR first, and otherwise creates quillmox-<uid> under the
 * temporary folder with mode 0700. Both routes pass through inDirectory, which stores either the
 * cleaned path or an error message. Both file names are built from the stored folder and the uid,
 * so an invalid location gives empty names.
 */
#include "InstanceLocation.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace Quillmox {

namespace {

QString userId()
{
    return QString::number(::getuid());
}

} // namespace

bool InstanceLocation::isPrivateDirectory(const QString &directory)
{
    if (directory.isEmpty())
        return false;
    struct stat info { };
    // lstat: a symbolic link planted by someone else must not lead us into their folder.
    if (::lstat(QFile::encodeName(directory).constData(), &info) != 0)
        return false;
    // Example: a folder of the current uid with mode 0700 passes; with 0750 it fails because a
    // group bit is set; a 0700 folder owned by another uid fails too.
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid()
        && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

InstanceLocation InstanceLocation::inDirectory(const QString &directory)
{
    InstanceLocation location;
    if (isPrivateDirectory(directory))
        location.m_directory = QDir::cleanPath(directory);
    else
        location.m_errorString
            = QStringLiteral("%1 is not a folder that only this user can reach").arg(directory);
    return location;
}

InstanceLocation InstanceLocation::forCurrentUser()
{
    const QString runtime = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    // An empty or relative value falls through to the temporary-folder fallback.
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && isPrivateDirectory(runtime))
        return inDirectory(runtime);

    const QString fallback = QDir::tempPath() + QStringLiteral("/quillmox-") + userId();
    // EEXIST is not treated as an error: an existing folder is accepted only if the ownership and
    // mode check in inDirectory passes.
    if (::mkdir(QFile::encodeName(fallback).constData(), S_IRWXU) != 0 && errno != EEXIST) {
        InstanceLocation location;
        location.m_errorString = QStringLiteral("cannot make %1: %2")
                                     .arg(fallback, QString::fromLocal8Bit(std::strerror(errno)));
        return location;
    }
    // A folder of that name made by someone else fails here, and the instance then runs alone.
    return inDirectory(fallback);
}

QString InstanceLocation::fileName(const char *suffix) const
{
    if (!isValid())
        return {};
    // Example: the folder /run/user/1000 for uid 1000 gives /run/user/1000/quillmox-1000.socket
    // and /run/user/1000/quillmox-1000.lock.
    return m_directory + QStringLiteral("/quillmox-") + userId() + QLatin1String(suffix);
}

QString InstanceLocation::serverName() const
{
    return fileName(".socket");
}

QString InstanceLocation::lockPath() const
{
    return fileName(".lock");
}

} // namespace Quillmox
