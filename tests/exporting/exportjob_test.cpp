/*
 * Tests ExportJob and the exportutil helpers directly rather than only through whole exports. Each
 * job is built from the fixture's list, a catalog path and options. Prepare is called with the
 * target before IndividualFileName or CopyGamePicture, and both base their names on that prepared
 * target. The tests cover individual page names for each style, numbering of duplicate titles and
 * its reset on the next Prepare, proposed file names, picture size attributes, and picture
 * copying. They also cover sorting during Run, progress reports, date patterns, and cancellation
 * that must leave an existing target unchanged.
 */
#include "exporttest.h"

#include "exporting/exportutil.h"

#include <QDate>

using namespace vgc;

using ExportJobTest = ExportTest;

TEST_F(ExportJobTest, IndividualFileNamesFollowStyleAndPadding)
{
    // Style 0 names pages after the export file, style 1 after the catalog file and style 2 after
    // the game's title; zeroes pads the number to the width of the highest number in the list.
    struct Case
    {
        int style;
        bool zeroes;
        const char *catalog; // empty = never saved
        const char *exportName;
        const char *expected; // for game 7 with 250 as the highest number
    };
    // In the style 2 case the title is lower-cased and its colon becomes a dash, while the
    // extension comes from the export name (htm).
    const Case cases[] = {
        {0, true, "games.qvr", "List.html", "list_007.html"},
        {0, false, "games.qvr", "list.html", "list_7.html"},
        {1, false, "Games.qvr", "list.html", "games_7.html"},
        {1, false, "", "list.html", "_7.html"},
        {2, false, "games.qvr", "list.htm", "seventh heaven- the game.htm"},
        {9, false, "games.qvr", "list.html", "list_7.html"}, // unknown style: as style 0
    };
    // Game 250 sets the padding width to three digits, so 7 is written 007 when addZeroes is on.
    add(250, QStringLiteral("Last"));
    Game &seven = add(7, QStringLiteral("Seventh Heaven: The Game"));
    for (const Case &c : cases) {
        options.expFileStyle = c.style;
        options.addZeroes = c.zeroes;
        // An empty catalog entry gives an empty path, so style 1 has no base name and the result
        // is _7.html.
        const QString catalog = *c.catalog ? path(QString::fromLatin1(c.catalog)) : QString();
        ExportJob job(list, catalog, options);
        // An upper-case folder stays as it is; only the file part is lower-cased.
        job.Prepare(path(QStringLiteral("Web/") + QLatin1String(c.exportName)));
        EXPECT_EQ(job.IndividualFileName(seven), path(QStringLiteral("Web/") + QLatin1String(c.expected))) << c.style;
    }
}

// Titles are compared without regard to letter case: the second game with the same title gets "
// (2)", the third " (3)", and asking again for a game returns the name it already got.
TEST_F(ExportJobTest, SameTitlesGetNumberedNamesAndKeepThem)
{
    Game &a = add(1, QStringLiteral("Title"));
    Game &b = add(2, QStringLiteral("TITLE"));
    Game &c = add(3, QStringLiteral("title"));
    options.expFileStyle = 2;
    // "htm" without a dot still gives title.htm.
    options.expFileExt = QStringLiteral("htm"); // a missing dot is added
    ExportJob job(list, catalogFile(), options);
    job.Prepare(path(QStringLiteral("list.html")));
    EXPECT_EQ(job.IndividualFileName(a), path(QStringLiteral("title.htm")));
    EXPECT_EQ(job.IndividualFileName(b), path(QStringLiteral("title (2).htm")));
    EXPECT_EQ(job.IndividualFileName(c), path(QStringLiteral("title (3).htm")));
    EXPECT_EQ(job.IndividualFileName(b), path(QStringLiteral("title (2).htm")));
    EXPECT_EQ(job.IndividualFileName(a), path(QStringLiteral("title.htm")));
    // A new run starts with an empty table.
    job.Prepare(path(QStringLiteral("list.html")));
    EXPECT_EQ(job.IndividualFileName(c), path(QStringLiteral("title.htm")));
}

