// Importing a 100,000-line delimited text file into a new catalog.
#include "catalog/fields.h"
#include "catalog/gamelist.h"
#include "catalog/generator.h"
#include "catalog/localeutil.h"
#include "catalog/textutil.h"
#include "importing/csvengine.h"
#include "importing/importjob.h"
#include "importing/previewtable.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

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
// carry their line breaks as "|".
const QString &csvFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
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
            for (int f : fields)
                cells << quoted(f == Date ? FormatFixedDate(g->intValue(Date)) : EncodeLineBreaks(g->GetFieldValue(f, false)));
            text += cells.join(u';') + QLatin1String("\r\n");
        }
        const QString file = dir.filePath(QStringLiteral("games.csv"));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0)
            qFatal("cannot write the benchmark file");
        return file;
    }();
    return path;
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

} // namespace

BENCHMARK_MAIN();
