/*
 * Drives the loans window and the statistics window through widgets found by object name, on small
 * catalogs built with add() or saved for a real main window to open. The fixture points the
 * program folder at a temporary folder, so the loans history CSV that historyLines() reads is
 * written there, and it resets settings for each test. Every message box is caught by an answer
 * hook that records its text in asked and returns the queued answers in order, or 0 once the queue
 * is empty. Modal windows opened by main window commands are answered by whenShown(), which must
 * be armed before the command fires.
 */
#include "guitest.h"

#include "browse/statistics.h"
#include "catalog/appinfo.h"
#include "catalog/binarycatalog.h"
#include "catalog/gamelist.h"
#include "game_testutil.h"
#include "gui/common/filemanager.h"
#include "gui/dialogs/messagewin.h"
#include "gui/game/gamecontroller.h"
#include "gui/game/gameframe.h"
#include "gui/list/gamelistmodel.h"
#include "gui/list/gamelistview.h"
#include "gui/loans/loanwin.h"
#include "gui/main/mainwindow.h"
#include "gui/numbering/includegamframe.h"
#include "gui/statistics/statswin.h"
#include "settings/settings.h"

#include <QAction>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QDialog>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QListWidget>
#include <QPieSeries>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace vgc;
using namespace vgc::test;

namespace {

class LoansStatsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The trailing separator is appended here; historyLines() looks for the history file
        // directly in dir, so the loans windows must take this folder as theirs.
        SetProgramFolder(dir.path() + u'/');
        settings().Reset();
        settings().Options.Display.Logo = false;
        // Keeps the borrower pick list apart from the catalog's values; BorrowerWithoutGamesIsKept
        // switches it back on.
        settings().pickList(Borrower).UseCatalogValues = false;
        // The lambda captures this, so it is valid only while the fixture lives; answers are
        // consumed front first, and 0 is returned once none are queued.
        MessageWin::setAnswerHook([this](MessageWin &box) {
            asked << box.textLabel()->text();
            return answers.isEmpty() ? 0 : answers.takeFirst();
        });
    }
    // Clears the hook so that no later message box calls into this destroyed fixture's lists.
    void TearDown() override { MessageWin::setAnswerHook(nullptr); }

    // Appends an unchecked game with the given number, title and borrower; an empty borrower
    // leaves the game not lent. The reference is returned so callers can chain setText or
    // setIntValue on it.
    Game &add(int number, const char *title, const char *borrower = "")
    {
        Game &g = catalog.AddNew();
        g.InitFields();
        g.setNumber(number);
        g.setChecked(false);
        g.setText(OriginalTitle, QString::fromUtf8(title));
        g.setText(Borrower, QString::fromUtf8(borrower));
        return g;
    }

    QStringList historyLines() const
    {
        // The file sits in the program folder set in SetUp; a missing file gives an empty list
        // rather than a failure.
        QFile f(dir.filePath(QStringLiteral("Loans history.csv")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // Lines end in CR LF; SkipEmptyParts drops the empty piece after the final line break.
        QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        for (QString &l : lines)
            l = l.section(u'\t', 1); // without the time
        return lines;
    }

    // Each top-level row becomes its column texts joined by '|', so an empty cell shows as "||",
    // as in "1||Alpha|Ann" for number, media label, title and borrower.
    static QStringList rows(const QTreeWidget *list)
    {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QStringList cells;
            for (int c = 0; c < list->columnCount(); ++c)
                cells << list->topLevelItem(i)->text(c);
            out << cells.join(u'|');
        }
        return out;
    }

    // Matches column 0 exactly; with no match it records a non-fatal failure and returns null.
    static QTreeWidgetItem *row(const QTreeWidget *list, const QString &first)
    {
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0) == first)
                return list->topLevelItem(i);
        ADD_FAILURE() << "no row " << first;
        return nullptr;
    }

    // Chooses rows of a list the way a click and Ctrl+clicks do; the first is focused.
    static void choose(QTreeWidget *list, const QStringList &firsts)
    {
        // Clearing first means only the named rows end up selected.
        list->clearSelection();
        for (const QString &f : firsts)
            row(list, f)->setSelected(true);
        // NoUpdate moves the current item to the first name without touching the selection just
        // made.
        list->setCurrentItem(row(list, firsts.first()), 0, QItemSelectionModel::NoUpdate);
    }

    // Answers the next modal dialog of type T once it runs (the window may pump events while it
    // loads, before it is modal).
    template <typename T>
    static void whenShown(std::function<void(T &)> answer)
    {
        // The timer has no parent and is deleted by its own callback. It has to be started before
        // the command that opens the dialog, because the dialog's event loop blocks the caller and
        // the timer fires inside that loop.
        auto *timer = new QTimer;
        // The lambda is not mutable, so a captured int could not be counted up; the shared counter
        // can.
        auto tries = std::make_shared<int>(0);
        QObject::connect(timer, &QTimer::timeout, [timer, answer, tries] {
            auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
            // Polls every 20 ms for up to 250 ticks, about five seconds, before giving up.
            if (!dialog && ++*tries < 250)
                return;
            // Stopped before the answer runs, so that an answer which pumps events cannot fire the
            // timer again and answer twice.
            timer->stop();
            timer->deleteLater();
            if (!dialog)
                ADD_FAILURE() << "the dialog did not show";
            else
                answer(*dialog);
        });
        timer->start(20);
    }

    // Program folder, catalogs and history for one test; QTemporaryDir removes it when the fixture
    // is destroyed.
    QTemporaryDir dir;
    GameList catalog;
    // Texts of the message boxes shown, in order, filled by the hook.
    QStringList asked;
    // Return values for the coming message boxes, taken front first.
    QList<int> answers;
};

