// Browsing the list as a user does on the real main window with its game form: header clicks,
// grid mode with groups, the find bar, what is selected after open and delete, the form's keys,
// and the commands whose windows are still to come.
#include "guitest.h"
#include "window_testutil.h"

#include "catalog/appinfo.h"
#include "catalog/binarycatalog.h"
#include "catalog/gamelist.h"
#include "catalog/generator.h"
#include "game_testutil.h"
#include "gui/common/filemanager.h"
#include "gui/dialogs/messagewin.h"
#include "gui/game/gamecontroller.h"
#include "gui/game/gameframe.h"
#include "gui/list/gamelistmodel.h"
#include "gui/list/gamelistview.h"
#include "gui/main/mainwindow.h"
#include "settings/settings.h"

#include <QAction>
#include <QClipboard>
#include <QMimeData>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

using namespace vgc;
using namespace vgc::test;

namespace {

struct Entry
{
    qint32 number;
    const char *title;
    const char *platform;
};

class BrowsingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        FreshProgramState(dir);
        MessageWin::setAnswerHook([this](MessageWin &box) {
            asked << box.textLabel()->text();
            return answers.isEmpty() ? 0 : answers.takeFirst();
        });
    }
    void TearDown() override { MessageWin::setAnswerHook(nullptr); }

    QString makeCatalog(std::initializer_list<Entry> games)
    {
        GameList list;
        for (const Entry &e : games) {
            Game &g = list.AddNew();
            g.InitFields();
            g.setNumber(e.number);
            g.setText(OriginalTitle, QString::fromUtf8(e.title));
            g.setText(Platform, QString::fromUtf8(e.platform));
        }
        const QString path = dir.filePath(QStringLiteral("games.qvr"));
        SaveBinaryCatalog(list, path);
        return path;
    }

    // Five games on three platforms, numbered out of title order.
    QString sample()
    {
        return makeCatalog({{3, "Celeste", "PC"},
                            {1, "Braid", "Xbox 360"},
                            {12345, "Antichamber", "PC"},
                            {2, "Dead Cells", "Switch Console Edition"},
                            {5, "Eastward", "Switch Console Edition"}});
    }

    Window open(const QString &path)
    {
        Window w;
        w.main = std::make_unique<MainWindow>();
        w.games = new GameController(w.main.get());
        w.main->resize(1000, 700);
        w.main->show();
        w.main->Start({path});
        QApplication::setActiveWindow(w.main.get());
        return w;
    }

    static QStringList titles(Window &w)
    {
        QStringList r;
        for (int i = 0; i < w.model()->rowCount(); ++i)
            r << w.model()->data(w.model()->index(i, 1)).toString();
        return r;
    }

    static Game *shown(Window &w) { return w.games->ShownGame(); }
    static QString shownTitle(Window &w) { return shown(w) ? shown(w)->text(OriginalTitle) : QString(); }

    QTemporaryDir dir;
    QStringList asked;
    QList<int> answers;
};

} // namespace

