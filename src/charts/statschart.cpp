#include "charts/statschart.h"

#include "catalog/fileutil.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHorizontalBarSeries>
#include <QImage>
#include <QImageWriter>
#include <QLegendMarker>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QBarSeries>
#include <QValueAxis>

#include <algorithm>

namespace vgc {

namespace {

// A valid upper bound for the value axis, with whole-number steps.
int axisTop(const std::vector<StatsValue> &values)
{
    int top = 0;
    for (const StatsValue &v : values)
        top = std::max(top, v.count);
    return std::max(1, top);
}

void buildBars(QChart *chart, const std::vector<StatsValue> &values, const QString &setName, const ChartOptions &o)
{
    QAbstractBarSeries *series = o.horizontal ? static_cast<QAbstractBarSeries *>(new QHorizontalBarSeries)
                                              : static_cast<QAbstractBarSeries *>(new QBarSeries);
    auto *set = new QBarSet(setName);
    set->setColor(ChartColour(0));
    QStringList captions;
    for (const StatsValue &v : values) {
        set->append(v.count);
        // Chart texts are drawn as rich text: "< none >" would vanish as an unknown tag.
        captions << v.caption.toHtmlEscaped();
    }
    series->append(set);
    series->setBarWidth(0.8);
    chart->addSeries(series);

    auto *categories = new QBarCategoryAxis;
    categories->append(captions);
    // Whole-number ticks, and a top that is a tick, so the longest bar ends below the frame.
    auto *counts = new QValueAxis;
    const int top = axisTop(values);
    const int step = std::max(1, (top + 9) / 10);
    counts->setRange(0, (top + step - 1) / step * step);
    counts->setLabelFormat(QStringLiteral("%d"));
    counts->setTickType(QValueAxis::TicksDynamic);
    counts->setTickAnchor(0);
    counts->setTickInterval(step);
    chart->addAxis(categories, o.horizontal ? Qt::AlignLeft : Qt::AlignBottom);
    chart->addAxis(counts, o.horizontal ? Qt::AlignBottom : Qt::AlignLeft);
    series->attachAxis(categories);
    series->attachAxis(counts);
    // Captions such as platform names are worth more than the bars' width.
    categories->setTruncateLabels(false);
    if (!o.horizontal && captions.size() > 6)
        categories->setLabelsAngle(-90);
    // The axis hides a label that would overlap its neighbour: with many values, make the font
    // small enough for every label to keep its line, whatever size the chart is given.
    const qsizetype n = captions.size();
    const bool upright = o.horizontal || captions.size() > 6;
    if (n == 0 || !upright)
        return;
    QObject::connect(chart, &QChart::plotAreaChanged, categories, [categories, n, horizontal = o.horizontal, base = categories->labelsFont()](const QRectF &area) {
        const qreal room = (horizontal ? area.height() : area.width()) / qreal(n);
        const qreal line = QFontMetricsF(base).height();
        QFont font = base;
        if (line > room * 0.9 && base.pointSizeF() > 0)
            font.setPointSizeF(std::max(4.0, base.pointSizeF() * room * 0.9 / line));
        if (font != categories->labelsFont())
            categories->setLabelsFont(font);
    });
}

// The legend cuts long entries at their end, so that values differing only there (lists of
// languages) would look the same: shorten them in the middle first, keeping both ends.
QString legendCaption(const QString &caption)
{
    constexpr qsizetype kLongest = 30;
    if (caption.size() <= kLongest)
        return caption;
    return caption.left(kLongest / 2 - 1) + QChar(0x2026) + caption.right(kLongest / 2 - 1);
}

void buildPie(QChart *chart, std::vector<StatsValue> values, const ChartOptions &o)
{
    std::stable_sort(values.begin(), values.end(), [](const StatsValue &a, const StatsValue &b) { return a.count > b.count; });
    auto *series = new QPieSeries;
    int n = 0;
    for (const StatsValue &v : values) {
        // The slice shows its value; the legend names it (its entries are set below).
        QPieSlice *slice = series->append(QString::number(v.count), v.count);
        slice->setColor(ChartColour(n++));
        slice->setBorderColor(Qt::white);
        slice->setLabelVisible(o.labels);
        slice->setLabelArmLengthFactor(0.08);
    }
    // Labels around the pie need room of their own.
    series->setPieSize(o.labels ? 0.65 : 0.75);
    chart->addSeries(series);
    const QList<QLegendMarker *> markers = chart->legend()->markers(series);
    for (qsizetype i = 0; i < markers.size() && i < qsizetype(values.size()); ++i)
        markers[i]->setLabel(QStringLiteral("%1 (%2)").arg(legendCaption(values[size_t(i)].caption).toHtmlEscaped()).arg(values[size_t(i)].count));
}

} // namespace

QColor ChartColour(int n)
{
    // Twelve well-separated hues, then the same hues darker and lighter.
    static const QRgb base[] = {0x4e79a7, 0xf28e2b, 0xe15759, 0x76b7b2, 0x59a14f, 0xedc948,
                                0xb07aa1, 0xff9da7, 0x9c755f, 0xbab0ac, 0x1f77b4, 0x8c564b};
    constexpr int count = int(std::size(base));
    const QColor c = QColor::fromRgb(base[n % count]);
    switch ((n / count) % 3) {
    case 1:
        return c.darker(140);
    case 2:
        return c.lighter(130);
    default:
        return c;
    }
}

QString StatsChartTitle(const QString &caption, const QString &catalogPath)
{
    return caption + QStringLiteral(" (") + QFileInfo(catalogPath).fileName() + u')';
}

QChart *BuildStatsChart(int category, const std::vector<StatsValue> &values, const QString &title, const ChartOptions &options)
{
    auto *chart = new QChart;
    chart->setTitle(title.toHtmlEscaped());
    QFont titleFont = chart->titleFont();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    titleFont.setBold(true);
    chart->setTitleFont(titleFont);
    chart->setAnimationOptions(QChart::NoAnimation);
    if (IsBarCategory(category) || options.bars)
        buildBars(chart, values, (options.seriesName.isEmpty() ? StatsCategoryCaption(category) : options.seriesName).toHtmlEscaped(),
                  options);
    else
        buildPie(chart, values, options);
    chart->legend()->setVisible(options.legend);
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->legend()->setShowToolTips(true);
    return chart;
}

QImage ChartImage(QChartView *view)
{
    return view->grab().toImage();
}

bool SaveChartView(QChartView *view, const QString &file, QString &error)
{
    const QString ext = QFileInfo(file).suffix().toLower();
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        error = FileErrorText(out);
        return false;
    }
    if (ext == QLatin1String("svg")) {
        QSvgGenerator svg;
        svg.setOutputDevice(&out);
        svg.setSize(view->size());
        svg.setViewBox(QRect(QPoint(0, 0), view->size()));
        svg.setTitle(view->chart() ? view->chart()->title() : QString());
        QPainter painter(&svg);
        view->render(&painter);
        painter.end();
    } else {
        QImageWriter writer(&out, ext == QLatin1String("bmp") ? "bmp" : "png");
        if (!writer.write(ChartImage(view))) {
            // A full disk shows in the file, while the writer only knows that its encoder failed.
            error = out.error() != QFileDevice::NoError ? FileErrorText(out) : writer.errorString();
            out.cancelWriting();
            return false;
        }
    }
    if (!out.commit()) {
        error = FileErrorText(out);
        return false;
    }
    return true;
}

std::unique_ptr<QCoreApplication> MakeChartApplication(int &argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QApplication>(argc, argv);
}

} // namespace vgc
