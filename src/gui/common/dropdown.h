#pragma once

class QComboBox;
class QCoreApplication;

namespace vgc {

// Lets the drop-down list of `box` open as wide as its longest entry (text width plus 8 pixels,
// plus the scroll bar when not every entry shows); the toolkit keeps it on the screen.
void WidenDropDown(QComboBox *box);

// Widens every drop-down list of the program as it is about to open (a click or a key on its box).
void InstallDropDownWidening(QCoreApplication *app);

} // namespace vgc
