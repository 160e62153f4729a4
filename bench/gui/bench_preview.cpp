// The import wizard's preview of a 100,000-line delimited text file: reading it into the table
// and showing the first screen of rows (offscreen). And the print window's preview of a
// 100,000-game list: from choosing the template to its first page on screen.
#include "catalog/appinfo.h"
#include "catalog/gamelist.h"
#include "catalog/generator.h"
#include "gui/importing/importframe.h"
#include "gui/printing/printwin.h"
#include "gui/printing/reportpreview.h"
#include "importing/previewtable.h"
#include "settings/settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGraphicsView>
#include <QTreeWidget>
#include <QComboBox>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace vgc;

namespace {

// Number of data rows written after the header line; the row-count check after the loop expects
// exactly this many, so the header must not be counted as a row.
constexpr int kLines = 100000;

// Builds the whole file in memory and writes it in one call; the year cycles through 1990 to 2019
// by i % 30 (i = 31 gives 1991), and every description carries the same "|" separator.
QString writeFile(const QTemporaryDir &dir)
{
    QByteArray text = "Number;Original Title;Platform;Year;Description\r\n";
    for (int i = 1; i <= kLines; ++i)
        text += QByteArray::number(i) + ";\"Game number " + QByteArray::number(i) + "\";PC;" + QByteArray::number(1990 + i % 30) +
                ";first line|second line of a longer description\r\n";
    const QString path = dir.filePath(QStringLiteral("games.csv"));
    QFile file(path);
    // A short or failed write is fatal instead of a skipped benchmark, since every later step
    // reads this file.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        qFatal("cannot write the benchmark file");
    return path;
}

// The settings are reset and filled before the page exists and before LoadSettings is called on
// it, so the page starts from these three CSV choices rather than earlier values.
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
    // The page is shown before the file is set and before the loop, so grab paints a laid-out,
    // visible widget under the offscreen platform.
    page->show();
    page->SetSourceFile(file);
    // The table is found by its object name, and the loop relies on a view with this name existing
    // in the frame.
    auto *view = page->findChild<QTableView *>(QStringLiteral("lstPreview"));
    for (auto _ : state) {
        // Each iteration rereads the whole file; the grabbed pixmap is thrown away, and
        // processEvents drains queued work before the next round.
        page->Reload();
        view->grab(); // paint the rows in sight
        QCoreApplication::processEvents();
    }
    // Only the last reload's count is checked; with the header line on, it must equal kLines.
    if (page->preview().RowCount() != kLines)
        state.SkipWithError("wrong row count");
    state.counters["rows"] = page->preview().RowCount();
    delete page;
}
BENCHMARK(BM_PreviewLargeCsv)->Unit(benchmark::kMillisecond)->Iterations(5);

// Resident memory of this process in MB (VmRSS).
double residentMb()
{
    // Where the status file cannot be opened the result is 0, so the memory counters show no
    // change.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

// The template is copied under the temporary program folder, and the window's first template entry
// is selected below.
void BM_PrintPreviewFirstPage(benchmark::State &state)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("Templates"));
    QFile::copy(QStringLiteral(VGC_TEMPLATES_DIR "/Game list.vgr"), dir.filePath(QStringLiteral("Templates/Game list.vgr")));
    SetProgramFolder(dir.path() + u'/');
    settings().Reset();
    GameList catalog;
    GenerateCatalog(catalog, int(state.range(0)), 1, false);
    // Measured after the catalog is generated, so the MB counters cover the window and layout, not
    // the games.
    const double before = residentMb();
    double firstPage = 0;
    int pages = 0;
    int drawn = 0;
    for (auto _ : state) {
        PrintWin win;
        win.resize(1000, 700);
        win.Show(QString(), &catalog);
        win.show();
        // Pending setup after show runs before the clock starts and is not timed.
        QCoreApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        win.Templates()->setCurrentItem(win.Templates()->topLevelItem(0));
        // repaint paints the viewport at once, so the first-page time includes drawing it.
        win.Preview()->view()->viewport()->repaint(); // the first page, as the window shows it
        firstPage = double(clock.nsecsElapsed()) / 1e6;
        state.counters["MB_first_page"] = residentMb() - before;
        // The other pages are laid out while the window runs.
        while (!win.Layout().isComplete())
            QCoreApplication::processEvents();
        state.counters["all_pages_ms"] = double(clock.nsecsElapsed()) / 1e6;
        pages = win.Preview()->pageCount();
        drawn = win.Preview()->drawnPages();
        state.counters["MB"] = residentMb() - before;
    }
    // Values kept from the last iteration; with Iterations(1) that is the only run.
    state.counters["first_page_ms"] = firstPage;
    state.counters["pages"] = pages;
    state.counters["drawn"] = drawn;
}
BENCHMARK(BM_PrintPreviewFirstPage)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    // The platform must be chosen before QApplication is constructed; a value the user already set
    // is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
