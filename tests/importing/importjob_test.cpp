/*
 * Tests ImportInto, which turns the checked rows of a PreviewTable into games in a GameList. It
 * covers numbering, value conversion, refusals made before any change, rollback on failure,
 * pictures under each picImport method, picture file naming, duplicate handling, and saving and
 * loading the column assignment. The helpers build tables straight from rows and tags without
 * parsing a source, and FailingEngine throws partway through an import. The fixture lays out a
 * temporary folder with cat/ for the catalog and src/ for the source and its cover.png. Relative
 * picture names resolve against src/, and copies can be counted in cat/.
 */
#include "testutil.h"

#include "catalog/gamelist.h"
#include "importing/catalogengine.h"
#include "importing/csvengine.h"
#include "importing/importjob.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace vgc;

namespace {

// Builds a preview table with no source file: rows first, then one column per tag, each assigned
// with the given options, all between BeginUpdate and EndUpdate; a row shorter than the tag list,
// such as {"B"}, just has fewer cells, and the tests expect those to read as empty.
void makeTable(PreviewTable &table, const std::vector<int> &tags, const Rows &rows, const ImportOptions &options)
{
    table.BeginUpdate();
    table.Clear();
    for (const QStringList &cells : rows)
        table.AddRow(cells.value(0)).cells.append(cells.mid(1));
    table.MakeColumns(int(tags.size()));
    for (size_t k = 0; k < tags.size(); ++k)
        AssignColumn(table, int(k), tags[k], options);
    table.EndUpdate();
}

// InitFields runs before any setter; number 0 is used by the picture tests as a game with no
// number.
GamePtr gameNumbered(int number, const QString &title = QString())
{
    auto g = std::make_shared<Game>();
    g->InitFields();
    g->setNumber(number);
    g->setText(OriginalTitle, title);
    return g;
}

// Linear search returning the first match or nullptr; each test gives imported rows distinct
// titles, so the first match is the one wanted.
const Game *byTitle(const GameList &list, const QString &title)
{
    for (const GamePtr &g : list)
        if (g->text(OriginalTitle) == title)
            return g.get();
    return nullptr;
}

// Creates the parent folders first, since the temporary folder starts empty; the ASSERT returns
// only from this helper, not from the calling test.
void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // An empty array when the file cannot be opened, so a comparison with expected bytes fails
    // instead of throwing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Fails on a cell holding "boom", half-way through an import.
class FailingEngine : public ImportEngineCsv
{
public:
    using ImportEngineCsv::ImportEngineCsv;
    // Throws the same ImportError type ImportInto lets through, and does so after earlier rows may
    // already be added or have had pictures copied, which is what the rollback tests need.
    QString ConvertValue(int field, const QString &text) const override
    {
        if (text == QLatin1String("boom"))
            throw ImportError(QStringLiteral("boom"));
        return ImportEngineCsv::ConvertValue(field, text);
    }
};

} // namespace

class ImportJobTest : public LocaleTest
{
protected:
    // Only the folders and src/cover.png are written; neither the catalog file nor the source file
    // exists on disk.
    void SetUp() override
    {
        LocaleTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        catalogFile = dir.filePath(QStringLiteral("cat/games.qvr"));
        QDir().mkpath(dir.filePath(QStringLiteral("cat")));
        sourceFile = dir.filePath(QStringLiteral("src/source.csv"));
        writeFile(dir.filePath(QStringLiteral("src/cover.png")), png);
    }
    // In these tests only picture copies land in cat/, so this list counts and names the copies
    // made.
    QStringList catalogFolderFiles() const
    {
        QStringList files = QDir(dir.filePath(QStringLiteral("cat"))).entryList(QDir::Files);
        files.sort();
        return files;
    }

    // The bytes written to src/cover.png and later compared with stored data and copies.
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n-cover-", 16);
    QTemporaryDir dir;
    QString catalogFile;
    QString sourceFile;
    // Each test changes these options freely; the fixture is rebuilt per test.
    ImportEngineCsv csv{QStringLiteral("CSV")};
    PreviewTable table;
    GameList list;
};

