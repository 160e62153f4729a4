// The real main window on a catalog: open, group, filter, sort, grid mode, save and close.
#include "guitest.h"

#include "browse/pictureimport.h"
#include "catalog/appinfo.h"
#include "catalog/binarycatalog.h"
#include "catalog/catalogdocument.h"
#include "catalog/gamelist.h"
#include "catalog/generator.h"
#include "catalog/xmlcatalog.h"
#include "gui/common/filemanager.h"
#include "gui/dialogs/messagewin.h"
#include "gui/list/gamelistmodel.h"
#include "gui/list/gamelistview.h"
#include "gui/main/mainwindow.h"
#include "settings/settings.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QSplitter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

using namespace vgc;

namespace {

// One recorded message: its text and the window title, such as "Error" or "Warning".
struct Asked
{
    QString text;
    QString caption;
};

class MainWindowTest : public ::testing::Test
{
protected:
    // Each test gets a fresh settings state and a newly written binary catalog of 60 generated
    // games in its own temporary folder.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SetProgramFolder(dir.path() + u'/');
        settings().Reset();
        settings().Options.Display.Logo = false;
        catalogPath = dir.filePath(QStringLiteral("sample.qvr"));
        GameList list;
        GenerateCatalog(list, 60, 7, true);
        SaveBinaryCatalog(list, catalogPath);
        // Records every message box with its title and answers from the queue, 0 once it is empty.
        MessageWin::setAnswerHook([this](MessageWin &box) {
            asked.append({box.textLabel()->text(), box.windowTitle()});
            return answers.isEmpty() ? 0 : answers.takeFirst();
        });
    }
    // The hook captures this, so it is cleared before the fixture is destroyed.
    void TearDown() override { MessageWin::setAnswerHook(nullptr); }

    // The window is shown before Start so that it opens the catalog like a started program; the
    // caller owns it, and it is destroyed when the pointer goes.
    std::unique_ptr<MainWindow> open(const QStringList &args)
    {
        auto w = std::make_unique<MainWindow>();
        w->show();
        w->Start(args);
        return w;
    }

    // Status text such as "60 games", or "60 games (3 visible)" while a filter is shown.
    static QString counts(MainWindow &w) { return w.findChild<QLabel *>(QStringLiteral("StatusCounts"))->text(); }
    static QString modifiedPanel(MainWindow &w) { return w.findChild<QLabel *>(QStringLiteral("StatusModified"))->text(); }
    // Top-level rows only: group rows when the list is grouped.
    static int topRows(MainWindow &w) { return w.listModel()->rowCount(); }
    // True when every top-level row is a group row, and also when there are none.
    static bool allGroups(MainWindow &w)
    {
        for (int i = 0; i < topRows(w); ++i)
            if (!w.listModel()->rows().row(w.listModel()->rowId(w.listModel()->index(i, 0))).isGroup())
                return false;
        return true;
    }

    QTemporaryDir dir;
    QString catalogPath;
    QList<Asked> asked;
    QList<int> answers;
};

} // namespace

TEST(StartCatalog, CommandLineWinsUnlessItIsASwitch)
{
    const QString autoFile = QStringLiteral("/auto.qvr");
    struct Case { QStringList args; bool enabled; QString expected; };
    // Switches are matched whatever their case; /prefs takes the next argument as its value, and
    // the argument after the switches is the catalog. When that argument is empty or missing, the
    // auto file is used, or nothing when it is disabled. For example, "/prefs other.xml" leaves no
    // catalog, which gives the auto file when enabled and an empty result when not.
    const Case cases[] = {
        {{}, false, QString()},
        {{}, true, autoFile},
        {{QStringLiteral("games.qvr")}, true, QStringLiteral("games.qvr")},
        {{QStringLiteral("/prefs"), QStringLiteral("other.xml")}, true, autoFile},
        {{QStringLiteral("/prefs"), QStringLiteral("other.xml")}, false, QString()},
        {{QString(), QStringLiteral("games.qvr")}, true, autoFile},
        {{QStringLiteral("/TR_SHOW_ERRORS")}, true, autoFile},
        {{QStringLiteral("/home/me/games.qvr")}, true, QStringLiteral("/home/me/games.qvr")}, // an absolute path
        // A catalog may follow the switches.
        {{QStringLiteral("/prefs"), QStringLiteral("other.xml"), QStringLiteral("games.qvr")}, true, QStringLiteral("games.qvr")},
        {{QStringLiteral("/PREFS"), QStringLiteral("/tmp/p.xml"), QStringLiteral("/tr_show_errors"), QStringLiteral("/home/me/g.qvr")},
         false, QStringLiteral("/home/me/g.qvr")},
        {{QStringLiteral("/tr_show_errors"), QStringLiteral("games.qvr")}, false, QStringLiteral("games.qvr")},
        {{QStringLiteral("/prefs")}, true, autoFile},
    };
    // The arguments are joined into the failure message so a failing case can be told apart.
    for (const Case &c : cases)
        EXPECT_EQ(MainWindow::StartCatalog(c.args, c.enabled, autoFile), c.expected) << c.args.join(u' ').toStdString();
    // With no auto file set, nothing is opened, even when enabled.
    EXPECT_TRUE(MainWindow::StartCatalog({}, true, QString()).isEmpty());
}

