/*
 * Tests GameList: the first free and the highest number, renumbering to make room for a new or
 * moved game, and sorting by one or several fields under different locales. It also checks that a
 * subset copied from the list shares its games, along with state counts, picture checks,
 * collecting distinct values, and rebasing relative picture links when a catalog moves to another
 * folder. The helpers build games that hold only a number and an original title, and read numbers
 * or titles back in list order.
 */
#include "catalog/catalogfile.h"
#include "catalog/gamelist.h"
#include "testlocale.h"

#include <algorithm>
#include <initializer_list>
#include <stdexcept>

using namespace vgc;

namespace {

GamePtr makeGame(qint32 number, const QString &title = QString())
{
    auto g = std::make_shared<Game>();
    // InitFields gives every other field its empty marker before the number and title are set.
    g->InitFields();
    g->setNumber(number);
    g->setText(OriginalTitle, title);
    return g;
}

void fillNumbers(GameList &list, std::initializer_list<qint32> numbers)
{
    for (qint32 n : numbers)
        list.Add(makeGame(n));
}

std::vector<qint32> numbers(const GameList &list)
{
    std::vector<qint32> v;
    for (const GamePtr &g : list)
        v.push_back(g->number());
    return v;
}

QStringList titles(const GameList &list)
{
    QStringList t;
    for (const GamePtr &g : list)
        t << g->text(OriginalTitle);
    return t;
}

} // namespace

using GameListTest = LocaleTest;

TEST_F(GameListTest, FirstFreeAndMaxNumber)
{
    struct Case
    {
        std::initializer_list<qint32> numbers;
        qint32 firstFree;
        qint32 max;
    };
    // The first free number is the lowest unused one counting up from 1, and a duplicate counts
    // once: {1,2,3,5} gives 4, {1,1,2} gives 3 and {1,0} gives 2. {-5,1} gives -4, not 2. An empty
    // list gives 1, with a highest number of 0.
    const Case cases[] = {
        {{}, 1, 0},
        {{1, 2, 3, 5}, 4, 5},
        {{3, 2}, 1, 3},
        {{1, 1, 2}, 3, 2},
        {{1, 0}, 2, 1},
        {{-5, 1}, -4, 1},
    };
    for (const Case &c : cases) {
        GameList list;
        fillNumbers(list, c.numbers);
        EXPECT_EQ(list.FirstFreeNumber(false), c.firstFree);
        EXPECT_EQ(list.MaxNumber(true), c.max);
    }
}

TEST_F(GameListTest, ShiftNumbersForNewGame)
{
    // The new game is inserted at the start, middle and end, and the position must not matter.
    // ShiftNumbersFrom(2, fresh) moves every other game numbered from 2 upward while fresh keeps
    // 2. The old 2 and 3 become 3 and 4, and 5 stays because 4 was free, so the sort gives 1 to 5.
    for (int position : {0, 1, 4}) {
        GameList list;
        fillNumbers(list, {1, 2, 3, 5});
        GamePtr fresh = makeGame(2, QStringLiteral("new"));
        list.Insert(position, fresh);
        list.ShiftNumbersFrom(2, fresh.get());
        EXPECT_EQ(fresh->number(), 2);
        EXPECT_EQ(list.CountWithNumber(2), 1) << position;
        list.SortByField(Number);
        std::vector<qint32> got = numbers(list);
        EXPECT_EQ(got, (std::vector<qint32>{1, 2, 3, 4, 5})) << position;
    }
}

TEST_F(GameListTest, ShiftNumbersForChangedNumber)
{
    GameList list;
    fillNumbers(list, {1, 2, 3, 4, 5});
    // The game numbered 4 is moved to 2. The shift runs before its number changes and skips that
    // game, so 2 and 3 become 3 and 4, and 5 keeps its number because 4 is now empty.
    Game *changed = list.FindByNumber(4);
    list.ShiftNumbersFrom(2, changed);
    changed->setNumber(2);
    list.SortByField(Number);
    EXPECT_EQ(numbers(list), (std::vector<qint32>{1, 2, 3, 4, 5}));
    EXPECT_EQ(list.CountWithNumber(2), 1);
    EXPECT_EQ(list.FindByNumber(2), changed);
    EXPECT_EQ(list.GameAt(4).number(), 5);
}

