// The preferences dialog: each page's change reaches Settings (and so the preferences file) only
// through "&Save" and is applied to the running main window; Cancel keeps everything; default
// game values; a language applied to every window at once and taken back.
#include "guitest.h"
#include "window_testutil.h"

#include "catalog/appinfo.h"
#include "catalog/binarycatalog.h"
#include "catalog/fields.h"
#include "catalog/gamelist.h"
#include "game_testutil.h"
#include "gui/about/aboutwin.h"
#include "gui/common/filemanager.h"
#include "gui/common/shell.h"
#include "gui/common/translation.h"
#include "gui/dialogs/messagewin.h"
#include "gui/game/gamecontroller.h"
#include "gui/list/gamelistmodel.h"
#include "gui/main/mainwindow.h"
#include "gui/options/defaultvalueswin.h"
#include "gui/options/languagewin.h"
#include "gui/options/optionswin.h"
#include "gui/pictures/pictureoptionsframe.h"
#include "settings/datafolder.h"
#include "settings/settings.h"
#include "settings/translator.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QDockWidget>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QSet>
#include <QTreeWidget>

#include <functional>

using namespace vgc;
using namespace vgc::test;

namespace {

class OptionsTest : public ::testing::Test
{
protected:
    // Each test starts from a fresh program state in its own temporary folder and an empty
    // language setting. Every MessageWin is answered at once with button 0 so no message blocks a
    // test, and the test's translator is installed.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        FreshProgramState(dir);
        settings().Options.Language.File.clear();
        MessageWin::setAnswerHook([](MessageWin &) { return 0; });
        SetTranslator(&translator);
    }
    void TearDown() override
    {
        // The window is marked unmodified before it closes, so closing does not meet unsaved
        // changes. The hooks and translator are removed, and field names are reset because the
        // language test translates them.
        if (main) {
            main->fileManager()->SetModified(false);
            main->close();
            main.reset();
        }
        SetTranslator(nullptr);
        MessageWin::setAnswerHook(nullptr);
        ResetFieldNames();
    }

    // The preferences file as Settings would write it now, without the save time and the
    // dialog's own size, which closing it stores either way.
    QString prefsFile()
    {
        // Saving first makes the file reflect the current Settings, so two calls compare Settings
        // states; an unreadable file gives an empty text.
        EXPECT_TRUE(settings().Save());
        QFile f(settings().FilePath());
        QString text = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        text.remove(QRegularExpression(QStringLiteral(" Date=\"[^\"]*\"")));
        // The size is only stripped when WindowWidth directly precedes WindowHeight inside the
        // Options element, and the captured group keeps the rest of that tag.
        text.replace(QRegularExpression(QStringLiteral("(<Options[^>]*) WindowWidth=\"\\d+\" WindowHeight=\"\\d+\"")), QStringLiteral("\\1"));
        return text;
    }

    // Writes three games to a binary catalog in the temporary folder and opens it in a shown main
    // window with a GameController; the third game has no translated title. The short wait lets
    // queued events run before tests read the rows.
    void startMain()
    {
        GameList list;
        const struct
        {
            int number;
            const char *original, *translated, *platform;
        } games[] = {{1, "Doom", "Condamné", "PC"}, {2, "Quake", "Tremblement", "PC"}, {3, "Tetris", "", "Game Boy"}};
        for (const auto &g : games) {
            Game &game = list.AddNew();
            game.InitFields();
            game.setNumber(g.number);
            game.setText(OriginalTitle, QString::fromUtf8(g.original));
            game.setText(TranslatedTitle, QString::fromUtf8(g.translated));
            game.setText(Platform, QString::fromUtf8(g.platform));
        }
        const QString path = dir.filePath(QStringLiteral("games.qvr"));
        SaveBinaryCatalog(list, path);
        main = std::make_unique<MainWindow>();
        controller = new GameController(main.get());
        main->show();
        main->Start({path});
        QTest::qWait(20);
    }

    // Runs the Options command; `edit` works on the dialog, which then closes with button `button`.
    void runOptions(const std::function<void(OptionsWin &)> &edit, int button)
    {
        bool ran = false;
        // The timer fires inside the modal loop started by the trigger below, so the dialog is the
        // active modal widget. The ran flag shows that the callback actually ran before the
        // trigger returned.
        QTimer::singleShot(0, [&] {
            auto *win = qobject_cast<OptionsWin *>(QApplication::activeModalWidget());
            ASSERT_NE(win, nullptr);
            edit(*win);
            ran = true;
            win->button(button)->click();
        });
        main->action(QStringLiteral("ActionOptions"))->trigger();
        EXPECT_TRUE(ran);
        QTest::qWait(20);
    }

