#pragma once

// Loading and saving catalogs for the velmaris-cli commands: failures and warnings go to `err`.

#include "catalog/binarycatalog.h"
#include "catalog/catalogfile.h"
#include "catalog/gamelist.h"
#include "catalog/xmlcatalog.h"

#include <QTextStream>

namespace vgc::cli {

// Loads FILE (binary or XML, by content); false after printing the error. A damaged file is not a
// failure: its warning is printed and the games read are kept.
inline bool loadCatalog(GameList &list, const QString &file, QTextStream &err, LoadResult *result = nullptr)
{
    try {
        const LoadResult r = LoadCatalogFile(list, file);
        if (!r.warning.isEmpty())
            err << "velmaris-cli: warning: \"" << file << "\": " << r.warning << Qt::endl;
        if (result)
            *result = r;
        return true;
    } catch (const CatalogError &e) {
        err << "velmaris-cli: " << e.message() << Qt::endl;
        return false;
    }
}

// Saves by OUT's extension (".xml" XML, else binary); false after printing the error.
inline bool saveCatalog(GameList &list, const QString &file, const XmlSaveOptions &xml, QTextStream &err)
{
    try {
        if (FormatForFileName(file) == CatalogFormat::Xml)
            SaveXmlCatalog(list, file, xml);
        else
            SaveBinaryCatalog(list, file);
        return true;
    } catch (const CatalogError &e) {
        err << "velmaris-cli: " << e.message() << Qt::endl;
        return false;
    }
}

inline int usageError(QTextStream &err, const char *command, const QString &message)
{
    err << "velmaris-cli " << command << ": " << message << "; see velmaris-cli " << command << " --help" << Qt::endl;
    return 2;
}

} // namespace vgc::cli
