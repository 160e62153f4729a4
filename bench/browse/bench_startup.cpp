// Start of the real main window on a large catalog: from creating the window to the first paint
// of the game list, with the catalog read from a binary file as at start-up.
#include "catalog/appinfo.h"
#include "catalog/binarycatalog.h"
#include "catalog/gamelist.h"
#include "catalog/generator.h"
#include "gui/list/gamelistview.h"
#include "gui/main/mainwindow.h"
#include "settings/settings.h"

#include <QApplication>
#include <QElapsedTimer>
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
        window->Start({file});
        while (!watch.painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["games"] = double(state.range(0));
}

} // namespace

BENCHMARK(BM_StartToFirstPaint)->Arg(100000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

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
