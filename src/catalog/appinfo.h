#pragma once

#include <QString>

namespace vgc {

// The program's identity values, computed once.
QString ProgramPath();
// The folder holding default.xml, Languages/, Scripts/, Templates/ and Toolbars/, with a trailing
// separator. The preferences code may point it at the writable user folder.
QString ProgramFolder();
void SetProgramFolder(const QString &folder);
QString VersionFull(); // "major.minor.release.build"
QString Version();     // VersionFull without its last part
QString BuildDate();   // "yyyy-mm-dd"
QString ProgramName(); // "Velmaris Game Catalog"
// The reverse-DNS name the desktop entry, metainfo, icons and window share.
QString ApplicationId();
QString MaintainerMail();

} // namespace vgc
