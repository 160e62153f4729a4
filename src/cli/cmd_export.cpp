// velmaris-cli export: writes a catalog in one of the six export formats.

#include "cli/catalogio.h"
#include "cli/command.h"

#include "catalog/appinfo.h"
#include "catalog/fields.h"
#include "catalog/gamechoice.h"
#include "exporting/exportjob.h"
#include "exporting/htmltemplate.h"
#include "settings/datafolder.h"

#include <QFileInfo>
#include <QTextStream>

namespace {

using namespace vgc;

// Everything parseArgs takes from the command line; loadTemplates then fills the template texts
// into `options`, which ExportJob receives.
struct Parsed
{
    // Replaced by the first positional argument; the default only stands before parsing.
    ExportFormat format = ExportFormat::Html;
    QString catalog;
    QString out;
    ExportOptions options;
    QString templateFile;
    QString individualFile;
    // Empty, "full" or "individual"; parseArgs rejects any other value.
    QString only;
    // Which games to export; runExport turns it into the game state that the job reads from
    // options.gameState.
    GameChoice games;
};

// Case-insensitive match against the table, whose index becomes the ExportFormat value: "CSV"
// gives index 1. The loop runs to ExportFormatCount, so the table needs one name per format in
// enum order.
bool parseFormat(const QString &name, ExportFormat &format)
{
    static const char *const names[] = {"html", "csv", "sql", "pictures", "xml", "qvr"};
    for (int i = 0; i < ExportFormatCount; ++i) {
        if (name.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0) {
            format = ExportFormat(i);
            return true;
        }
    }
    return false;
}

// A field by display name (any letter case) or attribute name; its current display name.
QString fieldName(const QString &name)
{
    // Display name first, attribute name as the fallback; a negative id means no such field and
    // yields an empty string.
    int f = FieldIdOfName(name);
    if (f < 0)
        f = FieldIdOfAttribute(name);
    // Gives the display name even when the attribute name matched, so a --fields list always ends
    // up in display names.
    return f < 0 ? QString() : FieldNames()[f];
}

// Splits on commas, skipping empty parts, so "title,,platform" names two fields. Order and repeats
// are kept as given. The first unknown name sets `error` and returns false; an empty value gives
// an empty list and true.
bool fieldList(const QString &value, QStringList &names, QString &error)
{
    names.clear();
    for (const QString &part : value.split(u',', Qt::SkipEmptyParts)) {
        const QString name = fieldName(part.trimmed());
        if (name.isEmpty()) {
            error = QStringLiteral("unknown field \"%1\"").arg(part.trimmed());
            return false;
        }
        names << name;
    }
    return true;
}

// The command line into `p`; false after a usage error.
bool parseArgs(cli::Invocation &cmd, Parsed &p)
{
    ExportOptions &o = p.options;
    o.templatesFolder = ProgramFolder() + QStringLiteral("Templates");
    // FORMAT, CATALOG and OUT, no more and no fewer.
    if (!cmd.expectArguments(3, 3))
        return false;
    const QStringList positional = cmd.arguments();
    if (!parseFormat(positional[0], p.format)) {
        cmd.usageError(QStringLiteral("unknown format \"%1\"").arg(positional[0]));
        return false;
    }
    p.catalog = positional[1];
    p.out = positional[2];
    GameChoice games;
    SortChoice sort;
    // cmd.games and cmd.sort print their own usage errors; false stops parsing.
    if (!cmd.games(games) || !cmd.sort(sort))
        return false;
    p.games = games;
    o.sortOrder = sort.order;
    o.sortFields = sort.fields;
    QString error;
    if (cmd.isSet("fields")) {
        QStringList names;
        if (!fieldList(cmd.value("fields"), names, error)) {
            cmd.usageError(error);
            return false;
        }
        // One list serves both csv and sql. Without --fields every field is written, in FieldNames
        // order.
        o.csvFields = o.sqlFields = names;
    } else {
        o.csvFields = o.sqlFields = FieldNames();
    }
    if (cmd.isSet("delimiter"))
        o.csvDelimiter = cmd.value("delimiter");
    if (cmd.isSet("quote"))
        o.csvBloc = cmd.value("quote");
    // Flags combine with the ExportOptions defaults: `||` lets a flag such as --titles only switch
    // a value on, and the `&& !` lines below let a no- flag only switch one off.
    o.csvColumnTitles = o.csvColumnTitles || cmd.isSet("titles");
    if (cmd.isSet("linebreaks"))
        o.lineBreak = o.csvLinebreaks = o.sqlLinebreaks = cmd.value("linebreaks");
    if (cmd.isSet("table"))
        o.sqlTableName = cmd.value("table");
    o.sqlUpdate = o.sqlUpdate || cmd.isSet("update");
    o.sqlDrop = o.sqlDrop && !cmd.isSet("no-drop");
    o.sqlCreate = o.sqlCreate && !cmd.isSet("no-create");
    if (cmd.isSet("date-format"))
        o.sqlDate = cmd.value("date-format");
    p.templateFile = cmd.value("template");
    p.individualFile = cmd.value("individual");
    p.only = cmd.value("only");
    // Only the value is checked here; whether --individual is also given is checked in runExport,
    // where the format is known.
    if (!p.only.isEmpty() && p.only != QLatin1String("full") && p.only != QLatin1String("individual")) {
        cmd.usageError(QStringLiteral("--only takes full or individual"));
        return false;
    }
    o.copyPictures = o.copyPictures && !cmd.isSet("no-copy-pictures");
    o.copyPicturesNew = o.copyPicturesNew || cmd.isSet("only-new-pictures");
    // Whole number up to 2 into expFileStyle; false after intOption's own usage error.
    if (!cli::intOption(cmd, "name-style", 2, o.expFileStyle))
        return false;
    o.addZeroes = o.addZeroes || cmd.isSet("zeroes");
    if (cmd.isSet("picture-names")) {
        const QString value = cmd.value("picture-names");
        const QStringList xml = {QStringLiteral("original"), QStringLiteral("number"), QStringLiteral("title")};
        const QStringList pictures = {QStringLiteral("append"), QStringLiteral("number"), QStringLiteral("title")};
        // One value serves two formats: xml takes original, number or title, and pictures takes
        // append, number or title. "number" and "title" sit at indexes 1 and 2 in both lists, so
        // they set both formats. "original" sets only xmlPicNamOriginal and leaves imgFileName at
        // 0. "append" clears all three xml flags and sets imgFileName to 0.
        const qsizetype x = xml.indexOf(value), y = pictures.indexOf(value);
        if (x < 0 && y < 0) {
            cmd.usageError(QStringLiteral("--picture-names takes original, append, number or title"));
            return false;
        }
        o.xmlPicNamOriginal = x == 0;
        o.xmlPicNamNum = x == 1;
        o.xmlPicNamTitle = x == 2;
        // A value missing from the pictures list (y is -1) maps to 0, the append naming.
        o.imgFileName = y < 0 ? 0 : int(y);
    }
    o.xmlPicNamPrefix = o.xmlPicNamPrefix || cmd.isSet("prefix");
    return true;
}

// The full template defaults to Templates/template.html in the data folder; the individual
// template is read only when --individual names a file. The first file that fails to load ends the
// export with its error.
bool loadTemplates(Parsed &p, cli::Invocation &cmd)
{
    ExportOptions &o = p.options;
    const QString full = p.templateFile.isEmpty() ? DataFilePath(QStringLiteral("Templates/template.html")) : p.templateFile;
    const struct
    {
        QString file;
        // Points into `o`, so the loop writes each loaded text straight into the export options.
        QString *text;
    } templates[] = {{full, &o.fullTemplate}, {p.individualFile, &o.individualTemplate}};
    for (const auto &t : templates) {
        if (t.file.isEmpty())
            continue;
        QString error;
        if (!LoadTemplateFile(t.file, *t.text, &error)) {
            cmd.failure(QStringLiteral("Unable to load file \"%1\": %2").arg(t.file, error));
            return false;
        }
    }
    // --only turns off exporting both kinds and picks which one is written; without it exportBoth
    // keeps its default.
    if (!p.only.isEmpty()) {
        o.exportBoth = false;
        o.displayed = p.only == QLatin1String("individual") ? HtmlTemplateKind::Individual : HtmlTemplateKind::Full;
    }
    return true;
}

// Parses, checks the format-specific requirements that need no catalog, loads the templates, then
// reads the catalog and runs the job. A failure at any step stops the run before anything is
// written, and the catalog file itself is never saved.
int runExport(cli::Invocation &cmd)
{
    Parsed p;
    QString error;
    if (!parseArgs(cmd, p))
        return cli::UsageExit;
    // SqlTableName returns an empty name and sets `error` when --table cannot be used; this is
    // checked before the catalog is read.
    if (p.format == ExportFormat::Sql && SqlTableName(p.options.sqlTableName, &error).isEmpty())
        return cmd.usageError(error);
    // Individual pages only need an individual template, and the default covers only the full one.
    if (p.format == ExportFormat::Html && p.only == QLatin1String("individual") && p.individualFile.isEmpty())
        return cmd.usageError(QStringLiteral("--only individual needs --individual FILE"));
    if (p.format == ExportFormat::Html && !loadTemplates(p, cmd))
        return 1;

    GameList list;
    // The overload with its own document: export neither locks nor saves the catalog.
    if (!cli::loadCatalog(list, p.catalog, cmd))
        return 1;
    // The returned state marks the chosen games; it goes to the job and is also used to count them
    // for the message.
    p.options.gameState = MarkChosenGames(list, p.games);

    ExportJob job(list, QFileInfo(p.catalog).absoluteFilePath(), p.options);
    if (!job.Run(p.format, p.out))
        return cmd.failure(job.errorString());
    // For example, "Exported 3 of 10 games to out.html" when three of ten games carry the chosen
    // state.
    cmd.out << QStringLiteral("Exported %1 of %2 games to %3")
                   .arg(list.CountInState(p.options.gameState))
                   .arg(list.Count())
                   .arg(p.out)
            << Qt::endl;
    return 0;
}

} // namespace

