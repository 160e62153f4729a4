/*
 * Tests ListRows, which turns a GameList plus a ListQuery and ListOptions into a tree of group
 * rows and game rows, read back through Flatten, childrenOf, row and CellText. Each test fills the
 * fixture's catalog with add, sets query and options fields, and calls build, which rebuilds every
 * row. Later calls act on the built rows: Sort, Narrow, BeginNarrow with ContinueNarrow,
 * SetCaption, AppendGameRow and MarkListState. Several tests require that narrowing the find
 * value, or sorting by a header, shows exactly what a fresh build with the same query shows.
 */
#include "browse/listrows.h"

#include "../catalog/testlocale.h"
#include "catalog/gamelist.h"
#include "catalog/localeutil.h"

#include <QDate>

using namespace vgc;

namespace {

// Holds one catalog, one ListRows and the query and options that build hands over; tests change
// these between builds, so each build sees the latest settings.
class ListRowsTest : public LocaleTest
{
protected:
    // InitFields runs before any field is set. The platform defaults to an empty string, which
    // groupings by Platform show as "< none >". Numbers need not be unique: tests add two games
    // numbered 5 or 12. The returned reference points at the object the shared pointer owns, so
    // tests can set more fields after the game is in the catalog.
    Game &add(int number, const QString &title, const QString &platform = QString())
    {
        auto g = std::make_shared<Game>();
        g->InitFields();
        g->setNumber(number);
        g->setText(OriginalTitle, title);
        g->setText(Platform, platform);
        catalog.Add(g);
        return *g;
    }

    void build()
    {
        // The catalog goes in by pointer; EmptyCatalogAndNoCatalog also calls Build directly with
        // nullptr.
        rows.Build(&catalog, query, options);
    }

    // The shown rows in display order: groups as "[caption]", games by title, children indented.
    QStringList shown() const
    {
        QStringList out;
        for (int id : rows.Flatten()) {
            const ListRow &r = rows.row(id);
            // A parent of -1 marks a top-level row, so only rows inside a group get the two-space
            // indent; grouping by Year gives "[1999 (1)]" followed by "  A".
            const QString indent = r.parent >= 0 ? QStringLiteral("  ") : QString();
            out << indent + (r.isGroup() ? u'[' + r.caption + u']' : r.caption);
        }
        return out;
    }

    // childrenOf(-1) is the top level, so this lists only top-level group captions in display
    // order and skips ungrouped games beside them.
    QStringList groupCaptions() const
    {
        QStringList out;
        for (int id : rows.childrenOf(-1))
            if (rows.row(id).isGroup())
                out << rows.row(id).caption;
        return out;
    }

    GameList catalog;
    ListRows rows;
    ListQuery query;
    ListOptions options;
};

// The literals are decoded as UTF-8 so expectations holding non-ASCII text compare equal to the
// QString captions.
QStringList L(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *s : items)
        out << QString::fromUtf8(s);
    return out;
}

} // namespace

TEST_F(ListRowsTest, EmptyCatalogAndNoCatalog)
{
    build();
    EXPECT_TRUE(rows.Flatten().empty());
    // With no filter on, the count is -1 rather than the number of rows; with a filter on an empty
    // catalog it is 0.
    EXPECT_EQ(rows.matchCount(), -1);
    query.filterOn = true;
    query.findValue = QStringLiteral("x");
    build();
    EXPECT_EQ(rows.matchCount(), 0);
    // A null catalog is accepted; the filtered count stays 0 and no game rows are made.
    rows.Build(nullptr, query, options);
    EXPECT_EQ(rows.matchCount(), 0);
    EXPECT_EQ(rows.gameRowCount(), 0);
}

