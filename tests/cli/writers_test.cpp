// velmaris-cli commands that write: two at once on one catalog, the loan history after a failed
// save, damaged catalogs, outputs that would hit the catalog, and the reasons given on a full disk
// or a full standard output.

#include "clirun.h"
#include "catalog/appinfo.h"
#include "catalog/binarycatalog.h"
#include "catalog/catalogdocument.h"
#include "catalog/catalogfile.h"
#include "catalog/game.h"
#include "catalog/gamelist.h"
#include "catalog/generator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "testfiles.h"

#include <csignal>
#include <functional>
#include <memory>
#include <sys/resource.h>

using namespace vgc;
using vgc::test::readAll;
using vgc::test::writeAll;

namespace {

// Each test gets a temporary directory with a 60-game catalog whose Borrower fields are all
// cleared, so any borrower found later was set by lend. one.csv holds one title for import.
class Writers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        catalog = path("games.qvr");
        GameList list;
        GenerateCatalog(list, 60, 7, false);
        for (const GamePtr &g : list)
            g->setText(Borrower, QString());
        SaveBinaryCatalog(list, catalog);
        // The number of the first game is the one every lend in these tests targets.
        first = list.GameAt(0).number();
        writeAll(path("one.csv"), "Rock Racing\n");
    }
    QString path(const char *name) const { return dir.filePath(QString::fromUtf8(name)); }
    static std::unique_ptr<GameList> load(const QString &file)
    {
        auto list = std::make_unique<GameList>();
        // The damaged-catalog test loads a truncated file through this and counts what was read.
        LoadCatalogFile(*list, file);
        return list;
    }
    static const Game *withNumber(const GameList &list, qint32 number)
    {
        for (const GamePtr &g : list)
            if (g->number() == number)
                return g.get();
        // Returns null when no game has that number.
        return nullptr;
    }
    QStringList importArgs() const
    {
        // Each CSV line becomes a new game with that line as its OriginalTitle.
        return {QStringLiteral("import"), QStringLiteral("csv"), path("one.csv"), catalog, QStringLiteral("--columns"), QStringLiteral("OriginalTitle")};
    }
    QStringList lendArgs(const QString &history = QString()) const
    {
        QStringList a{QStringLiteral("lend"), catalog, QString::number(first), QStringLiteral("--to"), QStringLiteral("Bob")};
        // An empty history means --no-history, so the loan is not written to any history file.
        a << (history.isEmpty() ? QStringList{QStringLiteral("--no-history")} : QStringList{QStringLiteral("--history"), history});
        return a;
    }

    QTemporaryDir dir;
    QString catalog;
    qint32 first = 0;
};

} // namespace

// Thirty rounds start import and lend on the same catalog at the same moment. Both must succeed,
// and the result must hold both changes: 60 + 1 imported = 61 games, and Borrower set to Bob.
TEST_F(Writers, ImportAndLendAtOnceLoseNoChange)
{
    const QByteArray fresh = readAll(catalog);
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        // Each round starts from the same bytes, so an earlier round's changes cannot hide a lost
        // one.
        writeAll(catalog, fresh);
        QProcess import, lend;
        import.start(QStringLiteral(VGC_CLI), importArgs());
        lend.start(QStringLiteral(VGC_CLI), lendArgs());
        ASSERT_TRUE(import.waitForFinished(60000) && lend.waitForFinished(60000));
        EXPECT_EQ(import.exitCode(), 0) << import.readAllStandardError().toStdString();
        EXPECT_EQ(lend.exitCode(), 0) << lend.readAllStandardError().toStdString();
        const std::unique_ptr<GameList> loaded = load(catalog);
        const GameList &after = *loaded;
        EXPECT_EQ(after.Count(), 61);
        ASSERT_TRUE(withNumber(after, first));
        EXPECT_EQ(withNumber(after, first)->text(Borrower), QStringLiteral("Bob"));
        // Stops at the first failing round rather than repeat the same failure 30 times.
        if (HasFailure())
            break;
    }
    // Once both writers are done, the lock file must be gone.
    EXPECT_FALSE(QFile::exists(CatalogDocument::LockName(catalog)));
}

TEST_F(Writers, SecondWriterNamesTheHolder)
{
    CatalogDocument holder;
    // This test process holds the lock, so lend must fail with exit 1 and name this process's id.
    holder.Lock(catalog);
    const CliRun r = runCli(lendArgs());
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("process %1").arg(QCoreApplication::applicationPid()))) << r.err.toStdString();
    // The refused lend must have left the game without a borrower.
    EXPECT_EQ(withNumber(*load(catalog), first)->text(Borrower), QString());
}

