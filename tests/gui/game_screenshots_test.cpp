// Screenshots of the game form, the number dialog and the catalog properties for docs/screenshots.
// Skipped unless VGC_SCREENSHOTS names the output folder; run it under xvfb-run with
// QT_QPA_PLATFORM=xcb so that real fonts draw:
//   VGC_SCREENSHOTS=docs/screenshots QT_QPA_PLATFORM=xcb xvfb-run -a build/bin/gui_game_screenshots_test
#include "guitest.h"
#include "screenshots.h"

#include "catalog/appinfo.h"
#include "catalog/binarycatalog.h"
#include "catalog/gamelist.h"
#include "catalog/generator.h"
#include "gui/common/filemanager.h"
#include "gui/game/gamecontroller.h"
#include "gui/game/gameframe.h"
#include "gui/list/gamelistmodel.h"
#include "gui/list/gamelistview.h"
#include "gui/main/mainwindow.h"
#include "gui/numbering/numberwin.h"
#include "gui/properties/propertieswin.h"
#include "settings/settings.h"

#include <QDir>
#include <QIcon>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>

using namespace vgc;

namespace {

// Writes PNG images of the main window, the form tabs, the number dialog and the catalog
// properties into the folder from ScreenshotFolder.
TEST(Screenshots, FormNumberDialogAndProperties)
{
    const QString out = ScreenshotFolder();
    if (out.isEmpty())
        GTEST_SKIP() << "VGC_SCREENSHOTS not set";
    QTemporaryDir folder;
    // The program folder points into the temporary directory, which QTemporaryDir deletes when the
    // test ends.
    SetProgramFolder(folder.path() + u'/');
    Settings &s = settings();
    // Resets the settings, then fixes the window size, list width and layout so that each run
    // draws the same frame.
    s.Reset();
    s.Options.Display.Logo = false;
    s.Main.WindowState = 1;
    s.MainLayoutStored = true;
    s.Main.WindowWidth = 1180;
    s.Main.WindowHeight = 760;
    s.Main.ListWidth = 360;

    GameList list;
    GenerateCatalog(list, 40, 11, true);
    list.Properties().Owner = QStringLiteral("Robin Vale");
    list.Properties().Mail = QStringLiteral("robin@example.org");
    list.Properties().Site = QStringLiteral("https://example.org/games");
    list.Properties().Description = QStringLiteral("Boxed games on the living-room shelf.");
    const QString path = folder.filePath(QStringLiteral("shelf.qvr"));
    // The generated catalog is saved to a file and opened through Start, so the window loads it
    // the same way as a user's file.
    SaveBinaryCatalog(list, path);

    MainWindow window;
    auto *games = new GameController(&window);
    window.show();
    window.Start({path});
    // A game with a picture, a loan and a rating that shows a half star, when there is one.
    Game *shown = window.catalog()->ptrAt(0).get();
    int best = -1;
    for (const GamePtr &g : *window.catalog()) {
        const int r = g->intValue(Rating);
        // The score is 4 for a picture, 2 for a loan and 3 for a rating that shows a half star (at
        // least 50 with a last digit of 5 or more). For example, a picture with rating 75 scores 7
        // and beats a picture with a loan at 6; the strict > keeps the first of equal scores.
        const int score = (g->hasPictureData() ? 4 : 0) + (!g->text(Borrower).isEmpty() ? 2 : 0) + (r >= 50 && r % 10 >= 5 ? 3 : 0);
        if (score > best) {
            best = score;
            shown = g.get();
        }
    }
    // Selects only the chosen game, and RestoreSelection then brings that selection into the
    // window.
    for (const GamePtr &g : *window.catalog())
        g->setSelected(g.get() == shown);
    window.RestoreSelection();
    Settle();
    window.grab().save(QDir(out).filePath(QStringLiteral("form-main.png")));
    games->Form()->grab().save(QDir(out).filePath(QStringLiteral("form-details.png")));
    // Switches the form to its second tab for the rating image.
    games->Form()->findChild<QTabWidget *>(QStringLiteral("PageControl"))->setCurrentIndex(1);
    Settle();
    games->Form()->grab().save(QDir(out).filePath(QStringLiteral("form-rating.png")));

    NumberWin number(&window);
    number.Prepare(window.catalog(), true, -1, false, false);
    // The dialog's number box is set to 3 before it is shown and captured.
    number.findChild<QSpinBox *>(QStringLiteral("ENumber"))->setValue(3);
    number.show();
    Settle();
    number.grab().save(QDir(out).filePath(QStringLiteral("number-dialog.png")));
    number.hide();

    PropertiesWin properties(path, window.catalog(), &window);
    properties.show();
    Settle();
    properties.grab().save(QDir(out).filePath(QStringLiteral("properties.png")));
    properties.hide();

    // Clears the catalog's modified flag before the window is closed.
    window.fileManager()->SetModified(false);
    window.close();
}

} // namespace
