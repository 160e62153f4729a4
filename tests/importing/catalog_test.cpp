/*
 * Checks the importers that read catalogs back in. A catalog saved in the program's own binary or
 * XML format, or an external movie catalog in XML, is loaded by FillPreview into a PreviewTable,
 * and the test checks its cells and the field tag of each column. ImportInto then turns the
 * table's rows into games of a GameList. The fixture builds a two-game source list, and each test
 * saves it to its temporary folder first, so the preview always reads a file written in the same
 * test.
 */
#include "testutil.h"

#include "catalog/binarycatalog.h"
#include "catalog/gamelist.h"
#include "catalog/xmlcatalog.h"
#include "importing/catalogengine.h"
#include "importing/importjob.h"

#include <QTemporaryDir>

using namespace vgc;

class CatalogSourceTest : public LocaleTest
{
protected:
    void SetUp() override
    {
        LocaleTest::SetUp();
        // Game a carries a comment with CR LF plus picture data, so both must survive the round
        // trip. Game b has only a picture name with a folder part, which the preview shows without
        // the folder (cell 1, 30).
        auto a = std::make_shared<Game>();
        a->InitFields();
        a->setNumber(4);
        a->setText(OriginalTitle, QStringLiteral("Alpha"));
        a->setText(Comments, QStringLiteral("one\r\ntwo"));
        a->setPictureData(QByteArray("\x89PNG-bytes", 10));
        a->setPictureName(QStringLiteral(".png"));
        auto b = std::make_shared<Game>();
        b->InitFields();
        b->setNumber(9);
        b->setText(OriginalTitle, QStringLiteral("Beta"));
        b->setPictureName(QStringLiteral("pics\\b.jpg"));
        source.Add(a);
        source.Add(b);
    }
    QTemporaryDir dir;
    GameList source;
    ImportEngineQvr qvr{QStringLiteral("Velmaris Game Catalog")};
    PreviewTable table;
};

TEST_F(CatalogSourceTest, OwnBinaryCatalog)
{
    const QString file = dir.filePath(QStringLiteral("source.qvr"));
    SaveBinaryCatalog(source, file);
    FillPreview(qvr, file, table);
    ASSERT_EQ(table.RowCount(), 2);
    ASSERT_EQ(table.ColumnCount(), 31);
    EXPECT_EQ(table.cell(0, 0), QStringLiteral("4"));
    EXPECT_EQ(table.cell(0, 3), QStringLiteral("Alpha"));
    EXPECT_EQ(table.cell(0, 30), QStringLiteral("<Picture>"));
    EXPECT_EQ(table.cell(1, 30), QStringLiteral("b.jpg"));
    // The binary catalog maps its columns to fields in order: the importable fields one by one,
    // then the picture tag. Together with the 31 columns asserted above, this means
    // ImportableCount is 30.
    std::vector<int> identity;
    for (int k = 0; k < ImportableCount; ++k)
        identity.push_back(ImportableField(k));
    identity.push_back(PictureTag);
    EXPECT_EQ(tagsOf(table), identity);
    EXPECT_EQ(table.column(4).caption, QStringLiteral("Translated Title"));
    EXPECT_EQ(table.column(5).caption, QStringLiteral("Platform"));

    // The target already holds a game numbered 4. ImportInto returns 2, the count of games it
    // imported, which leaves three games in the list.
    GameList target;
    target.Add(std::make_shared<Game>());
    target.GameAt(0).InitFields();
    target.GameAt(0).setNumber(4);
    ASSERT_EQ(ImportInto(target, table, qvr, QString(), file), 2);
    const Game &imported = target.GameAt(1); // sorted by number; the old 4 stays first
    EXPECT_EQ(imported.text(OriginalTitle), QStringLiteral("Alpha"));
    EXPECT_EQ(imported.number(), 4);
    EXPECT_EQ(imported.text(Comments), QStringLiteral("one\r\ntwo"));
    EXPECT_EQ(imported.pictureData(), source.GameAt(0).pictureData());
}

TEST_F(CatalogSourceTest, OwnXmlCatalogAndErrors)
{
    const QString file = dir.filePath(QStringLiteral("source.xml"));
    SaveXmlCatalog(source, file);
    FillPreview(qvr, file, table);
    ASSERT_EQ(table.RowCount(), 2);
    EXPECT_EQ(table.cell(1, 3), QStringLiteral("Beta"));
    // In this format column 20 holds Comments, and the CR LF comes back from XML unchanged.
    EXPECT_EQ(table.cell(0, 20), QStringLiteral("one\r\ntwo"));

    ImportEngineKfx kfx(QStringLiteral("Orvane Movie Catalog"));
    try {
        FillPreview(kfx, file, table); // our own XML is no movie catalog
        ADD_FAILURE() << "accepted";
    } catch (const ImportError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Unable to load file"))) << e.message().toStdString();
    }
    // A missing file throws ImportError rather than leaving an empty table.
    EXPECT_THROW(FillPreview(qvr, dir.filePath(QStringLiteral("missing.qvr")), table), ImportError);
}

TEST_F(CatalogSourceTest, MovieCatalogAssignment)
{
    ImportEngineKfx kfx(QStringLiteral("Orvane Movie Catalog"));
    FillPreview(kfx, testData(QStringLiteral("movies.xml")), table);
    ASSERT_EQ(table.RowCount(), 2);
    EXPECT_EQ(table.cell(0, 0), QStringLiteral("12"));
    // The movie catalog's 31 columns map to fields by position. NoTag marks a column that feeds no
    // field, and the last column still carries the picture.
    const std::vector<int> expected = {Number,    Checked,   Platform,  OriginalTitle, TranslatedTitle, MediaLabel, MediaType, Date,
                                       Description, URL,     Series,    Category,      NoTag,           Languages,  Developer, Publisher,
                                       Year,      Disks,     NoTag,     NoTag,         Comments,        Rating,     CustomField3,
                                       Classification, NoTag, NoTag,    Borrower,      NoTag,           NoTag,      NoTag,     PictureTag};
    EXPECT_EQ(tagsOf(table), expected);

    GameList target;
    ASSERT_EQ(ImportInto(target, table, kfx, QString(), testData(QStringLiteral("movies.xml"))), 2);
    // Platform is the tag of column 2 in the list above, so that column's value lands there.
    EXPECT_EQ(target.GameAt(0).text(Platform), QStringLiteral("DVD 3")); // the movie's media label
    // The multi-line comment from the movie file arrives with CR LF between its lines.
    EXPECT_EQ(target.GameAt(0).text(Comments), QStringLiteral("first\r\nsecond"));
}
