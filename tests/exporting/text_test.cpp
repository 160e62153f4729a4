/*
 * Runs the delimited and SQL text exports on small hand-built lists and compares each written file
 * with its exact expected text, covering quoting, line-break replacement, picture columns, update
 * mode, table-name checks, and rating and date formats. Two tests then load a full SQL export into
 * a database to show the statements run and give the values back: SQLite through Qt's driver, and
 * PostgreSQL through ScratchPostgres, a throwaway server that initdb and pg_ctl build in a
 * temporary folder and that psql queries. The PostgreSQL test is skipped when those programs are
 * missing.
 */
#include "exporttest.h"

#include "catalog/catalogoptions.h"
#include "catalog/generator.h"
#include "catalog/localeutil.h"
#include "catalog/textutil.h"

#include <QCoreApplication>
#include <QDate>
#include <QProcess>
#include <QStandardPaths>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <unistd.h>

using namespace vgc;

class TextExportTest : public ExportTest
{
protected:
    // Picture copying is off by default so the expected texts carry no picture column; the tests
    // that want one turn it back on.
    void SetUp() override
    {
        ExportTest::SetUp();
        options.copyPictures = false;
    }
    // Writes out.csv or out.sql in the test folder and returns the file's text on success, else
    // the error from run, so a failed export shows its message in the mismatch.
    QString exportText(ExportFormat format)
    {
        const QString file = path(format == ExportFormat::Csv ? QStringLiteral("out.csv") : QStringLiteral("out.sql"));
        const QString error = run(format, file);
        return error.isEmpty() ? read(file) : error;
    }
};

TEST_F(TextExportTest, DelimitedQuotingAndLineBreaks)
{
    Game &g = add(1, QStringLiteral("He said \"hi\""));
    g.setText(Description, QStringLiteral("line one\r\nline two"));
    options.csvFields = QStringList{QStringLiteral("Number"), QStringLiteral("Original Title"), QStringLiteral("Translated Title"),
                                    QStringLiteral("Description")};
    // Each case is a delimiter, a quote (bloc) and a line-break replacement, with the single line
    // expected for the one game. A tab-delimited case with quotes doubles the inner quotes and
    // turns the description's CRLF into the replacement. An empty bloc leaves values unquoted. A
    // "[tab]" bloc is written as a tab character, and the delimiter ",x" is written as its first
    // character only.
    const struct
    {
        const char *delimiter;
        const char *bloc;
        const char *linebreaks;
        const char *line;
    } cases[] = {
        {"[tab]", "\"", "\\|", "\"1\"\t\"He said \"\"hi\"\"\"\t\"\"\t\"line one\\|line two\"\r\n"},
        {";", "", " ", "1;He said \"hi\";;line one line two\r\n"},
        {",", "'", "<br>", "'1','He said \"hi\"','','line one<br>line two'\r\n"},
        // No replacement keeps the line breaks inside the quotes, double quotes when none is chosen.
        {",x", "[tab]", "", "\t1\t,\tHe said \"hi\"\t,\t\t,\tline one\r\nline two\t\r\n"},
        {";", "", "", "1;He said \"hi\";;\"line one\r\nline two\"\r\n"},
    };
    for (const auto &c : cases) {
        options.csvDelimiter = QString::fromUtf8(c.delimiter);
        options.csvBloc = QString::fromUtf8(c.bloc);
        options.csvLinebreaks = QString::fromUtf8(c.linebreaks);
        // The delimiter and bloc are streamed into the failure message to name the failing case.
        EXPECT_EQ(exportText(ExportFormat::Csv), QString::fromUtf8(c.line)) << c.delimiter << c.bloc;
    }
}

