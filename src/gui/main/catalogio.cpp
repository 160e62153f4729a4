/*
 * Picks the ".bak" name for a catalog file, sends loading to the XML or binary reader by
 * extension, and saves with a copied backup that can be dropped afterwards.
 */
#include "gui/main/catalogio.h"

#include "catalog/binarycatalog.h"
#include "catalog/catalogfile.h"
#include "catalog/gamelist.h"
#include "catalog/xmlcatalog.h"

#include <QFile>
#include <QFileInfo>

namespace vgc {

QString BackupName(const QString &name)
{
    const QFileInfo info(name);
    const QString suffix = info.suffix();
    // QFileInfo's suffix is the text after the last dot, so "games.vgc" gives "games.bak" and
    // "a.tar.gz" gives "a.tar.bak"; "games" (no suffix) and ".vgc" (a name that is only a suffix)
    // get ".bak" appended instead.
    if (suffix.isEmpty() || info.fileName() == u'.' + suffix)
        return name + QStringLiteral(".bak");
    return name.left(name.size() - suffix.size()) + QStringLiteral("bak");
}

LoadResult LoadCatalogByName(GameList &list, const QString &name)
{
    if (QFileInfo(name).suffix().compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0)
        return LoadXmlCatalog(list, name);
    return LoadBinaryCatalog(list, name);
}

void SaveCatalogWithBackup(GameList &list, const QString &name, const XmlSaveOptions *xml, bool keepBackup)
{
    // The list is reordered by Number before either writer runs.
    list.SortByField(Number);
    const QString backup = BackupName(name);
    bool madeBackup = false;
    // A file already named "x.bak" maps to itself, so no backup is made for it.
    if (QFileInfo::exists(name) && backup != name) {
        QFile::remove(backup);
        madeBackup = QFile::copy(name, backup);
    }
    if (xml)
        SaveXmlCatalog(list, name, *xml);
    else
        SaveBinaryCatalog(list, name);
    if (!keepBackup && madeBackup)
        QFile::remove(backup);
}

} // namespace vgc
