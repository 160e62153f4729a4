// Saves under faults. A save that cannot finish (disk full, process killed) must leave the target
// as it was before or as the complete new file, never a mix, and say that it failed.

#include "catalog/appinfo.h"
#include "catalog/binarycatalog.h"
#include "catalog/catalogfile.h"
#include "catalog/generator.h"
#include "catalog/gamelist.h"
#include "catalog/xmlcatalog.h"
#include "scripting/scriptcache.h"
#include "settings/secretstore.h"
#include "settings/settings.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "testfiles.h"

#include <csignal>
#include <functional>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vgc;
using vgc::test::readAll;
using vgc::test::writeAll;

namespace {

// XML roots (catalogs, preferences) carry the time of the save; two saves of the same games differ there alone.
QByteArray withoutSaveTime(QByteArray bytes)
{
    // Only looks in the first 300 bytes, so a Date attribute further into the data is kept. at + 7
    // skips the seven characters of ` Date="`. For example, with at = 10 and the closing quote at
    // 18, it removes 18 + 1 − 10 = 9 characters.
    const qsizetype at = bytes.indexOf(" Date=\"");
    if (at >= 0 && at < 300)
        bytes.remove(at, bytes.indexOf('"', at + 7) + 1 - at);
    return bytes;
}

// Files may not grow beyond `bytes` while alive: writes past it fail as on a full disk.
class FileSizeLimit
{
public:
    // Lowers only the soft limit and keeps the hard one, so the destructor can raise it again.
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of killing the test
    // process.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the old limit and handler. The test scopes the object so the limit is lifted before
    // it reads files back.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

// Accepts `room` bytes, then fails every write as a full disk does.
class FullDevice : public QIODevice
{
public:
    // Opens itself at construction, so a writer can write to it at once.
    explicit FullDevice(qint64 room) : m_room(room) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    // Each write is all or nothing. With 100 bytes of room, a 150-byte write fails and uses up
    // nothing; a 50-byte write after it still succeeds and leaves 50 bytes.
    qint64 writeData(const char *, qint64 len) override
    {
        if (len > m_room) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        m_room -= len;
        return len;
    }

private:
    qint64 m_room;
};

// One kind of file the program writes over: save() writes version `which` (0 small, 1 large)
// and returns false on failure; a thrown CatalogError counts as a failure too.
struct SavedFile
{
    const char *name;
    const char *file;
    std::function<bool(const QString &path, int which)> save;
};

// Both lists are built on the first call and kept for the rest of the process. which must be 0 (3
// games) or 1 (2000 games).
GameList &catalog(int which)
{
    static GameList lists[2];
    static bool made = false;
    if (!made) {
        GenerateCatalog(lists[0], 3, 1, false);
        GenerateCatalog(lists[1], 2000, 2, false);
        made = true;
    }
    return lists[which];
}

bool savePrefs(const QString &path, int which)
{
    Settings s(std::make_unique<MemorySecretStore>());
    s.Load({QStringLiteral("/prefs"), path});
    // Version 1 writes a 200000-character value, far beyond the 16 KB limit used below; version 0
    // writes 10 characters.
    s.Options.Language.File = QString(which ? 200000 : 10, which ? u'b' : u'a');
    return s.Save();
}

bool saveScriptsIni(const QString &path, int which)
{
    IniCache ini(path);
    ini.setFileName(path);
    ini.setValue(QStringLiteral("amazon.ifs"), QStringLiteral("Title"), QString(which ? 200000 : 10, which ? u'b' : u'a'));
    return ini.save();
}

// The order matters: KilledSave picks preferences and scripts.ini as kFiles[2] and kFiles[3].
const SavedFile kFiles[] = {
    {"binary catalog", "c.qvr", [](const QString &p, int w) { SaveBinaryCatalog(catalog(w), p); return true; }},
    {"XML catalog", "c.xml", [](const QString &p, int w) { SaveXmlCatalog(catalog(w), p); return true; }},
    {"preferences", "prefs.xml", savePrefs},
    {"scripts.ini", "scripts.ini", saveScriptsIni},
};

// The catalog savers return true and report failure only by throwing CatalogError; this turns that
// into false, like the other savers.
bool trySave(const SavedFile &f, const QString &path, int which)
{
    try {
        return f.save(path, which);
    } catch (const CatalogError &) {
        return false;
    }
}

class SaveFaults : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SetProgramFolder(dir.path()); // no default.xml here: preferences start empty
    }
    void TearDown() override { SetProgramFolder(QString()); }
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    // Includes hidden files, so a temporary file with a leading dot is still seen. Sorting by name
    // lets two listings be compared directly.
    QStringList entries() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    QTemporaryDir dir;
};

