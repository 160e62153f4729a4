/*
 * Tests HTML template export through the fixture's run. fullList writes only the list page and
 * returns it without its final CR LF, so each case can compare the filled template directly. SetUp
 * fixes options.now so the date and time tags give stable text, turns picture copying off and puts
 * the templates folder inside the temporary folder. The tests cover item blocks, tag values and
 * the order in which tags are replaced, appreciation images, catalog tags, individual pages, and
 * loading and saving template files. A randomized check confirms that the cut block matches plain
 * replacement of one tag after another.
 */
#include "exporttest.h"

#include "exporting/htmltemplate.h"

#include "catalog/localeutil.h"

#include <QDate>
#include <QRandomGenerator>

using namespace vgc;

class HtmlTest : public ExportTest
{
protected:
    void SetUp() override
    {
        ExportTest::SetUp();
        // A fixed now makes $$DATE and $$TIME compare exactly.
        options.now = QDateTime(QDate(2024, 3, 9), QTime(14, 5, 6));
        options.copyPictures = false;
        options.templatesFolder = path(QStringLiteral("templates"));
    }

    // Exports the full list only and returns the page without its final CR LF.
    QString fullList(const QString &tmpl)
    {
        options.fullTemplate = tmpl;
        options.individualTemplate.clear();
        const QString error = run(ExportFormat::Html, path(QStringLiteral("list.html")));
        // The error text is returned in place of a page, so a failed export shows up in the
        // comparison itself.
        if (!error.isEmpty())
            return error;
        QString page = read(path(QStringLiteral("list.html")));
        // Each written page ends in CR LF, as the individual page tests show; the chop keeps that
        // out of every expected string.
        if (page.endsWith(QLatin1String("\r\n")))
            page.chop(2);
        return page;
    }
};

