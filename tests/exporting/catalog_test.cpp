/*
 * Exports the catalog to XML or binary and reads the result back with LoadCatalogFile to check
 * what survived. The fixture builds four games: one with a stored picture, one linked to a
 * relative picture path with Windows separators, one with no picture, and one unchecked. Only
 * checked games are exported. Each export goes through the base fixture's run, which builds a new
 * ExportJob from the shared list and options, so an option changed between calls applies to the
 * next export. The XML tests follow how picture names are rewritten and which files land beside
 * the output; the binary test checks records and linked picture copies.
 */
#include "exporttest.h"

#include "catalog/catalogfile.h"

#include <QRegularExpression>

using namespace vgc;

class CatalogExportTest : public ExportTest
{
protected:
    void SetUp() override
    {
        ExportTest::SetUp();
        // The description holds a CR LF so the round trip can show that line breaks in catalog
        // properties are kept.
        list.Properties().Encoding = QStringLiteral("windows-1252");
        list.Properties().Owner = QStringLiteral("Ann");
        list.Properties().Site = QStringLiteral("https://example.org");
        list.Properties().Description = QStringLiteral("Two\r\nlines");
        Game &stored = add(12, QStringLiteral("Stored \u00e9"));
        // A picture name that is only an extension goes with bytes set by setPictureData; the
        // export names the file after the game number, as in 12.jpg below.
        stored.setPictureName(QStringLiteral(".jpg"));
        stored.setPictureData(QByteArray("JPEG12"));
        stored.setIntValue(Rating, 75);
        add(13, QStringLiteral("Linked")).setPictureName(QStringLiteral("pics\\box.png"));
        // The link is relative to the catalog's folder, so the file is written at pics/box.png
        // inside the temporary folder.
        write(path(QStringLiteral("pics/box.png")), "BOX");
        add(14, QStringLiteral("Plain"));
        add(15, QStringLiteral("Unchecked")).setChecked(false);
        // Game 15 is unchecked, so every export here holds three records: games 12, 13 and 14.
        options.gameState = StateChecked;
        // The target folder is created first, because a target in a missing folder makes the
        // export fail, as the end of the binary test shows.
        QDir().mkpath(path(QStringLiteral("out")));
    }

    // Loads into a separate GameList so the assertions never read the fixture's list, which must
    // be left as it was by the export.
    std::unique_ptr<GameList> load(const QString &file)
    {
        auto back = std::make_unique<GameList>();
        LoadCatalogFile(*back, file);
        return back;
    }
};

TEST_F(CatalogExportTest, XmlHoldsIncludedGamesAndRenamedPictures)
{
    const QString file = path(QStringLiteral("out/mine.xml"));
    ASSERT_EQ(run(ExportFormat::Xml, file), QString());
    auto back = load(file);
    // Three records: the unchecked game 15 is left out.
    ASSERT_EQ(back->Count(), 3);
    EXPECT_EQ(back->Properties().Encoding, QStringLiteral("windows-1252"));
    EXPECT_EQ(back->Properties().Owner, QStringLiteral("Ann"));
    EXPECT_EQ(back->Properties().Site, QStringLiteral("https://example.org"));
    EXPECT_EQ(back->Properties().Description, QStringLiteral("Two\r\nlines"));
    EXPECT_EQ(back->GameAt(0).text(OriginalTitle), QStringLiteral("Stored \u00e9"));
    EXPECT_EQ(back->GameAt(0).intValue(Rating), 75);
    // "Keep original names": a stored picture is named by number, a linked one keeps its name.
    EXPECT_EQ(back->GameAt(0).pictureName(), QStringLiteral("12.jpg"));
    // The XML holds only the name; the bytes go to out/12.jpg next to it.
    EXPECT_FALSE(back->GameAt(0).hasPictureData());
    EXPECT_EQ(back->GameAt(1).pictureName(), QStringLiteral("box.png"));
    // Game 14 has no picture, so its name stays empty.
    EXPECT_EQ(back->GameAt(2).pictureName(), QString());
    EXPECT_EQ(readBytes(path(QStringLiteral("out/12.jpg"))), QByteArray("JPEG12"));
    EXPECT_EQ(readBytes(path(QStringLiteral("out/box.png"))), QByteArray("BOX"));
    // The catalog itself is unchanged.
    EXPECT_TRUE(list.GameAt(0).hasPictureData());
    EXPECT_EQ(list.GameAt(1).pictureName(), QStringLiteral("pics\\box.png"));

    // Exported again: the names in use are made unique, unless only new files are wanted.
    ASSERT_EQ(run(ExportFormat::Xml, file), QString());
    back = load(file);
    // On the second export box.png already exists in out, so the linked picture is given a name of
    // the form box_<digits>.png, and that file is written.
    const QRegularExpression unique(QStringLiteral("^box_\\d+\\.png$"));
    EXPECT_TRUE(unique.match(back->GameAt(1).pictureName()).hasMatch()) << back->GameAt(1).pictureName().toStdString();
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("out/")) + back->GameAt(1).pictureName()));
    // With copyPicturesNew the existing file is kept and the plain name box.png is used again.
    options.copyPicturesNew = true;
    ASSERT_EQ(run(ExportFormat::Xml, file), QString());
    EXPECT_EQ(load(file)->GameAt(1).pictureName(), QStringLiteral("box.png"));
}

