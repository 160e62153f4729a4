// velmaris-cli export: writes a catalog in one of the six export formats.

#include "cli/catalogio.h"
#include "cli/command.h"

#include "catalog/appinfo.h"
#include "catalog/fields.h"
#include "exporting/exportjob.h"
#include "exporting/htmltemplate.h"
#include "settings/datafolder.h"

#include <QFileInfo>
#include <QTextStream>

namespace {

using namespace vgc;
using vgc::cli::ArgReader;
using vgc::cli::intOption;

const char kUsage[] = R"(Usage: velmaris-cli export FORMAT CATALOG OUT [options]

Writes the games of CATALOG (.qvr or .xml) to OUT. FORMAT is one of html, csv, sql,
pictures, xml, qvr. The catalog file is not changed; the sort applies to the export only.
For pictures, OUT names the target folder and file name stem ("out/cover" gives
out/cover12.jpg with the default naming).

Common options:
  --games all|checked          games to include (default all)
  --sort ORDER                 number (default), original, translated, formatted, or a
                               comma-separated list of field names
  --fields NAME,...            csv and sql columns, in order (display or attribute names;
                               default every field)
  --linebreaks TEXT            replacement of line breaks inside values
                               (defaults: html "<br />", csv " ", sql "\n")
  --no-copy-pictures           do not put pictures beside the export (html, csv, sql, xml)
  --only-new-pictures          keep picture files that already exist
  --name-style 0|1|2           individual page and picture names: export name + number (0),
                               catalog name + number (1), original title (2)
  --zeroes                     pad numbers in those names with zeroes
csv:
  --delimiter D                field delimiter, "[tab]" for a tab (default ",")
  --quote Q                    text quote, empty for none (default ")
  --titles                     first line holds the column titles
sql:
  --table NAME                 table name, letters, digits and "_" (default games)
  --update                     "update" statements keyed by number instead of "insert"
  --no-drop, --no-create       leave out "drop table" / "create table"
  --date-format PATTERN        date pattern (default yyyy'-'mm'-'dd; empty: short date)
html:
  --template FILE              full-list template (default Templates/template.html)
  --individual FILE            individual-page template (default none)
  --only full|individual       use only one of the two templates
xml:
  --picture-names original|number|title   names of the exported pictures (default original)
  --prefix                     the export's name as prefix of picture names
pictures:
  --picture-names append|number|title     OUT + number (default), number, formatted title)";

struct Parsed
{
    ExportFormat format = ExportFormat::Html;
    QString catalog;
    QString out;
    ExportOptions options;
    QString templateFile;
    QString individualFile;
    QString only;
    bool fieldsGiven = false;
    QString linebreaks;
    bool linebreaksGiven = false;
};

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
    int f = FieldIdOfName(name);
    if (f < 0)
        f = FieldIdOfAttribute(name);
    return f < 0 ? QString() : FieldNames()[f];
}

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