TEST_F(ExportJobTest, ProposedFileNames)
{
    // The extension is cut at the last dot only, so My.Games stays whole and gets .html.
    EXPECT_EQ(ProposedExportFileName(ExportFormat::Html, QStringLiteral("/home/a/My.Games.qvr"), false, QString()),
              QStringLiteral("My.Games.html"));
    // The Pictures format gives the base name with a trailing dot and no extension.
    EXPECT_EQ(ProposedExportFileName(ExportFormat::Pictures, QStringLiteral("/home/a/games.qvr"), false, QString()),
              QStringLiteral("games."));
    // With the flag true, the last export name passed in is reused with the extension changed to
    // the format's (last.txt becomes last.csv).
    EXPECT_EQ(ProposedExportFileName(ExportFormat::Csv, QStringLiteral("/home/a/games.qvr"), true, QStringLiteral("last.txt")),
              QStringLiteral("last.csv"));
    // With no catalog path and no last name, no name is proposed.
    EXPECT_EQ(ProposedExportFileName(ExportFormat::Xml, QString(), false, QString()), QString());
}

TEST_F(ExportJobTest, PictureSizeAttributes)
{
    // -1 leaves a dimension out, while 0 is still written as an attribute.
    EXPECT_EQ(MakePictureSizeAttributes(120, -1), QStringLiteral(" width=\"120\""));
    EXPECT_EQ(MakePictureSizeAttributes(-1, 90), QStringLiteral(" height=\"90\""));
    EXPECT_EQ(MakePictureSizeAttributes(0, 90), QStringLiteral(" width=\"0\" height=\"90\""));
    EXPECT_EQ(MakePictureSizeAttributes(-1, -1), QString());
}

TEST_F(ExportJobTest, CopyGamePictureStoredAndLinked)
{
    Game &stored = add(12, QStringLiteral("Stored"));
    stored.setPictureName(QStringLiteral(".jpg"));
    stored.setPictureData(QByteArray("JPEGDATA"));
    Game &linked = add(13, QStringLiteral("Linked"));
    linked.setPictureName(QStringLiteral("pics\\box.png")); // relative, Windows separators
    write(path(QStringLiteral("pics/box.png")), "PNGDATA");
    Game &none = add(14, QStringLiteral("None"));
    Game &missing = add(15, QStringLiteral("Missing"));
    missing.setPictureName(QStringLiteral("pics/gone.gif"));

    // The export goes to another folder than the catalog's, so the relative link must be
    // resolved against the catalog's folder, not the current one.
    const QString out = path(QStringLiteral("out/list.html"));
    QDir().mkpath(path(QStringLiteral("out")));
    ExportJob job(list, catalogFile(), options);
    job.Prepare(out);
    // failed starts as true so the test can see CopyGamePicture set it to false.
    bool failed = true;
    EXPECT_EQ(job.CopyGamePicture(stored, true, false, &failed), QStringLiteral("list_12.jpg"));
    EXPECT_FALSE(failed);
    EXPECT_EQ(readBytes(path(QStringLiteral("out/list_12.jpg"))), QByteArray("JPEGDATA"));
    EXPECT_EQ(job.CopyGamePicture(linked, true, false), QStringLiteral("list_13.png"));
    EXPECT_EQ(readBytes(path(QStringLiteral("out/list_13.png"))), QByteArray("PNGDATA"));
    EXPECT_EQ(job.CopyGamePicture(none, true, false), QString());
    // The source file is missing, yet the name is still returned and no error is raised.
    EXPECT_EQ(job.CopyGamePicture(missing, true, false), QStringLiteral("list_15.gif")); // silent

    // "Only if new" keeps what is there; otherwise it is replaced.
    stored.setPictureData(QByteArray("NEWER"));
    // With "only if new" set, the file already written with JPEGDATA stays even though the stored
    // bytes changed.
    job.CopyGamePicture(stored, true, true);
    EXPECT_EQ(readBytes(path(QStringLiteral("out/list_12.jpg"))), QByteArray("JPEGDATA"));
    job.CopyGamePicture(stored, true, false);
    EXPECT_EQ(readBytes(path(QStringLiteral("out/list_12.jpg"))), QByteArray("NEWER"));
    // Copying switched off still gives the name.
    EXPECT_EQ(job.CopyGamePicture(linked, false, false), QStringLiteral("list_13.png"));

    // A stored picture that cannot be written reports it (the "folder" is a file).
    write(path(QStringLiteral("blocked")), "x");
    ExportJob blocked(list, catalogFile(), options);
    blocked.Prepare(path(QStringLiteral("blocked/list.html")));
    EXPECT_EQ(blocked.CopyGamePicture(stored, true, false, &failed), QStringLiteral("list_12.jpg"));
    EXPECT_TRUE(failed);
}

