/*
 * Attaches picture files to games and keeps the files on disk in step. ImportPicture reads and
 * checks the new file first, then does one of three things: it stores the file's bytes in the
 * game, copies the file into the catalog folder, or links to it by a relative or absolute path.
 * Through the caller's callback it asks whether a replaced linked file should be deleted.
 * LinkedPicturePath turns a game's stored picture name into a file path against the catalog
 * folder, and ClearPicture and SavePictureAs use it to delete or copy that file.
 */
#include "browse/pictureimport.h"

#include "catalog/catalogdocument.h"
#include "catalog/fileutil.h"
#include "catalog/game.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vgc {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("PictureImport", text);
}

// True for a name with no folder part; both separators are checked because names may have been
// written with backslashes.
bool isBareName(const QString &name)
{
    return !name.contains(u'/') && !name.contains(u'\\');
}

// Compares resolved paths so two spellings of one file match; an empty canonical path, as for a
// missing file, never matches anything.
bool sameFile(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

} // namespace

QString CatalogFolder(const QString &catalogFile)
{
    return catalogFile.isEmpty() ? QString() : QFileInfo(catalogFile).absolutePath();
}

// Stored pictures keep only an extension in the name, which is why a game with picture data has no
// linked file.
QString LinkedPicturePath(const Game &game, const QString &catalogFolder)
{
    const QString &name = game.pictureName();
    if (name.isEmpty() || game.hasPictureData())
        return QString();
    QString path = name;
    // Backslashes become slashes first, so a name like "pics\a.png" is split into folder and file
    // before being made absolute or resolved against the folder.
    path.replace(u'\\', u'/');
    if (QDir::isAbsolutePath(path))
        return QDir::cleanPath(path);
    if (catalogFolder.isEmpty())
        return QString();
    return ResolvePath(path, catalogFolder);
}

QString PictureTypeName(const QString &extension)
{
    // The comparison keeps the dot: ".JPG" gives "JPEG", while "jpg" without a dot gives an empty
    // name.
    const QString e = extension.toLower();
    if (e == QLatin1String(".png"))
        return QStringLiteral("PNG");
    if (e == QLatin1String(".gif"))
        return QStringLiteral("GIF");
    if (e == QLatin1String(".jpg") || e == QLatin1String(".jpe") || e == QLatin1String(".jpeg"))
        return QStringLiteral("JPEG");
    return QString();
}