// For each kind of file: a small save, then a large one under a 16 KB size limit. The large save
// must fail, leave the old bytes, and leave no new file in the directory.
TEST_F(SaveFaults, FullDiskKeepsTheOldFileAndReportsTheFailure)
{
    for (const SavedFile &f : kFiles) {
        SCOPED_TRACE(f.name);
        const QString target = path(f.file);
        ASSERT_TRUE(trySave(f, target, 0));
        const QByteArray before = readAll(target);
        const QStringList filesBefore = entries();
        bool saved = true;
        {
            // Inside its own braces, so the limit ends before the file is read back.
            FileSizeLimit limit(16 * 1024);
            saved = trySave(f, target, 1);
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(readAll(target), before);
        EXPECT_EQ(entries(), filesBefore) << "a temporary file was left behind";
        QFile::remove(target);
    }
}

TEST_F(SaveFaults, CatalogWritersReportAFullDevice)
{
    // Three amounts of room, from none at all to a larger one, so the failure hits at different
    // points of each writer.
    for (qint64 room : {0, 100, 70000}) {
        SCOPED_TRACE(room);
        FullDevice binary(room);
        EXPECT_THROW(SaveBinaryCatalog(catalog(1), binary), CatalogError);
        FullDevice xml(room);
        // The XML writer also takes the target path along with the device.
        EXPECT_THROW(SaveXmlCatalog(catalog(1), xml, path("c.xml")), CatalogError);
    }
}

// A real full file system: a small tmpfs in a private mount namespace, where the command-line
// convert must fail and leave the target as it was. Skipped where namespaces are not allowed.
TEST_F(SaveFaults, ConvertOntoAFullFileSystem)
{
    const QString big = path("big.qvr"), small = path("small.qvr");
    SaveBinaryCatalog(catalog(1), big);
    SaveBinaryCatalog(catalog(0), small);
    const QString mnt = path("mnt");
    ASSERT_TRUE(QDir().mkpath(mnt));
    // $1 is the mount point, $2 the big source, $3 the small file already in place, $4 the CLI.
    // Exit 77 means the mount failed. "same" is printed only if out.qvr still matches the small
    // file. ls lists what is left apart from out.bak.
    const QString script = QStringLiteral(
        "mount -t tmpfs -o size=64k tmpfs \"$1\" || exit 77\n"
        "cp \"$3\" \"$1/out.qvr\" || exit 78\n"
        "\"$4\" convert \"$2\" \"$1/out.qvr\" >/dev/null 2>&1; echo \"rc=$?\"\n"
        "cmp -s \"$3\" \"$1/out.qvr\" && echo same\n"
        "ls -A \"$1\" | grep -vx out.bak\n"); // the old file's copy is the backup rule at work
    QProcess p;
    // unshare -r maps the caller to root in a new user namespace and -m gives a private mount
    // namespace, so the tmpfs is seen only by this shell. "sh" becomes $0.
    p.start(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"),
                                        mnt, big, small, QStringLiteral(VGC_CLI)});
    // 127 is the shell's code for a command not found, e.g. no unshare on this system.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() == 77 || p.exitCode() == 127)
        GTEST_SKIP() << "cannot mount a private tmpfs here";
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    // Expects exit 1 from convert, the old content intact, and no file beside out.qvr but the
    // backup.
    EXPECT_EQ(out, QStringLiteral("rc=1\nsame\nout.qvr\n")) << out.toStdString() << p.readAllStandardError().toStdString();
}