TEST_F(ImportJobTest, Numbering)
{
    struct Case
    {
        const char *name;
        bool allowDup;
        bool firstAvailable;
        std::vector<int> existing;
        QStringList imported;
        std::vector<int> expected;
    };
    const auto L = [](std::initializer_list<const char *> items) {
        QStringList r;
        for (const char *i : items)
            r << QString::fromLatin1(i);
        return r;
    };
    // Traced: with 1, 2 and 7 taken and duplicates refused, an imported 7 goes past the maximum to
    // 8 and the blanks follow as 9 and 10; with firstAvailable the 7 goes to the first gap, 3,
    // then 4 and 5; with 2 and 4 taken, blanks fill 1, 3, then 5; a negative number counts as
    // none, so -2 after 3 becomes 4.
    const Case cases[] = {
        {"empty catalog, no numbers", true, false, {}, L({"", "", ""}), {1, 2, 3}},
        {"duplicate allowed", true, false, {1, 2, 7}, L({"7", "", ""}), {7, 8, 9}},
        {"duplicate after the maximum", false, false, {1, 2, 7}, L({"7", "", ""}), {8, 9, 10}},
        {"duplicate to the first free", false, true, {1, 2, 7}, L({"7", "", ""}), {3, 4, 5}},
        {"first free, duplicate allowed", true, true, {1, 2, 7}, L({"7", "", ""}), {7, 3, 4}},
        {"first free fills gaps", true, true, {2, 4}, L({"", "", ""}), {1, 3, 5}},
        {"same number twice in the source", false, false, {}, L({"5", "5"}), {5, 6}},
        {"negative number", true, false, {3}, L({"-2"}), {4}},
    };
    // Each case starts from an empty list; titles "new0", "new1"… identify the imported rows, and
    // the old games are all titled "old".
    for (const Case &c : cases) {
        list.Clear();
        for (int n : c.existing)
            list.Add(gameNumbered(n, QStringLiteral("old")));
        Rows rows;
        for (int i = 0; i < c.imported.size(); ++i)
            rows.push_back({c.imported[i], QStringLiteral("new%1").arg(i)});
        csv.options().allowDup = c.allowDup;
        csv.options().firstAvailable = c.firstAvailable;
        makeTable(table, {Number, OriginalTitle}, rows, csv.options());
        // makeTable leaves every row checked, so all rows are imported.
        ASSERT_EQ(ImportInto(list, table, csv, QString(), sourceFile), c.imported.size()) << c.name;
        std::vector<int> got;
        for (int i = 0; i < c.imported.size(); ++i)
            got.push_back(byTitle(list, QStringLiteral("new%1").arg(i))->number());
        EXPECT_EQ(got, c.expected) << c.name;
        // After import the list is ordered by number, whatever the order of the rows.
        for (int i = 1; i < list.Count(); ++i)
            EXPECT_LE(list.GameAt(i - 1).number(), list.GameAt(i).number()) << c.name << ": sorted by number";
    }
}

