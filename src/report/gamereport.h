#pragma once

#include "catalog/gamelist.h"
#include "report/reportengine.h"

#include <QString>
#include <QStringList>

namespace vgc {

// The print list and the program's answers to the report engine. The list refers to games of
// the open catalog and has an order of its own, so sorting it never reorders the catalog.
//
// Variables are the 31 attribute names (exact letter case), giving GetFieldValue(field, false),
// and the same names after "label:", giving the field's current display name.
class GameReportSource : public ReportSource
{
public:
    explicit GameReportSource(const QString &catalogFolder = QString());

    // Linked pictures with relative paths are found against this folder.
    void SetCatalogFolder(const QString &folder) { m_folder = folder; }
    GameList &PrintList() { return m_list; }
    const GameList &PrintList() const { return m_list; }
    // Empties the print list and adds the catalog's games in `state` (a GameState), in catalog order.
    void Fill(const GameList &catalog, int state);

    int RecordCount() const override { return m_list.Count(); }
    int VariableKey(const QString &name) const override;
    QString Value(int key, int record) const override;
    QImage EnterPicture(const QStringList &lines, int record) const override;

    // The game's picture as a report shows it; null without one, for a kind other than PNG, GIF
    // or JPEG (".bmp" included), or when it does not decode.
    static QImage GamePicture(const Game &game, const QString &catalogFolder);

private:
    GameList m_list;
    QString m_folder;
};

// Brings each group of the template together, outer groups first; the order inside a group stays.
void GroupPrintList(GameList &list, const QStringList &groupFields);

// "Velmaris Game Catalog - games.qvr - List": the title of a print job.
QString PrintJobTitle(const QString &catalogFileName, const QString &templateCaption);

} // namespace vgc
