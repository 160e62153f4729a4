// The window and velmaris-cli open catalogs the same way: one table of files (binary, XML, misnamed,
// damaged, with stored and linked pictures) read by both must give the same games.
#include "guitest.h"

#include "catalog/appinfo.h"
#include "catalog/binarycatalog.h"
#include "catalog/catalogfile.h"
#include "catalog/game.h"
#include "catalog/gamelist.h"
#include "catalog/generator.h"
#include "catalog/xmlcatalog.h"
#include "gui/dialogs/messagewin.h"
#include "gui/main/mainwindow.h"
#include "settings/settings.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>

using namespace vgc;

namespace {

// Each game as its binary record, in number order: every field and the picture in one value.
QList<QByteArray> records(const GameList &list)
{
    // Raw pointers let the games be sorted without reordering the list itself; stable_sort by
    // number means two readers that load the same games in a different order still give equal
    // lists, and games sharing a number keep their list order.
    std::vector<const Game *> games;
    for (const GamePtr &g : list)
        games.push_back(g.get());
    std::stable_sort(games.begin(), games.end(), [](const Game *a, const Game *b) { return a->number() < b->number(); });
    QList<QByteArray> out;
    for (const Game *g : games) {
        QByteArray bytes;
        // Each game becomes its own byte record, so comparing two lists of records compares every
        // field and the picture at once.
        AppendGameRecord(bytes, *g);
        out << bytes;
    }
    return out;
}

// One file to open and the number of games both ways of reading must give.
struct Case
{
    const char *file;
    int games; // -1: fewer than written (damaged)
};

} // namespace

TEST(CatalogDoor, WindowAndCommandLineReadTheSameGames)
{
    // A fresh temporary folder serves as the program folder, and the settings are reset, so no
    // preferences from an earlier run reach the window.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SetProgramFolder(dir.path() + u'/');
    settings().Reset();
    settings().Options.Display.Logo = false;
    QStringList warnings;
    // Every message box is answered by this hook without being shown. Its text is kept so each
    // case can count its warnings, and the answer is 0, the same as closing the box with no
    // button.
    MessageWin::setAnswerHook([&warnings](MessageWin &box) {
        warnings << box.textLabel()->text();
        return 0;
    });
    const auto path = [&dir](const char *name) { return dir.filePath(QString::fromUtf8(name)); };

    GameList stored;
    // 25 games, the count the binary cases expect.
    GenerateCatalog(stored, 25, 11, true);
    SaveBinaryCatalog(stored, path("stored.qvr"));
    // The same binary data is saved under an .xml name; the case still expects 25 games, so
    // reading must go by the content, not the extension.
    SaveBinaryCatalog(stored, path("binary-named.xml"));
    GameList linked;
    GenerateCatalog(linked, 18, 12, false);
    {
        // A small file on disk for the first game's linked picture; the second game links to a
        // name that is never written.
        QFile cover(path("cover.png"));
        ASSERT_TRUE(cover.open(QIODevice::WriteOnly));
        cover.write(QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(40, 'p'));
    }
    linked.GameAt(0).setPictureName(QStringLiteral("cover.png"));
    linked.GameAt(1).setPictureName(QStringLiteral("missing.jpg"));
    SaveXmlCatalog(linked, path("linked.xml"));
    // The XML catalog is saved under a .qvr name, the mirror of the misnamed binary file.
    SaveXmlCatalog(linked, path("xml-named.qvr"));
    QFile::copy(path("stored.qvr"), path("damaged.qvr"));
    {
        QFile f(path("damaged.qvr"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Cuts the copy to three fifths of its length: a 10000-byte file keeps 6000 bytes. The
        // multiplication comes first, so the integer division cannot round to zero.
        f.resize(f.size() * 3 / 5);
    }

    const Case cases[] = {
        {"stored.qvr", 25}, {"binary-named.xml", 25}, {"linked.xml", 18}, {"xml-named.qvr", 18}, {"damaged.qvr", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QString file = path(c.file);
        // The hook keeps adding to this list, so it is emptied before each file.
        warnings.clear();
        // Each file gets a new window, so no catalog carries over from the previous case.
        auto w = std::make_unique<MainWindow>();
        w->show();
        w->Start({file});
        const QList<QByteArray> window = records(*w->catalog());
        // Only the damaged file may warn, and exactly once; on failure the collected texts are
        // printed.
        EXPECT_EQ(warnings.size(), c.games < 0 ? 1 : 0) << warnings.join(u'\n').toStdString();
        if (c.games >= 0)
            EXPECT_EQ(window.size(), c.games);
        else
            EXPECT_TRUE(window.size() > 0 && window.size() < 25);
        w->close();
        w.reset();

        // The command line's way in: convert into a file beside it (links stay as they are).
        const QString out = path("cli-out.qvr");
        // Removes the output of the previous case, so a failed conversion cannot be judged against
        // an older file.
        QFile::remove(out);
        QProcess p;
        p.start(QStringLiteral(VGC_CLI), {QStringLiteral("convert"), file, out});
        // Waits up to 60 seconds; the assertion stops the test if the process hangs.
        ASSERT_TRUE(p.waitForFinished(60000));
        // A damaged input must end with exit code 1, every other input with 0; standard error is
        // printed on failure.
        EXPECT_EQ(p.exitCode(), c.games < 0 ? 1 : 0) << p.readAllStandardError().toStdString();
        GameList cli;
        LoadCatalogFile(cli, out);
        // The damaged case is compared as well, so both ways of reading must keep the same games
        // from the truncated file.
        EXPECT_EQ(records(cli), window);
    }
    // Removes the hook so later tests get real message boxes.
    MessageWin::setAnswerHook(nullptr);
}