TEST_F(ImportJobTest, OnlyCheckedRowsWithConvertedValues)
{
    // With "|" as the line break, Description turns it into CRLF while Series keeps it, so the
    // replacement applies only to some fields.
    csv.options().linebreaks = QStringLiteral("|");
    // The NoTag column's "ignored" never reaches a game.
    makeTable(table, {OriginalTitle, Description, Series, NoTag, Date},
              {{QStringLiteral("A"), QStringLiteral("x|y"), QStringLiteral("s|t"), QStringLiteral("ignored"), QStringLiteral("2007-03-12")},
               {QStringLiteral("B")},
               {QStringLiteral("C"), {}, {}, {}, QStringLiteral("3/12/2007")}},
              csv.options());
    // Row 1 is "B"; unchecking it leaves two rows to import.
    table.SetChecked(1, false);
    ASSERT_EQ(ImportInto(list, table, csv, QString(), sourceFile), 2);
    ASSERT_EQ(list.Count(), 2);
    const Game *a = byTitle(list, QStringLiteral("A"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->text(Description), QStringLiteral("x\r\ny"));
    EXPECT_EQ(a->text(Series), QStringLiteral("s|t"));
    // An imported game comes in checked.
    EXPECT_TRUE(a->checked());
    EXPECT_EQ(byTitle(list, QStringLiteral("B")), nullptr);
    EXPECT_EQ(FormatFixedDate(a->intValue(Date)), QStringLiteral("2007-03-12"));
    const Game *c = byTitle(list, QStringLiteral("C"));
    ASSERT_TRUE(c);
    // The second row writes the date in month/day/year order.
    EXPECT_EQ(FormatFixedDate(c->intValue(Date)), QStringLiteral("2007-03-12")); // the user's format also reads
}

TEST_F(ImportJobTest, RefusedBeforeAnythingIsAdded)
{
    list.Add(gameNumbered(1));
    // Returns the kind of the ImportError thrown, or Source when nothing is thrown; after each
    // refusal the list must still hold only its one game.
    const auto failure = [&](int method, const QString &catalog) {
        csv.options().picImport = method;
        try {
            ImportInto(list, table, csv, catalog, sourceFile);
        } catch (const ImportError &e) {
            EXPECT_EQ(list.Count(), 1);
            return e.kind();
        }
        return ImportError::Source;
    };
    makeTable(table, {OriginalTitle}, {{QStringLiteral("A")}}, csv.options());
    // Each of these three methods refuses an empty catalog name.
    for (int method : {PicCopyLink, PicCopyUnlessStored, PicRelativeLink})
        EXPECT_EQ(failure(method, QString()), ImportError::NeedCatalogName) << method;

    table.CheckAll(false);
    // A method that accepts an empty catalog name, so the refusal met is the one for no checked
    // row.
    EXPECT_EQ(failure(PicStore, QString()), ImportError::NoGameChecked);

    // Rebuilding the table checks its row again, so the refusal comes from both columns being
    // NoTag.
    makeTable(table, {NoTag, NoTag}, {{QStringLiteral("A")}}, csv.options());
    EXPECT_EQ(failure(PicAbsoluteLink, QString()), ImportError::NoColumnAssigned);
}

// Rows A and B copy cover.png into cat/ before C throws; afterwards the list must hold the two
// original objects in insertion order (5 before 1), and no copies may remain.
TEST_F(ImportJobTest, FailureRestoresCatalogAndRemovesPictureFiles)
{
    FailingEngine engine(QStringLiteral("CSV"));
    engine.options().picImport = PicCopyLink;
    engine.options().allowDup = false;
    const GamePtr first = gameNumbered(5, QStringLiteral("five")), second = gameNumbered(1, QStringLiteral("one"));
    list.Add(first);
    list.Add(second);
    makeTable(table, {OriginalTitle, PictureTag, Comments},
              {{QStringLiteral("A"), QStringLiteral("cover.png")},
               {QStringLiteral("B"), QStringLiteral("cover.png")},
               {QStringLiteral("C"), QStringLiteral("cover.png"), QStringLiteral("boom")}},
              engine.options());
    EXPECT_THROW(ImportInto(list, table, engine, catalogFile, sourceFile), ImportError);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.ptrAt(0), first); // same games, same order
    EXPECT_EQ(list.ptrAt(1), second);
    EXPECT_TRUE(catalogFolderFiles().isEmpty());
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("src/cover.png"))), png); // the source is left alone
}

