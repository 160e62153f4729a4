// Every kind of change the window keeps in its undo history, done through the code that makes it,
// then undone and redone: the catalog written out must match, byte for byte, the one before and
// the one after the change.

#include "browse/gameclipboard.h"
#include "browse/numbering.h"
#include "browse/pictureimport.h"
#include "catalog/binarycatalog.h"
#include "catalog/catalogstep.h"
#include "catalog/fields.h"
#include "catalog/gamelist.h"
#include "catalog/testlocale.h"
#include "loans/loanbook.h"

#include <QBuffer>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>

#include <functional>
#include <memory>

using namespace vgc;

// Imports every game of the catalog `source` into `list` (in a file of its own: the import options
// and the picture commands both name their picture methods). With `updates`, games the catalog
// holds already are updated, and handed to it as they were before.
int ImportCatalog(GameList &list, const QString &source, const QString &catalogFile, StepRecorder *updates = nullptr);

namespace {

// Serialises the list with the binary catalog writer into an in-memory buffer, so every test here
// compares catalog states by their saved bytes. Anything that format does not store takes no part
// in the comparison.
QByteArray written(const GameList &list)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    SaveBinaryCatalog(list, buffer);
    return bytes;
}

// Builds a shared game with its fields initialised before the number and title are set. The tests
// tell games apart by that number and title.
GamePtr makeGame(qint32 number, const QString &title)
{
    auto g = std::make_shared<Game>();
    g->InitFields();
    g->setNumber(number);
    g->setText(OriginalTitle, title);
    return g;
}

// The fixture gives every kind of change something to act on. Game 0 holds a stored picture, game
// 1 a linked one, game 2 a borrower and a long description, game 3 a check mark and game 4 a
// rating, and the catalog has an owner. SetUp can run again on the same temporary folder, which
// rewrites the picture file.
class UndoStepsTest : public LocaleTest
{
protected:
    void SetUp() override
    {
        LocaleTest::SetUp();
        catalogFile = dir.filePath(QStringLiteral("games.qvr"));
        // A small red image saved as PNG is the picture file the picture kinds import.
        QImage image(4, 3, QImage::Format_RGB32);
        image.fill(Qt::red);
        pictureFile = dir.filePath(QStringLiteral("cover.png"));
        ASSERT_TRUE(image.save(pictureFile));

        const char *titles[] = {"Elite", "Doom", "Myst", "Rez", "Braid", "Fez"};
        for (int i = 0; i < 6; ++i)
            list.Add(makeGame(i + 1, QString::fromLatin1(titles[i])));
        // A stored picture is named by its extension alone, while its bytes are held in the game.
        list.GameAt(0).setPictureName(QStringLiteral(".png"));
        list.GameAt(0).setPictureData(QByteArray("\x89PNG stored bytes", 17));
        list.GameAt(1).setPictureName(QStringLiteral("covers/doom.jpg"));
        list.GameAt(2).setText(Borrower, QStringLiteral("Ann"));
        list.GameAt(2).setText(Description, QString(300, u'x')); // a long text, kept packed
        list.GameAt(3).setChecked(true);
        list.GameAt(4).setIntValue(Rating, 75);
        list.Properties().Owner = QStringLiteral("Kim");
    }

public:
    QTemporaryDir dir;
    QString catalogFile, pictureFile;
    GameList list;
};

// A change made through the program's own code, recorded as the window records it.
struct Kind
{
    const char *name;
    // Passed to StepRecorder as its second argument. Kinds marked true add, remove, reorder or
    // renumber games, or touch many without naming each. Kinds marked false either watch the games
    // they edit or change only the catalog properties.
    bool wholeList;
    std::function<void(UndoStepsTest &t, GameList &list, StepRecorder &r)> change;
};

} // namespace

