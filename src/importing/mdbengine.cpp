/*
 * Reads tables of Access database files through the mdbtools library, always in a forked child
 * process. A file that makes the library loop, crash or run out of memory then ends only the
 * child. readInChild caps the child's address space, CPU time and core dumps, runs listTables or
 * readTable there, and receives a QDataStream-encoded Reply over a pipe within a wall-clock
 * deadline. In the child, LibraryChatter captures the library's stderr, whose text shows which
 * conditions the library skipped. LoadRows and AssignColumns share m_headerRow and m_columnNames,
 * so AssignColumns must follow the LoadRows whose header row it removes.
 */
#include "importing/mdbengine.h"

#include "catalog/fields.h"
#include "catalog/textutil.h"
#include "importing/previewtable.h"

// glib must be seen outside the library's extern "C" block.
#include <glib.h>
#include <mdbsql.h>

#include <QDataStream>
#include <QDate>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTime>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vgc {

namespace {

QString fromLib(const char *s)
{
    return QString::fromUtf8(s);
}

// Memo values longer than this are cut by the library.
constexpr size_t kBindSize = 256 * 1024;

// Owns one MdbSQL handle and releases it with reset then exit on destruction; copying is deleted
// so the handle is released only once.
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
        // Checked first so that a missing file gets a clear message instead of the library's.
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
        // Falls back to the caller's text when the library leaves no error message.
        const QString e = fromLib(mdb_sql_last_error(m_sql)).trimmed();
        return e.isEmpty() ? fallback : e;
    }

private:
    MdbSQL *m_sql;
};

QStringList tableNames(MdbHandle *mdb)
{
    QStringList names;
    // A catalog that cannot be read yields an empty list, which readTable then treats as "not a
    // table".
    if (!mdb_read_catalog(mdb, MDB_TABLE))
        return names;
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto *entry = static_cast<MdbCatalogEntry *>(g_ptr_array_index(mdb->catalog, i));
        // Only user tables are listed; system tables are left out.
        if (entry->object_type == MDB_TABLE && mdb_is_user_table(entry))
            names << fromLib(entry->object_name);
    }
    return names;
}

// The table's column of a date and time type by that name, or null.
MdbColumn *dateColumn(MdbTableDef *table, const char *name)
{
    if (!table || !table->columns)
        return nullptr;
    for (unsigned i = 0; i < table->num_cols; ++i) {
        auto *col = static_cast<MdbColumn *>(g_ptr_array_index(table->columns, i));
        // The first column with that name decides: if it is not a date column, null is returned
        // even if a later column matches.
        if (qstrcmp(col->name, name) == 0)
            return col->col_type == MDB_DATETIME ? col : nullptr;
    }
    return nullptr;
}

} // namespace

// An Access date: days since 1899-12-30 before the point, the time of day after it (for days
// before that date too: -1.25 is 1899-12-29 06:00). A value of day 0 is a time alone. The
// library's own text is wrong before 1900 and in year 9999, so the value is read here.
QString AccessDateText(double value)
{
    // Access holds years 100 to 9999.
    if (!std::isfinite(value) || value <= -657435.0 || value >= 2958466.0)
        return QString();
    // Truncating toward zero splits the day from the time, and the time always counts forward from
    // that day's start. For example, -1.25 gives days -1 and 0.25 of a day, which is 21600 s, so
    // 1899-12-29 06:00.
    double days = std::trunc(value);
    qint64 seconds = qRound64(std::fabs(value - days) * 86400.0);
    // Rounding can reach a full day: 0.9999999999 gives 86400 s, which becomes 00:00 of the next
    // day.
    if (seconds >= 86400) {
        seconds -= 86400;
        days += 1;
    }
    const QDate date = QDate(1899, 12, 30).addDays(qint64(days));
    const QTime time = QTime(0, 0).addSecs(int(seconds));
    // A value of exactly 0.0 has no time, so it still prints the date "1899-12-30"; 0.5 prints
    // "12:00:00", and 2.0 prints "1900-01-01".
    if (days == 0 && seconds != 0)
        return time.toString(QStringLiteral("HH:mm:ss"));
    if (seconds == 0)
        return date.toString(QStringLiteral("yyyy-MM-dd"));
    return date.toString(QStringLiteral("yyyy-MM-dd")) + u' ' + time.toString(QStringLiteral("HH:mm:ss"));
}