TEST_F(GameListTest, SortByTextIsLocaleAwareCaseInsensitiveAndStable)
{
    GameList list;
    const char *names[] = {"zelda", "Éclipse", "apple", "Apple", "banana", "echo", "Zebra"};
    int n = 0;
    for (const char *name : names)
        list.Add(makeGame(++n, QString::fromUtf8(name)));
    // The sort follows the current locale's collation: case is ignored, and "Éclipse" falls among
    // the e words after "echo".
    list.SortByField(OriginalTitle);
    EXPECT_EQ(titles(list), (QStringList{QStringLiteral("apple"), QStringLiteral("Apple"), QStringLiteral("banana"),
                                         QStringLiteral("echo"), QStringLiteral("Éclipse"), QStringLiteral("Zebra"),
                                         QStringLiteral("zelda")}));
    // "apple" and "Apple" compare equal: the stable sort keeps their original order.
    EXPECT_EQ(list.GameAt(0).number(), 3);
}

TEST_F(GameListTest, TheCLocaleSortsByTheRootCollation)
{
    // Even under the C locale the sort collates, so "Ōkami" sits among the O words and case is
    // ignored, rather than following code-point order.
    useLocale(QLocale::c());
    GameList list;
    int n = 0;
    for (const char *name : {"World of Warcraft", "Ōkami", "zork", "Oblivion", "apple", "Pac-Man"})
        list.Add(makeGame(++n, QString::fromUtf8(name)));
    list.SortByField(OriginalTitle);
    EXPECT_EQ(titles(list), (QStringList{QStringLiteral("apple"), QStringLiteral("Oblivion"), QStringLiteral("Ōkami"),
                                         QStringLiteral("Pac-Man"), QStringLiteral("World of Warcraft"), QStringLiteral("zork")}));
}

TEST_F(GameListTest, SortByIntegerAndRating)
{
    GameList list;
    const int ratings[] = {50, -1, 75, 0};
    for (int i = 0; i < 4; ++i) {
        list.Add(makeGame(i));
        list.GameAt(i).setIntValue(Rating, ratings[i]);
    }
    // An unset rating (-1) sorts before 0.
    list.SortByField(Rating);
    std::vector<qint32> got;
    for (const GamePtr &g : list)
        got.push_back(g->GetFieldInt(Rating));
    EXPECT_EQ(got, (std::vector<qint32>{-1, 0, 50, 75}));

    list.SortByField(Checked); // "False" before "True"
    // After one game is unchecked, sorting by Checked puts it first.
    list.GameAt(2).setChecked(false);
    list.SortByField(Checked);
    EXPECT_FALSE(list.GameAt(0).checked());
}

TEST_F(GameListTest, SortBySeveralFields)
{
    GameList list;
    struct Row
    {
        const char *platform;
        int year;
        const char *description;
    };
    const Row rows[] = {{"PC", 2001, "b"}, {"Amiga", 1990, "z"}, {"pc", 1995, "a"}, {"Amiga", 1988, "y"}};
    int n = 0;
    for (const Row &r : rows) {
        GamePtr g = makeGame(++n);
        g->setText(Platform, QString::fromLatin1(r.platform));
        g->setIntValue(Year, r.year);
        g->setText(Description, QString::fromLatin1(r.description));
        list.Add(g);
    }
    // Platform compares without case, so "PC" and "pc" tie and Year decides: Amiga 1988 (4), Amiga
    // 1990 (2), pc 1995 (3), PC 2001 (1).
    list.SortByFields({QStringLiteral("Platform"), QStringLiteral("Year")});
    EXPECT_EQ(numbers(list), (std::vector<qint32>{4, 2, 3, 1}));
    // A long-text key ends the comparison: the year is never consulted, order stays.
    list.SortByFields({QStringLiteral("Description"), QStringLiteral("Year")});
    EXPECT_EQ(numbers(list), (std::vector<qint32>{4, 2, 3, 1}));
    // Unknown names behave the same.
    list.SortByFields({QStringLiteral("No such field"), QStringLiteral("Year")});
    EXPECT_EQ(numbers(list), (std::vector<qint32>{4, 2, 3, 1}));
}

