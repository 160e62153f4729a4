#include "importing/mdbengine.h"

#include "catalog/fields.h"
#include "catalog/textutil.h"
#include "importing/previewtable.h"

// glib must be seen outside the library's extern "C" block.
#include <glib.h>
#include <mdbsql.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>
#include <unistd.h>

namespace vgc {

namespace {

QString fromLib(const char *s)
{
    return QString::fromUtf8(s);
}

// Memo values longer than this are cut by the library.
constexpr size_t kBindSize = 256 * 1024;

class Query
{
public:
    Query() : m_sql(mdb_sql_init()) {}
    ~Query()
    {
        mdb_sql_reset(m_sql);
        mdb_sql_exit(m_sql);
    }
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    void open(const QString &fileName)
    {
        if (!QFileInfo(fileName).isFile())
            throw ImportError(QStringLiteral("Unable to open file \"%1\": file not found").arg(fileName));
        QByteArray path = QFile::encodeName(fileName);
        if (!mdb_sql_open(m_sql, path.data()))
            throw ImportError(errorText(QStringLiteral("Unable to open database \"%1\"").arg(fileName)));
    }

    MdbHandle *mdb() const { return m_sql->mdb; }
    MdbSQL *sql() const { return m_sql; }

    QString errorText(const QString &fallback) const
    {
        const QString e = fromLib(mdb_sql_last_error(m_sql)).trimmed();
        return e.isEmpty() ? fallback : e;
    }

private:
    MdbSQL *m_sql;
};

QStringList tableNames(MdbHandle *mdb)
{
    QStringList names;
    if (!mdb_read_catalog(mdb, MDB_TABLE))
        return names;
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto *entry = static_cast<MdbCatalogEntry *>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type == MDB_TABLE && mdb_is_user_table(entry))
            names << fromLib(entry->object_name);
    }
    return names;
}

bool isDateColumn(MdbTableDef *table, const char *name)
{
    if (!table || !table->columns)
        return false;
    for (unsigned i = 0; i < table->num_cols; ++i) {
        auto *col = static_cast<MdbColumn *>(g_ptr_array_index(table->columns, i));
        if (qstrcmp(col->name, name) == 0)
            return col->col_type == MDB_DATETIME;
    }
    return false;
}

// The library writes its own debug and warning text to stderr, one line per record for some
// queries. While it works, that text goes to a temporary file instead, where it is read back: it
// is also the only sign that a condition could not be applied.
class LibraryChatter
{
public:
    LibraryChatter()
    {
        std::fflush(stderr);
        m_file = std::tmpfile();
        m_saved = m_file ? ::dup(STDERR_FILENO) : -1;
        if (m_saved >= 0 && ::dup2(::fileno(m_file), STDERR_FILENO) < 0) {
            ::close(m_saved);
            m_saved = -1;
        }
    }
    ~LibraryChatter() { finish(); }
    LibraryChatter(const LibraryChatter &) = delete;
    LibraryChatter &operator=(const LibraryChatter &) = delete;

    // Gives stderr back and returns the start of what the library wrote.
    QString finish()
    {
        QByteArray text;
        std::fflush(stderr);
        if (m_saved >= 0) {
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
            m_saved = -1;
        }
        if (m_file) {
            std::rewind(m_file);
            text.resize(16 * 1024);
            text.resize(qsizetype(std::fread(text.data(), 1, size_t(text.size()), m_file)));
            std::fclose(m_file);
            m_file = nullptr;
        }
        return QString::fromUtf8(text);
    }

private:
    std::FILE *m_file = nullptr;
    int m_saved = -1;
};

QString typeName(int type)
{
    switch (type) {
    case MDB_BOOL:
        return QStringLiteral("Yes/No");
    case MDB_MONEY:
        return QStringLiteral("Currency");
    case MDB_BINARY:
    case MDB_OLE:
        return QStringLiteral("binary");
    case MDB_REPID:
        return QStringLiteral("Replication ID");
    case MDB_NUMERIC:
        return QStringLiteral("Decimal");
    default:
        return QStringLiteral("type %1").arg(type);
    }
}

// The reason a condition was not applied, from the library's text; empty when it was.
QString unappliedCondition(const QString &chatter)
{
    static const QRegularExpression unknownType(QStringLiteral("mdb_test_sarg.*unknown type.*type (\\d+)"));
    static const QRegularExpression unknownOperator(QStringLiteral("mdb_test_sarg.*unknown operator"));
    if (const QRegularExpressionMatch m = unknownType.match(chatter); m.hasMatch())
        return QStringLiteral("the database library cannot compare values of its %1 columns").arg(typeName(m.captured(1).toInt()));
    if (unknownOperator.match(chatter).hasMatch())
        return QStringLiteral("the database library cannot apply one of its comparisons to that column");
    return QString();
}

} // namespace