// Each method is run on rows taken from a catalog, one with stored bytes and one with a relative
// link, and on a CSV cell naming cover.png. PicStore loads the files into data named by extension.
// The copy methods write new files in cat/ named "games_" plus a base, "Picture" when only an
// extension exists. PicCopyUnlessStored keeps stored data, and the link methods record an absolute
// path or one relative to cat/.
TEST_F(ImportJobTest, PictureMethods)
{
    const QByteArray storedBytes("GIF89a-stored");
    // Rows read from a catalog: one with a stored picture, one linked relative to its folder.
    auto stored = gameNumbered(0, QStringLiteral("stored"));
    stored->setPictureData(storedBytes);
    // For stored data the picture name holds only the extension.
    stored->setPictureName(QStringLiteral(".gif"));
    auto linked = gameNumbered(0, QStringLiteral("linked"));
    // Resolved against the folder of the source path handed to ImportInto below, src/.
    linked->setPictureName(QStringLiteral("cover.png"));

    struct Expect
    {
        QByteArray data;     // stored bytes expected (empty: none)
        QString name;        // picture name, or prefix of a new file in the catalog folder
        bool newFile;
    };
    const QString abs = QDir(dir.filePath(QStringLiteral("src"))).absoluteFilePath(QStringLiteral("cover.png"));
    struct Case
    {
        int method;
        Expect stored, linked, cell;
    };
    const Case cases[] = {
        {PicStore, {storedBytes, QStringLiteral(".gif"), false}, {png, QStringLiteral(".png"), false}, {png, QStringLiteral(".png"), false}},
        {PicCopyLink,
         {{}, QStringLiteral("games_Picture"), true},
         {{}, QStringLiteral("games_cover"), true},
         {{}, QStringLiteral("games_cover"), true}},
        {PicCopyUnlessStored,
         {storedBytes, QStringLiteral(".gif"), false},
         {{}, QStringLiteral("games_cover"), true},
         {{}, QStringLiteral("games_cover"), true}},
        {PicAbsoluteLink, {storedBytes, QStringLiteral(".gif"), false}, {{}, abs, false}, {{}, abs, false}},
        {PicRelativeLink,
         {storedBytes, QStringLiteral(".gif"), false},
         {{}, QStringLiteral("../src/cover.png"), false},
         {{}, QStringLiteral("../src/cover.png"), false}},
    };
    for (const Case &c : cases) {
        // Empties cat/ so each method's names and counts start fresh.
        for (const QString &f : catalogFolderFiles())
            QFile::remove(dir.filePath(QStringLiteral("cat/")) + f);
        list.Clear();

        ImportEngineQvr qvr(QStringLiteral("QVR"));
        qvr.options().picImport = c.method;
        table.BeginUpdate();
        table.Clear();
        table.AddRow(QStringLiteral("0")).source = stored;
        table.AddRow(QStringLiteral("0")).source = linked;
        // One column per importable field plus one, which AssignColumns then assigns; values come
        // from the row's source game rather than from cells.
        table.MakeColumns(ImportableCount + 1);
        qvr.AssignColumns(table);
        table.EndUpdate();
        // The source path src/old.qvr makes "cover.png" resolve to src/cover.png; the file itself
        // need not exist.
        ASSERT_EQ(ImportInto(list, table, qvr, catalogFile, dir.filePath(QStringLiteral("src/old.qvr"))), 2);

        csv.options().picImport = c.method;
        makeTable(table, {OriginalTitle, PictureTag}, {{QStringLiteral("cell"), QStringLiteral("cover.png")}}, csv.options());
        ASSERT_EQ(ImportInto(list, table, csv, catalogFile, sourceFile), 1);

        const std::pair<const char *, const Expect &> checks[] = {{"stored", c.stored}, {"linked", c.linked}, {"cell", c.cell}};
        for (const auto &[title, e] : checks) {
            const Game *g = byTitle(list, QString::fromLatin1(title));
            ASSERT_TRUE(g) << title;
            const std::string what = std::to_string(c.method) + " " + title;
            EXPECT_EQ(g->hasPictureData(), !e.data.isEmpty()) << what;
            EXPECT_EQ(g->pictureData(), e.data) << what;
            if (e.newFile) {
                EXPECT_TRUE(g->pictureName().startsWith(e.name)) << what << ": " << g->pictureName().toStdString();
                const QByteArray written = readFile(dir.filePath(QStringLiteral("cat/")) + g->pictureName());
                // A copy of the stored row must hold its stored bytes, and the other copies the
                // bytes of cover.png.
                EXPECT_EQ(written, QByteArray(title == std::string("stored") ? storedBytes : png)) << what;
            } else {
                EXPECT_EQ(g->pictureName(), e.name) << what;
            }
        }
        if (c.method == PicCopyLink) {
            // One new file per game, though two copies come from the same cover.png.
            EXPECT_EQ(catalogFolderFiles().size(), 3);
        }
    }
}