namespace {

// The library writes its own debug and warning text to stderr, one line per record for some
// queries. While it works, that text goes to a temporary file instead, where it is read back: it
// is also the only sign that a condition could not be applied.
class LibraryChatter
{
public:
    LibraryChatter()
    {
        // Flushes first so that text already buffered goes to the real stderr, not the capture
        // file.
        std::fflush(stderr);
        m_file = std::tmpfile();
        m_saved = m_file ? ::dup(STDERR_FILENO) : -1;
        // If the temporary file or the dup fails, nothing is redirected and finish() returns an
        // empty string.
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

// Names the library's column type numbers for messages; any other type is shown by its number.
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
    // These patterns match the library's own diagnostic text; the first capture is the column type
    // number.
    static const QRegularExpression unknownType(QStringLiteral("mdb_test_sarg.*unknown type.*type (\\d+)"));
    static const QRegularExpression unknownOperator(QStringLiteral("mdb_test_sarg.*unknown operator"));
    if (const QRegularExpressionMatch m = unknownType.match(chatter); m.hasMatch())
        return QStringLiteral("the database library cannot compare values of its %1 columns").arg(typeName(m.captured(1).toInt()));
    if (unknownOperator.match(chatter).hasMatch())
        return QStringLiteral("the database library cannot apply one of its comparisons to that column");
    return QString();
}

// What a read in the child hands back.
struct Reply
{
    QString error; // empty on success
    QStringList tables;
    QStringList names;
    QList<QStringList> rows;
};

QDataStream &operator<<(QDataStream &out, const Reply &r)
{
    // The field order here and in operator>> must match, since the child writes and the parent
    // reads the stream.
    return out << r.error << r.tables << r.names << r.rows;
}

QDataStream &operator>>(QDataStream &in, Reply &r)
{
    return in >> r.error >> r.tables >> r.names >> r.rows;
}

void listTables(const QString &fileName, Reply &reply)
{
    // Declared before the Query, so the library handle closes before stderr is given back.
    LibraryChatter chatter;
    Query q;
    q.open(fileName);
    reply.tables = tableNames(q.mdb());
}

void readTable(const QString &fileName, const QString &from, const QString &where, Reply &reply)
{
    LibraryChatter chatter;
    Query q;
    q.open(fileName);
    // The name must be a table of this file, and is bracketed as an identifier, so it can
    // only ever select that table.
    if (!tableNames(q.mdb()).contains(from))
        throw ImportError(QStringLiteral("%1 is not a table in this database").arg(from));
    // Sets how many bytes of each value the library binds, so longer memo values are cut to
    // kBindSize.
    mdb_set_bind_size(q.mdb(), kBindSize);
    mdb_set_boolean_fmt_words(q.mdb());

    // The WHERE text from the options is appended as written; only the table name is checked.
    QString statement = QLatin1String("SELECT * FROM [") + from + u']';
    if (!where.isEmpty())
        statement = QStringLiteral("%1 WHERE %2").arg(statement, where);
    const QByteArray utf8 = statement.toUtf8();
    MdbSQL *sql = q.sql();
    mdb_sql_run_query(sql, utf8.constData());
    // A statement that sets no current table counts as a failure too, even without a library
    // error.
    if (mdb_sql_has_error(sql) || !sql->cur_table)
        throw ImportError(q.errorText(QStringLiteral("The query failed: %1").arg(statement)));

    const int columns = int(sql->num_columns);
    std::vector<MdbColumn *> dates;
    for (int j = 0; j < columns; ++j) {
        auto *col = static_cast<MdbSQLColumn *>(g_ptr_array_index(sql->columns, j));
        reply.names << fromLib(col->name);
        // Holds a date column per result column, or null, so dates can be read from their raw
        // bytes below.
        dates.push_back(dateColumn(sql->cur_table, col->name));
    }
    while (mdb_sql_fetch_row(sql, sql->cur_table)) {
        QStringList values;
        values.reserve(columns);
        for (int j = 0; j < columns; ++j) {
            // A date's value is still where the row was read from.
            const MdbColumn *date = dates[size_t(j)];
            // The raw 8-byte double is used only if it lies wholly inside the page buffer; any
            // other date cell stays empty instead of taking the library's text.
            if (date && date->cur_value_len == 8 && date->cur_value_start >= 0 && date->cur_value_start + 8 <= int(sizeof q.mdb()->pg_buf))
                values << AccessDateText(mdb_get_double(q.mdb()->pg_buf, date->cur_value_start));
            else if (date)
                values << QString();
            else
                values << fromLib(static_cast<const char *>(g_ptr_array_index(sql->bound_values, j)));
        }
        reply.rows << values;
    }
    // The captured text is examined only when a condition was given; finish() also gives stderr
    // back before any throw.
    if (!where.isEmpty()) {
        if (const QString reason = unappliedCondition(chatter.finish()); !reason.isEmpty())
            throw ImportError(QStringLiteral("The condition \"%1\" cannot be applied: %2").arg(where, reason));
    }
}

// Our address space now, in bytes: the child's memory limit is counted on top of it.
qint64 addressSpace()
{
    // The first field of statm is the total size in pages. Any failure returns 0, so the child's
    // cap is then memoryBytes alone.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readLine().split(' ').value(0).toLongLong() * qint64(sysconf(_SC_PAGESIZE));
}

// Retries after interrupts and stops quietly on any other error. A short write leaves a truncated
// stream, which the parent reports as a damaged file.
void writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += n;
    }
}

