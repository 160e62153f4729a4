#include "gui/main/mainwindow.h"

#include "browse/pictureimport.h"
#include "catalog/appinfo.h"
#include "catalog/catalogdocument.h"
#include "catalog/catalogfile.h"
#include "catalog/catalogoptions.h"
#include "catalog/fields.h"
#include "catalog/gamelist.h"
#include "catalog/xmlcatalog.h"
#include "gui/common/abandon.h"
#include "gui/common/commandaction.h"
#include "gui/common/filemanager.h"
#include "gui/common/messagelist.h"
#include "gui/common/screenfit.h"
#include "gui/common/shell.h"
#include "gui/common/startuptrace.h"
#include "gui/common/storedkeys.h"
#include "gui/about/aboutwin.h"
#include "gui/options/languagewin.h"
#include "gui/options/optionswin.h"
#include "gui/common/translation.h"
#include "gui/dialogs/inputwin.h"
#include "gui/dialogs/messagewin.h"
#include "gui/dialogs/progresswin.h"
#include "gui/dialogs/splashwin.h"
#include "gui/exporting/exportwin.h"
#include "gui/importing/importwin.h"
#include "gui/list/gamelistmodel.h"
#include "gui/list/gamelistview.h"
#include "gui/main/iconstrip.h"
#include "gui/printing/printwin.h"
#include "settings/datafolder.h"
#include "settings/settings.h"
#include "settings/translator.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QScopedValueRollback>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_set>