TEST_F(ImportJobTest, NumberNamingGivesDistinctFilesAndMissingPicturesAreSkipped)
{
    csv.options().picImport = PicCopyLink;
    // Naming 1 names copies by number. Both games numbered 4 keep "games_4"; the second gets a
    // suffix so both files exist. The row 6 picture does not exist, so that game is imported
    // without one and only 2 files are written.
    csv.options().picNaming = 1;
    makeTable(table, {Number, PictureTag},
              {{QStringLiteral("4"), QStringLiteral("cover.png")},
               {QStringLiteral("4"), QStringLiteral("cover.png")},
               {QStringLiteral("6"), QStringLiteral("missing.png")}},
              csv.options());
    ASSERT_EQ(ImportInto(list, table, csv, catalogFile, sourceFile), 3);
    EXPECT_EQ(list.GameAt(0).pictureName(), QStringLiteral("games_4.png"));
    EXPECT_TRUE(list.GameAt(1).pictureName().startsWith(QStringLiteral("games_4_")));
    EXPECT_NE(list.GameAt(0).pictureName(), list.GameAt(1).pictureName());
    EXPECT_TRUE(list.GameAt(2).pictureName().isEmpty());
    EXPECT_EQ(catalogFolderFiles().size(), 2);
}

TEST_F(ImportJobTest, NewPictureNames)
{
    Game g;
    g.InitFields();
    g.setNumber(12);
    g.setText(OriginalTitle, QStringLiteral("Doom: Eternal"));
    const QString folder = dir.filePath(QStringLiteral("cat/"));
    ImportOptions o;
    const auto name = [&](int naming, bool prefix, const QString &value) {
        o.picNaming = naming;
        o.catalogPrefix = prefix;
        // Only the file name is compared, since the folder is the one passed in; "games_" comes
        // from the catalog file games.qvr when the prefix is asked for.
        return QFileInfo(NewPictureName(g, value, catalogFile, folder, o)).fileName();
    };
    // A path with backslashes still yields only its last part.
    EXPECT_EQ(name(0, false, QStringLiteral("C:\\pics\\box art.JPG")), QStringLiteral("box art.JPG"));
    EXPECT_EQ(name(0, true, QStringLiteral("/x/a.b.png")), QStringLiteral("games_a.b.png"));
    // A name made of only an extension gets "Picture" as its base; "x/.." has neither base nor
    // extension.
    EXPECT_EQ(name(0, false, QStringLiteral(".png")), QStringLiteral("Picture.png"));
    EXPECT_EQ(name(0, false, QStringLiteral("x/..")), QStringLiteral("Picture"));
    EXPECT_EQ(name(1, false, QStringLiteral("a.gif")), QStringLiteral("12.gif"));
    // Naming 2 uses the title, with ':' replaced by '-'.
    EXPECT_EQ(name(2, false, QStringLiteral("a.gif")), QStringLiteral("Doom- Eternal.gif"));
    g.setNumber(0);
    // With no number, naming 1 falls back to "Picture".
    EXPECT_EQ(name(1, true, QStringLiteral("a.gif")), QStringLiteral("games_Picture.gif"));
}

TEST_F(ImportJobTest, CatalogSourceValuesComeFromTheGame)
{
    // Turns on whole-number rating display, which must not cut the stored value.
    catalogOptions().ratingTrunc = true;
    auto source = gameNumbered(3, QStringLiteral("Src"));
    source->setText(Comments, QStringLiteral("line one\r\nline two"));
    source->setIntValue(Rating, 75);
    // The unchecked state of the source game carries into the new game.
    source->setChecked(false);
    ImportEngineQvr qvr(QStringLiteral("QVR"));
    table.BeginUpdate();
    table.Clear();
    table.AddRow(QStringLiteral("3")).source = source;
    table.MakeColumns(ImportableCount + 1);
    qvr.AssignColumns(table);
    AssignColumn(table, 8, Comments, qvr.options()); // the Description column feeds Comments
    AssignColumn(table, 20, Description, qvr.options()); // and the Comments column Description
    table.EndUpdate();
    // Empty catalog and source names are accepted with the default picture method; the list is
    // empty, so number 3 is kept.
    ASSERT_EQ(ImportInto(list, table, qvr, QString(), QString()), 1);
    const Game &g = list.GameAt(0);
    EXPECT_EQ(g.number(), 3);
    EXPECT_EQ(g.text(Description), QStringLiteral("line one\r\nline two"));
    // Column 8, the source's empty Description, now feeds Comments.
    EXPECT_EQ(g.text(Comments), QString());
    EXPECT_EQ(g.intValue(Rating), 75); // not cut by the whole-number display
    EXPECT_FALSE(g.checked());
}