QStringList ImportEngineMdb::ListTables(const QString &fileName)
{
    LibraryChatter chatter;
    Query q;
    q.open(fileName);
    return tableNames(q.mdb());
}

void ImportEngineMdb::LoadRows(const QString &fileName, PreviewTable &table)
{
    m_headerRow = false;
    m_columnNames.clear();
    const QString from = options().from;
    if (from.isEmpty())
        return;
    LibraryChatter chatter;
    Query q;
    q.open(fileName);
    // The name must be a table of this file, and is bracketed as an identifier, so it can
    // only ever select that table.
    if (!tableNames(q.mdb()).contains(from))
        throw ImportError(QStringLiteral("%1 is not a table in this database").arg(from));
    mdb_set_bind_size(q.mdb(), kBindSize);
    mdb_set_date_fmt(q.mdb(), "%Y-%m-%d %H:%M:%S");
    mdb_set_boolean_fmt_words(q.mdb());

    QString statement = QLatin1String("SELECT * FROM [") + from + u']';
    if (!options().where.isEmpty())
        statement = QStringLiteral("%1 WHERE %2").arg(statement, options().where);
    const QByteArray utf8 = statement.toUtf8();
    MdbSQL *sql = q.sql();
    mdb_sql_run_query(sql, utf8.constData());
    if (mdb_sql_has_error(sql) || !sql->cur_table)
        throw ImportError(q.errorText(QStringLiteral("The query failed: %1").arg(statement)));

    const int columns = int(sql->num_columns);
    QStringList names;
    std::vector<bool> dates;
    for (int j = 0; j < columns; ++j) {
        auto *col = static_cast<MdbSQLColumn *>(g_ptr_array_index(sql->columns, j));
        names << fromLib(col->name);
        dates.push_back(isDateColumn(sql->cur_table, col->name));
    }
    m_columnNames = names;
    static const QLatin1String midnight(" 00:00:00");
    bool first = true;
    while (mdb_sql_fetch_row(sql, sql->cur_table)) {
        if (first && options().autoAssign && columns > 0) {
            table.AddRow(names[0]).cells.append(names.mid(1));
            m_headerRow = true;
        }
        first = false;
        QStringList values;
        values.reserve(columns);
        for (int j = 0; j < columns; ++j) {
            QString v = fromLib(static_cast<const char *>(g_ptr_array_index(sql->bound_values, j)));
            if (dates[size_t(j)] && v.endsWith(midnight))
                v.chop(midnight.size());
            values << v;
        }
        if (values.isEmpty())
            continue;
        PreviewRow &row = table.AddRow(values[0]);
        row.cells.append(values.mid(1));
    }
    if (!options().where.isEmpty()) {
        if (const QString reason = unappliedCondition(chatter.finish()); !reason.isEmpty()) {
            table.Clear();
            m_headerRow = false;
            throw ImportError(QStringLiteral("The condition \"%1\" cannot be applied: %2").arg(options().where, reason));
        }
    }
}

void ImportEngineMdb::AssignColumns(PreviewTable &table)
{
    for (int k = 0; k < table.ColumnCount() && k < m_columnNames.size(); ++k)
        table.SetColumnSource(k, m_columnNames[k]);
    if (!m_headerRow || table.RowCount() == 0)
        return;
    QStringList tags;
    for (int f = 0; f < FieldCount; ++f)
        tags << ExportTag(f);
    const PreviewRow &header = table.row(0);
    for (int k = 0; k < table.ColumnCount() && k < header.cells.size(); ++k) {
        const QString &name = header.cells[k];
        if (SameTextAscii(name, QStringLiteral("PICTURENAME"))) {
            table.SetColumn(k, PictureTag, QString());
            continue;
        }
        const int field = IndexOfText(name, tags);
        if (IsImportable(field))
            table.SetColumn(k, field, QString());
    }
    table.RemoveRow(0);
    m_headerRow = false;
}

QString ImportEngineMdb::FileFilter() const
{
    return QStringLiteral("Microsoft Access Database (*.mdb, *.accdb)|*.mdb;*.accdb");
}

} // namespace vgc
