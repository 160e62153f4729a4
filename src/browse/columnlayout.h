#pragma once

#include <QString>

#include <vector>

namespace vgc {

// One header section of grid mode as stored in Main/ColumnSettings.
struct ColumnEntry
{
    int section = 0;
    int width = 0;
    bool visible = true;

    bool operator==(const ColumnEntry &) const = default;
};

// "i2:w40:vt,i4:w60:vf," for a visible section 2 of 40 pixels and a hidden section 4 of 60.
QString FormatColumnSettings(const std::vector<ColumnEntry> &entries);
// Entries in stored order; entries that do not read as "i<n>:w<n>:..." are skipped. A section
// is hidden when its entry ends in "vf," or "vf;".
std::vector<ColumnEntry> ParseColumnSettings(const QString &text);

} // namespace vgc