TEST_F(MainWindowTest, OpensGroupsFiltersSortsAndSwitchesGrid)
{
    // A relative command-line path is expanded against the current folder.
    const QString relative = QDir::current().relativeFilePath(catalogPath);
    // The relative path has to come back as the absolute catalogPath.
    auto w = open({relative});
    EXPECT_EQ(w->fileManager()->FileName, catalogPath);
    // "[*]" is the placeholder Qt replaces with the modified mark.
    EXPECT_EQ(w->windowTitle(), QFileInfo(catalogPath).fileName() + QStringLiteral("[*] \u2014 Velmaris Game Catalog"));
    EXPECT_FALSE(w->isWindowModified());
    EXPECT_EQ(counts(*w), QStringLiteral("60 games"));
    EXPECT_EQ(topRows(*w), 60);
    EXPECT_EQ(w->recentFiles().value(0), catalogPath);
    EXPECT_TRUE(asked.isEmpty());

    w->SetGroupField(Platform);
    EXPECT_TRUE(allGroups(*w));
    // The games are grouped under platform rows, so there are fewer top-level rows than games.
    EXPECT_LT(topRows(*w), 60);

    w->ShowFindBar(true);
    auto *value = w->findChild<QLineEdit *>(QStringLiteral("EValue"));
    ASSERT_TRUE(value);
    EXPECT_TRUE(w->findChild<QToolBar *>(QStringLiteral("ToolbarFind"))->isVisible());
    const QString title = w->catalog()->GameAt(0).text(OriginalTitle);
    w->SetFindField(OriginalTitle);
    w->SetFindValue(title);
    // Shows only the games whose title matches the first game's, which is at least that one.
    w->action(QStringLiteral("ActionFindDisplay"))->trigger();
    const int visible = w->listModel()->rows().matchCount();
    EXPECT_GE(visible, 1);
    EXPECT_EQ(counts(*w), QStringLiteral("60 games (%1 visible)").arg(visible));
    // While the filter is shown, Find next is off.
    EXPECT_FALSE(w->action(QStringLiteral("ActionFindFindnext"))->isEnabled());
    w->ShowFindBar(false); // hiding the bar ends the filter
    EXPECT_EQ(counts(*w), QStringLiteral("60 games"));

    w->SetGroupField(-1);
    // Sorts column 1, the title, descending, so the first title is not below the last one,
    // ignoring case.
    w->SortBy(1, true);
    const GameListModel &m = *w->listModel();
    const QString firstTitle = m.data(m.index(0, 1)).toString();
    const QString lastTitle = m.data(m.index(59, 1)).toString();
    EXPECT_GE(firstTitle.compare(lastTitle, Qt::CaseInsensitive), 0);

    // Grid mode: the title sort becomes the formatted-title column; the form panel hides.
    w->action(QStringLiteral("ActionToolsGrid"))->trigger();
    EXPECT_TRUE(w->viewState().gridMode);
    // In grid mode the title sort moves to section 3, the formatted title.
    EXPECT_EQ(w->viewState().sortSection, 3);
    EXPECT_EQ(m.columnCount(), 33);
    EXPECT_TRUE(w->listView()->isColumnHidden(0));
    EXPECT_FALSE(w->gamePanel()->isVisible());
    // Moves logical section 10 to visual position 2; the layout string records that order, and it
    // has to be stored in the settings when grid mode ends.
    w->listView()->header()->moveSection(w->listView()->header()->visualIndex(10), 2);
    const QString layout = w->listView()->columnSettings();
    EXPECT_TRUE(layout.startsWith(QStringLiteral("i10:w")));
    w->SortBy(GridFieldSection(Publisher), false);
    w->action(QStringLiteral("ActionToolsGrid"))->trigger();
    // Publisher has no column outside grid mode, so the sort falls back to section 0, the number.
    EXPECT_EQ(w->viewState().sortSection, 0); // back from Publisher: the number column
    EXPECT_EQ(settings().Main.ColumnSettings, layout);
    EXPECT_TRUE(w->gamePanel()->isVisible());

    // Find next selects the matching game and shows it.
    Game *seen = nullptr;
    // Records the game that the window reports as current.
    QObject::connect(w.get(), &MainWindow::currentGameChanged, w.get(), [&seen](Game *g) { seen = g; });
    w->SetFindField(OriginalTitle);
    w->SetFindValue(title);
    w->FindNext();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->text(OriginalTitle), title);
    EXPECT_EQ(w->currentGame(), seen);
    // With a current game, Delete and Number are on.
    EXPECT_TRUE(w->action(QStringLiteral("ActionGameDelete"))->isEnabled());
    EXPECT_TRUE(w->action(QStringLiteral("ActionGameNumber"))->isEnabled());

    // Closing an unmodified catalog asks nothing and stores the view.
    EXPECT_TRUE(w->close());
    EXPECT_TRUE(asked.isEmpty());
    // On close the view is stored: no grouping, no grid mode, and the find field.
    EXPECT_EQ(settings().Main.Group, -1);
    EXPECT_FALSE(settings().Main.GridMode);
    EXPECT_EQ(settings().Main.FindField, int(OriginalTitle));
}

