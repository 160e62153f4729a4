#pragma once

// What the program tells when asked (--log CATEGORY, or QT_LOGGING_RULES="vgc.CATEGORY=true"):
// the steps behind a problem a user reports. Off unless switched on; messages go to standard
// error. Use qCInfo for what a user needs to know, qCDebug for detail.

#include <QLoggingCategory>
#include <QStringList>

namespace vgc {

Q_DECLARE_LOGGING_CATEGORY(lcCatalog)  // catalogs opened and saved, damaged files, backups, locks
Q_DECLARE_LOGGING_CATEGORY(lcImport)   // import sources, columns and rows taken
Q_DECLARE_LOGGING_CATEGORY(lcScripts)  // scripts found, compiled and run
Q_DECLARE_LOGGING_CATEGORY(lcNetwork)  // downloads: address, status, size, redirects
Q_DECLARE_LOGGING_CATEGORY(lcSettings) // preferences and language files found, missing or refused
Q_DECLARE_LOGGING_CATEGORY(lcStartup)  // the steps of a start of the window program, with times

// The names --log takes: "catalog", "import", "scripts", "network", "settings", "startup".
QStringList LogCategoryNames();
// Switches on every level of the categories named (or all for "all"); false, changing nothing,
// with the first unknown name in `unknown`.
bool EnableLogCategories(const QStringList &names, QString &unknown);

} // namespace vgc
