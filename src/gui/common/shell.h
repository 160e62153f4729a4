#pragma once

#include <QString>

namespace vgc {

// Busy cursor: a stack shared by the whole program. Pair every BeginBusy with an EndBusy, best
// through BusyCursor so that failures pop it too.
void BeginBusy();
void EndBusy();

class BusyCursor
{
public:
    BusyCursor() { BeginBusy(); }
    ~BusyCursor() { EndBusy(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

// Opens a file, folder or address with the desktop's default handler. A relative path is taken
// from `folder`. Nothing is checked or reported.
void OpenWithShell(const QString &target, const QString &parameters = QString(), const QString &folder = QString());

// The help file chosen with the language, and the viewer call for a help context.
void SetHelpFile(const QString &path);
QString HelpFile();
void ShowHelp(int context);

} // namespace vgc