// The unknown field name is left out of the titles and the rows. With copyPictures a Picture
// column is appended; column titles are unquoted while values are quoted, and the game without a
// picture gets an empty last cell.
TEST_F(TextExportTest, DelimitedTitlesAndPictureColumn)
{
    Game &g = add(3, QStringLiteral("Pic"));
    // Only the extension is given here: the copied file is named from the output file's base name
    // and the game number, out_3.gif, and its bytes are copied unchanged.
    g.setPictureName(QStringLiteral(".gif"));
    g.setPictureData(QByteArray("GIF89a"));
    add(4, QStringLiteral("NoPic"));
    options.copyPictures = true;
    options.csvColumnTitles = true;
    options.csvFields = QStringList{QStringLiteral("Number"), QStringLiteral("no such field"), QStringLiteral("Original Title")};
    EXPECT_EQ(exportText(ExportFormat::Csv),
              QStringLiteral("Number,Original Title,Picture\r\n\"3\",\"Pic\",out_3.gif\r\n\"4\",\"NoPic\",\r\n"));
    EXPECT_EQ(readBytes(path(QStringLiteral("out_3.gif"))), QByteArray("GIF89a"));
}

TEST_F(TextExportTest, SqlStatementsLetterForLetter)
{
    Game &g = add(12, QStringLiteral("Tom's Game"));
    options.sqlTableName = QStringLiteral("games");
    options.sqlFields = QStringList{QStringLiteral("Number"), QStringLiteral("Original Title")};
    // Number becomes NUM INT NOT NULL and the primary key, Original Title becomes ORIGINALTITLE
    // TEXT, and the apostrophe is doubled inside the quoted value.
    EXPECT_EQ(exportText(ExportFormat::Sql),
              QStringLiteral("DROP TABLE IF EXISTS games;\r\n"
                             "CREATE TABLE games (NUM INT NOT NULL, ORIGINALTITLE TEXT, PRIMARY KEY (NUM));\r\n"
                             "INSERT INTO games (NUM, ORIGINALTITLE) VALUES (12, 'Tom''s Game');\r\n"));

    // Update mode takes the number out of the chosen fields and ignores drop and create.
    options.sqlUpdate = true;
    {
        // ExportJob is used directly here so that its own options can be read after the run; they
        // show Number taken out of sqlFields.
        ExportJob job(list, catalogFile(), options);
        ASSERT_TRUE(job.Run(ExportFormat::Sql, path(QStringLiteral("u.sql"))));
        EXPECT_EQ(read(path(QStringLiteral("u.sql"))), QStringLiteral("UPDATE games SET ORIGINALTITLE = 'Tom''s Game' WHERE NUM = 12;\r\n"));
        EXPECT_EQ(job.options().sqlFields, QStringList{QStringLiteral("Original Title")});
    }
    options.sqlFields.clear();
    // With no fields left the SET clause is empty, yet the statement is still written, with its
    // two spaces.
    EXPECT_EQ(exportText(ExportFormat::Sql), QStringLiteral("UPDATE games SET  WHERE NUM = 12;\r\n"));

    // With a picture column.
    g.setPictureName(QStringLiteral(".png"));
    g.setPictureData(QByteArray("PNG"));
    options.copyPictures = true;
    options.sqlUpdate = false;
    options.sqlDrop = false;
    // Dropping sqlDrop removes the DROP line; with no fields chosen the picture column is the only
    // one created and filled.
    EXPECT_EQ(exportText(ExportFormat::Sql), QStringLiteral("CREATE TABLE games (PICTURENAME TEXT);\r\n"
                                                            "INSERT INTO games (PICTURENAME) VALUES ('out_12.png');\r\n"));
}

TEST_F(TextExportTest, SqlTableNames)
{
    // Each case gives a table name and what SqlTableName returns. A name starting with a digit
    // gets a leading underscore, and an empty name gives Games. Names with spaces, semicolons,
    // quotes or accented letters are refused.
    const struct
    {
        const char *given;
        const char *written; // empty = refused
    } cases[] = {
        {"2009", "_2009"}, {"", "Games"}, {"my_games2", "my_games2"},
        {"games; DROP TABLE x", ""}, {"gam es", ""}, {"jeux_\u00e9t\u00e9", ""}, {"t\"", ""},
    };
    for (const auto &c : cases) {
        QString error;
        EXPECT_EQ(SqlTableName(QString::fromUtf8(c.given), &error), QString::fromUtf8(c.written)) << c.given;
        // The error is set exactly when no name is returned.
        EXPECT_EQ(error.isEmpty(), *c.written != 0) << c.given;
    }
    add(1, QStringLiteral("A"));
    options.sqlTableName = QStringLiteral("x; DELETE FROM y");
    // A refused name fails the whole export with the message, and no out.sql is written.
    EXPECT_TRUE(exportText(ExportFormat::Sql).contains(QStringLiteral("may hold only letters")));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("out.sql"))));
}

