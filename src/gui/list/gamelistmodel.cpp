/*
 * Presents ListRows as a Qt tree model. Each index carries its row's id in ListRows as the
 * internal id, and its row number is the row's position among its parent's children. Rebuild,
 * Narrow, Clear and ClearAtExit replace rows inside a model reset and forget the shown game.
 * refreshGame and refreshGameFrom change a row in place through dataChanged. appendGame and
 * removeRow use insert and remove notifications. The pair m_shownGame/m_shownLoaned lets one row
 * show a form's values for its loan colour before those values are stored in the game.
 */
#include "gui/list/gamelistmodel.h"

#include "catalog/fields.h"
#include "gui/common/abandon.h"

#include <QApplication>
#include <QFont>
#include <QPalette>

namespace vgc {

GameListModel::GameListModel(QObject *parent)
    : QAbstractItemModel(parent)
{
}

void GameListModel::Rebuild(GameList *catalog, const ListQuery &query, const ListOptions &options, const ListTexts &texts)
{
    beginResetModel();
    // The rows are rebuilt from the catalog, so any override from refreshGameFrom is dropped.
    m_shownGame = nullptr;
    m_rows.Build(catalog, query, options, texts);
    endResetModel();
}

void GameListModel::ClearAtExit()
{
    beginResetModel();
    m_shownGame = nullptr;
    // std::exchange leaves an empty ListRows in the model before endResetModel, and the old rows
    // are passed on to AbandonAtExit.
    AbandonAtExit(std::exchange(m_rows, ListRows()));
    endResetModel();
}

bool GameListModel::Narrow(const QString &findValue)
{
    // Checked first, so a find value that does not narrow leaves the model untouched and causes no
    // reset.
    if (!m_rows.CanNarrow(findValue))
        return false;
    beginResetModel();
    m_shownGame = nullptr;
    m_rows.Narrow(findValue);
    endResetModel();
    return true;
}

void GameListModel::Clear()
{
    beginResetModel();
    m_shownGame = nullptr;
    m_rows.Clear();
    endResetModel();
}

int GameListModel::rowId(const QModelIndex &index) const
{
    // An invalid index gives -1, which callers treat as the root or as "no row".
    return index.isValid() ? int(index.internalId()) : -1;
}

QModelIndex GameListModel::indexOfRow(int id, int column) const
{
    // Ids out of range and rows marked removed give an invalid index.
    if (id < 0 || id >= m_rows.rowCount())
        return QModelIndex();
    const ListRow &r = m_rows.row(id);
    if (r.removed)
        return QModelIndex();
    // A column of -1 picks the tree column; the row number is the row's stored position under its
    // parent.
    return createIndex(r.position, column < 0 ? treeColumn() : column, quintptr(id));
}

Game *GameListModel::gameAt(const QModelIndex &index) const
{
    const int id = rowId(index);
    // An invalid index gives nullptr.
    return id < 0 ? nullptr : m_rows.row(id).game.get();
}

void GameListModel::setCheckboxes(bool on)
{
    if (on == m_checkboxes)
        return;
    m_checkboxes = on;
    // layoutChanged makes views ask again for check states and flags; with no rows nothing needs
    // to be sent.
    if (m_rows.rowCount() > 0)
        emit layoutChanged();
}

void GameListModel::setLoanColour(bool on, const QColor &colour)
{
    // Nothing is emitted; the new colour is used the next time a view asks for data.
    m_loanColour = on;
    m_colour = colour;
}

void GameListModel::setHeaderTexts(const QString &number, const QString &title, const QStringList &fieldNames)
{
    m_numberHeader = number;
    m_titleHeader = title;
    m_fieldNames = fieldNames;
    // Announces every section, since the number, the title and the field names may all have
    // changed.
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void GameListModel::refreshGame(const Game *game)
{
    const int id = m_rows.RowOfGame(game);
    if (id < 0)
        return;
    // The caption is recomputed from the game's stored values, and the override is cleared so the
    // loan colour again comes from the stored Borrower.
    m_rows.SetCaption(id, m_rows.GameCaption(*game));
    if (game == m_shownGame)
        m_shownGame = nullptr;
    // Covers the whole row, from column 0 to the last column.
    emit dataChanged(indexOfRow(id, 0), indexOfRow(id, columnCount() - 1));
}

void GameListModel::refreshGameFrom(const Game *game, const Game &shown)
{
    const int id = m_rows.RowOfGame(game);
    if (id < 0)
        return;
    m_rows.SetCaption(id, m_rows.GameCaption(shown));
    m_shownGame = game;
    // The row counts as loaned when the form's Borrower text is not empty.
    m_shownLoaned = !shown.text(Borrower).isEmpty();
    emit dataChanged(indexOfRow(id, 0), indexOfRow(id, columnCount() - 1));
}

int GameListModel::appendGame(GamePtr game)
{
    // The game goes at the end of the top level. With 12 top-level rows it becomes row 12.
    const int position = int(m_rows.childrenOf(-1).size());
    beginInsertRows(QModelIndex(), position, position);
    const int id = m_rows.AppendGameRow(std::move(game));
    endInsertRows();
    return id;
}

void GameListModel::removeRow(int id)
{
    const QModelIndex index = indexOfRow(id);
    // Unknown ids, removed rows and group rows are ignored.
    if (!index.isValid() || m_rows.row(id).isGroup())
        return;
    beginRemoveRows(index.parent(), index.row(), index.row());
    m_rows.RemoveGameRow(id);
    endRemoveRows();
}

int GameListModel::rowCount(const QModelIndex &parent) const
{
    // Only column 0 and the tree column have children; indexes in any other column report none.
    if (parent.isValid() && parent.column() != 0 && parent.column() != treeColumn())
        return 0;
    return int(m_rows.childrenOf(parent.isValid() ? rowId(parent) : -1).size());
}

int GameListModel::columnCount(const QModelIndex &) const
{
    // List mode has the 2 columns Nr and Title. Grid mode has GridFirstSection + GridSectionCount,
    // so each section from GridFirstSection on maps to one field.
    return gridMode() ? GridFirstSection + GridSectionCount : 2;
}

QModelIndex GameListModel::index(int row, int column, const QModelIndex &parent) const
{
    const std::vector<int> &ids = m_rows.childrenOf(parent.isValid() ? rowId(parent) : -1);
    // Rows or columns out of range give an invalid index.
    if (row < 0 || size_t(row) >= ids.size() || column < 0 || column >= columnCount())
        return QModelIndex();
    return createIndex(row, column, quintptr(ids[size_t(row)]));
}

QModelIndex GameListModel::parent(const QModelIndex &child) const
{
    const int id = rowId(child);
    if (id < 0)
        return QModelIndex();
    const int parent = m_rows.row(id).parent;
    if (parent < 0)
        return QModelIndex();
    // A parent index always points at column 0 of the group row.
    return createIndex(m_rows.row(parent).position, 0, quintptr(parent));
}

bool GameListModel::hasChildren(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return !m_rows.childrenOf(-1).empty();
    // A game row has no children, and an empty group reports none either.
    return m_rows.row(rowId(parent)).isGroup() && !m_rows.childrenOf(rowId(parent)).empty();
}

bool GameListModel::loaned(const ListRow &r) const
{
    // The game shown in the form uses the form's loan state; every other game uses its stored
    // Borrower.
    return r.game.get() == m_shownGame ? m_shownLoaned : !r.game->text(Borrower).isEmpty();
}

QVariant GameListModel::data(const QModelIndex &index, int role) const
{
    const int id = rowId(index);
    if (id < 0)
        return QVariant();
    const ListRow &r = m_rows.row(id);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        // Tooltips appear only on group rows or in the tree column.
        if (role == Qt::ToolTipRole && !r.isGroup() && index.column() != treeColumn())
            return QVariant();
        if (gridMode() && FieldKindOf(GridSectionField(index.column())) == FieldKind::LongText) {
            // One line per row: long texts show their line breaks as blanks.
            QString text = m_rows.CellText(id, index.column());
            text.replace(QLatin1String("\r\n"), QLatin1String(" "));
            text.replace(u'\n', u' ');
            return text;
        }
        return m_rows.CellText(id, index.column());
    case Qt::CheckStateRole:
        // A check box appears only on game rows in the tree column, and only while check boxes are
        // on.
        if (m_checkboxes && !r.isGroup() && index.column() == treeColumn())
            return r.game->checked() ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    case Qt::ForegroundRole:
        if (m_loanColour && !r.isGroup() && loaned(r))
            return m_colour;
        return QVariant();
    case Qt::BackgroundRole:
        if (m_loanColour && !r.isGroup() && loaned(r))
            return QApplication::palette().color(QPalette::Base);
        return QVariant();
    case Qt::FontRole:
        if (r.isGroup()) {
            QFont f = QApplication::font();
            f.setBold(true);
            return f;
        }
        return QVariant();
    case Qt::TextAlignmentRole: {
        if (r.isGroup())
            return QVariant();
        const int column = index.column();
        // In list mode column 0 is Number and column 1 has no field (-1). Number always counts as
        // Integer, so its cells are right-aligned like Integer and Rating fields.
        const int field = gridMode() ? GridSectionField(column) : (column == 0 ? int(Number) : -1);
        const FieldKind kind = field == Number ? FieldKind::Integer : FieldKindOf(field);
        if (kind == FieldKind::Integer || kind == FieldKind::Rating)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    }
    default:
        return QVariant();
    }
}

bool GameListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole)
        return false;
    Game *game = gameAt(index);
    if (!game || !m_checkboxes)
        return false;
    // Any value other than Qt::Checked, partial included, clears the box. A request that changes
    // nothing returns true and emits no signal.
    const bool checked = value.toInt() == Qt::Checked;
    if (game->checked() == checked)
        return true;
    game->setChecked(checked);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    // Sent after dataChanged, so listeners see the row already repainted.
    emit gameChecked(game);
    return true;
}