namespace vgc {

namespace {

enum Msg {
    MsgDeleteGame = 0,
    MsgRevert = 1,
    MsgGames = 2,
    MsgVisible = 3,
    MsgCatalogModified = 4,
    MsgDoNotAsk = 5,
    MsgModified = 6,
    MsgPicture = 7,
    MsgSaving = 10,
    MsgLoading = 11,
    MsgSearchOn = 17,
    MsgNoRecent = 18,
    MsgXmlPictures = 19,
    MsgGroupBy = 20,
    MsgNone = 21,
    MsgOthers = 31,
    MsgAll = 32,
    MsgDamaged = 33, // no command uses it now: a damaged file is saved under another name
    MsgNoMatch = 34,
    MsgNotAvailable = 35, // no command uses it now; kept so language files keep their numbers
    MsgDamagedSaveAs = 36,
    MsgChangedBeforeSave = 37,
    MsgChangedOnDisk = 38,
    MsgBtnSaveAs = 39,
    MsgBtnSaveOver = 40,
    MsgBtnReload = 41,
    MsgBtnKeep = 42,
    MsgUntitled = 43,
};

// The display names of the fields, translated by language files as the list "Fields".
QStringList defaultFieldNames()
{
    QStringList names;
    for (int f = 0; f < FieldCount; ++f)
        names.append(DefaultDisplayName(f));
    return names;
}

QStringList defaultMessages()
{
    return {
        QStringLiteral("Are you sure you want to delete game %s : \"%s\"?"),
        QStringLiteral("Are you sure you want to revert previous information for current game?"),
        QStringLiteral("%d games"),
        QStringLiteral("(%d visible)"),
        QStringLiteral("Current catalog has been modified. Do you want to save it?"),
        QStringLiteral("Do not ask confirmation again"),
        QStringLiteral("Modified"),
        QStringLiteral("Picture"),
        QStringLiteral("Save a copy of the picture to a new file"),
        QStringLiteral("Importing %s ..."),
        QStringLiteral("Saving %s ..."),
        QStringLiteral("Loading %s ..."),
        QStringLiteral("Select a picture"),
        QStringLiteral("This will clear the picture. Are you sure?"),
        QStringLiteral("Unable to use this picture: %s"),
        QString(),
        QStringLiteral("Select files to get information from"),
        QStringLiteral("Search information on %0:s|Search information on %0:s about this game"),
        QStringLiteral("No recent file"),
        QStringLiteral("This catalog has pictures stored in it. To save the catalog to XML the pictures have to be in "
                       "individual files.|If you still want to save the file to XML, click OK to convert these pictures "
                       "or Ignore if you do not want to keep them (linked pictures will be kept).|The name of the "
                       "pictures will be based on the value of \"Picture naming\" of the \"Picture importation\" page "
                       "from the Preferences window."),
        QStringLiteral("|Group by %s"),
        QStringLiteral("< none >"),
        QStringLiteral("In addition to picture link removal, do you also want to delete the picture file from disk ? (%s)"),
        QStringLiteral("This game currently has a linked picture, when replacing this link by another picture do you want "
                       "to delete the old picture file from disk ? (%s)"),
        QStringLiteral("The picture cannot be copied in the catalog folder until the catalog has a name; please save the "
                       "catalog to a file and try again"),
        QStringLiteral("Stored in catalog as %s"),
        QStringLiteral("External file: %s"),
        QStringLiteral("%.0n bytes"),
        QStringLiteral("Loading print preview"),
        QStringLiteral("Searching for printers"),
        QStringLiteral("Select a file to reference in the URL field"),
        QStringLiteral("< others >"),
        QStringLiteral("All"),
        QStringLiteral("The file \"%s\" was damaged when it was opened and only the games that could be read are in "
                       "this catalog. Do you want to replace the file with them?"),
        QStringLiteral("No game matches \"%s\""),
        QStringLiteral("\"%s\" is not available yet."),
        QStringLiteral("The file \"%s\" was damaged when it was opened and only the games that could be read are in "
                       "this catalog. Saving over it would lose the rest of the file. Save the games under another name?"),
        QStringLiteral("The file \"%s\" was changed by another program since it was opened or saved here. Reload it "
                       "(the changes made here are lost), or save over it (the other version is kept as \"%s\")?"),
        QStringLiteral("The file \"%s\" was changed by another program. Reload it (the changes made here are lost), "
                       "or keep this version (saving it later keeps the other version as \"%s\")?"),
        QStringLiteral("Save As..."),
        QStringLiteral("Save over it"),
        QStringLiteral("Reload"),
        QStringLiteral("Keep this version"),
        QStringLiteral("<untitled>"),
    };
}

QColor colourFromStored(int value)
{
    if (value == 0x20000000)
        return QColor(0xA4, 0xA0, 0xA0);
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// The flat "Office XP" look of the menus and tool bars. The fills are the highlight colour
// thinned over the base colour, so the look follows the palette, dark ones included.
QString officeXpSheet(const QPalette &palette)
{
    const QColor highlight = palette.color(QPalette::Highlight);
    const QColor base = palette.color(QPalette::Base);
    const auto blend = [&](double share) {
        const auto mix = [share](int a, int b) { return int(a * share + b * (1.0 - share) + 0.5); };
        return QColor(mix(highlight.red(), base.red()), mix(highlight.green(), base.green()), mix(highlight.blue(), base.blue())).name();
    };
    return QStringLiteral(
               "QToolBar { background: palette(window); border: none; padding: 1px; spacing: 1px; }"
               "QToolButton { background: transparent; border: 1px solid transparent; padding: 2px; }"
               "QToolButton[popupMode=\"1\"] { padding-right: 14px; }"
               "QToolButton:hover { background: %1; border-color: palette(highlight); }"
               "QToolButton:pressed, QToolButton:checked, QToolButton:open { background: %2; border-color: palette(highlight); }"
               "QToolButton::menu-button { border: 1px solid transparent; width: 12px; }"
               "QToolButton::menu-button:hover { border-color: palette(highlight); }"
               "QMenuBar { background: palette(window); border: none; }"
               "QMenuBar::item { background: transparent; color: palette(window-text); padding: 3px 7px; border: 1px solid transparent; }"
               "QMenuBar::item:selected { background: %1; border-color: palette(highlight); }"
               "QMenuBar::item:pressed { background: palette(base); border-color: palette(mid); }"
               "QMenu { background: palette(base); border: 1px solid palette(mid); padding: 1px; }"
               "QMenu::item { color: palette(text); padding: 3px 20px 3px 6px; border: 1px solid transparent; }"
               "QMenu::item:selected { background: %1; border-color: palette(highlight); }"
               "QMenu::item:disabled { color: %3; }"
               "QMenu::separator { height: 1px; background: palette(mid); margin: 2px 2px 2px 28px; }")
        .arg(blend(0.25), blend(0.45), palette.color(QPalette::Disabled, QPalette::Text).name());
}

bool isCatalogFile(const QString &path)
{
    const QString ext = QFileInfo(path).suffix();
    return ext.compare(QLatin1String("qvr"), Qt::CaseInsensitive) == 0
           || ext.compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0;
}

// Default tool-bar buttons: name, action (empty for a separator or a submenu), shown.
struct ToolButtonDef
{
    const char *name;
    const char *action;
    bool shown;
};
const ToolButtonDef kMainButtons[] = {
    {"TBItemFileNew", "ActionFileNew", true},
    {"TBItemFileOpen", "ActionFileOpen", false},
    {"TBItemFileOpenMRU", "ActionFileOpen", true},
    {"TBItemFileSave", "ActionFileSave", true},
    {"TBItemFileSaveAs", "ActionFileSaveAs", false},
    {"TBItemFilePrint", "ActionFilePrint", true},
    {"TBItemFileImport", "ActionFileImport", false},
    {"TBItemFileExport", "ActionFileExport", true},
    {"TBItemFileProperties", "ActionFileProperties", false},
    {"TBSeparatorFile", nullptr, true},
    {"TBItemGameAdd", "ActionGameAdd", true},
    {"TBItemGameNumber", "ActionGameNumber", false},
    {"TBItemGameDelete", "ActionGameDelete", true},
    {"TBItemGameFind", "ActionGameFind", true},
    {"TBItemGamePicture", "ActionGamePictureShow", false},
    {"TBItemGamePictureMenu", "ActionMenuPicture", true},
    {"TBSeparatorGame", nullptr, true},
    {"TBItemGameCopy", "ActionGameCopy", true},
    {"TBItemGamePaste", "ActionGamePaste", true},
    {"TBItemGameUndo", "ActionGameUndo", false},
    {"TBSeparatorGameEdit", nullptr, true},
    {"TBItemGetInfo", "ActionMenuGet", true},
    {"TBItemGetInfoFiles", "ActionGameImportFiles", false},
    {"TBItemGetInfoScript", "ActionGameImportScript", false},
    {"TBItemSearch", "ActionGameSearch", false},
    {"TBSeparatorGet", nullptr, true},
    {"TBItemGroup", "ActionMenuGroup", true},
    {"TBItemGrid", "ActionToolsGrid", false},
    {"TBItemScripting", "ActionToolsScripting", false},
    {"TBItemRenumber", "ActionGameRenumber", false},
    {"TBItemLoans", "ActionLoan", true},
    {"TBItemStats", "ActionGameStats", true},
    {"TBItemPreferences", "ActionOptions", true},
    {"TBItemLanguage", "ActionLanguage", false},
    {"TBSeparatorMisc", nullptr, true},
    {"TBItemHelp", "ActionHelpIndex", true},
    {"TBItemAbout", "ActionHelpAbout", false},
    {"TBSeparatorHelp", nullptr, false},
    {"TBItemExit", "ActionExit", false},
};

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , m_files(new FileManager(this))
    , m_catalog(std::make_unique<GameList>())
    , m_model(new GameListModel(this))
    , m_messages(new MessageList(this, defaultMessages()))
    , m_fields(new MessageList(this, defaultFieldNames()))
    , m_columns(new MessageList(this, {QStringLiteral("Nr"), QStringLiteral("Title")}))
{
    m_fields->setObjectName(QStringLiteral("Fields"));
    m_columns->setObjectName(QStringLiteral("Columns"));
    m_document = std::make_unique<CatalogDocument>();
    m_document->setTrackContent(true); // a file only touched by another program is no change to ask about
    setObjectName(QStringLiteral("MainWindow"));
    // Small enough for a 1280x720 screen at 1.5x scaling.
    setMinimumSize(640, 420);
    setAcceptDrops(true);
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks | QMainWindow::AllowTabbedDocks);
    if (QIcon::fallbackThemeName().isEmpty() || QIcon::themeName().isEmpty())
        QIcon::setFallbackThemeName(QStringLiteral("breeze"));

    createActions();
    createCentre();
    createMenus();
    createToolBars();
    createStatusBar();
    connectFileManager();
    updateTitle();
}

MainWindow::~MainWindow()
{
    // The docks and tool bars hide while the base class destroys them; by then this window's
    // members are gone, so their visibility handlers must no longer run.
    m_closing = true;
    for (QObject *sender : {static_cast<QObject *>(m_pictureDock), static_cast<QObject *>(m_mainBar), static_cast<QObject *>(m_findBar)})
        if (sender)
            sender->disconnect();
}

QString MainWindow::StartCatalog(const QStringList &args, bool autoLoadEnabled, const QString &autoLoadFile)
{
    const QString name = autoLoadEnabled ? autoLoadFile : QString();
    // Switches begin with "/", and so do absolute paths here: a known switch, or a single
    // "/word" that names no file, is a switch; the first other argument is the catalog.
    // "/prefs" takes the file name after it.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg.isEmpty())
            return name;
        if (arg.compare(QLatin1String("/prefs"), Qt::CaseInsensitive) == 0) {
            ++i;
            continue;
        }
        const bool knownSwitch = arg.compare(QLatin1String("/tr_show_errors"), Qt::CaseInsensitive) == 0;
        const bool looksLikeSwitch = arg.startsWith(u'/') && arg.indexOf(u'/', 1) < 0 && !QFileInfo::exists(arg);
        if (!knownSwitch && !looksLikeSwitch)
            return arg;
    }
    return name;
}

QAction *MainWindow::makeAction(const QString &name, const QString &caption, const QKeySequence &key, const QString &hint,
                                const QString &icon, int iconIndex)
{
    QAction *a = MakeCommandAction(this, name, caption, key, hint, icon);
    if (iconIndex >= 0)
        m_iconIndex.insert(a, iconIndex);
    m_actions.insert(name, a);
    return a;
}

void MainWindow::createActions()
{
    const auto key = [](const char *k) { return QKeySequence(QString::fromLatin1(k)); };
    const auto S = [](const char *s) { return QString::fromUtf8(s); };
    // File
    makeAction(S("ActionFileNew"), S("&New"), key("Ctrl+N"), S("New|Create a new file"), S("document-new"), 0);
    makeAction(S("ActionFileOpen"), S("&Open..."), key("Ctrl+O"), S("Open...|Open a file"), S("document-open"), 1);
    makeAction(S("ActionFileSave"), S("&Save"), key("Ctrl+S"), S("Save|Save current file"), S("document-save"), 2);
    makeAction(S("ActionFileSaveAs"), S("Save &as..."), key("Ctrl+Shift+S"), S("Save as...|Save current file under a different name"),
               S("document-save-as"), 3);
    makeAction(S("ActionFilePrint"), S("&Print..."), key("Ctrl+P"), S("Print list...|Print a list of the contents of the current catalog"),
               S("document-print"), 6);
    makeAction(S("ActionFileImport"), S("&Import..."), key("Ctrl+I"), S("Import...|Import data from another file format"),
               S("document-import"), 4);
    makeAction(S("ActionFileExport"), S("&Export..."), key("Ctrl+E"), S("Export...|Export catalog to another file format"),
               S("document-export"), 5);
    makeAction(S("ActionFileProperties"), S("P&roperties..."), key("Alt+Return"),
               S("File properties...|Display file properties and catalog information"), S("document-properties"), 7);
    makeAction(S("ActionFileOpenNoRecent"), S("No recent file"), {}, QString(), QString(), -1)->setEnabled(false);
    // Game
    makeAction(S("ActionGameAdd"), S("&Add..."), key("Alt+Ins"), S("Add...|Add a new game"), S("list-add"), 8);
    makeAction(S("ActionGameDelete"), S("&Delete"), key("Alt+Del"), S("Delete|Delete current game"), S("list-remove"), 10);
    makeAction(S("ActionGameFind"), S("&Find..."), key("Ctrl+F"), S("Find...|Find a game on the basis of a specified field"),
               S("edit-find"), 11)->setCheckable(true);
    makeAction(S("ActionGameNumber"), S("Change &number..."), key("F2"), S("Change number...|Change game number"),
               S("format-list-ordered"), 9);
    makeAction(S("ActionGameCopy"), S("&Copy"), key("Ctrl+Shift+C"), S("Copy|Copy game information to the clipboard"),
               S("edit-copy"), 12);
    makeAction(S("ActionGamePaste"), S("&Paste"), key("Ctrl+Shift+V"), S("Paste|Paste game information from clipboard"),
               S("edit-paste"), 13);
    makeAction(S("ActionGameUndo"), S("&Undo changes"), key("Ctrl+Shift+Z"), S("Undo changes|Undo changes made to current game"),
               S("edit-undo"), 14);
    makeAction(S("ActionGameImportScript"), S("From internet using a &script..."), key("F6"),
               S("Get information from internet using a script...|Get game information from internet using a script file"),
               S("run-build"), 23);
    makeAction(S("ActionGameImportFiles"), S("From &files..."), key("F7"), S("Get information from files...|Get game information from files"),
               S("document-open-folder"), 22);
    makeAction(S("ActionGameImportCD"), S("From &media"), key("Ctrl+F7"), S("Get information from media...|Get game information from media"),
               S("media-optical"), 24);
    makeAction(S("ActionGameSearch"), S("&Search on internet"), {}, S("Search information on internet|Search information on internet about this game"),
               S("internet-web-browser"), 25);
    makeAction(S("ActionGamePictureShow"), S("Display &picture"), {}, S("Show or hide game picture|Show or hide the game picture window"),
               S("image-x-generic"), 15)->setCheckable(true);
    makeAction(S("ActionGameCheck"), S("Check selected"), {}, S("Check selected|Mark selected games as checked"), S("checkbox"), -1);
    makeAction(S("ActionGameUncheck"), S("Uncheck selected"), {}, S("Uncheck selected|Mark selected games as not checked"), QString(), -1);
    makeAction(S("ActionGameSelGroup"), S("Select whole group"), {}, S("Select group|Select all games of this group"), QString(), -1);
    makeAction(S("ActionGameSelCheck"), S("Select checked"), {}, S("Select checked|Select only the games that are checked"), QString(), -1);
    makeAction(S("ActionGameSelUncheck"), S("Select unchecked"), {}, S("Select unchecked|Select only the games that are not checked"),
               QString(), -1);
    makeAction(S("ActionGameNext"), S("ActionGameNext"), key("Ctrl+PgDown"), QString(), QString(), -1);
    makeAction(S("ActionGamePrevious"), S("ActionGamePrevious"), key("Ctrl+PgUp"), QString(), QString(), -1);
    // Picture
    makeAction(S("ActionPicSelect"), S("&Select..."), key("Shift+F7"), S("Select a picture...|Select a picture to import or link for current game"),
               S("insert-image"), 16);
    makeAction(S("ActionPicDelete"), S("&Delete"), {}, S("Delete|Delete current picture"), S("edit-delete"), 19);
    makeAction(S("ActionPicUndock"), S("Dock/&Undock"), {},
               S("Dock/Undock|Picture window: Dock (integrated in main window) or Undock (floating window)"), S("window-new"), 20);
    makeAction(S("ActionPicSaveAs"), S("Save &as..."), {}, S("Save picture as...|Save a copy of the picture to a new file"),
               S("document-save-as"), 17);
    makeAction(S("ActionPicCopy"), S("&Copy"), {}, S("Copy to clipboard|Copy picture to clipboard"), S("edit-copy"), 18);
    // Tools
    makeAction(S("ActionToolsScripting"), S("S&cripting..."), key("Shift+F6"), S("Scripting|Apply a script to selected games"),
               S("text-x-script"), 26);
    makeAction(S("ActionToolsGrid"), S("Gr&id mode on/off"), key("F11"),
               S("Display as a grid|Display the game list as a large grid with all the games"), S("view-grid"), 27)
        ->setCheckable(true);
    makeAction(S("ActionGameRenumber"), S("&Renumber..."), {}, S("Renumber games...|Renumber games, beginning at 1 with continuous numbers"),
               S("format-list-ordered"), 28);
    makeAction(S("ActionLoan"), S("&Loans..."), key("F9"), S("Loans...|List of games that are currently lent out"), S("im-user"), 30);
    makeAction(S("ActionGameStats"), S("&Statistics..."), {},
               S("Statistics...|Display statistics about the catalog and the games that it contains"), S("office-chart-bar"), 29);
    makeAction(S("ActionGroupNone"), S("< &none >"), {}, S("|Do not group games"), QString(), -1)->setCheckable(true);
    makeAction(S("ActionRefresh"), S("&Refresh"), key("F5"), S("Refresh list|Refresh game list"), S("view-refresh"), 34);
    // Find bar
    makeAction(S("ActionFindFindnext"), S("Find &next"), key("F3"), S("|Find the next game matching search parameters"),
               S("go-down-search"), -1);
    makeAction(S("ActionFindDisplay"), S("&Display results"), {}, S("|List all games matching the search criteria (filtered view)"),
               S("view-filter"), -1)->setCheckable(true);
    makeAction(S("ActionFindWholefield"), S("&Whole field only"), {},
               S("|Include only games when the whole field equals the specified value"), QString(), -1)
        ->setCheckable(true);
    // Program
    makeAction(S("ActionOptions"), S("&Preferences..."), key("F10"), S("Preferences...|Change program options"), S("configure"), 31);
    makeAction(S("ActionLanguage"), S("L&anguage..."), {}, S("Language...|Change user interface language"),
               S("preferences-desktop-locale"), 32);
    makeAction(S("ActionHelpIndex"), S("&Help index"), key("F1"), S("Help index|Launch program help"), S("help-contents"), 35);
    makeAction(S("ActionHelpAbout"), S("&About..."), {}, S("About...|About this program"), S("help-about"), 36);
    makeAction(S("ActionHelpVersion"), S("&Versions..."), {}, S("Versions...|Show files version information"), QString(), -1);
    makeAction(S("ActionExit"), S("E&xit"), key("Ctrl+Q"), S("Exit|Quit the application"), S("application-exit"), 37)
        ->setShortcuts({key("Ctrl+Q"), key("Alt+F4")});
    makeAction(S("ActionDisplayMainToolbar"), S("&Main Toolbar"), {}, S("Display main toolbar|Display or hide main toolbar"), QString(), -1)
        ->setCheckable(true);
    QAction *picBar = makeAction(S("ActionDisplayPictureToolbar"), S("P&icture Toolbar"), {},
                                 S("Display picture toolbar|Display or hide picture toolbar"), QString(), -1);
    picBar->setCheckable(true);
    picBar->setChecked(true);
    makeAction(S("ActionDisplayStatusBar"), S("&Status Bar"), {}, S("Display status bar|Display or hide status bar"), QString(), -1)
        ->setCheckable(true);
    // Menu holders
    makeAction(S("ActionMenuFile"), S("&Catalog"), {}, QString(), QString(), -1);
    makeAction(S("ActionMenuGame"), S("&Game"), {}, QString(), QString(), -1);
    makeAction(S("ActionMenuTools"), S("&Tools"), {}, QString(), QString(), -1);
    makeAction(S("ActionMenuHelp"), S("&Help"), {}, QString(), QString(), -1);
    makeAction(S("ActionMenuPicture"), S("P&icture"), {}, S("Game picture|Game picture commands"), S("image-x-generic"), 15);
    makeAction(S("ActionMenuGet"), S("&Get information"), {}, S("Get information|Get game information"), S("download"), 21);
    makeAction(S("ActionMenuGroup"), S("&Group by"), {}, S("Group games|Group by a specified field the games of the list"),
               S("view-list-tree"), 33);

    // The two get-information commands without a source stay placeholders.
    action(S("ActionGameImportFiles"))->setEnabled(false);
    action(S("ActionGameImportCD"))->setEnabled(false);

    connect(action(S("ActionFileNew")), &QAction::triggered, this, [this] {
        syncSaveDialog();
        m_files->New();
    });
    connect(action(S("ActionFileOpen")), &QAction::triggered, this, [this] {
        syncSaveDialog();
        m_files->InitialFolder = settings().Folders[FolderCatalogs].GetPath();
        if (m_files->OpenWithDialog()) {
            settings().Folders[FolderCatalogs].SetLastUsed(QFileInfo(m_files->FileName).absolutePath() + u'/');
            AddRecentFile(m_files->FileName);
        }
    });
    connect(action(S("ActionFileSave")), &QAction::triggered, this, [this] {
        syncSaveDialog();
        m_files->Save();
    });
    connect(action(S("ActionFileSaveAs")), &QAction::triggered, this, [this] {
        syncSaveDialog();
        if (m_files->SaveAs())
            settings().Folders[FolderCatalogs].SetLastUsed(QFileInfo(m_files->FileName).absolutePath() + u'/');
    });
    connect(action(S("ActionFilePrint")), &QAction::triggered, this, [this] {
        if (m_form.commit)
            m_form.commit();
        MarkListState();
        PrintWin win(this);
        win.Show(m_files->FileName, m_catalog.get());
        win.exec();
    });
    connect(action(S("ActionExit")), &QAction::triggered, this, &QWidget::close);
    connect(action(S("ActionFileImport")), &QAction::triggered, this, [this] { ImportIntoMainWindow(this); });
    connect(action(S("ActionFileExport")), &QAction::triggered, this, [this] { ExportFromMainWindow(this); });
    connect(action(S("ActionRefresh")), &QAction::triggered, this, [this] { RefreshList(true); });
    connect(action(S("ActionToolsGrid")), &QAction::triggered, this, [this](bool on) { SetGridMode(on); });
    connect(action(S("ActionGameFind")), &QAction::triggered, this, [this](bool on) { ShowFindBar(on); });
    connect(action(S("ActionFindFindnext")), &QAction::triggered, this, &MainWindow::FindNext);
    connect(action(S("ActionFindDisplay")), &QAction::triggered, this, [this](bool on) { SetFilter(on); });
    connect(action(S("ActionFindWholefield")), &QAction::triggered, this, [this](bool on) {
        m_query.wholeField = on;
        if (m_query.filterOn)
            RefreshList(true);
    });
    connect(action(S("ActionGameCheck")), &QAction::triggered, this, [this] { onCheckToggle(true); });
    connect(action(S("ActionGameUncheck")), &QAction::triggered, this, [this] { onCheckToggle(false); });
    connect(action(S("ActionGameSelCheck")), &QAction::triggered, this, [this] { selectByCheck(true); });
    connect(action(S("ActionGameSelUncheck")), &QAction::triggered, this, [this] { selectByCheck(false); });
    connect(action(S("ActionGameSelGroup")), &QAction::triggered, this, &MainWindow::selectWholeGroup);
    connect(action(S("ActionHelpIndex")), &QAction::triggered, this, [] { ShowHelp(1005); });
    connect(action(S("ActionOptions")), &QAction::triggered, this, [this] { ShowOptionsWindow(0); });
    connect(action(S("ActionLanguage")), &QAction::triggered, this, [this] {
        if (m_form.commit)
            m_form.commit();
        LanguageWin win(this);
        if (win.Choose())
            ApplyLanguage();
    });
    connect(action(S("ActionHelpAbout")), &QAction::triggered, this, [this] {
        BeginBusy();
        AboutWin win(this);
        win.setWindowIcon(action(QStringLiteral("ActionHelpAbout"))->icon());
        EndBusy();
        win.exec();
    });
    connect(action(S("ActionHelpVersion")), &QAction::triggered, this, [this] {
        BeginBusy();
        AboutWin win(this);
        EndBusy();
        win.ShowVersions();
    });
    connect(action(S("ActionDisplayStatusBar")), &QAction::triggered, this, [this](bool on) { statusBar()->setVisible(on); });
    connect(action(S("ActionGameNext")), &QAction::triggered, this, [this] { MoveToSibling(true); });
    connect(action(S("ActionGamePrevious")), &QAction::triggered, this, [this] { MoveToSibling(false); });
}

void MainWindow::createCentre()
{
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("SplitterGameInfos"));
    m_splitter->setChildrenCollapsible(false);