    // Returns the caption of the row whose game has the given original title, or an empty string;
    // group rows have no game and are skipped.
    QString rowCaption(const char *title) const
    {
        const ListRows &rows = main->listModel()->rows();
        for (int i = 0; i < rows.rowCount(); ++i)
            if (rows.row(i).game && rows.row(i).game->text(OriginalTitle) == QLatin1String(title))
                return rows.row(i).caption;
        return {};
    }
    // Captions of group rows not marked removed, sorted so comparisons do not depend on row order.
    QStringList groupCaptions() const
    {
        QStringList captions;
        const ListRows &rows = main->listModel()->rows();
        for (int i = 0; i < rows.rowCount(); ++i)
            if (rows.row(i).isGroup() && !rows.row(i).removed)
                captions << rows.row(i).caption;
        captions.sort();
        return captions;
    }

    QTemporaryDir dir;
    OrvaneTranslator translator;
    std::unique_ptr<MainWindow> main;
    GameController *controller = nullptr;
};

// Shorthand for child<> on the dialog, used inside the per-page change lambdas.
template <typename T>
T *on(OptionsWin &w, const char *name)
{
    return child<T>(w, name);
}

} // namespace

TEST_F(OptionsTest, EachPageReachesSettingsOnlyThroughSave)
{
    QDir(dir.path()).mkpath(QStringLiteral("existing"));
    const QString existing = QDir::toNativeSeparators(dir.filePath(QStringLiteral("existing"))) + u'/';
    // Each case names a page, a change made through its widgets, and a check on Settings that must
    // be false before Save and true after it.
    struct Case
    {
        const char *page;
        std::function<void(OptionsWin &)> change;
        std::function<bool()> saved;
    };
    const auto &o = settings().Options;
    // The Export case types a width that is not a number and expects -1 for both sizes; the loop
    // seeds the width with 300 so that the change shows in the file.
    const Case cases[] = {
        {"General display", [](OptionsWin &w) { on<QLineEdit>(w, "EOptionsCustomize2")->setText(QStringLiteral("Region")); },
         [&] { return o.Display.Customize2Name == QLatin1String("Region"); }},
        {"Files", [](OptionsWin &w) { on<QSpinBox>(w, "ERecentFiles")->setValue(9); }, [&] { return o.Files.RecentFiles == 9; }},
        {"Game list", [](OptionsWin &w) { on<QKeySequenceEdit>(w, "ShortcutNext")->setKeySequence(QKeySequence(Qt::CTRL | Qt::Key_J)); },
         [&] { return o.GameList.ShortcutNext == (0x4A | 0x4000); }},
        {"Title formatting", [](OptionsWin &w) { on<QComboBox>(w, "cbxTitle")->setCurrentIndex(4); },
         [&] { return o.GameList.TitleDisplay.TitleColumn == 4; }},
        {"Grouping", [](OptionsWin &w) { on<QRadioButton>(w, "RBGroupsBelow")->setChecked(true); }, [&] { return !o.GameList.GroupsAbove; }},
        {"Game information", [](OptionsWin &w) { on<QCheckBox>(w, "CBRatingTrunc")->toggle(); }, [&] { return o.GameInfo.RatingTrunc; }},
        {"Drop-down lists",
         [](OptionsWin &w) {
             on<QComboBox>(w, "cbxComboSelect")->setCurrentIndex(2); // Series
             on<QPlainTextEdit>(w, "EComboEdit")->setPlainText(QStringLiteral("Zelda\nMario"));
             on<QComboBox>(w, "cbxComboSelect")->setCurrentIndex(0); // the edit survives the switch
         },
         [&] { return settings().Lists[2].Items == QStringList{QStringLiteral("Zelda"), QStringLiteral("Mario")}; }},
        {"Picture importation", [](OptionsWin &w) { w.findChild<PictureSelectOptionsFrame *>(QStringLiteral("PicImportGetInfo"))->SetMethod(2); },
         [&] { return o.GameInfo.PicImport.GetInfoMethod == -2; }},
        {"Search on internet",
         [](OptionsWin &w) {
             // With no current item, the add button creates a new entry that the typed name and
             // address fill; it is stored as name=address at the end of the search list.
             on<QTreeWidget>(w, "LvSearch")->setCurrentItem(nullptr);
             child<QToolButton>(w, "BtnSearchAdd")->click();
             typeInto(on<QLineEdit>(w, "ESearchName"), QStringLiteral("Wiki"));
             typeInto(on<QLineEdit>(w, "ESearchAddress"), QStringLiteral("https://wiki.example/%s"));
         },
         [&] { return o.GameInfo.Search.value(o.GameInfo.Search.size() - 1) == QLatin1String("Wiki=https://wiki.example/%s"); }},
        {"Scripting", [](OptionsWin &w) { on<QCheckBox>(w, "CBProxy")->setChecked(true); }, [&] { return o.Scripting.Proxy.Use; }},
        {"Export", [](OptionsWin &w) { on<QLineEdit>(w, "EForcePicSizeW")->setText(QStringLiteral("120px")); },
         [&] { return o.Export.ForcePicSizeW == -1 && o.Export.ForcePicSizeH == -1; }},
        {"Folders",
         [existing](OptionsWin &w) {
             // With one folder for all, every folder must be saved as Fixed with the existing
             // path, which ends in a separator.
             on<QCheckBox>(w, "CBSameForAll")->setChecked(true);
             on<QRadioButton>(w, "RBFolderSpecified")->setChecked(true);
             on<QLineEdit>(w, "EFolderSpecified")->setText(existing);
         },
         [&] {
             for (const Folder &f : settings().Folders)
                 if (f.Type != Folder::Fixed || f.Path != existing)
                     return false;
             return o.Folders.SameForAll;
         }},
    };
    for (const Case &c : cases) {
        // Settings are reset before each page so that one case's saved change cannot satisfy or
        // spoil the next case.
        settings().Reset();
        settings().Options.Export.ForcePicSizeW = 300;
        const QString before = prefsFile();
        {
            // The first dialog lives in its own scope, so it is destroyed before the second is
            // built; the file must not change while editing or after Cancel.
            OptionsWin w;
            c.change(w);
            EXPECT_FALSE(c.saved()) << c.page << ": before Save";
            EXPECT_EQ(prefsFile(), before) << c.page;
            w.button(2)->click(); // Cancel
        }
        EXPECT_EQ(prefsFile(), before) << c.page << ": Cancel";
        OptionsWin w;
        c.change(w);
        w.button(1)->click(); // Save
        EXPECT_EQ(w.result(), QDialog::Accepted) << c.page;
        EXPECT_TRUE(c.saved()) << c.page;
        // Save must also change the written file, not only the Settings in memory.
        EXPECT_NE(prefsFile(), before) << c.page;
    }
}