PictureResult ImportPicture(Game &game, const QString &file, int method, const QString &catalogFile,
                            const PictureNamingOptions &naming, const OldFileQuestion &askOldFile)
{
    PictureResult result;
    const QFileInfo source(file);
    // Read the new picture before anything is touched, so a failing read changes nothing.
    QByteArray bytes;
    QString ext;
    if (!ReadPictureFile(file, bytes, ext, result.error)) {
        result.error = tr(result.error.toUtf8().constData()); // the content check's text has a translation
        return result;
    }

    const QString folder = CatalogFolder(catalogFile);
    QString oldFile = LinkedPicturePath(game, folder);
    if (!oldFile.isEmpty() && (!QFileInfo::exists(oldFile) || sameFile(oldFile, file)))
        oldFile.clear(); // a missing file needs no care; the file being attached is never deleted
    // Only a linked file named without a folder part counts as lying in the catalog folder, and
    // its deletion is not asked about in link and store modes.
    const bool oldInFolder = !oldFile.isEmpty() && isBareName(game.pictureName());

    // Returns false when the user cancels; sets `deleteOld` for a "Yes".
    bool deleteOld = false;
    // `askEvenInFolder` is true only where the copy picks a fresh name; elsewhere a file in the
    // folder is deleted without asking. Without a callback the answer is No, so nothing is
    // deleted.
    auto decideOldFile = [&](bool askEvenInFolder) {
        if (oldFile.isEmpty())
            return true;
        if (oldInFolder && !askEvenInFolder) {
            deleteOld = true;
            return true;
        }
        const OldFileAnswer a = askOldFile ? askOldFile(oldFile) : OldFileAnswer::No;
        if (a == OldFileAnswer::Cancel)
            return false;
        deleteOld = a == OldFileAnswer::Yes;
        return true;
    };

    switch (method) {
    case MethodCopy: {
        if (folder.isEmpty()) {
            result.error = tr("The picture cannot be copied in the catalog folder until the catalog has a name; please save the catalog to a file and try again");
            return result;
        }
        QString name;
        if (oldInFolder) {
            name = QFileInfo(oldFile).fileName(); // the new picture replaces the old file under its name
        } else {
            // Example: naming 1 for game 42 with a .png source gives "42.png"; with catalogPrefix
            // and catalog "games.vgc" it becomes "games_42.png".
            if (naming.naming == 1)
                name = QString::number(game.number()) + ext;
            else if (naming.naming == 2)
                name = ValidFileName(game.GetFieldValue(vgc::FormattedTitle, false)) + ext;
            else
                name = source.completeBaseName() + ext;
            if (naming.catalogPrefix)
                name = QFileInfo(catalogFile).completeBaseName() + u'_' + name;
            // Asked before any file is written, so a cancel leaves the folder and the game
            // untouched.
            if (!decideOldFile(true))
                return result;
            // UniqueFileName works on the full path, but only the file name is kept, so the stored
            // name stays bare.
            name = QFileInfo(UniqueFileName(QDir(folder).filePath(name), QStringLiteral("_"))).fileName();
        }
        const QString target = QDir(folder).filePath(name);
        // Copying a file onto itself is skipped; an existing target is removed first because
        // QFile::copy does not overwrite.
        if (!sameFile(file, target)) {
            QFile::remove(target);
            QFile src(file);
            if (!src.copy(target)) {
                result.error = src.errorString();
                return result;
            }
        }
        // The old file goes only once the new one is in place.
        if (deleteOld)
            QFile::remove(oldFile);
        game.setPictureName(name);
        game.clearPictureData();
        break;
    }
    case MethodLinkRelative:
    case MethodLinkAbsolute: {
        if (!decideOldFile(false))
            return result;
        if (deleteOld)
            QFile::remove(oldFile);
        const QString absolute = source.absoluteFilePath();
        // A relative link needs a catalog folder, so an unnamed catalog stores the absolute path.
        // Example: folder /c and file /c/p/a.png store "p/a.png".
        game.setPictureName(method == MethodLinkRelative && !folder.isEmpty() ? QDir(folder).relativeFilePath(absolute) : absolute);
        game.clearPictureData();
        break;
    }
    default: {
        if (!decideOldFile(false))
            return result;
        if (deleteOld)
            QFile::remove(oldFile);
        // In store mode the name field holds only the extension, such as ".png", next to the
        // bytes.
        game.setPictureName(ext);
        game.setPictureData(bytes);
        break;
    }
    }
    // Reached only by the three successful branches; a cancel returns with changed false and an
    // empty error.
    result.changed = true;
    return result;
}

void ClearPicture(Game &game, bool deleteFile, const QString &catalogFolder)
{
    if (deleteFile) {
        const QString path = LinkedPicturePath(game, catalogFolder);
        if (!path.isEmpty())
            QFile::remove(path);
    }
    game.setPictureName(QString());
    game.clearPictureData();
}

PictureResult SavePictureAs(const Game &game, const QString &catalogFolder, const QString &target)
{
    PictureResult result;
    // Stored bytes are written directly; a short write counts as a failure and reports the
    // device's error.
    if (game.hasPictureData()) {
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly) || out.write(game.pictureData()) != game.pictureData().size()) {
            result.error = out.errorString();
            return result;
        }
    } else {
        const QString path = LinkedPicturePath(game, catalogFolder);
        // With no linked file, or a target that is the linked file itself, nothing is copied and
        // no error is set.
        if (path.isEmpty() || sameFile(path, target))
            return result;
        QFile::remove(target);
        QFile src(path);
        if (!src.copy(target)) {
            result.error = src.errorString();
            return result;
        }
    }
    result.changed = true;
    return result;
}

} // namespace vgc