// The selection is carried over a rebuild as whole runs of rows: scattered games, runs inside
// groups, and everything at once, regrouped in between.
TEST_F(MainWindowTest, SelectionSurvivesRefreshesAndRegrouping)
{
    // With the groups expanded, selecting all takes every game row as well as the group rows.
    settings().Options.GameList.GroupExpand = true; // "select all" takes the rows shown
    auto w = open({catalogPath});
    w->SetGroupField(Platform);
    const GameListModel &m = *w->listModel();
    QItemSelectionModel *sm = w->listView()->selectionModel();
    // Maps the selected row ids to their games; group rows have no game and are skipped.
    const auto selectedGames = [&] {
        QSet<const Game *> games;
        for (int id : w->selectedRowIds())
            if (const Game *g = m.rows().row(id).game.get())
                games.insert(g);
        return games;
    };
    // In the largest group: its first three games and its fifth; one game of another group.
    int largest = 0;
    // Picks the group with the most games, comparing child counts.
    for (int g = 1; g < m.rowCount(); ++g)
        if (m.rowCount(m.index(g, m.treeColumn())) > m.rowCount(m.index(largest, m.treeColumn())))
            largest = g;
    const QModelIndex first = m.index(largest, m.treeColumn());
    // A second group: 1 if the largest is group 0, otherwise 0.
    const QModelIndex last = m.index(largest == 0 ? 1 : 0, m.treeColumn());
    ASSERT_GE(m.rowCount(first), 5);
    QItemSelection picked;
    // Rows 0 to 2 form one run; row 4 stands alone after a gap at 3. With one game of another
    // group, five games are picked.
    for (int r : {0, 1, 2, 4})
        picked.select(m.index(r, 0, first), m.index(r, 0, first));
    picked.select(m.index(0, 0, last), m.index(0, 0, last));
    sm->select(picked, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const QSet<const Game *> before = selectedGames();
    ASSERT_EQ(before.size(), 5);
    EXPECT_EQ(w->selectedRowCount(), 5);

    // A full rebuild, then ungrouping and regrouping, must all keep the same five games selected.
    w->RefreshList(true);
    EXPECT_EQ(selectedGames(), before);
    w->SetGroupField(-1);
    EXPECT_EQ(selectedGames(), before);
    w->SetGroupField(Platform);
    EXPECT_EQ(selectedGames(), before);

    // Every row, groups included; the games come back selected, the group rows do not.
    w->listView()->selectAll();
    // All 60 games plus one row per group.
    EXPECT_EQ(w->selectedRowCount(), 60 + m.rowCount());
    w->RefreshList(true);
    // After the rebuild only the 60 games are selected again; the group rows are not.
    EXPECT_EQ(w->selectedRowCount(), 60);
    EXPECT_EQ(selectedGames().size(), 60);
    // Each group's games form one contiguous run, so the selection needs about one range per
    // group, not one per row.
    EXPECT_LE(sm->selection().size(), m.rowCount() + 1); // runs, not a range per row
}

TEST_F(MainWindowTest, CheckingMarksModifiedAndSaveKeepsABackup)
{
    auto w = open({catalogPath});
    GameListModel &m = *w->listModel();
    ASSERT_EQ(w->catalog()->Count(), 60);
    ASSERT_EQ(m.rowCount(), 60);
    const QModelIndex first = m.index(0, m.treeColumn());
    Game *game = m.gameAt(first);
    ASSERT_TRUE(game);
    const bool was = game->checked();
    // Flips the check through the model, the way a click on the check box does.
    m.setData(first, was ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(game->checked(), !was);
    EXPECT_TRUE(w->fileManager()->modified());
    EXPECT_EQ(modifiedPanel(*w), QStringLiteral("Modified"));

    w->action(QStringLiteral("ActionFileSave"))->trigger();
    EXPECT_FALSE(w->fileManager()->modified());
    EXPECT_TRUE(modifiedPanel(*w).isEmpty());
    // Saving over the existing file leaves a backup beside it.
    EXPECT_TRUE(QFile::exists(CatalogDocument::BackupName(catalogPath)));
    GameList reread;
    LoadBinaryCatalog(reread, catalogPath);
    EXPECT_EQ(reread.Count(), 60);
    // The re-read file has as many checked games as the catalog in memory.
    EXPECT_EQ(reread.CountInState(StateChecked), w->catalog()->CountInState(StateChecked));

    // Closing with changes: Cancel keeps the window, No discards.
    w->action(QStringLiteral("ActionGameSelCheck"))->trigger();
    // Checks the whole selection, then unchecks all, leaving no game checked.
    w->action(QStringLiteral("ActionGameUncheck"))->trigger();
    EXPECT_EQ(w->catalog()->CountInState(StateChecked), 0);
    EXPECT_TRUE(w->fileManager()->modified());
    // 3 is Cancel: the window stays open.
    answers = {3};
    EXPECT_FALSE(w->close());
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].text.startsWith(QStringLiteral("Current catalog has been modified.")));
    // The question names the catalog's path at its end.
    EXPECT_TRUE(asked[0].text.endsWith(catalogPath));
    // 2 is No: the window closes without saving.
    answers = {2};
    EXPECT_TRUE(w->close());
    reread.Clear();
    LoadBinaryCatalog(reread, catalogPath);
    // The saved file still has checked games, so the unchecking never reached it.
    EXPECT_GT(reread.CountInState(StateChecked), 0); // the changes were discarded
}