TEST_F(GameListTest, SharedGamesOutliveASubset)
{
    GameList catalog;
    fillNumbers(catalog, {1, 2, 3});
    // The weak_ptr watches the second game so the test can see when its last owner lets it go.
    std::weak_ptr<Game> watch = catalog.ptrAt(1);
    {
        GameList subset;
        catalog.CopyInState(subset, StateAll);
        EXPECT_EQ(subset.Count(), 3);
    }
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(catalog.GameAt(1).number(), 2);
    {
        GameList subset;
        catalog.CopyInState(subset, StateAll);
        // The subset holds the same games, so after catalog.Clear the watched game lives until the
        // subset goes out of scope.
        catalog.Clear();
        EXPECT_FALSE(watch.expired());
    }
    EXPECT_TRUE(watch.expired());
    // GameAt on an emptied list throws std::out_of_range.
    EXPECT_THROW(catalog.GameAt(0), std::out_of_range);
}

TEST_F(GameListTest, StatesPicturesAndValues)
{
    GameList list;
    fillNumbers(list, {1, 2, 3});
    list.GameAt(0).setChecked(false);
    list.GameAt(1).setSelected(false);
    list.GameAt(2).setVisible(false);
    // Each game clears a different flag, so the total is 3 and each other count is 2.
    EXPECT_EQ(list.StateCounts(), (std::array<int, 4>{3, 2, 2, 2}));
    EXPECT_EQ(list.CountInState(StateChecked), 2);
    EXPECT_EQ(list.CollectInState(StateVisible).size(), 2u);

    // The cases below show the three flags asking for stored pictures, relative links and absolute
    // links. A drive-letter path and a UNC path both count as absolute.
    EXPECT_FALSE(list.HasPictures(true, true, true));
    list.GameAt(0).setPictureName(QStringLiteral("covers/a.jpg"));
    list.GameAt(1).setPictureName(QStringLiteral("C:\\pics\\b.jpg"));
    EXPECT_FALSE(list.HasPictures(true, false, false));
    EXPECT_TRUE(list.HasPictures(false, true, false));
    EXPECT_TRUE(list.HasPictures(false, false, true));
    list.GameAt(1).setPictureName(QStringLiteral("\\\\server\\share\\b.jpg"));
    EXPECT_TRUE(list.HasPictures(false, false, true));
    list.GameAt(2).setPictureName(QStringLiteral(".png"));
    list.GameAt(2).setPictureData(QByteArray("x"));
    EXPECT_TRUE(list.HasPictures(true, false, false));

    list.GameAt(0).setText(Platform, QStringLiteral("PC"));
    list.GameAt(1).setText(Platform, QStringLiteral(""));
    list.GameAt(2).setText(Platform, QStringLiteral("pc"));
    list.Add(makeGame(4));
    list.GameAt(3).setText(Platform, QStringLiteral("Wii"));
    // Values come back once each in first-seen order, compared without case, so "pc" folds into
    // "PC". The empty platform is left out.
    EXPECT_EQ(list.CollectValues(Platform), (QStringList{QStringLiteral("PC"), QStringLiteral("Wii")}));
    // Texts shared between games (as read from a file) and the same value in another case.
    const QString shared = QString::fromLatin1("Xbox");
    for (int n : {5, 6}) {
        list.Add(makeGame(n));
        list.GameAt(list.Count() - 1).setText(Platform, shared);
        list.GameAt(list.Count() - 1).setIntValue(Year, 1999);
    }
    list.Add(makeGame(7));
    list.GameAt(list.Count() - 1).setText(Platform, QString::fromLatin1("XBOX"));
    // "XBOX" folds into the "Xbox" met before it. Year gives "1999" once, and the unset years of
    // the other games are skipped.
    EXPECT_EQ(list.CollectValues(Platform), (QStringList{QStringLiteral("PC"), QStringLiteral("Wii"), shared}));
    EXPECT_EQ(list.CollectValues(Year), (QStringList{QStringLiteral("1999")}));

    // Many shared texts, more than are remembered without a look-up, met in a scattered order and
    // again in other cases: each value once, in the order it was first met.
    GameList many;
    std::vector<QString> texts;
    for (int k = 0; k < 700; ++k)
        texts.push_back(QStringLiteral("Value %1").arg(k));
    QStringList expected;
    for (int i = 0; i < 5000; ++i) {
        // k scatters the 700 values over the 5000 games. Every seventh game, starting with the
        // fourth, gets an upper-case copy, and the expected list keeps whichever spelling comes
        // first.
        const int k = int((quint32(i) * 2654435761u) % 700u);
        many.Add(makeGame(i + 1));
        many.GameAt(i).setText(Platform, i % 7 == 3 ? texts[size_t(k)].toUpper() : texts[size_t(k)]);
        const QString &v = many.GameAt(i).shortText(Platform);
        if (std::none_of(expected.begin(), expected.end(), [&v](const QString &e) { return e.compare(v, Qt::CaseInsensitive) == 0; }))
            expected << v;
    }
    EXPECT_EQ(many.CollectValues(Platform), expected);
}

