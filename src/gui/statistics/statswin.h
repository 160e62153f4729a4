#pragma once

#include "gui/dialogs/basedlg.h"

#include <QHash>
#include <QString>

class QAction;
class QChartView;
class QListWidget;
class QStackedWidget;
class QTreeWidget;

namespace vgc {

class GameList;
class IncludegamFrame;
class MessageList;

// The Statistics window: a table of totals and bar or pie charts of how the chosen games spread
// over months, platforms, years and the other categories. The counts come from browse/statistics,
// the charts from charts/statschart.
class StatsWin : public BaseDlg
{
    Q_OBJECT
public:
    StatsWin(GameList *catalog, const QString &catalogPath, QWidget *parent = nullptr);

    int Category() const;
    void SetCategory(int category);
    // Computes and shows the chosen category with the current options.
    void Recompute();

    // Saves the chart by the file's extension (PNG, BMP or SVG); reports a failure itself.
    bool SaveChart(const QString &file);
    void SaveAs();
    void CopyBitmap();

    QAction *command(const QString &name) const;
    QChartView *chartView() const { return m_view; }

protected:
    void LoadOptions() override;
    void SaveOptions() override;

private:
    QAction *makeAction(const char *name, const QString &caption, const QString &key, const QString &hint, bool checkable);
    void updateStates();
    void showTotals();
    void showChart(int category);

    GameList *m_catalog;
    QString m_catalogPath;
    MessageList *m_messages;
    QListWidget *m_categories;
    IncludegamFrame *m_include;
    QStackedWidget *m_pages;
    QTreeWidget *m_general;
    QChartView *m_view;
    QHash<QString, QAction *> m_actions;
};

// Shows the window on the catalog's games (Selected and Visible as the list marked them).
void Statistics(GameList *catalog, const QString &catalogPath, QWidget *parent);

} // namespace vgc
