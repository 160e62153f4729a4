#pragma once

#include <QString>

#include <functional>
#include <stdexcept>

class QIODevice;

namespace vgc {

class GameList;

// A failed load or save of a catalog file. message() is the complete text to show the user, e.g.
// `Unable to load file "/home/a/games.qvr": Cannot identify file type from header`. A failed load
// leaves the target list cleared (properties as they were or partly read); a failed save leaves the
// previous file untouched.
class CatalogError : public std::runtime_error
{
public:
    explicit CatalogError(const QString &message);
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// What a successful load found besides the games.
struct LoadResult
{
    int version = 0;   // 10010 for our own catalogs (binary or XML), 35 / 33 for KFX 3.5 / 3.3
    int gamesRead = 0; // games appended to the list
    // Empty, or "N games read; the rest of the file is damaged" when the record area ended in
    // the middle of a record or held impossible lengths. The games read so far are kept; the
    // caller shows this as a warning, not as an error.
    QString warning;
};

// Progress of a long load or save: `done` out of `total` (units are the function's own: bytes for
// binary loads, games otherwise). May be empty. Called now and then, not for every game.
using ProgressFn = std::function<void(qint64 done, qint64 total)>;

enum class CatalogFormat { Binary, Xml };

// The program's rule for saving: ".xml" (any letter case) is XML, every other name binary.
CatalogFormat FormatForFileName(const QString &fileName);
// For reading: XML when the first non-blank byte (after a byte-order mark) is '<', else binary.
// Reads without consuming (peek); a device that cannot peek counts as binary.
CatalogFormat SniffCatalogFormat(QIODevice &device);

// Loads either format into `list` (cleared first), choosing by content (SniffCatalogFormat).
// Throws CatalogError. The XML reader accepts our own root only (not the movie catalog).
LoadResult LoadCatalogFile(GameList &list, const QString &fileName, const ProgressFn &progress = {});

// Saving under another folder: relative picture links made against `fromFolder` are rewritten to
// point at the same files from `toFolder`, relative when the two share more than the file-system
// root, absolute otherwise. Absolute links, stored pictures and names with a drive letter stay as
// they are; an empty or equal folder changes nothing. Returns how many links changed.
int RebasePictureLinks(GameList &list, const QString &fromFolder, const QString &toFolder);

// The " N games read; ..." warning text, for readers and their tests.
QString DamagedWarning(int gamesRead);

} // namespace vgc
