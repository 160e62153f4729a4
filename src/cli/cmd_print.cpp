// velmaris-cli print: a report template over a catalog, straight to PDF.

#include "cli/catalogio.h"
#include "cli/command.h"

#include "catalog/appinfo.h"
#include "catalog/fields.h"
#include "report/gamereport.h"
#include "report/reportengine.h"
#include "report/reporttemplate.h"
#include "settings/datafolder.h"

#include <QFileInfo>
#include <QGuiApplication>

namespace {

using namespace vgc;

const char kUsage[] = R"(Usage: velmaris-cli print TEMPLATE CATALOG OUT.pdf [options]

Lays out the games of CATALOG (.qvr or .xml) with the report template TEMPLATE (.vgr) and writes
the pages to OUT.pdf. TEMPLATE is a file, or the name of a template in the program's Templates
folder ("Game list"). Needs no display. The catalog file is not changed.
  --games all|checked|unchecked   games to include (default all)
  --sort ORDER                    number (default), original, translated, formatted, or a
                                  comma-separated list of field names
A template with groups keeps each group together, in the sort order inside the group.)";

QString templatePath(const QString &name)
{
    if (QFileInfo::exists(name))
        return name;
    const QString withExtension = DataFilePath(QStringLiteral("Templates/") + name + QStringLiteral(".vgr"));
    return QFileInfo::exists(withExtension) ? withExtension : DataFilePath(QStringLiteral("Templates/") + name);
}

// Sort fields by display or attribute name, as their current display names.
bool sortFields(const QString &value, QStringList &names, QString &error)
{
    for (const QString &part : value.split(u',', Qt::SkipEmptyParts)) {
        int f = FieldIdOfName(part.trimmed());
        if (f < 0)
            f = FieldIdOfAttribute(part.trimmed());
        if (f < 0) {
            error = QStringLiteral("unknown field \"%1\"").arg(part.trimmed());
            return false;
        }
        names << FieldNames()[f];
    }
    if (names.isEmpty())
        error = QStringLiteral("--sort needs a field");
    return error.isEmpty();
}

int run(const QStringList &args, QTextStream &out, QTextStream &err)
{
    cli::ArgReader reader(args, {QStringLiteral("--games"), QStringLiteral("--sort")});
    QString a, value, error;
    QString games = QStringLiteral("all");
    int order = 0;
    QStringList fields;
    while (reader.next(a, value, error)) {
        if (a == QLatin1String("--games")) {
            games = value;
            if (games != QLatin1String("all") && games != QLatin1String("checked") && games != QLatin1String("unchecked"))
                error = QStringLiteral("--games takes all, checked or unchecked");
        } else if (a == QLatin1String("--sort")) {
            static const char *const orders[] = {"number", "original", "translated", "formatted"};
            order = 4;
            for (int k = 0; k < 4; ++k)
                if (value == QLatin1String(orders[k]))
                    order = k;
            if (order == 4)
                sortFields(value, fields, error);
        } else {
            error = QStringLiteral("unknown option %1").arg(a);
        }
        if (!error.isEmpty())
            break;
    }
    if (error.isEmpty() && reader.positional().size() != 3)
        error = QStringLiteral("print needs TEMPLATE, CATALOG and OUT.pdf");
    if (!error.isEmpty()) {
        err << "velmaris-cli print: " << error << Qt::endl;
        return 2;
    }
    const QString templateFile = templatePath(reader.positional()[0]);
    const QString catalogFile = reader.positional()[1];
    const QString outFile = reader.positional()[2];

    ReportTemplate report;
    if (!ReadReportTemplate(templateFile, report, error)) {
        err << "velmaris-cli: unable to load template \"" << templateFile << "\": " << error << Qt::endl;
        return 1;
    }
    GameList catalog;
    if (!cli::loadCatalog(catalog, catalogFile, err))
        return 1;

    GameReportSource source(QFileInfo(catalogFile).absolutePath());
    GameList &list = source.PrintList();
    for (const GamePtr &g : catalog)
        if (games == QLatin1String("all") || g->checked() == (games == QLatin1String("checked")))
            list.Add(g);
    SortPrintList(list, order, fields);
    GroupPrintList(list, report.groupFields());

    const QString caption = QFileInfo(templateFile).completeBaseName();
    if (!WriteReportPdf(report, source, outFile, error, PrintJobTitle(catalogFile, caption))) {
        err << "velmaris-cli: " << error << Qt::endl;
        return 1;
    }
    out << "Printed " << list.Count() << " games to " << outFile << Qt::endl;
    return 0;
}

// Laying out text needs fonts, which come with a GUI application; the offscreen platform keeps it
// free of a display.
std::unique_ptr<QCoreApplication> makeApplication(int &argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
}

} // namespace

VGC_CLI_COMMAND("print", "lay out a catalog with a report template into a PDF", kUsage, run, &makeApplication);
