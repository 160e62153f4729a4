// The game commands on the real main window: commit on selection change, undo, add with each
// duplicate choice, change number, renumber, copy and paste between two catalogs, pictures.
#include "guitest.h"
#include "window_testutil.h"

#include "browse/gameclipboard.h"
#include "catalog/appinfo.h"
#include "catalog/binarycatalog.h"
#include "catalog/catalogfile.h"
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
#include "gui/main/undohistory.h"
#include "gui/numbering/numberwin.h"
#include "gui/numbering/renumberwin.h"
#include "browse/pictureimport.h"
#include "gui/pictures/pictureview.h"
#include "gui/pictures/picturepanel.h"
#include "settings/settings.h"

#include <QAccessible>
#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QDockWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

#include <functional>

using namespace vgc;
using namespace vgc::test;

namespace {

// Fixture for tests that drive the real main window: each test gets a temporary directory, a fresh
// program state, and a message box hook that records every question's text in asked and answers it
// from the answers queue. The helpers build a catalog file, open it in a window, and click rows
// the way a user would. A test queues its answers before triggering the command that asks.
class GameCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp, so gtest skips the test body rather than running it
        // against a missing directory.
        ASSERT_TRUE(dir.isValid());
        FreshProgramState(dir);
        // Answers are taken first in, first out; once the queue is empty every further question
        // gets 0. For example, after answers << 2 the first box returns 2 and a second one returns
        // 0.
        MessageWin::setAnswerHook([this](MessageWin &box) {
            asked << box.textLabel()->text();
            return answers.isEmpty() ? 0 : answers.takeFirst();
        });
    }
    // The hook's lambda captures this, so it is removed before the fixture goes away.
    void TearDown() override { MessageWin::setAnswerHook(nullptr); }

    // Numbers are stored exactly as given, so a test can set up gaps (1, 2, 3, 5) or duplicates on
    // purpose. Each game gets InitFields before its number and original title are set.
    QString makeCatalog(const QString &name, std::initializer_list<std::pair<int, const char *>> games)
    {
        GameList list;
        for (const auto &[number, title] : games) {
            Game &g = list.AddNew();
            g.InitFields();
            g.setNumber(number);
            g.setText(OriginalTitle, QLatin1String(title));
        }
        // name may contain a subdirectory such as "one/src.qvr"; filePath does not create it, so
        // tests that use one call mkpath first.
        const QString path = dir.filePath(name);
        SaveBinaryCatalog(list, path);
        return path;
    }

    // The window is shown before Start loads the catalog. The controller is created with the main
    // window passed to its constructor. The Window is returned by value, and the main window is
    // held by its unique_ptr.
    Window open(const QString &path)
    {
        Window w;
        w.main = std::make_unique<MainWindow>();
        w.games = new GameController(w.main.get());
        w.main->show();
        w.main->Start({path});
        // Next and previous need a focused control, which needs the active window.
        QApplication::setActiveWindow(w.main.get());
        return w;
    }

    // Waits until the list has reported its selection change; a loaded machine may take a while.
    static void settle(Window &w)
    {
        QTest::qWait(0);
        // An ASSERT inside a void helper ends only the helper; the calling test goes on and
        // reports its own checks.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.main->listView()->selectionSettling(); }, 10000));
    }

    // Clicks a game's row the way the user does and waits for the selection to settle.
    static void click(Window &w, qint32 number)
    {
        Game *g = w.main->catalog()->FindByNumber(number);
        ASSERT_NE(g, nullptr);
        const QModelIndex index = w.main->listModel()->indexOfRow(w.main->listModel()->rows().RowOfGame(g), 0);
        w.main->listView()->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        settle(w);
        ASSERT_EQ(w.games->ShownGame(), g);
    }

    // Reads the caption that the list model holds for the game's row, not the game's stored title,
    // so a test can see an uncommitted form edit reach the list.
    static QString caption(Window &w, const Game *g)
    {
        return w.main->listModel()->rows().row(w.main->listModel()->rows().RowOfGame(g)).caption;
    }

    // Sorted, so checks do not depend on catalog order; duplicates are kept, as in {1, 2, 2, 3,
    // 5}.
    static std::vector<qint32> numbers(const GameList &list)
    {
        std::vector<qint32> r;
        for (const GamePtr &g : list)
            r.push_back(g->number());
        std::sort(r.begin(), r.end());
        return r;
    }

    // Answers the next modal dialog of type T once it runs.
    template <typename T>
    static void whenShown(std::function<void(T &)> answer)
    {
        // Must be called before the command that opens the dialog. The zero-delay timer is queued
        // first and then fires inside the dialog's own modal event loop, where activeModalWidget
        // is that dialog. If no dialog of type T is active, the cast yields null and the assert
        // fails.
        QTimer::singleShot(0, [answer] {
            auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            answer(*dialog);
        });
    }

    // Lives as long as the fixture; every catalog, picture and fake file of a test is written in
    // it.
    QTemporaryDir dir;
    // Texts of every message box shown, in order; tests clear it to count the boxes of a single
    // step.
    QStringList asked;
    QList<int> answers;
};

