// The main window's commands: every action with its caption, key and hint, the menus and the
// tool bars built from them.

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

// Default tool-bar buttons: name, action (empty for a separator or a submenu), shown.
struct ToolButtonDef
{
    // Object name given to the tool-bar item; the button widget gets this name plus "Button".
    const char *name;
    // Name of the action the button runs; nullptr makes the entry a separator.
    const char *action;
    // Initial visibility; hidden entries are still created, so they can be shown later without
    // rebuilding the bar.
    bool shown;
};
// The order here is the order on the main tool bar. Two entries may share one action, as the plain
// Open and the Open button with the recent-files menu both do; entries whose action holds a
// submenu get that menu attached in createToolBars.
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
    {"TBItemGameUndoStep", "ActionGameUndoStep", true},
    {"TBItemGameRedoStep", "ActionGameRedoStep", true},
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

// Creates the action through MakeCommandAction and registers it under `name`, so action(name)
// finds it from anywhere in the window; the returned pointer allows a setting to be chained onto
// it.
QAction *MainWindow::makeAction(const QString &name, const QString &caption, const QKeySequence &key, const QString &hint,
                                const QString &icon, int iconIndex)
{
    QAction *a = MakeCommandAction(this, name, caption, key, hint, icon);
    // A negative iconIndex records nothing in m_iconIndex; only actions with an index of 0 or more
    // get an entry.
    if (iconIndex >= 0)
        m_iconIndex.insert(a, iconIndex);
    // A second action made with an existing name replaces the earlier entry in m_actions.
    m_actions.insert(name, a);
    return a;
}

