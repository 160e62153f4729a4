#pragma once

#include <QString>

#include <functional>

namespace vgc {

class Game;

// How a picture file is attached to a game.
enum PictureMethod : int { MethodStore = 1, MethodCopy = 2, MethodLinkRelative = 3, MethodLinkAbsolute = 4 };

struct PictureNamingOptions
{
    int naming = 0; // 0 the file's own name, 1 the game number, 2 the formatted title
    bool catalogPrefix = true;
};

// The answer to "delete the old linked file too?".
enum class OldFileAnswer { Yes, No, Cancel };
using OldFileQuestion = std::function<OldFileAnswer(const QString &oldFile)>;

struct PictureResult
{
    bool changed = false;
    QString error; // the cause, without the "Unable to use this picture" prefix
};

// The folder of a catalog file; empty for an unnamed catalog.
QString CatalogFolder(const QString &catalogFile);

// The file a linked picture refers to, resolved against the catalog folder. A relative name
// without a catalog folder resolves to nothing rather than to the process's current folder.
QString LinkedPicturePath(const Game &game, const QString &catalogFolder);

// Attaches `file` to `game` by `method`, handling the picture it replaces. Failures leave the game
// as it was, except that an old file the user agreed to delete stays deleted.
PictureResult ImportPicture(Game &game, const QString &file, int method, const QString &catalogFile,
                            const PictureNamingOptions &naming, const OldFileQuestion &askOldFile);

// Removes the game's picture; `deleteFile` removes a linked file as well.
void ClearPicture(Game &game, bool deleteFile, const QString &catalogFolder);

// Writes the picture (stored bytes or a copy of the linked file) to `target`.
PictureResult SavePictureAs(const Game &game, const QString &catalogFolder, const QString &target);

// The picture type name ("PNG", "GIF", "JPEG") for an extension, empty for others.
QString PictureTypeName(const QString &extension);

} // namespace vgc