// Covers the two sides of an edit: the list row and the file's modified flag follow the form at
// once, while the Game object changes only when the selection moves. Undo before that commit
// restores the form, and after it there is nothing left to undo.
TEST_F(GameCommandsTest, EditsReachTheGameWhenTheSelectionMovesAndUndoRevertsThem)
{
    Window w = open(makeCatalog(QStringLiteral("a.qvr"), {{1, "Alpha"}, {2, "Beta"}}));
    click(w, 1);
    Game *alpha = w.main->catalog()->FindByNumber(1);
    auto *title = child<QLineEdit>(*w.games->Form(), "EOriginalTitle");
    EXPECT_TRUE(title->isEnabled());
    typeInto(title, QStringLiteral("Alpha Prime"));
    // The row follows the form at once, the game only at the commit.
    EXPECT_EQ(caption(w, alpha), QStringLiteral("Alpha Prime"));
    EXPECT_EQ(alpha->text(OriginalTitle), QStringLiteral("Alpha"));
    // The file already counts as modified, even though the game itself is unchanged.
    EXPECT_TRUE(w.main->fileManager()->modified());

    // A borrower typed in the form colours the row as loaned at once.
    const QModelIndex row = w.main->listModel()->indexOfRow(w.main->listModel()->rows().RowOfGame(alpha), 1);
    EXPECT_FALSE(w.main->listModel()->data(row, Qt::ForegroundRole).isValid());
    typeInto(child<QWidget>(*w.games->Form(), "EBorrower"), QStringLiteral("Ann"));
    EXPECT_TRUE(w.main->listModel()->data(row, Qt::ForegroundRole).isValid());
    EXPECT_TRUE(alpha->text(Borrower).isEmpty());

    // Undo (confirmed) shows the stored values again.
    answers << 1;
    w.main->action(QStringLiteral("ActionGameUndo"))->trigger();
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(title->text(), QStringLiteral("Alpha"));
    EXPECT_EQ(caption(w, alpha), QStringLiteral("Alpha"));
    EXPECT_FALSE(w.main->listModel()->data(row, Qt::ForegroundRole).isValid());

    typeInto(title, QStringLiteral("Alpha Two"));
    // Moving to Beta commits the pending "Alpha Two" into alpha, and the form then shows Beta.
    click(w, 2);
    EXPECT_EQ(alpha->text(OriginalTitle), QStringLiteral("Alpha Two"));
    EXPECT_EQ(title->text(), QStringLiteral("Beta"));

    // After moving away and back, undo has nothing left to revert.
    click(w, 1);
    // With confirmation off no box is shown, and the undo finds nothing to revert because the edit
    // was already committed.
    settings().Options.GameList.ConfirmUndo = false;
    w.main->action(QStringLiteral("ActionGameUndo"))->trigger();
    EXPECT_EQ(title->text(), QStringLiteral("Alpha Two"));

    // Next and previous page through the rows while typing.
    title->setFocus();
    w.main->action(QStringLiteral("ActionGameNext"))->trigger();
    EXPECT_EQ(w.games->ShownGame(), w.main->catalog()->FindByNumber(2));
    w.main->action(QStringLiteral("ActionGameNext"))->trigger();
    // Next on the last row leaves no game shown, and the form's fields are disabled.
    EXPECT_EQ(w.games->ShownGame(), nullptr);
    EXPECT_FALSE(title->isEnabled());
}