TEST_F(ImportJobTest, SaveAndLoadFields)
{
    makeTable(table, {OriginalTitle, NoTag, PictureTag, Description, NoTag}, {{QStringLiteral("x")}}, csv.options());
    // One entry per column, by field name, empty for NoTag; trailing NoTag columns are dropped, so
    // five columns give four entries.
    const QStringList saved = SaveFields(table);
    EXPECT_EQ(saved, (QStringList{QStringLiteral("OriginalTitle"), QString(), QStringLiteral("Picture"), QStringLiteral("Description")}));

    makeTable(table, {NoTag, Year, NoTag, NoTag, Year, NoTag}, {{QStringLiteral("x")}}, csv.options());
    // Loading assigns by position and replaces the Year tags; column 4, beyond the saved list,
    // becomes NoTag with an empty caption.
    LoadFields(table, saved, csv.options());
    EXPECT_EQ(tagsOf(table), (std::vector<int>{OriginalTitle, NoTag, PictureTag, Description, NoTag, NoTag}));
    EXPECT_EQ(table.column(4).caption, QString());

    // "original title" is taken for column 1, whose caption becomes Original Title; "formatted
    // title" leaves column 0 at NoTag.
    LoadFields(table, {QStringLiteral("formatted title"), QStringLiteral("original title")}, csv.options());
    EXPECT_EQ(tagsOf(table)[0], NoTag);
    EXPECT_EQ(table.column(1).caption, QStringLiteral("Original Title"));
}

TEST_F(ImportJobTest, PicturesComeOnlyFromFiles)
{
    for (int method : {PicStore, PicCopyLink}) {
        csv.options().picImport = method;
        // A device and a folder are not regular files: neither gives data, a name or a copy.
        makeTable(table, {OriginalTitle, PictureTag},
                  {{QStringLiteral("device"), QStringLiteral("/dev/zero")}, {QStringLiteral("folder"), dir.path()}}, csv.options());
        list.Clear();
        ASSERT_EQ(ImportInto(list, table, csv, catalogFile, sourceFile), 2);
        for (const GamePtr &g : list) {
            EXPECT_FALSE(g->hasPictureData()) << method;
            EXPECT_TRUE(g->pictureName().isEmpty()) << method;
        }
        EXPECT_TRUE(catalogFolderFiles().isEmpty());
    }
    // A file named like a picture that holds none is refused by every method.
    QFile fake(QFileInfo(sourceFile).absolutePath() + QStringLiteral("/fake.png"));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write("not a picture");
    fake.close();
    // The link methods refuse the fake file too, so its content is read even when only a path
    // would be kept.
    for (int method : {PicStore, PicCopyLink, PicCopyUnlessStored, PicAbsoluteLink, PicRelativeLink}) {
        csv.options().picImport = method;
        makeTable(table, {OriginalTitle, PictureTag}, {{QStringLiteral("fake"), QStringLiteral("fake.png")}}, csv.options());
        list.Clear();
        ASSERT_EQ(ImportInto(list, table, csv, catalogFile, sourceFile), 1);
        EXPECT_FALSE(list.GameAt(0).hasPictureData()) << method;
        EXPECT_TRUE(list.GameAt(0).pictureName().isEmpty()) << method;
        EXPECT_TRUE(catalogFolderFiles().isEmpty()) << method;
    }
}

