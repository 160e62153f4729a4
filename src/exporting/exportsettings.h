#pragma once

#include "exporting/exportoptions.h"

namespace vgc {

class Settings;

// The export window's choices as kept in the preferences (groups Export and Options/Export).
// Reading drops the long-text fields from the advanced sort fields; templates are not loaded
// (the window opens LastTemplate and LastTemplate2 itself).
ExportOptions ExportOptionsFromSettings(const Settings &settings);
// Puts back what the window stores when it closes: the games to include, the sort, the copy
// boxes, the delimited-text, SQL and XML options, the pictures naming and ExportBoth.
void StoreExportOptions(Settings &settings, const ExportOptions &options);

} // namespace vgc
