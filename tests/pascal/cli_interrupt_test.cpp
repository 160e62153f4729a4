// Ctrl+C on velmaris-cli while a script runs: a script error, not a dead or hanging process.

#include "catalog/binarycatalog.h"
#include "catalog/fields.h"
#include "catalog/gamelist.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

using namespace vgc;

namespace {

void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Starts the tool, waits until the script says it is running, sends SIGINT and collects the end.
struct Interrupted
{
    int code = -1;
    QString err;
};

Interrupted interruptWhenReady(const QStringList &args, QProcess::ProcessChannel readyOn, bool waitsForInput)
{
    QProcess p;
    p.setReadChannel(readyOn);
    p.start(QStringLiteral(VGC_CLI), args);
    // Standard input stays open and empty: a script waiting in ReadLn must return too.
    QByteArray seen;
    while (!seen.contains("ready") && p.waitForReadyRead(30000))
        seen += p.readAll();
    EXPECT_TRUE(seen.contains("ready")) << p.readAllStandardError().toStdString();
    // Sent once the tool waits for input, not just before it starts to.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(p.processId()));
    for (int i = 0; waitsForInput && i < 500 && stat.open(QIODevice::ReadOnly); ++i) {
        const QByteArray fields = stat.readAll();
        stat.close();
        if (fields.mid(fields.lastIndexOf(')') + 2, 1) != "R")
            break;
        QThread::msleep(10);
    }
    ::kill(pid_t(p.processId()), SIGINT);
    const bool ended = p.waitForFinished(30000);
    EXPECT_TRUE(ended) << "still running after Ctrl+C";
    if (!ended) {
        p.kill();
        p.waitForFinished();
    }
    Interrupted r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.err = QString::fromUtf8((readyOn == QProcess::StandardError ? seen : QByteArray()) + p.readAllStandardError());
    return r;
}

} // namespace

TEST(PascalCli, CtrlCEndsAProgramWithAScriptError)
{
    QTemporaryDir dir;
    // ReadLn flushes "ready" and waits; once it returns, a loop without a statement hook follows.
    const QString file = dir.path() + QStringLiteral("/endless.pas");
    writeFile(file, "var S: string;\nbegin\n  WriteLn('ready');\n  ReadLn(S); while True do ;\nend.\n");
    const Interrupted r = interruptWhenReady({QStringLiteral("pascal"), file}, QProcess::StandardOutput, true);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QLatin1String("Script error in \"MAIN\": Interrupted at line 4"))) << r.err.toStdString();
}

TEST(PascalCli, CtrlCEndsAScriptRunAndLeavesTheCatalogAsItWas)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("Scripts"));
    const QString catalog = dir.path() + QStringLiteral("/games.qvr");
    GameList list;
    Game &g = list.AddNew();
    g.InitFields();
    g.setNumber(1);
    g.SetFieldValue(OriginalTitle, QStringLiteral("Myst"));
    SaveBinaryCatalog(list, catalog);
    const QByteArray before = readFile(catalog);
    // The script changes the game first, so a save after the interruption would show.
    writeFile(dir.path() + QStringLiteral("/Scripts/endless.ifs"), "(*\n[Infos]\nTitle=Endless\nGetInfo=1\n*)\n"
                                                                   "begin\n  SetField(fieldOriginalTitle, 'Changed');\n"
                                                                   "  ShowMessage('ready');\n  while True do ;\nend.\n");
    const Interrupted r = interruptWhenReady({QStringLiteral("script"), QStringLiteral("run"), QStringLiteral("endless.ifs"), catalog,
                                              QStringLiteral("--scripts"), dir.path() + QStringLiteral("/Scripts"), QStringLiteral("--cache"),
                                              dir.path() + QStringLiteral("/scripts.ini"), QStringLiteral("--prefs"),
                                              dir.path() + QStringLiteral("/prefs.xml"), QStringLiteral("--yes")},
                                             QProcess::StandardError, false);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QLatin1String("Interrupted at line 9"))) << r.err.toStdString();
    EXPECT_EQ(readFile(catalog), before);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
