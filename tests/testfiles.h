#pragma once

// Whole-file reads and writes for tests that compare files before and after a command.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace vgc::test {

// The file's bytes, or "<missing>" when it cannot be read.
inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace vgc::test
