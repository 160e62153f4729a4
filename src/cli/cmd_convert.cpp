// velmaris-cli convert: a catalog from one format into the other.

#include "cli/catalogio.h"
#include "cli/command.h"

#include <QFileInfo>

namespace {

using namespace vgc;

// Reads IN into `doc` and `list`, optionally pulls linked picture files into the catalog, refuses
// an XML OUT that cannot hold stored pictures unless a flag says what to do with them, rebases
// relative links and saves through the same document. Returns 1 when the load or the save fails
// and 0 otherwise.
int run(cli::Invocation &cmd)
{
    // Exactly two positional arguments, IN and OUT.
    if (!cmd.expectArguments(2, 2))
        return cli::UsageExit;
    const bool extract = cmd.isSet("extract-pictures"), drop = cmd.isSet("drop-pictures");
    // One flag writes stored pictures out as files and the other leaves them out, so both together
    // are a usage error.
    if (extract && drop)
        return cmd.usageError(QStringLiteral("--extract-pictures and --drop-pictures exclude each other"));
    const QString in = cmd.arguments()[0], outFile = cmd.arguments()[1];
    // The one document carries state from Open to Save: saveCatalog asks it whether OUT would
    // replace a damaged source before suggesting --force.
    CatalogDocument doc;
    GameList list;
    // A damaged IN still passes here with a warning; the run stays marked as failed unless a
    // forced save clears the mark.
    if (!cli::loadCatalog(doc, list, in, cmd))
        return 1;
    if (cmd.isSet("store-pictures")) {
        QStringList skipped;
        // Each line reported as skipped is printed as one warning, and the conversion goes on.
        StoreLinkedPictures(list, QFileInfo(in).absolutePath(), &skipped);
        for (const QString &line : std::as_const(skipped))
            cmd.warning(line);
    }
    // Runs after --store-pictures, so pictures just read in from linked files count as stored too.
    if (FormatForFileName(outFile) == CatalogFormat::Xml && !extract && !drop && list.HasPictures(true, false, false)) {
        return cmd.failure(QStringLiteral("\"%1\" has pictures stored inside it, which an XML catalog cannot hold; add "
                                          "--extract-pictures to write them beside \"%2\" or --drop-pictures to leave them out")
                               .arg(in, outFile));
    }
    // Links relative to IN's folder must still reach the same files from OUT's.
    RebasePictureLinks(list, QFileInfo(in).absolutePath(), QFileInfo(outFile).absolutePath());
    CatalogSaveOptions options;
    options.xml.extractPictures = extract;
    // With force, a successful saveCatalog also clears the damaged-read mark set by the load.
    options.force = cmd.isSet("force");
    if (!cli::saveCatalog(doc, list, outFile, options, cmd))
        return 1;
    // The list is not filtered, so this is every game that was read from IN.
    cmd.out << list.Count() << " games written to " << outFile << Qt::endl;
    return 0;
}

} // namespace

// Registers the command: name, summary, argument synopsis and help text, then each option as
// names, value name, help and allowed values, with `run` as the handler.
VGC_CLI_COMMAND(
    {QStringLiteral("convert"),
     QStringLiteral("convert a catalog between the binary and the XML format"),
     QStringLiteral("IN OUT"),
     QStringLiteral("Reads the catalog IN (binary .qvr, KFX or XML) and writes it to OUT: XML when OUT ends in\n"
                    "\".xml\", the binary format otherwise. OUT is replaced only once it has been written\n"
                    "completely. Picture links relative to IN's folder are rewritten to reach the same files from\n"
                    "OUT's folder. XML holds pictures only as links to files, so a catalog with pictures stored\n"
                    "inside it needs --extract-pictures or --drop-pictures.\n\n"
                    "A damaged IN is read as far as it goes, with a warning and exit status 1."),
     {{{QStringLiteral("extract-pictures")}, {}, QStringLiteral("write each stored picture as a file beside OUT and link to it"), {}},
      {{QStringLiteral("drop-pictures")}, {}, QStringLiteral("leave stored pictures out"), {}},
      {{QStringLiteral("store-pictures")},
       {},
       QStringLiteral("read the linked picture files (relative to IN's folder) into the catalog first,\n"
                      "so a binary OUT holds them; links to missing files and to files that are no\n"
                      "pictures are kept"),
       {}},
      cli::forceOption(QStringLiteral("write a damaged IN over itself (OUT the same file)"))}},
    run);