// The history lists a loan only when the catalog holding it was saved.
TEST_F(Writers, LoanHistoryFollowsTheSave)
{
    const QString history = path("history.csv");
    // The failing case runs first, so the history file is created only by the case that succeeds.
    for (const bool fits : {false, true}) {
        SCOPED_TRACE(fits);
        QFile::remove(history);
        // The modifier runs in the child after fork and before exec, so the limit and the ignored
        // signal apply to the CLI alone.
        const CliRun r = runCli(lendArgs(history), [fits](QProcess &p) {
            // Files may not grow past 4 KB: the catalog's save fails as on a full disk, the
            // history's header line still fits.
            p.setChildProcessModifier([fits] {
                std::signal(SIGXFSZ, SIG_IGN);
                rlimit limit{fits ? RLIM_INFINITY : 4096, fits ? RLIM_INFINITY : 4096};
                setrlimit(RLIMIT_FSIZE, &limit);
            });
        });
        EXPECT_EQ(r.code, fits ? 0 : 1) << r.err.toStdString();
        const QByteArray lines = readAll(history);
        EXPECT_EQ(lines.contains("Bob"), fits) << lines.toStdString();
        // The catalog gets Bob only when its save succeeded, matching the history check above.
        EXPECT_EQ(withNumber(*load(catalog), first)->text(Borrower), fits ? QStringLiteral("Bob") : QString());
        if (!fits) {
            EXPECT_TRUE(r.err.contains(QStringLiteral("File too large"))) << r.err.toStdString();
        }
    }
}

TEST_F(Writers, DamagedCatalogIsAWarningAndIsNotWrittenOverWithoutForce)
{
    {
        QFile f(catalog);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Keeps the first two thirds; the braces close the file before it is read back.
        f.resize(f.size() * 2 / 3);
    }
    const QByteArray damaged = readAll(catalog);
    const int readable = load(catalog)->Count();
    // Some games must still be readable, or the counts compared below would prove nothing.
    ASSERT_GT(readable, 0);
    const QString number = QString::number(first);
    const struct
    {
        QStringList args;
        bool writesOver;
    } cases[] = {
        {{QStringLiteral("list"), catalog}, false},
        {{QStringLiteral("info"), catalog}, false},
        {{QStringLiteral("convert"), catalog, path("rescued.qvr")}, false},
        {{QStringLiteral("convert"), catalog, catalog}, false},
        {{QStringLiteral("lend"), catalog, number, QStringLiteral("--to"), QStringLiteral("Ann"), QStringLiteral("--no-history")}, false},
        {importArgs(), false},
        {{QStringLiteral("convert"), catalog, catalog, QStringLiteral("--force")}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CliRun r = runCli(c.args);
        // Every command must warn that the catalog is damaged. Only convert with --force onto the
        // catalog itself may write: it keeps the damaged bytes as the backup and rewrites the
        // games it could read.
        EXPECT_TRUE(r.err.contains(QStringLiteral("damaged"))) << r.err.toStdString();
        if (c.writesOver) {
            EXPECT_EQ(r.code, 0) << r.err.toStdString();
            EXPECT_EQ(readAll(CatalogDocument::BackupName(catalog)), damaged);
            EXPECT_EQ(load(catalog)->Count(), readable);
        } else {
            EXPECT_EQ(r.code, 1) << r.err.toStdString();
            EXPECT_EQ(readAll(catalog), damaged);
        }
    }
    // convert to another file exits 1, yet it has written the games it could read there.
    EXPECT_EQ(load(path("rescued.qvr"))->Count(), readable);
}

// Each output path is the catalog, its backup, or a symbolic link to the catalog; every command
// must refuse it with a message naming the catalog.
TEST_F(Writers, OutputsThatAreTheCatalogAreRefused)
{
    const QByteArray before = readAll(catalog);
    const QString backup = CatalogDocument::BackupName(catalog);
    // Gives the backup known content, so writing over it would show.
    writeAll(backup, "the previous version");
    // On Unix, QFile::link makes a symbolic link, so link.csv resolves to the catalog.
    ASSERT_TRUE(QFile::link(catalog, path("link.csv")));
    const QStringList cases[] = {
        {QStringLiteral("export"), QStringLiteral("csv"), catalog, catalog},
        {QStringLiteral("export"), QStringLiteral("html"), catalog, catalog},
        {QStringLiteral("export"), QStringLiteral("sql"), catalog, catalog},
        {QStringLiteral("export"), QStringLiteral("xml"), catalog, catalog},
        {QStringLiteral("export"), QStringLiteral("csv"), catalog, backup},
        {QStringLiteral("export"), QStringLiteral("csv"), catalog, path("link.csv")},
        {QStringLiteral("print"), QStringLiteral("Game list"), catalog, catalog},
        {QStringLiteral("stats"), catalog, QStringLiteral("--category"), QStringLiteral("1"), QStringLiteral("--chart"), catalog},
        {QStringLiteral("stats"), catalog, QStringLiteral("--category"), QStringLiteral("1"), QStringLiteral("--chart"), backup},
    };
    for (const QStringList &args : cases) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        const CliRun r = runCli(args);
        EXPECT_NE(r.code, 0);
        EXPECT_TRUE(r.err.contains(QStringLiteral("catalog"))) << r.err.toStdString();
        EXPECT_EQ(readAll(catalog), before);
        EXPECT_EQ(readAll(backup), "the previous version");
    }
}