TEST_F(OptionsTest, SaveWithoutChangesKeepsEveryKeyButAMissingFixedFolder)
{
    settings().Options.Display.IconSet = QStringLiteral("Classic"); // the default names a set not installed here
    settings().Options.Files.RecentFiles = 30;
    settings().Options.Export.LineBreak = QStringLiteral("<br/>");
    settings().Options.GameList.ShortcutNext = 0x4000 | 0x22; // Ctrl+PgDown
    // Values changed from their defaults on several pages must come through a save without edits
    // unchanged.
    const QString before = prefsFile();
    {
        OptionsWin unchanged;
        unchanged.button(1)->click();
    }
    EXPECT_EQ(prefsFile(), before);

    // An icon set that is not installed falls back to Classic, and a fixed folder whose path does
    // not exist keeps the Fixed type but loses its path.
    settings().Options.Display.IconSet = QStringLiteral("NoSuchSet");
    settings().Folders[FolderExport].SetType(Folder::Fixed, dir.filePath(QStringLiteral("gone/")));
    OptionsWin w;
    w.button(1)->click();
    EXPECT_EQ(settings().Options.Display.IconSet, QStringLiteral("Classic"));
    EXPECT_EQ(settings().Folders[FolderExport].Type, Folder::Fixed);
    EXPECT_TRUE(settings().Folders[FolderExport].Path.isEmpty());

    // With the same list options for all, every list gets the boxes' options and keeps its items.
    settings().Reset();
    settings().Lists[0].Items = {QStringLiteral("PC")};
    settings().Lists[3].Items = {QStringLiteral("RPG")};
    OptionsWin same;
    child<QCheckBox>(same, "CBComboSameForAll")->setChecked(true);
    child<QCheckBox>(same, "CBComboCatalogValues")->setChecked(false);
    child<QCheckBox>(same, "CBComboAutoAdd")->setChecked(true);
    same.button(1)->click();
    for (const PickList &l : settings().Lists) {
        EXPECT_TRUE(l.AutoAdd);
        EXPECT_FALSE(l.UseCatalogValues);
    }
    EXPECT_EQ(settings().Lists[0].Items, QStringList{QStringLiteral("PC")});
    EXPECT_EQ(settings().Lists[3].Items, QStringList{QStringLiteral("RPG")});
}

