#pragma once

#include "catalog/catalogfile.h"
#include "catalog/xmlcatalog.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QLockFile;

namespace vgc {

class GameList;

// How a catalog is written by CatalogDocument::Save.
struct CatalogSaveOptions
{
    // Empty: by the file name (".xml" XML, anything else binary).
    std::optional<CatalogFormat> format;
    XmlSaveOptions xml;
    // Off: the ".bak" made for this save is removed once the new file is in place.
    bool keepBackup = true;
    // Write over a source that was read with damage; without it such a save is refused, since it
    // would drop the part of the file that could not be read.
    bool force = false;
    ProgressFn progress;
};

// One catalog file as the window and every command see it: opened by content, saved atomically
// after the ".bak" rule, written under an advisory lock, and able to tell whether somebody else
// changed the file since it was read or written here.
class CatalogDocument
{
public:
    CatalogDocument();
    ~CatalogDocument();
    CatalogDocument(const CatalogDocument &) = delete;
    CatalogDocument &operator=(const CatalogDocument &) = delete;

    // How long a writer waits for another one to finish before giving up.
    static constexpr int DefaultLockWait = 10000;

    // Reads `fileName` into `list` (cleared first), telling the format by content. Throws
    // CatalogError; a damaged file is not an error: the games read are kept and damaged() says so.
    LoadResult Open(GameList &list, const QString &fileName, const ProgressFn &progress = {});

    // Writes `list` (sorted by number first) to `fileName`. The previous file is copied to its
    // BackupName before the new one replaces it, so a failed write leaves it under both names.
    // Takes the lock for the write unless Lock() already holds it. Throws CatalogError.
    void Save(GameList &list, const QString &fileName, const CatalogSaveOptions &options = {});

    // Forgets the file (a new, unnamed catalog) and releases the lock.
    void Close();

    // The file of the last Open or Save; empty before.
    const QString &fileName() const { return m_fileName; }
    // The last Open kept only part of the file (until a save replaces it).
    bool damaged() const { return !m_damage.isEmpty(); }
    const QString &damageWarning() const { return m_damage; }
    // Saving to `fileName` would replace the damaged file that was read.
    bool WouldReplaceDamagedSource(const QString &fileName) const;

    // For a read-change-write cycle: holds the catalog's lock until Unlock() or destruction. Waits
    // up to `waitMs` for another writer, then throws CatalogError naming it. Locks left behind by a
    // process that no longer runs are taken over.
    void Lock(const QString &fileName, int waitMs = DefaultLockWait);
    void Unlock();

    // Remember a digest of the content too, so that a file only touched (same bytes, new time)
    // does not count as changed. Costs one more read of the file per open and save.
    void setTrackContent(bool on) { m_trackContent = on; }
    // The file differs from what was last read or written here (missing counts as changed). False
    // before the first Open or Save.
    bool ChangedOnDisk() const;
    // Takes the file as it is on disk now as the known version (after the user chose to keep ours).
    void AcceptDiskVersion();

    // The file next to `name` that keeps the previous version: its extension replaced by ".bak";
    // a name that is only an extension (".qvr") or has none gets ".bak" added.
    static QString BackupName(const QString &name);
    // The lock file used beside `name`.
    static QString LockName(const QString &name);

private:
    struct Stamp
    {
        bool exists = false;
        qint64 size = -1;
        qint64 modifiedNs = 0;
        quint64 inode = 0;
        QByteArray digest;
    };
    Stamp stampOf(const QString &fileName, bool withDigest) const;
    static std::unique_ptr<QLockFile> acquireLock(const QString &fileName, int waitMs);
    void remember(const QString &fileName);

    QString m_fileName;
    QString m_damage;
    Stamp m_stamp;
    bool m_trackContent = false;
    std::unique_ptr<QLockFile> m_lock;
    QString m_lockedFile;
};

// Empty when `output` may be written; else why not: it is the catalog or its ".bak" (after
// following links, including hard links). Every command and window that writes an output other
// than the catalog itself asks this first.
QString CatalogOutputConflict(const QString &output, const QString &catalogFile);

// Reads a file that is to become a game's picture. The content decides: a text file named ".png"
// is refused, a JPEG named ".png" gets ".jpg". Returns false with `error` set.
bool ReadPictureFile(const QString &path, QByteArray &bytes, QString &extension, QString &error);

// Stores every linked picture (resolved against `folder`) inside its game. Links to missing files
// or to files that are no pictures are kept as links, with one line each in `skipped`. Returns how
// many were stored.
int StoreLinkedPictures(GameList &list, const QString &folder, QStringList *skipped = nullptr);

} // namespace vgc