TEST_F(ExportJobTest, LinkedPictureAlreadyInPlaceIsNotLost)
{
    // The picture is linked under exactly the name the export gives it.
    Game &g = add(3, QStringLiteral("Same"));
    g.setPictureName(QStringLiteral("list_3.png"));
    write(path(QStringLiteral("list_3.png")), "ORIGINAL");
    ExportJob job(list, catalogFile(), options);
    job.Prepare(path(QStringLiteral("list.html")));
    // Source and destination are the same file here, so the copy must not empty or replace it.
    EXPECT_EQ(job.CopyGamePicture(g, true, false), QStringLiteral("list_3.png"));
    EXPECT_EQ(readBytes(path(QStringLiteral("list_3.png"))), QByteArray("ORIGINAL"));
}

// Sorting by translated title gives Alpha, Mu, Zeta, that is games 2, 3 and 1, as CSV rows ending
// in CR LF; the list itself is left in the sorted order after Run.
TEST_F(ExportJobTest, RunSortsTheCatalogAndKeepsTheOrder)
{
    add(1, QStringLiteral("B"), QStringLiteral("Zeta"));
    add(2, QStringLiteral("A"), QStringLiteral("Alpha"));
    add(3, QStringLiteral("C"), QStringLiteral("Mu"));
    options.sortOrder = SortByTranslatedTitle;
    options.csvFields = QStringList{QStringLiteral("Number")};
    options.csvBloc.clear();
    options.copyPictures = false;
    ASSERT_EQ(run(ExportFormat::Csv, path(QStringLiteral("out.csv"))), QString());
    EXPECT_EQ(read(path(QStringLiteral("out.csv"))), QStringLiteral("2\r\n3\r\n1\r\n"));
    EXPECT_EQ(list.GameAt(0).number(), 2);
    EXPECT_EQ(list.GameAt(2).number(), 1);
}

TEST_F(ExportJobTest, ProgressAndUnwritableTarget)
{
    add(1, QStringLiteral("One"));
    options.csvFields = QStringList{QStringLiteral("Number")};
    ExportJob job(list, catalogFile(), options);
    QStringList seen;
    // Each progress report is recorded as "text pos/max" so the order and the counts can be
    // compared.
    job.setProgress([&](const QString &text, int pos, int max) { seen << QStringLiteral("%1 %2/%3").arg(text).arg(pos).arg(max); });
    const QString target = path(QStringLiteral("no/such/folder/out.csv"));
    // Run returns false for a target in a missing folder, and errorString names the target in
    // double quotes.
    EXPECT_FALSE(job.Run(ExportFormat::Csv, target));
    EXPECT_TRUE(job.errorString().startsWith(QStringLiteral("Unable to save file \"") + target + u'"')) << job.errorString().toStdString();
    // With one game the maximum is 2: the first report is at 0 and the third reports the CSV step
    // at 1.
    EXPECT_EQ(seen.value(0), QStringLiteral("Initializing... 0/2"));
    EXPECT_EQ(seen.value(2), QStringLiteral("Exporting to CSV ... 1/2"));
}

