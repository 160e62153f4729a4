/*
 * Decides where data, preferences and caches are read and written, keeping the chosen folders in
 * one static UserFolders that every accessor consults. SetupProgramFolder runs at start-up, picks
 * a portable or an installed layout and records it through SetUserFolders; until then, or when
 * portable, each accessor falls back to ProgramFolder(). Lookups try the user's data folder before
 * the shipped one, so a user's file at the same relative path wins. For an installed copy a
 * one-time migration removes user copies identical to shipped files and moves preferences to the
 * config folder, a note file marking it done.
 */
#include "settings/datafolder.h"

#include "catalog/appinfo.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <algorithm>

namespace vgc {

namespace {

UserFolders &userFolders()
{
    // A function-local static, so it starts with all folders empty, which the accessors read as a
    // portable copy.
    static UserFolders folders;
    return folders;
}

QString withSlash(const QString &f)
{
    // An empty folder stays empty rather than becoming "/".
    return f.isEmpty() || f.endsWith(u'/') ? f : f + u'/';
}

bool canWriteIn(const QString &folder)
{
    // The probe gets a unique name in place of the Xs and is removed when the QTemporaryFile goes
    // out of scope; only whether it could be opened counts.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral("write-test-XXXXXX")));
    return probe.open();
}

QString xdgFolder(QStandardPaths::StandardLocation kind)
{
    const QString base = QStandardPaths::writableLocation(kind);
    // An empty standard location gives an empty folder, which SetupProgramFolder treats as having
    // no user folder.
    return base.isEmpty() ? QString() : withSlash(QDir(base).filePath(QStringLiteral("velmaris")));
}

bool sameContent(const QString &a, const QString &b)
{
    QFile fa(a), fb(b);
    // Files that cannot be opened or differ in size count as different; otherwise both are read in
    // blocks of 65536 bytes and compared block by block.
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd()) {
        if (fa.read(1 << 16) != fb.read(1 << 16))
            return false;
    }
    return true;
}

// Moves `name` from the old folder into the new one unless the new one already has it.
void moveInto(const QString &from, const QString &to, const QString &name)
{
    const QString source = QDir(from).filePath(name);
    const QString target = QDir(to).filePath(name);
    // Nothing happens when the source is gone, the target already exists or its folder cannot be
    // made, so a file already in the new folder is never replaced.
    if (!QFileInfo::exists(source) || QFileInfo::exists(target) || !QDir().mkpath(to))
        return;
    // Rename first; when that fails the file is copied, and the original is removed only after a
    // successful copy.
    if (!QFile::rename(source, target) && QFile::copy(source, target))
        QFile::remove(source);
}

// The shipped data folders whose user copies the migration compares and then prunes.
const char *const kDataKinds[] = {"Languages", "Scripts", "Templates", "Toolbars"};

} // namespace

QString InstalledMarkerName()
{
    return QStringLiteral("velmaris.installed");
}

void SetUserFolders(const UserFolders &user)
{
    // Each folder gets a trailing slash, so callers append a relative path directly.
    userFolders() = {withSlash(user.data), withSlash(user.config), withSlash(user.cache)};
}

bool IsInstalledCopy()
{
    // A non-empty data folder alone marks an installed copy; config and cache fall back on their
    // own.
    return !userFolders().data.isEmpty();
}

QString UserDataFolder()
{
    return IsInstalledCopy() ? userFolders().data : ProgramFolder();
}

QString ConfigFolder()
{
    const QString &f = userFolders().config;
    return f.isEmpty() ? ProgramFolder() : f;
}

QString CacheFolder()
{
    const QString &f = userFolders().cache;
    return f.isEmpty() ? ProgramFolder() : f;
}

QString DataFilePath(const QString &relative)
{
    if (IsInstalledCopy()) {
        // relative is appended without a separator, relying on the trailing slash SetUserFolders
        // adds.
        const QString user = userFolders().data + relative;
        if (QFileInfo::exists(user))
            return user;
    }
    return ProgramFolder() + relative;
}

QStringList DataFolders(const QString &sub)
{
    QStringList folders;
    if (IsInstalledCopy())
        folders << withSlash(userFolders().data + sub);
    folders << withSlash(ProgramFolder() + sub);
    return folders;
}