TEST_F(OptionsTest, SavedOptionsApplyToTheMainWindowAndCancelKeepsIt)
{
    startMain();
    // Grouping by platform gives two groups whose captions depend on the group-count option that
    // the edit toggles.
    main->SetGroupField(Platform);
    // Seeding -1 lets the checks tell a saved method, 2, from an untouched value.
    settings().Options.GameInfo.PicImport.GetInfoMethod = -1;
    QAction *prefsButton = main->findChild<QToolBar *>(QStringLiteral("ToolbarMain"))->findChild<QAction *>(QStringLiteral("TBItemPreferences"));
    ASSERT_NE(prefsButton, nullptr);
    ASSERT_TRUE(prefsButton->isVisible());
    const QString doom = rowCaption("Doom");
    const QStringList groups = groupCaptions();

    // The same edit runs twice. It toggles the group count, shows translated titles, hides the
    // Preferences toolbar button and sets the picture information method without asking.
    const auto edit = [](OptionsWin &w) {
        on<QCheckBox>(w, "CBGroupCount")->setChecked(!on<QCheckBox>(w, "CBGroupCount")->isChecked());
        on<QComboBox>(w, "cbxTitle")->setCurrentIndex(1); // translated title
        QTreeWidget *rows = on<QTreeWidget>(w, "LvCustomizeToolbar");
        // Every button can be told apart, the two "Open..." ones too.
        QStringList captions;
        for (int i = 0; i < rows->topLevelItemCount(); ++i)
            if (rows->topLevelItem(i)->text(0) != QLatin1String("  ---  "))
                captions << rows->topLevelItem(i)->text(0);
        EXPECT_EQ(QSet<QString>(captions.begin(), captions.end()).size(), captions.size()) << captions.join(u'|').toStdString();
        // Toolbar rows are matched by the action name stored under UserRole, not by caption.
        for (int i = 0; i < rows->topLevelItemCount(); ++i)
            if (rows->topLevelItem(i)->data(0, Qt::UserRole).toString() == QLatin1String("TBItemPreferences"))
                rows->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
        auto *frame = w.findChild<PictureSelectOptionsFrame *>(QStringLiteral("PicImportGetInfo"));
        frame->SetMethod(2);
        on<QCheckBox>(w, "CBPicImportGetInfoNoAsk")->setChecked(true);
    };
    // After Cancel the captions, groups, toolbar button and stored method are all unchanged.
    runOptions(edit, 2); // Cancel
    EXPECT_EQ(rowCaption("Doom"), doom);
    EXPECT_EQ(groupCaptions(), groups);
    EXPECT_TRUE(prefsButton->isVisible());
    EXPECT_EQ(settings().Options.GameInfo.PicImport.GetInfoMethod, -1);

    runOptions(edit, 1); // Save
    // After Save the first game's row shows its translated title, the group captions differ, the
    // button is hidden, and the method reaches both Settings and the file.
    EXPECT_EQ(rowCaption("Doom"), QStringLiteral("Condamné"));
    EXPECT_NE(groupCaptions(), groups);
    EXPECT_FALSE(prefsButton->isVisible());
    EXPECT_EQ(settings().Options.GameInfo.PicImport.GetInfoMethod, 2);
    EXPECT_TRUE(prefsFile().contains(QStringLiteral("GetInfoMethod=\"2\"")));
}