// Never returns. It exits 0 after sending the reply, 3 when memory ran out, and 4 on any other
// non-ImportError exception.
[[noreturn]] void childMain(int fd, const ImportEngineMdb::ReadLimits &limits, qint64 base, const std::function<void(Reply &)> &work)
{
    // The library's text (debug dumps, warnings) must not reach our output.
    const int devnull = ::open("/dev/null", O_RDWR);
    if (devnull >= 0) {
        ::dup2(devnull, STDIN_FILENO);
        ::dup2(devnull, STDOUT_FILENO);
        ::dup2(devnull, STDERR_FILENO);
    }
    // The cap sits on top of what is already mapped. For example, 200 MB mapped plus memoryBytes
    // of 256 MB gives a 456 MB cap.
    const rlimit memory{rlim_t(base + limits.memoryBytes), rlim_t(base + limits.memoryBytes)};
    ::setrlimit(RLIMIT_AS, &memory);
    // The soft limit one second past the deadline raises SIGXCPU; the hard limit one second later
    // raises SIGKILL.
    const rlimit cpu{rlim_t(limits.seconds + 1), rlim_t(limits.seconds + 2)};
    ::setrlimit(RLIMIT_CPU, &cpu);
    const rlimit core{0, 0};
    ::setrlimit(RLIMIT_CORE, &core);
    Reply reply;
    try {
        work(reply);
    } catch (const ImportError &e) {
        // An ImportError travels back as text in a Reply whose other fields are cleared.
        reply = Reply();
        reply.error = e.message();
    } catch (const std::bad_alloc &) {
        ::_exit(3);
    } catch (...) {
        ::_exit(4);
    }
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << reply;
    }
    // _exit skips the exit handlers and destructors of state copied from the parent.
    writeAll(fd, bytes);
    ::_exit(0);
}

// Runs `work` in a child process under the limits and returns what it read.
Reply readInChild(const QString &fileName, const std::function<void(Reply &)> &work)
{
    // Read in the parent before the fork, so parent and child use the same values.
    const ImportEngineMdb::ReadLimits limits = ImportEngineMdb::readLimits();
    const QString damaged = QStringLiteral("Unable to read the database \"%1\": ").arg(fileName);
    int fds[2];
    // O_CLOEXEC keeps these pipe fds out of any program the process later starts.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw ImportError(damaged + QString::fromLocal8Bit(std::strerror(errno)));
    const qint64 base = addressSpace();
    // Flushing before fork keeps buffered output from being written twice, once by each process.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int e = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        throw ImportError(damaged + QString::fromLocal8Bit(std::strerror(e)));
    }
    if (pid == 0) {
        ::close(fds[0]);
        childMain(fds[1], limits, base, work);
    }
    ::close(fds[1]);

    QByteArray bytes;
    QDeadlineTimer deadline(std::chrono::seconds(limits.seconds));
    bool timedOut = false;
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        // Waits at most a second at a time, so the deadline is checked regularly even when nothing
        // arrives.
        const int ready = ::poll(&p, 1, int(qMin<qint64>(deadline.remainingTime(), 1000)));
        if (ready < 0 && errno != EINTR)
            break;
        // Checked even when data is ready, so a child that keeps writing is still stopped in time.
        if (deadline.hasExpired()) {
            timedOut = true;
            break;
        }
        if (ready <= 0)
            continue;
        char buffer[64 * 1024];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file (the child closed the pipe) or a read error ends the loop.
        if (n <= 0)
            break;
        bytes.append(buffer, n);
    }
    ::close(fds[0]);
    // The child is killed only on timeout; otherwise waitpid waits for it to exit by itself.
    if (timedOut)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut)
        throw ImportError(damaged + QStringLiteral("it took longer than %1 seconds; the file is probably damaged").arg(limits.seconds));
    // Exit code 3 or SIGABRT means memory ran out, and SIGXCPU or SIGKILL means time ran out. Any
    // other exit, code 4 included, is reported as a damaged file.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        const bool memory = WIFEXITED(status) && WEXITSTATUS(status) == 3;
        const bool signalled = WIFSIGNALED(status);
        if (memory || (signalled && WTERMSIG(status) == SIGABRT))
            throw ImportError(damaged + QStringLiteral("it needed more than %1 MB; the file is probably damaged").arg(limits.memoryBytes >> 20));
        if (signalled && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL))
            throw ImportError(damaged + QStringLiteral("it took longer than %1 seconds; the file is probably damaged").arg(limits.seconds));
        throw ImportError(damaged + QStringLiteral("the file is damaged or not an Access database"));
    }
    Reply reply;
    QDataStream in(bytes);
    in >> reply;
    // An empty or truncated stream leaves the status not Ok.
    if (in.status() != QDataStream::Ok)
        throw ImportError(damaged + QStringLiteral("the file is damaged or not an Access database"));
    // The child's own error message is rethrown unchanged.
    if (!reply.error.isEmpty())
        throw ImportError(reply.error);
    return reply;
}

} // namespace

