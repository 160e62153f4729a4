#pragma once

#include "browse/listrows.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QStringList>

namespace vgc {

class GameList;

// The rows of the game list as a tree model: group rows at the top level with their games as
// children. List mode has the sections 0 "Nr" and 1 "Title"; grid mode keeps those two (the
// view hides them) and adds one section per field, so section numbers match the stored ones.
class GameListModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit GameListModel(QObject *parent = nullptr);

    void Rebuild(GameList *catalog, const ListQuery &query, const ListOptions &options, const ListTexts &texts);
    // The rows filtered again for a find value that narrows the present one; false, and nothing
    // changed, when it does not.
    bool Narrow(const QString &findValue);
    // The testing of a narrowing in parts (see ListRows); the rows shown do not change.
    bool BeginNarrow(const QString &findValue) { return m_rows.BeginNarrow(findValue); }
    bool ContinueNarrow(int budgetMs) { return m_rows.ContinueNarrow(budgetMs); }
    void CancelNarrow() { m_rows.CancelNarrow(); }
    void Clear();
    // Empties the model as the process ends: the rows are left to the system, not freed.
    void ClearAtExit();
    const ListRows &rows() const { return m_rows; }
    bool gridMode() const { return m_rows.query().gridMode; }
    int treeColumn() const { return gridMode() ? GridFirstSection : 1; }

    int rowId(const QModelIndex &index) const;
    QModelIndex indexOfRow(int id, int column = -1) const;
    Game *gameAt(const QModelIndex &index) const;

    // Appearance from the preferences.
    void setCheckboxes(bool on);
    bool checkboxes() const { return m_checkboxes; }
    void setLoanColour(bool on, const QColor &colour);
    void setHeaderTexts(const QString &number, const QString &title, const QStringList &fieldNames);

    // In-place changes that do not move rows.
    void refreshGame(const Game *game);
    // The caption and loan colour of `game`'s row from `shown` (the form's values before they are
    // stored); refreshGame or a rebuild returns the row to the game's own values.
    void refreshGameFrom(const Game *game, const Game &shown);
    int appendGame(GamePtr game);
    void removeRow(int id);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

signals:
    // The user ticked or cleared a game's box.
    void gameChecked(vgc::Game *game);

private:
    bool loaned(const ListRow &row) const;

    ListRows m_rows;
    bool m_checkboxes = true;
    bool m_loanColour = true;
    QColor m_colour = Qt::red;
    const Game *m_shownGame = nullptr; // compared only, never read
    bool m_shownLoaned = false;
    QString m_numberHeader = QStringLiteral("Nr");
    QString m_titleHeader = QStringLiteral("Title");
    QStringList m_fieldNames;
};

} // namespace vgc