    m_panelLeft = new QWidget(m_splitter);
    m_panelLeft->setObjectName(QStringLiteral("PanelLeft"));
    m_panelLeft->setMinimumWidth(200);
    auto *left = new QVBoxLayout(m_panelLeft);
    left->setContentsMargins(0, 0, 0, 0);
    m_list = new GameListView(m_panelLeft);
    m_list->setListModel(m_model);
    left->addWidget(m_list);

    m_gamePanel = new QFrame(m_splitter);
    m_gamePanel->setObjectName(QStringLiteral("PanelGameInfos"));
    auto *right = new QVBoxLayout(m_gamePanel);
    right->setContentsMargins(0, 0, 0, 0);
    m_splitter->addWidget(m_panelLeft);
    m_splitter->addWidget(m_gamePanel);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    setCentralWidget(m_splitter);

    m_pictureDock = new QDockWidget(m_messages->at(MsgPicture), this);
    m_pictureDock->setObjectName(QStringLiteral("DockPicture"));
    m_pictureDock->setProperty("captionFromMessages", true);
    m_pictureDock->setAllowedAreas(Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea | Qt::LeftDockWidgetArea);
    addDockWidget(Qt::RightDockWidgetArea, m_pictureDock);
    m_pictureDock->hide();
    connect(m_pictureDock, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (!m_closing)
            action(QStringLiteral("ActionGamePictureShow"))->setChecked(visible);
    });
    connect(action(QStringLiteral("ActionGamePictureShow")), &QAction::triggered, m_pictureDock, &QWidget::setVisible);
    connect(action(QStringLiteral("ActionPicUndock")), &QAction::triggered, m_pictureDock,
            [this] { m_pictureDock->setFloating(!m_pictureDock->isFloating()); });

    connect(m_list, &GameListView::selectionSettled, this, &MainWindow::onSelectionSettled);
    connect(m_list, &GameListView::sortRequested, this, [this](int section, bool descending) { SortBy(section, descending); });
    connect(m_list, &GameListView::checkToggleRequested, this, [this] {
        if (!m_model->checkboxes())
            return;
        const QModelIndex current = m_list->currentIndex();
        Game *game = m_model->gameAt(current);
        if (game && m_list->selectionModel()->isSelected(current))
            onCheckToggle(!game->checked());
    });
    connect(m_list, &GameListView::deleteRequested, this, [this] {
        if (QAction *a = action(QStringLiteral("ActionGameDelete")); a && a->isEnabled())
            a->trigger();
    });
    connect(m_model, &GameListModel::gameChecked, this, [this](Game *) { m_files->SetModified(true); });
}

void MainWindow::setGameForm(QWidget *form)
{
    form->setParent(m_gamePanel);
    m_gamePanel->layout()->addWidget(form);
    form->installEventFilter(this);
    for (QWidget *w : form->findChildren<QWidget *>())
        w->installEventFilter(this);
}

