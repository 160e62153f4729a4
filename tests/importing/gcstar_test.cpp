/*
 * Tests ImportEngineGCstar by filling a PreviewTable from sample files, then checking the cells,
 * the column tags it assigns and the errors it raises. Through ImportInto, it also checks the
 * games that land in a GameList. Every test uses the fixture's engine and table, and FillPreview
 * replaces the table's rows, so a test can refill the table after changing options. The last test
 * writes broken XML to a temporary folder and runs each source twice: once strict, expecting an
 * error, and once with options().partialXml set, expecting a warning and the games read before the
 * fault.
 */
#include "testutil.h"

#include "catalog/gamelist.h"
#include "importing/gcstarengine.h"
#include "importing/importjob.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

using namespace vgc;

// Derives from LocaleTest so a test can switch locale with useLocale; gtest builds a new fixture
// per TEST_F, so option changes made in one test never reach another.
class GCstarTest : public LocaleTest
{
protected:
    ImportEngineGCstar engine{QStringLiteral("GCstar")};
    PreviewTable table;
};

TEST_F(GCstarTest, CellsOfAnItem)
{
    // crafted.gcs holds two items, so two rows; the columns sit at fixed positions, and the
    // indexes used below (4 date, 6 URL, 13 rating, 17 borrower, 23 picture) match the tag order
    // checked in AutoAssignment.
    FillPreview(engine, testData(QStringLiteral("crafted.gcs")), table);
    ASSERT_EQ(table.RowCount(), 2);
    ASSERT_EQ(table.ColumnCount(), 24);
    // Column 0 stays empty; list values come joined with ", ", and the paired values of hints and
    // cheats join each pair with a tab-bar-tab separator and the pairs with CRLF.
    const QStringList expected = {
        QString(), QStringLiteral("7"), QString::fromUtf8("\xC5\x8Ckami"), QStringLiteral("PS2"), QStringLiteral("2007-03-12"),
        QStringLiteral("Wolf\ngod"), QStringLiteral("http://x/?a=1&b=2"), QStringLiteral("Action, Adventure"), QString(),
        QString(), QStringLiteral("Great"), QStringLiteral("2007"), QStringLiteral("1"), QStringLiteral("8"),
        QStringLiteral("Mask\t | \tBeat the game\r\nSuit\t | \tFind all"), QStringLiteral("None"), QStringLiteral("UP UP\t | \tLife"),
        QStringLiteral("Anna"), QStringLiteral("Shelf 2"), QStringLiteral("fav"), QStringLiteral("123"), QStringLiteral("50"),
        QStringLiteral("okami.exe"), QStringLiteral("pics/okami.jpg"),
    };
    // Comparing the whole row at once makes any added, dropped or shifted column fail here.
    EXPECT_EQ(table.row(0).cells, expected);
    // Missing values are empty; "none" is no borrower; a date it cannot read stays as written.
    EXPECT_EQ(table.cell(1, 4), QStringLiteral("not a date"));
    // Column 17 is Borrower.
    EXPECT_EQ(table.cell(1, 17), QString());
    EXPECT_EQ(table.cell(1, 23), QString());
    // A link's "##label" is GCstar's own; a rating of 0 means unrated.
    EXPECT_EQ(table.cell(1, 6), QStringLiteral("http://example.org/other"));
    // Column 13 is Rating.
    EXPECT_EQ(table.cell(1, 13), QString());
}

