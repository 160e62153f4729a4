// The one way in and out of a catalog file: backup rule, damaged sources, the writers' lock, the
// changed-on-disk check, outputs that would hit the catalog, and storing linked pictures.
#include "catalog/binarycatalog.h"
#include "catalog/catalogdocument.h"
#include "catalog/game.h"
#include "catalog/gamelist.h"
#include "catalog/generator.h"
#include "catalog/xmlcatalog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QLockFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "testfiles.h"

#include <sys/wait.h>
#include <unistd.h>

using namespace vgc;
using vgc::test::readAll;
using vgc::test::writeAll;

namespace {

// A binary catalog of `count` games cut to two thirds of its length.
QString damagedCatalog(const QTemporaryDir &dir, int count = 30)
{
    // Fills count generated games and saves them, then cuts the file to two thirds. For example, a
    // 3000-byte file keeps 2000 bytes, so the last records are lost and a load warns.
    const QString path = dir.filePath(QStringLiteral("damaged.qvr"));
    GameList list;
    GenerateCatalog(list, count, 3, false);
    SaveBinaryCatalog(list, path);
    QFile f(path);
    f.open(QIODevice::ReadWrite);
    f.resize(f.size() * 2 / 3);
    return path;
}

} // namespace

TEST(CatalogDocument, BackupNameRule)
{
    // The extension after the last dot of the file name becomes bak, and a name without one gets
    // .bak added. A dot in a folder name does not count as an extension.
    const struct
    {
        const char *name, *backup;
    } cases[] = {
        {"/x/games.qvr", "/x/games.bak"},
        {"/x/games.XML", "/x/games.bak"},
        {"/x/games", "/x/games.bak"},
        {"/x/.qvr", "/x/.qvr.bak"}, // only an extension: the name is kept whole
        {"/x/my.games.qvr", "/x/my.games.bak"},
        {"/x.d/games", "/x.d/games.bak"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CatalogDocument::BackupName(QString::fromUtf8(c.name)), QString::fromUtf8(c.backup)) << c.name;
}

TEST(CatalogDocument, SaveKeepsThePreviousFileAsBackupAndSortsByNumber)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("games.qvr"));
    const QString backup = CatalogDocument::BackupName(name);
    CatalogDocument doc;
    GameList list;
    list.AddNew().InitFields();
    list.GameAt(0).setNumber(2);
    doc.Save(list, name);
    // The first save had nothing to keep, but this second save keeps the first file's bytes as the
    // backup.
    EXPECT_FALSE(QFile::exists(backup)); // nothing to keep yet
    const QByteArray first = readAll(name);

    list.AddNew().InitFields();
    doc.Save(list, name);
    EXPECT_EQ(readAll(backup), first);
    // The game added second now comes first with number 0, ahead of the one numbered 2, so the
    // save sorted the list by number.
    EXPECT_EQ(list.GameAt(0).number(), 0);

    CatalogSaveOptions noBackup;
    noBackup.keepBackup = false;
    // With keepBackup off, the save leaves no backup behind and removes the one made before.
    doc.Save(list, name, noBackup);
    EXPECT_FALSE(QFile::exists(backup));
    EXPECT_FALSE(QFile::exists(CatalogDocument::LockName(name))); // the save's lock is gone with it

    // The format follows the name unless given.
    doc.Save(list, dir.filePath(QStringLiteral("games.xml")));
    EXPECT_TRUE(readAll(dir.filePath(QStringLiteral("games.xml"))).startsWith("<?xml"));
    CatalogSaveOptions asXml;
    asXml.format = CatalogFormat::Xml;
    // An explicit format overrides the .qvr name.
    doc.Save(list, name, asXml);
    EXPECT_TRUE(readAll(name).startsWith("<?xml"));
}

TEST(CatalogDocument, OpensByContentWhateverTheName)
{
    QTemporaryDir dir;
    GameList list;
    GenerateCatalog(list, 12, 5, false);
    const QString xmlAsQvr = dir.filePath(QStringLiteral("x.qvr")), binaryAsXml = dir.filePath(QStringLiteral("x.xml"));
    SaveXmlCatalog(list, xmlAsQvr);
    SaveBinaryCatalog(list, binaryAsXml);
    for (const QString &name : {xmlAsQvr, binaryAsXml}) {
        CatalogDocument doc;
        GameList read;
        // Each file is read by its content even though its name suggests the other format, and
        // neither is marked damaged.
        EXPECT_EQ(doc.Open(read, name).gamesRead, 12) << name.toStdString();
        EXPECT_FALSE(doc.damaged());
    }
}