TEST_F(UndoStepsTest, EveryKindOfStepUndoesAndRedoesToTheSameBytes)
{
    const QString source = dir.filePath(QStringLiteral("source.qvr"));
    const QString updating = dir.filePath(QStringLiteral("updating.qvr"));
    {
        GameList other;
        other.Add(makeGame(3, QStringLiteral("Imported three")));
        other.Add(makeGame(40, QStringLiteral("Imported forty")));
        other.GameAt(1).setPictureName(QStringLiteral(".png"));
        other.GameAt(1).setPictureData(QByteArray("\x89PNG other", 10));
        SaveBinaryCatalog(other, source);
        other.Add(makeGame(7, QStringLiteral("Doom"))); // the catalog holds it already
        other.GameAt(2).setText(Developer, QStringLiteral("id"));
        SaveBinaryCatalog(other, updating);
    }
    const Kind kinds[] = {
        {"field edits", false,
         [](UndoStepsTest &, GameList &l, StepRecorder &r) {
             Game &g = l.GameAt(2);
             // The watch call comes before any edit, so the recorder holds the game as it was.
             r.watch(&g);
             g.setText(OriginalTitle, QStringLiteral("Myst II"));
             // Clearing the long description and setting Date and Rating puts text and number
             // fields in one step.
             g.setText(Description, QString());
             g.setIntValue(Date, 20240131);
             g.setIntValue(Rating, 90);
         }},
        {"picture stored", false,
         [](UndoStepsTest &t, GameList &l, StepRecorder &r) {
             Game &g = l.GameAt(3);
             r.watch(&g);
             // A failed ASSERT inside the lambda ends only the lambda, but it still fails the
             // test. The import must therefore report a change for the kind to be checked.
             ASSERT_TRUE(ImportPicture(g, t.pictureFile, MethodStore, t.catalogFile, {}, {}).changed);
         }},
        {"picture linked over a stored one", false,
         [](UndoStepsTest &t, GameList &l, StepRecorder &r) {
             Game &g = l.GameAt(0);
             r.watch(&g);
             // Game 0 already holds stored bytes, so undo must bring them back after a link
             // replaces them.
             ASSERT_TRUE(ImportPicture(g, t.pictureFile, MethodLinkAbsolute, t.catalogFile, {}, {}).changed);
         }},
        {"picture removed", false,
         [](UndoStepsTest &t, GameList &l, StepRecorder &r) {
             Game &g = l.GameAt(0);
             r.watch(&g);
             // Removes the stored picture the fixture gave game 0.
             ClearPicture(g, false, CatalogFolder(t.catalogFile));
         }},
        {"paste", false,
         [](UndoStepsTest &, GameList &l, StepRecorder &r) {
             // Game 0's picture and title go through the clipboard format and back before they
             // land on game 5, as a paste would bring them.
             Game pasted;
             const std::unique_ptr<QMimeData> data(GameToMimeData(l.GameAt(0)));
             ASSERT_TRUE(GameFromMimeData(data.get(), pasted));
             Game &g = l.GameAt(5);
             r.watch(&g);
             g.setPictureName(pasted.pictureName());
             g.setPictureData(pasted.pictureData());
             g.setText(OriginalTitle, pasted.text(OriginalTitle));
         }},
        {"add with numbers shifted", true,
         [](UndoStepsTest &, GameList &l, StepRecorder &) {
             auto g = makeGame(2, QStringLiteral("New"));
             l.Add(g);
             // The new game takes number 2, which Doom holds, and the Shift choice resolves the
             // clash. One step must therefore restore both the added game and any numbers it
             // moved.
             ResolveDuplicate(l, DuplicateChoice::Shift, 2, g.get(), false);
         }},
        {"delete with pictures and loans", true,
         [](UndoStepsTest &, GameList &l, StepRecorder &) { l.RemoveGames({&l.GameAt(0), &l.GameAt(2), &l.GameAt(5)}); }},
        {"check and uncheck all", true,
         [](UndoStepsTest &, GameList &l, StepRecorder &) {
             // Flips each game's check mark. Game 3 starts checked, so undo must bring back both
             // values.
             for (const GamePtr &g : l)
                 g->setChecked(!g->checked());
         }},
        {"renumber by title", true,
         [](UndoStepsTest &, GameList &l, StepRecorder &) {
             // Sorting by title reorders the list before each game is renumbered in tens (10, 20
             // and so on up to 60). Undo must therefore restore order and numbers together.
             l.SortByField(OriginalTitle);
             qint32 n = 0;
             for (const GamePtr &g : l)
                 g->setNumber(++n * 10);
         }},
        {"import", true,
         [source](UndoStepsTest &t, GameList &l, StepRecorder &) {
             // The source catalog holds two games, numbered 3 and 40, and the import must report
             // both.
             ASSERT_EQ(ImportCatalog(l, source, t.catalogFile), 2);
         }},
        {"import updating a game the catalog holds", true,
         [updating](UndoStepsTest &t, GameList &l, StepRecorder &r) {
             // The updating catalog adds a Doom entry that carries a developer. The call still
             // reports 2, Doom at index 1 gains the developer, and the recorder passed in receives
             // Doom as it was before.
             ASSERT_EQ(ImportCatalog(l, updating, t.catalogFile, &r), 2);
             ASSERT_EQ(l.GameAt(1).text(Developer), QStringLiteral("id"));
         }},
        {"script run", true,
         [](UndoStepsTest &, GameList &l, StepRecorder &r) {
             // The run hands over a copy of each game it changed, from before its change.
             for (int i : {1, 4}) {
                 Game &g = l.GameAt(i);
                 // The copy is made before the edits, so watchBefore receives the old state rather
                 // than the edited game.
                 r.watchBefore(&g, std::make_shared<const Game>(g));
                 g.setText(Developer, QStringLiteral("Studio"));
                 g.setText(Comments, QStringLiteral("from the web"));
             }
         }},
        {"lend and return", true,
         [](UndoStepsTest &, GameList &l, StepRecorder &r) {
             // Lending and returning touch the Borrower field, which the recorder is told to watch
             // across the whole list.
             r.watchField(Borrower);
             LoanBook book(l, {});
             std::vector<Game *> all;
             for (const GamePtr &g : l)
                 all.push_back(g.get());
             // Games 0 and 1 go out to Bo, and both must be reported lent. Then game 2, which the
             // fixture lends to Ann, comes back.
             ASSERT_EQ(book.CheckOut({all[0], all[1]}, all, all[0], QStringLiteral("Bo"), {}).lent.size(), 2u);
             ASSERT_EQ(book.CheckIn({all[2]}, {all[2]}, QStringLiteral("Ann"), {}).size(), 1u);
         }},
        {"catalog properties", false,
         [](UndoStepsTest &, GameList &l, StepRecorder &) {
             // No game is watched here, yet the step must still carry the new owner and
             // description.
             l.Properties().Owner = QStringLiteral("Lee");
             l.Properties().Description = QStringLiteral("Shelf two");
         }},
    };
    for (const Kind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        // Clearing the list and its properties before SetUp gives every kind the same six games
        // and the same owner to start from.
        list.Clear();
        list.Properties() = GameProperties();
        SetUp();
        const QByteArray before = written(list);
        StepRecorder recorder(list, kind.wholeList);
        kind.change(*this, list, recorder);
        const QByteArray after = written(list);
        // If a change wrote no new bytes, the undo comparison would pass trivially.
        ASSERT_NE(before, after);
        const CatalogStep step = recorder.finish(list);
        ASSERT_FALSE(step.isEmpty());
        // Two rounds show that a step can be undone and redone again after it has been replayed
        // once.
        for (int round = 0; round < 2; ++round) {
            step.undo(list);
            EXPECT_EQ(written(list), before);
            // affectedGames(true) is checked after undo and affectedGames(false) after redo. Every
            // game it names must be in the list at that moment.
            for (const GamePtr &g : step.affectedGames(true))
                EXPECT_GE(list.IndexOf(g.get()), 0);
            step.redo(list);
            EXPECT_EQ(written(list), after);
            for (const GamePtr &g : step.affectedGames(false))
                EXPECT_GE(list.IndexOf(g.get()), 0);
        }
    }
}

