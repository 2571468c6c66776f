#pragma once

#include <QFile>
#include <QList>
#include <QString>

#include <malloc.h>

namespace Quillmox::Bench {

/// The resident set (VmRSS) a /proc/<pid>/status file reports, in MB; 0 when it cannot be read.
inline double residentMegabytesFrom(const QString &statusFile)
{
    QFile status(statusFile);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

/// This process's resident memory in MB: what is held, not what the allocator keeps in reserve
/// from freed temporaries.
inline double residentMegabytes()
{
    malloc_trim(0);
    return residentMegabytesFrom(QStringLiteral("/proc/self/status"));
}

/// Another process's resident memory in MB.
inline double residentMegabytes(qint64 processId)
{
    return residentMegabytesFrom(QStringLiteral("/proc/%1/status").arg(processId));
}

} // namespace Quillmox::Bench