// Builds every command and connects the ones handled in this window; menus and tool bars are built
// afterwards from these actions, so createMenus and createToolBars depend on this running first.
void MainWindow::createActions()
{
    // Key texts are parsed in QKeySequence's portable form, e.g. "Ctrl+Shift+S"; an empty `{}`
    // means the command has no key.
    const auto key = [](const char *k) { return QKeySequence(QString::fromLatin1(k)); };
    // Hint strings carry two parts split by '|'; the part before it may be empty, as for the
    // find-bar commands.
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
    // Created disabled with no key, hint or icon, so it can only be shown, never run.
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
    makeAction(S("ActionGameUndo"), S("&Undo changes"), {}, S("Undo changes|Undo changes made to current game"),
               S("edit-undo"), 14);
    // Captions and hints name the step, from the messages (updateUndoCaptions).
    makeAction(S("ActionGameUndoStep"), S("&Undo"), key("Ctrl+Z"), QString(), S("edit-undo"), -1)->setProperty("noTranslate", true);
    QAction *redo = makeAction(S("ActionGameRedoStep"), S("&Redo"), key("Ctrl+Y"), QString(), S("edit-redo"), -1);
    // Replaces the single key given to makeAction with two, so both Ctrl+Y and Ctrl+Shift+Z redo.
    redo->setShortcuts({key("Ctrl+Y"), key("Ctrl+Shift+Z")});
    redo->setProperty("noTranslate", true);
    makeAction(S("ActionDisplayUndoHistory"), S("Undo &history"), {}, S("Undo history|Show or hide the list of changes that can be undone"),
               QString(), -1)
        ->setCheckable(true);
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
    // Caption equal to the name and no hint: these two appear in no menu or tool bar built here
    // and are reached by key only.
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
    // Checkable: this "none" choice is meant to sit with the group-field entries in the exclusive
    // group built by rebuildGroupMenu.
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
    // Two keys, so Alt+F4 also reaches Exit through the same close path as Ctrl+Q.
    makeAction(S("ActionExit"), S("E&xit"), key("Ctrl+Q"), S("Exit|Quit the application"), S("application-exit"), 37)
        ->setShortcuts({key("Ctrl+Q"), key("Alt+F4")});
    makeAction(S("ActionDisplayMainToolbar"), S("&Main Toolbar"), {}, S("Display main toolbar|Display or hide main toolbar"), QString(), -1)
        ->setCheckable(true);
    QAction *picBar = makeAction(S("ActionDisplayPictureToolbar"), S("P&icture Toolbar"), {},
                                 S("Display picture toolbar|Display or hide picture toolbar"), QString(), -1);
    picBar->setCheckable(true);
    // Only the picture bar's toggle starts checked here; the main-bar and status-bar toggles start
    // unchecked until visibility signals or saved settings set them.
    picBar->setChecked(true);
    makeAction(S("ActionDisplayStatusBar"), S("&Status Bar"), {}, S("Display status bar|Display or hide status bar"), QString(), -1)
        ->setCheckable(true);
    // Menu holders
    makeAction(S("ActionMenuFile"), S("&Catalog"), {}, QString(), QString(), -1);
    makeAction(S("ActionMenuGame"), S("&Game"), {}, QString(), QString(), -1);
    makeAction(S("ActionMenuTools"), S("&Tools"), {}, QString(), QString(), -1);
    makeAction(S("ActionMenuHelp"), S("&Help"), {}, QString(), QString(), -1);
    // Shares icon index 15 with ActionGamePictureShow, so the picture submenu button and the
    // show-picture button draw the same icon.
    makeAction(S("ActionMenuPicture"), S("P&icture"), {}, S("Game picture|Game picture commands"), S("image-x-generic"), 15);
    makeAction(S("ActionMenuGet"), S("&Get information"), {}, S("Get information|Get game information"), S("download"), 21);
    makeAction(S("ActionMenuGroup"), S("&Group by"), {}, S("Group games|Group by a specified field the games of the list"),
               S("view-list-tree"), 33);

    // The two get-information commands without a source stay placeholders.
    action(S("ActionGameImportFiles"))->setEnabled(false);
    action(S("ActionGameImportCD"))->setEnabled(false);

    // Each file command calls syncSaveDialog before m_files acts.
    connect(action(S("ActionFileNew")), &QAction::triggered, this, [this] {
        syncSaveDialog();
        m_files->New();
    });
    connect(action(S("ActionFileOpen")), &QAction::triggered, this, [this] {
        syncSaveDialog();
        // Opens in the stored catalogs folder; only a confirmed open stores the chosen folder,
        // with a trailing '/', as last used and adds the file to the recent list.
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
        // SaveAs returning false (cancelled or failed) leaves the last-used folder unchanged.
        if (m_files->SaveAs())
            settings().Folders[FolderCatalogs].SetLastUsed(QFileInfo(m_files->FileName).absolutePath() + u'/');
    });
    connect(action(S("ActionFilePrint")), &QAction::triggered, this, [this] {
        // commit may be unset, hence the check; when set it runs before printing so pending edits
        // in the game form reach the catalog.
        if (m_form.commit)
            m_form.commit();
        MarkListState();
        PrintWin win(this);
        win.Show(m_files->FileName, m_catalog.get());
        // Modal: the print window is a local and is destroyed when exec returns.
        win.exec();
    });
    // Exit goes through QWidget::close, so the window's close handling runs as for any other
    // close.
    connect(action(S("ActionExit")), &QAction::triggered, this, &QWidget::close);
    connect(action(S("ActionFileImport")), &QAction::triggered, this, [this] { ImportIntoMainWindow(this); });
    connect(action(S("ActionFileExport")), &QAction::triggered, this, [this] { ExportFromMainWindow(this); });
    connect(action(S("ActionRefresh")), &QAction::triggered, this, [this] { RefreshList(true); });
    // The checkable actions pass their new checked state as `on`.
    connect(action(S("ActionToolsGrid")), &QAction::triggered, this, [this](bool on) { SetGridMode(on); });
    connect(action(S("ActionGameFind")), &QAction::triggered, this, [this](bool on) { ShowFindBar(on); });
    connect(action(S("ActionFindFindnext")), &QAction::triggered, this, &MainWindow::FindNext);
    connect(action(S("ActionFindDisplay")), &QAction::triggered, this, [this](bool on) { SetFilter(on); });
    connect(action(S("ActionFindWholefield")), &QAction::triggered, this, [this](bool on) {
        // The option is always stored, but the list is rebuilt only while the filtered view is on,
        // because only then does it change which games are listed.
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
        // The busy state covers only building the About window; EndBusy runs before exec, so it
        // does not last while the dialog is open.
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
        // Same window, but ShowVersions is called instead of exec, so no dialog icon is set here.
        win.ShowVersions();
    });
    connect(action(S("ActionDisplayStatusBar")), &QAction::triggered, this, [this](bool on) { statusBar()->setVisible(on); });
    connect(action(S("ActionGameUndoStep")), &QAction::triggered, this, [this] { undoStep(false); });
    connect(action(S("ActionGameRedoStep")), &QAction::triggered, this, [this] { undoStep(true); });
    connect(action(S("ActionGameNext")), &QAction::triggered, this, [this] { MoveToSibling(true); });
    connect(action(S("ActionGamePrevious")), &QAction::triggered, this, [this] { MoveToSibling(false); });
}