TEST(CatalogDocument, DamagedSourceIsNotWrittenOverUnlessForced)
{
    QTemporaryDir dir;
    const QString path = damagedCatalog(dir);
    const QByteArray damaged = readAll(path);
    CatalogDocument doc;
    GameList list;
    // Opening the cut file marks the document damaged and keeps the load's warning.
    const LoadResult r = doc.Open(list, path);
    ASSERT_TRUE(doc.damaged());
    EXPECT_EQ(doc.damageWarning(), r.warning);
    const int read = list.Count();
    ASSERT_GT(read, 0);

    const QString link = dir.filePath(QStringLiteral("link.qvr"));
    // A symbolic link to the damaged file must be refused too, so the check looks through links to
    // the file itself.
    ASSERT_TRUE(QFile::link(path, link));
    for (const QString &target : {path, link}) {
        EXPECT_TRUE(doc.WouldReplaceDamagedSource(target));
        try {
            doc.Save(list, target);
            ADD_FAILURE() << "saved over the damaged file through " << target.toStdString();
        } catch (const CatalogError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("damaged"))) << e.message().toStdString();
        }
        // Each refused save leaves the damaged bytes as they were.
        EXPECT_EQ(readAll(path), damaged);
    }

    // Elsewhere is fine, and the damage stays remembered for the source.
    const QString rescue = dir.filePath(QStringLiteral("rescue.qvr"));
    doc.Save(list, rescue);
    EXPECT_FALSE(doc.damaged()); // the document is the rescued copy now

    CatalogDocument again;
    GameList list2;
    again.Open(list2, path);
    CatalogSaveOptions force;
    force.force = true;
    // force overrides the refusal. The damaged original goes to the backup, and the file is
    // rewritten with just the games that could be read.
    again.Save(list2, path, force);
    EXPECT_FALSE(again.damaged());
    EXPECT_EQ(readAll(CatalogDocument::BackupName(path)), damaged); // the damaged original is kept
    GameList reread;
    EXPECT_TRUE(LoadCatalogFile(reread, path).warning.isEmpty());
    EXPECT_EQ(reread.Count(), read);
}

TEST(CatalogDocument, SecondWriterFailsNamingTheHolderAndStaleLocksAreTakenOver)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("games.qvr"));
    GameList list;
    GenerateCatalog(list, 3, 1, false);
    CatalogDocument holder;
    // holder takes the writers' lock, and its own Save still goes through.
    holder.Lock(name);
    holder.Save(list, name); // its own lock does not stand in its way

    CatalogDocument other;
    try {
        // A second document fails while the lock is held. Its message names the holder's process
        // id and host, which here are this process and machine.
        other.Lock(name, 50);
        ADD_FAILURE() << "a second writer got in";
    } catch (const CatalogError &e) {
        EXPECT_TRUE(e.message().contains(QString::number(QCoreApplication::applicationPid()))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QSysInfo::machineHostName())) << e.message().toStdString();
    }
    holder.Unlock();
    // Once holder unlocks, the lock can be taken with no wait.
    other.Lock(name, 0);
    other.Unlock();

    // A writer that died holding the lock does not block the next one.
    const pid_t child = fork();
    if (child == 0) {
        QLockFile lock(CatalogDocument::LockName(name));
        lock.lock();
        _exit(0); // no destructor: the lock file stays behind
    }
    int status = 0;
    // Waiting for the child makes sure the lock file is written before the parent checks it.
    waitpid(child, &status, 0);
    ASSERT_TRUE(QFile::exists(CatalogDocument::LockName(name)));
    // The lock the exited child left is taken over instead of blocking.
    other.Lock(name, 100);
}

TEST(CatalogDocument, TellsAChangeOnDiskFromATouch)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("games.qvr"));
    GameList list;
    GenerateCatalog(list, 5, 2, false);
    SaveBinaryCatalog(list, name);

    CatalogDocument doc;
    // With content tracking on, a change is judged by the file's bytes, not by its time.
    doc.setTrackContent(true);
    EXPECT_FALSE(doc.ChangedOnDisk()); // nothing opened
    GameList mine;
    doc.Open(mine, name);
    EXPECT_FALSE(doc.ChangedOnDisk());

    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Moving the modification time a minute ahead keeps the bytes the same, so no change may
        // be reported.
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    }
    EXPECT_FALSE(doc.ChangedOnDisk()) << "same bytes, new time";

    // Another writer: same size, other bytes.
    GameList theirs;
    LoadCatalogFile(theirs, name);
    // Flipping one check mark keeps the size but changes the bytes, which is the case that must be
    // caught.
    theirs.GameAt(0).setChecked(!theirs.GameAt(0).checked());
    SaveBinaryCatalog(theirs, name);
    EXPECT_TRUE(doc.ChangedOnDisk());
    // AcceptDiskVersion takes the file now on disk as the new baseline.
    doc.AcceptDiskVersion();
    EXPECT_FALSE(doc.ChangedOnDisk());

    QFile::remove(name);
    // A removed file counts as changed, and the next Save makes the written file the baseline
    // again.
    EXPECT_TRUE(doc.ChangedOnDisk());
    doc.Save(mine, name);
    EXPECT_FALSE(doc.ChangedOnDisk());
}

