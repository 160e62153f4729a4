/*
 * Tests the Access database engine against fixture files in several ways. It lists tables, loads
 * each one with its row and column counts, applies the optional where condition and picks column
 * tags from captions. It also refuses table names the file does not list, stops on damaged files
 * within read limits and turns stored date values into text. load writes the table and condition
 * into the engine options before each FillPreview, so other options set by a test stay in force
 * for later loads.
 */
#include "testutil.h"

#include "catalog/gamelist.h"
#include "importing/importjob.h"
#include "importing/mdbengine.h"

#include <QFile>
#include <QTemporaryDir>

#include <cmath>

using namespace vgc;

class MdbTest : public LocaleTest
{
protected:
    // where defaults to empty, so a call without a condition clears one left by an earlier call.
    void load(const QString &file, const QString &from, const QString &where = QString())
    {
        engine.options().from = from;
        engine.options().where = where;
        FillPreview(engine, file, table);
    }
    ImportEngineMdb engine{QStringLiteral("Microsoft Access Database")};
    PreviewTable table;
};

TEST_F(MdbTest, EveryTableOfNorthwind)
{
    REQUIRE_FIXTURE(file, "mdb/nwind.mdb");
    const QStringList tables = ImportEngineMdb::ListTables(file);
    // Each tuple gives a table with its rows and columns; one name has a non-ASCII character,
    // which checks how names are encoded.
    const std::vector<std::tuple<QString, int, int>> expected = {
        {QStringLiteral("Order Details"), 2155, 5}, {QStringLiteral("Orders"), 830, 14},   {QStringLiteral("Products"), 77, 10},
        {QStringLiteral("Shippers"), 3, 3},         {QStringLiteral("Categories"), 8, 4},  {QStringLiteral("Customers"), 91, 11},
        {QStringLiteral("Employees"), 9, 17},       {QStringLiteral("Suppliers"), 29, 12}, {QString::fromUtf8("Ums\xC3\xA4tze"), 830, 14},
    };
    ASSERT_EQ(tables.size(), qsizetype(expected.size()));
    for (const auto &[name, rows, columns] : expected) {
        EXPECT_TRUE(tables.contains(name)) << name.toStdString();
        load(file, name);
        EXPECT_EQ(table.RowCount(), rows) << name.toStdString();
        EXPECT_EQ(table.ColumnCount(), columns) << name.toStdString();
    }
    load(file, QString::fromUtf8("Ums\xC3\xA4tze"));
    EXPECT_EQ(table.cell(2, 8), QString::fromUtf8("M\xC3\xA8re Paillarde"));
    // A date with no time part is written as the date alone.
    EXPECT_EQ(table.cell(0, 3), QStringLiteral("1994-11-16")); // a date without time
}

TEST_F(MdbTest, HeaderRowOnlyWithAutoAssign)
{
    REQUIRE_FIXTURE(file, "mdb/nwind.mdb");
    // With autoAssign off, all three records remain as rows and no column gets a tag.
    engine.options().autoAssign = false;
    load(file, QStringLiteral("Shippers"));
    ASSERT_EQ(table.RowCount(), 3); // no record lost to a header row that was never added
    EXPECT_EQ(table.cell(0, 1), QStringLiteral("Speedy Express"));
    EXPECT_FALSE(table.AnyColumnAssigned());
}

TEST_F(MdbTest, AutoAssignByExportTags)
{
    REQUIRE_FIXTURE(file, "mdb/nwind.mdb");
    load(file, QStringLiteral("Categories")); // CategoryID, CategoryName, Description, Picture
    // Only the Description caption matches a tag; the other columns get NoTag.
    EXPECT_EQ(tagsOf(table), (std::vector<int>{NoTag, NoTag, Description, NoTag}));
    EXPECT_EQ(table.column(2).caption, QStringLiteral("Description"));
    EXPECT_EQ(table.cell(0, 1), QStringLiteral("Beverages"));
}

TEST_F(MdbTest, WhereCondition)
{
    REQUIRE_FIXTURE(file, "mdb/nwind.mdb");
    // Only one of the three shippers matches the condition, and its ShipperID is 2.
    load(file, QStringLiteral("Shippers"), QStringLiteral("CompanyName = 'United Package'"));
    ASSERT_EQ(table.RowCount(), 1);
    EXPECT_EQ(table.cell(0, 0), QStringLiteral("2"));
    EXPECT_THROW(load(file, QStringLiteral("Shippers"), QStringLiteral("bogus ((")), ImportError);
    // The library cannot compare Currency values; it would pass every record.
    EXPECT_THROW(load(file, QStringLiteral("Products"), QStringLiteral("UnitPrice > 50")), ImportError);
}