// Each case opens the same four games (1, 2, 3, 5) and adds one. The proposed number is 6, one
// past the highest, not the gap at 4.
TEST_F(GameCommandsTest, AddWithEachDuplicateChoice)
{
    const struct
    {
        const char *name;
        int choice; // -1: the number is free
        std::vector<qint32> after;
    } cases[] = {
        {"free number", -1, {1, 2, 3, 5, 6}},
        {"accept", 0, {1, 2, 2, 3, 5}},
        {"give another", 1, {1, 2, 3, 5, 6}},
        {"shift", 2, {1, 2, 3, 4, 5}},
    };
    for (const auto &c : cases) {
        // Writing the same file name each time resets the catalog, and the window from the
        // previous case is destroyed at the end of the loop body.
        Window w = open(makeCatalog(QStringLiteral("add.qvr"), {{1, "A"}, {2, "B"}, {3, "C"}, {5, "E"}}));
        Game *oldTwo = w.main->catalog()->FindByNumber(2);
        whenShown<NumberWin>([&c](NumberWin &d) {
            auto *number = d.findChild<QSpinBox *>(QStringLiteral("ENumber"));
            EXPECT_EQ(number->value(), 6) << c.name;
            if (c.choice >= 0) {
                typeInto(number, QStringLiteral("2"));
                // Once a taken number is typed, OK stays disabled until one of the duplicate
                // choices grpNotUnique0 to grpNotUnique2 is picked.
                EXPECT_FALSE(d.findChild<QPushButton *>(QStringLiteral("btn1"))->isEnabled());
                d.findChild<QRadioButton *>(QStringLiteral("grpNotUnique%1").arg(c.choice))->click();
            }
            d.findChild<QPushButton *>(QStringLiteral("btn1"))->click();
        });
        Game *added = w.games->AddGame(true);
        ASSERT_NE(added, nullptr) << c.name;
        EXPECT_EQ(numbers(*w.main->catalog()), c.after) << c.name;
        EXPECT_EQ(added->number(), c.choice >= 0 ? 2 : 6) << c.name;
        EXPECT_EQ(w.games->ShownGame(), added) << c.name;
        // The old game 2 keeps 2 for the free and accept cases, becomes 6 with give another, and 3
        // with shift.
        EXPECT_EQ(oldTwo->number(), c.choice == 1 ? 6 : c.choice == 2 ? 3 : 2) << c.name;

        // The new game takes the date shown at the next commit.
        typeInto(child<QWidget>(*w.games->Form(), "EOriginalTitle"), QStringLiteral("New"));
        w.games->CommitGameForm();
        // A date greater than zero shows that the new game took the date the form showed.
        EXPECT_GT(added->intValue(Date), 0) << c.name;
        EXPECT_EQ(added->text(OriginalTitle), QStringLiteral("New"));
        // Still five games after the commit: the commit updates the added game and does not add
        // another.
        EXPECT_EQ(w.main->catalog()->Count(), 5);
    }

    // Without asking, the proposal is taken at once.
    settings().Options.GameInfo.AskNumber = false;
    Window w = open(makeCatalog(QStringLiteral("auto.qvr"), {{1, "A"}, {3, "C"}}));
    // FirstAvailable is set only after opening and still applies, so it is read when the game is
    // added; with games 1 and 3, the gap 2 is used.
    settings().Options.GameInfo.FirstAvailable = true;
    ASSERT_NE(w.games->AddGame(true), nullptr);
    EXPECT_EQ(numbers(*w.main->catalog()), (std::vector<qint32>{1, 2, 3}));
}

// Starting from 1 Delta, 2 alpha, 3 Charlie, 7 bravo, bravo is moved to 2 with the shift choice:
// alpha goes to 3 and Charlie to 4, and Delta keeps 1. The result is {1, 2, 3, 4}.
TEST_F(GameCommandsTest, ChangeNumberShiftsAndRenumberSortsFirst)
{
    Window w = open(makeCatalog(QStringLiteral("n.qvr"), {{1, "Delta"}, {2, "alpha"}, {3, "Charlie"}, {7, "bravo"}}));
    click(w, 7);
    Game *bravo = w.games->ShownGame();
    whenShown<NumberWin>([](NumberWin &d) {
        typeInto(d.findChild<QSpinBox *>(QStringLiteral("ENumber")), QStringLiteral("2"));
        d.findChild<QRadioButton *>(QStringLiteral("grpNotUnique2"))->click();
        d.findChild<QPushButton *>(QStringLiteral("btn1"))->click();
    });
    w.main->action(QStringLiteral("ActionGameNumber"))->trigger();
    EXPECT_EQ(bravo->number(), 2);
    EXPECT_EQ(numbers(*w.main->catalog()), (std::vector<qint32>{1, 2, 3, 4}));

    whenShown<RenumberWin>([](RenumberWin &d) {
        d.findChild<QComboBox *>(QStringLiteral("EOrderBy"))->setCurrentIndex(1); // original title
        d.findChild<QPushButton *>(QStringLiteral("btn1"))->click();
    });
    w.main->action(QStringLiteral("ActionGameRenumber"))->trigger();
    QStringList order;
    // The catalog is iterated in its own order, so the expected list also checks that the games
    // were put in their new number order.
    for (const GamePtr &g : *w.main->catalog())
        order << QStringLiteral("%1 %2").arg(g->number()).arg(g->text(OriginalTitle));
    // Lowercase alpha and bravo come before Charlie and Delta, so the title order ignores case.
    EXPECT_EQ(order, (QStringList{QStringLiteral("1 alpha"), QStringLiteral("2 bravo"), QStringLiteral("3 Charlie"), QStringLiteral("4 Delta")}));
    // The chosen order is stored in the settings for the next renumber.
    EXPECT_EQ(settings().Renumber.SortOrder, 1);
}

