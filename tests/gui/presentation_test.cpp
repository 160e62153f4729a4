// Display preferences on the running main window (menu theme, borders, enhanced scroll bars)
// and a language file applied to it.
#include "guitest.h"

#include "catalog/appinfo.h"
#include "catalog/binarycatalog.h"
#include "catalog/fields.h"
#include "catalog/gamelist.h"
#include "catalog/generator.h"
#include "game_testutil.h"
#include "gui/common/filemanager.h"
#include "gui/common/translation.h"
#include "gui/dialogs/inputwin.h"
#include "gui/dialogs/messagewin.h"
#include "gui/dialogs/progresswin.h"
#include "gui/game/gamecontroller.h"
#include "gui/game/gameframe.h"
#include "gui/list/gamelistview.h"
#include "gui/main/mainwindow.h"
#include "settings/settings.h"
#include "settings/translator.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

using namespace vgc;
using namespace vgc::test;

namespace {

class PresentationTest : public ::testing::Test
{
protected:
    // Each test starts from a fresh program folder and reset settings in English, with a generated
    // catalog saved and opened in a shown main window with its game controller.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SetProgramFolder(dir.path() + u'/');
        settings().Reset();
        settings().Options.Display.Logo = false;
        settings().Options.Files.History.Enabled = false;
        settings().Options.Language.File.clear();
        catalogPath = dir.filePath(QStringLiteral("sample.qvr"));
        GameList list;
        GenerateCatalog(list, 60, 7, true); // more rows than the list shows: a vertical bar is needed
        SaveBinaryCatalog(list, catalogPath);
        // The hook answers every message box with 0, so no prompt waits for a click; TearDown
        // removes it again.
        MessageWin::setAnswerHook([](MessageWin &) { return 0; });
        SetTranslator(&translator);
        main = std::make_unique<MainWindow>();
        new GameController(main.get());
        main->show();
        main->Start({catalogPath});
        settle();
    }
    void TearDown() override
    {
        // The catalog is marked unmodified so closing meets no unsaved changes, and the window is
        // destroyed before the translator and the hook it uses are unset.
        main->fileManager()->SetModified(false);
        main->close();
        main.reset();
        SetTranslator(nullptr);
        MessageWin::setAnswerHook(nullptr);
    }

    // Style sheets and scroll-bar changes lay the list out again through posted events.
    static void settle() { QTest::qWait(20); }

    // Applies the current settings to the running window, then waits for the relayout they post.
    void apply()
    {
        main->ApplyPreferences();
        settle();
    }

    GameListView *list() const { return main->listView(); }

    // The title column fills the list's client width, less the number column when shown and
    // less the vertical bar when it shows.
    void expectTitleRule(const char *when) const
    {
        const GameListView *v = list();
        // Worked example: a client width of 500, a 40-pixel number column and a shown 16-pixel bar
        // give a title column of 444; a hidden column or bar counts as 0.
        const int number = v->isColumnHidden(0) ? 0 : v->header()->sectionSize(0);
        const int bar = v->verticalScrollBar()->isVisible() ? v->verticalScrollBar()->width() : 0;
        EXPECT_EQ(v->header()->sectionSize(1), v->contentsRect().width() - number - bar) << when;
    }