bool MainWindow::isWindowShortcut(const QKeyEvent *event) const
{
    // Plain typing and editing keys stay with the box; a command key of this window does not.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool functionKey = event->key() >= Qt::Key_F1 && event->key() <= Qt::Key_F35;
    if (!functionKey && !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    const QKeySequence pressed(event->keyCombination());
    for (const QAction *a : m_actions)
        if (a->isEnabled() && a->shortcuts().contains(pressed))
            return true;
    return false;
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The window sees the keys first: a text box of the form would keep Ctrl+Shift+Z as its
    // own redo, and the form's undo command would never run.
    if (event->type() == QEvent::ShortcutOverride && isWindowShortcut(static_cast<QKeyEvent *>(event))) {
        event->ignore();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::setPicturePanel(QWidget *panel)
{
    m_pictureDock->setWidget(panel);
    m_pictureDock->show();
    QTimer::singleShot(0, this, [this] { resizeDocks({m_pictureDock}, {m_pictureDockWidth}, Qt::Horizontal); });
}

void MainWindow::createMenus()
{
    const auto A = [this](const char *name) { return action(QString::fromLatin1(name)); };
    auto *bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("MenuBar"));
    bar->setNativeMenuBar(false);

    // A submenu shows its holder action's caption, hint, icon and state, so that translating or
    // disabling the holder reaches the menu.
    const auto held = [this](QMenu *menu, const char *holderName) {
        QAction *holder = action(QString::fromLatin1(holderName));
        const auto follow = [menu, holder] {
            QAction *shown = menu->menuAction();
            shown->setText(holder->text());
            shown->setToolTip(holder->toolTip());
            shown->setStatusTip(holder->statusTip());
            shown->setIcon(holder->icon());
            shown->setIconVisibleInMenu(holder->isIconVisibleInMenu());
            shown->setEnabled(holder->isEnabled());
        };
        follow();
        connect(holder, &QAction::changed, menu, follow);
        return menu;
    };

    m_fileMenu = held(bar->addMenu(QString()), "ActionMenuFile");
    m_fileMenu->setObjectName(QStringLiteral("MnuFile"));
    m_fileMenu->addActions({A("ActionFileNew"), A("ActionFileOpen"), A("ActionFileSave"), A("ActionFileSaveAs")});
    m_fileMenu->addSeparator();
    m_fileMenu->addActions({A("ActionFilePrint"), A("ActionFileImport"), A("ActionFileExport"), A("ActionFileProperties")});
    m_fileMenu->addSeparator();
    m_recentSeparator = m_fileMenu->addSeparator();
    m_fileMenu->addAction(A("ActionExit"));
    m_recentMenu = new QMenu(this);
    m_recentMenu->setObjectName(QStringLiteral("TBMRUList1"));

    m_gameMenu = held(bar->addMenu(QString()), "ActionMenuGame");
    m_gameMenu->setObjectName(QStringLiteral("MnuGame"));
    m_gameMenu->addActions({A("ActionGameAdd"), A("ActionGameDelete"), A("ActionGameFind")});
    m_gameMenu->addSeparator();
    m_gameMenu->addAction(A("ActionGameNumber"));
    m_pictureMenu = held(m_gameMenu->addMenu(QString()), "ActionMenuPicture");
    m_pictureMenu->setObjectName(QStringLiteral("MnuPicture"));
    m_pictureMenu->addActions({A("ActionGamePictureShow"), A("ActionPicUndock")});
    m_pictureMenu->addSeparator();
    m_pictureMenu->addActions({A("ActionPicSelect"), A("ActionPicSaveAs"), A("ActionPicCopy"), A("ActionPicDelete")});
    m_getMenu = held(m_gameMenu->addMenu(QString()), "ActionMenuGet");
    m_getMenu->setObjectName(QStringLiteral("MnuGet"));
    m_getMenu->addAction(A("ActionGameImportScript"));
    m_searchMenu = m_gameMenu->addMenu(A("ActionGameSearch")->icon(), A("ActionGameSearch")->text());
    m_searchMenu->setObjectName(QStringLiteral("MnuSearch"));
    m_gameMenu->addSeparator();
    m_gameMenu->addActions({A("ActionGameCopy"), A("ActionGamePaste"), A("ActionGameUndo")});

    m_toolsMenu = held(bar->addMenu(QString()), "ActionMenuTools");
    m_toolsMenu->setObjectName(QStringLiteral("MnuTools"));
    m_groupMenu = held(m_toolsMenu->addMenu(QString()), "ActionMenuGroup");
    m_groupMenu->setObjectName(QStringLiteral("MnuTlsGrp"));
    m_groupActions = new QActionGroup(this);
    m_groupActions->setExclusive(true);
    m_toolsMenu->addAction(A("ActionToolsGrid"));
    m_toolsMenu->addSeparator();
    m_toolsMenu->addActions({A("ActionToolsScripting"), A("ActionGameRenumber"), A("ActionGameStats"), A("ActionLoan")});
    m_toolsMenu->addSeparator();
    m_toolsMenu->addActions({A("ActionOptions"), A("ActionLanguage")});

    m_helpMenu = held(bar->addMenu(QString()), "ActionMenuHelp");
    m_helpMenu->setObjectName(QStringLiteral("MnuHelp"));
    m_helpMenu->addActions({A("ActionHelpIndex"), A("ActionHelpAbout"), A("ActionHelpVersion")});

    m_listPopup = new QMenu(this);
    m_listPopup->setObjectName(QStringLiteral("PopupGameList"));
    m_listPopup->addActions({A("ActionGameAdd"), A("ActionGameDelete"), A("ActionGameNumber"), A("ActionGameImportScript")});
    m_listPopup->addSeparator();
    m_listPopup->addActions({A("ActionGameCopy"), A("ActionGamePaste")});
    m_listPopup->addSeparator();
    m_listPopup->addActions({A("ActionGameSelGroup"), A("ActionGameCheck"), A("ActionGameUncheck"), A("ActionGameSelCheck"),
                             A("ActionGameSelUncheck")});
    m_listPopup->addSeparator();
    m_listPopup->addMenu(m_groupMenu);
    m_listPopup->addAction(A("ActionToolsGrid"));
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // Only the commands that can run appear.
        for (QAction *a : m_listPopup->actions())
            if (!a->isSeparator() && !a->menu())
                a->setVisible(a->isEnabled());
        m_listPopup->exec(m_list->viewport()->mapToGlobal(pos));
        for (QAction *a : m_listPopup->actions())
            a->setVisible(true);
    });

    m_menuBar = new QToolBar(this);
    m_menuBar->setObjectName(QStringLiteral("ToolbarMenu"));
    m_menuBar->setWindowTitle(QStringLiteral("Menu"));
    m_menuBar->addWidget(bar);
    m_menuBar->setAllowedAreas(Qt::TopToolBarArea | Qt::LeftToolBarArea);
    m_menuBar->toggleViewAction()->setEnabled(false); // the menu bar cannot be closed
    addToolBar(Qt::TopToolBarArea, m_menuBar);
    addToolBarBreak(Qt::TopToolBarArea);

    connect(m_groupActions, &QActionGroup::triggered, this, [this](QAction *a) { SetGroupField(a->data().toInt()); });
    rebuildGroupMenu();
    rebuildRecentMenu();
}

void MainWindow::createToolBars()
{
    m_mainBar = new QToolBar(this);
    m_mainBar->setObjectName(QStringLiteral("ToolbarMain"));
    m_mainBar->setWindowTitle(QStringLiteral("Main Toolbar"));
    m_mainBar->setAllowedAreas(Qt::TopToolBarArea | Qt::LeftToolBarArea);
    m_mainBar->setIconSize(QSize(22, 22));
    const QHash<QString, QMenu *> menus{{QStringLiteral("TBItemFileOpenMRU"), m_recentMenu},
                                        {QStringLiteral("TBItemGamePictureMenu"), m_pictureMenu},
                                        {QStringLiteral("TBItemGetInfo"), m_getMenu},
                                        {QStringLiteral("TBItemSearch"), m_searchMenu},
                                        {QStringLiteral("TBItemGroup"), m_groupMenu}};
    for (const ToolButtonDef &def : kMainButtons) {
        const QString name = QString::fromLatin1(def.name);
        QAction *item = nullptr;
        if (!def.action) {
            item = m_mainBar->addSeparator();
        } else {
            auto *button = new QToolButton(m_mainBar);
            button->setAutoRaise(true);
            // As QToolBar's own buttons: reached by their commands' keys, not by Tab.
            button->setFocusPolicy(Qt::NoFocus);
            button->setDefaultAction(action(QString::fromLatin1(def.action)));
            if (QMenu *menu = menus.value(name)) {
                button->setMenu(menu);
                button->setPopupMode(name == QLatin1String("TBItemFileOpenMRU") ? QToolButton::MenuButtonPopup
                                                                                : QToolButton::InstantPopup);
            }
            button->setObjectName(name + QStringLiteral("Button"));
            item = m_mainBar->addWidget(button);
        }
        item->setObjectName(name);
        item->setVisible(def.shown);
    }
    addToolBar(Qt::TopToolBarArea, m_mainBar);
    QAction *showMain = action(QStringLiteral("ActionDisplayMainToolbar"));
    connect(showMain, &QAction::triggered, m_mainBar, &QWidget::setVisible);
    connect(m_mainBar, &QToolBar::visibilityChanged, showMain, [this, showMain](bool visible) {
        if (!m_closing)
            showMain->setChecked(visible);
    });

    m_findBar = new QToolBar(this);
    m_findBar->setObjectName(QStringLiteral("ToolbarFind"));
    m_findBar->setWindowTitle(QStringLiteral("Find"));
    m_findBar->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    m_findField = new QComboBox(m_findBar);
    m_findField->setObjectName(QStringLiteral("cbxField"));
    m_findField->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_findValue = new QLineEdit(m_findBar);
    m_findValue->setObjectName(QStringLiteral("EValue"));
    m_findValue->setClearButtonEnabled(true);
    m_findValue->setMinimumWidth(200);
    m_findBar->addWidget(m_findField);
    m_findBar->addWidget(m_findValue);
    auto *next = new QToolButton(m_findBar);
    next->setObjectName(QStringLiteral("BtnFindNext"));
    next->setDefaultAction(action(QStringLiteral("ActionFindFindnext")));
    next->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_findBar->addWidget(next);
    for (const char *name : {"ActionFindDisplay", "ActionFindWholefield"}) {
        auto *b = new QToolButton(m_findBar);
        b->setDefaultAction(action(QString::fromLatin1(name)));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_findBar->addWidget(b);
    }
    addToolBar(Qt::BottomToolBarArea, m_findBar);
    m_findBar->hide();
    connect(m_findBar, &QToolBar::visibilityChanged, this, [this](bool visible) {
        if (m_closing)
            return;
        action(QStringLiteral("ActionGameFind"))->setChecked(visible);
        if (!visible && m_query.filterOn)
            SetFilter(false);
    });
    connect(m_findField, &QComboBox::activated, this, [this](int index) { SetFindField(index - 1); });
    // In a large filtered catalog a burst of keystrokes rebuilds the list once, after the last.
    auto *typing = new QTimer(this);
    typing->setSingleShot(true);
    typing->setInterval(150);
    connect(typing, &QTimer::timeout, this, [this] { SetFindValue(m_findValue->text()); });
    connect(m_findValue, &QLineEdit::textEdited, this, [this, typing](const QString &text) {
        if (m_query.filterOn && m_catalog && m_catalog->Count() > 20000)
            typing->start();
        else
            SetFindValue(text);
    });
    connect(m_findValue, &QLineEdit::returnPressed, this, &MainWindow::FindNext);
    auto *closeFind = new QAction(m_findBar);
    closeFind->setObjectName(QStringLiteral("FindBarClose"));
    closeFind->setShortcut(QKeySequence(Qt::Key_Escape));
    closeFind->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_findBar->addAction(closeFind);
    connect(closeFind, &QAction::triggered, this, [this] {
        ShowFindBar(false);
        m_list->setFocus();
    });
    rebuildFindFields();

    // Tool-bar pop-up on the bars and the status bar.
    for (QWidget *w : {static_cast<QWidget *>(m_mainBar), static_cast<QWidget *>(m_menuBar)}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this, [this, w](const QPoint &pos) {
            QMenu popup(this);
            popup.setObjectName(QStringLiteral("PopupToolbar"));
            popup.addAction(action(QStringLiteral("ActionOptions")));
            popup.addSeparator();
            popup.addActions({action(QStringLiteral("ActionDisplayMainToolbar")), action(QStringLiteral("ActionDisplayPictureToolbar")),
                              action(QStringLiteral("ActionDisplayStatusBar"))});
            popup.exec(w->mapToGlobal(pos));
        });
    }
    setContextMenuPolicy(Qt::NoContextMenu);
}

void MainWindow::createStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    m_statusHint = new QLabel(bar);
    m_statusHint->setObjectName(QStringLiteral("StatusHint"));
    m_statusModified = new QLabel(bar);
    m_statusModified->setObjectName(QStringLiteral("StatusModified"));
    m_statusModified->setMinimumWidth(75);
    m_statusCounts = new QLabel(bar);
    m_statusCounts->setObjectName(QStringLiteral("StatusCounts"));
    m_statusCounts->setMinimumWidth(175);
    // Hints of the command under the pointer go to the first panel (status tips replace it).
    bar->addWidget(m_statusHint, 1);
    bar->addPermanentWidget(m_statusModified);
    bar->addPermanentWidget(m_statusCounts);
}

void MainWindow::connectFileManager()
{
    m_files->OpenFilter = QStringLiteral("Velmaris Game Catalog Files (*.qvr *.xml)");
    m_files->SaveFilters = {QStringLiteral("Velmaris Game Catalog (*.qvr)"), QStringLiteral("Velmaris Game Catalog XML (*.xml)")};
    m_files->DefaultExt = QStringLiteral("qvr");
    m_files->OnNew = [this](const QString &, bool &success) { onNew(success); };
    m_files->OnOpen = [this](const QString &name, bool &success) { onOpen(name, success); };
    m_files->OnSave = [this](const QString &name, bool &success) { onSave(name, success); };
    connect(m_files, &FileManager::changed, this, [this] {
        updateTitle();
        ShowCounts(-1);
        UpdateCommandStates(selectedRowCount());
    });
    connect(m_files, &FileManager::modifiedChanged, this,
            [this](bool modified) {
                m_statusModified->setText(modified ? m_messages->at(MsgModified) : QString());
                setWindowModified(modified);
            });
}

// --- start and shutdown ---------------------------------------------------------------------

