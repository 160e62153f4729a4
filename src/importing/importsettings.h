#pragma once

#include "importing/importengine.h"

namespace vgc {

class Settings;

// The import's preferences (Import, Import/CSV, Import/Query and the numbering and picture
// naming choices under Options/GameInfo) as the engines and ImportInto read them.
ImportOptions ImportOptionsFromSettings(const Settings &settings);
// Writes back what the import wizard lets the user change (the Import keys).
void StoreImportOptions(Settings &settings, const ImportOptions &options);

// Import/LastFiles: the last source file of a format; empty when none is remembered or the
// file no longer exists.
QString LastImportFile(const Settings &settings, ImportFormat format);
void SetLastImportFile(Settings &settings, ImportFormat format, const QString &fileName);

// Import/CSV/Layouts: the column assignment (SaveFields) last imported from a source layout
// (ColumnLayoutKey), so that the next file of the same layout opens assigned. Empty when none.
QStringList RememberedLayoutFields(const Settings &settings, const QString &layoutKey);
void RememberLayoutFields(Settings &settings, const QString &layoutKey, const QStringList &fields);

// The keyring entry of the Steam Web API key.
QString SteamApiKeySecret();

} // namespace vgc
