// The import wizard's preview of a 100,000-line delimited text file: reading it into the table
// and showing the first screen of rows (offscreen).
#include "catalog/appinfo.h"
#include "gui/importing/importframe.h"
#include "importing/previewtable.h"
#include "settings/settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace vgc;

namespace {

constexpr int kLines = 100000;

QString writeFile(const QTemporaryDir &dir)
{
    QByteArray text = "Number;Original Title;Platform;Year;Description\r\n";
    for (int i = 1; i <= kLines; ++i)
        text += QByteArray::number(i) + ";\"Game number " + QByteArray::number(i) + "\";PC;" + QByteArray::number(1990 + i % 30) +
                ";first line|second line of a longer description\r\n";
    const QString path = dir.filePath(QStringLiteral("games.csv"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        qFatal("cannot write the benchmark file");
    return path;
}

void BM_PreviewLargeCsv(benchmark::State &state)
{
    QTemporaryDir dir;
    SetProgramFolder(dir.path() + u'/');
    settings().Reset();
    settings().Import.CSV.Delim = QStringLiteral(";");
    settings().Import.CSV.Quote = QStringLiteral("\"");
    settings().Import.CSV.FirstLineHeaders = true;
    const QString file = writeFile(dir);
    ImportFrame *page = CreateImportFrame(ImportFormat::Csv, ImportTexts(), nullptr);
    page->resize(900, 600);
    page->LoadSettings();
    page->show();
    page->SetSourceFile(file);
    auto *view = page->findChild<QTableView *>(QStringLiteral("lstPreview"));
    for (auto _ : state) {
        page->Reload();
        view->grab(); // paint the rows in sight
        QCoreApplication::processEvents();
    }
    if (page->preview().RowCount() != kLines)
        state.SkipWithError("wrong row count");
    state.counters["rows"] = page->preview().RowCount();
    delete page;
}
BENCHMARK(BM_PreviewLargeCsv)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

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
