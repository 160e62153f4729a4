// Screenshots of the preferences (three pages), the language window, the about window and the main
// window in French and German, for docs/screenshots and the manual. Skipped unless
// VGC_SCREENSHOTS names the output folder; run it under xvfb-run with QT_QPA_PLATFORM=xcb:
//   VGC_SCREENSHOTS=docs/screenshots QT_QPA_PLATFORM=xcb xvfb-run -a build/bin/gui_prefs_screenshots_test
#include "guitest.h"
#include "screenshots.h"

#include "catalog/appinfo.h"
#include "catalog/binarycatalog.h"
#include "catalog/gamelist.h"
#include "catalog/generator.h"
#include "gui/about/aboutwin.h"
#include "gui/common/filemanager.h"
#include "gui/common/translation.h"
#include "gui/game/gamecontroller.h"
#include "gui/main/mainwindow.h"
#include "gui/options/languagewin.h"
#include "gui/options/optionswin.h"
#include "settings/settings.h"
#include "settings/translator.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

using namespace vgc;

namespace {

TEST(Screenshots, PreferencesLanguageAboutAndTranslatedMainWindow)
{
    // An empty folder name means no screenshots were asked for, so the test ends here as skipped
    // instead of failing.
    const QString out = ScreenshotFolder();
    if (out.isEmpty())
        GTEST_SKIP() << "VGC_SCREENSHOTS not set";
    // The temporary folder becomes the program folder, so the copied language files and the
    // catalog saved below are found there and go away with it; the trailing slash lets file names
    // be appended directly.
    QTemporaryDir folder;
    SetProgramFolder(folder.path() + u'/');
    QDir(folder.path()).mkpath(QStringLiteral("Languages"));
    for (const char *language : {"French", "German"})
        QFile::copy(QStringLiteral(VGC_SOURCE_DIR "/data/Languages/") + QLatin1String(language) + QStringLiteral(".lng"),
                    folder.filePath(QStringLiteral("Languages/")) + QLatin1String(language) + QStringLiteral(".lng"));
    // settings() is shared by every window made here. Reset first so nothing from earlier tests
    // carries over, then turn off the logo and file history and stay in English, so the first
    // shots are untranslated.
    Settings &s = settings();
    s.Reset();
    s.Options.Display.Logo = false;
    s.Options.Files.History.Enabled = false;
    s.Options.Language.File.clear();
    s.Main.WindowState = 1;
    // With a stored layout the window takes the width, height and list width set below; the
    // first-start shot at the end clears this flag to show the default layout instead.
    s.MainLayoutStored = true;
    s.Main.WindowWidth = 1180;
    s.Main.WindowHeight = 760;
    s.Main.ListWidth = 360;
    s.Options.GameInfo.Search = {QStringLiteral("MobyGames=https://www.mobygames.com/search/?q=%s"),
                                 QStringLiteral("Wikipedia=https://en.wikipedia.org/w/index.php?search=%s")};
    OrvaneTranslator translator;
    SetTranslator(&translator);

    GameList list;
    GenerateCatalog(list, 40, 11, true);
    const QString path = folder.filePath(QStringLiteral("shelf.qvr"));
    SaveBinaryCatalog(list, path);
    MainWindow window;
    new GameController(&window);
    window.show();
    window.Start({path});
    Settle();

    // Each dialog is shown, given time to lay out, grabbed to a PNG named after the shot and
    // hidden again, so the next shot has it out of the way.
    const auto shoot = [&out](QWidget &w, const char *name) {
        w.show();
        Settle();
        w.grab().save(QDir(out).filePath(QLatin1String(name)));
        w.hide();
    };
    {
        // Each dialog lives in its own block, so it is destroyed before the next one is made.
        OptionsWin options(&window);
        const struct
        {
            int page;
            const char *file;
        } pages[] = {{OptionsWin::PageDisplay, "preferences-display.png"},
                     {OptionsWin::PageGrouping, "preferences-grouping.png"},
                     {OptionsWin::PageSearch, "preferences-search.png"}};
        for (const auto &p : pages) {
            options.SelectPage(p.page);
            shoot(options, p.file);
        }
    }
    {
        LanguageWin language(&window);
        language.FillList();
        language.SelectFile(QStringLiteral("German.lng"));
        shoot(language, "language.png");
    }
    {
        AboutWin about(&window);
        shoot(about, "about.png");
    }
    for (const char *language : {"French", "German"}) {
        s.Options.Language.File = QLatin1String(language);
        window.ApplyLanguage();
        Settle();
        // The file name takes the language in lower case, so German gives main-german.png.
        window.grab().save(QDir(out).filePath(QStringLiteral("main-%1.png").arg(QString::fromLatin1(language).toLower())));
        OptionsWin options(&window);
        options.SelectPage(OptionsWin::PageFiles);
        // The QByteArray from toLatin1 lives until the end of this statement, which covers the
        // whole call of shoot, so the name pointer stays valid while it is used.
        shoot(options, QStringLiteral("preferences-files-%1.png").arg(QString::fromLatin1(language).toLower()).toLatin1().constData());
    }
    // Clearing the modified flag first means the close finds no unsaved catalog.
    window.fileManager()->SetModified(false);
    window.close();

    // A first start: no layout stored yet.
    s.Options.Language.File.clear();
    // Applying the cleared language puts the English texts back before the first-start window is
    // built.
    window.ApplyLanguage();
    s.MainLayoutStored = false;
    MainWindow first;
    new GameController(&first);
    first.show();
    first.Start({path});
    // Several rounds of settling with short waits let the default layout of a first start finish
    // before the grab.
    for (int i = 0; i < 5; ++i) {
        Settle();
        QTest::qWait(20);
    }
    first.grab().save(QDir(out).filePath(QStringLiteral("main-first-start.png")));
    first.fileManager()->SetModified(false);
    first.close();
    // The translator is a local object, so it is unset before it goes out of scope.
    SetTranslator(nullptr);
}

} // namespace
