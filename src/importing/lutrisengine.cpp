/*
 * Reads the Lutris game library from its SQLite file into preview rows. LoadRows takes the named
 * file, or else the first candidate that exists under the home folder. It checks the file's
 * 16-byte SQLite header, opens a private read-only connection through Connection, and selects the
 * wanted columns that exist. Each named game becomes a row of eleven columns, which AssignColumns
 * maps to catalog fields. The Connection's destructor closes and unregisters its connection on
 * every way out of LoadRows, throws included.
 */
#include "importing/lutrisengine.h"

#include "catalog/fields.h"
#include "importing/previewtable.h"
#include "importing/steamengine.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace vgc {

namespace {

// Counts every row read, including rows skipped for having no name.
constexpr int kMaxGames = 1'000'000;

// One read-only connection of its own, removed when done.
class Connection
{
public:
    explicit Connection(const QString &fileName)
    {
        // The atomic counter gives every connection a distinct name, so loads that overlap never
        // share or replace each other's registered connection.
        static QAtomicInt counter;
        m_name = QStringLiteral("vgc-lutris-%1").arg(counter.fetchAndAddRelaxed(1));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(fileName);
        // Never create, change or lock out the file Lutris is using.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=3000"));
    }
    // The inner scope drops the QSqlDatabase handle before removeDatabase, because Qt warns when a
    // connection is removed while handles to it still exist.
    ~Connection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    // Passing false means fetching the handle never opens the connection by itself.
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
};

// Empty for zero, negative, NaN (the negated test catches it) or implausibly large values.
// Example: 1.5 h is 90 minutes, which gives "1 h 30 min"; 0.999 h rounds to 60 minutes, which
// gives "1 h 00 min".
QString playTimeText(double hours)
{
    if (!(hours > 0) || hours > 1e7)
        return QString();
    const qint64 minutes = qRound64(hours * 60);
    return QStringLiteral("%1 h %2 min").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

QStringList LutrisDatabaseCandidates(const QString &home)
{
    const QDir dir(home);
    // The native location comes first, so it wins when both exist.
    return {dir.filePath(QStringLiteral(".local/share/lutris/pga.db")), dir.filePath(QStringLiteral(".var/app/net.lutris.Lutris/data/lutris/pga.db"))};
}

void ImportEngineLutris::LoadRows(const QString &fileName, PreviewTable &table)
{
    QString file = fileName;
    // With no file named, the first candidate that is a regular file is used.
    if (file.isEmpty()) {
        const QStringList candidates = LutrisDatabaseCandidates(homeFolder());
        for (const QString &c : candidates)
            if (QFileInfo(c).isFile()) {
                file = c;
                break;
            }
        // The message lists the candidates under "~" rather than the real home path, keeping the
        // text short.
        if (file.isEmpty())
            throw ImportError(QStringLiteral("no Lutris database found (looked in %1); name the pga.db file")
                                  .arg(LutrisDatabaseCandidates(QStringLiteral("~")).join(QLatin1String(", "))));
    }
    // Read errors show only the file name; open and format errors show the full path.
    const QString shown = QFileInfo(file).fileName();
    {
        QFile f(file);
        if (!QFileInfo(file).isFile() || !f.open(QIODevice::ReadOnly))
            throw ImportError(QStringLiteral("cannot open \"%1\": %2").arg(file, QFileInfo(file).isDir() ? QStringLiteral("it is a folder") : f.errorString()));
        // Compares all 16 bytes including the final zero byte; a file shorter than 16 bytes also
        // fails.
        if (f.read(16) != QByteArrayView("SQLite format 3\0", 16))
            throw ImportError(QStringLiteral("\"%1\" is not a Lutris database (not an SQLite file)").arg(file));
    }
    // Checked after the header, so a file of the wrong kind is reported as such even without the
    // driver.
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        throw ImportError(QStringLiteral("Qt's SQLite driver is not installed (Debian package libqt6sql6-sqlite)"));

    Connection connection(file);
    QSqlDatabase db = connection.db();
    if (!db.open())
        throw ImportError(QStringLiteral("cannot open \"%1\": %2").arg(file, db.lastError().text()));
    // An empty record means the table is missing or could not be read; the probe below tells those
    // cases apart.
    const QSqlRecord columns = db.record(QStringLiteral("games"));
    if (columns.isEmpty() || columns.indexOf(QStringLiteral("name")) < 0) {
        QSqlQuery probe(db);
        // A damaged or locked file reports its reason on the first statement.
        if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
            throw ImportError(QStringLiteral("cannot read \"%1\": %2").arg(shown, probe.lastError().text()));
        throw ImportError(QStringLiteral("\"%1\" is not a Lutris database (it has no table of games)").arg(file));
    }
    // Older databases lack some columns; those read as empty.
    const QStringList wanted = {QStringLiteral("name"), QStringLiteral("platform"), QStringLiteral("year"), QStringLiteral("runner"),
                                QStringLiteral("installed"), QStringLiteral("playtime"), QStringLiteral("service"), QStringLiteral("service_id")};
    // Missing columns are selected as NULL, so positions 0 to 7 stay fixed for the value(i) reads
    // below and the missing values read as empty or zero.
    QStringList select;
    for (const QString &c : wanted)
        select << (columns.indexOf(c) >= 0 ? c : QStringLiteral("NULL"));
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // Case-insensitive name order with id as the tiebreak keeps the row order stable between
    // loads.
    if (!query.exec(QStringLiteral("SELECT %1 FROM games ORDER BY name COLLATE NOCASE, id").arg(select.join(QLatin1String(", ")))))
        throw ImportError(QStringLiteral("cannot read \"%1\": %2").arg(shown, query.lastError().text()));
    int count = 0;
    while (query.next()) {
        if (++count > kMaxGames)
            throw ImportError(QStringLiteral("\"%1\" holds more than %2 games").arg(shown).arg(kMaxGames));
        const QString name = query.value(0).toString().trimmed();
        if (name.isEmpty())
            continue;
        const QString platform = query.value(1).toString().trimmed();
        const int yearValue = query.value(2).toInt();
        // A missing or non-numeric year reads as 0, and any value outside 1 to 9999 becomes empty.
        const QString year = yearValue > 0 && yearValue < 10000 ? QString::number(yearValue) : QString();
        const QString runner = query.value(3).toString().trimmed();
        const bool installed = query.value(4).toInt() != 0;
        const double hours = query.value(5).toDouble();
        const QString service = query.value(6).toString().trimmed();
        const QString serviceId = query.value(7).toString().trimmed();
        bool numeric = false;
        // Only the steam service (any letter case) with a positive numeric id gets a store
        // address. For example, "Steam" with "220" gives 220, while "gog" gives 0 with numeric
        // false.
        const qint64 appId = service.compare(QLatin1String("steam"), Qt::CaseInsensitive) == 0 ? serviceId.toLongLong(&numeric) : 0;
        const QString address = numeric && appId > 0 ? SteamStoreAddress(appId) : QString();

        QStringList summary;
        if (!runner.isEmpty())
            summary << QStringLiteral("runner %1").arg(runner);
        summary << (installed ? QStringLiteral("installed") : QStringLiteral("not installed"));
        if (const QString played = playTimeText(hours); !played.isEmpty())
            summary << QStringLiteral("play time %1").arg(played);
        if (!service.isEmpty())
            summary << (serviceId.isEmpty() ? QStringLiteral("service %1").arg(service) : QStringLiteral("service %1 (%2)").arg(service, serviceId));
        // The name is the row key, and the cells that follow must stay in the order of the column
        // names in AssignColumns.
        PreviewRow &row = table.AddRow(name);
        row.cells << platform << year << address << QStringLiteral("Lutris: ") + summary.join(QLatin1String(", "))
                  << (service.isEmpty() ? QString() : QStringLiteral("Digital download")) << runner
                  << (installed ? QStringLiteral("yes") : QStringLiteral("no"))
                  << (hours > 0 && hours < 1e7 ? QString::number(hours, 'f', 1) : QString()) << service << serviceId;
    }
    // Tells a read that failed partway through apart from a normal end of rows.
    if (query.lastError().isValid())
        throw ImportError(QStringLiteral("cannot read \"%1\": %2").arg(shown, query.lastError().text()));
}

void ImportEngineLutris::AssignColumns(PreviewTable &table)
{
    // The tags pair with the first six names in order. The comments column gets Comments only when
    // the playTime option is set, and otherwise NoTag.
    assignColumns(table,
                  {"name", "platform", "year", "store address", "comments", "media type", "runner", "installed", "play time (hours)",
                   "service", "service id"},
                  {OriginalTitle, Platform, Year, URL, options().playTime ? Comments : NoTag, MediaType});
}

QString ImportEngineLutris::WebAddress() const
{
    return QStringLiteral("https://lutris.net/");
}

QString ImportEngineLutris::FileFilter() const
{
    return QStringLiteral("Lutris database (pga.db)|*.db");
}

} // namespace vgc