TEST_F(ListRowsTest, ListModeOrdersByTitleOrNumberBothWays)
{
    add(3, QStringLiteral("beta"));
    add(1, QStringLiteral("Alpha"));
    add(2, QStringLiteral("alpha"));
    add(10, QStringLiteral("Gamma"));
    // In list mode section 1 orders by title and section 0 by number. Titles compare without case,
    // so "Alpha" (1) precedes "alpha" (2) only through the number tie-break.
    query.sortSection = 1;
    build();
    EXPECT_EQ(shown(), L({"Alpha", "alpha", "beta", "Gamma"})); // title tie broken by number
    query.descending = true;
    build();
    // Descending reverses the tie-break too: "alpha" numbered 2 now comes before "Alpha" numbered
    // 1.
    EXPECT_EQ(shown(), L({"Gamma", "beta", "alpha", "Alpha"}));
    query.sortSection = 0;
    query.descending = false;
    build();
    EXPECT_EQ(shown(), L({"Alpha", "alpha", "beta", "Gamma"}));
    // Sort reorders the built rows without a build. Number descending puts 10 first, and CellText
    // of section 0 gives that number as text.
    rows.Sort(0, true);
    EXPECT_EQ(shown(), L({"Gamma", "beta", "alpha", "Alpha"}));
    EXPECT_EQ(rows.CellText(rows.Flatten().front(), 0), QStringLiteral("10"));

    // Equal numbers fall back on the title; titles alike in their first eight letters still
    // order by what follows.
    add(5, QStringLiteral("zeta"));
    add(5, QStringLiteral("Eta"));
    add(7, QStringLiteral("Monkey Island 2"));
    add(8, QStringLiteral("monkey island"));
    add(9, QStringLiteral("Monkey Is"));
    build();
    // By number: 1, 2, 3, then the two games numbered 5 ordered by title ("Eta" before "zeta"),
    // then 7, 8, 9, 10.
    EXPECT_EQ(shown(), L({"Alpha", "alpha", "beta", "Eta", "zeta", "Monkey Island 2", "monkey island", "Monkey Is", "Gamma"}));
    rows.Sort(1, false);
    // "Monkey Is" sorts before "monkey island", which sorts before "Monkey Island 2": a title that
    // is a prefix comes before its longer forms, and case is ignored.
    EXPECT_EQ(shown(), L({"Alpha", "alpha", "beta", "Eta", "Gamma", "Monkey Is", "monkey island", "Monkey Island 2", "zeta"}));
}

TEST_F(ListRowsTest, GroupsByCheckedRatingDateAndYear)
{
    Game &a = add(1, QStringLiteral("A"));
    Game &b = add(2, QStringLiteral("B"));
    Game &c = add(3, QStringLiteral("C"));
    // A is the only game set unchecked. B and C keep their default, which the expectation below
    // shows to be checked, giving "False (1)" and "True (2)".
    a.setChecked(false);
    // Ratings are held in tenths, so 75 shows as "7.5". With ratingTrunc the fraction is dropped,
    // and 70 and 75 share the group "7 (2)".
    a.setIntValue(Rating, 75);
    b.setIntValue(Rating, 70);
    c.setIntValue(Rating, 80);
    // Dates whose text order differs from their day order (month 12 before month 2 as text).
    a.setIntValue(Date, DaysFromDate(QDate(2020, 12, 1)));
    b.setIntValue(Date, DaysFromDate(QDate(2021, 2, 1)));
    c.setIntValue(Date, DaysFromDate(QDate(2021, 2, 1)));
    a.setIntValue(Year, 1999);
    c.setIntValue(Year, 2001);

    query.sortSection = 1;
    query.groupField = Checked;
    build();
    EXPECT_EQ(groupCaptions(), L({"False (1)", "True (2)"}));

    query.groupField = Rating;
    build();
    EXPECT_EQ(groupCaptions(), L({"7.0 (1)", "7.5 (1)", "8.0 (1)"}));
    // catalogOptions belongs to the LocaleTest fixture; it is set back to false right after, so
    // the later groupings use tenths again.
    catalogOptions().ratingTrunc = true;
    build();
    EXPECT_EQ(groupCaptions(), L({"7 (2)", "8 (1)"}));
    catalogOptions().ratingTrunc = false;

    // Groups by date are ordered by day count, so December 2020 comes before February 2021
    // whatever the formatted text would give. B and C share a date, giving "(2)".
    query.groupField = Date;
    build();
    EXPECT_EQ(groupCaptions(), QStringList({FormatUserDate(a.intValue(Date)) + QStringLiteral(" (1)"),
                                            FormatUserDate(b.intValue(Date)) + QStringLiteral(" (2)")}));
    query.descending = true;
    build();
    EXPECT_EQ(groupCaptions().front(), FormatUserDate(b.intValue(Date)) + QStringLiteral(" (2)"));
    query.descending = false;

    // B has no year, so it goes to the "< none >" group after the real years. With groupEmpty off,
    // B stays an ungrouped top-level row placed after the groups.
    query.groupField = Year;
    build();
    EXPECT_EQ(shown(), L({"[1999 (1)]", "  A", "[2001 (1)]", "  C", "[< none > (1)]", "  B"}));
    options.groupEmpty = false;
    build();
    EXPECT_EQ(shown(), L({"[1999 (1)]", "  A", "[2001 (1)]", "  C", "B"}));
}

