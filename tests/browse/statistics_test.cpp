/*
 * Tests ComputeStats, which counts a catalog's games per value of a category (month added, year,
 * platform, text fields, rating), along with ComputeTotals and the lookup of categories by name.
 * The fixture's add numbers games in order, leaves them unchecked and stores the addition date as
 * a day count, 0 for an invalid date. values renders each result as "caption=count" in the order
 * ComputeStats returns.
 */
#include "browse/statistics.h"

#include "../catalog/testlocale.h"
#include "catalog/gamelist.h"

#include <QDate>

// Declared in Qt's namespace so googletest finds PrintTo for QString and prints the text in
// failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

using namespace vgc;

namespace {

class StatisticsTest : public LocaleTest
{
protected:
    Game &add(const QDate &added, int year, const QString &platform = QString())
    {
        auto g = std::make_shared<Game>();
        g->InitFields();
        g->setNumber(catalog.Count() + 1);
        g->setChecked(false);
        g->setIntValue(Date, added.isValid() ? DaysFromDate(added) : 0);
        g->setIntValue(Year, year);
        g->setText(Platform, platform);
        catalog.Add(g);
        return *g;
    }

    QStringList values(int category) const
    {
        QStringList out;
        for (const StatsValue &v : ComputeStats(catalog, category, options))
            out << QStringLiteral("%1=%2").arg(v.caption).arg(v.count);
        return out;
    }

    GameList catalog;
    StatsOptions options;
};

QStringList L(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *i : items)
        out << QString::fromUtf8(i);
    return out;
}

TEST_F(StatisticsTest, MonthsAcrossAYearBoundary)
{
    add(QDate(2024, 1, 3), -1);
    add(QDate(2023, 11, 20), -1);
    add(QDate(2024, 1, 30), -1);
    add(QDate(), -1); // undated: never counted
    const std::vector<GamePtr> before(catalog.begin(), catalog.end());
    // Months with games are listed oldest first. With emptyMonths the gap month, December 2023,
    // gets a bar with 0.
    EXPECT_EQ(values(StatsAdditions), L({"Nov 2023=1", "Jan 2024=2"}));
    options.emptyMonths = true;
    EXPECT_EQ(values(StatsAdditions), L({"Nov 2023=1", "Dec 2023=0", "Jan 2024=2"}));
    // Counting leaves the catalog in its own order.
    EXPECT_TRUE(std::equal(before.begin(), before.end(), catalog.begin()));

    // The range runs to the catalog's last addition even when that game is not included.
    catalog.GameAt(0).setChecked(true);
    add(QDate(2024, 3, 1), -1);
    options.state = StateChecked;
    // Only the first game (3 January 2024) is checked, yet February and March appear with 0,
    // because the range ends at the March addition.
    EXPECT_EQ(values(StatsAdditions), L({"Jan 2024=1", "Feb 2024=0", "Mar 2024=0"}));
}

TEST_F(StatisticsTest, NoDatedGamesGiveNoBars)
{
    add(QDate(), 2000);
    EXPECT_TRUE(values(StatsAdditions).isEmpty());
    options.emptyMonths = true;
    EXPECT_TRUE(values(StatsAdditions).isEmpty());
}

TEST_F(StatisticsTest, YearsPlainAndInFiveYearGroups)
{
    add(QDate(), 2001);
    add(QDate(), 1997);
    // A year of 1 is not counted, and neither is the unset -1.
    add(QDate(), 1);  // not a year
    add(QDate(), -1); // unset
    add(QDate(), 2001);
    EXPECT_EQ(values(StatsYears), L({"1997=1", "2001=2"}));
    options.groupValues = true;
    // groupValues puts years into five-year spans starting at multiples of five: 1997 falls in
    // 1995 -> 1999.
    EXPECT_EQ(values(StatsYears), L({"1995 -> 1999=1", "2000 -> 2004=2"}));
    add(QDate(), 2012);
    // Adding 2012 makes the empty span 2005 -> 2009 appear with 0.
    EXPECT_EQ(values(StatsYears), L({"1995 -> 1999=1", "2000 -> 2004=2", "2005 -> 2009=0", "2010 -> 2014=1"}));
}

