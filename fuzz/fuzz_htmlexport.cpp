// Feeds arbitrary bytes as HTML templates (the full list and the individual pages) to the HTML
// export of a small catalog.
#include "fuzzfile.h"

#include "catalog/generator.h"
#include "catalog/gamelist.h"
#include "exporting/exportjob.h"
#include "exporting/htmltemplate.h"

using namespace vgc;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QString text;
    if (!LoadTemplateFile(fuzz::scratchFile(bytes, QStringLiteral("template.html")), text, nullptr))
        return 0;

    static GameList catalog;
    if (catalog.Count() == 0)
        GenerateCatalog(catalog, 3, 5, false);
    ExportOptions options;
    options.fullTemplate = text;
    options.individualTemplate = text;
    options.copyPictures = false;
    options.templatesFolder = fuzz::scratchFolder();
    const QString out = fuzz::scratchFolder() + QStringLiteral("/out");
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    ExportJob job(catalog, QStringLiteral("games.qvr"), options);
    job.Run(ExportFormat::Html, out + QStringLiteral("/games.html"));
    return 0;
}
