#pragma once

// Which files a script may touch. Scripts are code from strangers: every file routine they are
// given asks here first, so the rule lives in one place. A path is resolved (symbolic links,
// "." and "..") before it is judged, and the routine then works on the resolved path, so
// neither a link nor ".." leads out of the allowed folders.

#include <QString>
#include <QStringList>

namespace vgc {

class PathGuard
{
public:
    enum class Access { Read, Write };
    enum class Verdict { Allow, Skip, Refuse };

    // Folders (with their subfolders) a script may use; relative paths resolve against the first.
    void setAllowedFolders(const QStringList &folders);
    // Files never reachable, whatever the folders: the catalog, its backup, the preferences.
    // Names beginning with a protected file's name and a dot (its lock, its temporary copy
    // while it is saved) are kept out too.
    void setProtectedFiles(const QStringList &files);
    // Any folder may be used (a preference); protected files stay out of reach.
    void setUnconfined(bool unconfined) { m_unconfined = unconfined; }
    // A dry run: writes are skipped (after the same check), reads go on.
    void setDryRun(bool dryRun) { m_dryRun = dryRun; }
    bool dryRun() const { return m_dryRun; }

    // Allow with `path` made the resolved one, Skip for a write in a dry run, or Refuse with a
    // message that names the path.
    Verdict check(Access access, QString &path, QString &message) const;

    // The path with its existing part resolved and the rest appended, or empty when the folder
    // it would be in does not exist or its last part is a link that leads nowhere.
    static QString resolve(const QString &path, const QString &base);

private:
    bool allowedFolder(const QString &resolved) const;
    bool protectedFile(const QString &resolved) const;

    QStringList m_folders; // resolved
    QStringList m_protected; // resolved where they exist, else absolute
    bool m_unconfined = false;
    bool m_dryRun = false;
};

} // namespace vgc
