#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace vgc {

class Game;
class GameList;
class ImportEngine;
class PreviewTable;
struct ImportOptions;

// Appends one new game to `list` per checked row of `table`, in row order, taking each
// assigned column's value (from the row's source game when it has one, else from the cell
// through the engine's ConvertValue), brings pictures over by options().picImport, and
// numbers the games without a number. Returns the number of games added.
// A row that repeats a game of the catalog (or one added before it) is added, skipped, or
// updates that game, by options().duplicates.
// `catalogFile` is the target catalog's file name (empty while it has none); relative picture
// paths of the source resolve against the folder of `sourceFile`.
// Throws ImportError; on any failure the list holds exactly what it held before and the
// picture files written by this import are deleted. On success `createdFiles` (when given)
// receives the picture files written, for a caller that must undo them when saving fails.
// What an import did, for the report after it.
struct ImportSummary
{
    int added = 0;       // games added
    int renumbered = 0;  // of those, games whose number was in the catalog already (duplicates not allowed)
    int unchecked = 0;   // rows left out because they were not checked
    int skipped = 0;     // rows the catalog held already, left out (ImportOptions::duplicates)
    int updated = 0;     // catalog games that received the values of a row repeating them
    // Those games, each with a copy as it was before, for a caller that must undo the import.
    std::vector<std::pair<const Game *, std::shared_ptr<const Game>>> updatedGames;
};
int ImportInto(GameList &list, const PreviewTable &table, const ImportEngine &engine, const QString &catalogFile,
               const QString &sourceFile, QStringList *createdFiles = nullptr, ImportSummary *summary = nullptr);

// The full path of a new picture file for `game` in `catalogFolder` (with trailing separator),
// named by the naming preference and not in use yet. The extension comes from `value`.
QString NewPictureName(const Game &game, const QString &value, const QString &catalogFile,
                       const QString &catalogFolder, const ImportOptions &options);

// "Save fields" / "Load fields": the column assignment as a list of the fields' internal names
// ("Picture" for the picture, empty for a column left out). Loading also takes the display names
// older versions saved, in any language.
QStringList SaveFields(const PreviewTable &table);
void LoadFields(PreviewTable &table, const QStringList &fields, const ImportOptions &options);

// What tells one source layout from another: the number of columns and their source names (the
// header row, when the source has one).
QString ColumnLayoutKey(const PreviewTable &table);

} // namespace vgc