// Kills a child at random points while it saves. The random seed is printed on failure.
class KilledSave : public SaveFaults
{
protected:
    std::mt19937 rng;
    unsigned seed = 0;
    void SetUp() override
    {
        SaveFaults::SetUp();
        // A new seed for each test. SCOPED_TRACE prints it with any failure, so the run can be
        // repeated.
        seed = std::random_device{}();
        rng.seed(seed);
    }
    int randomMicros(int upTo) { return std::uniform_int_distribution<int>(0, upTo)(rng); }
};

TEST_F(KilledSave, ConvertLeavesTheOldOrTheNewCatalog)
{
    SCOPED_TRACE(seed);
    const QString source = path("source.qvr");
    SaveBinaryCatalog(catalog(1), source);
    for (const char *name : {"out.qvr", "out.xml"}) {
        SCOPED_TRACE(name);
        const QString target = path(name);
        QProcess p;
        p.start(QStringLiteral(VGC_CLI), {QStringLiteral("convert"), source, target});
        QElapsedTimer timer;
        timer.start();
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        // The time of one whole convert in microseconds. Kills are drawn up to 20% beyond it, so
        // some land after the save has already finished.
        const int fullRun = int(timer.nsecsElapsed() / 1000);
        const QByteArray newBytes = withoutSaveTime(readAll(target));
        // The old file is made by converting a 3-game catalog, so it is already in the target's
        // format.
        SaveBinaryCatalog(catalog(0), path("old.qvr"));
        p.start(QStringLiteral(VGC_CLI), {QStringLiteral("convert"), path("old.qvr"), target});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QByteArray oldFile = readAll(target), oldBytes = withoutSaveTime(oldFile);
        // If old and new were the same, the check in the loop could not tell a torn file from
        // either one.
        ASSERT_NE(oldBytes, newBytes);

        int sawOld = 0, sawNew = 0;
        for (int i = 0; i < 25; ++i) {
            // Restores the old file before each run, so every kill interrupts a change from old to
            // new.
            writeAll(target, oldFile);
            p.start(QStringLiteral(VGC_CLI), {QStringLiteral("convert"), source, target});
            ASSERT_TRUE(p.waitForStarted());
            usleep(useconds_t(randomMicros(fullRun + fullRun / 5)));
            p.kill();
            p.waitForFinished(60000);
            const QByteArray now = withoutSaveTime(readAll(target));
            // Anything other than exactly the old or the new content, ignoring the save time, is a
            // torn save.
            ASSERT_TRUE(now == oldBytes || now == newBytes) << "run " << i << ": " << now.size() << " bytes";
            (now == oldBytes ? sawOld : sawNew)++;
        }
        // Records how often each outcome occurred in the test's XML report.
        RecordProperty(name, QStringLiteral("%1 old, %2 new").arg(sawOld).arg(sawNew).toStdString());
    }
}

TEST_F(KilledSave, PreferencesAndScriptsIniHoldOneWholeVersion)
{
    SCOPED_TRACE(seed);
    for (const SavedFile &f : {kFiles[2], kFiles[3]}) {
        SCOPED_TRACE(f.name);
        const QString target = path(f.file);
        ASSERT_TRUE(f.save(target, 1));
        const QByteArray large = withoutSaveTime(readAll(target));
        ASSERT_TRUE(f.save(target, 0));
        const QByteArray small = withoutSaveTime(readAll(target));
        for (int i = 0; i < 20; ++i) {
            // Flushes stdio buffers before fork, so the child cannot print the parent's pending
            // output a second time.
            fflush(nullptr);
            const pid_t child = fork();
            ASSERT_NE(child, -1);
            if (child == 0) {
                // The child saves forever, switching between large (n = 1) and small, until the
                // parent kills it mid-save.
                for (int n = 1;; n ^= 1)
                    f.save(target, n);
            }
            // Waits between 1 and 31 ms before the kill.
            usleep(useconds_t(1000 + randomMicros(30000)));
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            const QByteArray now = withoutSaveTime(readAll(target));
            ASSERT_TRUE(now == small || now == large) << "run " << i << ": " << now.size() << " bytes";
        }
    }
}

} // namespace