// Builds the menu bar, the submenus, the game-list pop-up and the tool bar that holds the menu
// bar. It needs createActions to have run, and it sets m_recentMenu, m_pictureMenu, m_getMenu,
// m_searchMenu and m_groupMenu, which createToolBars attaches to buttons.
void MainWindow::createMenus()
{
    const auto A = [this](const char *name) { return action(QString::fromLatin1(name)); };
    auto *bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("MenuBar"));
    // Kept as an ordinary widget so it can be placed inside m_menuBar below; a native bar could
    // not live in a tool bar.
    bar->setNativeMenuBar(false);

    // A submenu shows its holder action's caption, hint, icon and state, so that translating or
    // disabling the holder reaches the menu.
    const auto held = [this](QMenu *menu, const char *holderName) {
        QAction *holder = action(QString::fromLatin1(holderName));
        // Copies the holder's state onto the submenu's own menuAction, which is a separate QAction
        // from the holder.
        const auto follow = [menu, holder] {
            QAction *shown = menu->menuAction();
            shown->setText(holder->text());
            shown->setToolTip(holder->toolTip());
            shown->setStatusTip(holder->statusTip());
            shown->setIcon(holder->icon());
            shown->setIconVisibleInMenu(holder->isIconVisibleInMenu());
            shown->setEnabled(holder->isEnabled());
        };
        // Runs once at once so the submenu starts with the holder's caption and state, then again
        // on each change of the holder; the connection uses `menu` as context so it ends with the
        // menu.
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
    // Kept as a position marker just above Exit; nothing is added after it in this method.
    m_recentSeparator = m_fileMenu->addSeparator();
    m_fileMenu->addAction(A("ActionExit"));
    // Not inserted into the file menu here: it is attached to the Open tool button in
    // createToolBars.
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
    // Not held: its caption and icon are copied once from ActionGameSearch, so later changes to
    // that action do not reach this submenu.
    m_searchMenu = m_gameMenu->addMenu(A("ActionGameSearch")->icon(), A("ActionGameSearch")->text());
    m_searchMenu->setObjectName(QStringLiteral("MnuSearch"));
    m_gameMenu->addSeparator();
    m_gameMenu->addActions({A("ActionGameCopy"), A("ActionGamePaste"), A("ActionGameUndo")});
    m_gameMenu->addSeparator();
    m_gameMenu->addActions({A("ActionGameUndoStep"), A("ActionGameRedoStep"), A("ActionDisplayUndoHistory")});

    m_toolsMenu = held(bar->addMenu(QString()), "ActionMenuTools");
    m_toolsMenu->setObjectName(QStringLiteral("MnuTools"));
    m_groupMenu = held(m_toolsMenu->addMenu(QString()), "ActionMenuGroup");
    m_groupMenu->setObjectName(QStringLiteral("MnuTlsGrp"));
    // Exclusive, so checking one group field unchecks the previous one; the entries themselves are
    // added by rebuildGroupMenu.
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
    // The pop-up hides every disabled command, except separators and submenus, while it is open.
    // QAction visibility is shared by every menu and tool bar that shows the action, so all of
    // them are made visible again right after exec returns; without that, disabled commands would
    // also vanish from the main menus.
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // Only the commands that can run appear.
        for (QAction *a : m_listPopup->actions())
            if (!a->isSeparator() && !a->menu())
                a->setVisible(a->isEnabled());
        m_listPopup->exec(m_list->viewport()->mapToGlobal(pos));
        for (QAction *a : m_listPopup->actions())
            a->setVisible(true);
    });

    // Puts the menu bar inside a tool bar so it can be moved between the top and the left like the
    // other bars.
    m_menuBar = new QToolBar(this);
    m_menuBar->setObjectName(QStringLiteral("ToolbarMenu"));
    m_menuBar->setWindowTitle(QStringLiteral("Menu"));
    m_menuBar->addWidget(bar);
    m_menuBar->setAllowedAreas(Qt::TopToolBarArea | Qt::LeftToolBarArea);
    // Its toggle is disabled, so the tool-bar pop-ups cannot hide the only route to the menus.
    m_menuBar->toggleViewAction()->setEnabled(false); // the menu bar cannot be closed
    addToolBar(Qt::TopToolBarArea, m_menuBar);
    // The break puts the bars added later, such as the main tool bar, on their own row below the
    // menu.
    addToolBarBreak(Qt::TopToolBarArea);

    // Each group entry carries its field number in data(); the group's triggered signal passes the
    // checked entry.
    connect(m_groupActions, &QActionGroup::triggered, this, [this](QAction *a) { SetGroupField(a->data().toInt()); });
    // Runs after the connect and after m_groupMenu exists, so the entries it adds are reachable
    // from both the menu and the list pop-up.
    rebuildGroupMenu();
    rebuildRecentMenu();
}

