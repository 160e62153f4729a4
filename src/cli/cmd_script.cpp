// velmaris-cli script list: the installed scripts with their header data and the user's choices.

#include "catalog/appinfo.h"
#include "catalog/fields.h"
#include "cli/catalogio.h"
#include "cli/command.h"
#include "scripting/scriptinfo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

using namespace vgc;

namespace {

// Builds one JSON object per script: each option with its current and default value and its
// allowed values, the excluded fields as attribute names, and the statics as a key/value object.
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
    // Walking the field numbers instead of the set gives the names in field order, whatever order
    // the set holds them in.
    for (int f = 0; f < FieldCount; ++f)
        if (s.Fields.Excluded.contains(f))
            excluded.append(AttributeName(f));
    QJsonObject statics;
    for (const QString &entry : s.Statics) {
        // Each entry is split at its first '=', so "url=a=b" gives key "url" and value "a=b"; a
        // repeated key keeps its last value.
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

// Takes no arguments; the script list is built from the scripts folder and cache, the cache is
// written back, and then the scripts are printed as JSON or one line each.
int listScripts(cli::Invocation &cmd)
{
    QTextStream &out = cmd.out;
    if (!cmd.expectArguments(0, 0))
        return cli::UsageExit;
    const QString folder = cmd.value("scripts"), cache = cmd.value("cache");
    const bool json = cmd.isSet("json");
    ScriptList list(folder, cache);
    // A cache that cannot be written only warns: the list is still printed and the exit status
    // stays 0.
    if (!list.Flush())
        cmd.warning(QStringLiteral("could not write \"%1\"").arg(list.Ini().fileName()));
    if (json) {
        QJsonArray all;
        for (const auto &s : list.Scripts())
            all.append(scriptJson(*s));
        // With --json the plain listing below is skipped.
        out << QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Indented));
        return 0;
    }
    // One tab-separated line per script, such as "a.ifs<TAB>Title<TAB>English<TAB>1.2<TAB>(old
    // format)"; the two flags appear only when they apply.
    for (const auto &s : list.Scripts())
        out << s->FileName << '\t' << s->Title << '\t' << s->Language << '\t' << s->Version << (s->GetInfo ? "" : "\t(no get-info)")
            << (s->OldFormat ? "\t(old format)" : "") << '\n';
    return 0;
}

} // namespace

// Registered without a usage string, since the command takes no positional arguments.
VGC_CLI_COMMAND({QStringLiteral("script list"),
                 QStringLiteral("list the installed scripts"),
                 QString(),
                 QStringLiteral("Lists the scripts (*.ifs) of the scripts folder with their header data and the user's\n"
                                "choices kept in the script cache; the cache is refreshed and written back."),
                 {cli::scriptsOption(), cli::cacheOption(), cli::jsonOption(QStringLiteral("one object per script, with its options and choices"))}},
                listScripts);
