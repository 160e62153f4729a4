#pragma once

#include "catalog/game.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <functional>
#include <memory>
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
    qint64 key = -1; // a row the table does not hold: where its source finds it again
};

// A source that reads its rows again when asked, so that the table of a large source holds only
// the first rows and, for the others, where each one starts.
class PreviewRowSource
{
public:
    virtual ~PreviewRowSource() = default;
    // The cells of the row at `key`; empty when it cannot be read.
    virtual QStringList Cells(qint64 key) const = 0;
    // The rows from the one at `key` on, in order, each with its key, until `visit` returns false.
    // Throws ImportError when the source cannot be read as it was.
    virtual void Visit(qint64 key, const std::function<bool(qint64 key, QStringList &cells)> &visit) const = 0;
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
    // Row r with its cells (read again from the source for a row the table does not hold).
    PreviewRow row(int r) const;
    const PreviewColumn &column(int k) const { return m_columns[size_t(k)]; }
    // Cell k of a row (0 = caption); empty text when the row is shorter.
    QString cell(int r, int k) const;

    // Building, between BeginUpdate and EndUpdate (views are reset once at the end).
    void BeginUpdate();
    void EndUpdate();
    void Clear();
    PreviewRow &AddRow(const QString &caption); // a checked row
    // Rows the table does not hold: the source that reads them again, then each row's key and
    // cell count. They come after the held rows.
    void SetRowSource(std::shared_ptr<const PreviewRowSource> source);
    void AddSourceRow(qint64 key, int cellCount);
    // Every row in order, its cells read again one after the other for the rows not held.
    // Throws what the source throws.
    void ForEachRow(const std::function<void(int r, const PreviewRow &row)> &visit) const;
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
    const QStringList &sourceCells(int r) const;

    std::vector<PreviewRow> m_rows;
    std::vector<PreviewColumn> m_columns;
    int m_updating = 0;
    std::shared_ptr<const PreviewRowSource> m_source;
    int m_sourceWidest = 0;
    mutable int m_cachedRow = -1; // the last row read again, for the cells of one row in turn
    mutable QStringList m_cachedCells;
};

} // namespace vgc
