// velmaris-cli info: what a catalog file holds.

#include "cli/catalogio.h"
#include "cli/command.h"

#include "catalog/binarycatalog.h"
#include "catalog/textutil.h"

#include <QFileInfo>

namespace {

using namespace vgc;

// Builds the Format line. The file is reopened and sniffed because the loaded version number alone
// does not show whether the catalog was XML. Any catalog that is not XML is named by its version:
// one of the two KFX wordings, or else a QVR binary catalog with that number.
QString formatText(const QString &file, const LoadResult &r, const GameList &list)
{
    // If the file cannot be opened here, the XML test is false and the version alone picks the
    // wording.
    QFile f(file);
    if (f.open(QIODevice::ReadOnly) && SniffCatalogFormat(f) == CatalogFormat::Xml)
        return QStringLiteral("XML catalog, format %1, encoding \"%2\"").arg(r.version).arg(list.Properties().Encoding);
    switch (r.version) {
    case Kfx33FormatVersion:
        return QStringLiteral("KFX 3.3 movie catalog (binary, read only)");
    case Kfx35FormatVersion:
        return QStringLiteral("KFX 3.5 movie catalog (binary, read only)");
    default:
        return QStringLiteral("binary catalog (QVR), format %1").arg(r.version);
    }
}

int run(cli::Invocation &cmd)
{
    if (!cmd.expectArguments(1, 1))
        return cli::UsageExit;
    QTextStream &out = cmd.out;
    const QString file = cmd.arguments().first();
    GameList list;
    LoadResult r;
    // loadCatalog is handed the command, so its messages go through it; a false return ends with
    // status 1 before anything is printed on standard output.
    if (!cli::loadCatalog(list, file, cmd, &r))
        return 1;
    int stored = 0;
    int linked = 0;
    // A game with stored picture data counts as stored even if it also names a picture. Only a
    // game with no data but a picture name counts as linked. Each game lands in at most one
    // figure, and games with neither are in neither.
    for (const GamePtr &g : list) {
        if (g->hasPictureData())
            ++stored;
        else if (!g->pictureName().isEmpty())
            ++linked;
    }
    const GameProperties &p = list.Properties();
    // Labels are padded to 13 characters so the values line up; the longest label, "Description:",
    // has 12, so one space always follows. Each value goes through EncodeLineBreaks, and per the
    // help text a multi-line property then stays on its own output line.
    auto line = [&](const char *label, const QString &value) {
        out << QString::fromLatin1(label).leftJustified(13) << EncodeLineBreaks(value) << '\n';
    };
    line("File:", QFileInfo(file).absoluteFilePath());
    line("Format:", formatText(file, r, list));
    line("Owner:", p.Owner);
    line("Mail:", p.Mail);
    line("Site:", p.Site);
    line("Description:", p.Description);
    line("Games:", QString::number(list.Count()));
    line("Pictures:", QStringLiteral("%1 stored, %2 linked").arg(stored).arg(linked));
    // The size is taken from the file on disk when the line is printed, not from the loaded
    // catalog.
    line("Size:", QStringLiteral("%1 bytes").arg(QFileInfo(file).size()));
    return 0;
}

} // namespace

VGC_CLI_COMMAND({QStringLiteral("info"),
                 QStringLiteral("show the format, properties, game and picture counts of a catalog"),
                 QStringLiteral("FILE"),
                 QStringLiteral("Prints the format and version of the catalog FILE (binary .qvr, KFX 3.3/3.5 or XML), its\n"
                                "four properties (line breaks shown as \"|\"), the number of games, how many pictures are\n"
                                "stored in the file and how many are linked files, and the file size in bytes. A damaged\n"
                                "file prints a warning on standard error and the figures of the games that could be read.\n"
                                "Exit status 1 when FILE cannot be read or is damaged."),
                 {}},
                run);