TEST_F(UndoStepsTest, StepsGoBackInTurnAndKeepOnlyWhatChanged)
{
    const QByteArray start = written(list);
    std::vector<CatalogStep> steps;
    const GamePtr doom = list.ptrAt(1);
    {
        // The first step watches Doom and renames it. The second, recorded with the one-argument
        // constructor, deletes Doom and Rez.
        StepRecorder r(list, false);
        r.watch(doom.get());
        doom->setText(OriginalTitle, QStringLiteral("Doom II"));
        steps.push_back(r.finish(list));
    }
    const QByteArray edited = written(list);
    {
        StepRecorder r(list);
        list.RemoveGames({doom.get(), &list.GameAt(3)});
        steps.push_back(r.finish(list));
    }
    // The deleted games live on in the step alone, and nothing else is held.
    EXPECT_EQ(steps[1].removedCount(), 2);
    EXPECT_EQ(steps[1].changedCount(), 0);
    EXPECT_EQ(steps[0].changedCount(), 1);
    EXPECT_EQ(doom.use_count(), 3); // this test and the two steps: no copy of it anywhere
    {
        StepRecorder r(list);
        EXPECT_TRUE(r.finish(list).isEmpty()); // nothing done, nothing kept
    }

    // Steps are undone newest first, so the delete puts Doom back before the older step restores
    // its title.
    steps[1].undo(list);
    EXPECT_EQ(written(list), edited);
    steps[0].undo(list);
    EXPECT_EQ(written(list), start);
    steps[0].redo(list);
    // After both redos Doom is out of the list again. Undoing the delete once more brings back the
    // same object at index 1, with the title the first step gave it.
    steps[1].redo(list);
    EXPECT_EQ(list.IndexOf(doom.get()), -1);
    steps[1].undo(list);
    EXPECT_EQ(list.GameAt(1).text(OriginalTitle), QStringLiteral("Doom II"));
}