TEST_F(OptionsTest, DefaultValuesGoToNewGames)
{
    startMain();
    settings().Options.GameInfo.AskNumber = false;
    {
        DefaultValuesWin w;
        typeInto(child<QLineEdit>(w, "EPublisher"), QStringLiteral("Nintendo"));
        // Save stores the typed publisher in the default game, and a game added afterwards starts
        // with it.
        w.button(1)->click();
    }
    EXPECT_EQ(settings().DefaultGame.text(Publisher), QStringLiteral("Nintendo"));
    Game *added = controller->AddGame(true);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->text(Publisher), QStringLiteral("Nintendo"));

    // "Defaults" empties them at once; Cancel afterwards does not bring them back.
    {
        DefaultValuesWin w;
        w.RestoreDefaults();
        w.button(2)->click();
    }
    EXPECT_TRUE(settings().DefaultGame.text(Publisher).isEmpty());
}

TEST_F(OptionsTest, FrenchRetitlesMenusAndFormAtOnceAndEnglishComesBack)
{
    QDir(dir.path()).mkpath(QStringLiteral("Languages"));
    // The French language file from the source tree is copied into the Languages subfolder of the
    // temporary folder, where the language dialog looks for files.
    ASSERT_TRUE(QFile::copy(QStringLiteral(VGC_SOURCE_DIR "/data/Languages/French.lng"), dir.filePath(QStringLiteral("Languages/French.lng"))));
    startMain();
    QMenu *fileMenu = child<QMenu>(*main, "MnuFile");
    QLabel *original = child<QLabel>(*main, "LOriginalTitle");
    const QString englishMenu = fileMenu->title();
    const QString englishLabel = original->text();
    const QString englishField = FieldNames()[Publisher];

    // Schedules the choice of a file and Save in the modal LanguageWin, then opens that dialog
    // through the Language action; the checks after each call run once the dialog has closed.
    const auto choose = [this](const QString &file) {
        QTimer::singleShot(0, [file] {
            auto *win = qobject_cast<LanguageWin *>(QApplication::activeModalWidget());
            ASSERT_NE(win, nullptr);
            ASSERT_TRUE(win->SelectFile(file));
            win->button(1)->click();
        });
        main->action(QStringLiteral("ActionLanguage"))->trigger();
    };
    choose(QStringLiteral("French.lng"));
    // The stored name drops the .lng extension, and the menu, form labels and field names change
    // without a restart.
    EXPECT_EQ(settings().Options.Language.File, QStringLiteral("French"));
    EXPECT_EQ(fileMenu->title(), QStringLiteral("&Catalogue"));
    EXPECT_NE(original->text(), englishLabel);
    EXPECT_EQ(FieldNames()[Publisher], QStringLiteral("Éditeur"));

    // Choosing 'n/a' brings back each English text read before the switch.
    choose(QStringLiteral("n/a"));
    EXPECT_EQ(settings().Options.Language.File, QStringLiteral("n/a"));
    EXPECT_EQ(fileMenu->title(), englishMenu);
    EXPECT_EQ(original->text(), englishLabel);
    EXPECT_EQ(FieldNames()[Publisher], englishField);
}

