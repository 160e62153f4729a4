#pragma once

#include "browse/statistics.h"

#include <QColor>
#include <QString>

#include <memory>
#include <vector>

class QChart;
class QCoreApplication;
class QChartView;
class QImage;

namespace vgc {

struct ChartOptions
{
    bool legend = true;
    bool labels = false;     // value labels on pie slices
    bool horizontal = false; // bars lying down
    bool bars = false;       // a bar chart also for a pie category
    QString seriesName;      // the bars' name in the legend; empty = the category's English caption
};

// A bar chart (additions, years, or any category with `bars`) or a pie chart (the others) of
// `values`, titled `title`. Bars keep the order given; slices are drawn by descending count. The
// caller owns the chart.
QChart *BuildStatsChart(int category, const std::vector<StatsValue> &values, const QString &title, const ChartOptions &options);

// The title of a chart: the category caption and, in brackets, the catalog's file name.
QString StatsChartTitle(const QString &caption, const QString &catalogPath);

// The n-th of a set of distinct colours (they repeat only after many values).
QColor ChartColour(int n);

// The view painted into a picture of its own size.
QImage ChartImage(QChartView *view);
// Saves the view as PNG, BMP or SVG by the file's extension (PNG for any other); false with
// `error` set when the file cannot be written.
bool SaveChartView(QChartView *view, const QString &file, QString &error);

// A widget application on the offscreen platform, so that a program without a display can draw
// charts. Create it in place of the QCoreApplication.
std::unique_ptr<QCoreApplication> MakeChartApplication(int &argc, char **argv);

} // namespace vgc
