// Rebuilding the game list's rows over a large catalog: grouped by platform, filtered by the
// find bar and sorted by title, as a user typing in the find bar makes the list do.
#include "browse/listrows.h"
#include "catalog/gamelist.h"
#include "catalog/generator.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>

using namespace vgc;

namespace {

GameList &catalog(int games = 100000)
{
    static std::map<int, GameList> lists;
    GameList &list = lists[games];
    if (list.isEmpty())
        GenerateCatalog(list, games, 42, false);
    return list;
}

// The find bar filtering over every field, grouped by platform and sorted by title.
ListQuery typingQuery()
{
    ListQuery q;
    q.groupField = Platform;
    q.filterOn = true;
    q.findField = AllFields;
    q.sortSection = 1;
    return q;
}

// Typing "the" over every field with the list filtered, grouped by platform and sorted by
// title: the first key filters the whole catalog, each further key the rows still shown.
// Range: games; the time is the slowest key.
void BM_FilterPerKey(benchmark::State &state)
{
    GameList &list = catalog(int(state.range(0)));
    ListQuery q = typingQuery();
    ListOptions o;
    o.groupExpand = true;
    ListRows rows;
    const char *const keys[] = {"t", "th", "the"};
    std::vector<double> spent(std::size(keys), 0.0);
    for (auto _ : state) {
        double slowest = 0;
        for (size_t k = 0; k < std::size(keys); ++k) {
            const auto start = std::chrono::steady_clock::now();
            const QString value = QString::fromLatin1(keys[k]);
            if (!rows.Narrow(value)) {
                q.findValue = value;
                rows.Build(&list, q, o);
            }
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            spent[k] += ms;
            slowest = std::max(slowest, ms);
        }
        rows.Clear();
        state.SetIterationTime(slowest / 1e3);
    }
    for (size_t k = 0; k < std::size(keys); ++k)
        state.counters[std::string("key_") + keys[k] + "_ms"] = spent[k] / double(state.iterations());
}

// The same keys as the window types them into a large list: a key that narrows is tested in
// parts of about 12 ms between which the window handles its events, then applied at once.
// Range: games; the time is the slowest key, "stall_ms" the longest the window waits at once
// (starting, one part, or applying).
void BM_FilterPerKeyInSteps(benchmark::State &state)
{
    GameList &list = catalog(int(state.range(0)));
    ListQuery q = typingQuery();
    ListOptions o;
    o.groupExpand = true;
    ListRows rows;
    const char *const keys[] = {"th", "the"};
    double stall = 0, begin = 0, applied = 0;
    std::vector<double> spent(std::size(keys), 0.0);
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); };
    for (auto _ : state) {
        state.PauseTiming();
        q.findValue = QStringLiteral("t");
        rows.Build(&list, q, o);
        state.ResumeTiming();
        double slowest = 0;
        for (size_t k = 0; k < std::size(keys); ++k) {
            const auto start = Clock::now();
            const QString value = QString::fromLatin1(keys[k]);
            if (!rows.BeginNarrow(value))
                state.SkipWithError("the key does not narrow");
            begin = std::max(begin, ms(start));
            for (bool done = false; !done;) {
                const auto part = Clock::now();
                done = rows.ContinueNarrow(12);
                stall = std::max(stall, ms(part));
            }
            const auto apply = Clock::now();
            rows.Narrow(value);
            applied = std::max(applied, ms(apply));
            spent[k] += ms(start);
            slowest = std::max(slowest, ms(start));
        }
        state.SetIterationTime(slowest / 1e3);
    }
    for (size_t k = 0; k < std::size(keys); ++k)
        state.counters[std::string("key_") + keys[k] + "_ms"] = spent[k] / double(state.iterations());
    state.counters["stall_ms"] = std::max({stall, begin, applied});
    state.counters["begin_ms"] = begin;
    state.counters["part_ms"] = stall;
    state.counters["apply_ms"] = applied;
}

