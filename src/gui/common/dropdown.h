#pragma once

class QComboBox;

namespace vgc {

// Lets the drop-down list of `box` open as wide as its longest entry (text width plus 8 pixels,
// plus the scroll bar when not every entry shows); the toolkit keeps it on the screen.
void WidenDropDown(QComboBox *box);

} // namespace vgc