TEST_F(ListRowsTest, KeysDifferingInCaseShareTheFirstForm)
{
    add(1, QStringLiteral("A"), QStringLiteral("Action"));
    // "action " (with a trailing space) and "ACTION" join the group of "Action". The caption keeps
    // the form of the first game, A.
    add(2, QStringLiteral("B"), QStringLiteral("action "));
    add(3, QStringLiteral("C"), QStringLiteral("ACTION"));
    add(4, QStringLiteral("D"), QStringLiteral("Puzzle"));
    query.groupField = Platform;
    query.sortSection = 1;
    build();
    EXPECT_EQ(shown(), L({"[Action (3)]", "  A", "  B", "  C", "[Puzzle (1)]", "  D"}));
    // groupCount off drops the " (n)" suffix from every caption.
    options.groupCount = false;
    build();
    EXPECT_EQ(groupCaptions(), L({"Action", "Puzzle"}));
}

TEST_F(ListRowsTest, SingleGameGroupsDissolve)
{
    add(1, QStringLiteral("A"), QStringLiteral("PC"));
    add(2, QStringLiteral("B"), QStringLiteral("PC"));
    add(3, QStringLiteral("C"), QStringLiteral("Wii"));
    add(4, QStringLiteral("D"), QStringLiteral("Amiga"));
    add(5, QStringLiteral("E"));
    query.groupField = Platform;
    query.sortSection = 1;
    // groupNotAlone dissolves groups of one game. C, D and E stand alone (E because it has no
    // platform) and are gathered into "< others >", whose count is 3.
    options.groupNotAlone = true;
    build();
    // The lone "< none >" game goes to "< others >" like any other single game.
    EXPECT_EQ(shown(), L({"[PC (2)]", "  A", "  B", "[< others > (3)]", "  C", "  D", "  E"}));
    // With groupUnique off, the single games are not gathered and instead become top-level game
    // rows after the groups.
    options.groupUnique = false;
    build();
    EXPECT_EQ(shown(), L({"[PC (2)]", "  A", "  B", "C", "D", "E"}));
    // groupsAbove off moves those ungrouped rows above the groups.
    options.groupsAbove = false;
    build();
    EXPECT_EQ(shown(), L({"C", "D", "E", "[PC (2)]", "  A", "  B"}));
}

TEST_F(ListRowsTest, SpecialGroupsComeLastAndDescendingNegatesEverything)
{
    add(1, QStringLiteral("A"), QStringLiteral("Zx"));
    add(2, QStringLiteral("B"), QStringLiteral("Zx"));
    add(3, QStringLiteral("C"));
    add(4, QStringLiteral("D"));
    add(5, QStringLiteral("E"), QStringLiteral("Amiga"));
    add(6, QStringLiteral("F"), QStringLiteral("Amiga"));
    add(7, QStringLiteral("G"), QStringLiteral("Solo"));
    query.groupField = Platform;
    query.sortSection = 1;
    options.groupNotAlone = true;
    build();
    // The two named groups sort by caption. The two remaining top-level groups are "< none >" (C
    // and D) and "< others >" (G), placed after the named ones; their order between themselves is
    // not asserted.
    const QStringList ascending = groupCaptions();
    EXPECT_EQ(ascending.mid(0, 2), L({"Amiga (2)", "Zx (2)"}));
    EXPECT_EQ(ascending.size(), 4);
    // Descending reverses the full group order, so the special groups come first.
    query.descending = true;
    build();
    QStringList reversed = ascending;
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(groupCaptions(), reversed);

    // Descending by title puts groups below ungrouped games when groups are above.
    options.groupUnique = false;
    build();
    // G, the only ungrouped game, is first, and the last shown row is indented, so it is a child
    // of a group.
    EXPECT_EQ(shown().front(), QStringLiteral("G"));
    EXPECT_TRUE(shown().back().startsWith(QStringLiteral("  ")));
}