// The picture-names choices list the values of both formats; parseArgs works out which value
// applies to which format.
VGC_CLI_COMMAND(
    {QStringLiteral("export"),
     QStringLiteral("export a catalog as html, csv, sql, pictures, xml or qvr"),
     QStringLiteral("FORMAT CATALOG OUT"),
     QStringLiteral("Writes the games of CATALOG (.qvr or .xml) to OUT. FORMAT is one of html, csv, sql,\n"
                    "pictures, xml, qvr. The catalog file is not changed; the sort applies to the export only.\n"
                    "For pictures, OUT names the target folder and file name stem (\"out/cover\" gives\n"
                    "out/cover12.jpg with the default naming)."),
    {
     cli::gamesOption(),
     cli::sortOption(),
     {{QStringLiteral("fields")}, QStringLiteral("NAMES"), QStringLiteral("csv and sql columns, in order (display or attribute names; default every field)"), {}},
     {{QStringLiteral("linebreaks")}, QStringLiteral("TEXT"), QStringLiteral("replacement of line breaks inside values\n(defaults: html \"<br />\", csv \" \", sql \"\\n\")"), {}},
     {{QStringLiteral("no-copy-pictures")}, {}, QStringLiteral("do not put pictures beside the export (html, csv, sql, xml)"), {}},
     {{QStringLiteral("only-new-pictures")}, {}, QStringLiteral("keep picture files that already exist"), {}},
     {{QStringLiteral("name-style")}, QStringLiteral("0|1|2"), QStringLiteral("individual page and picture names: export name + number (0),\ncatalog name + number (1), original title (2)"), {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}},
     {{QStringLiteral("zeroes")}, {}, QStringLiteral("pad numbers in those names with zeroes"), {}},
     {{QStringLiteral("delimiter")}, QStringLiteral("D"), QStringLiteral("csv: field delimiter, \"[tab]\" for a tab (default \",\")"), {}},
     {{QStringLiteral("quote")}, QStringLiteral("Q"), QStringLiteral("csv: text quote, empty for none (default \")"), {}},
     {{QStringLiteral("titles")}, {}, QStringLiteral("csv: first line holds the column titles"), {}},
     {{QStringLiteral("table")}, QStringLiteral("NAME"), QStringLiteral("sql: table name, letters, digits and \"_\" (default games)"), {}},
     {{QStringLiteral("update")}, {}, QStringLiteral("sql: \"update\" statements keyed by number instead of \"insert\""), {}},
     {{QStringLiteral("no-drop")}, {}, QStringLiteral("sql: leave out \"drop table\""), {}},
     {{QStringLiteral("no-create")}, {}, QStringLiteral("sql: leave out \"create table\""), {}},
     {{QStringLiteral("date-format")}, QStringLiteral("PATTERN"), QStringLiteral("sql: date pattern (default yyyy'-'mm'-'dd; empty: short date)"), {}},
     {{QStringLiteral("template")}, QStringLiteral("FILE"), QStringLiteral("html: full-list template (default Templates/template.html)"), {}},
     {{QStringLiteral("individual")}, QStringLiteral("FILE"), QStringLiteral("html: individual-page template (default none)"), {}},
     {{QStringLiteral("only")}, QStringLiteral("full|individual"), QStringLiteral("html: use only one of the two templates"), {QStringLiteral("full"), QStringLiteral("individual")}},
     {{QStringLiteral("picture-names")}, QStringLiteral("NAMING"), QStringLiteral("xml: original (default), number or title;\npictures: append (OUT + number, default), number or title"), {QStringLiteral("original"), QStringLiteral("append"), QStringLiteral("number"), QStringLiteral("title")}},
     {{QStringLiteral("prefix")}, {}, QStringLiteral("xml: the export's name as prefix of picture names"), {}},
    }},
    runExport);