// Builds the main tool bar from kMainButtons and the find bar, then wires their visibility to the
// toggle actions and the find state. It must run after createMenus, whose submenus are attached to
// buttons here.
void MainWindow::createToolBars()
{
    m_mainBar = new QToolBar(this);
    m_mainBar->setObjectName(QStringLiteral("ToolbarMain"));
    m_mainBar->setWindowTitle(QStringLiteral("Main Toolbar"));
    m_mainBar->setAllowedAreas(Qt::TopToolBarArea | Qt::LeftToolBarArea);
    m_mainBar->setIconSize(QSize(22, 22));
    // Which table entries get a drop-down menu, keyed by the entry's object name.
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
                // The recent-files button is split: its face runs Open and the arrow opens the
                // recent list. Every other button with a menu opens the menu on any click, since
                // its action is a holder with nothing connected.
                button->setPopupMode(name == QLatin1String("TBItemFileOpenMRU") ? QToolButton::MenuButtonPopup
                                                                                : QToolButton::InstantPopup);
            }
            button->setObjectName(name + QStringLiteral("Button"));
            // addWidget returns the QAction standing for the button in the bar; hiding that action
            // hides the button.
            item = m_mainBar->addWidget(button);
        }
        item->setObjectName(name);
        item->setVisible(def.shown);
    }
    addToolBar(Qt::TopToolBarArea, m_mainBar);
    QAction *showMain = action(QStringLiteral("ActionDisplayMainToolbar"));
    // The toggle's checked state drives the bar, and the next connection reflects the bar's actual
    // visibility back, since the bar can also be closed through the tool-bar area.
    connect(showMain, &QAction::triggered, m_mainBar, &QWidget::setVisible);
    connect(m_mainBar, &QToolBar::visibilityChanged, showMain, [this, showMain](bool visible) {
        // While the window is closing, bars hiding emit visibilityChanged(false); skipping those
        // keeps the toggle at the state the user left.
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
    // The find bar starts hidden; ActionGameFind or ShowFindBar reveals it.
    m_findBar->hide();
    // Hiding the bar by any route unchecks Find and turns the filtered view off, so no hidden
    // filter is left on the list; the closing guard leaves both untouched.
    connect(m_findBar, &QToolBar::visibilityChanged, this, [this](bool visible) {
        if (m_closing)
            return;
        action(QStringLiteral("ActionGameFind"))->setChecked(visible);
        if (!visible && m_query.filterOn)
            SetFilter(false);
    });
    // Combo positions are shifted down by one: the first entry passes -1 and position 3 passes
    // field 2.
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
    // Return in the value field runs the same search as Find next.
    connect(m_findValue, &QLineEdit::returnPressed, this, &MainWindow::FindNext);
    auto *closeFind = new QAction(m_findBar);
    closeFind->setObjectName(QStringLiteral("FindBarClose"));
    // WidgetWithChildrenShortcut limits Escape to focus inside the find bar, so Escape elsewhere
    // is not taken; closing also hands focus back to the list.
    closeFind->setShortcut(QKeySequence(Qt::Key_Escape));
    closeFind->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_findBar->addAction(closeFind);
    connect(closeFind, &QAction::triggered, this, [this] {
        ShowFindBar(false);
        m_list->setFocus();
    });
    // Fills the field combo; it must come after m_findField exists.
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
    // Turns off QMainWindow's default context menu for the rest of the window; the two bars above
    // still show their own pop-up through CustomContextMenu.
    setContextMenuPolicy(Qt::NoContextMenu);
}

} // namespace vgc
