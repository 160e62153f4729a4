#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

// velmaris-cli run as its own process: exit code (-1 when it did not end normally) and output.
struct CliRun
{
    int code = -1;
    QString out, err;
};

inline CliRun runCli(const QStringList &args, const std::function<void(QProcess &)> &setup = {})
{
    QProcess p;
    if (setup)
        setup(p);
    p.start(QStringLiteral(VGC_CLI), args);
    CliRun r;
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