// A library import met again: the same Steam app id, or the same title and platform.
TEST_F(ImportJobTest, DuplicatesAreAddedSkippedOrUpdated)
{
    // The existing game links app 220 through an http URL with an added path and query, yet the
    // rows below still match it.
    const QString hl2 = QStringLiteral("https://store.steampowered.com/app/220/");
    struct Case
    {
        const char *name;
        int choice;
        int added, skipped, updated;
        QString hl2Comments; // of the catalog's game with app 220 afterwards
    } cases[] = {
        {"add", DupAdd, 5, 0, 0, QStringLiteral("mine")},
        {"skip", DupSkip, 2, 3, 0, QStringLiteral("mine")},
        {"update", DupUpdate, 2, 0, 3, QStringLiteral("12 h")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GameList catalog;
        GamePtr mine = gameNumbered(1, QStringLiteral("HL2, my copy"));
        mine->setText(URL, QStringLiteral("http://store.steampowered.com/app/220/Half_Life_2/?l=en"));
        mine->setText(Comments, QStringLiteral("mine"));
        GamePtr portal = gameNumbered(2, QStringLiteral("Portal 2"));
        portal->setText(Platform, QStringLiteral("PC"));
        GamePtr doom = gameNumbered(3, QStringLiteral("Doom"));
        doom->setText(Platform, QStringLiteral("PC"));
        doom->setText(URL, QStringLiteral("https://store.steampowered.com/app/2280/"));
        for (const GamePtr &g : {mine, portal, doom})
            catalog.Add(g);
        csv.options().duplicates = c.choice;
        makeTable(table, {OriginalTitle, Platform, URL, Comments},
                  {{QStringLiteral("Half-Life 2"), QStringLiteral("PC"), hl2, QStringLiteral("12 h")},
                   {QStringLiteral(" portal 2 "), QStringLiteral("pc"), QString(), QString()}, // same title and platform
                   {QStringLiteral("Portal 2"), QStringLiteral("Switch"), QString(), QString()}, // another platform
                   {QStringLiteral("Doom"), QStringLiteral("PC"), QStringLiteral("https://store.steampowered.com/app/379720/"), QString()}, // another app
                   {QStringLiteral("Half-Life 2"), QStringLiteral("PC"), hl2, QStringLiteral("12 h")}}, // twice in one import
                  csv.options());
        ImportSummary summary;
        // ImportInto returns the number of games added; skipped and updated rows are counted only
        // in the summary.
        EXPECT_EQ(ImportInto(catalog, table, csv, catalogFile, sourceFile, nullptr, &summary), c.added);
        EXPECT_EQ(summary.skipped, c.skipped);
        EXPECT_EQ(summary.updated, c.updated);
        EXPECT_EQ(catalog.Count(), 3 + c.added);
        EXPECT_EQ(mine->text(Comments), c.hl2Comments);
        // An update keeps the catalog game's number.
        EXPECT_EQ(mine->number(), 1);
        // An update takes only values that are not empty.
        EXPECT_EQ(mine->text(OriginalTitle), c.choice == DupUpdate ? QStringLiteral("Half-Life 2") : QStringLiteral("HL2, my copy"));
        // The matched Portal 2 row has an empty URL, which no choice writes over the catalog's.
        EXPECT_EQ(portal->text(URL), QString());
    }
}

TEST_F(ImportJobTest, FailedImportRestoresUpdatedGames)
{
    FailingEngine engine(QStringLiteral("CSV"));
    engine.options().duplicates = DupUpdate;
    GamePtr mine = gameNumbered(1, QStringLiteral("Doom"));
    mine->setText(Comments, QStringLiteral("mine"));
    list.Add(mine);
    makeTable(table, {OriginalTitle, Comments}, {{QStringLiteral("Doom"), QStringLiteral("new")}, {QStringLiteral("Quake"), QStringLiteral("boom")}},
              engine.options());
    // The Doom row updates the existing game before the Quake row throws; the rollback must undo
    // that update, not only the additions.
    EXPECT_THROW(ImportInto(list, table, engine, catalogFile, sourceFile), ImportError);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(mine->text(Comments), QStringLiteral("mine"));
}
