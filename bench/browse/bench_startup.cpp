// Whole starts of the program: the velmaris executable next to this one started on a 20,000- and
// a 100,000-game binary catalog, several times each, from the moment it is started to the first
// paint of its game list, split by the steps the program reports (VGC_STARTUP_TRACE), then closed;
// the median of each is printed before the benchmarks. VGC_BENCH_STARTS chooses other sizes and
// formats ("1000,20000,1000000xml": a size, "xml" for an XML catalog), VGC_BENCH_RUNS the runs.
//
// The benchmarks: the real main window on a large catalog, from creating the window to the first
// paint of the game list, with the catalog read from a binary file as at start-up; and a whole
// RefreshList of the window (rows, model, view, selection) as typing in the find bar makes it.
#include "catalog/appinfo.h"
#include "catalog/binarycatalog.h"
#include "catalog/gamelist.h"
#include "catalog/generator.h"
#include "catalog/xmlcatalog.h"
#include "gui/game/gamecontroller.h"
#include "gui/list/gamelistmodel.h"
#include "gui/list/gamelistview.h"
#include "gui/main/mainwindow.h"
#include "settings/settings.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelectionModel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <ctime>
#include <map>
#include <vector>

namespace {

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

// Starts the program `runs` times on a catalog of `games` games and prints the medians of the
// whole start and of its steps, in milliseconds.
void reportWholeStarts(int games, bool xml, int runs)
{
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/velmaris");
    QTemporaryDir dir;
    const QString file = dir.filePath(xml ? QStringLiteral("games.xml") : QStringLiteral("games.qvr"));
    {
        vgc::GameList list;
        vgc::GenerateCatalog(list, games, 42, false);
        if (xml)
            vgc::SaveXmlCatalog(list, file);
        else
            vgc::SaveBinaryCatalog(list, file);
    }
    // The steps as the program reports them; each is timed from the one before.
    const char *const steps[] = {"main", "window", "opening", "loaded", "listed", "painted"};
    std::map<std::string, std::vector<double>> spans;
    std::vector<double> totals;
    for (int run = 0; run < runs; ++run) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VGC_STARTUP_TRACE"), QStringLiteral("quit"));
        env.remove(QStringLiteral("QT_MESSAGE_PATTERN")); // the steps are read in Qt's plain form
        env.insert(QStringLiteral("HOME"), dir.path()); // a first start each time, nothing of the user's
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        QFile::remove(dir.filePath(QStringLiteral("prefs.xml")));
        const qint64 started = monotonicNs();
        child.start(program, {file, QStringLiteral("/prefs"), dir.filePath(QStringLiteral("prefs.xml"))});
        if (!child.waitForFinished(120000)) {
            child.kill();
            std::printf("%s did not end within two minutes\n", qPrintable(program));
            return;
        }
        const qint64 ended = monotonicNs();
        std::map<std::string, qint64> at;
        for (const QByteArray &line : child.readAllStandardError().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 3 && parts[0] == "vgc.startup:")
                at[parts[1].toStdString()] = parts[2].toLongLong();
        }
        if (at.size() < std::size(steps)) {
            std::printf("%s reported no complete start (exit code %d)\n", qPrintable(program), child.exitCode());
            return;
        }
        qint64 previous = started;
        for (const char *step : steps) {
            spans[step].push_back(double(at[step] - previous) / 1e6);
            previous = at[step];
        }
        totals.push_back(double(at["painted"] - started) / 1e6);
        if (at.count("quitting"))
            spans["quit"].push_back(double(ended - at["quitting"]) / 1e6);
    }
    std::printf("Whole start on %d games (%s), median of %d runs: %.0f ms to the painted list "
                "(start to main %.0f, windows made %.0f, shown %.0f, load %.0f, list build %.0f, first paint %.0f); "
                "closing the window to the end of the process %.0f ms\n",
                games, xml ? "XML" : "binary", runs, median(totals), median(spans["main"]), median(spans["window"]), median(spans["opening"]),
                median(spans["loaded"]), median(spans["listed"]), median(spans["painted"]), median(spans["quit"]));
    std::fflush(stdout);
}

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