// A real full file system: a small tmpfs in a private mount namespace, filled up but for one
// page. Every command that writes names the system's reason. Skipped where that cannot be mounted.
TEST_F(Writers, FullDiskGivesTheSystemsReason)
{
    const QString mnt = path("mnt"), errors = path("stderr.txt");
    ASSERT_TRUE(QDir().mkpath(mnt));
    // $1 is the mount point and $2 the stderr file; the rest is the CLI and its arguments. avail
    // is in KB, so the fill leaves about 4 KB free. Exit 77 means the mount failed, and is skipped
    // below.
    const QString script = QStringLiteral(
        "m=\"$1\"; e=\"$2\"; shift 2\n"
        "mount -t tmpfs -o size=256k tmpfs \"$m\" || exit 77\n"
        "cp \"$CATALOG\" \"$m/games.qvr\" || exit 78\n"
        "avail=$(df -k --output=avail \"$m\" | tail -1)\n"
        "head -c $(( (avail - 4) * 1024 )) /dev/zero > \"$m/fill\" 2>/dev/null\n"
        "\"$@\" >/dev/null 2>\"$e\"; echo \"rc=$?\"\n");
    // lend and import change a catalog in place, so they work on the copy inside the full mount.
    const QString inMnt = mnt + QStringLiteral("/games.qvr");
    const QStringList cases[] = {
        {QStringLiteral("convert"), catalog, mnt + QStringLiteral("/out.qvr")},
        {QStringLiteral("convert"), catalog, mnt + QStringLiteral("/out.xml")},
        {QStringLiteral("export"), QStringLiteral("csv"), catalog, mnt + QStringLiteral("/out.csv")},
        {QStringLiteral("export"), QStringLiteral("html"), catalog, mnt + QStringLiteral("/out.html")},
        {QStringLiteral("export"), QStringLiteral("sql"), catalog, mnt + QStringLiteral("/out.sql")},
        {QStringLiteral("print"), QStringLiteral("Game list"), catalog, mnt + QStringLiteral("/out.pdf")},
        {QStringLiteral("stats"), catalog, QStringLiteral("--category"), QStringLiteral("1"), QStringLiteral("--chart"), mnt + QStringLiteral("/c.png")},
        {QStringLiteral("lend"), inMnt, QString::number(first), QStringLiteral("--to"), QStringLiteral("Bob"), QStringLiteral("--no-history")},
        {QStringLiteral("import"), QStringLiteral("csv"), path("one.csv"), inMnt, QStringLiteral("--columns"), QStringLiteral("OriginalTitle")},
        {QStringLiteral("generate"), QStringLiteral("500"), mnt + QStringLiteral("/g.qvr")},
    };
    for (const QStringList &args : cases) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        QFile::remove(errors);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The script copies the catalog from this variable into the mount.
        env.insert(QStringLiteral("CATALOG"), catalog);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("unshare"), QStringList{QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                                                       QStringLiteral("sh"), mnt, errors, QStringLiteral(VGC_CLI)}
                                               + args);
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() == 77 || p.exitCode() == 127)
            GTEST_SKIP() << "cannot mount a private tmpfs here";
        // Only the script's rc line reaches stdout, since the CLI's own stdout goes to /dev/null.
        EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), QStringLiteral("rc=1\n"));
        const QString err = QString::fromUtf8(readAll(errors));
        EXPECT_TRUE(err.contains(QStringLiteral("No space left on device"))) << err.toStdString();
        // The error text must come from the system, not a generic fallback message.
        EXPECT_FALSE(err.contains(QStringLiteral("Unknown error"))) << err.toStdString();
    }
}

// Writes to /dev/full fail with "No space left on device", so output the CLI cannot deliver must
// turn into exit 1.
TEST_F(Writers, LostStandardOutputIsAFailure)
{
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    for (const QStringList &args : {QStringList{QStringLiteral("list"), catalog}, QStringList{QStringLiteral("list"), catalog, QStringLiteral("--json")},
                                    QStringList{QStringLiteral("info"), catalog}}) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        const CliRun r = runCli(args, [](QProcess &p) { p.setStandardOutputFile(QStringLiteral("/dev/full")); });
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.contains(QStringLiteral("No space left on device"))) << r.err.toStdString();
    }
}