ImportEngineMdb::ReadLimits &ImportEngineMdb::readLimits()
{
    // One shared, modifiable set of limits, read afresh by each readInChild.
    static ReadLimits limits;
    return limits;
}

QStringList ImportEngineMdb::ListTables(const QString &fileName)
{
    // Checked in the parent so a missing file never costs a fork.
    if (!QFileInfo(fileName).isFile())
        throw ImportError(QStringLiteral("Unable to open file \"%1\": file not found").arg(fileName));
    return readInChild(fileName, [&](Reply &r) { listTables(fileName, r); }).tables;
}

void ImportEngineMdb::LoadRows(const QString &fileName, PreviewTable &table)
{
    // Shared state is reset first, so an early return or a throw leaves no stale header or names.
    m_headerRow = false;
    m_columnNames.clear();
    const QString from = options().from;
    if (from.isEmpty())
        return;
    if (!QFileInfo(fileName).isFile())
        throw ImportError(QStringLiteral("Unable to open file \"%1\": file not found").arg(fileName));
    const QString where = options().where;
    const Reply reply = readInChild(fileName, [&](Reply &r) { readTable(fileName, from, where, r); });
    const QStringList &names = reply.names;
    m_columnNames = names;
    // The column names become a first row only when there are data rows and autoAssign is set;
    // AssignColumns later takes that row out.
    if (!reply.rows.isEmpty() && options().autoAssign && !names.isEmpty()) {
        table.AddRow(names[0]).cells.append(names.mid(1));
        m_headerRow = true;
    }
    // One extra slot for the possible header row.
    table.reserveRows(int(reply.rows.size()) + 1);
    for (const QStringList &values : reply.rows) {
        if (values.isEmpty())
            continue;
        PreviewRow &row = table.AddRow(values[0]);
        row.cells.append(values.mid(1));
    }
}

void ImportEngineMdb::AssignColumns(PreviewTable &table)
{
    // Each column up to the number of names gets its source name, whether or not a header row
    // exists.
    for (int k = 0; k < table.ColumnCount() && k < m_columnNames.size(); ++k)
        table.SetColumnSource(k, m_columnNames[k]);
    if (!m_headerRow || table.RowCount() == 0)
        return;
    QStringList tags;
    // Tag list index f is field number f, so a matching position is the field to assign.
    for (int f = 0; f < FieldCount; ++f)
        tags << ExportTag(f);
    const PreviewRow &header = table.row(0);
    for (int k = 0; k < table.ColumnCount() && k < header.cells.size(); ++k) {
        const QString &name = header.cells[k];
        // A PICTURENAME column gets the picture tag. Other names are matched against the export
        // tags, and a column is assigned only when its field is importable.
        if (SameTextAscii(name, QStringLiteral("PICTURENAME"))) {
            table.SetColumn(k, PictureTag, QString());
            continue;
        }
        const int field = IndexOfText(name, tags);
        if (IsImportable(field))
            table.SetColumn(k, field, QString());
    }
    // The header row is removed and the flag cleared, so a second call cannot remove a data row.
    table.RemoveRow(0);
    m_headerRow = false;
}

QString ImportEngineMdb::FileFilter() const
{
    return QStringLiteral("Microsoft Access Database (*.mdb, *.accdb)|*.mdb;*.accdb");
}

} // namespace vgc