TEST_F(CatalogExportTest, XmlPictureNamingChoices)
{
    // number and title pick numbered or titled names, and neither means original names; prefix
    // puts the XML's base name and an underscore in front (mine_); copy switches copyPictures.
    struct Case
    {
        bool number, title, prefix, copy;
        const char *stored, *linked;
    };
    const Case cases[] = {
        {true, false, true, true, "mine_12.jpg", "mine_13.png"},
        {false, true, false, true, "Stored \u00e9.jpg", "Linked.png"},
        {true, false, false, false, "12.jpg", "13.png"}, // copying off: names only
    };
    int i = 0;
    for (const Case &c : cases) {
        options.xmlPicNamOriginal = !c.number && !c.title;
        options.xmlPicNamNum = c.number;
        options.xmlPicNamTitle = c.title;
        options.xmlPicNamPrefix = c.prefix;
        options.copyPictures = c.copy;
        // Each case writes into its own folder, x1 to x3, so the file counts of different cases
        // never mix.
        const QString folder = path(QStringLiteral("x%1").arg(++i));
        QDir().mkpath(folder);
        ASSERT_EQ(run(ExportFormat::Xml, folder + QStringLiteral("/mine.xml")), QString());
        const auto back = load(folder + QStringLiteral("/mine.xml"));
        EXPECT_EQ(back->GameAt(0).pictureName(), QString::fromUtf8(c.stored)) << i;
        EXPECT_EQ(back->GameAt(1).pictureName(), QString::fromUtf8(c.linked)) << i;
        // With copying on, the folder holds mine.xml and the two pictures (3 files); with it off,
        // only mine.xml (1).
        EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), c.copy ? 3 : 1) << i;
    }
}

// In the binary format the stored bytes stay in the record and linked names keep their original
// form, even an absolute path, yet linked files are still copied beside the output under their
// base names.
TEST_F(CatalogExportTest, BinaryKeepsRecordsAndCopiesLinkedPictures)
{
    write(path(QStringLiteral("img/a.jpg")), "AJPG");
    const QString absolute = path(QStringLiteral("img/a.jpg"));
    list.GameAt(2).setPictureName(absolute);
    const QString file = path(QStringLiteral("out/copy.qvr"));
    ASSERT_EQ(run(ExportFormat::Qvr, file), QString());
    const auto back = load(file);
    ASSERT_EQ(back->Count(), 3);
    EXPECT_EQ(back->Properties().Owner, QStringLiteral("Ann"));
    EXPECT_EQ(back->GameAt(0).pictureData(), QByteArray("JPEG12"));
    EXPECT_EQ(back->GameAt(1).pictureName(), QStringLiteral("pics\\box.png"));
    EXPECT_EQ(back->GameAt(2).pictureName(), absolute);
    EXPECT_EQ(readBytes(path(QStringLiteral("out/a.jpg"))), QByteArray("AJPG"));
    EXPECT_EQ(readBytes(path(QStringLiteral("out/box.png"))), QByteArray("BOX"));

    // A target in a folder that does not exist makes run return the job's error text, which starts
    // with the save failure message.
    const QString error = run(ExportFormat::Qvr, path(QStringLiteral("no/folder/x.qvr")));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Unable to save file"))) << error.toStdString();
}
