#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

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
// Tests take the address instead of the desktop opening it.
void SetShellOpener(std::function<void(const QUrl &)> opener);

// The help file chosen with the language, and the viewer call for a help context.
void SetHelpFile(const QString &path);
QString HelpFile();
// Opens the manual page of the context (in the chosen language when it has one) in the
// system's browser.
void ShowHelp(int context);
// The address ShowHelp opens; invalid when the manual is missing.
QUrl HelpAddress(int context);
// F1 anywhere in `window` opens the manual at the context `context()` gives at that moment.
void AddHelpKey(QWidget *window, std::function<int()> context);
// Tests take the address instead of a browser opening it.
void SetHelpOpener(std::function<void(const QUrl &)> opener);

} // namespace vgc