TEST_F(GCstarTest, AutoAssignment)
{
    FillPreview(engine, testData(QStringLiteral("crafted.gcs")), table);
    // One tag per column position, in the cell order of CellsOfAnItem; NoTag marks the columns no
    // field takes (0, 15, 20, 21 and 22).
    const std::vector<int> expected = {NoTag,    Number,         OriginalTitle, Platform,  Date,         Description,
                                       URL,      Category,       Developer,     Publisher, Comments,     Year,
                                       NetworkPlayers, Rating,   Hints,         NoTag,     Cheats,       Borrower,
                                       MediaLabel, CustomField3, NoTag,         NoTag,     NoTag,        PictureTag};
    EXPECT_EQ(tagsOf(table), expected);

    // Refilling the same table with autoAssign off leaves every column unassigned, so FillPreview
    // keeps none of the earlier tags.
    engine.options().autoAssign = false;
    FillPreview(engine, testData(QStringLiteral("crafted.gcs")), table);
    EXPECT_FALSE(table.AnyColumnAssigned());
}

TEST_F(GCstarTest, WrongCollectionTypeOrNoXml)
{
    // One source is a collection of another kind and the other is not XML at all; both must give
    // the same message.
    for (const char *name : {"notgames.gcs", "headers.csv"}) {
        try {
            FillPreview(engine, testData(QString::fromLatin1(name)), table);
            // Reached only when FillPreview returned without throwing.
            ADD_FAILURE() << name << " was accepted";
        } catch (const ImportError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("This is not a GCstar game database file")) << name;
        }
    }
}

TEST_F(GCstarTest, RealFiles)
{
    // sharedFixture gives an empty path for an absent file; GTEST_SKIP returns from the test body,
    // so a missing first file also skips the second and the check after the loop.
    for (const char *name : {"gcstar/test-videogame.gcs", "gcstar/test-videogame-1.5.gcs"}) {
        const QString path = sharedFixture(QString::fromLatin1(name));
        if (path.isEmpty())
            GTEST_SKIP() << name << " not present";
        FillPreview(engine, path, table);
        ASSERT_EQ(table.RowCount(), 2) << name;
        EXPECT_EQ(table.cell(0, 2), QStringLiteral("Halo 2"));
        EXPECT_EQ(table.cell(1, 3), QStringLiteral("Xbox 360"));
        EXPECT_EQ(table.cell(0, 4), QStringLiteral("2009-09-24"));
        // The category joins its values with " / "; the replace lets one expectation serve both
        // files.
        EXPECT_EQ(table.cell(1, 7).replace(QChar(0xA0), u' '), QStringLiteral("Action / Racing / Driving")); // one file has a no-break space
        EXPECT_EQ(table.cell(0, 11), QStringLiteral("2004"));
        EXPECT_EQ(table.cell(0, 17), QString()); // borrower "none"
        EXPECT_TRUE(table.cell(0, 5).startsWith(QStringLiteral("In the sequel to Halo")));

        // The added date arrives as the same day whatever the user's date format.
        for (const QLocale &locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany)}) {
            useLocale(locale);
            GameList list;
            ASSERT_EQ(ImportInto(list, table, engine, QString(), path), 2);
            // FormatFixedDate turns the stored integer back into fixed ISO text, so the check does
            // not depend on how the date is encoded.
            EXPECT_EQ(FormatFixedDate(list.GameAt(0).intValue(Date)), QStringLiteral("2009-09-24")) << name;
            EXPECT_EQ(list.GameAt(0).intValue(Year), 2004);
            EXPECT_EQ(list.GameAt(0).text(Developer), QStringLiteral("Bungie Studios"));
            EXPECT_EQ(list.GameAt(0).text(URL), QStringLiteral("http://www.mobygames.com/game/xbox/halo-2"));
            EXPECT_EQ(list.GameAt(0).GetFieldValue(Rating, false), QString());
        }
    }
    // The picture path is checked only for this file, and it arrives as the absolute path written
    // in it, unchanged.
    const QString v15 = sharedFixture(QStringLiteral("gcstar/test-videogame-1.5.gcs"));
    if (!v15.isEmpty()) {
        FillPreview(engine, v15, table);
        EXPECT_EQ(table.cell(1, 23), QStringLiteral("/home/robby/.local/share/gcstar/images/gcstar_34.jpg"));
    }
}

