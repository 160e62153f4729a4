// velmaris-cli convert: a catalog from one format into the other.

#include "cli/catalogio.h"
#include "cli/command.h"

#include <QFileInfo>

namespace {

using namespace vgc;

const char kUsage[] = R"(Usage: velmaris-cli convert IN OUT [--extract-pictures | --drop-pictures] [--store-pictures] [--force]

Reads the catalog IN (binary .qvr, KFX or XML) and writes it to OUT: XML when OUT ends in ".xml",
the binary format otherwise. OUT is replaced only once it has been written completely. Picture
links relative to IN's folder are rewritten to reach the same files from OUT's folder.

XML holds pictures only as links to files, so a catalog with pictures stored inside it needs one of:
  --extract-pictures   write each stored picture as a file beside OUT and link to it
  --drop-pictures      leave stored pictures out
  --store-pictures     read the linked picture files (relative to IN's folder) into the catalog
                       first, so a binary OUT holds them; links to missing files and to
                       files that are no pictures are kept

A damaged IN is read as far as it goes, with a warning and exit status 1; it is written over
itself (OUT the same file) only with --force.)";

int run(const QStringList &args, QTextStream &out, QTextStream &err)
{
    QStringList files;
    bool extract = false, drop = false, store = false, force = false;
    for (const QString &a : args) {
        if (a == QLatin1String("--extract-pictures"))
            extract = true;
        else if (a == QLatin1String("--drop-pictures"))
            drop = true;
        else if (a == QLatin1String("--store-pictures"))
            store = true;
        else if (a == QLatin1String("--force"))
            force = true;
        else if (a.startsWith(QLatin1String("--")))
            return cli::usageError(err, "convert", QStringLiteral("unknown option \"%1\"").arg(a));
        else
            files << a;
    }
    if (files.size() != 2)
        return cli::usageError(err, "convert", QStringLiteral("expects IN and OUT"));
    if (extract && drop)
        return cli::usageError(err, "convert", QStringLiteral("--extract-pictures and --drop-pictures exclude each other"));
    const QString in = files[0], outFile = files[1];
    CatalogDocument doc;
    GameList list;
    if (!cli::loadCatalog(doc, list, in, err))
        return 1;
    if (store) {
        QStringList skipped;
        StoreLinkedPictures(list, QFileInfo(in).absolutePath(), &skipped);
        for (const QString &line : std::as_const(skipped))
            err << "velmaris-cli convert: warning: " << line << Qt::endl;
    }
    if (FormatForFileName(outFile) == CatalogFormat::Xml && !extract && !drop && list.HasPictures(true, false, false)) {
        err << "velmaris-cli convert: \"" << in << "\" has pictures stored inside it, which an XML catalog cannot hold; "
            << "add --extract-pictures to write them beside \"" << outFile << "\" or --drop-pictures to leave them out"
            << Qt::endl;
        return 1;
    }
    // Links relative to IN's folder must still reach the same files from OUT's.
    RebasePictureLinks(list, QFileInfo(in).absolutePath(), QFileInfo(outFile).absolutePath());
    CatalogSaveOptions options;
    options.xml.extractPictures = extract;
    options.force = force;
    if (!cli::saveCatalog(doc, list, outFile, options, err))
        return 1;
    out << list.Count() << " games written to " << outFile << Qt::endl;
    return 0;
}

} // namespace

VGC_CLI_COMMAND("convert", "convert a catalog between the binary and the XML format", kUsage, run);
