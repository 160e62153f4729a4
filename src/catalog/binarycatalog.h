#pragma once

// Binary catalog files (".qvr"; KFX 3.3 and 3.5 are read too) and the single game record that is
// also the clipboard format.
//
// Layout: a 65-byte header text, the properties as strings, then game records back to back up to
// the end of the file. Integers are 32-bit little-endian; a string is an int32 length L and L bytes
// (L <= 0 is empty text). Strings are written as UTF-8 and read as UTF-8 when valid, else as
// Windows-1252 (older files). A length or picture size larger than the bytes left is damage, never
// an allocation.

#include "catalog/catalogfile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace vgc {

class Game;
class GameList;

inline constexpr int QvrFormatVersion = 10010;
inline constexpr int Kfx35FormatVersion = 35;
inline constexpr int Kfx33FormatVersion = 33;
inline constexpr int BinaryHeaderSize = 65;

// The header every save writes (QVR header A), exactly 65 bytes.
QByteArray QvrHeader();
// Format version of a header: the first 65 bytes of a file compared with the five known headers
// (three QVR spellings, KFX 3.5, KFX 3.3) over all 65 bytes; 0 when none is equal.
int BinaryVersionOfHeader(QByteArrayView first65);

// Reads a binary catalog from `device` (open for reading, positioned at the header) into `list`:
// clears the list, reads Owner, Mail, Site and Description (Encoding keeps its value), appends one
// game per record. `fileName` is used only in messages. Throws CatalogError with
// "Unable to load file \"%s\": Cannot identify file type from header" (or the cause) when the
// header or the properties cannot be read. A damaged record area is not an error: the games read
// so far stay and LoadResult::warning says so. `progress` gets (bytes read, bytes in the file).
LoadResult LoadBinaryCatalog(GameList &list, QIODevice &device, const QString &fileName,
                             const ProgressFn &progress = {});
LoadResult LoadBinaryCatalog(GameList &list, const QString &fileName, const ProgressFn &progress = {});

// Writes header A, the four properties and every game's record in list order. The device variant
// throws CatalogError with the device's error text on a write failure. The file variant writes
// through QSaveFile, so the old file stays in place unless the whole new one was written; its
// failures read "Unable to save file \"%s\": <cause>". It knows nothing of ".bak" (the caller's
// rule: move the old file to ".bak" first, then save). `progress` gets (games written, count).
void SaveBinaryCatalog(const GameList &list, QIODevice &device, const ProgressFn &progress = {});
void SaveBinaryCatalog(const GameList &list, const QString &fileName, const ProgressFn &progress = {});

// One QVR game record (Number, Date, Year, Disks, LocalPlayers, NetworkPlayers, Rating, Checked,
// 23 strings, PictureName, picture size and bytes), appended to `out`.
void AppendGameRecord(QByteArray &out, const Game &game);
// Reads one record from the start of `data` into `game` (every stored member is overwritten;
// PictureData is set when the size is above 0, else released). Returns the bytes used, or -1 when
// `data` ends inside the record; `game` is then partly filled and should be dropped.
qsizetype ReadGameRecord(Game &game, QByteArrayView data);
// The same for a KFX record of version 33 or 35 (CustomField3 stays empty).
qsizetype ReadKfxGameRecord(Game &game, QByteArrayView data);

// The clipboard: one QVR record. The block may hold bytes after the record; they are ignored.
inline constexpr char ClipboardFormatName[] = "QVR10";
inline constexpr char ClipboardMimeType[] = "application/x-qvr10";
QByteArray ToClipboardBlock(const Game &game);
bool FromClipboardBlock(Game &game, QByteArrayView block); // false when the block is too short

// For the catalog properties dialog: the header as text (at most 65 bytes, cut before the first
// CR LF or zero byte) and the file's size; size -1 and empty text when it cannot be read.
struct FileHeaderInfo
{
    QString text;
    qint64 size = -1;
};
FileHeaderInfo ReadFileHeader(const QString &fileName);

} // namespace vgc