// Clicks on the title and the number header of an ungrouped list built by number, then
// grouping by platform and no grouping again, each as its own benchmark; range: games. The first
// click by title collates the titles; later clicks reuse the places it found.
void BM_SortByTitle(benchmark::State &state)
{
    ListQuery q;
    q.groupField = AllFields;
    ListRows rows;
    rows.Build(&catalog(int(state.range(0))), q, ListOptions());
    bool byTitle = false;
    for (auto _ : state) {
        byTitle = !byTitle;
        rows.Sort(byTitle ? 1 : 0, false);
    }
}

void BM_GroupUngroup(benchmark::State &state)
{
    GameList &list = catalog(int(state.range(0)));
    ListQuery q;
    q.sortSection = 1;
    ListRows rows;
    bool group = false;
    for (auto _ : state) {
        group = !group;
        q.groupField = group ? int(Platform) : int(AllFields);
        rows.Build(&list, q, ListOptions());
    }
}

// Releasing a catalog game by game, as a quit without the shortcut would; range: games.
void BM_FreeCatalog(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto list = std::make_unique<GameList>();
        GenerateCatalog(*list, int(state.range(0)), 42, false);
        state.ResumeTiming();
        list.reset();
    }
}

void RefreshList(benchmark::State &state, int findField, const char *value, int sortSection = 1)
{
    ListQuery q;
    q.groupField = Platform;
    q.gridMode = sortSection >= GridFirstSection;
    q.filterOn = value != nullptr;
    q.findValue = QString::fromLatin1(value ? value : "");
    q.findField = findField;
    q.sortSection = sortSection;
    ListOptions o;
    o.groupExpand = true;
    ListRows rows;
    GameList &list = catalog();
    for (auto _ : state) {
        rows.Build(&list, q, o);
        benchmark::DoNotOptimize(rows.gameRowCount());
    }
    state.counters["games"] = list.Count();
    state.counters["rows"] = rows.gameRowCount();
}

void BM_RefreshList_FilterTitle(benchmark::State &s) { RefreshList(s, OriginalTitle, "the"); }
void BM_RefreshList_FilterAllFields(benchmark::State &s) { RefreshList(s, AllFields, "the"); }
void BM_RefreshList_NoFilter(benchmark::State &s) { RefreshList(s, AllFields, nullptr); }
// Grid mode sorted by the developer column, then by the year column.
void BM_RefreshList_GridByText(benchmark::State &s) { RefreshList(s, AllFields, nullptr, GridFieldSection(Developer)); }
void BM_RefreshList_GridByYear(benchmark::State &s) { RefreshList(s, AllFields, nullptr, GridFieldSection(Year)); }

void BM_ResortByNumber(benchmark::State &state)
{
    ListQuery q;
    q.groupField = Platform;
    q.sortSection = 1;
    ListRows rows;
    rows.Build(&catalog(), q, ListOptions());
    bool byTitle = false;
    for (auto _ : state) {
        rows.Sort(byTitle ? 1 : 0, false);
        byTitle = !byTitle;
    }
}

// Find next over every field of every row when nothing matches: the longest search there is.
void BM_FindNextAllFields(benchmark::State &state)
{
    ListQuery q;
    q.groupField = Platform;
    q.sortSection = 1;
    ListOptions o;
    o.groupExpand = true;
    ListRows rows;
    rows.Build(&catalog(), q, o);
    const std::vector<int> flat = rows.Flatten();
    for (auto _ : state)
        benchmark::DoNotOptimize(ListRows::FindNext(rows, flat, -1, QStringLiteral("qqxq"), AllFields, false));
}

} // namespace

BENCHMARK(BM_FindNextAllFields)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshList_FilterTitle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshList_FilterAllFields)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshList_NoFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshList_GridByText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshList_GridByYear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResortByNumber)->Unit(benchmark::kMillisecond);
// The CPU column counts every thread: the filter and the sort use every core.
BENCHMARK(BM_FilterPerKey)->Arg(100000)->Arg(1000000)->UseManualTime()->MeasureProcessCPUTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterPerKeyInSteps)->Arg(100000)->Arg(1000000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByTitle)->Arg(100000)->Arg(1000000)->MeasureProcessCPUTime()->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupUngroup)->Arg(100000)->Arg(1000000)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeCatalog)->Arg(1000000)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
