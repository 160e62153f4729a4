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

} // namespace vgc