TEST_F(HtmlTest, BlocksRepeatEveryGame)
{
    add(1, QStringLiteral("One"));
    add(2, QStringLiteral("Two"));
    const struct
    {
        const char *tmpl;
        const char *page;
    } cases[] = {
        // No block: catalog tags only, item tags stay.
        {"<h1>$$TOTALGAMES</h1>$$ITEM_NUMBER", "<h1>2</h1>$$ITEM_NUMBER"},
        {"[$$ITEM_BEGIN($$ITEM_RECNR:$$ITEM_ORIGINALTITLE)$$ITEM_END]", "[(1:One)(2:Two)]"},
        // A block without end runs to the end of the text.
        {"head$$ITEM_BEGIN<$$ITEM_NUMBER>", "head<1><2>"},
        // Each block repeats all games, counting from 1.
        {"$$ITEM_BEGIN$$ITEM_RECNR$$ITEM_END|$$ITEM_BEGIN$$ITEM_RECNR$$ITEM_END", "12|12"},
        // Letter case matters.
        {"$$ITEM_BEGIN$$item_number;$$ITEM_END", "$$item_number;$$item_number;"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fullList(QString::fromUtf8(c.tmpl)), QString::fromUtf8(c.page)) << c.tmpl;
}

TEST_F(HtmlTest, ItemTagsInOrderAndUnescaped)
{
    Game &g = add(42, QStringLiteral("<b>Tom's</b>"), QStringLiteral("Le jeu"));
    g.setText(Description, QStringLiteral("a\r\nb"));
    g.setText(Platform, QStringLiteral("PC"));
    g.setIntValue(Rating, 75);
    g.setIntValue(Disks, 2);
    g.setIntValue(Date, DaysFromDate(QDate(2008, 5, 1)));
    g.setChecked(false);
    const QString page = fullList(QStringLiteral(
        "$$ITEM_BEGIN$$ITEM_NUMBER|$$ITEM_CHECKED|$$ITEM_ORIGINALTITLE|$$ITEM_FORMATTEDTITLE1|$$ITEM_FORMATTEDTITLE2|"
        "$$ITEM_FORMATTEDTITLE|$$ITEM_PLATFORM|$$ITEM_DATEADD|$$ITEM_DESCRIPTION|$$ITEM_RATING|$$ITEM_APPRECIATION|"
        "$$ITEM_DISKS|$$ITEM_YEAR|$$ITEM_PICTURE|$$ITEM_PICTUREFILENAME|$$ITEM_END"));
    // An unchecked game gives a space, FORMATTEDTITLE1 is original (translated) and 2 is
    // translated (original), CR LF becomes <br />, rating 75 is shown in tens as 7.5, markup in
    // values is not escaped, and the unset year and absent picture stay empty.
    EXPECT_EQ(page, QStringLiteral("42| |<b>Tom's</b>|<b>Tom's</b> (Le jeu)|Le jeu (<b>Tom's</b>)|<b>Tom's</b> (Le jeu)|PC|"
                                   "5/1/2008|a<br />b|7.5|<img src=\"appr3.gif\" alt=\"3/4\" />|2||||"));
}

TEST_F(HtmlTest, ValuesHoldingTagsAreReplacedToo)
{
    // Tags are replaced one after the other over the whole text: a value holding a later tag,
    // or text that only becomes a tag once an earlier one is replaced, is replaced as well.
    Game &g = add(5, QStringLiteral("Costs $$ITEM_RATING"), QStringLiteral("Trans"));
    g.setIntValue(Rating, 80);
    g.setText(Platform, QStringLiteral("$$ITEM_NUMBER")); // earlier in the order: stays
    // The title's $$ITEM_RATING is replaced after the title, so it becomes 8.0, while the
    // platform's $$ITEM_NUMBER stays because number comes before platform in the order.
    EXPECT_EQ(fullList(QStringLiteral("$$ITEM_BEGIN$$ITEM_ORIGINALTITLE/$$ITEM_PLATFORM$$ITEM_END")),
              QStringLiteral("Costs 8.0/$$ITEM_NUMBER"));
    // $$ITEM_RECNR becomes 1, which turns the text into $$ITEM_FORMATTEDTITLE1; that is replaced
    // next, and the rating inside its value after it.
    EXPECT_EQ(fullList(QStringLiteral("$$ITEM_BEGIN$$ITEM_FORMATTEDTITLE$$ITEM_RECNR$$ITEM_END")),
              QStringLiteral("Costs 8.0 (Trans)"));
    // A catalog value holding an item tag becomes part of the template.
    list.Properties().Owner = QStringLiteral("$$ITEM_NUMBER");
    // Catalog tags are filled in before the block is repeated, so the owner's $$ITEM_NUMBER is
    // read as an item tag and gives 5.
    EXPECT_EQ(fullList(QStringLiteral("$$ITEM_BEGIN$$OWNER_NAME;$$ITEM_END")), QStringLiteral("5;"));
}

TEST_F(HtmlTest, Appreciation)
{
    const struct
    {
        int rating;
        const char *tag;
    } cases[] = {
        {0, "<img src=\"appr0.gif\" alt=\"0/4\" />"},  {29, "<img src=\"appr0.gif\" alt=\"0/4\" />"},
        {30, "<img src=\"appr1.gif\" alt=\"1/4\" />"}, {69, "<img src=\"appr2.gif\" alt=\"2/4\" />"},
        {75, "<img src=\"appr3.gif\" alt=\"3/4\" />"}, {90, "<img src=\"appr4.gif\" alt=\"4/4\" />"},
        {100, "<img src=\"appr4.gif\" alt=\"4/4\" />"}, {101, ""}, {-1, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AppreciationTag(c.rating), QLatin1String(c.tag)) << c.rating;

    // The images are copied beside the export when a template uses the tag.
    write(path(QStringLiteral("templates/appr0.gif")), "GIF0");
    write(path(QStringLiteral("templates/appr4.gif")), "GIF4");
    write(path(QStringLiteral("templates/other.gif")), "X");
    add(1, QStringLiteral("One"));
    fullList(QStringLiteral("$$ITEM_BEGIN$$ITEM_APPRECIATION$$ITEM_END"));
    EXPECT_EQ(readBytes(path(QStringLiteral("appr4.gif"))), QByteArray("GIF4"));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("appr0.gif"))));
    // Only the appr images found in the templates folder are copied; other.gif is not.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("other.gif"))));
}