TEST_F(GameListTest, RebasedPictureLinksReachTheSameFiles)
{
    struct Case
    {
        const char *name, *from, *to, *expected;
    };
    const Case cases[] = {
        {"a.jpg", "/home/u/games", "/home/u/games/backup", "../a.jpg"},
        {"pics/a.jpg", "/home/u/games", "/home/u/other", "../games/pics/a.jpg"},
        {"pics\\a.jpg", "/home/u/games", "/home/u", "games/pics/a.jpg"},
        {"./a.jpg", "/home/u/games/", "/home/u/games", "./a.jpg"}, // same folder: untouched
        {"a.jpg", "/home/u/games", "/tmp/x", "/home/u/games/a.jpg"}, // meet only at the root
        {"/srv/pics/a.jpg", "/home/u/games", "/tmp/x", "/srv/pics/a.jpg"},
        {"C:\\pics\\a.jpg", "/home/u/games", "/home/u/x", "C:\\pics\\a.jpg"},
        {"a.jpg", "", "/home/u/x", "a.jpg"}, // an unnamed catalog has no folder to start from
    };
    // In each case one game links to a file and another holds stored data. After
    // RebasePictureLinks the link must reach the same file from the new folder. For example,
    // "pics/a.jpg" under /home/u/games, seen from /home/u/other, becomes "../games/pics/a.jpg".
    // Backslashes in relative links become slashes, absolute paths stay as they are, and the
    // stored ".png" is never changed.
    for (const Case &c : cases) {
        GameList list;
        GamePtr linked = makeGame(1), stored = makeGame(2);
        linked->setPictureName(QString::fromUtf8(c.name));
        stored->setPictureName(QStringLiteral(".png"));
        stored->setPictureData(QByteArray("PNG bytes"));
        list.Add(linked);
        list.Add(stored);
        RebasePictureLinks(list, QString::fromUtf8(c.from), QString::fromUtf8(c.to));
        EXPECT_EQ(linked->pictureName(), QString::fromUtf8(c.expected)) << c.name << " " << c.to;
        EXPECT_EQ(stored->pictureName(), QStringLiteral(".png"));
    }
}
