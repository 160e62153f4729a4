/*
 * Counts games for the statistics window. Each category has a caption, a command-line name and,
 * for pie charts, the field whose text is counted. ComputeStats sends the two bar categories to
 * additions (games per month of their Date) and years (per year or per 5-year interval), and every
 * other chart category to pie. All three count through Tally, which keeps first-seen order, so
 * input sorted by date or year yields chronological bars. Only games in the requested state are
 * counted.
 */
#include "browse/statistics.h"

#include "catalog/gamelist.h"
#include "catalog/localeutil.h"

#include <QDate>
#include <QHash>

#include <algorithm>

namespace vgc {

namespace {

// `field` is the counted game field, or -1 for categories not counted per field.
struct CategoryDef
{
    const char *caption;
    const char *name;
    int field;
};

// Indexed by StatsCategory, so its order must match the enum.
constexpr CategoryDef kCategories[StatsCategoryCount] = {
    {"General information", "general", -1},
    {"Additions frequency", "months", -1},
    {"Platforms", "platforms", Platform},
    {"Media Types", "mediatypes", MediaType},
    {"Categories", "categories", Category},
    {"Classifications", "classifications", Classification},
    {"Languages", "languages", Languages},
    {"Years", "years", Year},
    {"Ratings", "ratings", Rating},
    {"Borrowers", "borrowers", Borrower},
};

// Included games sorted by one integer field, keeping catalog order among equals. Sorting
// pointers leaves the catalog's own order alone.
std::vector<const Game *> sortedBy(const GameList &catalog, int field)
{
    std::vector<const Game *> games;
    games.reserve(size_t(catalog.Count()));
    for (const GamePtr &g : catalog)
        games.push_back(g.get());
    std::stable_sort(games.begin(), games.end(),
                     [field](const Game *a, const Game *b) { return a->intValue(field) < b->intValue(field); });
    return games;
}

// A list of captions with counts, looked up ignoring case.
class Tally
{
public:
    // Adds 1 to `caption`; an unknown caption is appended only when `append`.
    void add(const QString &caption, bool append)
    {
        // Case folding makes "PS2" and "ps2" one entry, shown with the caption met first.
        const QString key = caption.toCaseFolded();
        const auto it = m_index.constFind(key);
        if (it != m_index.cend()) {
            ++m_values[size_t(*it)].count;
        } else if (append) {
            m_index.insert(key, int(m_values.size()));
            m_values.push_back({caption, 1});
        }
    }
    // Seeds a caption with count 0, fixing its position before counting, so months or intervals
    // without games still appear.
    void prepare(const QString &caption)
    {
        m_index.insert(caption.toCaseFolded(), int(m_values.size()));
        m_values.push_back({caption, 0});
    }
    // Moves the values out; call it once, after all counting.
    std::vector<StatsValue> take() { return std::move(m_values); }

private:
    QHash<QString, int> m_index;
    std::vector<StatsValue> m_values;
};

std::vector<StatsValue> additions(const GameList &catalog, const StatsOptions &o)
{
    // Sorting by Date makes the first dated game the earliest month and the last game the end of
    // the range.
    const std::vector<const Game *> games = sortedBy(catalog, Date);
    Tally tally;
    if (o.emptyMonths && !games.empty()) {
        const auto first = std::find_if(games.begin(), games.end(),
                                        [&o](const Game *g) { return g->IsInState(o.state) && g->intValue(Date) > 0; });
        if (first != games.end()) {
            const QDate from = DateFromDays((*first)->intValue(Date));
            const QDate to = DateFromDays(games.back()->intValue(Date));
            // Each step starts on day 1, so the final month, whose first day is not after `to`, is
            // included. For example, mid-November to early February of the next year prepares four
            // months.
            for (QDate m(from.year(), from.month(), 1); m <= to; m = m.addMonths(1))
                tally.prepare(MonthCaption(m.year(), m.month()));
        }
    }
    for (const Game *g : games) {
        if (!g->IsInState(o.state) || g->intValue(Date) <= 0)
            continue;
        const QDate d = DateFromDays(g->intValue(Date));
        // With emptyMonths every month in the range was prepared, so `append` is off; without it,
        // months appear as first met in date order.
        tally.add(MonthCaption(d.year(), d.month()), !o.emptyMonths);
    }
    return tally.take();
}

std::vector<StatsValue> years(const GameList &catalog, const StatsOptions &o)
{
    const std::vector<const Game *> games = sortedBy(catalog, Year);
    // A year of 0 or 1 is treated as unknown and never counted.
    const auto counted = [&o](const Game *g) { return g->IsInState(o.state) && g->intValue(Year) > 1; };
    Tally tally;
    std::vector<int> starts;
    if (o.groupValues) {
        // The range starts at the first counted year: a year of 0 or 1 is never counted, and
        // starting there would add hundreds of empty intervals.
        const auto first = std::find_if(games.begin(), games.end(), counted);
        // The range ends at the year of the last game in the state, found from the back of the
        // sorted list.
        const auto last = std::find_if(games.rbegin(), games.rend(), [&o](const Game *g) { return g->IsInState(o.state); });
        if (first != games.end()) {
            const int end = (*last)->intValue(Year);
            // Integer division rounds down to the interval start: a first year of 1997 gives 1995,
            // then 2000, 2005 and so on up to the last year.
            for (int s = (*first)->intValue(Year) / 5 * 5; s <= end; s += 5) {
                tally.prepare(QString::number(s));
                starts.push_back(s);
            }
        }
    }
    for (const Game *g : games) {
        if (!counted(g))
            continue;
        const int y = g->intValue(Year);
        // Grouped, a year goes to its prepared interval start, for example 2003 to 2000, so
        // `append` stays off.
        tally.add(QString::number(o.groupValues ? y / 5 * 5 : y), !o.groupValues);
    }
    std::vector<StatsValue> values = tally.take();
    if (o.groupValues)
        for (StatsValue &v : values)
            v.caption = QStringLiteral("%1 -> %2").arg(v.caption).arg(v.caption.toInt() + 4);
    return values;
}

std::vector<StatsValue> pie(const GameList &catalog, int field, const StatsOptions &o)
{
    Tally tally;
    for (const GamePtr &g : catalog) {
        if (!g->IsInState(o.state))
            continue;
        const QString key = g->GetFieldValue(field, false);
        // Empty field text is counted under the `none` caption, by default "< none >".
        tally.add(key.isEmpty() ? o.none : key, true);
    }
    std::vector<StatsValue> values = tally.take();
    // A stable sort by descending count keeps first-appearance order among ties.
    std::stable_sort(values.begin(), values.end(), [](const StatsValue &a, const StatsValue &b) { return a.count > b.count; });
    return values;
}

} // namespace

QString StatsCategoryCaption(int category)
{
    return category >= 0 && category < StatsCategoryCount ? QString::fromLatin1(kCategories[category].caption) : QString();
}

QString StatsCategoryName(int category)
{
    return category >= 0 && category < StatsCategoryCount ? QString::fromLatin1(kCategories[category].name) : QString();
}

// A numeric name is an index and must be in range. Otherwise the name is compared, ignoring case
// and blanks, to both the command-line name and the caption, so "Media Types" and "MEDIATYPES"
// both give 3.
int StatsCategoryFromName(const QString &name)
{
    bool isNumber = false;
    const int n = name.toInt(&isNumber);
    if (isNumber)
        return n >= 0 && n < StatsCategoryCount ? n : -1;
    QString folded = name.toLower();
    folded.remove(u' ');
    for (int c = 0; c < StatsCategoryCount; ++c) {
        QString caption = StatsCategoryCaption(c).toLower();
        caption.remove(u' ');
        if (folded == QLatin1String(kCategories[c].name) || folded == caption)
            return c;
    }
    return -1;
}

bool IsBarCategory(int category)
{
    return category == StatsAdditions || category == StatsYears;
}

int StatsCategoryField(int category)
{
    // The years entry carries the Year field, so the bar check is what keeps years from being
    // counted as a pie.
    return category >= 0 && category < StatsCategoryCount && !IsBarCategory(category) ? kCategories[category].field : -1;
}

StatsTotals ComputeTotals(const GameList &catalog, int state)
{
    StatsTotals t;
    for (const GamePtr &g : catalog) {
        if (!g->IsInState(state))
            continue;
        ++t.games;
        // Disk counts of 0 or below add nothing, so unset values do not lower the total.
        if (g->intValue(Disks) > 0)
            t.disks += g->intValue(Disks);
    }
    return t;
}

std::vector<StatsValue> ComputeStats(const GameList &catalog, int category, const StatsOptions &options)
{
    if (category == StatsAdditions)
        return additions(catalog, options);
    if (category == StatsYears)
        return years(catalog, options);
    const int field = StatsCategoryField(category);
    // General, or an out-of-range category, has no field and yields an empty list.
    return field >= 0 ? pie(catalog, field, options) : std::vector<StatsValue>{};
}

QString MonthCaption(int year, int month)
{
    // The year is padded to four digits, so year 987 shows as "0987".
    return userLocale().locale.monthName(month, QLocale::ShortFormat) + u' ' + QString::number(year).rightJustified(4, u'0');
}

} // namespace vgc