bool parseArgs(const QStringList &args, Parsed &p, QString &error)
{
    ExportOptions &o = p.options;
    o.templatesFolder = ProgramFolder() + QStringLiteral("Templates");
    static const QStringList takesValue = {
        QStringLiteral("--games"),     QStringLiteral("--sort"),       QStringLiteral("--fields"),
        QStringLiteral("--delimiter"), QStringLiteral("--quote"),      QStringLiteral("--linebreaks"),
        QStringLiteral("--table"),     QStringLiteral("--date-format"), QStringLiteral("--template"),
        QStringLiteral("--individual"), QStringLiteral("--only"),      QStringLiteral("--name-style"),
        QStringLiteral("--picture-names")};
    ArgReader reader(args, takesValue);
    QString a, value;
    while (reader.next(a, value, error)) {
        if (a == QLatin1String("--games")) {
            if (value == QLatin1String("all"))
                o.gameState = StateAll;
            else if (value == QLatin1String("checked"))
                o.gameState = StateChecked;
            else {
                error = QStringLiteral("--games takes all or checked");
                return false;
            }
        } else if (a == QLatin1String("--sort")) {
            static const char *const orders[] = {"number", "original", "translated", "formatted"};
            o.sortOrder = -1;
            for (int k = 0; k < 4; ++k)
                if (value == QLatin1String(orders[k]))
                    o.sortOrder = k;
            if (o.sortOrder < 0) {
                o.sortOrder = SortAdvanced;
                if (!fieldList(value, o.sortFields, error))
                    return false;
            }
        } else if (a == QLatin1String("--fields")) {
            QStringList names;
            if (!fieldList(value, names, error))
                return false;
            o.csvFields = o.sqlFields = names;
            p.fieldsGiven = true;
        } else if (a == QLatin1String("--delimiter")) {
            o.csvDelimiter = value;
        } else if (a == QLatin1String("--quote")) {
            o.csvBloc = value;
        } else if (a == QLatin1String("--titles")) {
            o.csvColumnTitles = true;
        } else if (a == QLatin1String("--linebreaks")) {
            p.linebreaks = value;
            p.linebreaksGiven = true;
        } else if (a == QLatin1String("--table")) {
            o.sqlTableName = value;
        } else if (a == QLatin1String("--update")) {
            o.sqlUpdate = true;
        } else if (a == QLatin1String("--no-drop")) {
            o.sqlDrop = false;
        } else if (a == QLatin1String("--no-create")) {
            o.sqlCreate = false;
        } else if (a == QLatin1String("--date-format")) {
            o.sqlDate = value;
        } else if (a == QLatin1String("--template")) {
            p.templateFile = value;
        } else if (a == QLatin1String("--individual")) {
            p.individualFile = value;
        } else if (a == QLatin1String("--only")) {
            if (value != QLatin1String("full") && value != QLatin1String("individual")) {
                error = QStringLiteral("--only takes full or individual");
                return false;
            }
            p.only = value;
        } else if (a == QLatin1String("--no-copy-pictures")) {
            o.copyPictures = false;
        } else if (a == QLatin1String("--only-new-pictures")) {
            o.copyPicturesNew = true;
        } else if (a == QLatin1String("--name-style")) {
            if (!intOption(a, value, 2, o.expFileStyle, error))
                return false;
        } else if (a == QLatin1String("--zeroes")) {
            o.addZeroes = true;
        } else if (a == QLatin1String("--picture-names")) {
            const QStringList xml = {QStringLiteral("original"), QStringLiteral("number"), QStringLiteral("title")};
            const QStringList pictures = {QStringLiteral("append"), QStringLiteral("number"), QStringLiteral("title")};
            const qsizetype x = xml.indexOf(value), y = pictures.indexOf(value);
            if (x < 0 && y < 0) {
                error = QStringLiteral("--picture-names takes original, append, number or title");
                return false;
            }
            o.xmlPicNamOriginal = x == 0;
            o.xmlPicNamNum = x == 1;
            o.xmlPicNamTitle = x == 2;
            o.imgFileName = y < 0 ? 0 : int(y);
        } else if (a == QLatin1String("--prefix")) {
            o.xmlPicNamPrefix = true;
        } else {
            error = QStringLiteral("unknown option %1").arg(a);
            return false;
        }
    }
    if (!error.isEmpty())
        return false;
    const QStringList &positional = reader.positional();
    if (positional.size() != 3) {
        error = QStringLiteral("expected FORMAT CATALOG OUT");
        return false;
    }
    if (!parseFormat(positional[0], p.format)) {
        error = QStringLiteral("unknown format \"%1\"").arg(positional[0]);
        return false;
    }
    p.catalog = positional[1];
    p.out = positional[2];
    if (!p.fieldsGiven)
        o.csvFields = o.sqlFields = FieldNames();
    if (p.linebreaksGiven)
        o.lineBreak = o.csvLinebreaks = o.sqlLinebreaks = p.linebreaks;
    return true;
}

bool loadTemplates(Parsed &p, QTextStream &err)
{
    ExportOptions &o = p.options;
    const QString full = p.templateFile.isEmpty() ? DataFilePath(QStringLiteral("Templates/template.html")) : p.templateFile;
    const struct
    {
        QString file;
        QString *text;
    } templates[] = {{full, &o.fullTemplate}, {p.individualFile, &o.individualTemplate}};
    for (const auto &t : templates) {
        if (t.file.isEmpty())
            continue;
        QString error;
        if (!LoadTemplateFile(t.file, *t.text, &error)) {
            err << QStringLiteral("velmaris-cli export: Unable to load file \"%1\": %2").arg(t.file, error) << Qt::endl;
            return false;
        }
    }
    if (!p.only.isEmpty()) {
        o.exportBoth = false;
        o.displayed = p.only == QLatin1String("individual") ? HtmlTemplateKind::Individual : HtmlTemplateKind::Full;
    }
    return true;
}

int runExport(const QStringList &args, QTextStream &out, QTextStream &err)
{
    Parsed p;
    QString error;
    if (!parseArgs(args, p, error))
        return cli::usageError(err, "export", error);
    if (p.format == ExportFormat::Sql && SqlTableName(p.options.sqlTableName, &error).isEmpty())
        return cli::usageError(err, "export", error);
    if (p.format == ExportFormat::Html && p.only == QLatin1String("individual") && p.individualFile.isEmpty())
        return cli::usageError(err, "export", QStringLiteral("--only individual needs --individual FILE"));
    if (p.format == ExportFormat::Html && !loadTemplates(p, err))
        return 1;

    GameList list;
    if (!cli::loadCatalog(list, p.catalog, err))
        return 1;

    ExportJob job(list, QFileInfo(p.catalog).absoluteFilePath(), p.options);
    if (!job.Run(p.format, p.out)) {
        err << "velmaris-cli export: " << job.errorString() << Qt::endl;
        return 1;
    }
    out << QStringLiteral("Exported %1 of %2 games to %3")
               .arg(list.CountInState(p.options.gameState))
               .arg(list.Count())
               .arg(p.out)
        << Qt::endl;
    return 0;
}

} // namespace

VGC_CLI_COMMAND("export", "export a catalog as html, csv, sql, pictures, xml or qvr", kUsage, runExport);