TEST_F(TextExportTest, SqlRatingsAndDates)
{
    Game &g = add(1, QStringLiteral("A"));
    g.setIntValue(Rating, 75);
    g.setIntValue(Date, DaysFromDate(QDate(2008, 5, 1)));
    add(2, QStringLiteral("B")); // unset date and rating
    options.sqlDrop = false;
    options.sqlFields = QStringList{QStringLiteral("Rating"), QStringLiteral("Date added")};
    // The rating 75 is written as 7.5 in a FLOAT column and the date as '2008-05-01' in a DATE
    // column; the game with neither set gets NULL for both.
    EXPECT_EQ(exportText(ExportFormat::Sql), QStringLiteral("CREATE TABLE games (RATING FLOAT, DATEADD DATE);\r\n"
                                                            "INSERT INTO games (RATING, DATEADD) VALUES (7.5, '2008-05-01');\r\n"
                                                            "INSERT INTO games (RATING, DATEADD) VALUES (NULL, NULL);\r\n"));
    // catalogOptions is shared with the export: with ratingTrunc, 75 gives 7 in an INT column, and
    // an empty sqlDate writes the date as 5/1/2008.
    catalogOptions().ratingTrunc = true;
    options.sqlDate.clear();
    options.sqlCreate = true;
    const QString text = exportText(ExportFormat::Sql);
    EXPECT_TRUE(text.contains(QStringLiteral("(RATING INT, DATEADD DATE)")));
    EXPECT_TRUE(text.contains(QStringLiteral("VALUES (7, '5/1/2008')")));
}

// The export loaded into SQLite: every row reads back, and taking the columns by their tags (as
// the database import does) gives the games' fields back.
TEST_F(TextExportTest, SqlLoadsIntoSqlite)
{
    GenerateCatalog(list, 300, 7, true);
    // This extra game puts quotes, SQL comment marks, a semicolon and non-ASCII letters into one
    // title; its description and date are set below.
    Game &odd = add(100000, QStringLiteral("Tom's \"Game\" -- ; DROP TABLE games; \u00e9\u4e2d"));
    odd.setText(Description, QStringLiteral("first\r\nsecond 'quoted'"));
    odd.setIntValue(Date, DaysFromDate(QDate(2008, 5, 1)));
    options.copyPictures = true;
    // The replacement keeps each statement on a single line, and the read-back below turns it into
    // CRLF again.
    options.sqlLinebreaks = QStringLiteral("<br />");
    for (int f = 0; f < FieldCount; ++f)
        options.sqlFields << FieldNames()[f];
    const QString file = path(QStringLiteral("out.sql"));
    ASSERT_EQ(run(ExportFormat::Sql, file), QString());

    {
        // A named connection opened inside braces lets the database and query objects be destroyed
        // before removeDatabase, which Qt expects.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("export"));
        db.setDatabaseName(path(QStringLiteral("games.db")));
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        // One statement per CRLF line: a DROP, a CREATE and one INSERT per game, hence Count() +
        // 2.
        const QStringList statements = read(file).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        ASSERT_EQ(statements.size(), list.Count() + 2);
        QSqlQuery q(db);
        for (const QString &s : statements)
            ASSERT_TRUE(q.exec(s)) << q.lastError().text().toStdString() << " in " << s.toStdString();

        ASSERT_TRUE(q.exec(QStringLiteral("SELECT * FROM games ORDER BY NUM")));
        const QSqlRecord rec = q.record();
        int rows = 0;
        while (q.next()) {
            // The original game is found by the NUM column, so every row must carry a number the
            // list holds.
            const Game &original = *list.FindByNumber(q.value(QStringLiteral("NUM")).toInt());
            Game back;
            back.InitFields();
            for (int c = 0; c < rec.count(); ++c) {
                const QString column = rec.fieldName(c);
                const QString value = q.value(c).toString();
                // Only whether a picture name is set is compared, since the written name is the
                // copied file's, not the game's.
                if (SameTextAscii(column, QStringLiteral("PICTURENAME"))) {
                    back.setPictureName(value);
                    continue;
                }
                // Columns are matched to fields by ExportTag, compared with SameTextAscii, as the
                // database import takes them.
                for (int f = 0; f < FieldCount; ++f)
                    if (SameTextAscii(column, ExportTag(f)))
                        back.SetFieldValue(f, value.contains(QStringLiteral("<br />")) ? QString(value).replace(QStringLiteral("<br />"), QStringLiteral("\r\n")) : value);
            }
            for (int f = 0; f < FieldCount; ++f)
                EXPECT_EQ(back.GetFieldValue(f, false), original.GetFieldValue(f, false)) << "game " << original.number() << " field " << f;
            EXPECT_EQ(back.pictureName().isEmpty(), original.pictureName().isEmpty());
            ++rows;
        }
        EXPECT_EQ(rows, list.Count());
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("export"));
}

