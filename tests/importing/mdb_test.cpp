#include "testutil.h"

#include "catalog/gamelist.h"
#include "importing/importjob.h"
#include "importing/mdbengine.h"

using namespace vgc;

class MdbTest : public LocaleTest
{
protected:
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
    EXPECT_EQ(table.cell(0, 3), QStringLiteral("1994-11-16")); // a date without time
}

TEST_F(MdbTest, HeaderRowOnlyWithAutoAssign)
{
    REQUIRE_FIXTURE(file, "mdb/nwind.mdb");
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
    EXPECT_EQ(tagsOf(table), (std::vector<int>{NoTag, NoTag, Description, NoTag}));
    EXPECT_EQ(table.column(2).caption, QStringLiteral("Description"));
    EXPECT_EQ(table.cell(0, 1), QStringLiteral("Beverages"));
}

TEST_F(MdbTest, WhereCondition)
{
    REQUIRE_FIXTURE(file, "mdb/nwind.mdb");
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
    EXPECT_EQ(table.cell(0, 2), QStringLiteral("2021-12-02"));
    EXPECT_EQ(table.cell(5, 4), QStringLiteral("New line\r\nin field"));

    AssignColumn(table, 1, Date, engine.options());
    GameList list;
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
    for (const QString &name : ImportEngineMdb::ListTables(file)) {
        EXPECT_NO_THROW(load(file, name)) << name.toStdString();
        EXPECT_GT(table.RowCount(), 0) << name.toStdString();
    }
}