TEST(CatalogDocument, OutputsThatWouldHitTheCatalogAreRefused)
{
    QTemporaryDir dir;
    const QString catalog = dir.filePath(QStringLiteral("games.qvr"));
    const QString backup = dir.filePath(QStringLiteral("games.bak"));
    writeAll(catalog, "catalog");
    writeAll(backup, "backup");
    QDir(dir.path()).mkdir(QStringLiteral("sub"));
    // to-catalog.csv is a symbolic link to the catalog, while dangling.csv points at a name that
    // does not exist.
    ASSERT_TRUE(QFile::link(catalog, dir.filePath(QStringLiteral("to-catalog.csv"))));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("games.qvr.none")), dir.filePath(QStringLiteral("dangling.csv"))));
    // hard.csv is a hard link, another name for the same file, which comparing paths alone would
    // miss.
    ASSERT_EQ(::link(QFile::encodeName(catalog).constData(), QFile::encodeName(dir.filePath(QStringLiteral("hard.csv"))).constData()), 0);
    QFile::remove(backup); // a backup that does not exist yet is still the backup
    ASSERT_TRUE(QFile::link(backup, dir.filePath(QStringLiteral("to-backup.csv"))));

    const struct
    {
        QString output;
        bool refused;
    } cases[] = {
        {catalog, true},
        {dir.filePath(QStringLiteral("sub/../games.qvr")), true},
        {dir.filePath(QStringLiteral("to-catalog.csv")), true},
        {dir.filePath(QStringLiteral("hard.csv")), true},
        {backup, true},
        {dir.filePath(QStringLiteral("to-backup.csv")), true},
        {dir.filePath(QStringLiteral("games.csv")), false},
        {dir.filePath(QStringLiteral("sub/games.qvr")), false},
        {dir.filePath(QStringLiteral("dangling.csv")), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(!CatalogOutputConflict(c.output, catalog).isEmpty(), c.refused) << c.output.toStdString();
    EXPECT_TRUE(CatalogOutputConflict(catalog, QString()).isEmpty()); // an unnamed catalog has no file to hit
}

TEST(CatalogDocument, StoringLinkedPicturesChecksTheContent)
{
    QTemporaryDir dir;
    // Three files named .png: one with PNG bytes, one with bytes of another picture type, and one
    // of plain text. A fourth link names no file at all.
    writeAll(dir.filePath(QStringLiteral("real.png")), QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(32, 'x'));
    writeAll(dir.filePath(QStringLiteral("jpeg.png")), QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(32, 'x'));
    writeAll(dir.filePath(QStringLiteral("notes.png")), "just some text\n");
    GameList list;
    GenerateCatalog(list, 4, 1, false);
    const char *links[] = {"real.png", "jpeg.png", "notes.png", "missing.png"};
    for (int i = 0; i < 4; ++i)
        list.GameAt(i).setPictureName(QString::fromUtf8(links[i]));
    QStringList skipped;
    // Two links are stored, each renamed to an extension. The text file and the missing file are
    // skipped and keep their link names.
    EXPECT_EQ(StoreLinkedPictures(list, dir.path(), &skipped), 2);
    EXPECT_EQ(list.GameAt(0).pictureName(), QStringLiteral(".png"));
    EXPECT_EQ(list.GameAt(1).pictureName(), QStringLiteral(".jpg")); // named by what it is
    EXPECT_FALSE(list.GameAt(2).hasPictureData());
    EXPECT_EQ(list.GameAt(2).pictureName(), QStringLiteral("notes.png"));
    EXPECT_EQ(list.GameAt(3).pictureName(), QStringLiteral("missing.png"));
    ASSERT_EQ(skipped.size(), 2);
    // Skipped entries come in list order, so the text file is reported first.
    EXPECT_TRUE(skipped[0].contains(QStringLiteral("notes.png")));
}
