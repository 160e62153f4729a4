/*
 * Holds an import preview as a Qt table model. A row either holds its own cells or keeps only a
 * key, which a shared PreviewRowSource uses to read it again on demand. Each column records its
 * tag, caption and source name. Held rows come before keyed rows, so ForEachRow hands the held
 * rows over directly and streams the rest in one Visit pass. Building calls nest through
 * BeginUpdate and EndUpdate, which reset views only at the outermost end, and the notifying
 * setters stay silent while a build is open.
 */
#include "importing/previewtable.h"

namespace vgc {

// Skips FormattedTitle: indices below it map unchanged and the rest shift up by one, so k =
// FormattedTitle gives field FormattedTitle + 1.
int ImportableField(int k)
{
    if (k < 0 || k >= ImportableCount)
        return -1;
    return k < FormattedTitle ? k : k + 1;
}

// A held row (key < 0), or any row when no source is set, returns its own cells. A keyed row is
// read once and kept in m_cachedCells until a different row is asked for, so a view asking for
// each column of one row costs a single read. The returned reference is only good until the next
// call for another row.
const QStringList &PreviewTable::sourceCells(int r) const
{
    const PreviewRow &row = m_rows[size_t(r)];
    if (row.key < 0 || !m_source)
        return row.cells;
    if (m_cachedRow != r) {
        m_cachedCells = m_source->Cells(row.key);
        m_cachedRow = r;
    }
    return m_cachedCells;
}

// Copies the stored row (check state and key) and swaps in the cells read from the source for a
// keyed row.
PreviewRow PreviewTable::row(int r) const
{
    PreviewRow out = m_rows[size_t(r)];
    if (out.key >= 0)
        out.cells = sourceCells(r);
    return out;
}

QString PreviewTable::cell(int r, int k) const
{
    const QStringList &cells = sourceCells(r);
    // A negative k, or one past the row's last cell, gives empty text, so a row shorter than the
    // table shows blanks.
    return k >= 0 && k < cells.size() ? cells[k] : QString();
}

void PreviewTable::SetRowSource(std::shared_ptr<const PreviewRowSource> source)
{
    m_source = std::move(source);
    // Cached cells came from the previous source, so they are dropped.
    m_cachedRow = -1;
}

// Only the key is stored; the cell count goes into m_sourceWidest so WidestRow can size the
// columns without reading the row again.
void PreviewTable::AddSourceRow(qint64 key, int cellCount)
{
    BeginUpdate();
    m_rows.emplace_back();
    m_rows.back().key = key;
    m_sourceWidest = std::max(m_sourceWidest, cellCount);
    EndUpdate();
}

void PreviewTable::ForEachRow(const std::function<void(int r, const PreviewRow &row)> &visit) const
{
    int r = 0;
    const int count = RowCount();
    // Relies on held rows coming first: stops at the first keyed row, or runs to the end when
    // there is no source.
    for (; r < count && (m_rows[size_t(r)].key < 0 || !m_source); ++r)
        visit(r, m_rows[size_t(r)]);
    if (r == count)
        return;
    // The rows not held come one after the other from the source; a row removed from the
    // table is passed over by its key.
    PreviewRow current;
    // Both the table's keys and the source's rows ascend. Each callback moves r past table rows
    // whose key is below the source's key, and visits the row only when the keys are equal, giving
    // the table's check state and the moved source cells. With table keys 10 and 30 and a source
    // yielding 10, 20, 30, rows 10 and 30 are visited and 20 is passed over. Returning false stops
    // the source once every table row is done.
    m_source->Visit(m_rows[size_t(r)].key, [&](qint64 key, QStringList &cells) {
        while (r < count && m_rows[size_t(r)].key < key)
            ++r;
        if (r == count)
            return false;
        if (m_rows[size_t(r)].key == key) {
            current.checked = m_rows[size_t(r)].checked;
            current.key = key;
            current.cells = std::move(cells);
            visit(r, current);
            ++r;
        }
        return r < count;
    });
}

void PreviewTable::BeginUpdate()
{
    // Only the outermost call starts the reset; nested calls just count.
    if (m_updating++ == 0)
        beginResetModel();
}

void PreviewTable::EndUpdate()
{
    // An EndUpdate with no matching BeginUpdate does nothing.
    if (m_updating > 0 && --m_updating == 0)
        endResetModel();
}

void PreviewTable::Clear()
{
    BeginUpdate();
    m_rows.clear();
    m_columns.clear();
    m_source.reset();
    m_sourceWidest = 0;
    m_cachedRow = -1;
    EndUpdate();
}

PreviewRow &PreviewTable::AddRow(const QString &caption)
{
    BeginUpdate();
    m_rows.emplace_back();
    m_rows.back().cells.append(caption);
    EndUpdate();
    return m_rows.back();
}

void PreviewTable::RemoveRow(int r)
{
    if (r < 0 || r >= RowCount())
        return;
    BeginUpdate();
    m_rows.erase(m_rows.begin() + r);
    // Indexes shift after the erase, so the cached row number could now name another row.
    m_cachedRow = -1;
    EndUpdate();
}

int PreviewTable::WidestRow() const
{
    // Starts from the widest keyed row's recorded count, then takes each held row's own count.
    qsizetype widest = m_sourceWidest;
    for (const PreviewRow &row : m_rows)
        widest = std::max(widest, row.cells.size());
    return int(widest);
}

void PreviewTable::MakeColumns(int count)
{
    BeginUpdate();
    // Every earlier tag, caption and width is dropped; a negative count gives no columns.
    m_columns.assign(size_t(std::max(count, 0)), PreviewColumn());
    EndUpdate();
}

void PreviewTable::SetColumn(int k, int tag, const QString &caption)
{
    if (k < 0 || k >= ColumnCount())
        return;
    m_columns[size_t(k)].tag = tag;
    m_columns[size_t(k)].caption = caption;
    // While building, the reset at EndUpdate refreshes the headers anyway.
    if (!m_updating)
        emit headerDataChanged(Qt::Horizontal, k, k);
}

void PreviewTable::SetColumnWidth(int k, int width)
{
    if (k >= 0 && k < ColumnCount())
        m_columns[size_t(k)].width = width;
}

void PreviewTable::SetColumnSource(int k, const QString &name)
{
    if (k >= 0 && k < ColumnCount())
        m_columns[size_t(k)].source = name;
}

QStringList PreviewTable::UnassignedColumns() const
{
    QStringList names;
    for (size_t k = 0; k < m_columns.size(); ++k)
        if (m_columns[k].tag == NoTag && !m_columns[k].source.isEmpty())
            names << m_columns[k].source;
    return names;
}

bool PreviewTable::IsTagUsed(int tag) const
{
    return std::any_of(m_columns.begin(), m_columns.end(), [tag](const PreviewColumn &c) { return c.tag == tag; });
}

bool PreviewTable::AnyColumnAssigned() const
{
    return std::any_of(m_columns.begin(), m_columns.end(), [](const PreviewColumn &c) { return c.tag != NoTag; });
}

void PreviewTable::SetChecked(int r, bool checked)
{
    if (r < 0 || r >= RowCount() || m_rows[size_t(r)].checked == checked)
        return;
    m_rows[size_t(r)].checked = checked;
    if (!m_updating) {
        const QModelIndex i = index(r, 0);
        emit dataChanged(i, i, {Qt::CheckStateRole});
    }
}

void PreviewTable::CheckAll(bool checked)
{
    for (PreviewRow &row : m_rows)
        row.checked = checked;
    // The whole check column changes in one signal instead of one per row.
    if (!m_updating && !m_rows.empty())
        emit dataChanged(index(0, 0), index(RowCount() - 1, 0), {Qt::CheckStateRole});
}

int PreviewTable::CheckedCount() const
{
    return int(std::count_if(m_rows.begin(), m_rows.end(), [](const PreviewRow &r) { return r.checked; }));
}

int PreviewTable::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : RowCount();
}

int PreviewTable::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount();
}

QVariant PreviewTable::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= RowCount())
        return QVariant();
    if (role == Qt::DisplayRole)
        return cell(index.row(), index.column());
    if (role == Qt::CheckStateRole && index.column() == 0)
        return m_rows[size_t(index.row())].checked ? Qt::Checked : Qt::Unchecked;
    return QVariant();
}

bool PreviewTable::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole)
        return false;
    // Any state other than Checked, including partially checked, clears the box.
    SetChecked(index.row(), value.value<Qt::CheckState>() == Qt::Checked);
    return true;
}

QVariant PreviewTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole) // a column that feeds no field still shows what it holds
        return column(section).caption.isEmpty() ? column(section).source : column(section).caption;
    if (role == Qt::ToolTipRole)
        return column(section).source;
    if (role == TagRole)
        return column(section).tag;
    return QVariant();
}

Qt::ItemFlags PreviewTable::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Only column 0 carries the check box, matching data() and setData().
    if (index.isValid() && index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

} // namespace vgc