QStringList ListDataFiles(const QString &sub, const QStringList &filters)
{
    QHash<QString, QString> byName; // the user's folder comes first and wins
    for (const QString &folder : DataFolders(sub)) {
        // Folders are read in DataFolders order, so a name already taken by the user's folder
        // keeps the user's path.
        const QFileInfoList files = QDir(folder).entryInfoList(filters, QDir::Files | QDir::Readable);
        for (const QFileInfo &fi : files)
            if (!byName.contains(fi.fileName()))
                byName.insert(fi.fileName(), fi.absoluteFilePath());
    }
    QStringList names = byName.keys();
    // Names are ordered case-insensitively, with an exact comparison breaking ties so "A.xml" and
    // "a.xml" always come out in the same order.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    QStringList paths;
    paths.reserve(names.size());
    for (const QString &n : names)
        paths << byName.value(n);
    return paths;
}

QString UserDataPath(const QString &relative)
{
    return UserDataFolder() + relative;
}

bool IsShippedPath(const QString &path)
{
    if (!IsInstalledCopy() || path.isEmpty())
        return false;
    // Both sides are canonical paths, so links and ".." cannot hide a shipped file; a folder that
    // does not exist has an empty canonical path and is not shipped. Comparing with a trailing
    // slash keeps "/opt/app2" from matching "/opt/app".
    const QString shipped = QFileInfo(ProgramFolder()).canonicalFilePath();
    QFileInfo fi(path);
    const QString dir = QFileInfo(fi.absolutePath()).canonicalFilePath();
    return !shipped.isEmpty() && !dir.isEmpty() && (dir == shipped || dir.startsWith(shipped + u'/'));
}

QStringList MigrateUserFolder(const QString &installed, const QString &userData, const QString &configFolder)
{
    QStringList kept;
    if (userData.isEmpty() || !QFileInfo(userData).isDir())
        return kept;
    const QDir user(userData);
    const QDir shipped(installed);
    // The move is skipped when the config folder is the data folder itself.
    for (const char *name : {"prefs.xml", "scripts.ini"})
        if (!configFolder.isEmpty() && QDir(configFolder).absolutePath() != user.absolutePath())
            moveInto(userData, configFolder, QString::fromLatin1(name));

    QStringList files{QStringLiteral("default.xml")};
    for (const char *kind : kDataKinds) {
        // Hidden files are included and subfolders walked, so every file under each data kind is
        // compared with the shipped file at the same relative path.
        QDirIterator it(user.filePath(QString::fromLatin1(kind)), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << user.relativeFilePath(it.next());
    }
    for (const QString &rel : files) {
        const QString mine = user.filePath(rel);
        const QString theirs = shipped.filePath(rel);
        if (!QFileInfo::exists(mine) || !QFileInfo::exists(theirs))
            continue; // the user's own file, or gone
        if (sameContent(mine, theirs))
            QFile::remove(mine);
        else
            kept << mine;
    }
    // Folders the copy left empty go too; the user's own files keep theirs.
    for (const char *kind : kDataKinds) {
        const QString root = user.filePath(QString::fromLatin1(kind));
        QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        QStringList dirs;
        while (it.hasNext())
            dirs << it.next();
        // Longest paths first puts each child before its parent; rmdir removes only empty folders,
        // so a folder still holding a user's file stays.
        std::sort(dirs.begin(), dirs.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
        for (const QString &d : dirs)
            QDir().rmdir(d);
        QDir().rmdir(root);
    }
    kept.sort();
    return kept;
}

QStringList SetupProgramFolder()
{
    const QString installed = ProgramFolder();
    if (installed.isEmpty())
        return {};
    // The marker makes a copy installed even when its folder is writable; without it, a writable
    // folder means portable.
    const bool packaged = QFileInfo::exists(installed + InstalledMarkerName());
    if (!packaged && canWriteIn(installed)) {
        SetUserFolders({});
        return {};
    }
    const UserFolders user{xdgFolder(QStandardPaths::GenericDataLocation), xdgFolder(QStandardPaths::GenericConfigLocation),
                           xdgFolder(QStandardPaths::GenericCacheLocation)};
    // Without a data location the copy runs as portable, reading and writing beside the program.
    if (user.data.isEmpty()) {
        SetUserFolders({});
        return {};
    }
    SetUserFolders(user);
    // Earlier versions copied every shipped file into the user's folder once; a note in that
    // folder says the copy was sorted out, so the changed files are reported once.
    const QString note = QDir(user.data).filePath(QStringLiteral(".migrated"));
    // The migration is skipped when the user folder does not exist yet or the note is already
    // there.
    if (!QFileInfo(user.data).isDir() || QFileInfo::exists(note))
        return {};
    const QStringList kept = MigrateUserFolder(installed, user.data, user.config);
    QFile mark(note);
    // The note holds the kept paths, one per line; if it cannot be written, the migration runs
    // again at the next start.
    if (mark.open(QIODevice::WriteOnly))
        mark.write(kept.join(u'\n').toUtf8());
    return kept;
}

} // namespace vgc
