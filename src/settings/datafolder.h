#pragma once

#include <QString>
#include <QStringList>

namespace vgc {

// Where the program's files live.
//
// ProgramFolder() holds the shipped data (default.xml, Languages/, Scripts/, Templates/,
// Toolbars/, Help/) and is only read. An unpacked copy (a build tree or an archive) whose folder is
// writable is portable: the user's files live beside the program. An installed copy (it carries the
// marker file InstalledMarkerName(), or its folder is read-only) never writes there: the user's own
// and changed data go to $XDG_DATA_HOME/velmaris/, preferences and scripts.ini to
// $XDG_CONFIG_HOME/velmaris/ and caches to $XDG_CACHE_HOME/velmaris/. A user's file wins over the
// shipped file of the same name, so an update reaches every file the user did not change.
//
// Until SetupProgramFolder() runs (in tests) every folder is ProgramFolder().

struct UserFolders
{
    QString data;   // the user's own and changed data files
    QString config; // prefs.xml, scripts.ini
    QString cache;
};

// The name of the file an install puts into the program folder.
QString InstalledMarkerName();

// Start-up: decides between a portable and an installed copy and, for an installed one, moves
// what an earlier version left in the user's folder (returned: one line per changed copy of a
// shipped file that stays in use, reported once).
QStringList SetupProgramFolder();

// The same decision for given folders; empty `user.data` means portable.
void SetUserFolders(const UserFolders &user);
bool IsInstalledCopy();

QString UserDataFolder(); // with a trailing separator
QString ConfigFolder();   // with a trailing separator
QString CacheFolder();    // with a trailing separator

// The user's file when it exists, else the shipped one (`relative` as "Templates/Cards.vgr").
QString DataFilePath(const QString &relative);
// The folders a kind of data is read from, the user's first (one folder in a portable copy).
QStringList DataFolders(const QString &sub);
// Full paths of the files of `sub` that match `filters`, one per name (the user's wins), sorted by
// name case-insensitively.
QStringList ListDataFiles(const QString &sub, const QStringList &filters);
// Where a changed copy of a shipped file (or a new one) is saved: the user's folder for `sub`.
QString UserDataPath(const QString &relative);
// True when `path` lies in the shipped data of an installed copy (and must not be written over).
bool IsShippedPath(const QString &path);

// Migration of a user folder made by a version that copied all shipped data there: copies
// identical to the shipped files are removed, changed ones stay (their paths are returned), and
// prefs.xml and scripts.ini move to `configFolder` when it has none.
QStringList MigrateUserFolder(const QString &installed, const QString &userData, const QString &configFolder);

} // namespace vgc
