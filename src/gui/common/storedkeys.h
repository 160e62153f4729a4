#pragma once

#include <QKeySequence>

namespace vgc {

// Shortcuts are stored as Windows virtual-key codes with Shift 0x2000, Ctrl 0x4000, Alt 0x8000,
// so preferences files written by older versions keep working.
QKeySequence shortcutFromStored(int stored);
// 0 for keys that have no stored form.
int shortcutToStored(const QKeySequence &sequence);

} // namespace vgc