void MainWindow::Start(const QStringList &args, SplashWin *splash)
{
    if (splash) {
        splash->loadingFile()->show();
        splash->setProgress(0);
    }
    restoreLayout();
    if (splash)
        splash->setProgress(30);
    ApplyPreferences();
    if (splash)
        splash->setProgress(100);
    m_started = true;
    m_files->SetModified(false);
    const Settings &s = settings();
    const QString name = StartCatalog(args, s.Options.Files.AutoLoad.Enabled, s.Options.Files.AutoLoad.File);
    // A start file that fails to load leaves a new empty catalog.
    if (name.isEmpty() || !m_files->Open(QFileInfo(name).absoluteFilePath()))
        m_files->New();
}

void MainWindow::restoreLayout()
{
    Settings &s = settings();
    m_findBar->hide();
    restoreToolbars();
    action(QStringLiteral("ActionDisplayMainToolbar"))->setChecked(!m_mainBar->isHidden());
    int listWidth = s.Main.ListWidth;
    if (!s.MainLayoutStored) {
        // First start: most of the screen, a list wide enough for typical titles and a dock
        // wide enough for a whole cover.
        const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1280, 800);
        ApplyFittedGeometry(this, QRect(QPoint(), QSize(screen.width() * 9 / 10, screen.height() * 9 / 10)), true);
        listWidth = fontMetrics().averageCharWidth() * 42 + 80;
        m_pictureDockWidth = qBound(240, screen.width() / 5, 340);
    } else switch (s.Main.WindowState) {
    case 0:
        showMinimized();
        break;
    case 1:
        ApplyFittedGeometry(this, QRect(s.Main.WindowLeft, s.Main.WindowTop, s.Main.WindowWidth, s.Main.WindowHeight), true);
        break;
    case 2:
        setWindowState(windowState() | Qt::WindowMaximized);
        break;
    default:
        resize(1000, 700);
        break;
    }
    action(QStringLiteral("ActionDisplayStatusBar"))->setChecked(s.Main.Statusbar);
    statusBar()->setVisible(s.Main.Statusbar);
    m_splitter->setSizes({qMax(listWidth, 200), qMax(width() - listWidth, 300)});
    m_mru = s.Main.MRU;
    rebuildRecentMenu();
    m_query.groupField = IsGroupable(s.Main.Group) ? s.Main.Group : -1;
    m_query.wholeField = s.Main.FindWholeField;
    action(QStringLiteral("ActionFindWholefield"))->setChecked(m_query.wholeField);
    m_query.findField = isValidField(s.Main.FindField) ? s.Main.FindField : -1;
    m_findField->setCurrentIndex(m_query.findField + 1);
    if (s.Main.GridMode) {
        action(QStringLiteral("ActionToolsGrid"))->setChecked(true);
        m_query.gridMode = true;
        m_listWidthBeforeGrid = m_splitter->sizes().value(0);
        m_gamePanel->hide();
    }
    int section = 0;
    bool descending = false;
    ReadSortColumn(s.Main.SortColumn, m_query.gridMode ? GridFirstSection + GridSectionCount : 2, section, descending);
    m_query.sortSection = section;
    m_query.descending = descending;
    for (QAction *a : m_groupActions->actions())
        a->setChecked(a->data().toInt() == m_query.groupField);
    action(QStringLiteral("ActionGameFind"))->setChecked(false);
}

void MainWindow::StoreState()
{
    Settings &s = settings();
    if (isMaximized()) {
        s.Main.WindowState = 2;
    } else if (isMinimized()) {
        s.Main.WindowState = 0;
    } else {
        s.Main.WindowState = 1;
        s.Main.WindowWidth = width();
        s.Main.WindowHeight = height();
        s.Main.WindowLeft = x();
        s.Main.WindowTop = y();
    }
    s.Main.Statusbar = action(QStringLiteral("ActionDisplayStatusBar"))->isChecked();
    s.Main.ListWidth = m_query.gridMode && m_listWidthBeforeGrid > 0 ? m_listWidthBeforeGrid : m_splitter->sizes().value(0);
    if (m_pictureDock->widget())
        s.Main.PicDockedHeight = m_pictureDock->height();
    s.Main.MRU = m_mru;
    s.Main.Group = m_query.groupField;
    s.Main.GridMode = m_query.gridMode;
    s.Main.FindWholeField = m_query.wholeField;
    s.Main.FindField = m_findField->currentIndex() - 1;
    s.Main.SortColumn = SortColumnValue(m_query.sortSection, m_query.descending);
    if (m_list->hasGridSections())
        s.Main.ColumnSettings = m_list->columnSettings();
    storeToolbars();
}

void MainWindow::storeToolbars()
{
    const auto dockName = [this](QToolBar *bar) {
        if (bar->isFloating())
            return QStringLiteral("+");
        switch (toolBarArea(bar)) {
        case Qt::LeftToolBarArea: return QStringLiteral("DockMainLeft");
        case Qt::BottomToolBarArea: return QStringLiteral("DockMainBottom");
        case Qt::RightToolBarArea: return QStringLiteral("DockMainRight");
        default: return QStringLiteral("DockMainTop");
        }
    };
    const auto number = [](int n) { return QString::number(n); };
    const auto shown = [](const QWidget *w) { return w->isHidden() ? QStringLiteral("0") : QStringLiteral("-1"); };
    QList<Settings::StoredBar> bars;
    for (QToolBar *bar : {m_menuBar, m_mainBar, m_findBar}) {
        const QString dock = dockName(bar);
        const bool floating = bar->isFloating();
        Settings::StoredBar stored{bar->objectName(),
                                   {{QStringLiteral("Rev"), number(2000)},
                                    {QStringLiteral("Visible"), shown(bar)},
                                    {QStringLiteral("DockedTo"), dock},
                                    {QStringLiteral("LastDock"), dock == u'+' ? QStringLiteral("DockMainBottom") : dock},
                                    {QStringLiteral("DockRow"), number(toolBarBreak(bar) ? 1 : 0)},
                                    {QStringLiteral("DockPos"), number(bar->x())},
                                    {QStringLiteral("FloatLeft"), number(floating ? bar->x() : 0)},
                                    {QStringLiteral("FloatTop"), number(floating ? bar->y() : 0)},
                                    {QStringLiteral("FloatRightX"), number(floating ? bar->x() + bar->width() : 0)}},
                                   {}};
        if (bar == m_mainBar)
            for (QAction *item : m_mainBar->actions())
                if (item->objectName().startsWith(QLatin1String("TB")))
                    stored.buttons.append({item->objectName(), item->isVisible()});
        bars.append(stored);
    }
    bars.append({QStringLiteral("DockPicture"),
                 {{QStringLiteral("Rev"), number(2000)},
                  {QStringLiteral("Visible"), shown(m_pictureDock)},
                  {QStringLiteral("DockedTo"), m_pictureDock->isFloating() ? QStringLiteral("+") : QStringLiteral("DockRightInfo")},
                  {QStringLiteral("FloatLeft"), number(m_pictureDock->x())},
                  {QStringLiteral("FloatTop"), number(m_pictureDock->y())},
                  {QStringLiteral("DPDockedWidth"), number(m_pictureDock->width())},
                  {QStringLiteral("DPDockedHeight"), number(m_pictureDock->height())}},
                 {}});
    settings().setToolbars(Settings::ToolbarWindow::Main, bars);
}

void MainWindow::restoreToolbars()
{
    // A layout that cannot be applied is passed over: the bars keep their defaults.
    for (const Settings::StoredBar &stored : settings().toolbars(Settings::ToolbarWindow::Main)) {
        if (stored.name == QLatin1String("DockPicture")) {
            if (stored.attribute(QStringLiteral("DockedTo")) == u'+')
                m_pictureDock->setFloating(true);
            continue;
        }
        QToolBar *bar = nullptr;
        for (QToolBar *b : {m_menuBar, m_mainBar, m_findBar})
            if (b->objectName() == stored.name)
                bar = b;
        if (!bar)
            continue;
        const QString dock = stored.attribute(QStringLiteral("DockedTo"));
        Qt::ToolBarArea area = Qt::TopToolBarArea;
        if (dock == QLatin1String("DockMainLeft"))
            area = Qt::LeftToolBarArea;
        else if (dock == QLatin1String("DockMainBottom"))
            area = Qt::BottomToolBarArea;
        if (bar->isAreaAllowed(area) && toolBarArea(bar) != area)
            addToolBar(area, bar);
        if (bar != m_menuBar)
            bar->setVisible(StoredBool(stored.attribute(QStringLiteral("Visible")), !bar->isHidden()));
        if (bar == m_mainBar)
            for (const auto &[name, visible] : stored.buttons)
                for (QAction *item : m_mainBar->actions())
                    if (item->objectName() == name)
                        item->setVisible(visible);
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    syncSaveDialog();
    Settings &s = settings();
    if (s.Options.Files.AutoLoad.Last)
        s.Options.Files.AutoLoad.File = m_files->FileName;
    if (m_form.commit)
        m_form.commit();
    if (!m_files->Close()) {
        event->ignore();
        return;
    }
    m_closing = true;
    StoreState();
    s.Save();
    if (m_form.show)
        m_form.show(nullptr);
    m_currentGame = nullptr;
    if (m_endsProcess) {
        m_model->ClearAtExit();
        AbandonAtExit(std::exchange(m_catalog, std::make_unique<GameList>()));
    } else {
        m_model->Clear();
        m_catalog = std::make_unique<GameList>();
    }
    event->accept();
}

// --- document handlers ----------------------------------------------------------------------

void MainWindow::onNew(bool &success)
{
    success = true;
    m_currentGame = nullptr;
    m_document->Close();
    m_diskVersionKept = false;
    watchCatalogFile();
    m_linkFolder.clear();
    if (m_form.showDefaults)
        m_form.showDefaults();
    m_model->Clear();
    m_catalog = std::make_unique<GameList>();
    emit catalogReplaced(m_catalog.get());
    RefreshList(false);
}

void MainWindow::onOpen(const QString &name, bool &success)
{
    success = true;
    QString failure;
    LoadResult result;
    // The file is read into a list of its own, so a file that fails to load leaves the open
    // catalog as it was.
    auto loaded = std::make_unique<GameList>();
    {
        ProgressScope progress(this, 2, FillMessage(m_messages->at(MsgLoading), {QFileInfo(name).fileName()}));
        try {
            BusyCursor busy;
            startup::mark("opening");
            result = m_document->Open(*loaded, name);
            startup::mark("loaded");
            progress->SetPosition(1);
            if (m_form.showDefaults)
                m_form.showDefaults();
            m_model->Clear();
            m_currentGame = nullptr;
            m_diskVersionKept = false;
            m_catalog = std::move(loaded);
            m_linkFolder = CatalogFolder(name);
            emit catalogReplaced(m_catalog.get());
            RefreshList(false);
            startup::mark("listed");
            startup::watchFirstPaint(m_list->viewport());
            m_files->SetModified(false);
            AddRecentFile(name);
            progress->SetPosition(2);
        } catch (const CatalogError &e) {
            failure = e.message();
        } catch (const std::exception &e) {
            failure = QString::fromLocal8Bit(e.what());
        }
    }
    if (!failure.isEmpty()) {
        success = false;
        QCoreApplication::processEvents();
        ShowError(failure);
        return;
    }
    watchCatalogFile(name);
    SelectFirstGame();
    if (!result.warning.isEmpty()) {
        // The games read are kept; the file itself is not saved over (Save offers Save As).
        MessageBox(result.warning, MsgWarning, {BtnOk});
    }
}

void MainWindow::onSave(const QString &name, bool &success)
{
    success = true;
    const QScopedValueRollback saving(m_saving, true);
    if (m_form.commit)
        m_form.commit();
    QCoreApplication::processEvents();
    if (!m_savingDamagedAs && m_document->WouldReplaceDamagedSource(name)) {
        success = false;
        if (MessageBox(FillMessage(m_messages->at(MsgDamagedSaveAs), {name}), MsgConfirmation,
                       {m_messages->at(MsgBtnSaveAs), BtnCancel}) == 1) {
            // A name chosen in the save dialog is the user's explicit choice, even this same file.
            m_savingDamagedAs = true;
            success = m_files->SaveAs();
            m_savingDamagedAs = false;
        }
        return;
    }
    // The name is the catalog's from now on, even when this save fails: links follow it.
    if (RebasePictureLinks(*m_catalog, m_linkFolder, CatalogFolder(name)) > 0)
        m_files->SetModified(true);
    m_linkFolder = CatalogFolder(name);
    const QString ext = QFileInfo(name).suffix();
    bool xml = m_files->SaveFilterIndex == 2;
    if (ext.compare(QLatin1String("qvr"), Qt::CaseInsensitive) == 0)
        xml = false;
    else if (ext.compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0)
        xml = true;

    XmlSaveOptions options;
    if (xml && m_catalog->HasPictures(true, false, false)) {
        const int answer = MessageBox(QString(m_messages->at(MsgXmlPictures)).replace(u'|', u'\n'), MsgConfirmation,
                                      {BtnOk, BtnIgnore, BtnCancel});
        if (answer != 1 && answer != 2) {
            success = false;
            return;
        }
        options.extractPictures = answer == 1;
        options.nameByTitle = settings().Options.GameInfo.PicImport.Naming == 2;
        options.catalogPrefix = settings().Options.GameInfo.PicImport.CatalogPrefix;
    }
    bool keepOther = m_diskVersionKept;
    if (QFileInfo(name) == QFileInfo(m_document->fileName()) && m_document->ChangedOnDisk()) {
        const QString backup = CatalogDocument::BackupName(name);
        const int answer = MessageBox(FillMessage(m_messages->at(MsgChangedBeforeSave), {name, backup}), MsgConfirmation,
                                      {m_messages->at(MsgBtnReload), m_messages->at(MsgBtnSaveOver), BtnCancel});
        if (answer != 2) {
            success = false;
            if (answer == 1)
                reloadCatalog();
            return;
        }
        keepOther = true;
    }
    try {
        ProgressScope progress(this, 2, FillMessage(m_messages->at(MsgSaving), {QFileInfo(name).fileName()}));
        BusyCursor busy;
        CatalogSaveOptions save;
        save.format = xml ? CatalogFormat::Xml : CatalogFormat::Binary;
        save.xml = options;
        save.keepBackup = settings().Options.Files.Backup || keepOther;
        save.force = m_savingDamagedAs;
        m_document->Save(*m_catalog, name, save);
        m_diskVersionKept = false;
        watchCatalogFile(name);
        AddRecentFile(name);
        progress->SetPosition(2);
    } catch (const CatalogError &e) {
        ShowError(e.message());
        success = false;
    }
}

void MainWindow::watchCatalogFile(const QString &name)
{
    if (!m_watcher) {
        m_watcher = new QFileSystemWatcher(this);
        connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &MainWindow::onCatalogFileChanged);
    }
    if (!m_watcher->files().isEmpty())
        m_watcher->removePaths(m_watcher->files());
    if (!name.isEmpty() && QFileInfo::exists(name))
        m_watcher->addPath(name);
}

