// A 100,000-game list report laid out and written as PDF with the shipped templates.
#include "catalog/gamelist.h"
#include "catalog/generator.h"
#include "catalog/localeutil.h"
#include "report/gamereport.h"
#include "report/reportengine.h"
#include "report/reporttemplate.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace vgc;

namespace {

constexpr int kGames = 100000;

GameReportSource &bigSource()
{
    // Built once on first use; the catalog and source are left allocated for the whole process, so
    // every benchmark shares the same source.
    static GameReportSource *source = [] {
        // The locale is fixed before generating so the formatted values do not depend on the
        // machine running the benchmark.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        ResetUserLocale();
        auto *catalog = new GameList;
        GenerateCatalog(*catalog, kGames, 1, false);
        auto *s = new GameReportSource;
        s->Fill(*catalog, StateAll);
        return s;
    }();
    return *source;
}

ReportTemplate shipped(const char *name)
{
    ReportTemplate t;
    QString error;
    // A template that cannot be read stops the run with the reader's error text.
    if (!ReadReportTemplate(QDir(QStringLiteral(VGC_TEMPLATES_DIR)).filePath(QLatin1String(name)), t, error))
        qFatal("%s", qPrintable(error));
    return t;
}

void runPdf(benchmark::State &state, const char *name, bool grouped)
{
    GameReportSource &source = bigSource();
    const ReportTemplate t = shipped(name);
    // The grouping changes the print list of the shared source, so benchmarks that run after this
    // one see the grouped order.
    if (grouped)
        GroupPrintList(source.PrintList(), t.groupFields());
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("report.pdf"));
    // Every iteration writes to the same path; the MB counter reports the last file's size in
    // millions of bytes.
    for (auto _ : state) {
        QString error;
        if (!WriteReportPdf(t, source, out, error))
            state.SkipWithError(qPrintable(error));
    }
    state.counters["MB"] = double(QFileInfo(out).size()) / 1e6;
    state.counters["games"] = kGames;
}

void BM_GameListPdf(benchmark::State &state)
{
    runPdf(state, "Game list.vgr", false);
}
// One iteration only, reported in seconds, as each run lays out and writes the whole report.
BENCHMARK(BM_GameListPdf)->Unit(benchmark::kSecond)->Iterations(1);

void BM_ByPlatformPdf(benchmark::State &state)
{
    runPdf(state, "By platform.vgr", true);
}
BENCHMARK(BM_ByPlatformPdf)->Unit(benchmark::kSecond)->Iterations(1);

void BM_GameListLayoutOnly(benchmark::State &state)
{
    GameReportSource &source = bigSource();
    const ReportTemplate t = shipped("Game list.vgr");
    for (auto _ : state) {
        ReportLayout layout;
        // Layout alone, with no PDF written; the page count is kept so the work is not optimised
        // away.
        layout.Prepare(t, source);
        benchmark::DoNotOptimize(layout.PageCount());
        state.counters["pages"] = layout.PageCount();
    }
}
BENCHMARK(BM_GameListLayoutOnly)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    // Set before QGuiApplication is constructed, and only when no platform was chosen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