TEST_F(MainWindowTest, SaveAsXmlAsksAboutStoredPictures)
{
    auto w = open({catalogPath});
    // The generated catalog has pictures stored in it, which is what makes Save As XML ask.
    ASSERT_TRUE(w->catalog()->HasPictures(true, false, false));
    const QString xml = dir.filePath(QStringLiteral("out.xml"));
    // Replaces the file dialog with a fixed answer.
    w->fileManager()->ChooseSaveFile = [&xml](const QString &) { return xml; };
    answers = {3}; // Cancel
    w->action(QStringLiteral("ActionFileSaveAs"))->trigger();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].text.contains(QStringLiteral("pictures stored in it")));
    EXPECT_FALSE(QFile::exists(xml));
    // On OK the stored pictures are written out as files, so the catalog no longer holds any.
    answers = {1}; // OK: the pictures become files
    w->action(QStringLiteral("ActionFileSaveAs"))->trigger();
    EXPECT_TRUE(QFile::exists(xml));
    EXPECT_EQ(w->fileManager()->FileName, xml);
    EXPECT_FALSE(w->catalog()->HasPictures(true, false, false));
}

TEST_F(MainWindowTest, FailedOpenLeavesAnEmptyCatalog)
{
    auto w = open({dir.filePath(QStringLiteral("missing.qvr"))});
    ASSERT_EQ(asked.size(), 1);
    // A missing file gives a single Error message and leaves an untitled, empty catalog.
    EXPECT_EQ(asked[0].caption, QStringLiteral("Error"));
    EXPECT_TRUE(asked[0].text.startsWith(QStringLiteral("Unable to load file")));
    EXPECT_TRUE(w->fileManager()->FileName.isEmpty());
    EXPECT_EQ(w->catalog()->Count(), 0);
    EXPECT_TRUE(w->windowTitle().startsWith(QStringLiteral("<untitled>[*]")));
    EXPECT_EQ(counts(*w), QStringLiteral("0 games"));
}