// A source cut short or with a mismatched tag used to import the games before the fault, say
// nothing and succeed. It is an error naming the line; asked for, the games before it are read
// with a warning naming the line.
TEST_F(GCstarTest, XmlSourcesThatAreNotWellFormed)
{
    const QByteArray gcstarHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<collection type=\"GCgames\" items=\"3\">\n";
    const QByteArray catalogHead = "<?xml version=\"1.0\"?>\n<VelmarisZizeDidorov Format=\"10010\"><Catalog>\n<Contents>\n";
    const struct Case {
        const char *what;
        // A factory rather than an engine, so each case starts from a fresh engine and the
        // partialXml set below does not carry over; captureless lambdas convert to this pointer
        // type.
        std::unique_ptr<ImportEngine> (*engine)();
        const char *suffix;
        QByteArray text;
        QString line;
        QStringList before; // the titles read in part
    } cases[] = {
        {"gcstar: mismatched tag inside an item", [] { return CreateImportEngine(ImportFormat::GCstar); }, "gcs",
         gcstarHead + "<item id=\"1\" name=\"Alpha\"><comments>x</comments></item>\n<item id=\"2\" name=\"Beta\">\n<comments>y</commentz>\n</item>\n<item id=\"3\" name=\"Gamma\"/>\n</collection>\n",
         QStringLiteral("line 5"), {QStringLiteral("Alpha")}},
        {"gcstar: stray end tag between items", [] { return CreateImportEngine(ImportFormat::GCstar); }, "gcs",
         gcstarHead + "<item id=\"1\" name=\"Alpha\"/>\n<item id=\"2\" name=\"Beta\"></item>\n</items>\n<item id=\"3\" name=\"Gamma\"/>\n</collection>\n",
         QStringLiteral("line 5"), {QStringLiteral("Alpha"), QStringLiteral("Beta")}},
        {"gcstar: cut short", [] { return CreateImportEngine(ImportFormat::GCstar); }, "gcs",
         gcstarHead + "<item id=\"1\" name=\"Alpha\"/>\n<item id=\"2\" name=\"Beta\"><comments>y",
         QStringLiteral("line 4"), {QStringLiteral("Alpha")}},
        {"own XML catalog: mismatched tag", [] { return CreateImportEngine(ImportFormat::Qvr); }, "xml",
         catalogHead + "<Game OriginalTitle=\"Alpha\"/>\n</Game>\n<Game OriginalTitle=\"Beta\"/>\n</Contents></Catalog></VelmarisZizeDidorov>\n",
         QStringLiteral("line 5"), {QStringLiteral("Alpha")}},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        // Every case reuses one file name; Truncate discards the longer text of the case before.
        const QString file = dir.filePath(QStringLiteral("source.") + QLatin1String(c.suffix));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.text);
        out.close();
        std::unique_ptr<ImportEngine> e = c.engine();
        try {
            FillPreview(*e, file, table);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const ImportError &error) {
            // The kind separates a broken source from other import errors, and the message must
            // name the line where reading stopped.
            EXPECT_EQ(error.kind(), ImportError::NotWellFormed) << c.what;
            EXPECT_TRUE(error.message().contains(c.line)) << c.what << ": " << error.message().toStdString();
        }
        // A second pass on the same engine and file: with partialXml set nothing is thrown and the
        // line moves into warning(); an item left open at the fault, such as Beta in the first
        // case, is not kept.
        e->options().partialXml = true;
        ASSERT_NO_THROW(FillPreview(*e, file, table)) << c.what;
        EXPECT_TRUE(e->warning().contains(c.line)) << c.what << ": " << e->warning().toStdString();
        GameList list;
        // The count returned is not checked here; the titles read back carry the result.
        ImportInto(list, table, *e, QString(), file);
        QStringList titles;
        for (int i = 0; i < list.Count(); ++i)
            titles << list.GameAt(i).text(OriginalTitle);
        EXPECT_EQ(titles, c.before) << c.what;
    }
}