TEST_F(ListRowsTest, GroupNumbersInterleaveWithGameNumbers)
{
    add(11, QStringLiteral("Eleven"));
    add(12, QStringLiteral("Twelve a"));
    add(12, QStringLiteral("Twelve b"));
    add(13, QStringLiteral("Thirteen"));
    add(2, QStringLiteral("Two"));
    // Only number 12 has two games, so it alone forms a group; the other numbers are single and,
    // with groupUnique off, stay ungrouped. groupLabelNumber places the group among the games by
    // its number: 2, 11, [12], 13.
    query.groupField = Number;
    query.sortSection = 0;
    options.groupNotAlone = true;
    options.groupUnique = false;
    options.groupLabelNumber = true;
    build();
    EXPECT_EQ(shown(), L({"Two", "Eleven", "[12 (2)]", "  Twelve a", "  Twelve b", "Thirteen"}));
    // Sorted by title the groups go above again.
    rows.Sort(1, false);
    EXPECT_EQ(shown().front(), QStringLiteral("[12 (2)]"));
}

TEST_F(ListRowsTest, FilterMatchesAndCounts)
{
    Game &a = add(1, QStringLiteral("Doom"), QStringLiteral("PC"));
    add(2, QStringLiteral("Quake"), QStringLiteral("PC"));
    add(3, QStringLiteral("Myst"));
    a.setText(Series, QStringLiteral("id"));
    query.filterOn = true;
    query.sortSection = 1;

    // Each case sets the find value, field and whole-field flag with no grouping. expected is the
    // shown list in title order, and matchCount must equal its size.
    struct Case { const char *value; int field; bool whole; QStringList expected; };
    const Case cases[] = {
        {"", AllFields, false, {}},                 // an empty value occurs nowhere
        {"", Platform, true, L({"Myst"})},          // whole field: the games whose field is empty
        {"pc", Platform, true, L({"Doom", "Quake"})},
        {"o", OriginalTitle, false, L({"Doom"})},
        {"ID", AllFields, false, L({"Doom"})},
        {"3", AllFields, true, L({"Myst"})},        // the number, in its fixed text
    };
    for (const Case &c : cases) {
        query.findValue = QString::fromUtf8(c.value);
        query.findField = c.field;
        query.wholeField = c.whole;
        query.groupField = AllFields;
        build();
        EXPECT_EQ(shown(), c.expected) << c.value << ' ' << c.field;
        // matchCount counts the matching games, not the rows shown.
        EXPECT_EQ(rows.matchCount(), c.expected.size()) << c.value;
    }
    // The filter applies inside groups too.
    query.findValue = QStringLiteral("pc");
    query.findField = Platform;
    query.groupField = Platform;
    build();
    EXPECT_EQ(shown(), L({"[PC (2)]", "  Doom", "  Quake"}));
}

TEST_F(ListRowsTest, FindNextWrapsAndSkipsTheFocusedRow)
{
    add(1, QStringLiteral("Doom"), QStringLiteral("PC"));
    add(2, QStringLiteral("Doom II"), QStringLiteral("PC"));
    add(3, QStringLiteral("Myst"), QStringLiteral("Mac"));
    query.groupField = Platform;
    query.sortSection = 1;
    options.groupExpand = true;
    // groupExpand is on. In the flattened order, 0 is [Mac], 1 Myst, 2 [PC], 3 Doom and 4 Doom II.
    // FindNext searches after the given place, -1 meaning from the top, and the returned 3 and 4
    // are the places of Doom and Doom II.
    build();
    const std::vector<int> flat = rows.Flatten();
    ASSERT_EQ(shown(), L({"[Mac (1)]", "  Myst", "[PC (2)]", "  Doom", "  Doom II"}));
    const QString doom = QStringLiteral("doom");
    EXPECT_EQ(ListRows::FindNext(rows, flat, -1, doom, OriginalTitle, false), 3);
    EXPECT_EQ(ListRows::FindNext(rows, flat, 3, doom, OriginalTitle, false), 4);
    EXPECT_EQ(ListRows::FindNext(rows, flat, 4, doom, OriginalTitle, false), 3); // wraps
    // The only match focused: nothing found.
    EXPECT_EQ(ListRows::FindNext(rows, flat, 1, QStringLiteral("myst"), OriginalTitle, false), -1);
    // Searching from Doom II's place wraps past the end back to Myst at place 1.
    EXPECT_EQ(ListRows::FindNext(rows, flat, 4, QStringLiteral("myst"), OriginalTitle, false), 1);
    // Group rows never match, whatever their caption.
    EXPECT_EQ(ListRows::FindNext(rows, flat, -1, QStringLiteral("Mac (1)"), AllFields, true), -1);
    // One row or none: nothing happens.
    EXPECT_EQ(ListRows::FindNext(rows, {flat[1]}, -1, QStringLiteral("myst"), AllFields, false), -1);
}