TEST_F(MainWindowTest, FailedOpenKeepsTheOpenCatalog)
{
    auto w = open({catalogPath});
    ASSERT_EQ(w->catalog()->Count(), 60);
    GameListModel &m = *w->listModel();
    const QModelIndex first = m.index(0, m.treeColumn());
    // Toggles one check so there are unsaved changes.
    m.setData(first, m.gameAt(first)->checked() ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    ASSERT_TRUE(w->fileManager()->modified());
    const QString fake = dir.filePath(QStringLiteral("notes.qvr"));
    QFile f(fake);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("just some text\n");
    f.close();

    // The first answer goes to the save question, the second to the error about the file that is
    // no catalog.
    answers = {2, 0}; // do not save; then the error
    EXPECT_FALSE(w->fileManager()->Open(fake));
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[1].caption, QStringLiteral("Error"));
    EXPECT_EQ(w->catalog()->Count(), 60);
    EXPECT_EQ(m.rowCount(), 60);
    EXPECT_EQ(w->fileManager()->FileName, catalogPath);
    // A failed open leaves the catalog as it was, unsaved changes included, even though the answer
    // was not to save.
    EXPECT_TRUE(w->fileManager()->modified()); // the unsaved changes are still there
    EXPECT_TRUE(w->windowTitle().startsWith(QFileInfo(catalogPath).fileName()));
    EXPECT_TRUE(w->isWindowModified());
}

TEST_F(MainWindowTest, SaveAsElsewhereKeepsPictureLinks)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("a/pics")) && QDir(dir.path()).mkpath(QStringLiteral("b")));
    QFile picture(dir.filePath(QStringLiteral("a/pics/cover.gif")));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    // Only the picture's location is compared, so its content hardly matters.
    picture.write("GIF89a");
    picture.close();
    const QString source = dir.filePath(QStringLiteral("a/games.xml"));
    {
        GameList list;
        GenerateCatalog(list, 3, 7, false);
        // The link is relative to the catalog's folder, a.
        list.GameAt(0).setPictureName(QStringLiteral("pics/cover.gif"));
        SaveXmlCatalog(list, source);
    }
    auto w = open({source});
    ASSERT_EQ(w->catalog()->Count(), 3);
    const QString target = dir.filePath(QStringLiteral("b/copy.xml"));
    w->fileManager()->ChooseSaveFile = [&target](const QString &) { return target; };
    w->action(QStringLiteral("ActionFileSaveAs"))->trigger();
    ASSERT_EQ(w->fileManager()->FileName, target);
    EXPECT_FALSE(w->fileManager()->modified());

    // Resolves the first linked picture against the folder of the new file. canonicalFilePath is
    // empty for a file that does not exist, so a match also shows the link reaches the real
    // picture.
    const auto linkedFile = [&target](const GameList &list) {
        for (const GamePtr &g : list)
            if (!g->pictureName().isEmpty())
                return QFileInfo(LinkedPicturePath(*g, CatalogFolder(target))).canonicalFilePath();
        return QString();
    };
    GameList reread;
    LoadXmlCatalog(reread, target);
    // Under b the old relative link would point at nothing, so both the saved file and the catalog
    // in memory must lead back to a/pics/cover.gif.
    EXPECT_EQ(linkedFile(reread), QFileInfo(picture).canonicalFilePath());
    EXPECT_EQ(linkedFile(*w->catalog()), QFileInfo(picture).canonicalFilePath());
}