// The two catalogs sit in different directories, so a name relative to the source would not
// resolve from the target.
TEST_F(GameCommandsTest, CopyAndPasteBetweenTwoCatalogsBringsThePicture)
{
    QDir(dir.path()).mkpath(QStringLiteral("one"));
    QDir(dir.path()).mkpath(QStringLiteral("two"));
    Window source = open(makeCatalog(QStringLiteral("one/src.qvr"), {{4, "Source"}}));
    Window target = open(makeCatalog(QStringLiteral("two/dst.qvr"), {{9, "Target"}}));

    // A picture linked next to the source catalog stays reachable from the other one.
    QImage image(5, 7, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(dir.filePath(QStringLiteral("one/cover.png"))));
    click(source, 4);
    // Linking relatively stores only the name relative to the source catalog, "cover.png".
    ASSERT_TRUE(source.games->ImportPictureFile(dir.filePath(QStringLiteral("one/cover.png")), MethodLinkRelative));
    EXPECT_EQ(source.games->ShownGame()->pictureName(), QStringLiteral("cover.png"));
    typeInto(child<QWidget>(*source.games->Form(), "EDeveloper"), QStringLiteral("Uncommitted"));
    source.main->action(QStringLiteral("ActionGameCopy"))->trigger();
    // The copy takes the form's uncommitted Developer text, not only the stored values.
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->text().contains(QStringLiteral("Uncommitted")));

    click(target, 9);
    Game *dst = target.games->ShownGame();
    // Cleared before the paste to show that a paste keeps the target's checked state, as it keeps
    // its number 9.
    dst->setChecked(false);
    target.main->action(QStringLiteral("ActionGamePaste"))->trigger();
    // The picture is applied at once and its link is made absolute so it resolves from the
    // target's directory; the field values only go into the form.
    EXPECT_EQ(dst->pictureName(), dir.filePath(QStringLiteral("one/cover.png")));
    EXPECT_EQ(dst->text(OriginalTitle), QStringLiteral("Target")); // the values wait for the commit
    target.games->CommitGameForm();
    EXPECT_EQ(dst->text(OriginalTitle), QStringLiteral("Source"));
    EXPECT_EQ(dst->text(Developer), QStringLiteral("Uncommitted"));
    EXPECT_EQ(dst->number(), 9);
    EXPECT_FALSE(dst->checked());
    // The dock is shown before ShowPicture; the 5 by 7 size proves the file was read through the
    // absolute link.
    target.main->pictureDock()->show();
    target.games->ShowPicture();
    EXPECT_EQ(target.games->Pictures()->Image().size(), QSize(5, 7));

    // A clipboard without a game changes nothing.
    QApplication::clipboard()->setText(QStringLiteral("plain"));
    target.main->action(QStringLiteral("ActionGamePaste"))->trigger();
    EXPECT_EQ(child<QLineEdit>(*target.games->Form(), "EOriginalTitle")->text(), QStringLiteral("Source"));

    // The paste is one step: its picture and its values go back together.
    QAction *undo = target.main->action(QStringLiteral("ActionGameUndoStep"));
    EXPECT_EQ(undo->text(), QStringLiteral("&Undo paste game"));
    undo->trigger();
    EXPECT_EQ(dst->text(OriginalTitle), QStringLiteral("Target"));
    EXPECT_NE(dst->pictureName(), dir.filePath(QStringLiteral("one/cover.png")));
    // Undo is disabled after one step, so the paste and its commit made up the only step in the
    // history.
    EXPECT_FALSE(undo->isEnabled());
}

// A picture is first stored in the catalog; then two files that are not usable pictures are
// offered by two methods each. Every try must show one message and leave the stored picture, the
// data and the modified flag unchanged.
TEST_F(GameCommandsTest, FilesThatAreNoPicturesAreRefusedAndTheOldPictureStays)
{
    Window w = open(makeCatalog(QStringLiteral("refuse.qvr"), {{1, "One"}}));
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const QString good = dir.filePath(QStringLiteral("good.png"));
    ASSERT_TRUE(image.save(good));
    click(w, 1);
    ASSERT_TRUE(w.games->ImportPictureFile(good, MethodStore));
    // The stored picture's bytes; every later check compares the game's data with them.
    const QByteArray kept = w.games->ShownGame()->pictureData();

    const auto write = [this](const char *name, const QByteArray &bytes) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const QString fakes[] = {write("fake.png", "13 bytes text"),
                             write("cut.png", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16))}; // signature, then nothing
    for (const QString &fake : fakes) {
        // Cleared before each fake, so the later check shows that the refused imports did not mark
        // the file.
        w.main->fileManager()->SetModified(false);
        asked.clear();
        for (int method : {MethodStore, MethodLinkAbsolute})
            EXPECT_FALSE(w.games->ImportPictureFile(fake, method)) << fake.toStdString();
        // One message for each of the two methods.
        ASSERT_EQ(asked.size(), 2);
        EXPECT_TRUE(asked[0].startsWith(QStringLiteral("Unable to use this picture")));
        EXPECT_EQ(w.games->ShownGame()->pictureName(), QStringLiteral(".png"));
        EXPECT_EQ(w.games->ShownGame()->pictureData(), kept);
        EXPECT_FALSE(w.main->fileManager()->modified());
    }

    // A pasted game brings its values but not a picture that is none.
    Game copied;
    copied.InitFields();
    copied.setText(OriginalTitle, QStringLiteral("Pasted"));
    copied.setPictureName(QStringLiteral(".png"));
    copied.setPictureData(QByteArray("not a picture"));
    // GameToMimeData puts the copied game on the clipboard in the format the paste command reads.
    QApplication::clipboard()->setMimeData(GameToMimeData(copied));
    asked.clear();
    w.main->action(QStringLiteral("ActionGamePaste"))->trigger();
    // The single message is the refusal of the pasted picture; the title still goes to the form.
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(child<QLineEdit>(*w.games->Form(), "EOriginalTitle")->text(), QStringLiteral("Pasted"));
    EXPECT_EQ(w.games->ShownGame()->pictureData(), kept);
}

