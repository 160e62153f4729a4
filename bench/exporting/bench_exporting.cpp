// HTML and delimited-text export of a large catalog, with the shipped templates.
#include "catalog/gamelist.h"
#include "catalog/generator.h"
#include "catalog/localeutil.h"
#include "exporting/exportjob.h"
#include "exporting/htmltemplate.h"

#include <QDir>
#include <QLocale>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace vgc;

namespace {

// Benchmarks HTML export (one full-list page, or individual pages only) and CSV export of a
// generated 100,000-game catalog with the templates in VGC_TEMPLATES_DIR. Each benchmark fills in
// ExportOptions, and runExport times one new ExportJob per iteration, writing into a temporary
// folder.
constexpr int kGames = 100000;

GameList &bigCatalog()
{
    // Built once, on first use, and shared by all three benchmarks. The default locale is set
    // before the catalog is generated.
    static GameList *list = [] {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        ResetUserLocale();
        auto *l = new GameList;
        GenerateCatalog(*l, kGames, 1, false);
        return l;
    }();
    return *list;
}

QString shippedTemplate(const char *name)
{
    QString text;
    LoadTemplateFile(QDir(QStringLiteral(VGC_TEMPLATES_DIR)).filePath(QLatin1String(name)), text, nullptr);
    return text;
}

ExportOptions baseOptions()
{
    ExportOptions o;
    o.templatesFolder = QStringLiteral(VGC_TEMPLATES_DIR);
    // Every field name goes into csvFields, so the CSV export has every column.
    for (const QString &name : FieldNames())
        o.csvFields << name;
    return o;
}

void runExport(benchmark::State &state, ExportFormat format, const ExportOptions &options, const char *file)
{
    GameList &list = bigCatalog();
    QTemporaryDir dir;
    for (auto _ : state) {
        // A new job each iteration writes to the same file name. A failed run stops the benchmark
        // with the job's error.
        ExportJob job(list, QString(), options);
        if (!job.Run(format, dir.filePath(QLatin1String(file))))
            state.SkipWithError(job.errorString().toUtf8().constData());
    }
    // Counts games, not files: 3 iterations report 300,000 items, so the rate is games per second.
    state.SetItemsProcessed(state.iterations() * kGames);
}

void BM_HtmlFullList(benchmark::State &state)
{
    ExportOptions o = baseOptions();
    o.fullTemplate = shippedTemplate("template.html");
    runExport(state, ExportFormat::Html, o, "list.html");
}

void BM_HtmlIndividualPages(benchmark::State &state)
{
    ExportOptions o = baseOptions();
    o.individualTemplate = shippedTemplate("individual.html");
    o.exportBoth = false;
    o.displayed = HtmlTemplateKind::Individual;
    runExport(state, ExportFormat::Html, o, "list.html");
}

void BM_Csv(benchmark::State &state)
{
    runExport(state, ExportFormat::Csv, baseOptions(), "list.csv");
}

} // namespace

BENCHMARK(BM_HtmlFullList)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HtmlIndividualPages)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Csv)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
