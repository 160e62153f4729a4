#include "settings/datafolder.h"

#include "catalog/appinfo.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace vgc {

namespace {

bool copyFile(const QString &from, const QString &to)
{
    if (!QFile::copy(from, to))
        return false;
    // Installed data is often read-only; the user's copy must not be.
    QFile::setPermissions(to, QFile::permissions(to) | QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

bool copyTree(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    bool ok = true;
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    const QDir source(from);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = QDir(to).filePath(source.relativeFilePath(path));
        if (it.fileInfo().isDir()) {
            ok = QDir().mkpath(target) && ok;
        } else if (!QFileInfo::exists(target)) {
            ok = copyFile(path, target) && ok;
        }
    }
    return ok;
}

bool canWriteIn(const QString &folder)
{
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral("write-test-XXXXXX")));
    return probe.open();
}

} // namespace

QString ChooseWritableFolder(const QString &installed, const QString &userFolder, bool installedWritable)
{
    const auto withSlash = [](const QString &f) { return f.endsWith(u'/') ? f : f + u'/'; };
    if (installedWritable || userFolder.isEmpty())
        return withSlash(installed);
    if (!QFileInfo::exists(userFolder)) {
        if (!QDir().mkpath(userFolder))
            return withSlash(installed);
        const QDir src(installed);
        if (QFileInfo::exists(src.filePath(QStringLiteral("default.xml"))))
            copyFile(src.filePath(QStringLiteral("default.xml")), QDir(userFolder).filePath(QStringLiteral("default.xml")));
        for (const char *sub : {"Languages", "Scripts", "Templates", "Toolbars"}) {
            const QString name = QString::fromLatin1(sub);
            if (src.exists(name))
                copyTree(src.filePath(name), QDir(userFolder).filePath(name));
        }
    }
    return withSlash(userFolder);
}

void SetupProgramFolder()
{
    const QString installed = ProgramFolder();
    if (installed.isEmpty())
        return;
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString user = dataHome.isEmpty() ? QString() : QDir(dataHome).filePath(QStringLiteral("velmaris"));
    SetProgramFolder(ChooseWritableFolder(installed, user, canWriteIn(installed)));
}

} // namespace vgc
