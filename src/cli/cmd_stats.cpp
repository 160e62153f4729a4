// velmaris-cli stats: the totals and one category's counts of a catalog, and its chart.

#include "cli/catalogio.h"
#include "cli/command.h"

#include "browse/statistics.h"
#include "catalog/gamechoice.h"
#include "charts/statschart.h"

#include <QChart>
#include <QChartView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using namespace vgc;

// Needs one CATALOG argument. The chosen games are marked once, and both the totals and the
// category counts are taken over that mark; text, JSON and chart all use the same values.
int run(cli::Invocation &cmd)
{
    QTextStream &out = cmd.out;
    GameChoice games;
    if (!cmd.expectArguments(1, 1) || !cmd.games(games))
        return cli::UsageExit;
    // -1 stands for no --category, which differs from the general category.
    int category = -1;
    if (cmd.isSet("category")) {
        // Anything StatsCategoryFromName does not know gives a negative value and a usage error.
        category = StatsCategoryFromName(cmd.value("category"));
        if (category < 0)
            return cmd.usageError(QStringLiteral("unknown category \"%1\"").arg(cmd.value("category")));
    }
    const QString chart = cmd.value("chart");
    const bool json = cmd.isSet("json");
    StatsOptions options;
    options.emptyMonths = cmd.isSet("empty-months");
    options.groupValues = cmd.isSet("group-values");
    ChartOptions co;
    co.bars = cmd.isSet("bars");
    // Both a missing category (-1) and the general category fail here, so a chart always has a
    // category with values.
    if (!chart.isEmpty() && category <= StatsGeneral)
        return cmd.usageError(QStringLiteral("--chart needs a chart --category (1 to 9)"));

    const QString file = cmd.arguments().first();
    // Checked before the catalog is loaded, and only when a chart is asked for.
    if (!chart.isEmpty() && !cli::outputAllowed(chart, file, cmd))
        return 1;
    GameList list;
    if (!cli::loadCatalog(list, file, cmd))
        return 1;
    // The returned state is what both ComputeTotals and ComputeStats read.
    options.state = MarkChosenGames(list, games);

    const StatsTotals totals = ComputeTotals(list, options.state);
    std::vector<StatsValue> values;
    // The values stay empty for the general category and without --category.
    if (category > StatsGeneral)
        values = ComputeStats(list, category, options);

    if (json) {
        QJsonObject o{{QStringLiteral("catalog"), file},
                      {QStringLiteral("games"), games.text},
                      {QStringLiteral("totals"), QJsonObject{{QStringLiteral("games"), totals.games}, {QStringLiteral("disks"), double(totals.disks)}}}};
        // The category object is added for the general category too, with an empty values array,
        // though the text output prints no category section for it.
        if (category >= 0) {
            QJsonArray items;
            for (const StatsValue &v : values)
                items.append(QJsonObject{{QStringLiteral("caption"), v.caption}, {QStringLiteral("count"), v.count}});
            o.insert(QStringLiteral("category"), QJsonObject{{QStringLiteral("name"), StatsCategoryName(category)},
                                                             {QStringLiteral("caption"), StatsCategoryCaption(category)},
                                                             {QStringLiteral("values"), items}});
        }
        out << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented));
    } else {
        // The labels are padded so both totals line up in one column.
        out << "Total number of games:        " << totals.games << '\n';
        out << "Total number of disks/media:  " << totals.disks << '\n';
        if (category > StatsGeneral) {
            out << '\n' << StatsCategoryCaption(category) << ":\n";
            // Captions are padded to the longest one and counts right-justified in six columns:
            // with "PC" and "Switch" the width is 6, so "PC" becomes "PC    " and a count of 3
            // becomes "     3".
            qsizetype width = 0;
            for (const StatsValue &v : values)
                width = std::max(width, v.caption.size());
            for (const StatsValue &v : values)
                out << "  " << v.caption.leftJustified(width) << "  " << QString::number(v.count).rightJustified(6) << '\n';
        }
    }

    if (!chart.isEmpty()) {
        // The view is only laid out, sized to 800 by 600, and handed to SaveChartView.
        QChartView view;
        view.setRenderHint(QPainter::Antialiasing);
        // The chart uses the same values printed above, titled from the category caption and the
        // catalog file.
        view.setChart(BuildStatsChart(category, values, StatsChartTitle(StatsCategoryCaption(category), file), co));
        view.resize(800, 600);
        QString failure;
        if (!SaveChartView(&view, chart, failure))
            return cmd.failure(QStringLiteral("unable to write \"%1\": %2").arg(chart, failure));
    }
    return 0;
}

} // namespace

// Registered with MakeChartApplication as the application factory for this command.
VGC_CLI_COMMAND(
    {QStringLiteral("stats"),
     QStringLiteral("count the games of a catalog by category, optionally drawing a chart"),
     QStringLiteral("CATALOG"),
     QStringLiteral("Prints the number of games and of disks/media of CATALOG and, with --category, how the games\n"
                    "spread over that category. Months and years are listed in time order, the others by\n"
                    "descending count; empty values count as \"< none >\". No display is needed for a chart.\n"
                    "Exit status 1 when CATALOG cannot be read or the chart cannot be written, 2 for wrong\n"
                    "arguments."),
     {cli::gamesOption(QStringLiteral("games to count")),
      {{QStringLiteral("category")},
       QStringLiteral("NAME"),
       QStringLiteral("general, months, platforms, mediatypes, categories, classifications,\n"
                      "languages, years, ratings, borrowers, or its number 0 to 9"),
       {QStringLiteral("general"), QStringLiteral("months"), QStringLiteral("platforms"), QStringLiteral("mediatypes"),
        QStringLiteral("categories"), QStringLiteral("classifications"), QStringLiteral("languages"), QStringLiteral("years"),
        QStringLiteral("ratings"), QStringLiteral("borrowers")}},
      {{QStringLiteral("empty-months")}, {}, QStringLiteral("list months without additions too"), {}},
      {{QStringLiteral("group-values")}, {}, QStringLiteral("count years in 5-year groups"), {}},
      cli::jsonOption(QStringLiteral("print the same as a JSON object")),
      {{QStringLiteral("chart")},
       QStringLiteral("FILE"),
       QStringLiteral("draw the category's bar or pie chart into a PNG (or BMP) file, or an SVG\n"
                      "file by the extension"),
       {}},
      {{QStringLiteral("bars")}, {}, QStringLiteral("draw bars also for the categories shown as pies"), {}}}},
    run,
    &MakeChartApplication);
