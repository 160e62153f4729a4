#pragma once

#include "catalog/game.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <vector>

namespace vgc {

// Column tags: -1 not imported, 0..30 the target field, 99 the picture.
inline constexpr int NoTag = -1;
inline constexpr int PictureTag = 99;

// Every field except the computed formatted title can receive imported values.
inline bool IsImportable(int field)
{
    return isValidField(field) && field != FormattedTitle;
}
// The k-th importable field in field order (k = 0..29); -1 beyond.
int ImportableField(int k);
inline constexpr int ImportableCount = FieldCount - 1;

struct PreviewColumn
{
    QString caption;
    QString source; // the source's own name for the column (a header or database field), if any
    int width = 75;
    int tag = NoTag;
};

struct PreviewRow
{
    QStringList cells; // cells[0] is the row caption
    bool checked = true;
    GamePtr source; // the game the row was read from (catalog sources only)
};

// The rows and columns an engine reads from its source, shown by the wizard as a table with a
// check box per row and a field per column. Also usable as a Qt item model: column k shows
// cell k, the check box sits in column 0, headers give the caption (TagRole: the tag).
class PreviewTable : public QAbstractTableModel
{
public:
    static constexpr int TagRole = Qt::UserRole + 1;

    using QAbstractTableModel::QAbstractTableModel;

    int RowCount() const { return int(m_rows.size()); }
    int ColumnCount() const { return int(m_columns.size()); }
    const PreviewRow &row(int r) const { return m_rows[size_t(r)]; }
    const PreviewColumn &column(int k) const { return m_columns[size_t(k)]; }
    // Cell k of a row (0 = caption); empty text when the row is shorter.
    QString cell(int r, int k) const;

    // Building, between BeginUpdate and EndUpdate (views are reset once at the end).
    void BeginUpdate();
    void EndUpdate();
    void Clear();
    PreviewRow &AddRow(const QString &caption); // a checked row
    void RemoveRow(int r);
    void reserveRows(int n) { m_rows.reserve(size_t(n)); }
    int WidestRow() const; // the largest cell count, caption included
    void MakeColumns(int count);

    void SetColumn(int k, int tag, const QString &caption);
    void SetColumnWidth(int k, int width);
    void SetColumnSource(int k, const QString &name);
    // The source names of the named columns that feed no field.
    QStringList UnassignedColumns() const;
    bool IsTagUsed(int tag) const;
    bool AnyColumnAssigned() const;

    void SetChecked(int r, bool checked);
    void CheckAll(bool checked);
    int CheckedCount() const;

    // QAbstractItemModel
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    std::vector<PreviewRow> m_rows;
    std::vector<PreviewColumn> m_columns;
    int m_updating = 0;
};

} // namespace vgc
