#include "catalog/gamelist.h"
#include "importing/catalogengine.h"
#include "importing/importengine.h"
#include "importing/importjob.h"
#include "importing/previewtable.h"

using namespace vgc;

int ImportCatalog(GameList &list, const QString &source, const QString &catalogFile)
{
    ImportEngineQvr qvr{QStringLiteral("Velmaris Game Catalog")};
    PreviewTable table;
    FillPreview(qvr, source, table);
    return ImportInto(list, table, qvr, catalogFile, source);
}