TEST_F(OptionsTest, HelpOpensTheTopicOfTheWindowInTheChosenLanguage)
{
    // Empty help pages are created for every English topic used here, but only the preferences
    // page exists in French.
    for (const char *page : {"English/index.html", "English/mainwindow.html", "English/preferences.html", "English/about.html",
                             "French/preferences.html"}) {
        const QString path = dir.filePath(QStringLiteral("Help/")) + QLatin1String(page);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QList<QUrl> opened;
    // The opener hook records URLs instead of opening them; last gives the most recent one without
    // its scheme, or an empty string.
    SetHelpOpener([&opened](const QUrl &url) { opened << url; });
    const auto last = [&opened] { return opened.isEmpty() ? QString() : opened.last().toString(QUrl::RemoveScheme); };

    startMain();
    main->action(QStringLiteral("ActionHelpIndex"))->trigger();
    // The help action in the main window opens the main window's page rather than index.html.
    EXPECT_TRUE(last().endsWith(QStringLiteral("/Help/English/mainwindow.html"))) << last();
    {
        OptionsWin w;
        w.show();
        sendKey(&w, Qt::Key_F1);
        EXPECT_TRUE(last().endsWith(QStringLiteral("/Help/English/preferences.html"))) << last();
        settings().Options.Language.File = QStringLiteral("French");
        // The language is changed while the dialog is open, and button 3 then opens the French
        // page, so the language is read at each help request.
        w.button(3)->click();
        EXPECT_TRUE(last().endsWith(QStringLiteral("/Help/French/preferences.html"))) << last();
    }
    {
        AboutWin about;
        child<QPushButton>(about, "BtnCredits")->click();
        EXPECT_TRUE(last().endsWith(QStringLiteral("/Help/English/about.html#credits"))) << last(); // no French page
    }
    SetHelpOpener(nullptr);
}

TEST_F(OptionsTest, FirstStartTakesMostOfTheScreenAndAStoredLayoutIsKept)
{
    settings().MainLayoutStored = false;
    startMain();
    QTest::qWait(50);
    const QRect screen = main->screen()->availableGeometry();
    // With no stored layout, each side must be at least 80% of the available screen, or the
    // minimum size if that is larger, capped at the screen: a 1000-pixel-wide screen and a 600
    // minimum need 800.
    EXPECT_GE(main->width(), qMin(screen.width(), qMax(main->minimumWidth(), screen.width() * 8 / 10)));
    EXPECT_GE(main->height(), qMin(screen.height(), qMax(main->minimumHeight(), screen.height() * 8 / 10)));
    // About 40 characters of title beside the number column, where the screen leaves room for
    // the form beside it (the offscreen screen is small; see docs/screenshots/main-first-start.png).
    const int wanted = main->fontMetrics().averageCharWidth() * 40;
    // The splitter and dock checks only run on screens at least 1200 pixels wide.
    if (screen.width() >= 1200) {
        EXPECT_GE(main->gameSplitter()->sizes().value(0), wanted);
        EXPECT_GE(main->pictureDock()->width(), 240);
    }
    main->fileManager()->SetModified(false);
    main->close();
    main.reset();

    // A stored layout is used as stored: the window is 720 by 540, and the list keeps its width of
    // 333.
    settings().MainLayoutStored = true;
    settings().Main.WindowState = 1;
    settings().Main.WindowWidth = 720;
    settings().Main.WindowHeight = 540;
    settings().Main.ListWidth = 333;
    startMain();
    EXPECT_EQ(main->size(), QSize(720, 540));
    // The list keeps its width where the screen leaves the form and the picture their room.
    if (main->screen()->availableGeometry().width() >= 1200) {
        EXPECT_EQ(main->gameSplitter()->sizes().value(0), 333);
    }
    main->fileManager()->SetModified(false);
    main->close();
    main.reset();

    // A size saved on a larger screen (or at another scaling) is fitted to this one.
    settings().Main.WindowWidth = 2880;
    settings().Main.WindowHeight = 1800;
    startMain();
    const QRect available = main->screen()->availableGeometry();
    EXPECT_LE(main->width(), available.width());
    EXPECT_LE(main->height(), available.height());
    // Besides fitting inside the available area, the window's top-left corner must lie on the
    // screen.
    EXPECT_TRUE(available.contains(main->geometry().topLeft()));
}

TEST_F(OptionsTest, LanguageListDetailsAndChoices)
{
    QDir(dir.path()).mkpath(QStringLiteral("Languages"));
    const auto write = [this](const char *name, const QByteArray &text) {
        QFile f(dir.filePath(QStringLiteral("Languages/")) + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    // Dutch.lng has a FileInformation section with a version, authors and comments; Plain.lng has
    // only a translation section.
    write("Dutch.lng", "[FileInformation]\r\nName=Dutch\r\nLocalName=Nederlands\r\nVersion=2\r\n"
                       "Authors=Anna|anna@example.org|Bo|\r\nComments=First <b>line</b>|see <link>example.org/nl</link>\r\n\r\n[MainWindow]\r\n");
    write("Plain.lng", "[MainWindow]\r\nActionFileNew.Caption=X\r\n");

    LanguageWin win;
    win.FillList();
    QTreeWidget *list = child<QTreeWidget>(win, "LvLanguages");
    QStringList names;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        names << list->topLevelItem(i)->text(0);
    EXPECT_EQ(names, (QStringList{QStringLiteral("?"), QStringLiteral("Dutch"), QStringLiteral("English (default)")}));
    // With no language stored, the 'n/a' entry is selected and no authors are shown.
    EXPECT_EQ(win.SelectedFile(), QStringLiteral("n/a"));
    EXPECT_TRUE(child<QLabel>(win, "EAuthors")->text().isEmpty());

    ASSERT_TRUE(win.SelectFile(QStringLiteral("Dutch.lng")));
    EXPECT_EQ(child<QLabel>(win, "EVersion")->text(), QStringLiteral("2"));
    // Authors are name|address pairs: an address becomes a link in parentheses, an empty address
    // leaves the name alone, and each author ends with <br>.
    EXPECT_EQ(child<QLabel>(win, "EAuthors")->text(), QStringLiteral("Anna (<a href=\"anna@example.org\">anna@example.org</a>)<br>Bo<br>"));
    // Markup of the file is shown as text; only the link markers become links.
    EXPECT_EQ(child<QLabel>(win, "EComments")->text(),
              QStringLiteral("First &lt;b&gt;line&lt;/b&gt;<br>see <a href=\"example.org/nl\">example.org/nl</a>"));
    // StoreChoice keeps the file name without its extension.
    win.StoreChoice();
    EXPECT_EQ(settings().Options.Language.File, QStringLiteral("Dutch"));

    // A first start that the user cancels does not ask again; a file without information can
    // still be chosen.
    settings().Options.Language.File = QStringLiteral("?");
    {
        LanguageWin cancelled;
        // The dialog is the timer's context object, so the click is dropped if the dialog is
        // already gone.
        QTimer::singleShot(0, &cancelled, [&cancelled] { cancelled.button(2)->click(); });
        EXPECT_FALSE(cancelled.Choose());
    }
    EXPECT_TRUE(settings().Options.Language.File.isEmpty());
    {
        LanguageWin plain;
        QTimer::singleShot(0, &plain, [&plain] {
            plain.SelectFile(QStringLiteral("Plain.lng"));
            plain.button(1)->click();
        });
        EXPECT_TRUE(plain.Choose());
    }
    EXPECT_EQ(settings().Options.Language.File, QStringLiteral("Plain"));
}

TEST_F(OptionsTest, AnInstalledCopyOffersNoAssociationRepair)
{
    startMain();
    // A portable copy may register itself; an installed one has its packaged desktop entry.
    for (const bool installed : {false, true}) {
        // Non-empty user folders give the installed setup and empty ones the portable setup; the
        // repair button may only show in the portable one.
        SetUserFolders(installed ? UserFolders{dir.filePath(QStringLiteral("data")), dir.filePath(QStringLiteral("config")),
                                               dir.filePath(QStringLiteral("cache"))}
                                 : UserFolders{});
        bool shown = true;
        runOptions([&shown](OptionsWin &w) { shown = !on<QPushButton>(w, "BtnRepairAssoc")->isHidden(); }, 2);
        EXPECT_EQ(shown, !installed);
    }
    // The user folders are cleared again so that later tests see the portable setup.
    SetUserFolders({});
}

TEST_F(OptionsTest, VersionsListTheProgramAndTheLibraries)
{
    AboutWin about;
    const QStringList lines = about.VersionsText().split(u'\n');
    ASSERT_GE(lines.size(), 8);
    // A library shows its own version, never our build date.
    EXPECT_TRUE(lines.contains(QStringLiteral("Qt : version %1 (LGPL-3.0-only)").arg(QString::fromLatin1(qVersion()))));
    for (const QString &line : lines)
        if (line.startsWith(QLatin1String("Qt")) || line.startsWith(QLatin1String("pugixml"))) {
            EXPECT_FALSE(line.contains(BuildDate())) << line.toStdString();
        }
    // Each with the licence it comes under.
    for (const char *name : {"velmaris-cli", "QScintilla", "pugixml", "mdbtools", "QtKeychain"}) {
        const bool listed = std::any_of(lines.cbegin(), lines.cend(), [name](const QString &l) {
            return l.startsWith(QLatin1String(name)) && l.endsWith(u')') && l.contains(QStringLiteral(" ("));
        });
        EXPECT_TRUE(listed) << name;
    }
    // The text ends with an empty line followed by a hint that names Ctrl+C.
    EXPECT_TRUE(lines.last().contains(QStringLiteral("Ctrl+C")));
    EXPECT_TRUE(lines.value(lines.size() - 2).isEmpty());
}