TEST_F(ListRowsTest, SelectionSurvivesARebuildThroughTheGames)
{
    add(1, QStringLiteral("A"), QStringLiteral("PC"));
    add(2, QStringLiteral("B"), QStringLiteral("Mac"));
    add(3, QStringLiteral("C"), QStringLiteral("PC"));
    query.sortSection = 1;
    build();
    // In title order flat[1] is B and flat[2] is C. MarkListState stores the selection on the
    // games through a predicate over row ids, so it survives the rebuild that replaces every row.
    const std::vector<int> flat = rows.Flatten();
    const int rowB = flat[1], rowC = flat[2];
    rows.MarkListState(catalog, [&](int id) { return id == rowB || id == rowC; });
    query.groupField = Platform;
    query.filterOn = true;
    query.findValue = QStringLiteral("pc");
    query.findField = Platform;
    // This build groups by platform and keeps only PC games. C's new row sits inside a group
    // (parent of 0 or more), and RowOfGame maps the game back to that row.
    build();
    // B is filtered out now; C is found in its group.
    const std::vector<int> selected = rows.RowsOfSelectedGames();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(rows.row(selected[0]).caption, QStringLiteral("C"));
    EXPECT_GE(rows.row(selected[0]).parent, 0);
    EXPECT_EQ(rows.RowOfGame(rows.row(selected[0]).game.get()), selected[0]);
    // Visible follows the rows of the last marking.
    rows.MarkListState(catalog, [](int) { return false; });
    EXPECT_EQ(catalog.CountInState(StateVisible), 2);
    EXPECT_EQ(catalog.CountInState(StateSelected), 0);
}

TEST_F(ListRowsTest, GridModeSortsByTheSectionType)
{
    Game &a = add(10, QStringLiteral("Alpha"));
    Game &b = add(9, QStringLiteral("beta"));
    Game &c = add(100, QStringLiteral("Gamma"));
    a.setIntValue(Year, 2001);
    c.setIntValue(Year, 1990);
    a.setIntValue(Date, DaysFromDate(QDate(2020, 12, 1)));
    b.setIntValue(Date, DaysFromDate(QDate(2021, 2, 1)));
    query.gridMode = true;
    // In grid mode section 2 holds the number, as its cells "9", "10" and "100" show.
    // GridFieldSection gives the section of any other field.
    query.sortSection = 2;
    build();
    auto numbers = [&] {
        QStringList out;
        for (int id : rows.Flatten())
            out << rows.CellText(id, 2);
        return out;
    };
    EXPECT_EQ(numbers(), L({"9", "10", "100"})); // numeric, not text order
    EXPECT_EQ(rows.CellText(rows.Flatten().front(), GridFieldSection(OriginalTitle)), QStringLiteral("beta"));
    rows.Sort(GridFieldSection(Year), false);
    // An ascending year sort puts b, which has no year, first, then c (1990) and a (2001).
    EXPECT_EQ(numbers(), L({"9", "100", "10"})); // the empty year first
    rows.Sort(GridFieldSection(Date), true);
    // Descending by date puts b (2021) before a (2020), and c, with no date, stays last even when
    // descending.
    EXPECT_EQ(numbers(), L({"9", "10", "100"})); // by day, then the unset date last
    rows.Sort(GridFieldSection(OriginalTitle), false);
    // Title order ignores case: Alpha (10), beta (9), Gamma (100).
    EXPECT_EQ(numbers(), L({"10", "9", "100"}));
    // Grouping works in grid mode; groups show their caption in the number column only.
    query.groupField = Year;
    build();
    const int group = rows.childrenOf(-1).front();
    EXPECT_TRUE(rows.row(group).isGroup());
    // A group row has text in the number column and none in another column such as 3.
    EXPECT_FALSE(rows.CellText(group, 2).isEmpty());
    EXPECT_TRUE(rows.CellText(group, 3).isEmpty());
}

