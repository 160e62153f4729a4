// Feeds arbitrary bytes as a report template (.vgr), lays it out over a small catalog with
// grouping fields and stored pictures, and draws it: the first page into an image, every page
// into a PDF kept in memory.
#include "catalog/gamelist.h"
#include "catalog/generator.h"
#include "report/gamereport.h"
#include "report/reportengine.h"
#include "report/reporttemplate.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPdfWriter>

#include <cstdint>

using namespace vgc;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Fonts need a GUI application; the offscreen platform needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_report";
    static char *argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer input(&bytes);
    input.open(QIODevice::ReadOnly);
    ReportTemplate report;
    QString error;
    if (!ReadReportTemplate(input, report, error))
        return 0;

    static GameList catalog;
    if (catalog.Count() == 0)
        GenerateCatalog(catalog, 12, 7, true);
    GameReportSource source;
    source.Fill(catalog, 0);
    GroupPrintList(source.PrintList(), report.groupFields());

    ReportLayout layout;
    layout.Prepare(report, source);
    if (layout.PageCount() == 0)
        return 0;

    // A resolution that keeps even the largest page to a small image.
    const QSizeF page = layout.PageSizeMm();
    const double dpi = qMin(24.0, 600 * 25.4 / qMax(1.0, qMax(page.width(), page.height())));
    (void)layout.PageImage(0, dpi);

    QByteArray pdf;
    QBuffer output(&pdf);
    output.open(QIODevice::WriteOnly);
    QPdfWriter writer(&output);
    writer.setResolution(600);
    if (layout.ApplyPageLayout(writer))
        layout.Print(writer);
    return 0;
}
