#pragma once

// velmaris-cli script run in a folder of the test's own (scripts, cache, preferences, a catalog of
// three games), served by the test's web server.

#include "catalog/binarycatalog.h"
#include "catalog/catalogfile.h"
#include "catalog/fields.h"
#include "catalog/gamelist.h"
#include "testserver.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace vgc::test {

inline const QByteArray kJpeg = QByteArray("\xFF\xD8\xFF\xE1\x00\x18" "Exif\x00\x00", 12) + QByteArray(64, 'j');

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

struct CliRun
{
    int code = -1;
    QByteArray out, err;
};

class CliScriptRun : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    TestServer server;
    QString workingFolder; // of the tool; the test's own when empty

    QString path(const QString &name) const { return dir.path() + u'/' + name; }

    void SetUp() override
    {
        QDir(dir.path()).mkdir(QStringLiteral("Scripts"));
        GameList list;
        const char *titles[] = {"Portal", "Myst", "Doom"};
        for (int i = 0; i < 3; ++i) {
            Game &g = list.AddNew();
            g.InitFields();
            g.setNumber(i + 1);
            g.SetFieldValue(OriginalTitle, QString::fromLatin1(titles[i]));
        }
        SaveBinaryCatalog(list, path(QStringLiteral("games.qvr")));
    }

    // Runs with the test's own preferences and cache, the remaining arguments as given.
    CliRun run(const QString &script, QStringList args, const QByteArray &input = QByteArray())
    {
        // The test server waits in this thread's event loop, so the tool runs while it is served.
        QProcess p;
        if (!workingFolder.isEmpty())
            p.setWorkingDirectory(workingFolder);
        args = QStringList{QStringLiteral("script"), QStringLiteral("run"), script, path(QStringLiteral("games.qvr")), QStringLiteral("--scripts"),
                           path(QStringLiteral("Scripts")), QStringLiteral("--cache"), path(QStringLiteral("scripts.ini")), QStringLiteral("--prefs"),
                           path(QStringLiteral("prefs.xml"))}
            + args;
        // No keyring: secrets a script keeps last for the tool's run.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VGC_CLI), args);
        p.write(input);
        p.closeWriteChannel();
        QEventLoop loop;
        QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        if (p.state() != QProcess::NotRunning)
            loop.exec();
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(), p.readAllStandardError()};
    }

    // A shipped script copied into the test's scripts folder, its API pointed at the test server
    // (the static "Server"); `ini` adds lines to its cache section.
    void installShipped(const QString &file, const QByteArray &ini = QByteArray())
    {
        QFile::remove(path(QStringLiteral("Scripts/") + file));
        ASSERT_TRUE(QFile::copy(QStringLiteral(VGC_SOURCE_DIR "/data/Scripts/") + file, path(QStringLiteral("Scripts/") + file)));
        writeFile(path(QStringLiteral("scripts.ini")), "[" + file.toUtf8() + "]\nStatic.Server=" + server.url(QString()).toUtf8() + "\n" + ini);
    }

    std::unique_ptr<GameList> load()
    {
        auto list = std::make_unique<GameList>();
        LoadCatalogFile(*list, path(QStringLiteral("games.qvr")));
        return list;
    }
};

} // namespace vgc::test
