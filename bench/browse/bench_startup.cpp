// The real main window on a large catalog: from creating the window to the first paint of the
// game list, with the catalog read from a binary file as at start-up; and a whole RefreshList
// of the window (rows, model, view, selection) as typing in the find bar makes it.
#include "catalog/appinfo.h"
#include "catalog/binarycatalog.h"
#include "catalog/gamelist.h"
#include "catalog/generator.h"
#include "gui/game/gamecontroller.h"
#include "gui/list/gamelistmodel.h"
#include "gui/list/gamelistview.h"
#include "gui/main/mainwindow.h"
#include "settings/settings.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

struct PaintWatch : QObject
{
    bool painted = false;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

void BM_StartToFirstPaint(benchmark::State &state)
{
    QTemporaryDir dir;
    vgc::SetProgramFolder(dir.path() + u'/');
    const QString file = dir.filePath(QStringLiteral("big.qvr"));
    {
        vgc::GameList list;
        vgc::GenerateCatalog(list, int(state.range(0)), 42, false);
        vgc::SaveBinaryCatalog(list, file);
    }
    // The split: the file read alone, then window creation, opening (read and list build) and
    // the first paint, each averaged over the iterations.
    double loadMs = 0, createMs = 0, openMs = 0, paintMs = 0;
    {
        QElapsedTimer timer;
        timer.start();
        vgc::GameList list;
        vgc::LoadBinaryCatalog(list, file);
        loadMs = double(timer.nsecsElapsed()) / 1e6;
    }
    for (auto _ : state) {
        vgc::settings().Reset();
        vgc::settings().Main.WindowState = 1;
        vgc::settings().Main.Group = vgc::Platform;
        QElapsedTimer timer;
        timer.start();
        auto window = std::make_unique<vgc::MainWindow>();
        PaintWatch watch;
        window->listView()->viewport()->installEventFilter(&watch);
        window->show();
        const qint64 created = timer.nsecsElapsed();
        window->Start({file});
        const qint64 opened = timer.nsecsElapsed();
        while (!watch.painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const qint64 painted = timer.nsecsElapsed();
        createMs += double(created) / 1e6;
        openMs += double(opened - created) / 1e6;
        paintMs += double(painted - opened) / 1e6;
        state.SetIterationTime(double(painted) / 1e9);
        state.PauseTiming();
        window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["games"] = double(state.range(0));
    const double n = double(state.iterations());
    state.counters["load_ms"] = loadMs;
    state.counters["create_ms"] = createMs / n;
    state.counters["open_ms"] = openMs / n;
    state.counters["paint_ms"] = paintMs / n;
}

// The window on a 100,000-game catalog written into `dir`, grouped by platform, groups open.
std::unique_ptr<vgc::MainWindow> openLargeGroupedCatalog(const QTemporaryDir &dir)
{
    vgc::SetProgramFolder(dir.path() + u'/');
    const QString file = dir.filePath(QStringLiteral("big.qvr"));
    {
        vgc::GameList list;
        vgc::GenerateCatalog(list, 100000, 42, false);
        vgc::SaveBinaryCatalog(list, file);
    }
    vgc::settings().Reset();
    vgc::settings().Main.Group = vgc::Platform;
    vgc::settings().Options.GameList.GroupExpand = true;
    auto window = std::make_unique<vgc::MainWindow>();
    new vgc::GameController(window.get()); // the game commands, as the program has them
    window->show();
    window->Start({file});
    return window;
}

// Range: 0 no filter, 1 filter on the title, 2 filter on all fields, 3 no filter with every row
// selected; grouped by platform and sorted by title, as the list looks while the user types.
void BM_WindowRefreshList(benchmark::State &state)
{
    QTemporaryDir dir;
    const auto window = openLargeGroupedCatalog(dir);
    window->SortBy(1, false);
    const int mode = int(state.range(0));
    if (mode == 1 || mode == 2) {
        window->SetFindField(mode == 1 ? vgc::OriginalTitle : vgc::AllFields);
        window->SetFindValue(QStringLiteral("the"));
        window->SetFilter(true);
    }
    if (mode == 3) // everything selected, as after Ctrl+A
        window->listView()->selectAll();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        window->RefreshList(true);
        QCoreApplication::processEvents();
    }
    state.counters["rows"] = window->listModel()->rows().gameRowCount();
}

// Checking and unchecking every game of a 100,000-game list at once (Ctrl+A, then the check
// commands), grouped by platform with the groups open.
void BM_CheckEverySelectedGame(benchmark::State &state)
{
    QTemporaryDir dir;
    const auto window = openLargeGroupedCatalog(dir);
    window->listView()->selectAll();
    QCoreApplication::processEvents();
    bool check = true;
    for (auto _ : state) {
        window->action(QString::fromLatin1(check ? "ActionGameCheck" : "ActionGameUncheck"))->trigger();
        QCoreApplication::processEvents();
        check = !check;
    }
}

// Deleting a run of selected games without confirmations; range: how many, from the top.
void BM_DeleteSelectedGames(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const auto window = openLargeGroupedCatalog(dir);
        vgc::settings().Options.GameList.ConfirmDelete = false;
        vgc::settings().Main.Group = -1;
        window->SetGroupField(-1);
        auto *model = window->listModel();
        window->listView()->selectionModel()->select(
            QItemSelection(model->index(0, 0), model->index(int(state.range(0)) - 1, 0)),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        window->UpdateCommandStates(window->selectedRowCount()); // as a settled mouse selection does
        QCoreApplication::processEvents();
        state.ResumeTiming();
        window->action(QStringLiteral("ActionGameDelete"))->trigger();
        QCoreApplication::processEvents();
        state.counters["left"] = window->catalog()->Count();
    }
}

} // namespace

BENCHMARK(BM_DeleteSelectedGames)->Arg(100)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckEverySelectedGame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartToFirstPaint)->Arg(20000)->Arg(100000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowRefreshList)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