// The window on a large catalog written into `dir`, grouped by platform, groups open.
std::unique_ptr<vgc::MainWindow> openLargeGroupedCatalog(const QTemporaryDir &dir, int games = 100000)
{
    vgc::SetProgramFolder(dir.path() + u'/');
    const QString file = dir.filePath(QStringLiteral("big.qvr"));
    {
        vgc::GameList list;
        vgc::GenerateCatalog(list, games, 42, false);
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

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Typing "the" into the find bar with "display results" on, over every field, one key at a time
// (each key as the window handles it, until the list has been painted); range: games. The time
// is that of the slowest key; the counters give each.
void BM_WindowFindKeys(benchmark::State &state)
{
    QTemporaryDir dir;
    const auto window = openLargeGroupedCatalog(dir, int(state.range(0)));
    window->SortBy(1, false);
    window->SetFindField(vgc::AllFields);
    window->SetFilter(true);
    QCoreApplication::processEvents();
    const char *const keys[] = {"t", "th", "the"};
    std::vector<double> spent(std::size(keys), 0.0);
    for (auto _ : state) {
        window->SetFindValue(QString());
        QCoreApplication::processEvents();
        double slowest = 0;
        for (size_t k = 0; k < std::size(keys); ++k) {
            QElapsedTimer timer;
            timer.start();
            window->SetFindValue(QString::fromLatin1(keys[k]));
            window->listView()->viewport()->repaint();
            spent[k] += msSince(timer);
            slowest = std::max(slowest, msSince(timer));
        }
        state.SetIterationTime(slowest / 1e3);
    }
    for (size_t k = 0; k < std::size(keys); ++k)
        state.counters[std::string("key_") + keys[k] + "_ms"] = spent[k] / double(state.iterations());
    state.counters["rows"] = window->listModel()->rows().gameRowCount();
}

// A click on the title header, then on the number header (each until painted), and grouping by
// platform then no grouping from the menu; range: games. The counters give each step.
void BM_WindowSortAndGroup(benchmark::State &state)
{
    QTemporaryDir dir;
    const auto window = openLargeGroupedCatalog(dir, int(state.range(0)));
    QCoreApplication::processEvents();
    double byTitle = 0, byNumber = 0, grouped = 0, ungrouped = 0;
    const auto step = [&window](double &sum, const std::function<void()> &action) {
        QElapsedTimer timer;
        timer.start();
        action();
        window->listView()->viewport()->repaint();
        sum += msSince(timer);
    };
    for (auto _ : state) {
        window->SetGroupField(-1);
        QCoreApplication::processEvents();
        QElapsedTimer all;
        all.start();
        step(byTitle, [&] { window->SortBy(1, false); });
        step(byNumber, [&] { window->SortBy(0, false); });
        step(grouped, [&] { window->SetGroupField(vgc::Platform); });
        step(ungrouped, [&] { window->SetGroupField(-1); });
        state.SetIterationTime(double(all.nsecsElapsed()) / 1e9);
    }
    const double n = double(state.iterations());
    state.counters["sort_title_ms"] = byTitle / n;
    state.counters["sort_number_ms"] = byNumber / n;
    state.counters["group_ms"] = grouped / n;
    state.counters["ungroup_ms"] = ungrouped / n;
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

// Undo (range 1) or redo (range 0) of deleting 50,000 of 100,000 games, as the window does it:
// the step applied, the list rebuilt with its groups, the games selected and shown.
void BM_WindowUndoDelete(benchmark::State &state)
{
    QTemporaryDir dir;
    const auto window = openLargeGroupedCatalog(dir);
    vgc::settings().Options.GameList.ConfirmDelete = false;
    auto *model = window->listModel();
    for (const vgc::GamePtr &g : *window->catalog())
        g->setSelected(g->number() % 2 == 1);
    window->RestoreSelection();
    QCoreApplication::processEvents();
    window->action(QStringLiteral("ActionGameDelete"))->trigger();
    QCoreApplication::processEvents();
    const bool timeUndo = state.range(0) != 0;
    QAction *undo = window->action(QStringLiteral("ActionGameUndoStep"));
    QAction *redo = window->action(QStringLiteral("ActionGameRedoStep"));
    for (auto _ : state) {
        if (!timeUndo) {
            state.PauseTiming();
            undo->trigger();
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
        (timeUndo ? undo : redo)->trigger();
        QCoreApplication::processEvents();
        if (timeUndo) {
            state.PauseTiming();
            redo->trigger();
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
    }
    state.counters["rows"] = model->rows().gameRowCount();
}

} // namespace

BENCHMARK(BM_WindowUndoDelete)->ArgName("undo")->Arg(1)->Arg(0)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteSelectedGames)->Arg(100)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckEverySelectedGame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartToFirstPaint)->Arg(20000)->Arg(100000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowRefreshList)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowFindKeys)->Arg(100000)->Arg(1000000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowSortAndGroup)->Arg(100000)->Arg(1000000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const QString starts = qEnvironmentVariable("VGC_BENCH_STARTS", QStringLiteral("20000,100000"));
    const int runs = qEnvironmentVariableIntValue("VGC_BENCH_RUNS") > 0 ? qEnvironmentVariableIntValue("VGC_BENCH_RUNS") : 7;
    for (const QString &start : starts.split(u',', Qt::SkipEmptyParts))
        if (const int games = QStringView(start).left(start.size() - (start.endsWith(QLatin1String("xml")) ? 3 : 0)).toInt(); games > 0)
            reportWholeStarts(games, start.endsWith(QLatin1String("xml")), runs);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
