#pragma once

// Readers that only take a file name get the fuzzer's bytes through one scratch file per process,
// kept in memory-backed /dev/shm where there is one.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <unistd.h>

namespace vgc::fuzz {

inline QString scratchFolder()
{
    static const QString folder = [] {
        const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        const QString f = QStringLiteral("%1/vgc-fuzz-%2").arg(base).arg(getpid());
        QDir().mkpath(f);
        return f;
    }();
    return folder;
}

inline QString scratchFile(const QByteArray &bytes, const QString &name)
{
    const QString path = scratchFolder() + u'/' + name;
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
    return path;
}

} // namespace vgc::fuzz