TEST(FindNarrowsTest, OnlyWhenEveryMatchOfTheNewValueMatchesTheOld)
{
    struct Case { const char *text; const char *narrower; bool whole; bool narrows; };
    // narrows holds when every text matched by the narrower value is also matched by the old one,
    // so the rows it shows are a subset. In whole-field mode that means the same text apart from
    // case.
    const Case cases[] = {
        {"do", "doo", false, true},
        {"DO", "xdoy", false, true},   // case does not matter
        {"do", "d", false, false},     // a shorter text widens
        {"do", "od", false, false},
        {"", "a", false, false},       // nothing was shown for the empty text
        {"do", "DO", true, true},      // whole fields: the same text only
        {"do", "doo", true, false},
        {"é", "éa", false, true},
        {"k", "kö", false, false},     // ASCII and full case folding differ (the Kelvin sign)
    };
    for (const Case &c : cases)
        EXPECT_EQ(FindNarrows(QString::fromUtf8(c.text), QString::fromUtf8(c.narrower), c.whole), c.narrows)
            << c.text << " -> " << c.narrower;
}

// Narrowing from each find value to the next must show what a fresh build shows, in groups
// (dissolved singles, empty keys at the top level, groups whose order hangs on their counts) and
// without, at once or in steps.
TEST_F(ListRowsTest, NarrowingShowsWhatABuildShows)
{
    add(1, QStringLiteral("Doom"), QStringLiteral("PC"));
    add(2, QStringLiteral("Doom II"), QStringLiteral("pc"));
    add(3, QStringLiteral("Myst"), QStringLiteral("Mac"));
    add(4, QStringLiteral("Dominion"));
    add(5, QStringLiteral("Odd world"), QStringLiteral("Mac"));
    add(6, QStringLiteral("Domain"), QStringLiteral("Amiga"));
    add(7, QStringLiteral("Dominion II"), QStringLiteral("Xbox (1%1)"));
    add(8, QStringLiteral("Domino"), QStringLiteral("Xbox"));
    add(9, QStringLiteral("Domino 2"), QStringLiteral("Xbox"));
    add(10, QStringLiteral("Odd"), QStringLiteral("Xbox"));
    add(11, QStringLiteral("Domains"), QStringLiteral("Xbox (1%1)"));
    query.filterOn = true;
    query.sortSection = 1;
    // Where the rows are placed among their siblings, which the list's model relies on.
    const auto placesHold = [this] {
        // Only the top level and its children are walked. Each top-level row's position must equal
        // its index, and each child's position must equal its index, with the group as its parent.
        for (int parent : {-1}) {
            const std::vector<int> &top = rows.childrenOf(parent);
            for (size_t i = 0; i < top.size(); ++i) {
                if (rows.row(top[i]).position != int(i))
                    return false;
                const std::vector<int> &kids = rows.childrenOf(top[i]);
                for (size_t c = 0; c < kids.size(); ++c)
                    if (rows.row(kids[c]).position != int(c) || rows.row(kids[c]).parent != top[i])
                        return false;
            }
        }
        return true;
    };
    // Each key extends the one before it, so every step is a narrowing.
    const QStringList keys = L({"o", "do", "dom", "domi", "domin", "domino"});
    // AllFields as the group field gives no group rows. Each grouping is tried with and without
    // groupNotAlone, narrowing at once or through the stepwise calls first.
    for (int group : {int(AllFields), int(Platform)}) {
        for (bool notAlone : {false, true}) {
            for (bool inSteps : {false, true}) {
                options.groupNotAlone = notAlone;
                options.groupEmpty = false;
                options.groupExpand = true;
                query.groupField = group;
                query.findValue = keys.front();
                build();
                if (group == Platform && !notAlone) { // a key holding "%1" keeps it, and gets its count
                    EXPECT_TRUE(groupCaptions().contains(QStringLiteral("Xbox (1%1) (2)"))) << qPrintable(groupCaptions().join(u','));
                }
                for (const QString &key : keys.mid(1)) {
                    if (inSteps) {
                        // BeginNarrow starts the work and ContinueNarrow is called until it
                        // returns true; Narrow must still succeed after that work.
                        ASSERT_TRUE(rows.BeginNarrow(key));
                        while (!rows.ContinueNarrow(0))
                            ;
                    }
                    ASSERT_TRUE(rows.Narrow(key)) << qPrintable(key);
                    const QStringList narrowed = shown();
                    const int count = rows.matchCount();
                    EXPECT_TRUE(placesHold()) << qPrintable(key);
                    // The query takes the key before the fresh build, so the next Narrow starts
                    // from the value this build used.
                    query.findValue = key;
                    build();
                    EXPECT_EQ(narrowed, shown()) << group << notAlone << inSteps << qPrintable(key);
                    EXPECT_EQ(count, rows.matchCount()) << qPrintable(key);
                }
            }
        }
    }
}

