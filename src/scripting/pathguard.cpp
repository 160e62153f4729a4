/*
 * Decides whether a script may use a path, and gives back the path with links, "." and ".."
 * resolved so the caller works on that resolved path. The allowed folders and protected files are
 * stored in resolved form by their setters, which must run before check() can judge against them.
 * check() resolves the path against the first allowed folder, then tests it against the protected
 * files and the allowed folders as plain string prefixes. A write in a dry run passes the same
 * tests and is then answered with Skip.
 */
#include "scripting/pathguard.h"

#include <QDir>
#include <QFileInfo>

namespace vgc {

namespace {

// True when the path is the folder or lies below it. The '/' added before the prefix test keeps
// "/a/bc" out of folder "/a/b", and a folder that already ends in '/' (the root "/") is used as it
// is.
bool within(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder.endsWith(u'/') ? folder : folder + u'/');
}

} // namespace

QString PathGuard::resolve(const QString &path, const QString &base)
{
    // A NUL character would cut the name short for the file system, so such a path is refused like
    // an empty one.
    if (path.isEmpty() || path.contains(QChar(0)))
        return QString();
    const QString absolute = QDir::isAbsolutePath(path) ? path : base + u'/' + path;
    const QFileInfo whole(absolute);
    if (whole.exists())
        return whole.canonicalFilePath();
    // Not there (yet): its folder must exist, and the name must not be a link that leads
    // nowhere, which a write would follow out of the folder.
    QString trimmed = absolute;
    // Trailing slashes are dropped so that the last part is a name. At least one character is
    // kept, so "/" stays "/" and its empty name is refused below.
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    const QString name = trimmed.mid(slash + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    // A slash at index 0 ("/name") or no slash at all means the parent is the root. For example,
    // "/data/new.txt" with an existing "/data" gives the canonical "/data" plus "/new.txt".
    const QString folder = QFileInfo(slash <= 0 ? QStringLiteral("/") : trimmed.left(slash)).canonicalFilePath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return QString();
    // The root already ends in '/', so no second slash is added there.
    const QString resolved = folder == QLatin1String("/") ? QString(folder + name) : QString(folder + u'/' + name);
    if (QFileInfo(resolved).isSymLink())
        return QString();
    return resolved;
}

void PathGuard::setAllowedFolders(const QStringList &folders)
{
    m_folders.clear();
    for (const QString &f : folders) {
        // canonicalFilePath() is empty for a folder that does not exist, so such folders are
        // dropped. The order is kept, and the first folder becomes the base for relative paths.
        const QString resolved = QFileInfo(f).canonicalFilePath();
        if (!f.isEmpty() && !resolved.isEmpty())
            m_folders << resolved;
    }
}

void PathGuard::setProtectedFiles(const QStringList &files)
{
    m_protected.clear();
    for (const QString &f : files) {
        if (f.isEmpty())
            continue;
        const QFileInfo info(f);
        const QString resolved = info.canonicalFilePath();
        // A file that does not exist yet cannot be made canonical, so its cleaned absolute path is
        // kept instead, and it is still protected once it is created.
        m_protected << (resolved.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : resolved);
    }
}

bool PathGuard::allowedFolder(const QString &resolved) const
{
    if (m_unconfined)
        return true;
    for (const QString &f : m_folders)
        if (within(resolved, f))
            return true;
    return false;
}

bool PathGuard::protectedFile(const QString &resolved) const
{
    for (const QString &p : m_protected)
        if (resolved == p || resolved.startsWith(p + u'.'))
            return true;
    return false;
}

PathGuard::Verdict PathGuard::check(Access access, QString &path, QString &message) const
{
    // With no allowed folder, relative paths resolve against the root.
    const QString base = m_folders.value(0, QDir::rootPath());
    const QString resolved = resolve(path, base);
    // What cannot be resolved is "not allowed" unless it plainly lies in an allowed folder, so
    // the answer tells nothing about folders elsewhere.
    const QString absolute = QDir::cleanPath(QDir(base).filePath(path));
    // A path that cannot be resolved is called unknown when it is empty, when it names a link, or
    // when its cleaned absolute form lies outside every allowed folder. Only an unresolved path
    // inside an allowed folder gets the more telling "no such folder" answer. filePath() leaves an
    // absolute path unchanged.
    const bool unknown = resolved.isEmpty() && (path.isEmpty() || QFileInfo(QDir(base).filePath(path)).isSymLink() || !allowedFolder(absolute));
    if (resolved.isEmpty() && !unknown) {
        message = QStringLiteral("Cannot use \"%1\": no such folder").arg(path);
        return Verdict::Refuse;
    }
    if (unknown || protectedFile(resolved) || !allowedFolder(resolved)) {
        message = QStringLiteral("Access to \"%1\" is not allowed: scripts may only use the scripts folder, the picture folder "
                                 "and their temporary folder")
                      .arg(path);
        return Verdict::Refuse;
    }
    // The caller's path is replaced only on Allow or Skip, so a refused path is left as the script
    // gave it.
    path = resolved;
    return access == Access::Write && m_dryRun ? Verdict::Skip : Verdict::Allow;
}

} // namespace vgc