TEST_F(MdbTest, TableNameCannotChangeTheStatement)
{
    REQUIRE_FIXTURE(file, "mdb/nwind.mdb");
    // Each name, whether with a closing bracket, a trailing clause or simply unknown, must be
    // refused as not a table rather than run.
    for (const char *from : {"Shippers] WHERE ShipperID = 1 --", "Shippers]", "Nope"}) {
        try {
            load(file, QString::fromLatin1(from));
            ADD_FAILURE() << from << " was queried";
        } catch (const ImportError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("not a table"))) << e.message().toStdString();
        }
    }
}

TEST_F(MdbTest, EmptyTableQueriesNothingAndMissingFileFails)
{
    // An empty table name on a CSV file gives an empty table, not an error, while a missing file
    // fails both in loading and in listing tables.
    load(testData(QStringLiteral("headers.csv")), QString());
    EXPECT_EQ(table.RowCount(), 0);
    EXPECT_THROW(load(QStringLiteral("/nonexistent/db.mdb"), QStringLiteral("T")), ImportError);
    EXPECT_THROW(ImportEngineMdb::ListTables(QStringLiteral("/nonexistent/db.mdb")), ImportError);
}

TEST_F(MdbTest, DateTestDatabase)
{
    REQUIRE_FIXTURE(file, "mdb/DateTestDatabase.mdb");
    EXPECT_EQ(ImportEngineMdb::ListTables(file), QStringList{QStringLiteral("DateTest")});
    load(file, QStringLiteral("DateTest"));
    ASSERT_EQ(table.RowCount(), 6);
    ASSERT_EQ(table.ColumnCount(), 6);
    // The library's own text gave "1900-01-00" for these.
    EXPECT_EQ(table.cell(1, 1), QStringLiteral("9999-01-01"));
    EXPECT_EQ(table.cell(2, 1), QStringLiteral("1898-01-01"));
    EXPECT_EQ(table.cell(2, 2), QStringLiteral("1899-01-01"));
    EXPECT_EQ(table.cell(2, 3), QStringLiteral("1900-01-01"));
    EXPECT_EQ(table.cell(3, 1), QStringLiteral("0632-01-01"));
    EXPECT_EQ(table.cell(0, 2), QStringLiteral("2021-12-02"));
    EXPECT_EQ(table.cell(5, 4), QStringLiteral("New line\r\nin field"));

    // Column 1 is assigned to Date, so importing stores the value as a fixed date, which
    // FormatFixedDate turns back into text.
    AssignColumn(table, 1, Date, engine.options());
    GameList list;
    // ImportInto gives the number of games imported, one per row.
    ASSERT_EQ(ImportInto(list, table, engine, QString(), file), 6);
    EXPECT_EQ(FormatFixedDate(list.GameAt(0).intValue(Date)), QStringLiteral("2021-12-02"));
}

TEST_F(MdbTest, Access2007Database)
{
    REQUIRE_FIXTURE(file, "mdb/ASampleDatabase.accdb");
    EXPECT_TRUE(ImportEngineMdb::ListTables(file).contains(QStringLiteral("Asset Items")));
    load(file, QStringLiteral("Asset Items"));
    EXPECT_EQ(table.RowCount(), 65);
    EXPECT_EQ(table.column(4).tag, int(Description));
    EXPECT_EQ(table.column(12).tag, int(Comments));
    EXPECT_EQ(table.cell(0, 7), QStringLiteral("1997-09-02"));
    // Every table of this file must load without an error and hold at least one row.
    for (const QString &name : ImportEngineMdb::ListTables(file)) {
        EXPECT_NO_THROW(load(file, name)) << name.toStdString();
        EXPECT_GT(table.RowCount(), 0) << name.toStdString();
    }
}

namespace {

// A copy of `file` in `dir`, cut to `keep` bytes, or with `spoil` bytes from the middle on
// overwritten by a repeating pattern.
QString damagedCopy(const QString &file, const QTemporaryDir &dir, const QString &name, qint64 keep, qint64 spoil)
{
    QFile in(file);
    // Any failure gives an empty path, which the test later asserts against.
    if (!in.open(QIODevice::ReadOnly))
        return QString();
    QByteArray bytes = in.readAll();
    // A negative keep leaves the length unchanged.
    if (keep >= 0)
        bytes.truncate(keep);
    // Spoiling starts at the middle of the possibly cut bytes and stops at the end, whatever spoil
    // asks for.
    for (qint64 i = 0; i < spoil && bytes.size() / 2 + i < bytes.size(); ++i)
        bytes[bytes.size() / 2 + i] = char(0xA5 ^ (i * 7));
    const QString path = dir.filePath(name);
    QFile out(path);
    // A short or failed write also gives an empty path.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        return QString();
    return path;
}

} // namespace