// Work begun for a narrower value is dropped by any change to the rows, and replaced by newer work.
TEST_F(ListRowsTest, NarrowingInStepsEndsWithAnyOtherChange)
{
    // 3000 games, odd numbers titled "Doom n" and even ones "Dune n", so that, as the message
    // below expects, one ContinueNarrow call does not finish.
    for (int n = 1; n <= 3000; ++n)
        add(n, n % 2 ? QStringLiteral("Doom %1").arg(n) : QStringLiteral("Dune %1").arg(n));
    query.filterOn = true;
    query.findValue = QStringLiteral("d");
    build();
    ASSERT_TRUE(rows.BeginNarrow(QStringLiteral("do")));
    EXPECT_FALSE(rows.ContinueNarrow(0)) << "a part at a time";
    // SetCaption changes the rows, which ends the narrowing in progress; the rows built for "d"
    // stay as they were.
    rows.SetCaption(rows.childrenOf(-1).front(), QStringLiteral("Doom 1"));
    EXPECT_FALSE(rows.narrowing());
    EXPECT_EQ(rows.gameRowCount(), 3000) << "the rows stay until the work is applied";
    build();
    ASSERT_TRUE(rows.BeginNarrow(QStringLiteral("do")));
    // The second BeginNarrow replaces the first. Applying it keeps the 1500 Dune games, and the
    // first row is a Dune title.
    ASSERT_TRUE(rows.BeginNarrow(QStringLiteral("du")));
    while (!rows.ContinueNarrow(1))
        ;
    ASSERT_TRUE(rows.Narrow(QStringLiteral("du")));
    EXPECT_EQ(rows.matchCount(), 1500);
    EXPECT_TRUE(rows.row(rows.childrenOf(-1).front()).caption.startsWith(QLatin1String("Dune")));
    rows.Sort(0, true);
    // Even after a Sort, a value wider than "du" is refused.
    EXPECT_FALSE(rows.BeginNarrow(QStringLiteral("d"))) << "a wider value";
}

TEST_F(ListRowsTest, NarrowingRefusedWhenItWouldNotGiveTheBuild)
{
    add(1, QStringLiteral("Doom"), QStringLiteral("PC"));
    add(2, QStringLiteral("Doom II"), QStringLiteral("PC"));
    query.findValue = QStringLiteral("do");
    build();
    // The fresh build at the end, with the filter on, is what lets "doo" be accepted again.
    EXPECT_FALSE(rows.Narrow(QStringLiteral("doo"))) << "no filter";
    query.filterOn = true;
    build();
    EXPECT_FALSE(rows.Narrow(QStringLiteral("d"))) << "a wider text";
    rows.SetCaption(rows.childrenOf(-1).front(), QStringLiteral("Doom")); // its game was edited
    EXPECT_FALSE(rows.Narrow(QStringLiteral("doo")));
    build();
    rows.AppendGameRow(std::make_shared<Game>());
    // AppendGameRow adds a row the build did not make, which makes Narrow refuse.
    EXPECT_FALSE(rows.Narrow(QStringLiteral("doo")));
    build();
    EXPECT_TRUE(rows.Narrow(QStringLiteral("doo")));
}

TEST_F(ListRowsTest, ASortAfterACaptionChangeUsesTheNewCaption)
{
    add(1, QStringLiteral("Alpha"));
    add(2, QStringLiteral("Beta"));
    query.sortSection = 1;
    build();
    rows.Sort(0, false);
    // After the number sort the first row is Alpha, renamed here to Zulu; the title sort that
    // follows must use "Zulu", so Beta comes first.
    rows.SetCaption(rows.childrenOf(-1).front(), QStringLiteral("Zulu"));
    rows.Sort(1, false);
    EXPECT_EQ(shown(), L({"Beta", "Zulu"}));
}