// Each of the four games gets the same image with the method value equal to its number. After
// saving and reloading, the names show what each value leaves: stored data (".png"), a copy beside
// the catalog ("pics_shot.png"), a relative link ("art/shot.png") and an absolute path.
TEST_F(GameCommandsTest, PicturesOfEachKindSurviveSaveAndReload)
{
    const QString path = makeCatalog(QStringLiteral("pics.qvr"), {{1, "One"}, {2, "Two"}, {3, "Three"}, {4, "Four"}});
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QDir(dir.path()).mkpath(QStringLiteral("art"));
    const QString png = dir.filePath(QStringLiteral("art/shot.png"));
    ASSERT_TRUE(image.save(png));
    {
        Window w = open(path);
        for (int n = 1; n <= 4; ++n) {
            click(w, n);
            ASSERT_TRUE(w.games->ImportPictureFile(png, n)) << n;
        }
        EXPECT_TRUE(w.main->action(QStringLiteral("ActionPicDelete"))->isEnabled());
        ASSERT_TRUE(w.main->fileManager()->Save());
    }
    GameList loaded;
    LoadCatalogFile(loaded, path);
    ASSERT_EQ(loaded.Count(), 4);
    const QString names[] = {QStringLiteral(".png"), QStringLiteral("pics_shot.png"), QStringLiteral("art/shot.png"), png};
    for (int n = 1; n <= 4; ++n) {
        const Game *g = loaded.FindByNumber(n);
        EXPECT_EQ(g->pictureName(), names[n - 1]) << n;
        // dir.path() is the catalog's directory, against which the copied and relative names
        // resolve.
        EXPECT_EQ(LoadPictureView(*g, dir.path()).image.size(), QSize(6, 4)) << n;
    }

    // Deleting a stored picture asks first; Cancel keeps it.
    Window w = open(path);
    click(w, 1);
    // 2 cancels, so the stored picture remains; the 1 queued next confirms the second delete.
    answers << 2;
    w.main->action(QStringLiteral("ActionPicDelete"))->trigger();
    EXPECT_EQ(w.games->ShownGame()->pictureName(), QStringLiteral(".png"));
    answers << 1;
    w.main->action(QStringLiteral("ActionPicDelete"))->trigger();
    EXPECT_TRUE(w.games->ShownGame()->pictureName().isEmpty());
    // With the picture gone, the delete command is disabled.
    EXPECT_FALSE(w.main->action(QStringLiteral("ActionPicDelete"))->isEnabled());
}

TEST_F(GameCommandsTest, DeleteAsksPerGameUntilYesToAll)
{
    // All three games are selected, and the one answer covers all of them: asked has one entry and
    // the catalog ends empty.
    Window w = open(makeCatalog(QStringLiteral("d.qvr"), {{1, "A"}, {2, "B"}, {3, "C"}}));
    w.main->listView()->selectAll();
    settle(w);
    answers << 2; // Yes to all
    w.main->action(QStringLiteral("ActionGameDelete"))->trigger();
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(w.main->catalog()->Count(), 0);
    EXPECT_TRUE(w.main->fileManager()->modified());
    EXPECT_EQ(w.games->ShownGame(), nullptr);
}

