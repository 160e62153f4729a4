// velmaris-cli generate: a synthetic catalog for benchmarks and demonstrations.

#include "cli/catalogio.h"
#include "cli/command.h"

#include "catalog/generator.h"

namespace {

using namespace vgc;

// Builds COUNT games from a seed and saves them to OUT. No catalog is read, so only the arguments
// and the save can fail.
int run(cli::Invocation &cmd)
{
    if (!cmd.expectArguments(2, 2))
        return cli::UsageExit;
    const QStringList rest = cmd.arguments();
    bool ok = true;
    // Without --seed the seed is 1. Any text that toULongLong rejects is a usage error.
    const quint64 seed = cmd.isSet("seed") ? cmd.value("seed").toULongLong(&ok) : 1;
    if (!ok)
        return cmd.usageError(QStringLiteral("--seed needs a whole number"));
    // COUNT 0 is accepted and writes an empty catalog.
    const int count = rest[0].toInt(&ok);
    if (!ok || count < 0)
        return cmd.usageError(QStringLiteral("expects COUNT (0 or more) and OUT"));
    const bool pictures = cmd.isSet("pictures");
    GameList list;
    GenerateCatalog(list, count, seed, pictures);
    CatalogDocument doc;
    CatalogSaveOptions options;
    // Always set. It only matters for an XML OUT with --pictures, whose stored pictures then
    // become files beside OUT.
    options.xml.extractPictures = true;
    // A fresh document with force left at its default; on failure saveCatalog has already printed
    // the error.
    if (!cli::saveCatalog(doc, list, rest[1], options, cmd))
        return 1;
    cmd.out << count << " games written to " << rest[1] << Qt::endl;
    return 0;
}

} // namespace

VGC_CLI_COMMAND({QStringLiteral("generate"),
                 QStringLiteral("write a synthetic catalog of COUNT games"),
                 QStringLiteral("COUNT OUT"),
                 QStringLiteral("Writes a catalog of COUNT made-up games with realistic values in every field (titles,\n"
                                "platforms, years, ratings, texts of several lines, some loans) to OUT: XML when OUT ends in\n"
                                "\".xml\", the binary format otherwise. The same seed always gives the same games."),
                 {{{QStringLiteral("pictures")},
                   {},
                   QStringLiteral("give about a third of the games a small stored picture (written as files\n"
                                  "beside OUT when OUT is XML)"),
                   {}},
                  {{QStringLiteral("seed")}, QStringLiteral("N"), QStringLiteral("seed of the generator (default 1)"), {}}}},
                run);