// Header clicks after a build, a narrowing or each other order every level as a fresh build
// would, with titles and numbers that tie, in groups and without, one level or several.
TEST_F(ListRowsTest, EverySortGivesWhatABuildGives)
{
    const char *const titles[] = {"Doom", "doom", "Quake", "Alpha", "Zork", "Myst", "Doom"};
    const char *const platforms[] = {"PC", "Mac", "", "PC"};
    // 120 games numbered 0 to 8 repeatedly, with titles chosen by (i*5)%7 and every fourth given "
    // II", and platforms cycling through one empty value, so titles and numbers tie often.
    for (int i = 0; i < 120; ++i)
        add(i % 9, QString::fromUtf8(titles[(i * 5) % 7]) + (i % 4 ? QString() : QStringLiteral(" II")),
            QString::fromUtf8(platforms[i % 4]));
    const auto order = [this] {
        QStringList out;
        for (int id : rows.Flatten()) {
            const ListRow &r = rows.row(id);
            // Game rows carry their number, so ties broken in a different order would show up as a
            // difference.
            out << (r.isGroup() ? r.caption : r.caption + u'#' + QString::number(r.game->number()));
        }
        return out;
    };
    // Each click starts from the order the previous click left.
    const std::pair<int, bool> clicks[] = {{1, false}, {0, true}, {1, true}, {0, false}, {1, false}};
    for (int group : {int(AllFields), int(Platform)}) {
        for (bool empty : {true, false}) {
            for (const char *find : {"", "o"}) {
                options.groupEmpty = empty;
                query.groupField = group;
                query.filterOn = *find != 0;
                query.findValue = QString::fromUtf8(find);
                query.sortSection = 1;
                query.descending = false;
                build();
                if (query.filterOn) {
                    // With a filter, rows are first narrowed to "oo", so the sorts also start from
                    // narrowed rows. findValue follows so that the fresh build filters the same
                    // way.
                    ASSERT_TRUE(rows.Narrow(QStringLiteral("oo")));
                    query.findValue = QStringLiteral("oo");
                }
                for (const auto &[section, descending] : clicks) {
                    rows.Sort(section, descending);
                    const QStringList sorted = order();
                    ListRows fresh;
                    ListQuery q = query;
                    q.sortSection = section;
                    q.descending = descending;
                    fresh.Build(&catalog, q, options);
                    // The swap lets order() read the fresh build through rows; the swap back
                    // restores the sorted rows for the next click.
                    std::swap(fresh, rows);
                    EXPECT_EQ(sorted, order()) << group << empty << find << section << descending;
                    std::swap(fresh, rows);
                }
            }
        }
    }
}

// Lists large enough to be filtered and sorted on several threads give what one thread gives:
// every match counted once, and the order by title then number.
TEST_F(ListRowsTest, LargeListsFilterAndSortAsOneThreadWould)
{
    const QStringList titles = L({"Doom", "doom", "Quake", "Ōkami", "Myst", "Alpha Centauri", "Zork"});
    const int n = 120000;
    for (int i = 0; i < n; ++i)
        add(n - i, titles[i % titles.size()] + QString::number(i % 1000)).setIntValue(Date, 40000 + i % 20000);
    query.sortSection = 1;
    query.filterOn = true;
    query.findField = AllFields;
    // Dates are formatted (through a shared cache) for a text that may occur in them.
    for (const char *value : {"o", "19"}) {
        query.findValue = QString::fromLatin1(value);
        build();
        int expected = 0;
        // The expected count comes from Game::Matches called on every game directly.
        for (const GamePtr &g : catalog)
            expected += g->Matches(query.findValue, AllFields, false) ? 1 : 0;
        EXPECT_EQ(rows.matchCount(), expected) << value;
        EXPECT_EQ(rows.gameRowCount(), expected) << value;
    }
    query.filterOn = false;
    for (int section : {1, 0}) {
        query.sortSection = section;
        build();
        const std::vector<int> &top = rows.childrenOf(-1);
        // Without a filter every game is a top-level row. Each neighbouring pair must be in number
        // order, or in CompareText title order with number as the tie-break.
        ASSERT_EQ(top.size(), size_t(n));
        for (size_t i = 1; i < top.size(); ++i) {
            const ListRow &a = rows.row(top[i - 1]), &b = rows.row(top[i]);
            const int byTitle = CompareText(a.caption, b.caption);
            ASSERT_TRUE(section == 0 ? a.game->number() < b.game->number()
                                     : byTitle < 0 || (byTitle == 0 && a.game->number() < b.game->number()))
                << qPrintable(a.caption) << ' ' << qPrintable(b.caption);
        }
    }
}