// Deleting many games at once takes them out in one pass; the games around them stay, in order.
TEST_F(GameCommandsTest, DeletingManyGamesKeepsTheOthersInOrder)
{
    // Confirmation is off, so the delete runs without a box.
    settings().Options.GameList.ConfirmDelete = false;
    GameList list;
    GenerateCatalog(list, 500, 3, false);
    const QString path = dir.filePath(QStringLiteral("many.qvr"));
    SaveBinaryCatalog(list, path);
    Window w = open(path);
    const GameListModel &m = *w.main->listModel();
    ASSERT_EQ(m.rowCount(), 500);
    // Rows 10..409 and row 450: more than are taken out row by row.
    std::vector<qint32> kept;
    QItemSelection picked(m.index(10, 0), m.index(409, 0));
    picked.select(m.index(450, 0), m.index(450, 0));
    for (int r = 0; r < 500; ++r)
        if (r < 10 || (r >= 410 && r != 450))
            kept.push_back(m.rows().row(m.rowId(m.index(r, 0))).game->number());
    w.main->listView()->selectionModel()->select(picked, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Command states are refreshed by hand from the selected row count, without waiting for the
    // selection to settle, so that Delete is enabled.
    w.main->UpdateCommandStates(w.main->selectedRowCount());
    w.main->action(QStringLiteral("ActionGameDelete"))->trigger();

    std::vector<qint32> left;
    for (const GamePtr &g : *w.main->catalog())
        left.push_back(g->number());
    // Comparing the catalog's order with the view's order before the delete shows that both keep
    // the same sequence.
    EXPECT_EQ(left, kept);
    ASSERT_EQ(m.rowCount(), 99);
    for (int r = 0; r < 99; ++r)
        EXPECT_EQ(m.rows().row(m.rowId(m.index(r, 0))).game->number(), kept[size_t(r)]);
    EXPECT_EQ(w.main->selectedRowCount(), 0);
    EXPECT_TRUE(w.main->fileManager()->modified());
    EXPECT_EQ(w.games->ShownGame(), nullptr);
}

TEST_F(GameCommandsTest, DroppedPicturesGoToOneNewGameWhenNothingIsSelected)
{
    // Without the number dialog, the dropped pictures can create a game with no question asked.
    settings().Options.GameInfo.AskNumber = false;
    settings().Options.GameInfo.PicImport.GetInfoMethod = MethodStore; // positive: do not ask
    Window w = open(makeCatalog(QStringLiteral("drop.qvr"), {{1, "A"}}));
    w.main->listView()->clearSelection(); // opening chose the first game
    // Gives the cleared selection time to reach the controller before checking that no game is
    // shown.
    QTest::qWait(200);
    ASSERT_EQ(w.games->ShownGame(), nullptr);
    QImage first(3, 3, QImage::Format_RGB32), second(9, 2, QImage::Format_RGB32);
    first.fill(Qt::red);
    second.fill(Qt::green);
    ASSERT_TRUE(first.save(dir.filePath(QStringLiteral("first.png"))));
    ASSERT_TRUE(second.save(dir.filePath(QStringLiteral("second.jpg"))));
    // The first drop creates the new game, number 2, and the second goes into that same game and
    // replaces its picture, so the catalog ends with two games and a 9 by 2 ".jpg".
    EXPECT_TRUE(w.games->DropFile(dir.filePath(QStringLiteral("first.png"))));
    EXPECT_TRUE(w.games->DropFile(dir.filePath(QStringLiteral("second.jpg"))));
    // The file does not exist and is no picture, yet the drop reports true and adds nothing.
    EXPECT_TRUE(w.games->DropFile(dir.filePath(QStringLiteral("notes.txt")))); // skipped
    ASSERT_EQ(w.main->catalog()->Count(), 2);
    Game *added = w.main->catalog()->FindByNumber(2);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->pictureName(), QStringLiteral(".jpg"));
    // An empty directory is enough because the picture is stored in the catalog.
    EXPECT_EQ(LoadPictureView(*added, QString()).image.size(), QSize(9, 2));
    EXPECT_TRUE(w.main->fileManager()->modified());
}

// ApplyPreferences takes effect on the form once the game is shown again, which is why game 1 is
// clicked a second time.
TEST_F(GameCommandsTest, PreferencesNameTheCustomFieldsAndTruncateRatings)
{
    Window w = open(makeCatalog(QStringLiteral("p.qvr"), {{1, "A"}}));
    click(w, 1);
    Game *g = w.games->ShownGame();
    g->setIntValue(Rating, 75);
    Settings &s = settings();
    s.Options.Display.Customize1Name = QStringLiteral("Shelf");
    s.Options.GameInfo.RatingTrunc = true;
    w.main->ApplyPreferences();
    click(w, 1);
    EXPECT_EQ(child<QLabel>(*w.games->Form(), "LCustomize1")->text(), QStringLiteral("Shelf:"));
    EXPECT_EQ(FieldNames()[CustomField1], QStringLiteral("Shelf"));
    // With truncation on, the stored 75 shows as "8".
    EXPECT_EQ(child<QAbstractSpinBox>(*w.games->Form(), "ERating")->text(), QStringLiteral("8"));

    s.Options.Display.Customize1Name.clear();
    s.Options.GameInfo.RatingTrunc = false;
    w.main->ApplyPreferences();
    EXPECT_EQ(FieldNames()[CustomField1], DefaultDisplayName(CustomField1));
    // Field names are shared by the whole program, so they are put back for the tests that follow.
    ResetFieldNames();
}

TEST_F(GameCommandsTest, KeysAndAccessibleNamesOfTheMainWindow)
{
    Window w = open(makeCatalog(QStringLiteral("keys.qvr"), {{1, "Alpha"}, {2, "Beta"}}));
    click(w, 1);

    // Ctrl+Q quits, beside the older key.
    const QList<QKeySequence> exitKeys = w.main->action(QStringLiteral("ActionExit"))->shortcuts();
    EXPECT_TRUE(exitKeys.contains(QKeySequence(QStringLiteral("Ctrl+Q"))));
    EXPECT_TRUE(exitKeys.contains(QKeySequence(QStringLiteral("Alt+F4"))));

    // Tab leaves the list for the form's first field, not for tool bar buttons.
    w.list()->setFocus();
    // Focus moves only while the window is active, so the test waits for it before pressing Tab.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.list()->hasFocus(); }, 2000));
    QTest::keyClick(w.list(), Qt::Key_Tab);
    QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->objectName(), QStringLiteral("EMedia"));

    // What a screen reader finds by walking the window's accessibility tree.
    QHash<QString, QString> names; // object name -> accessible name
    // Records each named object's accessible name. The depth limit of 40 bounds the recursion, and
    // nodes that are null or have no object name are skipped.
    std::function<void(QAccessibleInterface *, int)> walk = [&](QAccessibleInterface *node, int depth) {
        if (!node || depth > 40)
            return;
        if (QObject *o = node->object(); o && !o->objectName().isEmpty())
            names.insert(o->objectName(), node->text(QAccessible::Name));
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i), depth + 1);
    };
    walk(QAccessible::queryAccessibleInterface(w.main.get()), 0);
    EXPECT_FALSE(names.value(QStringLiteral("ListView1")).isEmpty());
    EXPECT_FALSE(names.value(QStringLiteral("BtnURL")).isEmpty());
    auto *date = w.main->findChild<QWidget *>(QStringLiteral("EDate"));
    ASSERT_NE(date, nullptr);
    // Each check box and date editor inside the date field must have its own accessible name.
    for (QWidget *part : date->findChildren<QWidget *>())
        if (qobject_cast<QCheckBox *>(part) || qobject_cast<QDateEdit *>(part)) {
            EXPECT_FALSE(QAccessible::queryAccessibleInterface(part)->text(QAccessible::Name).isEmpty()) << part->metaObject()->className();
        }
    auto *rating = w.main->findChild<QDoubleSpinBox *>(QStringLiteral("ERating"));
    auto *stars = w.main->findChild<QWidget *>(QStringLiteral("Stars"));
    ASSERT_NE(stars, nullptr);
    // The rating spin box may be absent; only when it exists is its value set and then looked for
    // in the stars' name.
    if (rating) {
        rating->setValue(7.5);
        QTest::qWait(0);
    }
    const QString starsName = QAccessible::queryAccessibleInterface(stars)->text(QAccessible::Name);
    EXPECT_TRUE(starsName.startsWith(QStringLiteral("Rating"))) << starsName.toStdString();
    if (rating) {
        EXPECT_TRUE(starsName.contains(QStringLiteral("7.5"))) << starsName.toStdString();
    }
}