// Damaged files made the library loop for ever with memory growing; in the child process they
// end in an error within the limits, and the engine stays usable.
TEST_F(MdbTest, DamagedFilesAreAnErrorWithinTheLimits)
{
    REQUIRE_FIXTURE(accdb, "mdb/ASampleDatabase.accdb");
    REQUIRE_FIXTURE(nwind, "mdb/nwind.mdb");
    QTemporaryDir dir;
    // The limits are saved and set back at the end, so the final load and later tests use the
    // normal limits.
    const ImportEngineMdb::ReadLimits saved = ImportEngineMdb::readLimits();
    // 256 shifted left by 20 is 268435456 bytes, the 256 MB that the expected message names.
    ImportEngineMdb::readLimits() = {20, qint64(256) << 20};
    // This cut makes the library allocate without end whatever table is asked for.
    const QString runaway = damagedCopy(nwind, dir, QStringLiteral("cut.mdb"), 1724416, 0);
    const struct {
        QString file;
        QString table;
        QString message; // the start of the error
    } cases[] = {
        {runaway, QStringLiteral("Products"), QStringLiteral("Unable to read the database \"%1\": it needed more than 256 MB").arg(runaway)},
        {runaway, QStringLiteral("Umsätze"), QStringLiteral("Unable to read the database")},
        {damagedCopy(accdb, dir, QStringLiteral("cut.accdb"), 5000, 0), QStringLiteral("Asset Items"),
         QStringLiteral("Asset Items is not a table in this database")},
        {damagedCopy(QStringLiteral(VGC_SOURCE_DIR "/tests/data/importing/crafted.gcs"), dir, QStringLiteral("text.mdb"), -1, 0),
         QStringLiteral("T"), QStringLiteral("Unable to locate database")},
    };
    // Each damaged file must throw an ImportError whose message starts with the expected text. The
    // cut accdb no longer lists its table, and a file that is not a database cannot be opened at
    // all.
    for (const auto &c : cases) {
        ASSERT_FALSE(c.file.isEmpty());
        try {
            load(c.file, c.table);
            ADD_FAILURE() << c.file.toStdString() << " read without an error";
        } catch (const ImportError &e) {
            EXPECT_TRUE(e.message().startsWith(c.message)) << e.message().toStdString();
        }
    }
    ImportEngineMdb::readLimits() = saved;
    // After these failures, the same engine still reads the intact file in full.
    load(accdb, QStringLiteral("Asset Items"));
    EXPECT_EQ(table.RowCount(), 65);
}

// The library wrote "1900-01-00" for dates before 1900 and in year 9999, and a date for a time.
TEST(AccessDates, ReadFromTheStoredValue)
{
    // Day 0 is 1899-12-30, and the fraction is the time of day, counted forward from midnight even
    // for negative days, so -1.25 is 1899-12-29 at 06:00. A fraction alone gives only a time, and
    // a whole day gives only a date.
    const struct {
        double value;
        const char *text;
    } cases[] = {
        {0.0, "1899-12-30"},
        {1.0, "1899-12-31"},
        {2.0, "1900-01-01"},
        {-1.0, "1899-12-29"},
        {-1.25, "1899-12-29 06:00:00"},
        {-657434.0, "0100-01-01"},
        {2958465.0, "9999-12-31"},
        {2958465.999988426, "9999-12-31 23:59:59"},
        {44532.0, "2021-12-02"},
        {44532.5, "2021-12-02 12:00:00"},
        {0.5, "12:00:00"},
        {0.999988426, "23:59:59"},
        {1.9999999999, "1900-01-01"}, // rounds to the next midnight
    };
    for (const auto &c : cases)
        EXPECT_EQ(AccessDateText(c.value), QString::fromLatin1(c.text)) << c.value;
    // NaN, huge magnitudes and 2958466, one day past 9999-12-31, all give an empty string.
    for (double bad : {std::nan(""), 1e300, -1e300, 2958466.0})
        EXPECT_EQ(AccessDateText(bad), QString()) << bad;
}