TEST_F(UndoStepsTest, JoinedStepsKeepTheFirstOldAndTheLastNewValues)
{
    const QByteArray start = written(list);
    Game &fez = list.GameAt(5);
    // Each call records one step that watches Fez, so the two edits below become two separate
    // steps on the same game.
    const auto change = [&](const std::function<void()> &edit, bool wholeList = false) {
        StepRecorder r(list, wholeList);
        r.watch(&fez);
        edit();
        return r.finish(list);
    };
    CatalogStep first = change([&] {
        fez.setPictureName(QStringLiteral(".png"));
        fez.setPictureData(QByteArray("\x89PNG pasted", 11));
        fez.setText(OriginalTitle, QStringLiteral("Fez (pasted)"));
    });
    CatalogStep second = change([&] {
        fez.setText(OriginalTitle, QStringLiteral("Fez II"));
        fez.setText(Developer, QStringLiteral("Polytron"));
    });
    const QByteArray end = written(list);
    // After absorb, the first step spans both edits. Undo must give the bytes from before the
    // paste, and redo the bytes after the second edit.
    ASSERT_TRUE(first.absorb(std::move(second)));
    first.undo(list);
    EXPECT_EQ(written(list), start);
    first.redo(list);
    EXPECT_EQ(written(list), end);

    // A step that adds or removes games joins nothing.
    CatalogStep add = change([&] { list.Add(makeGame(99, QStringLiteral("Added"))); }, true);
    // The refused step stays whole and still counts its one added game, even though it was passed
    // through std::move.
    EXPECT_FALSE(first.absorb(std::move(add)));
    EXPECT_EQ(add.addedCount(), 1);
}
