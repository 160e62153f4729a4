// velmaris-cli script: the installed scripts, and running one over the games of a catalog.

#include "catalog/appinfo.h"
#include "catalog/fields.h"
#include "cli/catalogio.h"
#include "cli/command.h"
#include "cli/scriptrun.h"
#include "scripting/scriptinfo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

using namespace vgc;

namespace {

QJsonObject scriptJson(const ScriptInfo &s)
{
    QJsonArray options;
    for (const ScriptOption &o : s.Options) {
        QJsonArray values;
        for (const ScriptValue &v : o.Values)
            values.append(QJsonObject{{QStringLiteral("value"), v.Value}, {QStringLiteral("description"), v.Description}});
        options.append(QJsonObject{{QStringLiteral("name"), o.Name},
                                   {QStringLiteral("current"), o.CurrentValue},
                                   {QStringLiteral("default"), o.DefaultValue},
                                   {QStringLiteral("values"), values}});
    }
    QJsonArray excluded;
    for (int f = 0; f < FieldCount; ++f)
        if (s.Fields.Excluded.contains(f))
            excluded.append(AttributeName(f));
    QJsonObject statics;
    for (const QString &entry : s.Statics) {
        const qsizetype eq = entry.indexOf(u'=');
        statics.insert(entry.left(eq), entry.mid(eq + 1));
    }
    return QJsonObject{{QStringLiteral("file"), s.FileName},
                       {QStringLiteral("title"), s.Title},
                       {QStringLiteral("authors"), s.Authors},
                       {QStringLiteral("description"), s.Description},
                       {QStringLiteral("site"), s.Site},
                       {QStringLiteral("language"), s.Language},
                       {QStringLiteral("version"), s.Version},
                       {QStringLiteral("requires"), s.Requires},
                       {QStringLiteral("comments"), s.Comments},
                       {QStringLiteral("license"), s.License},
                       {QStringLiteral("licenseAccepted"), s.LicenseAccepted},
                       {QStringLiteral("getInfo"), s.GetInfo},
                       {QStringLiteral("oldFormat"), s.OldFormat},
                       {QStringLiteral("options"), options},
                       {QStringLiteral("excluded"), excluded},
                       {QStringLiteral("picture"), s.Fields.Picture},
                       {QStringLiteral("statics"), statics}};
}

int listScripts(const QStringList &args, QTextStream &out, QTextStream &err)
{
    cli::ArgReader reader(args, {QStringLiteral("--scripts"), QStringLiteral("--cache")});
    QString name, value, error, folder, cache;
    bool json = false;
    while (reader.next(name, value, error)) {
        if (name == QLatin1String("--scripts"))
            folder = value;
        else if (name == QLatin1String("--cache"))
            cache = value;
        else if (name == QLatin1String("--json"))
            json = true;
        else
            return cli::usageError(err, "script", QStringLiteral("unknown option %1").arg(name));
    }
    if (!error.isEmpty())
        return cli::usageError(err, "script", error);
    if (!reader.positional().isEmpty())
        return cli::usageError(err, "script", QStringLiteral("unexpected argument \"%1\"").arg(reader.positional().first()));

    ScriptList list(folder, cache);
    if (!list.Flush())
        err << "velmaris-cli: warning: could not write \"" << list.Ini().fileName() << "\"" << Qt::endl;
    if (json) {
        QJsonArray all;
        for (const auto &s : list.Scripts())
            all.append(scriptJson(*s));
        out << QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Indented));
        return 0;
    }
    for (const auto &s : list.Scripts())
        out << s->FileName << '\t' << s->Title << '\t' << s->Language << '\t' << s->Version << (s->GetInfo ? "" : "\t(no get-info)")
            << (s->OldFormat ? "\t(old format)" : "") << '\n';
    return 0;
}

} // namespace

VGC_CLI_COMMAND(
    "script", "List installed scripts, or run one over a catalog",
    "Usage: velmaris-cli script list [--scripts DIR] [--cache FILE] [--json]\n"
    "Lists the scripts (*.ifs) of DIR (default: the program's Scripts folder) with their header data\n"
    "and the user's choices kept in the script cache; the cache (FILE, default scripts.ini in the\n"
    "program folder) is refreshed and written back.\n\n"
    "Usage: velmaris-cli script run SCRIPT CATALOG [options]\n"
    "Runs SCRIPT (a file of the scripts folder, or a path) over games of CATALOG and saves the catalog\n"
    "(keeping the previous file as .bak) when a game changed.\n"
    "  --scripts DIR          scripts folder (default: the program's Scripts folder); units come from it\n"
    "  --cache FILE           script cache (default: scripts.ini in the program folder)\n"
    "  --games all|checked|unchecked|LIST   games to process (default all); LIST: numbers and ranges, 1,4,10-12\n"
    "  --option NAME=VALUE    set a script option (exact name), kept for the next run; repeatable\n"
    "  --exclude FIELD,...    fields the script may not change (attribute names; empty: none); kept\n"
    "  --no-picture, --picture  forbid or allow the script's picture; kept\n"
    "  --allow-clear          empty values clear fields\n"
    "  --dry-run              run and show, write nothing (files, catalog, cache, preferences)\n"
    "  --time-limit SECONDS   longest run of the script for one game (default: the preference, 5 minutes;\n"
    "                         0: none); a game past it ends the run with a script error\n"
    "  --force                run over a catalog that was damaged when read and save over it\n"
    "  --review               per game, show old and new values and ask save / skip / save all / abort\n"
    "  --yes                  ask nothing: pick lists take their first entry, Input keeps its value,\n"
    "                         confirmations answer Yes, a cancelled pick does not abort the batch,\n"
    "                         the licence is refused unless --accept-license\n"
    "  --accept-license       agree to the script's licence when it asks\n"
    "  --prefs FILE           preferences file (default: prefs.xml, else default.xml of the program folder)\n"
    "  --json                 one object per game: number, changed {field: [old, new]}, picture\n"
    "A script error prints \"Script error in \\\"MODULE\\\": TEXT at line N\", keeps the games already\n"
    "applied and exits with 1. Ctrl+C stops the run, also during a download: the catalog is not\n"
    "written and the exit code is 1.\n"
    "Scripts reach only files in the scripts folder, the folder that fetched pictures go to and the\n"
    "run's temporary folder (dirTemp); never the catalog, its .bak or the preferences.",
    [](const QStringList &args, QTextStream &out, QTextStream &err) -> int {
        if (args.isEmpty())
            return cli::usageError(err, "script", QStringLiteral("list or run expected"));
        if (args.first() == QLatin1String("list"))
            return listScripts(args.mid(1), out, err);
        if (args.first() == QLatin1String("run"))
            return cli::runScriptCommand(args.mid(1), out, err);
        return cli::usageError(err, "script", QStringLiteral("unknown sub-command \"%1\"").arg(args.first()));
    });