TEST_F(ExportJobTest, PicturesFormatNaming)
{
    Game &seven = add(7, QStringLiteral("The Seventh"), QStringLiteral("Sept"));
    seven.setPictureName(QStringLiteral(".jpg"));
    seven.setPictureData(QByteArray("J7"));
    Game &eight = add(8, QStringLiteral("Eight: Part 2"));
    eight.setPictureName(QStringLiteral("covers\\8front.png"));
    write(path(QStringLiteral("covers/8front.png")), "P8");
    // Game 9 has no picture and game 10 is unchecked, so neither may leave a file in any folder.
    Game &none = add(9, QStringLiteral("No picture"));
    (void)none;
    Game &unchecked = add(10, QStringLiteral("Not included"));
    unchecked.setPictureName(QStringLiteral(".gif"));
    unchecked.setPictureData(QByteArray("G10"));
    unchecked.setChecked(false);
    options.gameState = StateChecked;

    struct Case
    {
        int choice;
        const char *dir;
        QStringList files;
    };
    // Choice 0 puts the target's base name (cover) before the number, choice 1 uses the number
    // alone, and choice 2 uses the title with the translated title in parentheses and the colon
    // turned into a dash.
    const Case cases[] = {
        {0, "a", {QStringLiteral("cover7.jpg"), QStringLiteral("cover8.png")}},
        {1, "b", {QStringLiteral("7.jpg"), QStringLiteral("8.png")}},
        {2, "c", {QStringLiteral("Eight- Part 2.png"), QStringLiteral("The Seventh (Sept).jpg")}},
    };
    for (const Case &c : cases) {
        options.imgFileName = c.choice;
        const QString folder = path(QLatin1String(c.dir));
        QDir().mkpath(folder);
        ASSERT_EQ(run(ExportFormat::Pictures, folder + QStringLiteral("/cover")), QString());
        // The list is sorted by name, which is why the style 2 case lists the Eight file first.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), c.files) << c.choice;
    }
    EXPECT_EQ(readBytes(path(QStringLiteral("b/7.jpg"))), QByteArray("J7"));
    EXPECT_EQ(readBytes(path(QStringLiteral("b/8.png"))), QByteArray("P8"));
}

TEST_F(ExportJobTest, DatePatterns)
{
    const QDate d(2008, 5, 1);
    // Quoted text is copied as it is, mm is the month with two digits, mmmm its name, yy the year
    // with two digits and d the day without padding.
    EXPECT_EQ(FormatDatePattern(d, QStringLiteral("yyyy'-'mm'-'dd")), QStringLiteral("2008-05-01"));
    EXPECT_EQ(FormatDatePattern(d, QStringLiteral("dd'/'mm'/'yyyy")), QStringLiteral("01/05/2008"));
    EXPECT_EQ(FormatDatePattern(d, QStringLiteral("d mmmm yy")), QStringLiteral("1 May 08"));
    // An empty pattern falls back to the current locale's short form, month/day/year without
    // padding under the fixture's locale.
    EXPECT_EQ(FormatDatePattern(d, QString()), QStringLiteral("5/1/2008"));
    useLocale(QLocale(QLocale::German, QLocale::Germany));
    // An unquoted / stands for the locale's date separator, unlike the quoted '/' in the patterns
    // above.
    EXPECT_EQ(FormatDatePattern(d, QStringLiteral("dd/mm/yyyy")), QStringLiteral("01.05.2008")); // the user's separator
}

TEST_F(ExportJobTest, CancelLeavesTheTargetAsItWas)
{
    // Sixty games give the export enough steps that a cancel after five checks comes in the middle
    // of writing.
    for (int i = 1; i <= 60; ++i)
        add(i, QStringLiteral("Game %1").arg(i));
    options.fullTemplate = QStringLiteral("$$ITEM_BEGIN$$ITEM_ORIGINALTITLE$$ITEM_END");
    options.individualTemplate.clear();
    options.csvFields = QStringList{vgc::FieldNames()[vgc::OriginalTitle]};
    options.sqlFields = options.csvFields;
    const vgc::ExportFormat formats[] = {vgc::ExportFormat::Html, vgc::ExportFormat::Csv, vgc::ExportFormat::Sql,
                                         vgc::ExportFormat::Xml, vgc::ExportFormat::Qvr};
    for (vgc::ExportFormat format : formats) {
        // The format's number in the file name gives each format its own target, each filled with
        // "old" beforehand.
        const QString target = path(QStringLiteral("out_%1.txt").arg(int(format)));
        write(target, "old");
        vgc::ExportJob job(list, catalogFile(), options);
        for (int after : {1, 5}) { // at once, and a few games in
            int asked = 0;
            // The check counts its calls and asks to cancel once the count reaches after, so after
            // = 1 cancels at the first check.
            job.setCancelCheck([&asked, after] { return ++asked >= after; });
            EXPECT_FALSE(job.Run(format, target)) << int(format);
            EXPECT_TRUE(job.cancelled()) << int(format);
            EXPECT_EQ(readBytes(target), QByteArray("old")) << int(format);
        }
        // The next run of the same job starts afresh.
        job.setCancelCheck(nullptr);
        EXPECT_TRUE(job.Run(format, target)) << int(format);
        EXPECT_FALSE(job.cancelled());
        EXPECT_NE(readBytes(target), QByteArray("old")) << int(format);
    }
}
