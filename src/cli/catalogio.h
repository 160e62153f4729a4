#pragma once

// The velmaris-cli side of CatalogDocument: its errors and warnings go to the command's error stream.

#include "catalog/catalogdocument.h"
#include "catalog/gamelist.h"
#include "cli/command.h"

#include <QTextStream>

namespace vgc::cli {

// Set once a command has read a damaged catalog: the run then ends with exit code 1 even when the
// command did its work with the games that could be read.
inline bool &damagedCatalogRead()
{
    static bool read = false;
    return read;
}

// Opens FILE through `doc`; false after printing the error. A damaged file is a warning: the games
// read are kept and the run is marked failed.
inline bool loadCatalog(CatalogDocument &doc, GameList &list, const QString &file, Invocation &cmd, LoadResult *result = nullptr)
{
    try {
        const LoadResult r = doc.Open(list, file);
        if (!r.warning.isEmpty()) {
            cmd.warning(QStringLiteral("\"%1\": %2").arg(file, r.warning));
            damagedCatalogRead() = true;
        }
        if (result)
            *result = r;
        return true;
    } catch (const CatalogError &e) {
        cmd.failure(e.message());
        return false;
    }
}

// For commands that only read the catalog.
inline bool loadCatalog(GameList &list, const QString &file, Invocation &cmd, LoadResult *result = nullptr)
{
    CatalogDocument doc;
    return loadCatalog(doc, list, file, cmd, result);
}

// Saves through `doc`; false after printing the error.
inline bool saveCatalog(CatalogDocument &doc, GameList &list, const QString &file, const CatalogSaveOptions &options, Invocation &cmd)
{
    try {
        doc.Save(list, file, options);
        if (options.force)
            damagedCatalogRead() = false; // the user chose to keep what could be read
        return true;
    } catch (const CatalogError &e) {
        cmd.failure(e.message() + (!options.force && doc.WouldReplaceDamagedSource(file) ? QStringLiteral(" (--force writes over it anyway)") : QString()));
        return false;
    }
}

// Takes the catalog's lock for a read-change-write command; false after printing who holds it.
inline bool lockCatalog(CatalogDocument &doc, const QString &file, Invocation &cmd)
{
    try {
        doc.Lock(file);
        return true;
    } catch (const CatalogError &e) {
        cmd.failure(e.message());
        return false;
    }
}

// False after printing why, when OUTPUT is the catalog or its backup.
inline bool outputAllowed(const QString &output, const QString &catalog, Invocation &cmd)
{
    const QString conflict = CatalogOutputConflict(output, catalog);
    if (conflict.isEmpty())
        return true;
    cmd.failure(conflict);
    return false;
}

} // namespace vgc::cli
