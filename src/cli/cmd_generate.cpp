// velmaris-cli generate: a synthetic catalog for benchmarks and demonstrations.

#include "cli/catalogio.h"
#include "cli/command.h"

#include "catalog/generator.h"

namespace {

using namespace vgc;

const char kUsage[] = R"(Usage: velmaris-cli generate COUNT OUT [--pictures] [--seed N]

Writes a catalog of COUNT made-up games with realistic values in every field (titles, platforms,
years, ratings, texts of several lines, some loans) to OUT: XML when OUT ends in ".xml", the binary
format otherwise. The same seed (default 1) always gives the same games.
  --pictures   give about a third of the games a small stored picture (written as files
               beside OUT when OUT is XML)
  --seed N     seed of the generator)";

int run(const QStringList &args, QTextStream &out, QTextStream &err)
{
    QStringList rest;
    bool pictures = false;
    quint64 seed = 1;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--pictures")) {
            pictures = true;
        } else if (a == QLatin1String("--seed")) {
            bool ok = false;
            seed = i + 1 < args.size() ? args[++i].toULongLong(&ok) : 0;
            if (!ok)
                return cli::usageError(err, "generate", QStringLiteral("--seed needs a whole number"));
        } else if (a.startsWith(QLatin1String("--"))) {
            return cli::usageError(err, "generate", QStringLiteral("unknown option \"%1\"").arg(a));
        } else {
            rest << a;
        }
    }
    bool ok = false;
    const int count = rest.size() == 2 ? rest[0].toInt(&ok) : 0;
    if (!ok || count < 0)
        return cli::usageError(err, "generate", QStringLiteral("expects COUNT (0 or more) and OUT"));
    GameList list;
    GenerateCatalog(list, count, seed, pictures);
    CatalogDocument doc;
    CatalogSaveOptions options;
    options.xml.extractPictures = true;
    if (!cli::saveCatalog(doc, list, rest[1], options, err))
        return 1;
    out << count << " games written to " << rest[1] << Qt::endl;
    return 0;
}

} // namespace

VGC_CLI_COMMAND("generate", "write a synthetic catalog of COUNT games", kUsage, run);
