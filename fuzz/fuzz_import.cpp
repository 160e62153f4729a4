// Feeds arbitrary bytes to the import engines that read files: delimited text (under several
// delimiter and quote choices), GCstar, KFX and our own catalogs, then imports every row into a
// catalog as the wizard would; and to the reader of Steam's key-value files.
#include "fuzzfile.h"

#include "catalog/gamelist.h"
#include "importing/csvengine.h"
#include "importing/importengine.h"
#include "importing/importjob.h"
#include "importing/importoptions.h"
#include "importing/keyvalues.h"
#include "importing/previewtable.h"

using namespace vgc;

namespace {

void importAll(ImportEngine &engine, const QString &file)
{
    engine.options().picImport = PicAbsoluteLink; // never reads or copies picture files
    PreviewTable table;
    try {
        FillPreview(engine, file, table);
        GameList list;
        ImportInto(list, table, engine, QString(), file);
    } catch (const ImportError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString file = fuzz::scratchFile(bytes, QStringLiteral("input"));

    struct CsvChoice
    {
        const char *delim, *quote, *linebreaks;
        bool headers;
    };
    for (const CsvChoice &c : {CsvChoice{"[tab]", "", "", false}, CsvChoice{",", "\"", "|", true}, CsvChoice{";", "'", "\\n", true}}) {
        ImportEngineCsv csv(QStringLiteral("CSV"));
        csv.options().delim = QString::fromLatin1(c.delim);
        csv.options().quote = QString::fromLatin1(c.quote);
        csv.options().linebreaks = QString::fromLatin1(c.linebreaks);
        csv.options().firstLineHeaders = c.headers;
        importAll(csv, file);
    }
    for (ImportFormat format : {ImportFormat::GCstar, ImportFormat::Kfx, ImportFormat::Qvr})
        importAll(*CreateImportEngine(format), file);
    try {
        ParseKeyValues(bytes);
    } catch (const ImportError &) {
    }
    return 0;
}