TEST_F(LoansStatsTest, CheckOutRefusalsShortcutsAndCheckInByDoubleClick)
{
    add(1, "Alpha");
    add(2, "Beta");
    add(3, "Gamma", "Bob");
    // The catalog name in the history comes from this path's file name alone: "games.qvr", without
    // dir.
    LoanWin win(&catalog, dir.filePath(QStringLiteral("games.qvr")), {QStringLiteral("Ann")});
    win.show();
    QApplication::setActiveWindow(&win);
    auto *games = child<QTreeWidget>(win, "LvGames");
    auto *names = child<QTreeWidget>(win, "LvNames");
    auto *lent = child<QTreeWidget>(win, "LvLent");
    // Ann comes from the borrower list passed in, Bob from game 3; the second column counts the
    // games each one holds.
    EXPECT_EQ(rows(names), (QStringList{QStringLiteral("Ann|0"), QStringLiteral("Bob|1")}));
    // Nothing is chosen in either list yet.
    EXPECT_FALSE(win.command(QStringLiteral("ActionCheckOut"))->isEnabled());

    choose(names, {QStringLiteral("Ann")});
    // The focused game lent to somebody else stops the check-out.
    choose(games, {QStringLiteral("3"), QStringLiteral("1")});
    // The focused game 3 belongs to Bob, so the whole check-out is refused with the singular
    // message, and free game 1 stays unlent too.
    QTest::keyClick(&win, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(asked, QStringList{QStringLiteral("This game is already lent to somebody else")});
    EXPECT_TRUE(catalog.GameAt(0).text(Borrower).isEmpty());

    asked.clear();
    // Now the focus is on free game 1: the free games 1 and 2 go to Ann, and the refused game 3 is
    // only listed in the message.
    choose(games, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    QTest::keyClick(&win, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(asked, QStringList{QStringLiteral("The following games are already lent to somebody else:\n3. Gamma")});
    EXPECT_EQ(rows(games), (QStringList{QStringLiteral("1||Alpha|Ann"), QStringLiteral("2||Beta|Ann"), QStringLiteral("3||Gamma|Bob")}));
    EXPECT_EQ(rows(names), (QStringList{QStringLiteral("Ann|2"), QStringLiteral("Bob|1")}));
    EXPECT_EQ(rows(lent), (QStringList{QStringLiteral("1||Alpha"), QStringLiteral("2||Beta")}));
    EXPECT_TRUE(win.Changed());

    // A double click on a lent game checks it in.
    QTreeWidgetItem *beta = row(lent, QStringLiteral("2"));
    const QPoint at = lent->visualItemRect(beta).center();
    QTest::mouseClick(lent->viewport(), Qt::LeftButton, {}, at);
    // The plain click comes first so the row is selected at that point, as a user's first click
    // would leave it.
    QTest::mouseDClick(lent->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(rows(lent), QStringList{QStringLiteral("1||Alpha")});
    EXPECT_TRUE(catalog.GameAt(1).text(Borrower).isEmpty());
    EXPECT_EQ(rows(names), (QStringList{QStringLiteral("Ann|1"), QStringLiteral("Bob|1")}));

    // Ctrl+G selects the focused game's borrower.
    choose(games, {QStringLiteral("3")});
    QTest::keyClick(&win, Qt::Key_G, Qt::ControlModifier);
    // Bob holds game 3, so he becomes the selected borrower.
    EXPECT_EQ(names->selectedItems().value(0)->text(0), QStringLiteral("Bob"));

    // One header, then one line per event: two check-outs and the check-in of Beta, which keeps
    // Ann's name.
    EXPECT_EQ(historyLines(), (QStringList{QStringLiteral("Catalog\tIn/Out\tGame Number\tMedia Label\tGame Title\tBorrower Name"),
                                           QStringLiteral("games.qvr\tOut\t1\t\tAlpha\tAnn"), QStringLiteral("games.qvr\tOut\t2\t\tBeta\tAnn"),
                                           QStringLiteral("games.qvr\tIn\t2\t\tBeta\tAnn")}));
}

TEST_F(LoansStatsTest, BorrowersAreAddedDeletedAndKeptInThePickList)
{
    add(1, "Alpha", "Bob");
    add(2, "Beta");
    // An empty catalog path; the pick list starts with Old only, and Bob is added from game 1.
    LoanWin win(&catalog, QString(), {QStringLiteral("Old")});
    win.show();
    auto *names = child<QTreeWidget>(win, "LvNames");

    QStringList typed{QString(), QStringLiteral("Zed")};
    // AddBorrower asks again after a refused empty name, so the two typed values are used in turn:
    // first the empty one, then Zed.
    win.askName = [&typed](QString &name) {
        name = typed.takeFirst();
        return true;
    };
    win.AddBorrower();
    EXPECT_EQ(asked, QStringList{QStringLiteral("Please enter a name")});
    EXPECT_EQ(names->selectedItems().value(0)->text(0), QStringLiteral("Zed"));
    // "bob" matches the listed Bob whatever the case, so he is selected and no row is added; the
    // three rows are Old, Bob and Zed.
    EXPECT_TRUE(win.AddBorrowerNamed(QStringLiteral("bob"))); // listed already: selected
    EXPECT_EQ(names->selectedItems().value(0)->text(0), QStringLiteral("Bob"));
    EXPECT_EQ(names->topLevelItemCount(), 3);

    // Deleting a borrower who holds games frees them without history lines.
    asked.clear();
    // The delete acts on Bob, selected just above.
    answers << 2; // Cancel
    win.command(QStringLiteral("ActionDelete"))->trigger();
    EXPECT_EQ(catalog.GameAt(0).text(Borrower), QStringLiteral("Bob"));
    answers << 1; // OK
    win.command(QStringLiteral("ActionDelete"))->trigger();
    // The first recorded text belongs to the cancelled delete, so the confirmed one is the second.
    EXPECT_EQ(asked.value(1), QStringLiteral("This will delete \"Bob\" from the borrowers list, and check in all the games lent to this person."));
    EXPECT_TRUE(catalog.GameAt(0).text(Borrower).isEmpty());
    EXPECT_EQ(child<QTreeWidget>(win, "LvGames")->topLevelItem(0)->text(3), QString());
    EXPECT_TRUE(win.Changed());
    // The check-in caused by a delete writes nothing to the history.
    EXPECT_EQ(historyLines().size(), 1); // the header only

    win.accept();
    // Bob was deleted, so the pick list kept on accept is Old and Zed.
    EXPECT_EQ(win.BorrowerList(), (QStringList{QStringLiteral("Old"), QStringLiteral("Zed")}));
}

TEST_F(LoansStatsTest, FindNextSortingAndStoredPreferences)
{
    add(3, "Gamma");
    add(1, "Alpha beta");
    add(2, "Beta");
    settings().Loan.IncludeSameLabel = true;
    // Sort values are the section plus one, negated for descending: -1 is the number column,
    // descending, so the rows run 3, 2, 1.
    settings().Loan.GamesSort = -1;
    LoanWin win(&catalog, QString(), {});
    win.show();
    QApplication::setActiveWindow(&win);
    auto *games = child<QTreeWidget>(win, "LvGames");
    EXPECT_TRUE(win.command(QStringLiteral("ActionSameLabel"))->isChecked());
    EXPECT_EQ(games->topLevelItem(0)->text(0), QStringLiteral("3")); // number, descending

    auto *find = child<QLineEdit>(win, "EFindValue");
    QTest::keyClick(&win, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(find->hasFocus());
    // The search ignores case and starts from the top of the current order (Gamma, Beta, Alpha
    // beta), so "BETA" first finds Beta.
    QTest::keyClicks(find, QStringLiteral("BETA"));
    QTest::keyClick(find, Qt::Key_Return);
    EXPECT_EQ(games->currentItem()->text(2), QStringLiteral("Beta"));
    EXPECT_TRUE(win.isVisible()); // Enter in the find box is no press of the default button
    // F3 goes on to Alpha beta; the second press wraps round to Beta.
    QTest::keyClick(&win, Qt::Key_F3);
    EXPECT_EQ(games->currentItem()->text(2), QStringLiteral("Alpha beta"));
    QTest::keyClick(&win, Qt::Key_F3);
    EXPECT_EQ(games->currentItem()->text(2), QStringLiteral("Beta"));

    // A click on the title header sorts by title; the state is kept on close.
    emit games->header()->sectionClicked(2);
    EXPECT_EQ(games->topLevelItem(0)->text(2), QStringLiteral("Alpha beta"));
    win.command(QStringLiteral("ActionSameNum"))->setChecked(true);
    win.accept();
    // Title is section 2, ascending, stored as 2 + 1 = 3.
    EXPECT_EQ(settings().Loan.GamesSort, 3);
    EXPECT_TRUE(settings().Loan.IncludeSameNum);
    EXPECT_GT(settings().Loan.GamesHeight, 0);
}

TEST_F(LoansStatsTest, UnwritableHistoryIsReportedOncePerWindow)
{
    // A relative file in a folder that does not exist, so the history cannot be written.
    settings().Options.Files.History.File = QStringLiteral("no/such/folder/h.csv");
    add(1, "Alpha");
    add(2, "Beta");
    LoanWin win(&catalog, QString(), {QStringLiteral("Ann")});
    win.show();
    // The warning appears only once the window is shown, so the test lets events run first.
    QTest::qWait(50); // the warning waits for the window to show
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(QStringLiteral("cannot be written"))) << asked[0];
    choose(child<QTreeWidget>(win, "LvNames"), {QStringLiteral("Ann")});
    choose(child<QTreeWidget>(win, "LvGames"), {QStringLiteral("1")});
    win.CheckOut();
    choose(child<QTreeWidget>(win, "LvGames"), {QStringLiteral("2")});
    win.CheckOut();
    // The two check-outs add no second warning.
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(catalog.GameAt(1).text(Borrower), QStringLiteral("Ann")); // the loans still happen
}

TEST_F(LoansStatsTest, StatisticsTableChartsAndOptions)
{
    // "PC" and "pc" count as one platform value; C and D have no platform.
    add(1, "A").setText(Platform, QStringLiteral("PC"));
    add(2, "B").setText(Platform, QStringLiteral("pc"));
    Game &c = add(3, "C");
    c.setChecked(true);
    c.setIntValue(Disks, 4);
    c.setIntValue(Year, 1997);
    add(4, "D").setIntValue(Year, 2001);
    StatsWin win(&catalog, QStringLiteral("/somewhere/games.qvr"));
    win.show();
    QApplication::setActiveWindow(&win);
    auto *general = child<QTreeWidget>(win, "lstGeneral");
    // Four games in all; with only checked games counted, the same cell drops to 1, for game C.
    EXPECT_EQ(general->topLevelItem(0)->text(1), QStringLiteral("4"));
    EXPECT_EQ(general->topLevelItem(1)->text(1), QStringLiteral("4"));
    // The general list shows no chart, so the legend option is off.
    EXPECT_FALSE(win.command(QStringLiteral("ActionOptionsLegend"))->isEnabled());
    child<QRadioButton>(win, "rbtChecked")->click();
    EXPECT_EQ(general->topLevelItem(0)->text(1), QStringLiteral("1"));
    child<QRadioButton>(win, "rbtAll")->click();

    child<QListWidget>(win, "lstCategories")->setCurrentRow(StatsPlatforms);
    QChart *chart = win.chartView()->chart();
    // The title carries the catalog's file name only, not its folder.
    EXPECT_EQ(chart->title(), QStringLiteral("Platforms (games.qvr)"));
    auto *pie = qobject_cast<QPieSeries *>(chart->series().value(0));
    ASSERT_NE(pie, nullptr);
    ASSERT_EQ(pie->count(), 2);
    EXPECT_EQ(pie->slices()[0]->value(), 2);
    const QList<QLegendMarker *> markers = chart->legend()->markers(pie);
    ASSERT_EQ(markers.size(), 2);
    // The merged platform keeps the first spelling, followed by its count.
    EXPECT_EQ(markers[0]->label(), QStringLiteral("PC (2)"));
    // Legend labels are rich text: what shows must be the words, "< none >" included.
    QStringList shownTexts;
    for (QGraphicsItem *item : win.chartView()->scene()->items())
        if (auto *text = qgraphicsitem_cast<QGraphicsTextItem *>(item))
            shownTexts << text->toPlainText();
    // Games with no platform show as "< none >" with their count, here 2.
    EXPECT_TRUE(shownTexts.contains(QStringLiteral("< none > (2)"))) << shownTexts.join(u'|').toStdString();
    EXPECT_TRUE(win.command(QStringLiteral("ActionOptionsLabels"))->isEnabled());
    EXPECT_FALSE(win.command(QStringLiteral("ActionOptionsEmpty"))->isEnabled());

    win.command(QStringLiteral("ActionOptionsGroup"))->setChecked(true);
    // Turns the chart into horizontal bars.
    win.command(QStringLiteral("ActionOptionsOrientation"))->trigger();
    child<QListWidget>(win, "lstCategories")->setCurrentRow(StatsYears);
    auto *bars = qobject_cast<QHorizontalBarSeries *>(win.chartView()->chart()->series().value(0));
    ASSERT_NE(bars, nullptr);
    // Grouping puts the years into five-year spans: 1997 falls in 1995 to 1999 and 2001 in 2000 to
    // 2004, which gives two bars.
    EXPECT_EQ(bars->barSets()[0]->count(), 2); // 1995 -> 1999 and 2000 -> 2004
    EXPECT_TRUE(win.command(QStringLiteral("ActionOptionsGroup"))->isEnabled());
    EXPECT_FALSE(win.command(QStringLiteral("ActionOptionsLabels"))->isEnabled());

    // Saved and copied pictures.
    for (const char *name : {"c.png", "c.bmp"}) {
        ASSERT_TRUE(win.SaveChart(dir.filePath(QString::fromLatin1(name))));
        // Both raster formats come out at the chart view's size.
        EXPECT_EQ(QImage(dir.filePath(QString::fromLatin1(name))).size(), win.chartView()->size());
    }
    ASSERT_TRUE(win.SaveChart(dir.filePath(QStringLiteral("c.svg"))));
    QFile svg(dir.filePath(QStringLiteral("c.svg")));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    EXPECT_TRUE(svg.readAll().contains("<svg"));
    // Saving into a missing folder returns false and shows one message.
    EXPECT_FALSE(win.SaveChart(dir.filePath(QStringLiteral("none/c.png"))));
    EXPECT_EQ(asked.size(), 1);
    // Ctrl+Shift+C copies the chart to the clipboard as an image.
    QTest::keyClick(&win, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(QApplication::clipboard()->image().isNull());

    // Accepting stores the grouping and the orientation in the settings.
    win.accept();
    EXPECT_TRUE(settings().Statistics.GroupValues);
    EXPECT_TRUE(settings().Statistics.Orientation);
}

// The main window's commands open both windows; a loan marks the catalog modified, and a borrower
// typed in the form is recorded in the history.
TEST_F(LoansStatsTest, MainWindowCommandsAndTheFormsBorrower)
{
    add(1, "Alpha");
    add(2, "Beta");
    const QString path = dir.filePath(QStringLiteral("c.qvr"));
    // Saved to disk so the main window opens a real file, which lets the test check its modified
    // state.
    SaveBinaryCatalog(catalog, path);
    MainWindow main;
    // The form and the current-game handling are only there with a controller, which the form
    // steps below use.
    auto *games = new GameController(&main);
    main.show();
    main.Start({path});
    QApplication::setActiveWindow(&main);
    ASSERT_FALSE(main.fileManager()->modified());

    // Armed before F9, because the loans window that F9 opens blocks until it is closed.
    whenShown<LoanWin>([this](LoanWin &win) {
        ASSERT_TRUE(win.AddBorrowerNamed(QStringLiteral("Ann")));
        choose(child<QTreeWidget>(win, "LvGames"), {QStringLiteral("2")});
        win.CheckOut();
        win.accept();
    });
    QTest::keyClick(&main, Qt::Key_F9);
    EXPECT_EQ(main.catalog()->FindByNumber(2)->text(Borrower), QStringLiteral("Ann"));
    EXPECT_TRUE(main.fileManager()->modified());
    // The new borrower ends up in the stored pick list.
    EXPECT_TRUE(settings().pickList(Borrower).Items.contains(QStringLiteral("Ann")));

    // The form: a new borrower is a loan, another name a return and a loan.
    Game *alpha = main.catalog()->FindByNumber(1);
    const QModelIndex index = main.listModel()->indexOfRow(main.listModel()->rows().RowOfGame(alpha), 0);
    main.listView()->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Lets the controller's form follow the new current row before the test types into it.
    QTest::qWait(200);
    ASSERT_EQ(games->ShownGame(), alpha);
    // Typing a borrower into an empty field is a check-out.
    typeInto(child<QWidget>(*games->Form(), "EBorrower"), QStringLiteral("Cy"));
    games->CommitGameForm();
    // Another name is recorded as the check-in from Cy followed by the check-out to Di.
    typeInto(child<QWidget>(*games->Form(), "EBorrower"), QStringLiteral("Di"));
    games->CommitGameForm();
    games->CommitGameForm(); // nothing changed since: nothing recorded
    // mid(2) skips the header and the F9 loan of Beta to Ann.
    EXPECT_EQ(historyLines().mid(2), (QStringList{QStringLiteral("c.qvr\tOut\t1\t\tAlpha\tCy"), QStringLiteral("c.qvr\tIn\t1\t\tAlpha\tCy"),
                                                  QStringLiteral("c.qvr\tOut\t1\t\tAlpha\tDi")}));

    bool shown = false;
    whenShown<StatsWin>([&shown](StatsWin &win) {
        shown = true;
        win.accept();
    });
    main.action(QStringLiteral("ActionGameStats"))->trigger();
    EXPECT_TRUE(shown);
    // Cleared so that closing raises no save question.
    main.fileManager()->SetModified(false);
    main.close();
}

// "Check in" takes the lent games chosen in the games list back from whoever holds them, and
// the history they leave is shown in the window.
TEST_F(LoansStatsTest, CheckInFromTheGamesListAndTheHistoryView)
{
    add(1, "Alpha", "Bob");
    add(2, "Beta", "Ann");
    add(3, "Gamma");
    LoanWin win(&catalog, QStringLiteral("/x/c.qvr"), {});
    win.show();
    auto *games = child<QTreeWidget>(win, "LvGames");
    QAction *in = win.command(QStringLiteral("ActionCheckIn"));
    choose(games, {QStringLiteral("3")});
    // Check in needs at least one lent game among those chosen; game 3 is free.
    EXPECT_FALSE(in->isEnabled()); // nothing lent chosen
    choose(games, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    ASSERT_TRUE(in->isEnabled());
    // Games 1 and 2 go back from Bob and Ann; free game 3 adds no history line.
    in->trigger();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(catalog.GameAt(i).text(Borrower).isEmpty()) << i;
    // Both borrowers stay listed, now holding nothing.
    EXPECT_EQ(rows(child<QTreeWidget>(win, "LvNames")), (QStringList{QStringLiteral("Ann|0"), QStringLiteral("Bob|0")}));
    EXPECT_EQ(historyLines().mid(1), (QStringList{QStringLiteral("c.qvr\tIn\t1\t\tAlpha\tBob"), QStringLiteral("c.qvr\tIn\t2\t\tBeta\tAnn")}));

    QDialog *history = win.ShowHistory();
    ASSERT_NE(history, nullptr);
    auto *events = history->findChild<QTreeWidget *>(QStringLiteral("LvHistory"));
    ASSERT_NE(events, nullptr);
    ASSERT_EQ(events->topLevelItemCount(), 2);
    // Column 0 is left out by section(1), so only the event fields are compared; the window lists
    // the newest event first, so Beta's check-in comes ahead of Alpha's.
    EXPECT_EQ(rows(events).value(0).section(u'|', 1), QStringLiteral("c.qvr|In|2||Beta|Ann")); // the newest first
    // The history view has seven columns, the borrower last.
    EXPECT_EQ(events->headerItem()->text(6), QStringLiteral("Borrower"));
    history->close();

    // With the history switched off, the window shows no events and says so in the note.
    settings().Options.Files.History.Enabled = false;
    history = win.ShowHistory();
    EXPECT_EQ(history->findChild<QTreeWidget *>(QStringLiteral("LvHistory"))->topLevelItemCount(), 0);
    EXPECT_TRUE(history->findChild<QLabel *>(QStringLiteral("LHistoryNote"))->text().contains(QStringLiteral("switched off")));
    history->close();
}

// With the form's borrower list taken from the catalog, a borrower holding no game must still be
// there when the window opens again.
TEST_F(LoansStatsTest, BorrowerWithoutGamesIsKept)
{
    // The borrower list is taken from the catalog, where Zoe holds no game.
    settings().pickList(Borrower).UseCatalogValues = true;
    add(1, "Alpha");
    const QString path = dir.filePath(QStringLiteral("c.qvr"));
    SaveBinaryCatalog(catalog, path);
    MainWindow main;
    new GameController(&main);
    main.show();
    main.Start({path});
    QApplication::setActiveWindow(&main);
    whenShown<LoanWin>([](LoanWin &win) {
        ASSERT_TRUE(win.AddBorrowerNamed(QStringLiteral("Zoe")));
        win.accept();
    });
    main.action(QStringLiteral("ActionLoan"))->trigger();
    // Zoe is the only name kept, although no game of the catalog names her.
    EXPECT_EQ(settings().pickList(Borrower).Items, QStringList{QStringLiteral("Zoe")});
    QStringList names;
    whenShown<LoanWin>([&names](LoanWin &win) {
        names = rows(child<QTreeWidget>(win, "LvNames"));
        win.accept();
    });
    main.action(QStringLiteral("ActionLoan"))->trigger();
    // On the second opening Zoe is still listed, holding 0 games.
    EXPECT_EQ(names, QStringList{QStringLiteral("Zoe|0")});
    main.close();
}

// Values that differ only at their end (lists of languages) must not show as the same legend
// entry at the window's default size.
TEST_F(LoansStatsTest, LongLegendEntriesStayApart)
{
    // The two values share everything up to the last language.
    add(1, "A").setText(Languages, QStringLiteral("English, French, German, Italian, Spanish, Dutch"));
    add(2, "B").setText(Languages, QStringLiteral("English, French, German, Italian, Spanish, Polish"));
    StatsWin win(&catalog, QStringLiteral("games.qvr"));
    win.show();
    child<QListWidget>(win, "lstCategories")->setCurrentRow(StatsLanguages);
    // Gives the chart time to lay out its legend before the texts are read.
    QTest::qWait(20);
    QStringList entries;
    for (QGraphicsItem *item : win.chartView()->scene()->items())
        if (auto *text = qgraphicsitem_cast<QGraphicsTextItem *>(item); text && text->toPlainText().startsWith(QLatin1String("English")))
            entries << text->toPlainText();
    // Exactly the two legend entries start with "English", and they must read differently.
    ASSERT_EQ(entries.size(), 2) << entries.join(u'|').toStdString();
    EXPECT_NE(entries[0], entries[1]);
    win.accept();
}

// Every year of a twenty-year collection keeps its axis label at the default size: the axis
// hides labels that would overlap, which left gaps in the sequence.
TEST_F(LoansStatsTest, AxisLabelsAllShowAtTheDefaultSize)
{
    QStringList years;
    for (int i = 0; i < 20; ++i) {
        // One game for each of the years 1990 to 2009.
        add(i + 1, "G").setIntValue(Year, 1990 + i);
        years << QString::number(1990 + i);
    }
    StatsWin win(&catalog, QStringLiteral("games.qvr"));
    win.show();
    child<QListWidget>(win, "lstCategories")->setCurrentRow(StatsYears);
    QTest::qWait(20);
    QStringList shown;
    for (QGraphicsItem *item : win.chartView()->scene()->items())
        if (auto *text = qgraphicsitem_cast<QGraphicsTextItem *>(item); text && text->isVisible() && years.contains(text->toPlainText()))
            shown << text->toPlainText();
    EXPECT_EQ(shown.size(), years.size()) << shown.join(u'|').toStdString();
    win.accept();
}

} // namespace
