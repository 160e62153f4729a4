#pragma once

#include "gui/dialogs/basedlg.h"
#include <QStringList>

namespace vgc {

class GameList;
class SortByFrame;

// Sorts the catalog by a chosen order and numbers it 1, 2, 3, ...
class RenumberWin : public BaseDlg
{
    Q_OBJECT
public:
    explicit RenumberWin(GameList *catalog, QWidget *parent = nullptr);

    SortByFrame *SortBy() const { return m_sortBy; }
    // The preference values the window starts from and hands back on closing.
    void SetChoice(int sortOrder, const QStringList &fields);
    int SortOrder() const;
    QStringList Fields() const;

    void accept() override;

protected:
    void LoadOptions() override;
    void SaveOptions() override;

private:
    GameList *m_catalog;
    SortByFrame *m_sortBy;
};

} // namespace vgc
