// Undo and redo of the two largest steps a user makes: a 100,000-game import (from a catalog
// file, into a catalog of 100,000 games) and deleting 50,000 of 100,000 games. Times per undo
// and per redo, and the heap each step holds (counters, in MB) beside the catalog's own.
#include "catalog/binarycatalog.h"
#include "catalog/catalogstep.h"
#include "catalog/gamelist.h"
#include "catalog/generator.h"
#include "catalog/localeutil.h"
#include "importing/catalogengine.h"
#include "importing/importengine.h"
#include "importing/importjob.h"
#include "importing/previewtable.h"

#include <QLocale>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <vector>

using namespace vgc;

namespace {

constexpr int kGames = 100000;

double heapMB()
{
    malloc_trim(0);
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

std::unique_ptr<GameList> generated(quint64 seed)
{
    auto list = std::make_unique<GameList>();
    GenerateCatalog(*list, kGames, seed, false);
    return list;
}

const QString &sourceFile()
{
    static QTemporaryDir dir;
    static const QString file = [] {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        ResetUserLocale();
        const QString name = dir.filePath(QStringLiteral("source.qvr"));
        SaveBinaryCatalog(*generated(11), name);
        return name;
    }();
    return file;
}

// Times `undo` and `redo` of `step` separately, as two runs of the loop each.
void undoRedo(benchmark::State &state, GameList &list, const CatalogStep &step, bool timeUndo)
{
    for (auto _ : state) {
        if (timeUndo) {
            step.undo(list);
            state.PauseTiming();
            step.redo(list);
            state.ResumeTiming();
        } else {
            state.PauseTiming();
            step.undo(list);
            state.ResumeTiming();
            step.redo(list);
        }
    }
    state.counters["games"] = list.Count();
}

void BM_ImportStep(benchmark::State &state)
{
    const QString &source = sourceFile();
    const double empty = heapMB();
    auto list = generated(7);
    const double catalog = heapMB() - empty;
    auto step = std::make_unique<CatalogStep>();
    {
        ImportEngineQvr qvr{QStringLiteral("Velmaris Game Catalog")};
        PreviewTable table;
        FillPreview(qvr, source, table);
        StepRecorder recorder(*list);
        ImportInto(*list, table, qvr, QString(), source);
        *step = recorder.finish(*list);
    }
    const double withStep = heapMB();
    undoRedo(state, *list, *step, state.range(0) != 0);
    step.reset();
    state.counters["catalog_MB"] = catalog;
    state.counters["step_MB"] = withStep - heapMB();
}

void BM_DeleteStep(benchmark::State &state)
{
    const double empty = heapMB();
    auto list = generated(7);
    const double catalog = heapMB() - empty;
    auto step = std::make_unique<CatalogStep>();
    {
        StepRecorder recorder(*list);
        std::vector<const Game *> gone;
        for (int i = 0; i < list->Count(); i += 2)
            gone.push_back(&list->GameAt(i));
        list->RemoveGames(std::move(gone));
        *step = recorder.finish(*list);
    }
    const double withStep = heapMB();
    undoRedo(state, *list, *step, state.range(0) != 0);
    step.reset();
    // What the step holds is mostly the deleted games themselves, which live on in it alone.
    state.counters["catalog_MB"] = catalog;
    state.counters["step_MB"] = withStep - heapMB();
}

} // namespace

BENCHMARK(BM_ImportStep)->ArgName("undo")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_DeleteStep)->ArgName("undo")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(10);

BENCHMARK_MAIN();