TEST_F(HtmlTest, CatalogTags)
{
    // Game D's 7 disks are set after the add so that D is unchecked and left out of every total.
    add(1, QStringLiteral("A")).setIntValue(Disks, 2);
    add(2, QStringLiteral("B")); // unset disks
    add(3, QStringLiteral("C")).setIntValue(Disks, 3);
    add(4, QStringLiteral("D")).setChecked(false);
    list.GameAt(3).setIntValue(Disks, 7);
    list.Properties().Owner = QStringLiteral("Ann");
    list.Properties().Mail = QStringLiteral("ann@example.org");
    list.Properties().Site = QStringLiteral("https://example.org");
    list.Properties().Description = QStringLiteral("My\r\ngames");
    options.gameState = StateChecked;
    // Only checked games count, so there are 3 games and 2 + 3 = 5 disks, game B adding none;
    // FILENAME is the catalog's name with its extension.
    EXPECT_EQ(fullList(QStringLiteral("$$FILENAME|$$TOTALGAMES|$$TOTALDISKS|$$DATE|$$OWNER_NAME|$$OWNER_MAIL|$$OWNER_SITE|$$DESCRIPTION")),
              QStringLiteral("games.qvr|3|5|3/9/2024|Ann|ann@example.org|https://example.org|My<br />games"));
    EXPECT_EQ(fullList(QStringLiteral("$$FILEPATH")), catalogFile());
    // The fixed afternoon time is shown in a 12-hour form without a leading zero.
    EXPECT_TRUE(fullList(QStringLiteral("$$TIME")).startsWith(QStringLiteral("2:05:06"))) << fullList(QStringLiteral("$$TIME")).toStdString();
}

TEST_F(HtmlTest, EmptyLineBreakKeepsLineBreaks)
{
    add(1, QStringLiteral("A")).setText(Description, QStringLiteral("a\r\nb"));
    options.lineBreak.clear();
    // With an empty lineBreak the CR LF of a value is written unchanged instead of being replaced.
    EXPECT_EQ(fullList(QStringLiteral("$$ITEM_BEGIN$$ITEM_DESCRIPTION$$ITEM_END")), QStringLiteral("a\r\nb"));
}

TEST_F(HtmlTest, IndividualPagesAndSelection)
{
    Game &a = add(1, QStringLiteral("One"));
    add(2, QStringLiteral("Two"));
    a.setPictureName(QStringLiteral(".png"));
    a.setPictureData(QByteArray("PNG1"));
    options.copyPictures = true;
    options.forcePicSizeW = 120;
    options.fullTemplate = QStringLiteral("$$ITEM_BEGIN<a href=\"$$ITEM_FILEINDIV\">$$ITEM_ORIGINALTITLE</a>$$ITEM_END");
    options.individualTemplate = QStringLiteral("<p>$$ITEM_RECNR $$ITEM_ORIGINALTITLE $$ITEM_PICTURE</p>");

    // "Export selected" with the individual page displayed writes only the pages.
    options.exportBoth = false;
    options.displayed = HtmlTemplateKind::Individual;
    ASSERT_EQ(run(ExportFormat::Html, path(QStringLiteral("list.html"))), QString());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("list.html"))));
    EXPECT_EQ(read(path(QStringLiteral("list_1.html"))),
              QStringLiteral("<p>1 One <img src=\"list_1.png\" alt=\"poster\" width=\"120\" /></p>\r\n"));
    EXPECT_EQ(read(path(QStringLiteral("list_2.html"))), QStringLiteral("<p>2 Two </p>\r\n"));
    EXPECT_EQ(readBytes(path(QStringLiteral("list_1.png"))), QByteArray("PNG1"));

    // Both: the list links to the pages by their names.
    options.exportBoth = true;
    ASSERT_EQ(run(ExportFormat::Html, path(QStringLiteral("list.html"))), QString());
    EXPECT_EQ(read(path(QStringLiteral("list.html"))),
              QStringLiteral("<a href=\"list_1.html\">One</a><a href=\"list_2.html\">Two</a>\r\n"));

    // A blank template writes nothing.
    options.exportBoth = false;
    options.displayed = HtmlTemplateKind::Full;
    // A template of only spaces and line ends counts as blank, so no file is written.
    options.fullTemplate = QStringLiteral(" \r\n ");
    ASSERT_EQ(run(ExportFormat::Html, path(QStringLiteral("blank.html"))), QString());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("blank.html"))));
}