namespace {

// A PostgreSQL server of the test's own in a temporary folder on 127.0.0.1, when its programs
// are installed. The server refuses to run as root, so then it runs as "nobody".
class ScratchPostgres
{
public:
    // The stop runs in the destructor body, before m_dir is destroyed, so the server is stopped
    // before its data folder is removed.
    ~ScratchPostgres()
    {
        if (m_started)
            server({QStringLiteral("stop"), QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("-w")});
    }

    // Empty when the server runs, else why not.
    QString start()
    {
        // Version folders under /usr/lib/postgresql are tried in reverse name order, and the PATH
        // is used when none holds initdb.
        QStringList dirs = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed);
        for (QString &d : dirs)
            d = QStringLiteral("/usr/lib/postgresql/") + d + QStringLiteral("/bin");
        const QString initdb = QStandardPaths::findExecutable(QStringLiteral("initdb"), dirs).isEmpty()
                                   ? QStandardPaths::findExecutable(QStringLiteral("initdb"))
                                   : QStandardPaths::findExecutable(QStringLiteral("initdb"), dirs);
        if (initdb.isEmpty())
            return QStringLiteral("initdb is not installed");
        m_bin = QFileInfo(initdb).canonicalPath() + u'/';
        m_psql = QFileInfo::exists(m_bin + QStringLiteral("psql")) ? m_bin + QStringLiteral("psql")
                                                                   : QStandardPaths::findExecutable(QStringLiteral("psql"));
        if (m_psql.isEmpty() || !QFileInfo::exists(m_bin + QStringLiteral("pg_ctl")))
            return QStringLiteral("psql or pg_ctl is not installed");
        // As root, every server program runs through setpriv as user and group 65534, and the
        // temporary folder's permissions are widened so that user can write in it.
        if (::geteuid() == 0) {
            m_asUser = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
            if (m_asUser.isEmpty())
                return QStringLiteral("running as root without setpriv to become nobody");
            if (!QFile::setPermissions(m_dir.path(), QFileDevice::Permissions(0x7777)))
                return QStringLiteral("cannot open the temporary folder to nobody");
        }
        const QString data = m_dir.filePath(QStringLiteral("data"));
        QString output;
        // The cluster has one user, vgc, trusted without a password, UTF-8 encoding and the C
        // locale.
        if (!runAs(m_bin + QStringLiteral("initdb"),
                   {QStringLiteral("-D"), data, QStringLiteral("-U"), QStringLiteral("vgc"), QStringLiteral("--auth=trust"),
                    QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C"), QStringLiteral("--no-sync")},
                   &output))
            return QStringLiteral("initdb failed: ") + output;
        // Another test may hold a port: try a few.
        for (int attempt = 0; attempt < 5 && !m_started; ++attempt) {
            // The port comes from the process id: for pid 1000, attempt 0 gives 20000 + 7000 =
            // 27000 and attempt 1 gives 20000 + 10001 = 30001, always within 20000 to 49999.
            m_port = 20000 + int((QCoreApplication::applicationPid() * 7 + attempt * 3001) % 30000);
            m_started = server({QStringLiteral("start"), QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"),
                                QStringLiteral("-l"), m_dir.filePath(QStringLiteral("log")), QStringLiteral("-o"),
                                QStringLiteral("-c listen_addresses=127.0.0.1 -k ") + m_dir.path() + QStringLiteral(" -p ")
                                    + QString::number(m_port)});
        }
        return m_started ? QString() : QStringLiteral("the server did not start");
    }

