#pragma once

// The working copy of the game a script changes, the review of its values and their
// application to the real game.

#include "catalog/game.h"
#include "scripting/scriptui.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <stdexcept>

namespace vgc {

// How fetched pictures are stored (Options/GameInfo/PicImport).
struct PictureStoreOptions
{
    int Method = 1;           // 2: a file next to the catalog; otherwise inside the catalog
    int Naming = 0;           // 1 number, 2 formatted title, else the address's file name
    bool CatalogPrefix = true;
};

// Writing a picture file failed; the run ends with this text.
struct PictureWriteError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The picture's extension from its first bytes: ".png", ".jpg", ".gif", ".webp"; empty when
// the bytes are none of these.
QString DetectPictureExtension(const QByteArray &bytes);

class ScriptResults
{
public:
    void PrepareRun(const QSet<int> &settable, bool pictureAllowed, const QString &catalogFileName);
    void BeginGame(Game &game);
    void SetField(int field, const QString &value);
    QString GetField(int field) const;
    // False (nothing changes) when pictures are not allowed or the bytes are no known picture.
    bool TakePicture(const QByteArray &bytes, const QString &address);
    ResultsAnswer Review(bool show, const QString &scriptTitle, ScriptUi *ui);
    // Writes the chosen values into `game`. With `writeFiles` false a picture that would go to
    // a file is named but not written. Throws PictureWriteError.
    void Apply(Game &game, bool allowClear, const PictureStoreOptions &pictures, bool writeFiles = true);
    // The file name a fetched picture gets beside the catalog.
    QString PictureFileName(const PictureStoreOptions &pictures) const;

    Game *CurrentGame = nullptr;
    Game WorkCopy;
    QSet<int> Settable;
    bool PictureAllowed = true;
    QSet<int> SetByScript;
    bool NewPicture = false;
    QString PictureAddress;
    QSet<int> Chosen;
    bool PictureChosen = false;
    bool RememberChoice = false;
    QString CatalogFileName;
    // Without it an empty value never reaches a field, so the review does not offer it.
    bool AllowClear = true;
};

} // namespace vgc