TEST_F(HtmlTest, TemplateFilesKeepTheirLinesAndEncoding)
{
    // An old template in Windows-1252, with LF line ends.
    write(path(QStringLiteral("old.html")), "<p>caf\xe9</p>\n$$ITEM_NUMBER\n");
    QString text;
    ASSERT_TRUE(LoadTemplateFile(path(QStringLiteral("old.html")), text, nullptr));
    // LF line ends become CR LF, the last line end is dropped, and the non-UTF-8 byte is read as
    // Windows-1252.
    EXPECT_EQ(text, QStringLiteral("<p>caf\u00e9</p>\r\n$$ITEM_NUMBER"));
    ASSERT_TRUE(SaveTemplateFile(path(QStringLiteral("new.html")), text, nullptr));
    // Saving writes UTF-8 and adds a CR LF after the last line.
    EXPECT_EQ(readBytes(path(QStringLiteral("new.html"))), QByteArray("<p>caf\xc3\xa9</p>\r\n$$ITEM_NUMBER\r\n"));
    QString error;
    // A missing file makes loading return false and fills the error text.
    EXPECT_FALSE(LoadTemplateFile(path(QStringLiteral("none.html")), text, &error));
    EXPECT_FALSE(error.isEmpty());
}

// The block is cut into text and slots once for speed; on any template and any values it must
// give what replacing tag after tag over the whole text gives.
TEST_F(HtmlTest, BlockCuttingMatchesReplacingTagAfterTag)
{
    // Fragments such as "$$ITEM_", "$", "RATING" and "1" can join into tags across piece
    // boundaries or after an earlier tag is replaced, which is where a cut block could differ.
    const QStringList pieces = {QStringLiteral("$$ITEM_RECNR"), QStringLiteral("$$ITEM_NUMBER"), QStringLiteral("$$ITEM_ORIGINALTITLE"),
                                QStringLiteral("$$ITEM_FORMATTEDTITLE1"), QStringLiteral("$$ITEM_FORMATTEDTITLE"),
                                QStringLiteral("$$ITEM_PLATFORM"), QStringLiteral("$$ITEM_RATING"), QStringLiteral("$$ITEM_"),
                                QStringLiteral("$"), QStringLiteral("RATING"), QStringLiteral("1"), QStringLiteral("<p>"), QStringLiteral("x")};
    // Replacement order of the tags the pieces above can form, with the values of one game.
    auto reference = [](QString text, const Game &g, int record) {
        const std::pair<const char *, QString> tags[] = {
            {"$$ITEM_RECNR", QString::number(record)},
            {"$$ITEM_NUMBER", g.GetFieldValue(Number, false)},
            {"$$ITEM_ORIGINALTITLE", g.text(OriginalTitle)},
            {"$$ITEM_FORMATTEDTITLE1", g.FormattedTitle(2, false)},
            {"$$ITEM_FORMATTEDTITLE2", g.FormattedTitle(3, false)},
            {"$$ITEM_FORMATTEDTITLE", g.GetFieldValue(FormattedTitle, false)},
            {"$$ITEM_PLATFORM", g.text(Platform)},
            {"$$ITEM_RATING", g.GetFieldValue(Rating, false)},
        };
        // Each tag is replaced over the whole text in this order, so a value holding a later tag
        // is expanded too.
        for (const auto &[tag, value] : tags)
            text.replace(QLatin1String(tag), value);
        return text;
    };
    auto randomText = [&](QRandomGenerator &rng, int parts) {
        QString s;
        for (int i = 0; i < parts; ++i)
            s += pieces[rng.bounded(int(pieces.size()))];
        return s;
    };
    // A fixed seed makes the 200 rounds repeat the same inputs on every run.
    QRandomGenerator rng(20240309);
    for (int round = 0; round < 200; ++round) {
        list.Clear();
        for (int n = 1; n <= 3; ++n) {
            Game &g = add(n, randomText(rng, rng.bounded(3)), randomText(rng, rng.bounded(2)));
            g.setText(Platform, randomText(rng, rng.bounded(3)));
            // A rating of 55 or an unset -1 covers both forms the rating value can take.
            g.setIntValue(Rating, rng.bounded(2) ? 55 : -1);
        }
        const QString block = randomText(rng, 1 + rng.bounded(8));
        QString expected;
        for (int i = 0; i < list.Count(); ++i)
            expected += reference(block, list.GameAt(i), i + 1);
        // Comparing as std::string makes a failure print both texts along with the block that
        // caused it.
        ASSERT_EQ(fullList(QStringLiteral("$$ITEM_BEGIN") + block + QStringLiteral("$$ITEM_END")).toStdString(), expected.toStdString())
            << block.toStdString();
    }
}