Qt::ItemFlags GameListModel::flags(const QModelIndex &index) const
{
    const int id = rowId(index);
    if (id < 0)
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The checkable flag follows the same rule as the check state in data().
    if (m_checkboxes && !m_rows.row(id).isGroup() && index.column() == treeColumn())
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant GameListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QVariant();
    if (role == Qt::TextAlignmentRole) {
        const int field = gridMode() ? GridSectionField(section) : (section == 0 ? int(Number) : -1);
        const FieldKind kind = field == Number ? FieldKind::Integer : FieldKindOf(field);
        if (kind == FieldKind::Integer || kind == FieldKind::Rating)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    }
    if (role != Qt::DisplayRole)
        return QVariant();
    // Sections 0 and 1 are named by the header texts in both modes.
    if (section == 0)
        return m_numberHeader;
    if (section == 1)
        return m_titleHeader;
    const int field = GridSectionField(section);
    if (field < 0)
        return QVariant();
    // Names from setHeaderTexts come first. A field beyond them falls back to FieldNames(), whose
    // value() gives an empty string when the field is out of range.
    return field < m_fieldNames.size() ? m_fieldNames[field] : FieldNames().value(field);
}

void GameListModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= columnCount())
        return;
    const bool descending = order == Qt::DescendingOrder;
    // Asking for the section and direction already in use does nothing.
    if (column == m_rows.query().sortSection && descending == m_rows.query().descending)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes are saved as row ids before the sort and mapped to the same rows' new
    // positions afterwards, so the selection and the current row follow their games.
    const QModelIndexList before = persistentIndexList();
    std::vector<int> ids;
    ids.reserve(size_t(before.size()));
    for (const QModelIndex &i : before)
        ids.push_back(rowId(i));
    m_rows.Sort(column, descending);
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        after.append(indexOfRow(ids[size_t(i)], before[i].column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace vgc
