// Importing a 100,000-line delimited text file into a new catalog: in this process, and as
// `velmaris-cli import` in a fresh process with its peak resident memory.
#include "catalog/fields.h"
#include "catalog/gamelist.h"
#include "catalog/generator.h"
#include "catalog/localeutil.h"
#include "catalog/textutil.h"
#include "importing/csvengine.h"
#include "importing/importjob.h"
#include "importing/previewtable.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>

using namespace vgc;

namespace {

constexpr int kLines = 100000;

QString quoted(const QString &value)
{
    if (!value.contains(u';') && !value.contains(u'"'))
        return value;
    return u'"' + QString(value).replace(QLatin1String("\""), QLatin1String("\"\"")) + u'"';
}

// A semicolon-separated file with a header line and one line per generated game; long texts
// carry their line breaks as "|". The wide file has about 900 bytes a line (88 MB): every long
// text three times over.
QString writeCsv(bool wide)
{
    static QTemporaryDir dir;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ResetUserLocale();
    GameList games;
    GenerateCatalog(games, kLines, 7, false);
    const int fields[] = {Number,    OriginalTitle, TranslatedTitle, Platform, MediaType, Date,     Developer,
                          Publisher, Year,          Rating,          Category, Description, Comments};
    QString text;
    QStringList header;
    for (int f : fields)
        header << FieldNames()[f];
    text += header.join(u';') + QLatin1String("\r\n");
    for (const GamePtr &g : games) {
        QStringList cells;
        for (int f : fields) {
            QString value = f == Date ? FormatFixedDate(g->intValue(Date)) : EncodeLineBreaks(g->GetFieldValue(f, false));
            if (wide && (f == Description || f == Comments))
                value = value + u'|' + value + u'|' + value + u'|' + value;
            cells << quoted(value);
        }
        text += cells.join(u';') + QLatin1String("\r\n");
    }
    const QString file = dir.filePath(wide ? QStringLiteral("wide.csv") : QStringLiteral("games.csv"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0)
        qFatal("cannot write the benchmark file");
    return file;
}

const QString &csvFile(bool wide = false)
{
    static const QString narrow = writeCsv(false);
    if (!wide)
        return narrow;
    static const QString wideFile = writeCsv(true);
    return wideFile;
}

void setUp(ImportEngineCsv &engine)
{
    engine.options().delim = QStringLiteral(";");
    engine.options().quote = QStringLiteral("\"");
    engine.options().firstLineHeaders = true;
    engine.options().linebreaks = QStringLiteral("|");
}

void BM_CsvPreview(benchmark::State &state)
{
    const QString &file = csvFile();
    for (auto _ : state) {
        ImportEngineCsv engine(QStringLiteral("CSV"));
        setUp(engine);
        PreviewTable table;
        FillPreview(engine, file, table);
        benchmark::DoNotOptimize(table.RowCount());
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_CsvPreview)->Unit(benchmark::kMillisecond);

// The whole import: read the file into the preview, then add every row to a new catalog.
// Argument 1 leaves the number column out and lets the import number by the first free number.
void BM_CsvImportIntoNewCatalog(benchmark::State &state)
{
    const QString &file = csvFile();
    for (auto _ : state) {
        ImportEngineCsv engine(QStringLiteral("CSV"));
        setUp(engine);
        engine.options().firstAvailable = state.range(0) == 1;
        PreviewTable table;
        FillPreview(engine, file, table);
        if (state.range(0) == 1)
            AssignColumn(table, 0, NoTag, engine.options());
        GameList list;
        const int added = ImportInto(list, table, engine, QString(), file);
        if (added != kLines)
            state.SkipWithError("not every line was imported");
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_CsvImportIntoNewCatalog)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The import step alone, from a preview read once.
void BM_ImportRowsOnly(benchmark::State &state)
{
    ImportEngineCsv engine(QStringLiteral("CSV"));
    setUp(engine);
    PreviewTable table;
    FillPreview(engine, csvFile(), table);
    for (auto _ : state) {
        auto list = std::make_unique<GameList>();
        ImportInto(*list, table, engine, QString(), csvFile());
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_ImportRowsOnly)->Unit(benchmark::kMillisecond);

#ifdef VGC_CLI
// The command a user runs, from start to saved catalog; peak memory from the child's rusage.
void BM_CliImportProcess(benchmark::State &state)
{
    const QString &file = csvFile(state.range(0) == 1);
    QTemporaryDir dir;
    const QByteArray source = QFile::encodeName(file);
    const QByteArray target = QFile::encodeName(dir.filePath(QStringLiteral("games.qvr")));
    // VGC_BENCH_CLI names another build's velmaris-cli, to compare before and after.
    const QByteArray cli = qEnvironmentVariableIsEmpty("VGC_BENCH_CLI") ? QByteArray(VGC_CLI) : qgetenv("VGC_BENCH_CLI");
    long peakKb = 0;
    for (auto _ : state) {
        QFile::remove(QFile::decodeName(target));
        const auto started = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execl(cli.constData(), cli.constData(), "import", "csv", source.constData(), target.constData(), "--delimiter", ";", "--quote", "\"",
                  "--headers", "--linebreaks", "|", static_cast<char *>(nullptr));
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("velmaris-cli import failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        peakKb = std::max(peakKb, usage.ru_maxrss);
        state.counters["cpu_s"] = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                                  double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    state.counters["peak_MB"] = double(peakKb) / 1024;
    state.counters["source_MB"] = double(QFileInfo(file).size()) / 1e6;
}
BENCHMARK(BM_CliImportProcess)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
#endif

} // namespace

BENCHMARK_MAIN();
