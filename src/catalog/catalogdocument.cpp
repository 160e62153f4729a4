/*
 * Tracks one catalog file on disk. Open loads it through LoadCatalogFile and records the damage
 * warning. Save refuses to overwrite a damaged source, takes a lock, copies the old file to its
 * backup name and then writes. Both Open and Save end in remember, which stores the name and a
 * stamp: size, modification time, inode and, when content tracking is on, a SHA-1 digest.
 * ChangedOnDisk compares a fresh stamp with that one. sameFile compares device and inode when both
 * paths can be stat'ed, and resolved paths otherwise.
 */
#include "catalog/catalogdocument.h"

#include "catalog/binarycatalog.h"
#include "catalog/fileutil.h"
#include "catalog/game.h"
#include "catalog/gamelist.h"
#include "catalog/logging.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace vgc {

namespace {

QString saveFailure(const QString &fileName, const QString &cause)
{
    return QStringLiteral("Unable to save file \"%1\": %2").arg(fileName, cause);
}

// The path a write to `path` lands on: symbolic links followed, even dangling ones, and the
// folder made canonical.
QString landingPath(const QString &path)
{
    QString p = QFileInfo(path).absoluteFilePath();
    // At most 40 links are followed in turn, so a loop of links ends instead of spinning forever.
    for (int hops = 0; hops < 40 && QFileInfo(p).isSymLink(); ++hops)
        p = QFileInfo(p).symLinkTarget();
    const QFileInfo info(p);
    // canonicalFilePath is empty when the folder does not exist; the cleaned path is then used as
    // it is.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? QDir::cleanPath(p) : QDir(folder).filePath(info.fileName());
}

bool sameFile(const QString &a, const QString &b)
{
    struct stat sa {}, sb {};
    // Device and inode catch hard links and different spellings of one file. When either path
    // cannot be stat'ed, for example because it does not exist yet, the resolved landing paths are
    // compared instead.
    if (::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return landingPath(a) == landingPath(b);
}

} // namespace

CatalogDocument::CatalogDocument() = default;
CatalogDocument::~CatalogDocument() = default;

QString CatalogDocument::BackupName(const QString &name)
{
    const QFileInfo info(name);
    const QString suffix = info.suffix();
    // "games.qvr" gives "games.bak"; ".qvr" and "games" give ".qvr.bak" and "games.bak"; "old.bak"
    // gives itself.
    if (suffix.isEmpty() || info.fileName() == u'.' + suffix)
        return name + QStringLiteral(".bak");
    return name.left(name.size() - suffix.size()) + QStringLiteral("bak");
}

QString CatalogDocument::LockName(const QString &name)
{
    // The lock sits beside the resolved target, so saving through a symbolic link and saving
    // through the real path use the same lock file.
    return landingPath(name) + QStringLiteral(".lock");
}

LoadResult CatalogDocument::Open(GameList &list, const QString &fileName, const ProgressFn &progress)
{
    LoadResult result;
    try {
        result = LoadCatalogFile(list, fileName, progress);
    } catch (const CatalogError &e) {
        qCInfo(lcCatalog).noquote() << QStringLiteral("cannot open %1: %2").arg(fileName, e.message());
        // Rethrows after logging; m_fileName and m_damage keep their earlier values because
        // remember is not reached.
        throw;
    }
    qCInfo(lcCatalog).noquote() << QStringLiteral("opened %1 (format %2, %3 games)").arg(fileName, QString::number(result.version), QString::number(list.Count()));
    if (!result.warning.isEmpty())
        qCInfo(lcCatalog).noquote() << QStringLiteral("damaged: %1: %2; the games before the damage were read").arg(fileName, result.warning);
    // An empty warning clears any damage left from an earlier open.
    m_damage = result.warning;
    remember(fileName);
    return result;
}

void CatalogDocument::Close()
{
    // With the name cleared, ChangedOnDisk reports false until the next Open or Save.
    Unlock();
    m_fileName.clear();
    m_damage.clear();
    m_stamp = Stamp();
}

bool CatalogDocument::WouldReplaceDamagedSource(const QString &fileName) const
{
    // Refuses only when the last open was damaged, the target exists and it is that same file; a
    // new name or a deleted file is allowed.
    return damaged() && QFileInfo::exists(fileName) && sameFile(fileName, m_fileName);
}

void CatalogDocument::Save(GameList &list, const QString &fileName, const CatalogSaveOptions &options)
{
    if (!options.force && WouldReplaceDamagedSource(fileName))
        throw CatalogError(saveFailure(fileName, QStringLiteral("it was damaged when it was read (%1); writing over it would lose the "
                                                                "rest of it, so save under another name")
                                                     .arg(m_damage)));
    // A lock taken here lives for this save alone; one from Lock() stays with its owner.
    std::unique_ptr<QLockFile> own;
    // A held lock covers this save only when it is for the same file. Otherwise a separate lock is
    // taken and released when `own` goes out of scope, also when a later step throws.
    if (!m_lock || !sameFile(m_lockedFile, fileName))
        own = acquireLock(fileName, DefaultLockWait);

    // Sorts the caller's list in place, so its order changes too.
    list.SortByField(Number);
    const QString backup = BackupName(fileName);
    bool madeBackup = false;
    // No backup is made when there is no old file or when the backup name is the file itself (a
    // ".bak" file). The old backup is removed first because QFile::copy does not overwrite an
    // existing file.
    if (QFileInfo::exists(fileName) && backup != fileName) {
        QFile::remove(backup);
        madeBackup = QFile::copy(fileName, backup);
        // A failed copy is only logged; the save goes on without a backup.
        if (!madeBackup)
            qCInfo(lcCatalog).noquote() << QStringLiteral("no backup: cannot copy %1 to %2").arg(fileName, backup);
    }
    // An explicit format wins over the file name's extension.
    const CatalogFormat format = options.format.value_or(FormatForFileName(fileName));
    if (format == CatalogFormat::Xml)
        SaveXmlCatalog(list, fileName, options.xml, options.progress);
    else
        SaveBinaryCatalog(list, fileName, options.progress);
    // Reached only when the write returned normally; if it threw, the backup stays.
    if (!options.keepBackup && madeBackup)
        QFile::remove(backup);
    qCInfo(lcCatalog).noquote() << QStringLiteral("saved %1 (%2, %3 games)%4")
                                      .arg(fileName, format == CatalogFormat::Xml ? QStringLiteral("XML") : QStringLiteral("binary"),
                                           QString::number(list.Count()),
                                           options.keepBackup && madeBackup ? QStringLiteral("; the previous file is kept as ") + backup : QString());
    // The new content replaces the damaged file, so the damage no longer applies; remember stamps
    // what was just written.
    m_damage.clear();
    remember(fileName);
}

std::unique_ptr<QLockFile> CatalogDocument::acquireLock(const QString &fileName, int waitMs)
{
    auto lock = std::make_unique<QLockFile>(LockName(fileName));
    // Age alone never makes a lock stale: a million games take a while to write. A holder that no
    // longer runs does.
    lock->setStaleLockTime(0);
    // errno is cleared so that a code left over from earlier calls is not reported as the cause.
    errno = 0;
    if (lock->tryLock(waitMs))
        return lock;
    const int code = errno;
    QString cause;
    qint64 pid = 0;
    QString host, app;
    // LockFailedError means another holder; its info, when readable, names the program, process
    // and host. Any other error is about creating the lock file itself and is reported with
    // errno's text.
    if (lock->error() == QLockFile::LockFailedError && lock->getLockInfo(&pid, &host, &app))
        cause = QStringLiteral("it is being written by %1 (process %2 on %3); try again when it has finished")
                    .arg(app.isEmpty() ? QStringLiteral("another program") : app)
                    .arg(pid)
                    .arg(host);
    else if (lock->error() == QLockFile::LockFailedError)
        cause = QStringLiteral("it is being written by another program; try again when it has finished");
    else
        cause = QStringLiteral("cannot create the lock file \"%1\": %2")
                    .arg(LockName(fileName), code != 0 ? QString::fromLocal8Bit(std::strerror(code)) : QStringLiteral("unknown cause"));
    qCInfo(lcCatalog).noquote() << QStringLiteral("not locked: %1: %2").arg(fileName, cause);
    throw CatalogError(saveFailure(fileName, cause));
}

void CatalogDocument::Lock(const QString &fileName, int waitMs)
{
    // The previous lock is dropped first, so Lock holds at most one file at a time.
    Unlock();
    m_lock = acquireLock(fileName, waitMs);
    // Save checks this name with sameFile to decide whether the held lock covers its target.
    m_lockedFile = fileName;
}

void CatalogDocument::Unlock()
{
    m_lock.reset();
    m_lockedFile.clear();
}

CatalogDocument::Stamp CatalogDocument::stampOf(const QString &fileName, bool withDigest) const
{
    Stamp s;
    struct stat st {};
    // A file that cannot be stat'ed gives exists false, which ChangedOnDisk treats as missing.
    if (::stat(QFile::encodeName(fileName).constData(), &st) != 0)
        return s;
    s.exists = true;
    s.size = st.st_size;
    // Nanoseconds since the epoch: 5 s and 250 ns give 5000000250.
    s.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.inode = st.st_ino;
    if (withDigest) {
        QFile file(fileName);
        QCryptographicHash hash(QCryptographicHash::Sha1);
        // The digest stays empty when the file cannot be opened or read.
        if (file.open(QIODevice::ReadOnly) && hash.addData(&file))
            s.digest = hash.result();
    }
    return s;
}

void CatalogDocument::remember(const QString &fileName)
{
    m_fileName = fileName;
    // Whether the stored stamp carries a digest depends on m_trackContent at this moment.
    m_stamp = stampOf(fileName, m_trackContent);
}

bool CatalogDocument::ChangedOnDisk() const
{
    if (m_fileName.isEmpty())
        return false;
    const Stamp now = stampOf(m_fileName, false);
    // A file that appeared or vanished counts as changed; missing both then and now counts as
    // unchanged.
    if (!now.exists || !m_stamp.exists)
        return now.exists != m_stamp.exists;
    if (now.size != m_stamp.size)
        return true;
    // Same size, time and inode count as unchanged without reading the file.
    if (now.modifiedNs == m_stamp.modifiedNs && now.inode == m_stamp.inode)
        return false;
    // Same size, new time: only the bytes can tell a rewrite from a touch.
    return !m_trackContent || stampOf(m_fileName, true).digest != m_stamp.digest;
}

void CatalogDocument::AcceptDiskVersion()
{
    if (!m_fileName.isEmpty())
        m_stamp = stampOf(m_fileName, m_trackContent);
}

QString CatalogOutputConflict(const QString &output, const QString &catalogFile)
{
    // An empty name on either side is no conflict.
    if (output.isEmpty() || catalogFile.isEmpty())
        return QString();
    if (sameFile(output, catalogFile))
        return QStringLiteral("\"%1\" is the catalog itself; choose another output file").arg(output);
    // The backup counts too, since the next Save removes and recopies it, which would lose
    // anything written there.
    if (sameFile(output, CatalogDocument::BackupName(catalogFile)))
        return QStringLiteral("\"%1\" is the catalog's backup; choose another output file").arg(output);
    return QString();
}

bool ReadPictureFile(const QString &path, QByteArray &bytes, QString &extension, QString &error)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        error = in.errorString();
        return false;
    }
    QByteArray read = in.readAll();
    // The picture type comes from the bytes' signature, not from the path's extension.
    const QString ext = PictureExtension(PictureSignature(read));
    if (ext.isEmpty()) {
        error = QStringLiteral("Unrecognized picture format");
        return false;
    }
    // The outputs are set only on success; on failure `bytes` and `extension` keep their values.
    bytes = std::move(read);
    extension = ext;
    return true;
}

int StoreLinkedPictures(GameList &list, const QString &folder, QStringList *skipped)
{
    int stored = 0;
    for (const GamePtr &g : list) {
        // Games that already hold picture bytes, or that have no link, are left alone.
        if (g->hasPictureData() || g->pictureName().isEmpty())
            continue;
        QByteArray bytes;
        QString ext, error;
        // On failure the game's number and the cause are listed, and the link stays as it was.
        if (!ReadPictureFile(ResolvePath(g->pictureName(), folder), bytes, ext, error)) {
            if (skipped)
                skipped->append(QStringLiteral("picture \"%1\" of game %2: %3; kept as a link").arg(g->pictureName()).arg(g->number()).arg(error));
            continue;
        }
        g->setPictureData(bytes);
        // After the bytes are stored, pictureName holds only the detected extension, not the old
        // path.
        g->setPictureName(ext);
        ++stored;
    }
    return stored;
}

} // namespace vgc
