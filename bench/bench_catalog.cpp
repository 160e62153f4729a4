// Sorting and searching a large catalog.
#include "catalog/binarycatalog.h"
#include "catalog/catalogfile.h"
#include "catalog/fields.h"
#include "catalog/gamelist.h"
#include "catalog/generator.h"
#include "catalog/localeutil.h"

#include <QLocale>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace vgc;

namespace {

GameList &bigCatalog()
{
    static GameList *list = [] {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        ResetUserLocale();
        auto *l = new GameList;
        GenerateCatalog(*l, 100000, 1, false);
        return l;
    }();
    return *list;
}

// Filling the form's eight drop-down lists from a catalog read from a file, whose repeated values
// share their text, as the window does once a catalog is open; range: games.
void BM_CollectPickLists(benchmark::State &state)
{
    GameList list;
    {
        GameList made;
        GenerateCatalog(made, int(state.range(0)), 1, false);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("games.qvr"));
        SaveBinaryCatalog(made, path);
        LoadCatalogFile(list, path);
    }
    for (auto _ : state)
        for (int field : PickListFields)
            benchmark::DoNotOptimize(list.CollectValues(field));
}

void shuffleBack(GameList &list)
{
    list.SortByField(Number);
}

void BM_SortByTitle(benchmark::State &state)
{
    GameList &list = bigCatalog();
    for (auto _ : state) {
        state.PauseTiming();
        shuffleBack(list);
        state.ResumeTiming();
        list.SortByField(OriginalTitle);
    }
}
BENCHMARK(BM_CollectPickLists)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByTitle)->Unit(benchmark::kMillisecond);

void BM_SortByPlatformThenYear(benchmark::State &state)
{
    GameList &list = bigCatalog();
    const QStringList keys{QStringLiteral("Platform"), QStringLiteral("Year")};
    for (auto _ : state) {
        state.PauseTiming();
        shuffleBack(list);
        state.ResumeTiming();
        list.SortByFields(keys);
    }
}
BENCHMARK(BM_SortByPlatformThenYear)->Unit(benchmark::kMillisecond);

// Game::Matches as such, one call per game; `sorted` first orders the catalog by platform, so the
// games are no longer in the order their texts were allocated (as after grouping the list).
void BM_MatchesAllFields(benchmark::State &state)
{
    GameList &list = bigCatalog();
    list.SortByField(state.range(0) ? Platform : Number);
    const QString text = QStringLiteral("odyssey 3");
    for (auto _ : state) {
        int hits = 0;
        for (const GamePtr &g : list)
            hits += g->Matches(text, AllFields, false);
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_MatchesAllFields)->ArgName("sorted")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
