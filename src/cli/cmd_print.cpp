// velmaris-cli print: a report template over a catalog, straight to PDF.

#include "cli/catalogio.h"
#include "cli/command.h"

#include "catalog/appinfo.h"
#include "catalog/gamechoice.h"
#include "report/gamereport.h"
#include "report/reportengine.h"
#include "report/reporttemplate.h"

#include <QFileInfo>
#include <QGuiApplication>

namespace {

using namespace vgc;

// Resolves TEMPLATE in three steps: an existing file path is used as given; otherwise the shipped
// and user templates are searched for a case-insensitive match on the template name or its file
// name, so "game list" finds "Game list"; otherwise the name is joined to the shipped folder.
QString templatePath(const QString &name)
{
    // A file that exists relative to the working directory wins over a template of the same name.
    if (QFileInfo::exists(name))
        return name;
    // The user's changed copy of a shipped template is the one the window prints too.
    for (const ReportTemplateFile &t : ListReportTemplates(ShippedReportFolder(), UserReportFolder()))
        if (t.name.compare(name, Qt::CaseInsensitive) == 0 || QFileInfo(t.path).fileName().compare(name, Qt::CaseInsensitive) == 0)
            return t.path;
    // This path may not exist; ReadReportTemplate in run then reports the failure with it.
    return ShippedReportFolder() + u'/' + name;
}

int run(cli::Invocation &cmd)
{
    GameChoice games;
    SortChoice sort;
    if (!cmd.expectArguments(3, 3) || !cmd.games(games) || !cmd.sort(sort))
        return cli::UsageExit;
    const QString templateFile = templatePath(cmd.arguments()[0]);
    const QString catalogFile = cmd.arguments()[1];
    const QString outFile = cmd.arguments()[2];
    // Checked before the template or catalog is read, so a refused OUT.pdf costs no loading.
    if (!cli::outputAllowed(outFile, catalogFile, cmd))
        return 1;

    ReportTemplate report;
    QString error;
    if (!ReadReportTemplate(templateFile, report, error))
        return cmd.failure(QStringLiteral("unable to load template \"%1\": %2").arg(templateFile, error));
    GameList catalog;
    if (!cli::loadCatalog(catalog, catalogFile, cmd))
        return 1;

    GameReportSource source(QFileInfo(catalogFile).absolutePath());
    GameList &list = source.PrintList();
    // Only chosen games go into the print list, sharing the catalog's GamePtr objects.
    for (const GamePtr &g : catalog)
        if (games.includes(*g))
            list.Add(g);
    // Sorting comes before grouping so that each group keeps the sort order inside it.
    SortGames(list, sort.order, sort.fields);
    GroupPrintList(list, report.groupFields());

    // completeBaseName drops only the last suffix: "My list.v2.vgr" gives "My list.v2".
    const QString caption = QFileInfo(templateFile).completeBaseName();
    if (!WriteReportPdf(report, source, outFile, error, PrintJobTitle(catalogFile, caption)))
        return cmd.failure(error);
    // The count is that of the filtered print list, not of the whole catalog.
    cmd.out << "Printed " << list.Count() << " games to " << outFile << Qt::endl;
    return 0;
}

// Laying out text needs fonts, which come with a GUI application; the offscreen platform keeps it
// free of a display.
std::unique_ptr<QCoreApplication> makeApplication(int &argc, char **argv)
{
    // A platform the user set is kept; the variable has to be set before the QGuiApplication is
    // built, because the platform is picked when it is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
}

} // namespace

VGC_CLI_COMMAND({QStringLiteral("print"),
                 QStringLiteral("lay out a catalog with a report template into a PDF"),
                 QStringLiteral("TEMPLATE CATALOG OUT.pdf"),
                 QStringLiteral("Lays out the games of CATALOG (.qvr or .xml) with the report template TEMPLATE (.vgr) and\n"
                                "writes the pages to OUT.pdf. TEMPLATE is a file, or the name of a template in the program's\n"
                                "Templates folder (\"Game list\"). Needs no display. The catalog file is not changed.\n"
                                "A template with groups keeps each group together, in the sort order inside the group."),
                 {cli::gamesOption(QStringLiteral("games to print")), cli::sortOption()}},
                run,
                &makeApplication);