// A game is copied to mime data and read back. Text with an accent, CRLF line breaks, the year and
// the picture bytes must come back unchanged, and the readable text must have "Name: value" lines.
TEST(GameClipboard, RecordAndTextRoundTrip)
{
    Game g;
    g.InitFields();
    g.setText(OriginalTitle, QStringLiteral("Céleste"));
    g.setText(Comments, QStringLiteral("two\r\nlines"));
    g.setIntValue(Year, 2018);
    g.setPictureName(QStringLiteral(".png"));
    g.setPictureData(QByteArray("\x89PNG", 4));
    std::unique_ptr<QMimeData> data(GameToMimeData(g));
    Game back;
    ASSERT_TRUE(GameFromMimeData(data.get(), back));
    EXPECT_EQ(back.text(OriginalTitle), QStringLiteral("Céleste"));
    EXPECT_EQ(back.text(Comments), QStringLiteral("two\r\nlines"));
    EXPECT_EQ(back.intValue(Year), 2018);
    EXPECT_EQ(back.pictureData(), QByteArray("\x89PNG", 4));
    EXPECT_TRUE(data->text().contains(FieldNames()[OriginalTitle] + QStringLiteral(": Céleste")));
    EXPECT_FALSE(data->text().contains(FieldNames()[Number] + u':')); // number 0 is left out

    // Cut short or missing, the record is refused.
    QMimeData shortData;
    // Only the first 10 bytes of the record are kept, which must be refused like a missing record.
    shortData.setData(QString::fromLatin1(ClipboardMimeType), data->data(QString::fromLatin1(ClipboardMimeType)).left(10));
    EXPECT_FALSE(GameFromMimeData(&shortData, back));
    EXPECT_FALSE(GameFromMimeData(nullptr, back));
}

} // namespace