TEST_F(BrowsingTest, EachClickOnTheSortSectionReversesTheDirection)
{
    Window w = open(sample());
    QHeaderView *header = w.list()->header();
    const auto clickSection = [&](int section) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
    };
    const QStringList ascending{QStringLiteral("Antichamber"), QStringLiteral("Braid"), QStringLiteral("Celeste"),
                                QStringLiteral("Dead Cells"), QStringLiteral("Eastward")};
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());

    // A new section starts ascending; every further click on it turns the order round.
    clickSection(1);
    EXPECT_EQ(titles(w), ascending);
    for (const QStringList &expected : {descending, ascending, descending}) {
        clickSection(1);
        EXPECT_EQ(titles(w), expected);
        EXPECT_EQ(header->sortIndicatorOrder(), expected == ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
    clickSection(0);
    EXPECT_EQ(w.model()->data(w.model()->index(0, 0)).toString(), QStringLiteral("1"));
    clickSection(0);
    EXPECT_EQ(w.model()->data(w.model()->index(0, 0)).toString(), QStringLiteral("12345"));
    clickSection(0);
    EXPECT_EQ(w.model()->data(w.model()->index(0, 0)).toString(), QStringLiteral("1"));
    w.main->close();
    EXPECT_EQ(settings().Main.SortColumn, 1); // the number column, ascending
}

TEST_F(BrowsingTest, GridGroupCaptionsRunAcrossTheRowAndNumbersFit)
{
    settings().Options.GameList.GroupExpand = true;
    Window w = open(sample());
    w.main->SetGroupField(Platform);
    w.main->SetGridMode(true);
    GameListModel &m = *w.model();
    ASSERT_EQ(m.rowCount(), 3);
    QTest::qWait(50);
    const QHeaderView *header = w.list()->header();

    // The largest number, indented under its group with its check box, is not cut.
    const QModelIndex biggest = m.indexOfRow(m.rows().RowOfGame(w.main->catalog()->FindByNumber(12345)));
    ASSERT_TRUE(biggest.parent().isValid());
    EXPECT_GE(w.list()->visualRect(biggest).width(), w.list()->sizeHintForIndex(biggest).width());

    // A long group caption goes on drawing past the number column, over the row's empty cells.
    const QModelIndex group = m.index(1, m.treeColumn());
    ASSERT_TRUE(m.data(group).toString().startsWith(QStringLiteral("Switch Console Edition")));
    const QImage shot = w.list()->viewport()->grab().toImage();
    const QRect row = w.list()->visualRect(group);
    const int from = header->sectionViewportPosition(m.treeColumn()) + header->sectionSize(m.treeColumn()) + 2;
    const QRgb background = shot.pixel(shot.width() - 3, row.center().y());
    int inked = 0;
    for (int x = from; x < from + 40; ++x)
        for (int y = row.top(); y <= row.bottom(); ++y)
            inked += shot.pixel(x, y) != background ? 1 : 0;
    EXPECT_GT(inked, 10);

    // In list mode the number column widens for it too (the title column gives way).
    w.main->SetGridMode(false);
    const QModelIndex number = m.indexOfRow(m.rows().RowOfGame(w.main->catalog()->FindByNumber(12345)), 0);
    EXPECT_GE(w.list()->visualRect(number).width(), w.list()->sizeHintForIndex(number).width());
    EXPECT_EQ(header->sectionSize(0) + header->sectionSize(1), w.list()->viewport()->width());
}

TEST_F(BrowsingTest, FindBarReportsNoMatchClosesOnEscapeAndKeepsTheView)
{
    Window w = open(sample());
    w.main->SetGroupField(Platform);
    auto *value = child<QLineEdit>(*w.main, "EValue");
    w.main->action(QStringLiteral("ActionGameFind"))->trigger();
    ASSERT_TRUE(value->isVisible());

    typeInto(value, QStringLiteral("Zelda"));
    w.main->FindNext();
    EXPECT_EQ(w.main->statusBar()->currentMessage(), QStringLiteral("No game matches \"Zelda\""));

    typeInto(value, QStringLiteral("Dead"));
    w.main->FindNext();
    EXPECT_TRUE(w.main->statusBar()->currentMessage().isEmpty());
    ASSERT_EQ(shownTitle(w), QStringLiteral("Dead Cells"));
    w.main->FindNext(); // the one match is already chosen: nothing to report
    EXPECT_TRUE(w.main->statusBar()->currentMessage().isEmpty());
    EXPECT_EQ(shownTitle(w), QStringLiteral("Dead Cells"));
    const QModelIndex pcGroup = w.model()->index(0, 0);
    w.list()->expand(pcGroup);

    // Filtered on a value the chosen game lacks: nothing is chosen in the filtered view, and the
    // group opened by hand stays open in it.
    typeInto(value, QStringLiteral("Celeste"));
    w.main->action(QStringLiteral("ActionFindDisplay"))->trigger();
    ASSERT_EQ(w.model()->rows().matchCount(), 1);
    EXPECT_TRUE(w.list()->isExpanded(w.model()->index(0, 0)));
    QTest::qWait(200);
    EXPECT_EQ(w.main->selectedRowCount(), 0);

    // Escape closes the bar and ends the filter: the game chosen before is chosen and shown
    // again in an enabled form, inside its open group, and the other open group stays open.
    value->setFocus();
    QTest::keyClick(value, Qt::Key_Escape);
    EXPECT_FALSE(w.main->findChild<QToolBar *>(QStringLiteral("ToolbarFind"))->isVisible());
    EXPECT_FALSE(w.main->action(QStringLiteral("ActionFindDisplay"))->isChecked());
    EXPECT_EQ(w.model()->rows().matchCount(), -1);
    QTest::qWait(200);
    EXPECT_EQ(shownTitle(w), QStringLiteral("Dead Cells"));
    EXPECT_EQ(w.main->selectedRowCount(), 1);
    EXPECT_TRUE(child<QLineEdit>(*w.games->Form(), "EOriginalTitle")->isEnabled());
    const QModelIndex current = w.list()->currentIndex();
    ASSERT_TRUE(current.parent().isValid());
    EXPECT_TRUE(w.list()->isExpanded(current.parent()));
    EXPECT_TRUE(w.list()->isExpanded(w.model()->index(0, 0)));

    // A game chosen inside the filtered view wins over the one chosen before.
    w.main->action(QStringLiteral("ActionGameFind"))->trigger();
    w.main->action(QStringLiteral("ActionFindDisplay"))->trigger();
    const QModelIndex celeste = w.model()->index(0, w.model()->treeColumn(), w.model()->index(0, 0));
    w.list()->selectionModel()->setCurrentIndex(celeste, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::qWait(200);
    w.main->action(QStringLiteral("ActionGameFind"))->trigger();
    QTest::qWait(200);
    EXPECT_EQ(shownTitle(w), QStringLiteral("Celeste"));
}

// Each key of a filtered find bar that narrows the text filters only the games still shown; a
// change made elsewhere in the catalog meanwhile is still seen, and open groups stay open.
TEST_F(BrowsingTest, TypingThatNarrowsTheFilterSeesWhatARefreshSees)
{
    Window w = open(sample());
    w.main->SetGroupField(Platform);
    w.main->SortBy(1, false);
    auto *value = child<QLineEdit>(*w.main, "EValue");
    w.main->action(QStringLiteral("ActionGameFind"))->trigger();
    w.main->SetFindField(OriginalTitle);
    w.main->action(QStringLiteral("ActionFindDisplay"))->trigger();
    bool stayOpen = false; // from the second key on: the first one opened them by hand
    const auto shownGames = [&w, &stayOpen] {
        QStringList r;
        for (int i = 0; i < w.model()->rowCount(); ++i) {
            const QModelIndex group = w.model()->index(i, 0);
            EXPECT_TRUE(!stayOpen || w.list()->isExpanded(group)) << qPrintable(group.data().toString());
            for (int c = 0; c < w.model()->rowCount(group); ++c)
                r << w.model()->index(c, 1, group).data().toString();
        }
        return r;
    };
    keyClicks(value, QStringLiteral("e"));
    EXPECT_EQ(shownGames(), QStringList({QStringLiteral("Antichamber"), QStringLiteral("Celeste"), QStringLiteral("Dead Cells"),
                                         QStringLiteral("Eastward")}));
    w.list()->expandAll();
    stayOpen = true;
    keyClicks(value, QStringLiteral("a"));
    EXPECT_EQ(shownGames(), QStringList({QStringLiteral("Dead Cells"), QStringLiteral("Eastward")}));
    // A game hidden by the filter is changed elsewhere (a script, say) and now matches.
    for (const GamePtr &g : *w.main->catalog())
        if (g->text(OriginalTitle) == QLatin1String("Braid"))
            g->setText(OriginalTitle, QStringLiteral("Beast"));
    w.main->setModified(true);
    stayOpen = false; // its group held no game shown before: it is built closed
    keyClicks(value, QStringLiteral("s"));
    EXPECT_EQ(shownGames(), QStringList({QStringLiteral("Eastward"), QStringLiteral("Beast")}));
    EXPECT_EQ(w.model()->rows().matchCount(), 2);
    EXPECT_TRUE(w.list()->isExpanded(w.model()->index(0, 0)));
}

// Over a large list a key that narrows the filter is tested a part at a time while the window
// goes on with its events; a further key replaces that work, and a change made meanwhile is seen.
TEST_F(BrowsingTest, TypingIntoALargeFilteredListTestsInParts)
{
    const QString path = dir.filePath(QStringLiteral("large.qvr"));
    {
        GameList list;
        GenerateCatalog(list, 60000, 7, false);
        SaveBinaryCatalog(list, path);
    }
    Window w = open(path);
    w.main->SetGroupField(Platform);
    w.main->action(QStringLiteral("ActionGameFind"))->trigger();
    w.main->action(QStringLiteral("ActionFindDisplay"))->trigger();
    const auto freshCount = [&w] {
        ListRows fresh;
        fresh.Build(w.main->catalog(), w.model()->rows().query(), ListOptions());
        return fresh.matchCount();
    };
    w.main->SetFindValue(QStringLiteral("e"));
    const int wide = w.model()->rows().matchCount();
    ASSERT_GT(wide, 50000);
    w.main->SetFindValue(QStringLiteral("er"));
    EXPECT_TRUE(w.model()->rows().narrowing());
    EXPECT_EQ(w.model()->rows().matchCount(), wide) << "the list changes once every game is tested";
    w.main->SetFindValue(QStringLiteral("ere"));
    QTRY_VERIFY_WITH_TIMEOUT(!w.model()->rows().narrowing(), 20000);
    EXPECT_EQ(w.model()->rows().query().findValue, QStringLiteral("ere"));
    EXPECT_LT(w.model()->rows().matchCount(), wide);
    EXPECT_EQ(w.model()->rows().matchCount(), freshCount());

    // A game changed while the keys are tested, that matches only since.
    w.main->SetFindValue(QStringLiteral("er"));
    const int before = w.model()->rows().matchCount();
    w.main->SetFindValue(QStringLiteral("ere"));
    ASSERT_TRUE(w.model()->rows().narrowing());
    for (const GamePtr &g : *w.main->catalog())
        if (!FieldMatcher(QStringLiteral("er"), false).matches(*g, AllFields)) {
            g->setText(Comments, QStringLiteral("Found here"));
            break;
        }
    w.main->setModified(true);
    QTRY_VERIFY_WITH_TIMEOUT(!w.model()->rows().narrowing(), 20000);
    QTest::qWait(50);
    EXPECT_EQ(w.model()->rows().matchCount(), freshCount());
    EXPECT_LT(w.model()->rows().matchCount(), before);
}

TEST_F(BrowsingTest, OpenSelectsTheFirstGameAndDeleteTheNext)
{
    settings().Options.GameList.ConfirmDelete = true;
    Window w = open(sample());
    QTest::qWait(150);
    // Sorted by number: Braid (1) comes first.
    EXPECT_EQ(shownTitle(w), QStringLiteral("Braid"));
    EXPECT_TRUE(child<QLineEdit>(*w.games->Form(), "EOriginalTitle")->isEnabled());

    // Declined: the game stays selected and shown.
    answers << 2;
    w.main->action(QStringLiteral("ActionGameDelete"))->trigger();
    QTest::qWait(150);
    EXPECT_EQ(shownTitle(w), QStringLiteral("Braid"));
    EXPECT_EQ(w.main->selectedRowCount(), 1);

    // Deleted: the next game takes its place; after the last, the one before it.
    answers << 1;
    w.main->action(QStringLiteral("ActionGameDelete"))->trigger();
    QTest::qWait(150);
    EXPECT_EQ(shownTitle(w), QStringLiteral("Dead Cells"));
    EXPECT_TRUE(child<QLineEdit>(*w.games->Form(), "EOriginalTitle")->isEnabled());
    const QModelIndex last = w.model()->index(w.model()->rowCount() - 1, w.model()->treeColumn());
    w.list()->selectionModel()->setCurrentIndex(last, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::qWait(150);
    ASSERT_EQ(shownTitle(w), QStringLiteral("Antichamber"));
    answers << 1;
    w.main->action(QStringLiteral("ActionGameDelete"))->trigger();
    QTest::qWait(150);
    EXPECT_EQ(shownTitle(w), QStringLiteral("Eastward"));

    // Several at once leave nothing selected.
    w.list()->selectAll();
    QTest::qWait(150);
    settings().Options.GameList.ConfirmDelete = false;
    w.main->action(QStringLiteral("ActionGameDelete"))->trigger();
    QTest::qWait(150);
    EXPECT_EQ(w.main->catalog()->Count(), 0);
    EXPECT_EQ(w.main->selectedRowCount(), 0);
    EXPECT_EQ(shown(w), nullptr);
}

TEST_F(BrowsingTest, WindowCommandKeysWinOverTheFormsTextBoxes)
{
    settings().Options.GameList.ConfirmUndo = false;
    Window w = open(sample());
    QTest::qWait(150);
    ASSERT_EQ(shownTitle(w), QStringLiteral("Braid"));
    auto *title = child<QLineEdit>(*w.games->Form(), "EOriginalTitle");
    title->setFocus();
    typeInto(title, QStringLiteral("Braid II"));
    QTest::keyClick(title, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->text().contains(QStringLiteral("Braid II")));

    // Undo and redo keys stay with the box: they go back over its own typing, not the catalog's.
    QTest::keyClick(title, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NE(title->text(), QStringLiteral("Braid II"));
    QTest::keyClick(title, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(title->text(), QStringLiteral("Braid II"));

    // Keys of the box's own editing still edit.
    title->setCursorPosition(0);
    QTest::keyClick(title, Qt::Key_End);
    EXPECT_EQ(title->cursorPosition(), title->text().size());
}
