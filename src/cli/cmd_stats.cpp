// velmaris-cli stats: the totals and one category's counts of a catalog, and its chart.

#include "cli/catalogio.h"
#include "cli/command.h"

#include "browse/statistics.h"
#include "charts/statschart.h"

#include <QChart>
#include <QChartView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using namespace vgc;

const char kUsage[] = R"(Usage: velmaris-cli stats CATALOG [--games all|checked|unchecked] [--category NAME]
                           [--empty-months] [--group-values] [--json] [--chart FILE.png|FILE.svg] [--bars]

Prints the number of games and of disks/media of CATALOG and, with --category, how the games
spread over that category. NAME is one of general, months, platforms, mediatypes, categories,
classifications, languages, years, ratings, borrowers, or its number 0 to 9. Months and years are
listed in time order, the others by descending count; empty values count as "< none >".
--empty-months lists months without additions too; --group-values counts years in 5-year groups.
--json prints the same as a JSON object. --chart draws the category's bar or pie chart into a PNG
(or BMP) file, or an SVG file by the extension; no display is needed. --bars draws bars also for
the categories shown as pies.
Exit status 1 when CATALOG cannot be read or the chart cannot be written, 2 for wrong arguments.)";

int run(const QStringList &args, QTextStream &out, QTextStream &err)
{
    cli::ArgReader reader(args, {QStringLiteral("--games"), QStringLiteral("--category"), QStringLiteral("--chart")});
    QString name, value, error;
    QString games = QStringLiteral("all");
    QString chart;
    int category = -1;
    bool json = false;
    StatsOptions options;
    ChartOptions co;
    while (reader.next(name, value, error)) {
        if (name == QLatin1String("--games")) {
            games = value;
            if (games != QLatin1String("all") && games != QLatin1String("checked") && games != QLatin1String("unchecked"))
                return cli::usageError(err, "stats", QStringLiteral("--games takes all, checked or unchecked"));
        } else if (name == QLatin1String("--category")) {
            category = StatsCategoryFromName(value);
            if (category < 0)
                return cli::usageError(err, "stats", QStringLiteral("unknown category \"%1\"").arg(value));
        } else if (name == QLatin1String("--chart")) {
            chart = value;
        } else if (name == QLatin1String("--json")) {
            json = true;
        } else if (name == QLatin1String("--empty-months")) {
            options.emptyMonths = true;
        } else if (name == QLatin1String("--bars")) {
            co.bars = true;
        } else if (name == QLatin1String("--group-values")) {
            options.groupValues = true;
        } else {
            return cli::usageError(err, "stats", QStringLiteral("unknown option %1").arg(name));
        }
    }
    if (!error.isEmpty())
        return cli::usageError(err, "stats", error);
    if (reader.positional().size() != 1)
        return cli::usageError(err, "stats", QStringLiteral("expects one CATALOG"));
    if (!chart.isEmpty() && category <= StatsGeneral)
        return cli::usageError(err, "stats", QStringLiteral("--chart needs a chart --category (1 to 9)"));

    const QString file = reader.positional().first();
    if (!chart.isEmpty() && !cli::outputAllowed("stats", chart, file, err))
        return 1;
    GameList list;
    if (!cli::loadCatalog(list, file, err))
        return 1;
    options.state = StateAll;
    if (games == QLatin1String("checked")) {
        options.state = StateChecked;
    } else if (games == QLatin1String("unchecked")) {
        // Unchecked is no list state of its own: the transient Selected flag carries it here.
        for (const GamePtr &g : list)
            g->setSelected(!g->checked());
        options.state = StateSelected;
    }

    const StatsTotals totals = ComputeTotals(list, options.state);
    std::vector<StatsValue> values;
    if (category > StatsGeneral)
        values = ComputeStats(list, category, options);

    if (json) {
        QJsonObject o{{QStringLiteral("catalog"), file},
                      {QStringLiteral("games"), games},
                      {QStringLiteral("totals"), QJsonObject{{QStringLiteral("games"), totals.games}, {QStringLiteral("disks"), double(totals.disks)}}}};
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
        out << "Total number of games:        " << totals.games << '\n';
        out << "Total number of disks/media:  " << totals.disks << '\n';
        if (category > StatsGeneral) {
            out << '\n' << StatsCategoryCaption(category) << ":\n";
            qsizetype width = 0;
            for (const StatsValue &v : values)
                width = std::max(width, v.caption.size());
            for (const StatsValue &v : values)
                out << "  " << v.caption.leftJustified(width) << "  " << QString::number(v.count).rightJustified(6) << '\n';
        }
    }

    if (!chart.isEmpty()) {
        QChartView view;
        view.setRenderHint(QPainter::Antialiasing);
        view.setChart(BuildStatsChart(category, values, StatsChartTitle(StatsCategoryCaption(category), file), co));
        view.resize(800, 600);
        QString failure;
        if (!SaveChartView(&view, chart, failure)) {
            err << "velmaris-cli stats: unable to write \"" << chart << "\": " << failure << Qt::endl;
            return 1;
        }
    }
    return 0;
}

} // namespace

VGC_CLI_COMMAND("stats", "count the games of a catalog by category, optionally drawing a chart", kUsage, run, &MakeChartApplication);
