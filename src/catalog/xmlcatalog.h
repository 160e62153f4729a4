#pragma once

// XML catalog files: <?xml version="1.0" encoding="<Encoding>"?> then
// <VelmarisZizeDidorov Format="10010" Version=".." Date=".."><Catalog><Properties Owner=".." .../>
// <Contents><Game Number=".." .../>...</Contents></Catalog></VelmarisZizeDidorov>.
//
// Each Game element carries one attribute per field (the field's attribute name, fixed-form value,
// empty values left out) and Picture. The root we write carries LiteralBars="True": "|" is a bar
// and line breaks are character references; in files without it (older ones, other programs')
// each "|" reads as CR LF. Dates are written "yyyy-mm-dd" and read in that
// form first, then in the user's short date format. Ratings are written with one decimal ("7.5")
// even when ratings are shown truncated, so an XML save loses nothing.

#include "catalog/catalogfile.h"

#include <QString>

class QIODevice;

namespace pugi {
class xml_node;
}

namespace vgc {

class Game;
class GameList;

inline constexpr int XmlCatalogFormat = 10010;
QString XmlCatalogRootName(); // "VelmarisZizeDidorov"

enum class XmlCatalogKind {
    Own,         // root VelmarisZizeDidorov, entries Game
    MovieCatalog // root OrvaneMovieCatalog, entries Movie (for the import)
};

// Loads an XML catalog into `list`: clears it, sets Encoding from the declaration (when there is
// one), reads the properties and appends one game (InitFields, then the attributes) per entry.
// Throws CatalogError: "Unable to load file \"%s\": Cannot identify file type from header" for
// another root, "...: No catalog found in this file" without Catalog, or the parser's message.
// A Catalog without Contents is an empty catalog. `progress` gets rising (done, total) pairs ending with (total, total): bytes or entries.
LoadResult LoadXmlCatalog(GameList &list, const QString &fileName, XmlCatalogKind kind = XmlCatalogKind::Own,
                          const ProgressFn &progress = {});
LoadResult LoadXmlCatalog(GameList &list, QIODevice &device, const QString &fileName,
                          XmlCatalogKind kind = XmlCatalogKind::Own, const ProgressFn &progress = {});

// For an import whose user asked to take what can be read: a document that is not well-formed
// gives the games before the fault, with a warning that names the fault's line. Other failures
// throw as LoadXmlCatalog does.
LoadResult LoadXmlCatalogPartly(GameList &list, const QString &fileName, XmlCatalogKind kind);

// What happens to pictures stored in the catalog when it is saved as XML (XML holds only links).
struct XmlSaveOptions
{
    // true: each stored picture is written as a file beside the catalog and the game links to it;
    // false: stored pictures are dropped. Linked pictures are kept as they are either way.
    bool extractPictures = false;
    // Extracted file names: the formatted title (preference PicImport/Naming = 2) or the number,
    // plus the stored extension; prefixed with "<catalog base name>_" when `catalogPrefix`
    // (preference PicImport/CatalogPrefix); made unique with "_" and a number.
    bool nameByTitle = false;
    bool catalogPrefix = true;
};

// Writes the catalog as XML in its Encoding (characters it cannot hold become character
// references) through QSaveFile. Only after the document is in place are the games changed:
// extracted pictures become links (PictureName = the file name, bytes released), dropped ones are
// cleared, so the catalog in memory matches the file. Throws CatalogError
// "Unable to save file \"%s\": <cause>" (picture files already written stay).
void SaveXmlCatalog(GameList &list, const QString &fileName, const XmlSaveOptions &options = {},
                    const ProgressFn &progress = {});
// The same into an open device; `fileName` gives the folder and base name for extracted pictures
// and the name in messages.
void SaveXmlCatalog(GameList &list, QIODevice &device, const QString &fileName,
                    const XmlSaveOptions &options = {}, const ProgressFn &progress = {});

// One game as attributes of `element` (also the preferences' default game and the XML export):
// the 31 fields in order and Picture = PictureName when the picture is linked (a stored picture
// writes no Picture; SaveXmlCatalog handles those). The element is marked LiteralBars, as the
// root of a catalog is. Throws CatalogError
// "TGame.SaveToXML : nil element" for an empty node.
void SaveGameToXml(pugi::xml_node element, const Game &game);
// Reads the attributes of `element` into `game`: each field keeps its value when its attribute is
// missing; PictureName := Picture (empty when missing); PictureData is not touched; "|" reads as
// CR LF unless the element is marked LiteralBars. Throws
// CatalogError "TGame.LoadFromXML : nil element" for an empty node.
void LoadGameFromXml(Game &game, pugi::xml_node element);

} // namespace vgc