    // Runs psql with ON_ERROR_STOP; the output on success, else the error prefixed with "!".
    QString psql(const QStringList &args)
    {
        QProcess p;
        // -X skips the user's startup file, and -A with -t prints bare rows with fields joined by
        // "|", which the expected strings below rely on.
        p.start(m_psql, QStringList{QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
                                    QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"),
                                    QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(m_port),
                                    QStringLiteral("-U"), QStringLiteral("vgc"), QStringLiteral("-d"), QStringLiteral("postgres")}
                            + args);
        // ON_ERROR_STOP makes psql exit nonzero on the first failing statement, so any failure
        // returns stderr with a leading "!".
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return u'!' + QString::fromUtf8(p.readAllStandardError());
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

private:
    bool server(const QStringList &args)
    {
        return runAs(m_bin + QStringLiteral("pg_ctl"), QStringList{QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data"))} + args);
    }
    bool runAs(const QString &program, const QStringList &args, QString *output = nullptr)
    {
        QProcess p;
        p.setWorkingDirectory(m_dir.path());
        if (m_asUser.isEmpty())
            p.start(program, args);
        else
            p.start(m_asUser, QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                          QStringLiteral("--clear-groups"), program} + args);
        // Success needs the process to finish within 120 seconds, exit normally and return 0;
        // stderr is handed back either way when asked for.
        const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (output)
            *output = QString::fromUtf8(p.readAllStandardError());
        return ok;
    }

    QTemporaryDir m_dir;
    QString m_bin, m_psql, m_asUser;
    int m_port = 0;
    bool m_started = false;
};

} // namespace

// Unset numbers and dates must be NULL and numbers bare, or a database with strict column types
// refuses the rows.
TEST_F(TextExportTest, SqlLoadsIntoPostgres)
{
    GenerateCatalog(list, 40, 3, true);
    Game &bare = add(100000, QStringLiteral("Tom's \"Game\" \\ back\u00e9"));
    // The date is set to 0 and the other number fields to -1; the export must write these as NULL
    // for a strictly typed database to accept the row.
    for (int f : {Year, Disks, LocalPlayers, NetworkPlayers, Rating, Date})
        bare.setIntValue(f, f == Date ? 0 : -1);
    bare.setText(Description, QStringLiteral("first\r\nsecond"));
    for (int f = 0; f < FieldCount; ++f)
        options.sqlFields << FieldNames()[f];
    const QString file = path(QStringLiteral("out.sql"));
    ASSERT_EQ(run(ExportFormat::Sql, file), QString());

    // The server is started only after the export has run, and the test is skipped with the reason
    // when it cannot start.
    ScratchPostgres pg;
    const QString why = pg.start();
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const QString loaded = pg.psql({QStringLiteral("-f"), file});
    ASSERT_FALSE(loaded.startsWith(u'!')) << loaded.toStdString();
    EXPECT_EQ(pg.psql({QStringLiteral("-c"), QStringLiteral("SELECT count(*) FROM games")}), QString::number(list.Count()));
    // YEAR comes back NULL, shown as -1 through coalesce, RATING and DATEADD are NULL, the
    // backslash and accent survive, and the description's line break reads back as a backslash
    // followed by n.
    EXPECT_EQ(pg.psql({QStringLiteral("-c"),
                       QStringLiteral("SELECT coalesce(YEAR, -1), RATING IS NULL, DATEADD IS NULL, ORIGINALTITLE, DESCRIPTION "
                                      "FROM games WHERE NUM = 100000")}),
              QStringLiteral("-1|t|t|Tom's \"Game\" \\ back\u00e9|first\\nsecond"));
}
