#pragma once

// The velmaris-cli side of CatalogDocument: its errors and warnings go to `err`.

#include "catalog/catalogdocument.h"
#include "catalog/gamelist.h"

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
inline bool loadCatalog(CatalogDocument &doc, GameList &list, const QString &file, QTextStream &err, LoadResult *result = nullptr)
{
    try {
        const LoadResult r = doc.Open(list, file);
        if (!r.warning.isEmpty()) {
            err << "velmaris-cli: warning: \"" << file << "\": " << r.warning << Qt::endl;
            damagedCatalogRead() = true;
        }
        if (result)
            *result = r;
        return true;
    } catch (const CatalogError &e) {
        err << "velmaris-cli: " << e.message() << Qt::endl;
        return false;
    }
}

// For commands that only read the catalog.
inline bool loadCatalog(GameList &list, const QString &file, QTextStream &err, LoadResult *result = nullptr)
{
    CatalogDocument doc;
    return loadCatalog(doc, list, file, err, result);
}

// Saves through `doc`; false after printing the error.
inline bool saveCatalog(CatalogDocument &doc, GameList &list, const QString &file, const CatalogSaveOptions &options, QTextStream &err)
{
    try {
        doc.Save(list, file, options);
        if (options.force)
            damagedCatalogRead() = false; // the user chose to keep what could be read
        return true;
    } catch (const CatalogError &e) {
        err << "velmaris-cli: " << e.message();
        if (!options.force && doc.WouldReplaceDamagedSource(file))
            err << " (--force writes over it anyway)";
        err << Qt::endl;
        return false;
    }
}

// Takes the catalog's lock for a read-change-write command; false after printing who holds it.
inline bool lockCatalog(CatalogDocument &doc, const QString &file, QTextStream &err)
{
    try {
        doc.Lock(file);
        return true;
    } catch (const CatalogError &e) {
        err << "velmaris-cli: " << e.message() << Qt::endl;
        return false;
    }
}

// False after printing why, when OUTPUT is the catalog or its backup.
inline bool outputAllowed(const char *command, const QString &output, const QString &catalog, QTextStream &err)
{
    const QString conflict = CatalogOutputConflict(output, catalog);
    if (conflict.isEmpty())
        return true;
    err << "velmaris-cli " << command << ": " << conflict << Qt::endl;
    return false;
}

inline int usageError(QTextStream &err, const char *command, const QString &message)
{
    err << "velmaris-cli " << command << ": " << message << "; see velmaris-cli " << command << " --help" << Qt::endl;
    return 2;
}

} // namespace vgc::cli
