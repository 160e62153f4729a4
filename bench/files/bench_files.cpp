// Loading and saving catalog files of 100,000 generated games without pictures, binary and XML,
// and the peak memory of a process that loads such a catalog.
//
// Besides the Google Benchmark timings (warm: the process has run the operation before), the
// program starts itself once per format to load the catalog in a fresh process and prints that
// process's load time and peak resident memory, which is what a user opening the file sees.
#include "catalog/binarycatalog.h"
#include "catalog/gamelist.h"
#include "catalog/generator.h"
#include "catalog/localeutil.h"
#include "catalog/xmlcatalog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>

using namespace vgc;

namespace {

constexpr int kGames = 100000;

struct Files
{
    QTemporaryDir dir;
    QString binary;
    QString xml;
};

GameList &source()
{
    static GameList *list = [] {
        auto *l = new GameList;
        GenerateCatalog(*l, kGames, 1, false);
        return l;
    }();
    return *list;
}

Files &files()
{
    static Files *f = [] {
        auto *f = new Files;
        f->binary = f->dir.filePath(QStringLiteral("games.qvr"));
        f->xml = f->dir.filePath(QStringLiteral("games.xml"));
        SaveBinaryCatalog(source(), f->binary);
        SaveXmlCatalog(source(), f->xml);
        return f;
    }();
    return *f;
}

void BM_BinarySave(benchmark::State &state)
{
    const QString path = files().dir.filePath(QStringLiteral("out.qvr"));
    for (auto _ : state)
        SaveBinaryCatalog(source(), path);
    state.SetItemsProcessed(state.iterations() * kGames);
}
BENCHMARK(BM_BinarySave)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_BinaryLoad(benchmark::State &state)
{
    for (auto _ : state) {
        GameList list;
        LoadBinaryCatalog(list, files().binary);
        benchmark::DoNotOptimize(list.Count());
        state.PauseTiming(); // freeing the games is not part of loading
        list.Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kGames);
}
BENCHMARK(BM_BinaryLoad)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_XmlSave(benchmark::State &state)
{
    const QString path = files().dir.filePath(QStringLiteral("out.xml"));
    for (auto _ : state)
        SaveXmlCatalog(source(), path);
    state.SetItemsProcessed(state.iterations() * kGames);
}
BENCHMARK(BM_XmlSave)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_XmlLoad(benchmark::State &state)
{
    for (auto _ : state) {
        GameList list;
        LoadXmlCatalog(list, files().xml);
        benchmark::DoNotOptimize(list.Count());
        state.PauseTiming();
        list.Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kGames);
}
BENCHMARK(BM_XmlLoad)->Unit(benchmark::kMillisecond)->MinTime(2);

// Peak resident memory of this process in KiB (VmHWM; getrusage's maxrss survives exec and
// would report the parent's).
long peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Child mode: load FILE once, print "<wall ms> <cpu ms> <peak KiB> <peak KiB before> <games>".
int loadOnce(const char *file)
{
    const long before = peakKiB();
    const double cpuBefore = cpuMs();
    QElapsedTimer timer;
    timer.start();
    GameList list;
    LoadCatalogFile(list, QString::fromLocal8Bit(file));
    const qint64 ms = timer.elapsed();
    std::printf("%lld %.0f %ld %ld %d\n", static_cast<long long>(ms), cpuMs() - cpuBefore, peakKiB(), before, list.Count());
    return 0;
}

void reportFreshProcessLoads(const char *self)
{
    for (const QString &path : {files().binary, files().xml}) {
        QProcess child;
        child.start(QString::fromLocal8Bit(self), {QStringLiteral("--load-once"), path});
        child.waitForFinished(-1);
        const QList<QByteArray> v = child.readAllStandardOutput().trimmed().split(' ');
        if (v.size() != 5) {
            std::printf("fresh process load of %s failed\n", qPrintable(path));
            continue;
        }
        std::printf("Fresh process, %s load of %d games: %s ms (%s ms CPU), peak memory %.1f MB (%.1f MB before loading)\n",
                    path.endsWith(QLatin1String(".xml")) ? "XML" : "binary", v[4].toInt(), v[0].constData(), v[1].constData(),
                    v[2].toDouble() / 1024.0, v[3].toDouble() / 1024.0);
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ResetUserLocale();
    if (argc == 3 && std::strcmp(argv[1], "--load-once") == 0)
        return loadOnce(argv[2]);
    benchmark::Initialize(&argc, argv);
    reportFreshProcessLoads(argv[0]);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