TEST_F(MainWindowTest, DamagedFileOpensWithItsGamesAndIsSavedUnderAnotherName)
{
    QFile f(catalogPath);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QByteArray whole = f.readAll();
    // Cuts the file to two thirds of its size, so only part of the games can be read.
    f.resize(whole.size() * 2 / 3);
    f.close();
    const QByteArray damaged = [&] {
        QFile r(catalogPath);
        r.open(QIODevice::ReadOnly);
        return r.readAll();
    }();
    // True while the file on disk still holds the damaged bytes.
    const auto unchanged = [&] {
        QFile r(catalogPath);
        return r.open(QIODevice::ReadOnly) && r.readAll() == damaged;
    };

    auto w = open({catalogPath});
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].caption, QStringLiteral("Warning"));
    const int read = w->catalog()->Count();
    // Some games are read and opened despite the damage, with a Warning.
    EXPECT_GT(read, 0);
    EXPECT_LT(read, 60);
    EXPECT_EQ(w->fileManager()->FileName, catalogPath);

    // Save offers Save As instead of saving over; Cancel keeps everything as it is.
    QStringList chosen;
    QString target;
    w->fileManager()->ChooseSaveFile = [&](const QString &preset) {
        chosen << preset;
        return target;
    };
    answers = {2};
    // Marked modified so that Save has something to do.
    w->setModified();
    w->action(QStringLiteral("ActionFileSave"))->trigger();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(asked[1].text.contains(QStringLiteral("damaged")));
    // Cancelling the damaged-file question opens no save dialog, and nothing changes on disk.
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_TRUE(w->fileManager()->modified());
    EXPECT_TRUE(unchanged());

    // Save As to another name: the damaged file stays for a repair attempt.
    target = dir.filePath(QStringLiteral("rescued.qvr"));
    answers = {1};
    // 1 goes on to Save As; the chosen name differs from the damaged file, which stays as it was.
    w->action(QStringLiteral("ActionFileSave"))->trigger();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_TRUE(unchanged());
    EXPECT_EQ(w->fileManager()->FileName, target);
    EXPECT_FALSE(w->fileManager()->modified());
    GameList reread;
    // The rescued copy reads without a warning and holds the same games.
    EXPECT_TRUE(LoadBinaryCatalog(reread, target).warning.isEmpty());
    EXPECT_EQ(reread.Count(), read);

    // Choosing the damaged file itself in the save dialog is the user's explicit decision.
    w->fileManager()->Open(catalogPath);
    asked.clear();
    // This time the save dialog returns the damaged file's own path, so the file is written over.
    target = catalogPath;
    answers = {1};
    w->setModified();
    w->action(QStringLiteral("ActionFileSave"))->trigger();
    reread.Clear();
    EXPECT_TRUE(LoadBinaryCatalog(reread, catalogPath).warning.isEmpty());
    EXPECT_EQ(reread.Count(), read);
    EXPECT_FALSE(w->fileManager()->modified());
    answers = {2};
    w->close();
}