    void writeLanguage(const QString &name, const QByteArray &text) const
    {
        QDir(dir.path()).mkpath(QStringLiteral("Languages"));
        // The QFile closes when it goes out of scope, so the whole text is on disk before
        // ApplyLanguage reads it; an existing file of that name is replaced.
        QFile f(dir.filePath(QStringLiteral("Languages/") + name + QStringLiteral(".lng")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    QTemporaryDir dir;
    QString catalogPath;
    OrvaneTranslator translator;
    std::unique_ptr<MainWindow> main;
};

} // namespace

TEST_F(PresentationTest, OfficeXpThemesMenusAndToolBarsFromThePalette)
{
    // Without the theme, none of these named widgets carries a style sheet.
    const char *themed[] = {"ToolbarMenu", "ToolbarMain", "ToolbarFind", "TBMRUList1", "PopupGameList"};
    for (const char *name : themed)
        EXPECT_TRUE(child<QWidget>(*main, name)->styleSheet().isEmpty()) << name;

    // A red highlight over a white base: the hover fill is a quarter of the red.
    QPalette palette = main->palette();
    palette.setColor(QPalette::Highlight, Qt::red);
    palette.setColor(QPalette::Base, Qt::white);
    main->setPalette(palette);
    settings().Options.Display.OfficeXP = true;
    apply();
    for (const char *name : themed) {
        const QString sheet = child<QWidget>(*main, name)->styleSheet();
        // Blending a quarter of red (255, 0, 0) into white keeps red at 255 and takes green and
        // blue to 255 × 3/4 ≈ 191, hex bf, which gives #ffbfbf.
        EXPECT_TRUE(sheet.contains(QLatin1String("#ffbfbf"))) << name;
        // Besides the blended fill, the sheet refers to the palette's highlight by name.
        EXPECT_TRUE(sheet.contains(QLatin1String("palette(highlight)"))) << name;
    }
    // The menus of the menu bar take the bar's look.
    EXPECT_TRUE(child<QMenu>(*main, "MnuFile")->style()->inherits("QStyleSheetStyle"));

    // Turning the theme off must remove the style sheets, not leave the last ones in place.
    settings().Options.Display.OfficeXP = false;
    apply();
    for (const char *name : themed)
        EXPECT_TRUE(child<QWidget>(*main, name)->styleSheet().isEmpty()) << name;
}

TEST_F(PresentationTest, SoftBordersFlattenTheListAndBevelTheGamePanel)
{
    struct Case
    {
        bool soft;
        QFrame::Shape listShape;
        QFrame::Shape panelShape;
        QFrame::Shadow panelShadow;
    };
    // Soft borders take the list's frame away, style its header and both scroll bars, and give the
    // game panel a sunken panel. Without them the list keeps the styled frame and the panel gets a
    // plain box. In both cases the line stays one pixel wide and the picture area has no frame.
    const Case cases[] = {
        {true, QFrame::NoFrame, QFrame::Panel, QFrame::Sunken},
        {false, QFrame::StyledPanel, QFrame::Box, QFrame::Plain},
    };
    for (const Case &c : cases) {
        settings().Options.Display.SoftBorders = c.soft;
        apply();
        const char *when = c.soft ? "soft" : "not soft";
        EXPECT_EQ(list()->frameShape(), c.listShape) << when;
        EXPECT_EQ(list()->header()->styleSheet().isEmpty(), !c.soft) << when;
        EXPECT_EQ(list()->verticalScrollBar()->styleSheet().isEmpty(), !c.soft) << when;
        EXPECT_EQ(list()->horizontalScrollBar()->styleSheet().isEmpty(), !c.soft) << when;
        EXPECT_EQ(main->gamePanel()->frameShape(), c.panelShape) << when;
        EXPECT_EQ(main->gamePanel()->frameShadow(), c.panelShadow) << when;
        EXPECT_EQ(main->gamePanel()->lineWidth(), 1) << when;
        EXPECT_EQ(child<QScrollArea>(*main, "ScrollBoxPicture")->frameShape(), QFrame::NoFrame) << when;
        // A frame change alters the client width, so the title column must be sized again each
        // time.
        expectTitleRule(when);
    }
}

TEST_F(PresentationTest, EnhancedScrollBarsShowWiderAndTheTitleColumnMakesRoom)
{
    QScrollBar *bar = list()->verticalScrollBar();
    // The normal bar's width is kept to check that the enhanced bar is wider.
    const int normal = bar->width();
    EXPECT_EQ(list()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    // Sixty games overflow the list, so the as-needed bar is already visible at the start.
    EXPECT_TRUE(bar->isVisible());
    expectTitleRule("normal bars");

    settings().Options.GameList.EnhancedScrollbars = true;
    apply();
    // Enhanced bars are forced on and made wider through a style sheet.
    EXPECT_EQ(list()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(list()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff); // list mode never scrolls sideways
    EXPECT_GT(bar->width(), normal);
    EXPECT_FALSE(bar->styleSheet().isEmpty());
    expectTitleRule("enhanced");

    // Recomputed on resize, with the number column hidden, and after rebuilds.
    main->resize(main->width() + 120, main->height());
    settle();
    expectTitleRule("enhanced, resized");
    settings().Options.GameList.GameNumColumn = false;
    apply();
    expectTitleRule("enhanced, no number column");
    // Grid mode turns the horizontal bar on, and going back to list mode turns it off again.
    main->SetGridMode(true);
    settle();
    EXPECT_EQ(list()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    main->SetGridMode(false);
    settle();
    EXPECT_EQ(list()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    expectTitleRule("enhanced, back from grid mode");

    // Few enough rows for no bar at all: the enhanced bar stays, the normal one goes.
    main->ShowFindBar(true);
    // A search text that matches no title, with the filter on, leaves the list empty.
    main->SetFindValue(QStringLiteral("no game is called like this"));
    main->SetFilter(true);
    settle();
    EXPECT_TRUE(bar->isVisible());
    expectTitleRule("enhanced, empty list");
    settings().Options.GameList.EnhancedScrollbars = false;
    apply();
    // With normal bars an empty list needs no bar, so it hides, and the enhanced style sheet is
    // gone.
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(bar->styleSheet().isEmpty());
    expectTitleRule("normal, empty list");
}

TEST_F(PresentationTest, LanguageFileTranslatesMenusActionsAndThePromptOnce)
{
    const QString prompt = QStringLiteral("Le catalogue a été modifié. Voulez-vous l'enregistrer ?");
    // The file names its encoding, so the single bytes of the accented letters must come out as
    // the prompt's characters. The spaces around the first equals sign must be ignored, and the
    // TGameFrame section must reach a label of the game form.
    writeLanguage(QStringLiteral("French"), QByteArrayLiteral("[FileInformation]\r\n"
                                                                "Name=French\r\n"
                                                                "Encoding=windows-1252\r\n"
                                                                "\r\n"
                                                                "[MainWindow]\r\n"
                                                                "ActionMenuFile.Caption = &Fichier\r\n"
                                                                "ActionFileNew.Caption=&Nouveau\r\n"
                                                                "Messages.Strings.Items[4]=Le catalogue a \xe9t\xe9 modifi\xe9. "
                                                                "Voulez-vous l'enregistrer ?\r\n"
                                                                "[TGameFrame]\r\n"
                                                                "LTranslatedTitle.Caption=Titre &traduit :\r\n"));
    QMenu *fileMenu = child<QMenu>(*main, "MnuFile");
    // Before any language is applied, the menu has its built-in English title.
    ASSERT_EQ(fileMenu->title(), QStringLiteral("&Catalog"));
    settings().Options.Language.File = QStringLiteral("French");
    main->ApplyLanguage();
    EXPECT_EQ(fileMenu->title(), QStringLiteral("&Fichier"));
    // The menu bar's first action shows the menu's title, so it must follow the translation too.
    EXPECT_EQ(child<QMenuBar>(*main, "MenuBar")->actions().value(0)->text(), QStringLiteral("&Fichier"));
    EXPECT_EQ(main->action(QStringLiteral("ActionFileNew"))->text(), QStringLiteral("&Nouveau"));
    // The file manager's save prompt comes from item 4 of the message list in the MainWindow
    // section.
    EXPECT_EQ(main->fileManager()->PromptText, prompt);
    EXPECT_EQ(child<QLabel>(*main, "LTranslatedTitle")->text(), QStringLiteral("Titre &traduit :"));

    // The language already applied is not read again, even when its file changed meanwhile...
    writeLanguage(QStringLiteral("French"), QByteArrayLiteral("[MainWindow]\r\nActionFileNew.Caption=&Neuf\r\n"));
    main->ApplyLanguage();
    // ApplyPreferences does not reread the language file either.
    main->ApplyPreferences();
    EXPECT_EQ(main->action(QStringLiteral("ActionFileNew"))->text(), QStringLiteral("&Nouveau"));
    EXPECT_EQ(main->fileManager()->PromptText, prompt);

    // ...while another one is, and leaves what it does not name as it was.
    writeLanguage(QStringLiteral("Other"), QByteArrayLiteral("[MainWindow]\r\nActionFileNew.Caption=&Neuf\r\n"));
    settings().Options.Language.File = QStringLiteral("Other");
    main->ApplyLanguage();
    EXPECT_EQ(main->action(QStringLiteral("ActionFileNew"))->text(), QStringLiteral("&Neuf"));
    // The menu caption, which only the French file names, keeps its French text after the switch.
    EXPECT_EQ(fileMenu->title(), QStringLiteral("&Fichier"));
    EXPECT_EQ(main->fileManager()->PromptText, prompt);
}

// A font is part of one language: the next one that names none gives the program's font back,
// to the main window, its form and the long-lived input, progress and message windows, which
// also take the new language's texts; English puts everything back.
TEST_F(PresentationTest, FontsAndSharedWindowsFollowEachLanguage)
{
    InputWin *input = InputWin::instance();
    ProgressWin *progress = ProgressWin::instance();
    MessageWin *box = MessageWin::instance();
    // The application font is what every window must return to once a language names no font.
    const QFont programFont = QApplication::font();
    // Big sets a font in every section: point sizes for the main window, the game form, the input
    // window and the message window, and a negative height for the progress window, which is read
    // back below as a pixel size of 20.
    writeLanguage(QStringLiteral("Big"), QByteArrayLiteral("[MainWindow]\r\n"
                                                           "Font.Name=DejaVu Serif\r\n"
                                                           "Font.Size=15\r\n"
                                                           "Font.Charset=204\r\n"
                                                           "Messages.Strings.Items[7]=Image\r\n"
                                                           "[TGameFrame]\r\n"
                                                           "Font.Size=16\r\n"
                                                           "[InputWin]\r\n"
                                                           "Font.Size=14\r\n"
                                                           "edtInput.Hint=Saisie\r\n"
                                                           "[ProgressWin]\r\n"
                                                           "Font.Height=-20\r\n"
                                                           "[MessageWin]\r\n"
                                                           "Font.Size=13\r\n"
                                                           "Messages.Strings.Items[6]=&D'accord\r\n"));
    // Plain names no font and only one tooltip, to show what a language without fonts leaves
    // behind.
    writeLanguage(QStringLiteral("Plain"), QByteArrayLiteral("[InputWin]\r\nlblPrompt.Hint=Eingabe\r\n"));

    settings().Options.Language.File = QStringLiteral("Big");
    main->ApplyLanguage();
    EXPECT_EQ(main->font().pointSize(), 15);
    EXPECT_EQ(main->font().family(), QStringLiteral("DejaVu Serif"));
    GameFrame *form = main->findChild<GameFrame *>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->font().pointSize(), 16);
    EXPECT_EQ(input->font().pointSize(), 14);
    EXPECT_EQ(input->edit()->toolTip(), QStringLiteral("Saisie"));
    EXPECT_EQ(progress->font().pixelSize(), 20);
    EXPECT_EQ(box->font().pointSize(), 13);
    EXPECT_EQ(PictureCaption(), QStringLiteral("Image"));
    // The input window's buttons take the message box's captions when it opens.
    QTimer::singleShot(0, input, [input] {
        EXPECT_EQ(input->button(3)->text(), QStringLiteral("&D'accord"));
        input->reject();
    });
    QString text;
    EXPECT_FALSE(Input(QStringLiteral("t"), QStringLiteral("p"), text));

    settings().Options.Language.File = QStringLiteral("Plain");
    main->ApplyLanguage();
    EXPECT_EQ(main->font(), programFont);
    // The font must be unset, not only equal to the program font, so the window goes on inheriting
    // later changes to the application font.
    EXPECT_FALSE(main->testAttribute(Qt::WA_SetFont));
    EXPECT_EQ(form->font(), programFont);
    EXPECT_EQ(input->font(), programFont);
    EXPECT_EQ(progress->font(), programFont);
    EXPECT_EQ(box->font(), programFont);
    EXPECT_EQ(input->findChild<QLabel *>(QStringLiteral("lblPrompt"))->toolTip(), QStringLiteral("Eingabe"));
    EXPECT_EQ(input->edit()->toolTip(), QStringLiteral("Saisie")); // texts a language leaves out stay

    // The value n/a puts back the built-in texts: the tooltip that no language named is empty and
    // the picture caption is English again.
    settings().Options.Language.File = QStringLiteral("n/a");
    main->ApplyLanguage();
    EXPECT_EQ(main->font(), programFont);
    EXPECT_TRUE(input->edit()->toolTip().isEmpty());
    EXPECT_EQ(PictureCaption(), QStringLiteral("Picture"));
}