void MainWindow::onCatalogFileChanged(const QString &path)
{
    // A file replaced by renaming leaves the watch on the old one; follow the name.
    m_watcher->removePath(path);
    if (QFileInfo::exists(path))
        m_watcher->addPath(path);
    // During a save the check before writing asks; afterwards the file is ours again.
    if (m_saving || m_askingAboutDisk || m_closing || QFileInfo(path) != QFileInfo(m_document->fileName()) || !m_document->ChangedOnDisk())
        return;
    m_askingAboutDisk = true;
    const int answer = MessageBox(FillMessage(m_messages->at(MsgChangedOnDisk), {path, CatalogDocument::BackupName(path)}),
                                  MsgConfirmation, {m_messages->at(MsgBtnReload), m_messages->at(MsgBtnKeep)});
    if (answer == 1) {
        reloadCatalog();
    } else {
        // Ours differs from the file now: it must be saved to be kept, and that save keeps theirs.
        m_document->AcceptDiskVersion();
        m_diskVersionKept = true;
        m_files->SetModified(true);
    }
    m_askingAboutDisk = false;
}

void MainWindow::reloadCatalog()
{
    const QString name = m_document->fileName();
    m_files->SetModified(false); // the user chose the file's version over the changes made here
    m_files->Open(name);
}

void MainWindow::setModified(bool modified)
{
    if (modified)
        m_narrowable = false; // hidden games may have changed too
    m_files->SetModified(modified);
}

void MainWindow::syncSaveDialog()
{
    QString ext = QFileInfo(m_files->FileName).suffix();
    ext = ext.isEmpty() ? QStringLiteral("qvr") : ext;
    if (ext.compare(QLatin1String("qvr"), Qt::CaseInsensitive) == 0)
        m_files->SaveFilterIndex = 1;
    else if (ext.compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0)
        m_files->SaveFilterIndex = 2;
    m_files->DefaultExt = ext;
    m_files->InitialFolder = settings().Folders[FolderCatalogs].GetPath();
}

QString MainWindow::windowCaption() const
{
    // "[*]" shows the modified marker where the desktop puts it.
    const QString name = m_files->FileName.isEmpty() ? m_messages->at(MsgUntitled) : QFileInfo(m_files->FileName).fileName();
    return name + QStringLiteral("[*] \u2014 ") + ProgramName();
}

void MainWindow::updateTitle()
{
    setWindowTitle(windowCaption());
}

void MainWindow::AddRecentFile(const QString &path)
{
    if (path.isEmpty())
        return;
    for (qsizetype i = m_mru.size() - 1; i >= 0; --i)
        if (m_mru[i].compare(path, Qt::CaseInsensitive) == 0)
            m_mru.removeAt(i);
    m_mru.prepend(path);
    const int limit = qMax(0, settings().Options.Files.RecentFiles);
    while (m_mru.size() > limit)
        m_mru.removeLast();
    rebuildRecentMenu();
}

void MainWindow::rebuildRecentMenu()
{
    if (!m_fileMenu)
        return;
    for (QAction *a : m_recentActions) {
        m_fileMenu->removeAction(a);
        a->deleteLater();
    }
    m_recentActions.clear();
    m_recentMenu->clear();
    QAction *noRecent = action(QStringLiteral("ActionFileOpenNoRecent"));
    noRecent->setText(m_messages->at(MsgNoRecent));
    if (m_mru.isEmpty())
        m_recentMenu->addAction(noRecent);
    for (qsizetype i = 0; i < m_mru.size(); ++i) {
        const QString path = m_mru[i];
        auto *a = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(QString(path).replace(u'&', QLatin1String("&&"))), this);
        a->setData(path);
        connect(a, &QAction::triggered, this, [this, path] {
            syncSaveDialog();
            m_files->Open(path);
        });
        m_fileMenu->insertAction(m_recentSeparator, a);
        m_recentMenu->addAction(a);
        m_recentActions.append(a);
    }
}

// --- list ------------------------------------------------------------------------------------

ListOptions MainWindow::listOptions() const
{
    const auto &g = settings().Options.GameList;
    ListOptions o;
    o.groupNotAlone = g.GroupNotAlone;
    o.groupUnique = g.GroupUnique;
    o.groupEmpty = g.GroupEmpty;
    o.groupCount = g.GroupCount;
    o.groupExpand = g.GroupExpand;
    o.groupsAbove = g.GroupsAbove;
    o.groupLabelNumber = g.GroupLabelNumber;
    o.titleColumn = g.TitleDisplay.TitleColumn;
    o.prefixesUse = g.TitleDisplay.Prefixes.Use;
    return o;
}

ListTexts MainWindow::listTexts() const
{
    ListTexts t;
    t.none = m_messages->at(MsgNone);
    t.others = m_messages->at(MsgOthers);
    return t;
}

std::vector<int> MainWindow::selectedRowIds() const
{
    // Read from the selection's ranges: asking the selection about every row one by one costs a
    // look-up per row, which after "select all" on a large catalog adds up.
    const ListRows &rows = m_model->rows();
    std::vector<char> seen(size_t(rows.rowCount()), 0);
    std::vector<int> ids;
    for (const QItemSelectionRange &range : m_list->selectionModel()->selection()) {
        if (!range.isValid())
            continue;
        const std::vector<int> &siblings = rows.childrenOf(m_model->rowId(range.parent()));
        for (int r = range.top(); r <= range.bottom() && r < int(siblings.size()); ++r) {
            const int id = siblings[size_t(r)];
            if (!seen[size_t(id)]) {
                seen[size_t(id)] = 1;
                ids.push_back(id);
            }
        }
    }
    return ids;
}

int MainWindow::selectedRowCount() const
{
    return int(selectedRowIds().size());
}

void MainWindow::MarkListState()
{
    if (!m_catalog)
        return;
    std::vector<char> isSelected(size_t(m_model->rows().rowCount()), 0);
    for (int id : selectedRowIds())
        isSelected[size_t(id)] = 1;
    m_model->rows().MarkListState(*m_catalog, [&isSelected](int id) { return isSelected[size_t(id)] != 0; });
}

void MainWindow::RefreshList(bool keepSelection)
{
    if (keepSelection)
        MarkListState();
    // A rebuild that keeps the selection keeps the open groups too (by the games they hold, as
    // a filter changes the counts in the captions); a new grouping starts as built.
    std::unordered_set<const Game *> inOpenGroups;
    const bool keepOpenGroups = keepSelection && m_query.groupField >= 0 && m_model->rows().query().groupField == m_query.groupField;
    // With every group open and no game outside them, as a grouped list mostly is, the games
    // shown (marked Visible above) are those of the open groups: no set of a million games.
    bool openByVisible = keepOpenGroups;
    for (int i = 0; i < m_model->rowCount() && openByVisible; ++i) {
        const QModelIndex top = m_model->index(i, 0);
        openByVisible = m_model->rows().row(m_model->rowId(top)).isGroup() && m_list->isExpanded(top);
    }
    if (keepOpenGroups && !openByVisible) {
        for (int i = 0; i < m_model->rowCount(); ++i) {
            const QModelIndex group = m_model->index(i, 0);
            const int id = m_model->rowId(group);
            if (!m_model->rows().row(id).isGroup() || !m_list->isExpanded(group))
                continue;
            for (int child : m_model->rows().childrenOf(id))
                inOpenGroups.insert(m_model->rows().row(child).game.get());
        }
    }
    if (m_form.commit)
        m_form.commit();
    // A key that narrows the find value filters only the games still shown. The query must be
    // the one the rows were built for but for the find value.
    const ListQuery &built = m_model->rows().query();
    const bool narrow = m_typing && m_narrowable && m_query.filterOn && built.filterOn && built.groupField == m_query.groupField
                        && built.gridMode == m_query.gridMode && built.findField == m_query.findField
                        && built.wholeField == m_query.wholeField && built.sortSection == m_query.sortSection
                        && built.descending == m_query.descending;
    m_currentGame = nullptr;
    emit currentGameChanged(nullptr);
    UpdateCommandStates(0);
    if (m_list->hasGridSections())
        settings().Main.ColumnSettings = m_list->columnSettings();

    {
        BusyCursor busy;
        if (!narrow || !m_model->Narrow(m_query.findValue))
            m_model->Rebuild(m_catalog.get(), m_query, listOptions(), listTexts());
        m_narrowable = m_query.filterOn;
        m_list->setupColumns(m_query.gridMode, settings().Options.GameList.GameNumColumn, m_query.sortSection, m_query.descending);
        if (m_query.gridMode)
            m_list->applyColumnSettings(settings().Main.ColumnSettings);
        m_list->finishRebuild();
        if (!inOpenGroups.empty() || openByVisible) {
            for (int i = 0; i < m_model->rowCount(); ++i) {
                const QModelIndex group = m_model->index(i, 0);
                const std::vector<int> &games = m_model->rows().childrenOf(m_model->rowId(group));
                if (std::any_of(games.begin(), games.end(), [&](int child) {
                        const Game *game = m_model->rows().row(child).game.get();
                        return openByVisible ? game->visible() : inOpenGroups.count(game) > 0;
                    }))
                    m_list->expand(group);
            }
        }
    }
    ShowCounts(m_model->rows().matchCount());
    if (keepSelection)
        RestoreSelection();

    if (selectedRowCount() == 1 && m_list->currentIndex().isValid())
        m_list->scrollTo(m_list->currentIndex());
}