TEST_F(MainWindowTest, FileChangedOnDiskAsksToReloadOrSaveOver)
{
    auto w = open({catalogPath});
    ASSERT_EQ(w->catalog()->Count(), 60);
    // Another program adds a game behind the window's back.
    const auto otherWriter = [&](int count) {
        GameList theirs;
        GenerateCatalog(theirs, count, 7, true);
        CatalogDocument doc;
        doc.Save(theirs, catalogPath);
    };
    otherWriter(61);
    const QByteArray theirs = [&] {
        QFile r(catalogPath);
        r.open(QIODevice::ReadOnly);
        return r.readAll();
    }();

    // The watcher notices it: keeping this version marks the catalog modified.
    answers = {2};
    // Waits up to 100 × 50 ms, five seconds, for the file watcher's question.
    for (int i = 0; i < 100 && asked.isEmpty(); ++i)
        QTest::qWait(50);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].text.contains(QStringLiteral("changed by another program")));
    EXPECT_EQ(w->catalog()->Count(), 60);
    EXPECT_TRUE(w->fileManager()->modified());

    // Saving over it keeps their version as the backup, whatever the backup preference says.
    settings().Options.Files.Backup = false;
    w->action(QStringLiteral("ActionFileSave"))->trigger();
    EXPECT_FALSE(w->fileManager()->modified());
    QFile backup(CatalogDocument::BackupName(catalogPath));
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    EXPECT_EQ(backup.readAll(), theirs);
    GameList reread;
    LoadBinaryCatalog(reread, catalogPath);
    EXPECT_EQ(reread.Count(), 60);
    // Lets any pending watcher signal arrive; the window's own save must cause no question.
    QCoreApplication::processEvents();
    EXPECT_EQ(asked.size(), 1) << "its own save is no change to ask about";

    // A change the watcher has not reported yet is caught by the check before saving: Reload.
    asked.clear();
    // 1 is Reload: the check before saving finds the change, and the catalog becomes the other
    // program's 62 games, unmodified.
    answers = {1};
    otherWriter(62);
    w->setModified();
    w->action(QStringLiteral("ActionFileSave"))->trigger();
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_TRUE(asked[0].text.contains(QStringLiteral("changed by another program")));
    EXPECT_EQ(w->catalog()->Count(), 62);
    EXPECT_FALSE(w->fileManager()->modified());
    // A later watcher report of the same change must not ask again.
    QTest::qWait(100);
    EXPECT_EQ(asked.size(), 1);
    answers = {2};
    w->close();
}