TEST_F(StatisticsTest, PieKeysIgnoreCaseAndNameEmptyValues)
{
    add(QDate(), -1, QStringLiteral("pc"));
    add(QDate(), -1, QStringLiteral("Wii"));
    add(QDate(), -1, QStringLiteral("PC"));
    add(QDate(), -1);
    add(QDate(), -1, QStringLiteral("Pc"));
    // "pc", "PC" and "Pc" count as one value captioned by the first spelling met. The empty
    // platform is captioned by options.none, which by default gives "< none >".
    EXPECT_EQ(values(StatsPlatforms), L({"pc=3", "Wii=1", "< none >=1"}));
    options.none = QStringLiteral("(leer)");
    EXPECT_EQ(values(StatsPlatforms), L({"pc=3", "Wii=1", "(leer)=1"}));
}

TEST_F(StatisticsTest, EveryTextCategoryCountsItsField)
{
    struct Case
    {
        int category;
        int field;
    };
    for (const Case c : {Case{StatsMediaTypes, MediaType}, Case{StatsCategories, Category}, Case{StatsClassifications, Classification},
                         Case{StatsLanguages, Languages}, Case{StatsBorrowers, Borrower}}) {
        catalog.Clear();
        add(QDate(), -1).setText(c.field, QStringLiteral("English, French"));
        add(QDate(), -1).setText(c.field, QStringLiteral("English"));
        add(QDate(), -1).setText(c.field, QStringLiteral("english"));
        // "English, French" counts as one value and is not split at the comma. "English" and
        // "english" merge under the first spelling.
        EXPECT_EQ(values(c.category), L({"English=2", "English, French=1"})) << StatsCategoryCaption(c.category).toStdString();
    }
}

TEST_F(StatisticsTest, RatingsFollowRatingTrunc)
{
    for (int r : {75, 70, 79, -1})
        add(QDate(), -1).setIntValue(Rating, r);
    EXPECT_EQ(values(StatsRatings), L({"7.5=1", "7.0=1", "7.9=1", "< none >=1"}));
    catalogOptions().ratingTrunc = true;
    // With ratingTrunc, 7.5, 7.0 and 7.9 all fall under "7"; the unset -1 stays under "< none >".
    EXPECT_EQ(values(StatsRatings), L({"7=3", "< none >=1"}));
}

TEST_F(StatisticsTest, CheckedGamesOnlyInEveryCategoryAndTotals)
{
    Game &a = add(QDate(2020, 5, 1), 1999, QStringLiteral("PC"));
    a.setChecked(true);
    a.setIntValue(Disks, 3);
    Game &b = add(QDate(2021, 6, 1), 2005, QStringLiteral("Wii"));
    b.setIntValue(Disks, 2);
    add(QDate(), -1).setIntValue(Disks, -1);
    EXPECT_EQ(ComputeTotals(catalog, StateAll).games, 3);
    // The -1 disk count adds nothing: 3 + 2 = 5.
    EXPECT_EQ(ComputeTotals(catalog, StateAll).disks, 5);
    options.state = StateChecked;
    EXPECT_EQ(ComputeTotals(catalog, StateChecked).games, 1);
    EXPECT_EQ(ComputeTotals(catalog, StateChecked).disks, 3);
    EXPECT_EQ(values(StatsAdditions), L({"May 2020=1"}));
    EXPECT_EQ(values(StatsYears), L({"1999=1"}));
    EXPECT_EQ(values(StatsPlatforms), L({"PC=1"}));
}

TEST_F(StatisticsTest, CategoryNames)
{
    EXPECT_EQ(StatsCategoryFromName(QStringLiteral("months")), StatsAdditions);
    EXPECT_EQ(StatsCategoryFromName(QStringLiteral("mediatypes")), StatsMediaTypes);
    EXPECT_EQ(StatsCategoryFromName(QStringLiteral("Media Types")), StatsMediaTypes);
    // A category's number given as text is accepted, so "9" gives StatsBorrowers, while "10" gives
    // -1 like an unknown name.
    EXPECT_EQ(StatsCategoryFromName(QStringLiteral("9")), StatsBorrowers);
    EXPECT_EQ(StatsCategoryFromName(QStringLiteral("10")), -1);
    EXPECT_EQ(StatsCategoryFromName(QStringLiteral("weather")), -1);
}

} // namespace
