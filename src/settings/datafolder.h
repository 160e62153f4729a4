#pragma once

#include <QString>

namespace vgc {

// The writable program folder: `installed` itself when the program may write there, else
// `userFolder`, which is filled once with a copy of the installed data (default.xml and the
// Languages, Scripts, Templates and Toolbars folders) when it does not exist yet. Returns the
// folder to use, with a trailing separator; `installed` when the user folder cannot be made.
QString ChooseWritableFolder(const QString &installed, const QString &userFolder, bool installedWritable);

// Start-up: points ProgramFolder at the writable folder ($XDG_DATA_HOME/velmaris/ when the
// folder of the executable is read-only).
void SetupProgramFolder();

} // namespace vgc