TEST_F(MainWindowTest, NextAndPreviousStayAmongSiblings)
{
    settings().Options.GameList.GroupExpand = true;
    auto w = open({catalogPath});
    w->SetGroupField(Platform);
    w->listView()->setFocus();
    QApplication::setActiveWindow(w.get());
    GameListModel &m = *w->listModel();
    const QModelIndex group = m.index(0, 0);
    const int n = m.rowCount(group);
    ASSERT_GT(n, 0);
    // The second-to-last game of group 0, or its only game when the group has one.
    w->listView()->selectionModel()->setCurrentIndex(m.index(n - 2 < 0 ? 0 : n - 2, m.treeColumn(), group),
                                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (n >= 2) {
        w->MoveToSibling(true);
        EXPECT_EQ(w->listView()->currentIndex().row(), n - 1);
        EXPECT_EQ(w->currentGame(), m.gameAt(w->listView()->currentIndex()));
    }
    // From the group's last game: nothing is selected and no game is shown.
    w->MoveToSibling(true);
    EXPECT_FALSE(w->listView()->currentIndex().isValid());
    EXPECT_EQ(w->selectedRowCount(), 0);
    EXPECT_EQ(w->currentGame(), nullptr);
    // Without a focused row, previous goes to the last row of the whole tree.
    w->MoveToSibling(false);
    const QModelIndex last = w->listView()->currentIndex();
    EXPECT_TRUE(last.parent().isValid());
    EXPECT_EQ(last.row(), m.rowCount(last.parent()) - 1);
    EXPECT_EQ(last.parent().row(), m.rowCount() - 1);
}

TEST_F(MainWindowTest, ToolbarButtonsAndViewStateSurviveARestart)
{
    {
        auto w = open({catalogPath});
        QAction *loans = nullptr;
        for (QAction *a : w->findChild<QToolBar *>(QStringLiteral("ToolbarMain"))->actions())
            if (a->objectName() == QLatin1String("TBItemLoans"))
                loans = a;
        ASSERT_TRUE(loans);
        EXPECT_TRUE(loans->isVisible());
        // Hiding the loans button is stored on close and restored on the next start.
        loans->setVisible(false);
        w->SetGroupField(Year);
        w->SetGridMode(true);
        w->SortBy(GridFieldSection(Year), true);
        EXPECT_TRUE(w->close());
    }
    // Sort columns are stored as the section plus one, negated when descending: section s,
    // descending, becomes -(s + 1).
    EXPECT_EQ(settings().Main.SortColumn, -(GridFieldSection(Year) + 1));
    auto w = open({catalogPath});
    for (QAction *a : w->findChild<QToolBar *>(QStringLiteral("ToolbarMain"))->actions()) {
        if (a->objectName() == QLatin1String("TBItemLoans")) {
            EXPECT_FALSE(a->isVisible());
        }
    }
    EXPECT_EQ(w->viewState().groupField, int(Year));
    EXPECT_TRUE(w->viewState().gridMode);
    EXPECT_EQ(w->viewState().sortSection, GridFieldSection(Year));
    EXPECT_TRUE(w->viewState().descending);
    // A stored sort column beyond the sections present starts with the number column.
    w->close();
    settings().Main.GridMode = false;
    // 17 means section 16, ascending, which is beyond the sections of the list outside grid mode,
    // so the sort starts on the number column.
    settings().Main.SortColumn = 17;
    auto again = open({catalogPath});
    EXPECT_EQ(again->viewState().sortSection, 0);
    EXPECT_FALSE(again->viewState().descending);
}

TEST_F(MainWindowTest, SpaceChecksTheSelectionAndGroupRowsSelectTheirGames)
{
    auto w = open({catalogPath});
    w->SetGroupField(Platform);
    GameListModel &m = *w->listModel();
    QItemSelectionModel *sm = w->listView()->selectionModel();

    // A selected group row enables "Select whole group"; it selects the games and no group.
    const QModelIndex group = m.index(0, m.treeColumn());
    // A group row as the current and only selected row.
    sm->setCurrentIndex(group, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::qWait(150);
    QAction *selGroup = w->action(QStringLiteral("ActionGameSelGroup"));
    ASSERT_TRUE(selGroup->isEnabled());
    // A group row is no game, so Delete is off.
    EXPECT_FALSE(w->action(QStringLiteral("ActionGameDelete"))->isEnabled());
    selGroup->trigger();
    const int games = m.rowCount(m.index(0, 0));
    EXPECT_EQ(w->selectedRowCount(), games);
    // The group's games get selected, not the group row, and the current row moves onto one of
    // those games.
    EXPECT_FALSE(sm->isRowSelected(0, QModelIndex()));
    EXPECT_TRUE(w->listView()->currentIndex().parent().isValid());

    // Space follows the focused game: every selected game takes its new state.
    Game *focused = m.gameAt(w->listView()->currentIndex());
    ASSERT_TRUE(focused);
    // Space sets every selected game to the opposite of the focused game's state.
    const bool target = !focused->checked();
    w->listView()->setFocus();
    QTest::keyClick(w->listView(), Qt::Key_Space);
    for (const QModelIndex &i : sm->selectedRows(m.treeColumn()))
        EXPECT_EQ(m.gameAt(i)->checked(), target);
    EXPECT_TRUE(w->fileManager()->modified());
    EXPECT_EQ(modifiedPanel(*w), QStringLiteral("Modified"));

    // Without check boxes the check commands are gone and Space changes nothing.
    settings().Options.GameList.Checkboxes = false;
    // Without check boxes the model gives no check state, and the check command is hidden.
    w->ApplyPreferences();
    EXPECT_FALSE(w->action(QStringLiteral("ActionGameCheck"))->isVisible());
    EXPECT_FALSE(m.data(m.index(0, m.treeColumn(), m.index(0, 0)), Qt::CheckStateRole).isValid());
    // 2 answers the save question with No, so the window closes without saving.
    answers = {2};
    w->close();
}

// A window destroyed without being closed first (as on an abort) must not run its handlers on
// members that are already gone while its docks and tool bars hide.
TEST_F(MainWindowTest, DestroyedWithVisibleDocksWithoutClosing)
{
    auto w = open({catalogPath});
    w->action(QStringLiteral("ActionGamePictureShow"))->trigger();
    w->action(QStringLiteral("ActionGameFind"))->trigger();
    // Lets the triggered commands take effect before the window is destroyed.
    QCoreApplication::processEvents();
    // Destroys the window without closing it first; the test passes if this does not crash.
    w.reset();
    SUCCEED();
}
