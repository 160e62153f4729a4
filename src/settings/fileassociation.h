#pragma once

#include <QString>

namespace vgc {

inline constexpr char CatalogMimeType[] = "application/x-velmaris-catalog";

struct AssociationResult
{
    bool ok = false;
    QString details; // what was done, or why it could not be
};

// Makes `program` the default for ".qvr" files of this user: the MIME type and a desktop entry go
// into $XDG_DATA_HOME (~/.local/share), then xdg-mime makes the entry the type's default. The
// tools are found on PATH and run without a shell.
AssociationResult RepairFileAssociation(const QString &program);

// The Exec value that starts `program` on one file, quoted as desktop entries require.
QString DesktopExecLine(const QString &program);

} // namespace vgc
