#pragma once

#include <QString>

#include <vector>

namespace vgc {

class GameList;

// The statistics categories, in the order the window lists them.
enum StatsCategory : int {
    StatsGeneral = 0,
    StatsAdditions,
    StatsPlatforms,
    StatsMediaTypes,
    StatsCategories,
    StatsClassifications,
    StatsLanguages,
    StatsYears,
    StatsRatings,
    StatsBorrowers,
    StatsCategoryCount
};

// One bar or slice: its caption and the number of games.
struct StatsValue
{
    QString caption;
    int count = 0;
    bool operator==(const StatsValue &) const = default;
};

struct StatsOptions
{
    int state = 0;             // GameState: all, selected, checked or visible games
    bool emptyMonths = false;  // additions: every month of the range, also those without games
    bool groupValues = false;  // years: 5-year intervals
    QString none = QStringLiteral("< none >"); // the caption of empty values
};

struct StatsTotals
{
    int games = 0;
    qint64 disks = 0; // the sum of Disks above 0
};

QString StatsCategoryCaption(int category); // English caption, e.g. "Media Types"
// The command-line name: the caption in lower case without blanks, "months" for the additions
// and "general" for the totals. -1 for an unknown name; a number 0..9 is accepted as well.
QString StatsCategoryName(int category);
int StatsCategoryFromName(const QString &name);
bool IsBarCategory(int category); // additions and years; the other charts are pies
int StatsCategoryField(int category); // the counted field of a pie category, else -1

StatsTotals ComputeTotals(const GameList &catalog, int state);
// The values of chart category 1..9 in display order: months and years chronologically, pie
// values by descending count (ties in order of first appearance). The catalog is not reordered.
std::vector<StatsValue> ComputeStats(const GameList &catalog, int category, const StatsOptions &options);

// "mmm yyyy" in the user's locale, e.g. "Jan 2024".
QString MonthCaption(int year, int month);

} // namespace vgc