QItemSelection MainWindow::rowRuns(const std::vector<int> &ids) const
{
    // One range per run of neighbouring rows: a selection made of a range per row makes every
    // later look-up in it slow, and after "select all" it would hold every row of the catalog.
    const ListRows &rows = m_model->rows();
    QItemSelection selection;
    int first = -1, last = -1;
    const auto flush = [&] {
        if (first >= 0)
            selection.append(QItemSelectionRange(m_model->indexOfRow(first, 0), m_model->indexOfRow(last, 0)));
    };
    for (int id : ids) {
        const ListRow &r = rows.row(id);
        if (last >= 0 && r.parent == rows.row(last).parent && r.position == rows.row(last).position + 1) {
            last = id;
            continue;
        }
        flush();
        first = last = id;
    }
    flush();
    return selection;
}

void MainWindow::RestoreSelection()
{
    const std::vector<int> ids = m_model->rows().RowsOfSelectedGames();
    QItemSelectionModel *sm = m_list->selectionModel();
    sm->select(rowRuns(ids), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (!ids.empty())
        sm->setCurrentIndex(m_model->indexOfRow(ids.front()), QItemSelectionModel::NoUpdate);
    onSelectionSettled();
}

void MainWindow::SelectFirstGame()
{
    // Display order: the first game row at the top level, or the first game of the first group.
    QModelIndex first;
    for (int i = 0; i < m_model->rowCount() && !first.isValid(); ++i) {
        const QModelIndex top = m_model->index(i, m_model->treeColumn());
        first = m_model->gameAt(top) ? top : m_model->index(0, m_model->treeColumn(), m_model->index(i, 0));
    }
    if (!first.isValid())
        return;
    if (first.parent().isValid())
        m_list->expand(first.parent());
    m_list->selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_list->scrollTo(first);
    onSelectionSettled();
}

void MainWindow::ShowCounts(int visible)
{
    QString text = FillMessage(m_messages->at(MsgGames), {QString::number(m_catalog ? m_catalog->Count() : 0)});
    if (visible != -1)
        text += u' ' + FillMessage(m_messages->at(MsgVisible), {QString::number(visible)});
    m_statusCounts->setText(text);
}

void MainWindow::onSelectionSettled()
{
    if (m_form.commit)
        m_form.commit();
    const QModelIndex current = m_list->currentIndex();
    Game *game = nullptr;
    if (current.isValid() && m_list->selectionModel()->isSelected(current) && !m_query.gridMode)
        game = m_model->gameAt(current);
    if (game != m_currentGame || !game) {
        m_currentGame = game;
        if (m_form.show)
            m_form.show(game);
        emit currentGameChanged(game);
    }
    UpdateCommandStates(selectedRowCount());
}

void MainWindow::UpdateCommandStates(int n)
{
    const auto A = [this](const char *name) { return action(QString::fromLatin1(name)); };
    A("ActionGameSelGroup")->setEnabled(false);
    if (!m_query.gridMode) {
        const QModelIndex current = m_list->currentIndex();
        if (n == 1 && !current.isValid()) {
            n = 0;
        } else if (n == 1 && m_model->rows().rowCount() > 0 && m_model->rowId(current) >= 0
                   && m_model->rows().row(m_model->rowId(current)).isGroup()) {
            A("ActionGameSelGroup")->setEnabled(true);
            n = 0;
        }
        if (m_form.enable)
            m_form.enable(n == 1);
    }
    if (n != 1 && m_form.clearPicture)
        m_form.clearPicture(false);
    A("ActionGameSearch")->setEnabled(n == 1);
    m_searchMenu->setEnabled(n == 1);
    if (m_query.gridMode)
        n = 0;
    A("ActionGameDelete")->setEnabled(n > 0);
    for (const char *name : {"ActionGameNumber", "ActionGameUndo", "ActionGameCopy", "ActionGamePaste", "ActionPicSelect"})
        A(name)->setEnabled(n == 1);
    for (const char *name : {"ActionFileImport", "ActionLoan", "ActionGameAdd"})
        A(name)->setEnabled(!m_query.gridMode);
    const bool hasPicture = n == 1 && m_currentGame && !m_currentGame->pictureName().isEmpty();
    for (const char *name : {"ActionPicDelete", "ActionPicCopy", "ActionPicSaveAs"})
        A(name)->setEnabled(hasPicture);
    emit commandStatesUpdated(n);
}

void MainWindow::SetGroupField(int field)
{
    m_query.groupField = IsGroupable(field) ? field : -1;
    for (QAction *a : m_groupActions->actions())
        a->setChecked(a->data().toInt() == m_query.groupField);
    RefreshList(true);
}

void MainWindow::SetGridMode(bool on)
{
    if (m_form.commit)
        m_form.commit();
    m_currentGame = nullptr;
    if (on == m_query.gridMode) {
        action(QStringLiteral("ActionToolsGrid"))->setChecked(on);
        return;
    }
    if (on) {
        m_listWidthBeforeGrid = m_splitter->sizes().value(0);
        m_gamePanel->hide();
    } else {
        m_gamePanel->show();
        m_splitter->setSizes({m_listWidthBeforeGrid > 0 ? m_listWidthBeforeGrid : 250, qMax(300, width() - m_listWidthBeforeGrid)});
    }
    m_query.gridMode = on;
    m_query.sortSection = SortSectionForMode(m_query.sortSection, on);
    action(QStringLiteral("ActionToolsGrid"))->setChecked(on);
    RefreshList(true);
}

void MainWindow::SortBy(int section, bool descending)
{
    m_query.sortSection = section;
    m_query.descending = descending;
    m_list->header()->setSortIndicator(section, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    m_model->sort(section, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void MainWindow::ShowFindBar(bool show)
{
    action(QStringLiteral("ActionGameFind"))->setChecked(show);
    if (show) {
        if (m_query.filterOn)
            SetFilter(false);
        m_findBar->show();
        m_findValue->setFocus();
    } else {
        m_findBar->hide();
        statusBar()->clearMessage(); // a "no match" note belongs to the bar
        if (m_query.filterOn)
            SetFilter(false);
    }
}

void MainWindow::SetFilter(bool on)
{
    // The games chosen before filtering come back when the filtered view ends with none chosen
    // (the filter hid them), so closing the find bar does not lose the game being worked on.
    const bool wasOn = m_query.filterOn;
    if (on && !wasOn) {
        m_selectedBeforeFilter.clear();
        for (int id : selectedRowIds())
            if (const GamePtr &game = m_model->rows().row(id).game)
                m_selectedBeforeFilter.push_back(game);
    }
    const bool noneChosen = selectedRowCount() == 0;
    m_query.filterOn = on;
    m_query.findValue = m_findValue->text();
    m_query.findField = m_findField->currentIndex() - 1;
    action(QStringLiteral("ActionFindDisplay"))->setChecked(on);
    action(QStringLiteral("ActionFindFindnext"))->setEnabled(!on);
    RefreshList(true);
    if (on || !wasOn)
        return;
    std::unordered_set<const Game *> before;
    for (const std::weak_ptr<Game> &kept : m_selectedBeforeFilter)
        if (const GamePtr game = kept.lock())
            before.insert(game.get());
    m_selectedBeforeFilter.clear();
    if (!noneChosen || before.empty() || !m_catalog)
        return;
    for (const GamePtr &game : *m_catalog)
        game->setSelected(before.count(game.get()) > 0);
    RestoreSelection();
    if (m_list->currentIndex().isValid())
        m_list->scrollTo(m_list->currentIndex());
}

void MainWindow::SetFindValue(const QString &value)
{
    if (m_findValue->text() != value)
        m_findValue->setText(value);
    m_query.findValue = value;
    if (!m_query.filterOn)
        return;
    const int caret = m_findValue->cursorPosition();
    m_typing = true;
    RefreshList(true);
    m_typing = false;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_findValue->setFocus();
    m_findValue->deselect();
    m_findValue->setCursorPosition(caret);
}

void MainWindow::SetFindField(int field)
{
    if (m_findField->currentIndex() != field + 1)
        m_findField->setCurrentIndex(field + 1);
    m_query.findField = field;
    if (m_query.filterOn)
        RefreshList(true);
}

void MainWindow::FindNext()
{
    if (m_query.filterOn)
        return;
    const std::vector<int> flat = m_model->rows().Flatten();
    int focused = -1;
    const int currentId = m_model->rowId(m_list->currentIndex());
    if (currentId >= 0) {
        const auto it = std::find(flat.begin(), flat.end(), currentId);
        focused = it == flat.end() ? -1 : int(it - flat.begin());
    }
    const int found = ListRows::FindNext(m_model->rows(), flat, focused, m_findValue->text(), m_findField->currentIndex() - 1,
                                         m_query.wholeField);
    if (found < 0) {
        // The focused game may be the one match: then the focus already stands on it.
        const bool focusedMatches = flat.size() > 1
                                    && ListRows::FindNext(m_model->rows(), flat, -1, m_findValue->text(),
                                                          m_findField->currentIndex() - 1, m_query.wholeField) >= 0;
        if (flat.size() != 1 && !focusedMatches)
            statusBar()->showMessage(FillMessage(m_messages->at(MsgNoMatch), {m_findValue->text()}), 5000);
        return;
    }
    statusBar()->clearMessage();
    const QModelIndex index = m_model->indexOfRow(flat[size_t(found)]);
    if (index.parent().isValid())
        m_list->expand(index.parent());
    m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_list->scrollTo(index);
    onSelectionSettled();
}

void MainWindow::MoveToSibling(bool next)
{
    QWidget *focus = QApplication::focusWidget();
    if (m_model->rowCount() == 0 || !focus)
        return;
    const QModelIndex current = m_list->currentIndex();
    QModelIndex target;
    if (!current.isValid()) {
        if (next) {
            target = m_model->index(0, m_model->treeColumn());
        } else {
            target = m_model->index(m_model->rowCount() - 1, 0);
            if (const int n = m_model->rowCount(target); n > 0)
                target = m_model->index(n - 1, 0, target);
            target = target.siblingAtColumn(m_model->treeColumn());
        }
    } else {
        target = current.sibling(current.row() + (next ? 1 : -1), m_model->treeColumn());
    }
    QItemSelectionModel *sm = m_list->selectionModel();
    if (target.isValid()) {
        sm->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_list->scrollTo(target);
    } else {
        // Past the last (first) sibling the list is left with nothing focused.
        sm->clearSelection();
        sm->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    onSelectionSettled();
    if (focus->isEnabled())
        focus->setFocus();
}

void MainWindow::onCheckToggle(bool checked)
{
    if (!m_model->checkboxes())
        return;
    const QModelIndexList rows = m_list->selectionModel()->selectedRows(m_model->treeColumn());
    for (const QModelIndex &i : rows)
        if (m_model->gameAt(i))
            m_model->setData(i, checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

void MainWindow::selectByCheck(bool checked)
{
    std::vector<int> ids;
    for (int id : m_model->rows().Flatten()) {
        const ListRow &r = m_model->rows().row(id);
        if (!r.isGroup() && r.game->checked() == checked)
            ids.push_back(id);
    }
    m_list->selectionModel()->select(rowRuns(ids), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (!ids.empty())
        m_list->selectionModel()->setCurrentIndex(m_model->indexOfRow(ids.front()), QItemSelectionModel::NoUpdate);
    onSelectionSettled();
}

void MainWindow::selectWholeGroup()
{
    const QModelIndex current = m_list->currentIndex();
    const int id = m_model->rowId(current);
    if (id < 0 || !m_model->rows().row(id).isGroup() || !m_list->selectionModel()->isSelected(current))
        return;
    const QModelIndex group = m_model->index(current.row(), 0, current.parent());
    const int n = m_model->rowCount(group);
    m_list->expand(group);
    if (n == 0)
        return;
    m_list->selectionModel()->setCurrentIndex(m_model->index(0, m_model->treeColumn(), group), QItemSelectionModel::NoUpdate);
    m_list->selectionModel()->select(QItemSelection(m_model->index(0, 0, group), m_model->index(n - 1, 0, group)),
                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    onSelectionSettled();
}

// --- menus built from preferences and language -------------------------------------------------

void MainWindow::rebuildGroupMenu()
{
    m_groupMenu->clear();
    for (QAction *a : m_groupActions->actions())
        if (a != action(QStringLiteral("ActionGroupNone"))) {
            m_groupActions->removeAction(a);
            a->deleteLater();
        }
    QAction *none = action(QStringLiteral("ActionGroupNone"));
    none->setData(-1);
    m_groupActions->addAction(none);
    m_groupMenu->addAction(none);
    m_groupMenu->addSeparator();
    const QStringList names = FieldNames();
    for (int f = 0; f < FieldCount; ++f) {
        if (!IsGroupable(f))
            continue;
        auto *a = new QAction(names.value(f), m_groupMenu);
        a->setCheckable(true);
        a->setData(f);
        a->setObjectName(QStringLiteral("MnuTlsGrp%1").arg(f));
        a->setStatusTip(FillMessage(m_messages->at(MsgGroupBy), {names.value(f)}).mid(1));
        m_groupActions->addAction(a);
        m_groupMenu->addAction(a);
    }
    for (QAction *a : m_groupActions->actions())
        a->setChecked(a->data().toInt() == m_query.groupField);
}

void MainWindow::rebuildFindFields()
{
    const int keep = m_findField->currentIndex();
    m_findField->clear();
    m_findField->addItem(m_messages->at(MsgAll));
    m_findField->addItems(FieldNames());
    m_findField->setCurrentIndex(keep >= 0 ? keep : qMax(0, m_query.findField + 1));
}

void MainWindow::rebuildSearchMenu()
{
    m_searchMenu->clear();
    for (const QString &entry : settings().Options.GameInfo.Search) {
        const qsizetype eq = entry.indexOf(u'=');
        const QString name = eq < 0 ? entry : entry.left(eq);
        const QString address = eq < 0 ? QString() : entry.mid(eq + 1);
        if (name.startsWith(u'-')) {
            m_searchMenu->addSeparator();
            continue;
        }
        QAction *a = m_searchMenu->addAction(name);
        const QString hint = FillMessage(m_messages->at(MsgSearchOn), {name, name});
        const HintTexts texts = SplitHint(hint);
        a->setToolTip(texts.tip);
        a->setStatusTip(texts.status);
        connect(a, &QAction::triggered, this, [this, address] {
            // The form's text, so a title just typed is searched before it is committed.
            const auto *edit = findChild<QLineEdit *>(QStringLiteral("EOriginalTitle"));
            const QString title = edit ? edit->text() : (m_currentGame ? m_currentGame->text(OriginalTitle) : QString());
            const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(title));
            QString target = address;
            target.replace(QLatin1String("%s"), encoded);
            OpenWithShell(target);
        });
    }
}

void MainWindow::applyIcons()
{
    const auto &display = settings().Options.Display;
    const QString strip = DataFilePath(QStringLiteral("Toolbars/") + display.IconSet + QStringLiteral(".bmp"));
    const QList<QIcon> icons = display.IconSet.isEmpty() ? QList<QIcon>() : LoadIconStrip(strip, display.ColorType);
    for (auto it = m_iconIndex.cbegin(); it != m_iconIndex.cend(); ++it) {
        QAction *a = it.key();
        if (it.value() < icons.size())
            a->setIcon(icons[it.value()]);
        a->setIconVisibleInMenu(display.ImagesInMenu);
    }
    if (!icons.isEmpty())
        m_mainBar->setIconSize(icons.front().availableSizes().value(0, QSize(16, 16)));
}

void MainWindow::applyTheme(bool officeXP)
{
    // Menus take the sheet of the bar or menu they hang from; the recent files and the list's
    // pop-up hang from the window itself.
    const QString sheet = officeXP ? officeXpSheet(palette()) : QString();
    for (QWidget *w : {static_cast<QWidget *>(m_menuBar), static_cast<QWidget *>(m_mainBar), static_cast<QWidget *>(m_findBar),
                       static_cast<QWidget *>(m_recentMenu), static_cast<QWidget *>(m_listPopup)})
        w->setStyleSheet(sheet);
}

void MainWindow::applyBorders(bool soft)
{
    m_list->setSoftBorders(soft);
    m_gamePanel->setFrameStyle(soft ? QFrame::Panel | QFrame::Sunken : QFrame::Box | QFrame::Plain);
    m_gamePanel->setLineWidth(1);
}

void MainWindow::ApplyPreferences()
{
    Settings &s = settings();
    s.applyCatalogOptions();
    applyIcons();
    applyTheme(s.Options.Display.OfficeXP);
    if (m_form.applyPreferences)
        m_form.applyPreferences();
    while (m_mru.size() > qMax(0, s.Options.Files.RecentFiles))
        m_mru.removeLast();
    rebuildRecentMenu();
    const auto &g = s.Options.GameList;
    m_model->setCheckboxes(g.Checkboxes);
    for (const char *name : {"ActionGameCheck", "ActionGameUncheck", "ActionGameSelCheck", "ActionGameSelUncheck"}) {
        action(QString::fromLatin1(name))->setVisible(g.Checkboxes);
        action(QString::fromLatin1(name))->setEnabled(g.Checkboxes);
    }
    m_model->setLoanColour(g.LoanedGames, colourFromStored(g.LoanedGamesColor));
    m_list->setHotTrack(g.HotTrack);
    m_list->setEnhancedScrollbars(g.EnhancedScrollbars);
    action(QStringLiteral("ActionGamePrevious"))->setShortcut(shortcutFromStored(g.ShortcutPrev));
    action(QStringLiteral("ActionGameNext"))->setShortcut(shortcutFromStored(g.ShortcutNext));
    applyBorders(s.Options.Display.SoftBorders);
    rebuildSearchMenu();
    RefreshList(true);
    ApplyLanguage();
}

void MainWindow::ShowOptionsWindow(int page)
{
    if (m_form.commit)
        m_form.commit();
    if (!ShowOptions(m_mainBar, this, page))
        return;
    ApplyPreferences();
    // Options may have put back English captions (custom fields); the language wins again.
    TranslateForm(this);
    if (m_form.translate)
        m_form.translate();
    applyFieldNames();
}

void MainWindow::applyFieldNames()
{
    SetFieldNames(m_fields->strings());
    if (m_form.translate)
        m_form.translate(); // the user's custom field names win over the language's
    m_model->setHeaderTexts(m_columns->at(0), m_columns->at(1), FieldNames());
    rebuildGroupMenu();
    rebuildFindFields();
}

void MainWindow::ApplyLanguage()
{
    Settings &s = settings();
    if (s.Options.Language.File == QLatin1String("?")) {
        // First start: the system's language when a file speaks it, English when that is the
        // system's, else the user chooses (when there is anything to choose).
        const QString local = LanguageOfLocale();
        if (!local.isEmpty())
            s.Options.Language.File = local;
        else if (const QLocale::Language system = QLocale::system().language();
                 system == QLocale::English || system == QLocale::C || ListLanguageFiles().isEmpty())
            s.Options.Language.File.clear();
        else
            LanguageWin(this).Choose();
    }
    const QString path = s.LanguageFilePath();
    bool changed = false;
    if (path.isEmpty() && !m_appliedLanguage.isEmpty() && Translator()) {
        // The built-in English comes back at once rather than at the next start.
        Translator()->RestoreOriginals();
        setFont(QFont());
        MessageWin::instance();
        RetranslateSharedWindows();
        changed = true;
    } else if (!path.isEmpty() && path != m_appliedLanguage && QFileInfo::exists(path) && Translator()) {
        // The program's fonts, unless the new language brings its own.
        RestoreFonts();
        setFont(QFont());
        Translator()->LoadLanguageFile(path);
        TranslateForm(this);
        MessageWin::instance();
        RetranslateSharedWindows();
        changed = true;
    }
    if (changed) {
        SetFieldNames(m_fields->strings());
        if (m_form.translate)
            m_form.translate();
    }
    if (changed && !m_query.gridMode)
        RefreshList(true); // counts and group captions come from the messages
    if (m_query.gridMode)
        RefreshList(true);
    m_appliedLanguage = path;
    QString help = path;
    if (!help.isEmpty())
        help = help.left(help.size() - QFileInfo(help).suffix().size()) + QStringLiteral("chm");
    if (help.isEmpty() || !QFileInfo::exists(help))
        help = ProgramFolder() + QStringLiteral("Languages/English.chm");
    SetHelpFile(help);
    m_files->PromptText = m_messages->at(MsgCatalogModified);
    updateTitle();
    m_pictureDock->setWindowTitle(m_messages->at(MsgPicture));
    SetPictureCaption(m_messages->at(MsgPicture));
    m_model->setHeaderTexts(m_columns->at(0), m_columns->at(1), FieldNames());
    rebuildSearchMenu();
    rebuildGroupMenu();
    rebuildFindFields();
}

// --- drops ------------------------------------------------------------------------------------

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    event->acceptProposedAction();
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString file = url.toLocalFile();
        if (isCatalogFile(file)) {
            syncSaveDialog();
            m_files->Open(file);
        } else {
            emit fileDropped(file);
        }
    }
}

} // namespace vgc