// Undo and redo through their keys: each delete, commit or uncheck is one step, an undo that
// returns to the opened or saved state clears the modified flag, and a new change removes the
// steps that were undone.
TEST_F(GameCommandsTest, UndoAndRedoKeysWalkTheCatalogHistory)
{
    settings().Options.GameList.ConfirmDelete = false;
    Window w = open(makeCatalog(QStringLiteral("history.qvr"), {{1, "One"}, {2, "Two"}, {3, "Three"}, {4, "Four"}, {5, "Five"}}));
    GameList &catalog = *w.main->catalog();
    FileManager &files = *w.main->fileManager();
    QAction *undo = w.main->action(QStringLiteral("ActionGameUndoStep"));
    QAction *redo = w.main->action(QStringLiteral("ActionGameRedoStep"));
    QWidget *list = w.main->listView();
    const auto press = [&](Qt::KeyboardModifiers mods) {
        QApplication::setActiveWindow(w.main.get()); // the save's progress window took it
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Z, mods);
    };
    // Number of each selected row's game, sorted; rows without a game are skipped.
    const auto selectedNumbers = [&] {
        std::vector<qint32> r;
        for (int id : w.main->selectedRowIds())
            if (const Game *g = w.main->listModel()->rows().row(id).game.get())
                r.push_back(g->number());
        std::sort(r.begin(), r.end());
        return r;
    };
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(files.modified());

    // Delete three games, then Ctrl+Z: they are back, with their places, and selected.
    for (const GamePtr &g : catalog)
        g->setSelected(g->number() >= 2 && g->number() <= 4);
    w.main->RestoreSelection();
    settle(w);
    list->setFocus();
    // Alt+Delete deletes the three games in one step, named after their count.
    QTest::keyClick(list, Qt::Key_Delete, Qt::AltModifier);
    ASSERT_EQ(catalog.Count(), 2);
    EXPECT_TRUE(files.modified());
    EXPECT_EQ(undo->text(), QStringLiteral("&Undo delete 3 games"));
    press(Qt::ControlModifier);
    ASSERT_EQ(catalog.Count(), 5);
    EXPECT_EQ(numbers(catalog), (std::vector<qint32>{1, 2, 3, 4, 5}));
    // The game at index 2 is Three again, so the undo put the games back at their places.
    EXPECT_EQ(catalog.GameAt(2).text(OriginalTitle), QStringLiteral("Three"));
    EXPECT_EQ(selectedNumbers(), (std::vector<qint32>{2, 3, 4}));
    EXPECT_FALSE(files.modified()); // back at the state opened
    EXPECT_EQ(redo->text(), QStringLiteral("&Redo delete 3 games"));

    // Edit a field, move on, Ctrl+Z: the old value is back in the game, the form and the row.
    click(w, 1);
    auto *title = child<QLineEdit>(*w.games->Form(), "EOriginalTitle");
    typeInto(title, QStringLiteral("Uno"));
    click(w, 5);
    Game *one = catalog.FindByNumber(1);
    EXPECT_EQ(one->text(OriginalTitle), QStringLiteral("Uno"));
    EXPECT_TRUE(files.modified());
    // Committing the Uno edit removed the undone delete from the history.
    EXPECT_FALSE(redo->isEnabled()); // a new change drops what was undone
    press(Qt::ControlModifier);
    EXPECT_EQ(one->text(OriginalTitle), QStringLiteral("One"));
    EXPECT_EQ(w.games->ShownGame(), one);
    EXPECT_EQ(title->text(), QStringLiteral("One"));
    EXPECT_EQ(caption(w, one), QStringLiteral("One"));
    EXPECT_FALSE(files.modified());

    // Both redo keys; saving keeps the history, and undo then leaves the saved state.
    press(Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(one->text(OriginalTitle), QStringLiteral("Uno"));
    press(Qt::ControlModifier);
    QTest::keyClick(list, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(one->text(OriginalTitle), QStringLiteral("Uno"));
    ASSERT_TRUE(files.Save());
    EXPECT_FALSE(files.modified());
    // After the save, undoing leaves the saved state and marks the file, and redoing returns to
    // it.
    press(Qt::ControlModifier);
    EXPECT_TRUE(files.modified());
    EXPECT_EQ(one->text(OriginalTitle), QStringLiteral("One"));
    press(Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(files.modified());

    // A click on a check box is one step; "check selected" is one for all the games.
    w.main->listView()->selectAll();
    settle(w);
    w.main->action(QStringLiteral("ActionGameUncheck"))->trigger();
    EXPECT_EQ(catalog.CountInState(StateChecked), 0);
    EXPECT_EQ(undo->text(), QStringLiteral("&Undo uncheck 5 games"));
    // Unchecking five games was one step, so a single undo checks all five again.
    press(Qt::ControlModifier);
    EXPECT_EQ(catalog.CountInState(StateChecked), 5);
}

TEST_F(GameCommandsTest, UndoHistoryDockIsRememberedAndTheLimitApplies)
{
    // With a limit of 2, only the last two of the four commits can be undone.
    settings().Options.GameList.UndoLimit = 2;
    {
        Window w = open(makeCatalog(QStringLiteral("dock.qvr"), {{1, "One"}}));
        QDockWidget *dock = w.main->undoDock();
        EXPECT_TRUE(dock->isHidden());
        w.main->action(QStringLiteral("ActionDisplayUndoHistory"))->trigger();
        EXPECT_TRUE(dock->isVisible());
        Game *one = w.main->catalog()->FindByNumber(1);
        for (int i = 0; i < 4; ++i) {
            click(w, 1);
            typeInto(child<QLineEdit>(*w.games->Form(), "EOriginalTitle"), QStringLiteral("Title %1").arg(i));
            w.games->CommitGameForm();
        }
        EXPECT_EQ(one->text(OriginalTitle), QStringLiteral("Title 3"));
        QAction *undo = w.main->action(QStringLiteral("ActionGameUndoStep"));
        int undone = 0;
        for (; undo->isEnabled() && undone < 10; ++undone)
            undo->trigger();
        EXPECT_EQ(undone, 2);
        // Two undos lead from Title 3 back to Title 1; Title 0 is beyond the limit.
        EXPECT_EQ(one->text(OriginalTitle), QStringLiteral("Title 1"));
        // A jump in the history (a click in the dock) goes over both steps and selects the game.
        w.main->undoHistory()->stack()->setIndex(2);
        EXPECT_EQ(one->text(OriginalTitle), QStringLiteral("Title 3"));
        EXPECT_EQ(w.games->ShownGame(), one);
        // Stores the window state, including the dock's visibility, which the next window reads
        // when it opens.
        w.main->StoreState();
    }
    Window again = open(makeCatalog(QStringLiteral("dock2.qvr"), {{1, "One"}}));
    EXPECT_TRUE(again.main->undoDock()->isVisible());
}
