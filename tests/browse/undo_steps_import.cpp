/*
 * Imports a source into a GameList through a filled PreviewTable and returns how many games were
 * added. When a StepRecorder is given, duplicates update existing games instead, and each updated
 * game's state from before the import is passed to watchBefore.
 */
#include "catalog/catalogstep.h"
#include "catalog/gamelist.h"
#include "importing/catalogengine.h"
#include "importing/importengine.h"
#include "importing/importjob.h"
#include "importing/importoptions.h"
#include "importing/previewtable.h"

using namespace vgc;

int ImportCatalog(GameList &list, const QString &source, const QString &catalogFile, StepRecorder *updates)
{
    ImportEngineQvr qvr{QStringLiteral("Velmaris Game Catalog")};
    if (updates)
        qvr.options().duplicates = DupUpdate;
    PreviewTable table;
    FillPreview(qvr, source, table);
    ImportSummary summary;
    const int added = ImportInto(list, table, qvr, catalogFile, source, nullptr, &summary);
    // As the window does: the games the import updated are handed over as they were before.
    if (updates)
        for (const auto &[game, before] : summary.updatedGames)
            updates->watchBefore(game, before);
    return added;
}
