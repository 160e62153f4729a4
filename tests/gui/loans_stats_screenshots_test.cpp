// Screenshots of the Loans and Statistics windows on the sample catalog for docs/screenshots.
// Skipped unless VGC_SCREENSHOTS names the output folder; run it under xvfb-run with
// QT_QPA_PLATFORM=xcb so that real fonts draw:
//   VGC_SCREENSHOTS=docs/screenshots QT_QPA_PLATFORM=xcb xvfb-run -a build/bin/gui_loans_stats_screenshots_test
#include "guitest.h"
#include "screenshots.h"

#include "browse/statistics.h"
#include "catalog/appinfo.h"
#include "catalog/catalogfile.h"
#include "catalog/gamelist.h"
#include "gui/loans/loanwin.h"
#include "gui/statistics/statswin.h"
#include "settings/settings.h"

#include <QAction>
#include <QDir>
#include <QIcon>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

using namespace vgc;

namespace {

TEST(Screenshots, LoansAndStatistics)
{
    const QString out = ScreenshotFolder();
    if (out.isEmpty())
        GTEST_SKIP() << "VGC_SCREENSHOTS not set";
    QTemporaryDir folder;
    SetProgramFolder(folder.path() + u'/');
    settings().Reset();
    settings().Options.Files.History.Enabled = false;
    // Sizes as a user leaves them: labels are short in the sample.
    settings().Loan.WindowWidth = 760;
    settings().Loan.GamesColWidth = 90;

    GameList list;
    LoadCatalogFile(list, QStringLiteral(VGC_SOURCE_DIR "/data/sample/sample.xml"));
    ASSERT_GT(list.Count(), 10);
    // Two borrowers with a few games each.
    int n = 0;
    for (const GamePtr &g : list) {
        g->setText(Borrower, n % 7 == 1 ? QStringLiteral("Marta Nowak") : n % 7 == 4 ? QStringLiteral("Kenji Arai") : QString());
        ++n;
    }

    {
        LoanWin loans(&list, QStringLiteral("sample.qvr"), {});
        loans.show();
        auto *names = loans.findChild<QTreeWidget *>(QStringLiteral("LvNames"));
        names->setCurrentItem(names->topLevelItem(0));
        auto *games = loans.findChild<QTreeWidget *>(QStringLiteral("LvGames"));
        games->setCurrentItem(games->topLevelItem(3));
        Settle();
        loans.grab().save(QDir(out).filePath(QStringLiteral("loans.png")));
        loans.reject();
    }

    StatsWin stats(&list, QStringLiteral("sample.qvr"));
    stats.show();
    stats.command(QStringLiteral("ActionOptionsBars"))->setChecked(true);
    stats.SetCategory(StatsPlatforms);
    Settle();
    stats.grab().save(QDir(out).filePath(QStringLiteral("stats-platforms-bars.png")));
    stats.command(QStringLiteral("ActionOptionsBars"))->setChecked(false);
    stats.command(QStringLiteral("ActionOptionsLabels"))->setChecked(true);
    stats.SetCategory(StatsCategories);
    Settle();
    stats.grab().save(QDir(out).filePath(QStringLiteral("stats-categories-pie.png")));
    stats.SetCategory(StatsGeneral);
    Settle();
    stats.grab().save(QDir(out).filePath(QStringLiteral("stats-general.png")));
    stats.reject();
}

} // namespace
