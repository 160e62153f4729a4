#pragma once

#include <QString>

namespace vgc {

// The preferences an import reads, with their defaults. The preferences code (or the wizard)
// fills one and hands it to the engine; nothing here reads the preferences file itself.
struct ImportOptions
{
    // Import
    bool allowDup = true;   // keep imported numbers that already exist
    bool autoAssign = true; // let the engine propose a field for each column
    int picImport = 0;      // picture method, see PictureMethod
    // An XML source that is not well-formed: false refuses it, true imports what comes before
    // the fault (with a warning naming its line). Only on the user's explicit request.
    bool partialXml = false;

    // Import/CSV
    QString delim = QStringLiteral("[tab]");
    QString quote;
    bool firstLineHeaders = false;
    QString linebreaks; // text that stands for a line break in long texts

    // Import/Query
    QString from;  // Access table
    QString where; // the user's own condition, without the keyword

    // A game the catalog holds already (the same Steam app id in its web address, or the same
    // title and platform): see DuplicateGames. The library imports skip them unless told otherwise.
    int duplicates = 0;

    // Steam library: the owned games through the Web API (key and SteamID64), the API's base
    // address, and the play time (and for other libraries their details) into the comments.
    bool steamOwned = false;
    QString steamApiKey; // a secret: never written to the preferences or a log
    QString steamId;
    QString steamApiBase;
    bool playTime = true;

    // Options/GameInfo
    bool firstAvailable = false; // number new games with the first free number
    int picNaming = 0;           // 0 original file name, 1 game number, 2 formatted title
    bool catalogPrefix = true;   // catalog name as prefix of new picture files

    // The current translation of the word "Picture" (column caption and CSV header).
    QString pictureWord = QStringLiteral("Picture");
};

enum DuplicateGames : int {
    DupAdd = 0,    // import it again as a new game
    DupSkip = 1,   // leave the catalog's game as it is
    DupUpdate = 2, // give the catalog's game the imported values that are not empty
};

enum PictureMethod : int {
    PicStore = 0,        // store into the catalog
    PicCopyLink = 1,     // copy to the catalog folder and link relatively
    PicCopyUnlessStored = 2,
    PicAbsoluteLink = 3,
    PicRelativeLink = 4,
};

} // namespace vgc
