#pragma once

#include <QString>

namespace vgc {

class GameList;
struct LoadResult;
struct XmlSaveOptions;

// The file next to `name` that keeps the previous version: its extension replaced by ".bak".
QString BackupName(const QString &name);

// Loads by the extension: ".xml" (any case) with the XML reader, anything else with the binary
// reader, which tells the file by its header. Throws CatalogError.
LoadResult LoadCatalogByName(GameList &list, const QString &name);

// Saves with the ".bak" rule. The previous file is copied to the ".bak" name rather than moved,
// so a failed write leaves it in place under both names; with `keepBackup` off the ".bak" made
// here is removed after a successful write. `xml` selects the XML writer with its options.
// Throws CatalogError.
void SaveCatalogWithBackup(GameList &list, const QString &name, const XmlSaveOptions *xml, bool keepBackup);

} // namespace vgc
