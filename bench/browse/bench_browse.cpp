// Rebuilding the game list's rows over a large catalog: grouped by platform, filtered by the
// find bar and sorted by title, as a user typing in the find bar makes the list do.
#include "browse/listrows.h"
#include "catalog/gamelist.h"
#include "catalog/generator.h"

#include <benchmark/benchmark.h>

using namespace vgc;

namespace {

GameList &catalog()
{
    static GameList list;
    if (list.isEmpty())
        GenerateCatalog(list, 100000, 42, false);
    return list;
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
BENCHMARK_MAIN();
