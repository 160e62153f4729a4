/*
 * Main catalog window. It builds the game list, the game panel, the picture and undo-history
 * docks, the bars and the status bar, and wires a file manager's new, open and save callbacks to a
 * catalog document and a game list. The list model is rebuilt from a query (grouping, sort, find
 * value and filter, grid mode) that this window keeps in m_query; most paths that change the list
 * or the current game first call the form's commit callback, so an edit still in the form becomes
 * an undo step before its game goes away. Changes are recorded in an undo history whose clean
 * state drives the modified flag, and an applied step rebuilds the list and reselects the games it
 * touched. A file watcher asks the user what to do when the open catalog changes on disk, while
 * preferences and language files rebuild the menus, captions and field names.
 */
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
#include "gui/main/undohistory.h"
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
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QSplitter>
#include <QTextEdit>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>
#include <QUndoView>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_set>

namespace vgc {

namespace {

// Each value is the position of its text in defaultMessages(), and so in m_messages: for example
// MsgSaving is 10 because "Saving %s ..." is the eleventh entry. Positions without a name here
// still hold texts, so neither the numbers nor the order of that list may change on its own.
enum Msg {
    MsgDeleteGame = 0,
    MsgRevert = 1,
    MsgGames = 2,
    MsgVisible = 3,
    MsgCatalogModified = 4,
    MsgDoNotAsk = 5,
    MsgModified = 6,
    MsgPicture = 7,
    // Positions 8 and 9 hold texts this window never looks up by name; the numbering only skips
    // them.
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
    MsgUndo = 44,
    MsgUndoNamed = 45,
    MsgRedo = 46,
    MsgRedoNamed = 47,
    MsgUndoHint = 48,
    MsgRedoHint = 49,
    MsgUndoHistory = 50,
    MsgUndoEmpty = 51,
    // Given whole to recordStep as undo captions by the check-box handler and by onCheckToggle.
    MsgStepCheck = 59,
    MsgStepUncheck = 60,
};

// The display names of the fields, translated by language files as the list "Fields".
QStringList defaultFieldNames()
{
    // Built in field order, so position f holds the name of field f; callers look names up with
    // names.value(f), which depends on that order.
    QStringList names;
    for (int f = 0; f < FieldCount; ++f)
        names.append(DefaultDisplayName(f));
    return names;
}

// Texts use %s, %d and similar markers that FillMessage fills in. The empty QString at position 15
// holds its place so that every later index still matches the enum above.
QStringList defaultMessages()
{
    // A "|" inside a text splits it into parts: onSave turns the ones in MsgXmlPictures into line
    // breaks, rebuildGroupMenu drops the leading "|" of MsgGroupBy with mid(1), and
    // rebuildSearchMenu passes MsgSearchOn to SplitHint to get a tool tip and a status tip.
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
        QStringLiteral("&Undo"),
        QStringLiteral("&Undo %s"),
        QStringLiteral("&Redo"),
        QStringLiteral("&Redo %s"),
        QStringLiteral("Undo the last change to the catalog (Ctrl+Z)"),
        QStringLiteral("Redo the last change undone (Ctrl+Y, Ctrl+Shift+Z)"),
        QStringLiteral("Undo history"),
        QStringLiteral("<as opened>"),
        // Names of the undo steps, used by the game commands ("one|several" by the number of games).
        QStringLiteral("edit %s"),
        QStringLiteral("add game"),
        QStringLiteral("delete game|delete %d games"),
        QStringLiteral("change number"),
        QStringLiteral("paste game"),
        QStringLiteral("set picture"),
        QStringLiteral("remove picture"),
        QStringLiteral("check game|check %d games"),
        QStringLiteral("uncheck game|uncheck %d games"),
        QStringLiteral("renumber games"),
        QStringLiteral("import game|import %d games"),
        QStringLiteral("script run on a game|script run on %d games"),
        QStringLiteral("loans"),
        QStringLiteral("catalog properties"),
        QStringLiteral("undo changes to %s"),
    };
}

// Reads a stored colour with red in the low byte, green in the next and blue in the third; for
// example 0x0080FF gives red 255, green 128, blue 0.
QColor colourFromStored(int value)
{
    // This one stored value does not go through the byte split and gets a fixed grey instead.
    if (value == 0x20000000)
        return QColor(0xA4, 0xA0, 0xA0);
    // The top byte is ignored, so values that differ only there give the same colour.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// The flat "Office XP" look of the menus and tool bars. The fills are the highlight colour
// thinned over the base colour, so the look follows the palette, dark ones included.
QString officeXpSheet(const QPalette &palette)
{
    // Both colours come from the palette passed in, so a dark palette gives dark fills.
    const QColor highlight = palette.color(QPalette::Highlight);
    const QColor base = palette.color(QPalette::Base);
    // blend(share) mixes share parts highlight with (1 - share) parts base for each channel and
    // rounds to the nearest integer. For example, with a highlight red of 48 and a base red of
    // 255, share 0.25 gives 12 + 191.25 + 0.5 = 203.75, so red 203.
    const auto blend = [&](double share) {
        const auto mix = [share](int a, int b) { return int(a * share + b * (1.0 - share) + 0.5); };
        return QColor(mix(highlight.red(), base.red()), mix(highlight.green(), base.green()), mix(highlight.blue(), base.blue())).name();
    };
    // %1 is the light fill for hover and selection, %2 the stronger fill for pressed, checked and
    // open buttons, and %3 the disabled text colour for disabled menu items. The popupMode="1"
    // selector matches buttons in QToolButton::MenuButtonPopup mode and leaves room on their right
    // for the menu-arrow part.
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

// Decides only by the file suffix, compared without case, so "GAMES.QVR" and "list.Xml" count and
// a name without a suffix does not; the content is never read. dropEvent uses this to choose
// between opening a file and passing it on.
bool isCatalogFile(const QString &path)
{
    const QString ext = QFileInfo(path).suffix();
    return ext.compare(QLatin1String("qvr"), Qt::CaseInsensitive) == 0
           || ext.compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0;
}


} // namespace

// The file manager, the empty game list, the model and the three message lists are made before the
// body runs, because the create functions below read captions from m_messages and lean on these
// members.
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
    // The document is made here, in the body, before any file handler can run.
    m_document = std::make_unique<CatalogDocument>();
    m_document->setTrackContent(true); // a file only touched by another program is no change to ask about
    setObjectName(QStringLiteral("MainWindow"));
    // Small enough for a 1280x720 screen at 1.5x scaling.
    setMinimumSize(640, 420);
    // Drops are handled by dragEnterEvent and dropEvent below.
    setAcceptDrops(true);
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks | QMainWindow::AllowTabbedDocks);
    // A fallback icon theme is set when either the fallback or the current theme name is empty, so
    // icons asked for by theme name can still be found.
    if (QIcon::fallbackThemeName().isEmpty() || QIcon::themeName().isEmpty())
        QIcon::setFallbackThemeName(QStringLiteral("breeze"));
    // The history must exist before createCentre, which builds its QUndoView on m_undo->stack().
    m_undo = new UndoHistory(this);

    // The order matters: createCentre looks up actions by name, so createActions runs first;
    // connectFileManager writes to m_statusModified, so it comes after createStatusBar;
    // updateTitle needs m_files and m_messages.
    createActions();
    createCentre();
    createMenus();
    createToolBars();
    createStatusBar();
    connectFileManager();
    updateTitle();

    // The history starts on the empty catalog made above and is moved to every new list through
    // catalogReplaced, which onNew and onOpen emit after swapping m_catalog.
    QUndoStack *stack = m_undo->stack();
    m_undo->setCatalog(m_catalog.get());
    connect(this, &MainWindow::catalogReplaced, m_undo, [this](GameList *catalog) { m_undo->setCatalog(catalog); });
    // The catalog is modified exactly when the history is away from the state last saved or opened.
    connect(stack, &QUndoStack::cleanChanged, this, [this](bool clean) { m_files->SetModified(!clean); });
    // Undo and redo captions follow both the position in the history and the clean state, since
    // either can change what can be undone.
    connect(stack, &QUndoStack::indexChanged, this, &MainWindow::updateUndoCaptions);
    connect(stack, &QUndoStack::cleanChanged, this, &MainWindow::updateUndoCaptions);
    // After undo or redo has changed games, onStepApplied rebuilds the list and selects those
    // games.
    connect(m_undo, &UndoHistory::applied, this, &MainWindow::onStepApplied);
    // Called once here so the undo and redo actions start disabled with their plain captions.
    updateUndoCaptions();
}

MainWindow::~MainWindow()
{
    // The docks and tool bars hide while the base class destroys them; by then this window's
    // members are gone, so their visibility handlers must no longer run.
    m_closing = true;
    // The history goes with the window's children; its last signals must not reach this window.
    m_undo->stack()->disconnect(this);
    // This drops the applied connection to onStepApplied.
    m_undo->disconnect(this);
    // disconnect() with no arguments removes every connection these objects send, including the
    // visibility lambdas that capture this; each pointer is checked because any of them may still
    // be null.
    for (QObject *sender : {static_cast<QObject *>(m_pictureDock), static_cast<QObject *>(m_undoDock), static_cast<QObject *>(m_mainBar),
                            static_cast<QObject *>(m_findBar)})
        if (sender)
            sender->disconnect();
}

// Returns the catalog to open at start: the first argument that is neither a switch nor the file
// name after "/prefs", else the auto-load file. For example {"/prefs", "a.ini",
// "/home/u/games.qvr"} gives "/home/u/games.qvr", since that path has a second "/";
// {"/tr_show_errors"} gives the auto-load file.
QString MainWindow::StartCatalog(const QStringList &args, bool autoLoadEnabled, const QString &autoLoadFile)
{
    // The auto-load file counts only when auto-load is enabled; otherwise the fallback is empty
    // and Start creates a new catalog.
    const QString name = autoLoadEnabled ? autoLoadFile : QString();
    // Switches begin with "/", and so do absolute paths here: a known switch, or a single
    // "/word" that names no file, is a switch; the first other argument is the catalog.
    // "/prefs" takes the file name after it.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        // An empty argument ends the scan: the arguments after it are never looked at.
        if (arg.isEmpty())
            return name;
        if (arg.compare(QLatin1String("/prefs"), Qt::CaseInsensitive) == 0) {
            // Skips the file name that follows "/prefs"; when "/prefs" is the last argument the
            // loop simply ends.
            ++i;
            continue;
        }
        const bool knownSwitch = arg.compare(QLatin1String("/tr_show_errors"), Qt::CaseInsensitive) == 0;
        // A "/word" with no further "/" that names no existing file counts as a switch, so "/foo"
        // is passed over while "/foo" as an existing file would be opened.
        const bool looksLikeSwitch = arg.startsWith(u'/') && arg.indexOf(u'/', 1) < 0 && !QFileInfo::exists(arg);
        if (!knownSwitch && !looksLikeSwitch)
            return arg;
    }
    return name;
}

void MainWindow::createCentre()
{
    // The list goes on the left and the game panel on the right; panes cannot be collapsed to zero
    // width.
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("SplitterGameInfos"));
    m_splitter->setChildrenCollapsible(false);

    m_panelLeft = new QWidget(m_splitter);
    m_panelLeft->setObjectName(QStringLiteral("PanelLeft"));
    // Together with the 200 minimum in restoreLayout, this keeps the list wide enough to use.
    m_panelLeft->setMinimumWidth(200);
    auto *left = new QVBoxLayout(m_panelLeft);
    left->setContentsMargins(0, 0, 0, 0);
    // The list view is given the model at once; the model is filled later by RefreshList.
    m_list = new GameListView(m_panelLeft);
    m_list->setListModel(m_model);
    left->addWidget(m_list);

    m_gamePanel = new QFrame(m_splitter);
    m_gamePanel->setObjectName(QStringLiteral("PanelGameInfos"));
    auto *right = new QVBoxLayout(m_gamePanel);
    right->setContentsMargins(0, 0, 0, 0);
    m_splitter->addWidget(m_panelLeft);
    m_splitter->addWidget(m_gamePanel);
    // Only the game panel stretches, so resizing the window keeps the list's width.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    setCentralWidget(m_splitter);

    // The dock title comes from MsgPicture; ApplyLanguage sets it again when the language changes.
    m_pictureDock = new QDockWidget(m_messages->at(MsgPicture), this);
    m_pictureDock->setObjectName(QStringLiteral("DockPicture"));
    m_pictureDock->setProperty("captionFromMessages", true);
    m_pictureDock->setAllowedAreas(Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea | Qt::LeftDockWidgetArea);
    addDockWidget(Qt::RightDockWidgetArea, m_pictureDock);
    // Stays hidden until setPicturePanel gives it a widget and shows it.
    m_pictureDock->hide();
    // Keeps the menu action's check mark in step with the dock, including when the dock's own
    // close button hides it; m_closing stops this while the window is being torn down.
    connect(m_pictureDock, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (!m_closing)
            action(QStringLiteral("ActionGamePictureShow"))->setChecked(visible);
    });
    // triggered(bool) passes the action's new check state straight to setVisible.
    connect(action(QStringLiteral("ActionGamePictureShow")), &QAction::triggered, m_pictureDock, &QWidget::setVisible);
    // Each trigger flips the dock between floating and docked.
    connect(action(QStringLiteral("ActionPicUndock")), &QAction::triggered, m_pictureDock,
            [this] { m_pictureDock->setFloating(!m_pictureDock->isFloating()); });

    m_undoDock = new QDockWidget(m_messages->at(MsgUndoHistory), this);
    m_undoDock->setObjectName(QStringLiteral("DockUndoHistory"));
    m_undoDock->setProperty("captionFromMessages", true);
    // The view shows the steps of the shared stack, and clicking a step moves the stack to it.
    m_undoView = new QUndoView(m_undo->stack(), m_undoDock);
    m_undoView->setObjectName(QStringLiteral("UndoView"));
    m_undoView->setEmptyLabel(m_messages->at(MsgUndoEmpty));
    // A click in the history moves the catalog at once: the form's edit becomes a step first.
    m_undoView->installEventFilter(this);
    // Presses arrive on the viewport and focus on the view itself, so both are filtered;
    // eventFilter commits the form on either.
    m_undoView->viewport()->installEventFilter(this);
    m_undoDock->setWidget(m_undoView);
    addDockWidget(Qt::RightDockWidgetArea, m_undoDock);
    m_undoDock->hide();
    connect(m_undoDock, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (!m_closing)
            action(QStringLiteral("ActionDisplayUndoHistory"))->setChecked(visible);
    });
    connect(action(QStringLiteral("ActionDisplayUndoHistory")), &QAction::triggered, m_undoDock, &QWidget::setVisible);

    // A settled selection decides which game the form shows.
    connect(m_list, &GameListView::selectionSettled, this, &MainWindow::onSelectionSettled);
    connect(m_list, &GameListView::sortRequested, this, [this](int section, bool descending) { SortBy(section, descending); });
    // Only acts when the list shows check boxes and the current row is itself selected; the
    // current game's state is flipped, and onCheckToggle applies that new state to every selected
    // row.
    connect(m_list, &GameListView::checkToggleRequested, this, [this] {
        if (!m_model->checkboxes())
            return;
        const QModelIndex current = m_list->currentIndex();
        Game *game = m_model->gameAt(current);
        if (game && m_list->selectionModel()->isSelected(current))
            onCheckToggle(!game->checked());
    });
    // Goes through the action, so the enabled state set by UpdateCommandStates decides whether a
    // delete may happen.
    connect(m_list, &GameListView::deleteRequested, this, [this] {
        if (QAction *a = action(QStringLiteral("ActionGameDelete")); a && a->isEnabled())
            a->trigger();
    });
    // A click on a check box is a step of its own; the check commands record theirs as a whole.
    connect(m_model, &GameListModel::gameChecked, this, [this](Game *game) {
        // While a command is recording its own step (onCheckToggle, for one), each box it changes
        // belongs to that step and is not recorded again here.
        if (m_undo->recording())
            return;
        // The signal comes after the change, so the "before" copy is the game with its check
        // flipped back; the step covers only this game, not the whole list.
        recordStep(m_messages->at(game->checked() ? MsgStepCheck : MsgStepUncheck), [game](StepRecorder &r) {
            auto before = std::make_shared<Game>(*game);
            before->setChecked(!game->checked());
            r.watchBefore(game, std::move(before));
        }, false);
    });
}

// The form is placed in the game panel, and the filter is installed on the form and on every child
// it has now, so window shortcuts reach this window first. Widgets added to the form later get no
// filter.
void MainWindow::setGameForm(QWidget *form)
{
    form->setParent(m_gamePanel);
    m_gamePanel->layout()->addWidget(form);
    form->installEventFilter(this);
    for (QWidget *w : form->findChildren<QWidget *>())
        w->installEventFilter(this);
}

// True when the key matches a shortcut set on the undo or redo action, or the platform's standard
// undo or redo keys.
bool MainWindow::isUndoKey(const QKeyEvent *event) const
{
    const QKeySequence pressed(event->keyCombination());
    for (const char *name : {"ActionGameUndoStep", "ActionGameRedoStep"})
        if (action(QString::fromLatin1(name))->shortcuts().contains(pressed))
            return true;
    return event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo);
}

// Only line, rich-text and plain-text editors that are not read-only count; every other widget
// gives false.
bool MainWindow::editsText(const QObject *widget)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(widget))
        return !line->isReadOnly();
    if (const auto *text = qobject_cast<const QTextEdit *>(widget))
        return !text->isReadOnly();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return !plain->isReadOnly();
    return false;
}

// True only for a key combination that an enabled action of this window uses. For example
// Ctrl+Shift+C is a window shortcut while the copy action is enabled, and a plain letter never is.
bool MainWindow::isWindowShortcut(const QKeyEvent *event) const
{
    // Plain typing and editing keys stay with the box; a command key of this window does not.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // Function keys F1 to F35 may be shortcuts without any modifier; other keys need Ctrl, Alt or
    // Meta.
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
    // The window sees the keys first: a text box of the form would keep Ctrl+Shift+C as its
    // own copy, and the game command would never run. Undo and redo keys stay with a text box
    // that can edit: they go back over its own typing.
    if (event->type() == QEvent::ShortcutOverride && isWindowShortcut(static_cast<QKeyEvent *>(event))
        && !(editsText(watched) && isUndoKey(static_cast<QKeyEvent *>(event)))) {
        // Ignoring the override tells Qt that the focused widget does not want the key, so the
        // shortcut fires; returning true keeps the widget from seeing the override at all.
        event->ignore();
        return true;
    }
    // The commit runs before the undo view handles the press or focus, so an edit still in the
    // form becomes the latest step before the click moves the history.
    if (m_undoView && m_form.commit
        && ((watched == m_undoView->viewport() && event->type() == QEvent::MouseButtonPress)
            || (watched == m_undoView && event->type() == QEvent::FocusIn)))
        m_form.commit();
    return QMainWindow::eventFilter(watched, event);
}

// Gives the dock its panel and shows it.
void MainWindow::setPicturePanel(QWidget *panel)
{
    m_pictureDock->setWidget(panel);
    m_pictureDock->show();
    // The resize waits for the event loop so it runs after the dock has been laid out; the width
    // is whatever m_pictureDockWidth holds, which restoreLayout sets on a first start.
    QTimer::singleShot(0, this, [this] { resizeDocks({m_pictureDock}, {m_pictureDockWidth}, Qt::Horizontal); });
}

void MainWindow::createStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    m_statusHint = new QLabel(bar);
    m_statusHint->setObjectName(QStringLiteral("StatusHint"));
    m_statusModified = new QLabel(bar);
    m_statusModified->setObjectName(QStringLiteral("StatusModified"));
    // Fixed minimum widths for the two permanent panels on the right.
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
    // Files are offered with the .qvr and .xml suffixes; the save filters are counted from 1 in
    // SaveFilterIndex, so 1 means .qvr and 2 means XML, as onSave and syncSaveDialog read them.
    m_files->OpenFilter = QStringLiteral("Velmaris Game Catalog Files (*.qvr *.xml)");
    m_files->SaveFilters = {QStringLiteral("Velmaris Game Catalog (*.qvr)"), QStringLiteral("Velmaris Game Catalog XML (*.xml)")};
    m_files->DefaultExt = QStringLiteral("qvr");
    // Each callback gets success by reference and the handler sets it; the file name of OnNew is
    // unused.
    m_files->OnNew = [this](const QString &, bool &success) { onNew(success); };
    m_files->OnOpen = [this](const QString &name, bool &success) { onOpen(name, success); };
    m_files->OnSave = [this](const QString &name, bool &success) { onSave(name, success); };
    // On any change of file, the title, the total count (with -1 for no visible part) and the
    // command states are refreshed.
    connect(m_files, &FileManager::changed, this, [this] {
        updateTitle();
        ShowCounts(-1);
        UpdateCommandStates(selectedRowCount());
    });
    // The status panel shows the "Modified" text, and setWindowModified drives the "[*]" marker in
    // the title.
    connect(m_files, &FileManager::modifiedChanged, this,
            [this](bool modified) {
                m_statusModified->setText(modified ? m_messages->at(MsgModified) : QString());
                setWindowModified(modified);
            });
}

// --- start and shutdown ---------------------------------------------------------------------

void MainWindow::Start(const QStringList &args, SplashWin *splash)
{
    // The splash, when there is one, shows loading and moves from 0 to 30 after the layout and to
    // 100 after the preferences.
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
    // Set before the catalog is opened or created.
    m_started = true;
    // The file manager starts unmodified, so opening the start file never asks to save.
    m_files->SetModified(false);
    const Settings &s = settings();
    // The start file comes from the arguments or from the auto-load settings.
    const QString name = StartCatalog(args, s.Options.Files.AutoLoad.Enabled, s.Options.Files.AutoLoad.File);
    // A start file that fails to load leaves a new empty catalog.
    if (name.isEmpty() || !m_files->Open(QFileInfo(name).absoluteFilePath()))
        m_files->New();
}

void MainWindow::restoreLayout()
{
    Settings &s = settings();
    // The find bar always starts hidden; action ActionGameFind is unchecked to match at the end of
    // this function.
    m_findBar->hide();
    restoreToolbars();
    // The check mark of the main-bar action follows what restoreToolbars left visible.
    action(QStringLiteral("ActionDisplayMainToolbar"))->setChecked(!m_mainBar->isHidden());
    int listWidth = s.Main.ListWidth;
    // MainLayoutStored is false when nothing was stored yet, for example on a first start.
    if (!s.MainLayoutStored) {
        // First start: most of the screen, a list wide enough for typical titles and a dock
        // wide enough for a whole cover.
        const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1280, 800);
        // For a 1920x1080 screen this gives a 1728x972 window; with an average character of 7
        // pixels the list gets 7*42+80 = 374 pixels, and the dock gets qBound(240, 384, 340) =
        // 340.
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
    // The list gets at least 200 pixels and the panel at least 300, whatever was stored.
    m_splitter->setSizes({qMax(listWidth, 200), qMax(width() - listWidth, 300)});
    m_mru = s.Main.MRU;
    rebuildRecentMenu();
    // A stored field that cannot be grouped becomes -1, no grouping.
    m_query.groupField = IsGroupable(s.Main.Group) ? s.Main.Group : -1;
    m_query.wholeField = s.Main.FindWholeField;
    action(QStringLiteral("ActionFindWholefield"))->setChecked(m_query.wholeField);
    m_query.findField = isValidField(s.Main.FindField) ? s.Main.FindField : -1;
    // The combo's first item is "All", so field f sits at index f + 1 and -1 at index 0.
    m_findField->setCurrentIndex(m_query.findField + 1);
    if (s.Main.GridMode) {
        action(QStringLiteral("ActionToolsGrid"))->setChecked(true);
        m_query.gridMode = true;
        // In grid mode the panel is hidden and the list fills the splitter, so the width to come
        // back to is kept apart.
        m_listWidthBeforeGrid = m_splitter->sizes().value(0);
        m_gamePanel->hide();
    }
    int section = 0;
    bool descending = false;
    // gridMode is set above first, because the stored sort column is read differently in grid
    // mode.
    ReadSortColumn(s.Main.SortColumn, m_query.gridMode ? GridFirstSection + GridSectionCount : 2, section, descending);
    m_query.sortSection = section;
    m_query.descending = descending;
    // Checks the group menu item whose data equals the restored field, or the "none" item for -1.
    for (QAction *a : m_groupActions->actions())
        a->setChecked(a->data().toInt() == m_query.groupField);
    action(QStringLiteral("ActionGameFind"))->setChecked(false);
}

// Writes the window's layout back into the settings; closeEvent calls it before the settings are
// saved.
void MainWindow::StoreState()
{
    Settings &s = settings();
    // Position and size are written only for a normal window, so maximising or minimising keeps
    // the last normal geometry.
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
    // In grid mode the list spans the whole splitter, so the width from before grid mode is stored
    // instead.
    s.Main.ListWidth = m_query.gridMode && m_listWidthBeforeGrid > 0 ? m_listWidthBeforeGrid : m_splitter->sizes().value(0);
    // The dock height is stored only once the dock holds a panel.
    if (m_pictureDock->widget())
        s.Main.PicDockedHeight = m_pictureDock->height();
    s.Main.MRU = m_mru;
    s.Main.Group = m_query.groupField;
    s.Main.GridMode = m_query.gridMode;
    s.Main.FindWholeField = m_query.wholeField;
    // The combo's index less one gives -1 for "All", as restoreLayout expects.
    s.Main.FindField = m_findField->currentIndex() - 1;
    s.Main.SortColumn = SortColumnValue(m_query.sortSection, m_query.descending);
    // Column settings are taken only while the list has grid sections to read them from.
    if (m_list->hasGridSections())
        s.Main.ColumnSettings = m_list->columnSettings();
    storeToolbars();
}

// Each bar is stored as name and value strings: "Visible" is "0" or "-1", and "DockedTo" is an
// area name or "+" for floating. For example, a main bar docked at the left gives "DockMainLeft"
// for both DockedTo and LastDock and 0 for the float positions, while a floating bar gives "+" and
// LastDock "DockMainBottom".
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
        // Only main-bar actions whose object name starts with "TB" are stored, each with its
        // visibility.
        if (bar == m_mainBar)
            for (QAction *item : m_mainBar->actions())
                if (item->objectName().startsWith(QLatin1String("TB")))
                    stored.buttons.append({item->objectName(), item->isVisible()});
        bars.append(stored);
    }
    // A docked dock is always stored as "DockRightInfo", whatever side it is on.
    bars.append({QStringLiteral("DockPicture"),
                 {{QStringLiteral("Rev"), number(2000)},
                  {QStringLiteral("Visible"), shown(m_pictureDock)},
                  {QStringLiteral("DockedTo"), m_pictureDock->isFloating() ? QStringLiteral("+") : QStringLiteral("DockRightInfo")},
                  {QStringLiteral("FloatLeft"), number(m_pictureDock->x())},
                  {QStringLiteral("FloatTop"), number(m_pictureDock->y())},
                  {QStringLiteral("DPDockedWidth"), number(m_pictureDock->width())},
                  {QStringLiteral("DPDockedHeight"), number(m_pictureDock->height())}},
                 {}});
    bars.append({QStringLiteral("DockUndoHistory"),
                 {{QStringLiteral("Rev"), number(2000)},
                  {QStringLiteral("Visible"), shown(m_undoDock)},
                  {QStringLiteral("DockedTo"), m_undoDock->isFloating() ? QStringLiteral("+") : QStringLiteral("DockRightInfo")}},
                 {}});
    settings().setToolbars(Settings::ToolbarWindow::Main, bars);
}

// Applies the stored layout of the bars and docks; restoreLayout runs it before reading the main
// bar's visibility.
void MainWindow::restoreToolbars()
{
    // A layout that cannot be applied is passed over: the bars keep their defaults.
    for (const Settings::StoredBar &stored : settings().toolbars(Settings::ToolbarWindow::Main)) {
        if (stored.name == QLatin1String("DockUndoHistory")) {
            // The undo dock takes both its floating state and its visibility, which defaults to
            // hidden.
            m_undoDock->setFloating(stored.attribute(QStringLiteral("DockedTo")) == u'+');
            m_undoDock->setVisible(StoredBool(stored.attribute(QStringLiteral("Visible")), false));
            continue;
        }
        if (stored.name == QLatin1String("DockPicture")) {
            // Only the picture dock's floating state is restored; setPicturePanel decides when it
            // is shown.
            if (stored.attribute(QStringLiteral("DockedTo")) == u'+')
                m_pictureDock->setFloating(true);
            continue;
        }
        // Bars are matched by object name; stored names that match no bar are skipped.
        QToolBar *bar = nullptr;
        for (QToolBar *b : {m_menuBar, m_mainBar, m_findBar})
            if (b->objectName() == stored.name)
                bar = b;
        if (!bar)
            continue;
        const QString dock = stored.attribute(QStringLiteral("DockedTo"));
        // Only the left and bottom names are read; any other value puts the bar at the top.
        Qt::ToolBarArea area = Qt::TopToolBarArea;
        if (dock == QLatin1String("DockMainLeft"))
            area = Qt::LeftToolBarArea;
        else if (dock == QLatin1String("DockMainBottom"))
            area = Qt::BottomToolBarArea;
        // The bar is moved only when that area is allowed and differs from its current one.
        if (bar->isAreaAllowed(area) && toolBarArea(bar) != area)
            addToolBar(area, bar);
        // The menu bar's visibility is never taken from the settings; the other bars keep their
        // current visibility when the value cannot be read.
        if (bar != m_menuBar)
            bar->setVisible(StoredBool(stored.attribute(QStringLiteral("Visible")), !bar->isHidden()));
        // Button visibility is set by name; stored names that match no action are ignored.
        if (bar == m_mainBar)
            for (const auto &[name, visible] : stored.buttons)
                for (QAction *item : m_mainBar->actions())
                    if (item->objectName() == name)
                        item->setVisible(visible);
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The save-dialog settings follow the current file first, in case Close asks to save.
    syncSaveDialog();
    Settings &s = settings();
    // With "load last" on, the current file name, empty for an untitled catalog, becomes the next
    // start file.
    if (s.Options.Files.AutoLoad.Last)
        s.Options.Files.AutoLoad.File = m_files->FileName;
    // Committed before Close so a pending form edit counts as a change that Close can ask about.
    if (m_form.commit)
        m_form.commit();
    // When Close returns false (for example the user cancelled the save prompt), the window stays
    // open and nothing below runs.
    if (!m_files->Close()) {
        event->ignore();
        return;
    }
    m_closing = true;
    StoreState();
    s.Save();
    // The form lets go of its game before the catalog that holds it is replaced.
    if (m_form.show)
        m_form.show(nullptr);
    m_currentGame = nullptr;
    // When the process is ending, the old catalog goes to AbandonAtExit rather than being
    // destroyed here, and m_catalog gets an empty list in its place.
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
    // Creating a new catalog cannot fail here.
    success = true;
    m_currentGame = nullptr;
    // The document forgets its file, and no file is watched from now on.
    m_document->Close();
    m_diskVersionKept = false;
    watchCatalogFile();
    // An untitled catalog has no folder to base picture links on.
    m_linkFolder.clear();
    // The form is reset before the model loses its games.
    if (m_form.showDefaults)
        m_form.showDefaults();
    m_model->Clear();
    m_catalog = std::make_unique<GameList>();
    // The undo history moves to the new list.
    emit catalogReplaced(m_catalog.get());
    // There is no old selection to keep in a new catalog.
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
        // The progress has two steps: the file read, then the list shown.
        ProgressScope progress(this, 2, FillMessage(m_messages->at(MsgLoading), {QFileInfo(name).fileName()}));
        try {
            BusyCursor busy;
            startup::mark("opening");
            // Throws on failure; everything that replaces the current catalog comes after this
            // call.
            result = m_document->Open(*loaded, name);
            startup::mark("loaded");
            progress->SetPosition(1);
            if (m_form.showDefaults)
                m_form.showDefaults();
            // The model is cleared before m_catalog is swapped, so it never holds games of the
            // list being replaced.
            m_model->Clear();
            m_currentGame = nullptr;
            m_diskVersionKept = false;
            m_catalog = std::move(loaded);
            // Picture links are taken relative to the folder of the opened file.
            m_linkFolder = CatalogFolder(name);
            emit catalogReplaced(m_catalog.get());
            RefreshList(false);
            startup::mark("listed");
            startup::watchFirstPaint(m_list->viewport());
            // A freshly opened file starts unmodified.
            m_files->SetModified(false);
            AddRecentFile(name);
            progress->SetPosition(2);
        } catch (const CatalogError &e) {
            failure = e.message();
        } catch (const std::exception &e) {
            failure = QString::fromLocal8Bit(e.what());
        }
    }
    // The progress scope has closed by now; processEvents lets the window catch up before the
    // error box shows.
    if (!failure.isEmpty()) {
        success = false;
        QCoreApplication::processEvents();
        ShowError(failure);
        return;
    }
    // The watch is set only after a successful load.
    watchCatalogFile(name);
    SelectFirstGame();
    // A load that succeeded with a warning still leaves the games read in the window.
    if (!result.warning.isEmpty()) {
        // The games read are kept; the file itself is not saved over (Save offers Save As).
        MessageBox(result.warning, MsgWarning, {BtnOk});
    }
}

void MainWindow::onSave(const QString &name, bool &success)
{
    success = true;
    // m_saving stays true for the whole call and is reset on every return; onCatalogFileChanged
    // does nothing while it is set.
    const QScopedValueRollback saving(m_saving, true);
    // The form's pending edit is committed so it is saved as well.
    if (m_form.commit)
        m_form.commit();
    QCoreApplication::processEvents();
    // m_savingDamagedAs is set while the Save As below runs, so that nested save skips this
    // question.
    if (!m_savingDamagedAs && m_document->WouldReplaceDamagedSource(name)) {
        success = false;
        // Answer 1 is the first button, Save As; anything else ends the save unsaved.
        if (MessageBox(FillMessage(m_messages->at(MsgDamagedSaveAs), {name}), MsgConfirmation,
                       {m_messages->at(MsgBtnSaveAs), BtnCancel}) == 1) {
            // A name chosen in the save dialog is the user's explicit choice, even this same file.
            m_savingDamagedAs = true;
            // SaveAs leads back into onSave for the name chosen, with m_savingDamagedAs set so
            // save.force is true there.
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
    // The extension decides when it is .qvr or .xml; only for other names does the chosen filter
    // decide. For example "games.xml" saved with filter 1 is XML, and "games" with filter 2 is XML
    // too.
    bool xml = m_files->SaveFilterIndex == 2;
    if (ext.compare(QLatin1String("qvr"), Qt::CaseInsensitive) == 0)
        xml = false;
    else if (ext.compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0)
        xml = true;

    XmlSaveOptions options;
    // For an XML save of a catalog holding pictures, answer 1 (OK) writes them out to files, 2
    // (Ignore) saves without them, and anything else cancels.
    if (xml && m_catalog->HasPictures(true, false, false)) {
        const int answer = MessageBox(QString(m_messages->at(MsgXmlPictures)).replace(u'|', u'\n'), MsgConfirmation,
                                      {BtnOk, BtnIgnore, BtnCancel});
        if (answer != 1 && answer != 2) {
            success = false;
            return;
        }
        options.extractPictures = answer == 1;
        // The naming and prefix options for extracted pictures come from the picture import
        // preferences.
        options.nameByTitle = settings().Options.GameInfo.PicImport.Naming == 2;
        options.catalogPrefix = settings().Options.GameInfo.PicImport.CatalogPrefix;
    }
    // After the user chose to keep this version over a changed file, the next save keeps the other
    // version as a backup.
    bool keepOther = m_diskVersionKept;
    // Asked only when saving over the open file and the document reports it changed on disk:
    // answer 1 reloads the file, 2 saves over it and keeps a backup, and anything else cancels.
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
        // A backup is kept when the preferences ask for one or when the other version must be
        // kept.
        save.keepBackup = settings().Options.Files.Backup || keepOther;
        save.force = m_savingDamagedAs;
        m_document->Save(*m_catalog, name, save);
        // Marking the stack clean emits cleanChanged, which clears the modified flag through the
        // connection made in the constructor.
        m_undo->stack()->setClean();
        m_diskVersionKept = false;
        // The file is watched again, since the save may have replaced it.
        watchCatalogFile(name);
        AddRecentFile(name);
        progress->SetPosition(2);
    } catch (const CatalogError &e) {
        ShowError(e.message());
        success = false;
    }
}

// Watches at most one file: the watcher is made on first use, every old path is removed, and the
// new name is added only when it exists. An empty name leaves nothing watched.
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
    // Answer 1 is Reload; any other answer keeps the version in the window.
    if (answer == 1) {
        reloadCatalog();
    } else {
        // Ours differs from the file now: it must be saved to be kept, and that save keeps theirs.
        m_document->AcceptDiskVersion();
        // The next save then keeps the other version as a backup (see onSave).
        m_diskVersionKept = true;
        m_undo->stack()->resetClean(); // no step leads back to the file as it is now
        m_files->SetModified(true);
    }
    m_askingAboutDisk = false;
}

void MainWindow::reloadCatalog()
{
    // The name is read before Open replaces the document's state.
    const QString name = m_document->fileName();
    m_files->SetModified(false); // the user chose the file's version over the changes made here
    m_files->Open(name);
}

// Every change to games goes through here so that it lands in the undo history under the given
// caption; joinKey is passed on unchanged.
void MainWindow::recordStep(const QString &caption, const std::function<void(StepRecorder &)> &change, bool wholeList, int joinKey)
{
    m_narrowable = false; // hidden games may change too
    m_undo->record(caption, change, wholeList, joinKey);
}

// Undoes one step, or redoes one when redo is true.
void MainWindow::undoStep(bool redo)
{
    // An edit still in the form is the latest change: it becomes a step and goes back first.
    if (m_form.commit)
        m_form.commit();
    QUndoStack *stack = m_undo->stack();
    // At either end of the history nothing happens.
    if (redo ? stack->canRedo() : stack->canUndo())
        redo ? stack->redo() : stack->undo();
}

void MainWindow::onStepApplied(const std::vector<GamePtr> &games)
{
    // Once a step is applied, the rows built for the find value can no longer be narrowed.
    m_narrowable = false;
    // The form lets go of its game first, so that no commit writes the old values back.
    if (m_form.show)
        m_form.show(nullptr);
    m_currentGame = nullptr;
    RefreshList(true); // open groups, grouping and sort stay as they were
    // Every selection flag is cleared and then set only on the games the step touched;
    // RestoreSelection below builds the list's selection from those flags.
    for (const GamePtr &g : *m_catalog)
        g->setSelected(false);
    for (const GamePtr &g : games)
        g->setSelected(true);
    // The games the step touched are opened out of their groups, selected and scrolled to.
    const ListRows &rows = m_model->rows();
    // Each group holding one of these games is expanded only once, as the set skips groups already
    // met.
    const std::vector<int> ids = rows.RowsOfSelectedGames();
    std::unordered_set<int> groups;
    for (int id : ids)
        if (const int parent = rows.row(id).parent; parent >= 0 && groups.insert(parent).second)
            m_list->expand(m_model->indexOfRow(parent));
    RestoreSelection();
    // The list scrolls to the first touched game in row order.
    if (!ids.empty())
        m_list->scrollTo(m_model->indexOfRow(ids.front()));
    ShowCounts(rows.matchCount());
}

// Sets the caption, tool tip, status tip and enabled state of the undo and redo actions from the
// stack.
void MainWindow::updateUndoCaptions()
{
    const QUndoStack *stack = m_undo->stack();
    const auto show = [this](const char *name, bool can, const QString &step, int plain, int named, int hint) {
        QAction *a = action(QString::fromLatin1(name));
        // For example, with an undo text of "add game" the caption is "&Undo add game" and the
        // tool tip "Undo add game"; with nothing to undo it is the plain "&Undo" and the action is
        // disabled.
        const QString text = can ? FillMessage(m_messages->at(named), {step}) : m_messages->at(plain);
        a->setText(text);
        a->setToolTip(QString(text).remove(u'&'));
        a->setStatusTip(m_messages->at(hint));
        a->setEnabled(can);
    };
    show("ActionGameUndoStep", stack->canUndo(), stack->undoText(), MsgUndo, MsgUndoNamed, MsgUndoHint);
    show("ActionGameRedoStep", stack->canRedo(), stack->redoText(), MsgRedo, MsgRedoNamed, MsgRedoHint);
}

void MainWindow::setModified(bool modified)
{
    if (modified) {
        m_narrowable = false; // hidden games may have changed too
        m_model->CancelNarrow(); // games tested already may have changed
    }
    // Clearing the flag only reaches the file manager.
    m_files->SetModified(modified);
}

void MainWindow::syncSaveDialog()
{
    // Makes the save dialog match the current file: an untitled catalog gets .qvr and filter 1,
    // and a .xml file gets filter 2.
    QString ext = QFileInfo(m_files->FileName).suffix();
    ext = ext.isEmpty() ? QStringLiteral("qvr") : ext;
    if (ext.compare(QLatin1String("qvr"), Qt::CaseInsensitive) == 0)
        m_files->SaveFilterIndex = 1;
    else if (ext.compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0)
        m_files->SaveFilterIndex = 2;
    // For a suffix that is neither, the filter index stays as it was but the default extension
    // becomes that suffix.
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

// Puts the path first in the recent list without duplicates. For example, with a limit of 4, [a,
// b, c, d] plus c gives [c, a, b, d].
void MainWindow::AddRecentFile(const QString &path)
{
    if (path.isEmpty())
        return;
    // Runs backwards so each removal leaves the entries still to visit where they were; names are
    // compared without case.
    for (qsizetype i = m_mru.size() - 1; i >= 0; --i)
        if (m_mru[i].compare(path, Qt::CaseInsensitive) == 0)
            m_mru.removeAt(i);
    m_mru.prepend(path);
    // A negative limit counts as 0, which empties the list.
    const int limit = qMax(0, settings().Options.Files.RecentFiles);
    while (m_mru.size() > limit)
        m_mru.removeLast();
    rebuildRecentMenu();
}

void MainWindow::rebuildRecentMenu()
{
    // Does nothing until the menus exist; createMenus sets m_fileMenu.
    if (!m_fileMenu)
        return;
    for (QAction *a : m_recentActions) {
        m_fileMenu->removeAction(a);
        // deleteLater, because this can run inside the triggered signal of one of these very
        // actions: opening a recent file leads through onOpen to AddRecentFile and here.
        a->deleteLater();
    }
    m_recentActions.clear();
    m_recentMenu->clear();
    QAction *noRecent = action(QStringLiteral("ActionFileOpenNoRecent"));
    noRecent->setText(m_messages->at(MsgNoRecent));
    // The placeholder appears only in the recent submenu, and only when the list is empty.
    if (m_mru.isEmpty())
        m_recentMenu->addAction(noRecent);
    for (qsizetype i = 0; i < m_mru.size(); ++i) {
        const QString path = m_mru[i];
        // Each "&" in the path is doubled so it shows as written instead of making a shortcut
        // letter. For example the second entry "C:/A&B.qvr" becomes "&2 C:/A&&B.qvr".
        auto *a = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(QString(path).replace(u'&', QLatin1String("&&"))), this);
        a->setData(path);
        connect(a, &QAction::triggered, this, [this, path] {
            syncSaveDialog();
            m_files->Open(path);
        });
        // Each entry goes both into the file menu, before the separator, and into the recent
        // submenu.
        m_fileMenu->insertAction(m_recentSeparator, a);
        m_recentMenu->addAction(a);
        m_recentActions.append(a);
    }
}

// --- list ------------------------------------------------------------------------------------

ListOptions MainWindow::listOptions() const
{
    // Copies the list preferences into the options that a rebuild of the model takes.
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
    // The captions for the "none" and "others" groups, in the current language.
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
    // The flags are indexed by row id, so each id must be below rowCount.
    std::vector<char> seen(size_t(rows.rowCount()), 0);
    std::vector<int> ids;
    for (const QItemSelectionRange &range : m_list->selectionModel()->selection()) {
        if (!range.isValid())
            continue;
        // A range's rows are positions under its parent; the parent's list of children turns each
        // position into a row id.
        const std::vector<int> &siblings = rows.childrenOf(m_model->rowId(range.parent()));
        for (int r = range.top(); r <= range.bottom() && r < int(siblings.size()); ++r) {
            const int id = siblings[size_t(r)];
            // Ranges can cover the same rows (for example one per column), so each id is kept only
            // once, in the order first met.
            if (!seen[size_t(id)]) {
                seen[size_t(id)] = 1;
                ids.push_back(id);
            }
        }
    }
    return ids;
}

// Builds the whole list of ids on each call, so its cost grows with the size of the selection.
int MainWindow::selectedRowCount() const
{
    return int(selectedRowIds().size());
}

// Records in the rows which games are selected, before a rebuild discards the rows themselves.
void MainWindow::MarkListState()
{
    if (!m_catalog)
        return;
    std::vector<char> isSelected(size_t(m_model->rows().rowCount()), 0);
    for (int id : selectedRowIds())
        isSelected[size_t(id)] = 1;
    // The rows get a test by row id, answered from the flags built above.
    m_model->rows().MarkListState(*m_catalog, [&isSelected](int id) { return isSelected[size_t(id)] != 0; });
}

void MainWindow::RefreshList(bool keepSelection)
{
    // Must run before the rebuild, because the rebuild replaces the rows whose selection it reads.
    if (keepSelection)
        MarkListState();
    // A rebuild that keeps the selection keeps the open groups too (by the games they hold, as
    // a filter changes the counts in the captions); a new grouping starts as built.
    std::unordered_set<const Game *> inOpenGroups;
    // Open groups are kept only when the list stays grouped by the same field it was built with.
    const bool keepOpenGroups = keepSelection && m_query.groupField >= 0 && m_model->rows().query().groupField == m_query.groupField;
    // With every group open and no game outside them, as a grouped list mostly is, the games
    // shown (marked Visible above) are those of the open groups: no set of a million games.
    bool openByVisible = keepOpenGroups;
    // Turns false at the first top row that is a plain game or a closed group.
    for (int i = 0; i < m_model->rowCount() && openByVisible; ++i) {
        const QModelIndex top = m_model->index(i, 0);
        openByVisible = m_model->rows().row(m_model->rowId(top)).isGroup() && m_list->isExpanded(top);
    }
    // Otherwise the games of each open group are collected, to reopen the groups that hold them
    // afterwards.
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
    // The form's edit is committed before its game stops being current.
    if (m_form.commit)
        m_form.commit();
    // A key that narrows the find value filters only the games still shown.
    const bool narrow = m_typing && listNarrowable();
    // Narrowing still in progress is stopped, since this refresh shows the present find value
    // itself.
    if (m_narrowing)
        m_narrowing->stop(); // this refresh shows the present find value itself
    // With no current game the commands are disabled until the selection is restored below.
    m_currentGame = nullptr;
    emit currentGameChanged(nullptr);
    UpdateCommandStates(0);
    // The grid's column settings are read before the rebuild resets the columns.
    if (m_list->hasGridSections())
        settings().Main.ColumnSettings = m_list->columnSettings();

    {
        BusyCursor busy;
        // Narrow may refuse; then the model is rebuilt from the whole catalog.
        if (!narrow || !m_model->Narrow(m_query.findValue))
            m_model->Rebuild(m_catalog.get(), m_query, listOptions(), listTexts());
        // The new rows may be narrowed later only when a filter was applied to them.
        m_narrowable = m_query.filterOn;
        m_list->setupColumns(m_query.gridMode, settings().Options.GameList.GameNumColumn, m_query.sortSection, m_query.descending);
        if (m_query.gridMode)
            m_list->applyColumnSettings(settings().Main.ColumnSettings);
        m_list->finishRebuild();
        // Reopens every group that has a game still shown, or one from the collected set.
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
    // The selection marked at the start comes back on the new rows.
    if (keepSelection)
        RestoreSelection();

    // One selected game is scrolled into view.
    if (selectedRowCount() == 1 && m_list->currentIndex().isValid())
        m_list->scrollTo(m_list->currentIndex());
}

// For example, ids at positions 3, 4, 5 and 9 under the same parent give two ranges; the ids must
// come in display order, or neighbours fall into separate ranges.
QItemSelection MainWindow::rowRuns(const std::vector<int> &ids) const
{
    // One range per run of neighbouring rows: a selection made of a range per row makes every
    // later look-up in it slow, and after "select all" it would hold every row of the catalog.
    // The ranges span every column already: widened by the selection model (its Rows flag),
    // each one would be merged into the others, which takes seconds for 50,000 scattered rows.
    const ListRows &rows = m_model->rows();
    const int lastColumn = m_model->columnCount() - 1;
    QItemSelection selection;
    int first = -1, last = -1;
    const auto flush = [&] {
        if (first >= 0)
            selection.append(QItemSelectionRange(m_model->indexOfRow(first, 0), m_model->indexOfRow(last, lastColumn)));
    };
    for (int id : ids) {
        const ListRow &r = rows.row(id);
        // A run goes on only while the next id has the same parent and the position right after
        // the last one.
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

void MainWindow::selectRuns(const std::vector<int> &ids)
{
    // Cleared first: replacing one large selection by another in a single call compares the two
    // range by range.
    QItemSelectionModel *sm = m_list->selectionModel();
    sm->clearSelection();
    sm->select(rowRuns(ids), QItemSelectionModel::Select);
}

void MainWindow::RestoreSelection()
{
    // Rebuilds the list's selection from the games' own selection flags.
    const std::vector<int> ids = m_model->rows().RowsOfSelectedGames();
    selectRuns(ids);
    QItemSelectionModel *sm = m_list->selectionModel();
    if (!ids.empty())
        sm->setCurrentIndex(m_model->indexOfRow(ids.front()), QItemSelectionModel::NoUpdate);
    // The form and the command states follow the restored selection.
    onSelectionSettled();
}

void MainWindow::SelectFirstGame()
{
    // Display order: the first game row at the top level, or the first game of the first group.
    QModelIndex first;
    for (int i = 0; i < m_model->rowCount() && !first.isValid(); ++i) {
        const QModelIndex top = m_model->index(i, m_model->treeColumn());
        // For row i, the row itself when it is a game, else the first game of group i; an empty
        // group gives an invalid index and the loop goes on.
        first = m_model->gameAt(top) ? top : m_model->index(0, m_model->treeColumn(), m_model->index(i, 0));
    }
    if (!first.isValid())
        return;
    if (first.parent().isValid())
        m_list->expand(first.parent());
    // Selects the whole row as the only selection and makes it current.
    m_list->selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_list->scrollTo(first);
    onSelectionSettled();
}

void MainWindow::ShowCounts(int visible)
{
    // The total count; a visible count of -1 adds nothing. For example "120 games (35 visible)".
    QString text = FillMessage(m_messages->at(MsgGames), {QString::number(m_catalog ? m_catalog->Count() : 0)});
    if (visible != -1)
        text += u' ' + FillMessage(m_messages->at(MsgVisible), {QString::number(visible)});
    m_statusCounts->setText(text);
}

void MainWindow::onSelectionSettled()
{
    // Committed before the form moves to another game.
    if (m_form.commit)
        m_form.commit();
    const QModelIndex current = m_list->currentIndex();
    Game *game = nullptr;
    // The form shows a game only when the current row is itself selected and the list is not in
    // grid mode; in grid mode it always gets null.
    if (current.isValid() && m_list->selectionModel()->isSelected(current) && !m_query.gridMode)
        game = m_model->gameAt(current);
    // A null game is passed on even when it was null already, so the form is cleared again every
    // time.
    if (game != m_currentGame || !game) {
        m_currentGame = game;
        if (m_form.show)
            m_form.show(game);
        emit currentGameChanged(game);
    }
    UpdateCommandStates(selectedRowCount());
}

// n is the number of selected rows. It is set to 0 when there is no current row or when the one
// selected row is a group, which instead enables the select-group command.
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
        // The form is enabled only outside grid mode, and only for exactly one game.
        if (m_form.enable)
            m_form.enable(n == 1);
    }
    if (n != 1 && m_form.clearPicture)
        m_form.clearPicture(false);
    // The search commands are set before grid mode sets n to 0, so in grid mode one selected row
    // still enables them.
    A("ActionGameSearch")->setEnabled(n == 1);
    m_searchMenu->setEnabled(n == 1);
    if (m_query.gridMode)
        n = 0;
    // In grid mode every selection command below is disabled, whatever is selected.
    A("ActionGameDelete")->setEnabled(n > 0);
    for (const char *name : {"ActionGameNumber", "ActionGameUndo", "ActionGameCopy", "ActionGamePaste", "ActionPicSelect"})
        A(name)->setEnabled(n == 1);
    for (const char *name : {"ActionFileImport", "ActionLoan", "ActionGameAdd"})
        A(name)->setEnabled(!m_query.gridMode);
    // The picture commands need exactly one game, and it must have a picture name.
    const bool hasPicture = n == 1 && m_currentGame && !m_currentGame->pictureName().isEmpty();
    for (const char *name : {"ActionPicDelete", "ActionPicCopy", "ActionPicSaveAs"})
        A(name)->setEnabled(hasPicture);
    // Listeners get the adjusted count, not the one passed in.
    emit commandStatesUpdated(n);
}

void MainWindow::SetGroupField(int field)
{
    // A field that cannot be grouped turns grouping off.
    m_query.groupField = IsGroupable(field) ? field : -1;
    for (QAction *a : m_groupActions->actions())
        a->setChecked(a->data().toInt() == m_query.groupField);
    // The open groups are not kept, since the grouping field changes; the selection is.
    RefreshList(true);
}

void MainWindow::SetGridMode(bool on)
{
    // The form's edit is committed before the panel may hide.
    if (m_form.commit)
        m_form.commit();
    m_currentGame = nullptr;
    // When the mode does not change, only the check mark is synced.
    if (on == m_query.gridMode) {
        action(QStringLiteral("ActionToolsGrid"))->setChecked(on);
        return;
    }
    if (on) {
        m_listWidthBeforeGrid = m_splitter->sizes().value(0);
        m_gamePanel->hide();
    } else {
        m_gamePanel->show();
        // Going back, the list gets its width from before grid mode, or 250 when none was kept.
        m_splitter->setSizes({m_listWidthBeforeGrid > 0 ? m_listWidthBeforeGrid : 250, qMax(300, width() - m_listWidthBeforeGrid)});
    }
    m_query.gridMode = on;
    // The sort section is mapped between the column layouts of the two modes.
    m_query.sortSection = SortSectionForMode(m_query.sortSection, on);
    action(QStringLiteral("ActionToolsGrid"))->setChecked(on);
    RefreshList(true);
}

void MainWindow::SortBy(int section, bool descending)
{
    m_query.sortSection = section;
    m_query.descending = descending;
    // Sorts the model in place without a rebuild; the header shows the new order.
    m_list->header()->setSortIndicator(section, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    m_model->sort(section, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void MainWindow::ShowFindBar(bool show)
{
    action(QStringLiteral("ActionGameFind"))->setChecked(show);
    if (show) {
        // Showing the bar turns an active filter off, so typing starts from the whole list.
        if (m_query.filterOn)
            SetFilter(false);
        m_findBar->show();
        m_findValue->setFocus();
    } else {
        m_findBar->hide();
        // A "no match" note in the status bar belongs to the bar and goes with it.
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
        // Weak pointers are kept, so games deleted while filtering drop out.
        m_selectedBeforeFilter.clear();
        for (int id : selectedRowIds())
            if (const GamePtr &game = m_model->rows().row(id).game)
                m_selectedBeforeFilter.push_back(game);
    }
    // Counted while the old filter is still on, so it tells whether the filtered view ended with
    // nothing selected.
    const bool noneChosen = selectedRowCount() == 0;
    m_query.filterOn = on;
    m_query.findValue = m_findValue->text();
    m_query.findField = m_findField->currentIndex() - 1;
    action(QStringLiteral("ActionFindDisplay"))->setChecked(on);
    action(QStringLiteral("ActionFindFindnext"))->setEnabled(!on);
    RefreshList(true);
    // Only turning the filter off from on goes further.
    if (on || !wasOn)
        return;
    std::unordered_set<const Game *> before;
    for (const std::weak_ptr<Game> &kept : m_selectedBeforeFilter)
        if (const GamePtr game = kept.lock())
            before.insert(game.get());
    m_selectedBeforeFilter.clear();
    // The old selection comes back only when nothing was chosen in the filtered view and some of
    // the old games still exist.
    if (!noneChosen || before.empty() || !m_catalog)
        return;
    for (const GamePtr &game : *m_catalog)
        game->setSelected(before.count(game.get()) > 0);
    RestoreSelection();
    if (m_list->currentIndex().isValid())
        m_list->scrollTo(m_list->currentIndex());
}

bool MainWindow::listNarrowable() const
{
    // The query must be the one the rows were built for but for the find value.
    const ListQuery &built = m_model->rows().query();
    // Narrowing also needs m_narrowable, which a rebuild with the filter on sets and any change to
    // games clears.
    return m_narrowable && m_query.filterOn && built.filterOn && built.groupField == m_query.groupField
           && built.gridMode == m_query.gridMode && built.findField == m_query.findField && built.wholeField == m_query.wholeField
           && built.sortSection == m_query.sortSection && built.descending == m_query.descending;
}

void MainWindow::SetFindValue(const QString &value)
{
    // The box is written only when the text differs, so a call that comes from the box itself does
    // not write it again.
    if (m_findValue->text() != value)
        m_findValue->setText(value);
    m_query.findValue = value;
    if (!m_query.filterOn)
        return;
    // Over a large list the games still shown are tested a part at a time between the window's
    // events, so typing never stalls it; a further key replaces the work, and the list changes
    // once every game is tested.
    constexpr int InParts = 50000;
    // Only lists with more than InParts game rows are narrowed in parts, and only when BeginNarrow
    // accepts the value; smaller lists are refreshed at once.
    if (m_model->rows().gameRowCount() > InParts && listNarrowable() && m_model->BeginNarrow(value)) {
        if (!m_narrowing) {
            // Made once and reused; an interval of 0 runs one batch on each pass of the event
            // loop.
            m_narrowing = new QTimer(this);
            m_narrowing->setInterval(0);
            connect(m_narrowing, &QTimer::timeout, this, [this] {
                // Work cancelled by a change to the rows meanwhile ends in a whole refresh.
                if (m_model->rows().narrowing() && !m_model->ContinueNarrow(12))
                    return;
                m_narrowing->stop();
                showFindValue();
            });
        }
        // A new value restarts the timer for the narrowing BeginNarrow has just begun.
        m_narrowing->start();
        return;
    }
    showFindValue();
}

void MainWindow::showFindValue()
{
    // The caret is saved because the refresh moves focus and selection away from the box.
    const int caret = m_findValue->cursorPosition();
    // m_typing lets this one refresh narrow the rows instead of rebuilding them.
    m_typing = true;
    RefreshList(true);
    m_typing = false;
    // Lets the list repaint without taking the next key press yet.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_findValue->setFocus();
    m_findValue->deselect();
    m_findValue->setCursorPosition(caret);
}

void MainWindow::SetFindField(int field)
{
    // The combo's index is the field plus one, because item 0 is "All".
    if (m_findField->currentIndex() != field + 1)
        m_findField->setCurrentIndex(field + 1);
    m_query.findField = field;
    // Without a filter the field only affects the next search.
    if (m_query.filterOn)
        RefreshList(true);
}

void MainWindow::FindNext()
{
    // Only works while no filter is on.
    if (m_query.filterOn)
        return;
    // Searches in display order, from the row after the current one.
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
        // A one-row list never gets the note; otherwise it shows for 5000 milliseconds.
        if (flat.size() != 1 && !focusedMatches)
            statusBar()->showMessage(FillMessage(m_messages->at(MsgNoMatch), {m_findValue->text()}), 5000);
        return;
    }
    statusBar()->clearMessage();
    const QModelIndex index = m_model->indexOfRow(flat[size_t(found)]);
    // The found game's group is opened so the row can be seen.
    if (index.parent().isValid())
        m_list->expand(index.parent());
    m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_list->scrollTo(index);
    onSelectionSettled();
}

void MainWindow::MoveToSibling(bool next)
{
    // Needs a focused widget, to give focus back to it afterwards.
    QWidget *focus = QApplication::focusWidget();
    if (m_model->rowCount() == 0 || !focus)
        return;
    const QModelIndex current = m_list->currentIndex();
    QModelIndex target;
    if (!current.isValid()) {
        if (next) {
            // With no current row, "next" starts at the first top row and "previous" at the last
            // top row, or at its last child when it has children.
            target = m_model->index(0, m_model->treeColumn());
        } else {
            target = m_model->index(m_model->rowCount() - 1, 0);
            if (const int n = m_model->rowCount(target); n > 0)
                target = m_model->index(n - 1, 0, target);
            target = target.siblingAtColumn(m_model->treeColumn());
        }
    } else {
        // Moves only among rows under the same parent, staying in the tree column.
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
    // Focus goes back where it was, so the keyboard stays in the form.
    if (focus->isEnabled())
        focus->setFocus();
}

void MainWindow::onCheckToggle(bool checked)
{
    if (!m_model->checkboxes())
        return;
    // The check state is set on every selected row; group rows have no game and are skipped.
    const QModelIndexList rows = m_list->selectionModel()->selectedRows(m_model->treeColumn());
    // While the step records, the gameChecked handler sees m_undo->recording() and adds no step
    // per game, so the whole change is one step.
    recordStep(m_messages->at(checked ? MsgStepCheck : MsgStepUncheck), [&](StepRecorder &) {
        for (const QModelIndex &i : rows)
            if (m_model->gameAt(i))
                m_model->setData(i, checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    });
}

void MainWindow::selectByCheck(bool checked)
{
    std::vector<int> ids;
    // Rows are taken in the order Flatten gives, so the selection runs come out in display order.
    for (int id : m_model->rows().Flatten()) {
        const ListRow &r = m_model->rows().row(id);
        if (!r.isGroup() && r.game->checked() == checked)
            ids.push_back(id);
    }
    // Replaces the selection with those games; the first becomes current.
    selectRuns(ids);
    if (!ids.empty())
        m_list->selectionModel()->setCurrentIndex(m_model->indexOfRow(ids.front()), QItemSelectionModel::NoUpdate);
    onSelectionSettled();
}

void MainWindow::selectWholeGroup()
{
    const QModelIndex current = m_list->currentIndex();
    const int id = m_model->rowId(current);
    // Acts only when the current row is a group and is itself selected.
    if (id < 0 || !m_model->rows().row(id).isGroup() || !m_list->selectionModel()->isSelected(current))
        return;
    const QModelIndex group = m_model->index(current.row(), 0, current.parent());
    const int n = m_model->rowCount(group);
    m_list->expand(group);
    // An empty group is still expanded, but the selection does not change.
    if (n == 0)
        return;
    m_list->selectionModel()->setCurrentIndex(m_model->index(0, m_model->treeColumn(), group), QItemSelectionModel::NoUpdate);
    // The group's rows replace the selection, with the group's first game made current.
    m_list->selectionModel()->select(QItemSelection(m_model->index(0, 0, group), m_model->index(n - 1, 0, group)),
                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    onSelectionSettled();
}

// --- menus built from preferences and language -------------------------------------------------

void MainWindow::rebuildGroupMenu()
{
    // The "none" action is kept and every other grouping action is removed and deleted later, so
    // the fields can change name and number.
    m_groupMenu->clear();
    for (QAction *a : m_groupActions->actions())
        if (a != action(QStringLiteral("ActionGroupNone"))) {
            m_groupActions->removeAction(a);
            a->deleteLater();
        }
    QAction *none = action(QStringLiteral("ActionGroupNone"));
    // Data -1 is no grouping, as m_query.groupField uses it.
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
        // Each action's object name ends in its field number.
        a->setObjectName(QStringLiteral("MnuTlsGrp%1").arg(f));
        // mid(1) drops the "|" before the text. For example "|Group by %s" with "Genre" gives
        // "Group by Genre".
        a->setStatusTip(FillMessage(m_messages->at(MsgGroupBy), {names.value(f)}).mid(1));
        m_groupActions->addAction(a);
        m_groupMenu->addAction(a);
    }
    // The item for the current grouping is checked again after the rebuild.
    for (QAction *a : m_groupActions->actions())
        a->setChecked(a->data().toInt() == m_query.groupField);
}

void MainWindow::rebuildFindFields()
{
    // The combo keeps its position across the rebuild; when it was empty (-1), the position comes
    // from the query.
    const int keep = m_findField->currentIndex();
    m_findField->clear();
    m_findField->addItem(m_messages->at(MsgAll));
    m_findField->addItems(FieldNames());
    m_findField->setCurrentIndex(keep >= 0 ? keep : qMax(0, m_query.findField + 1));
}

void MainWindow::rebuildSearchMenu()
{
    m_searchMenu->clear();
    // Each entry is "name=address". A name starting with "-" gives a separator, and an entry
    // without "=" has an empty address.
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
            // The title is percent-encoded before it replaces each %s in the address; for example
            // "Tom & Jerry" becomes "Tom%20%26%20Jerry".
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
    // The icons come from an image file named after the icon set in the data folder's Toolbars
    // folder; an empty set name loads no icons.
    const QString strip = DataFilePath(QStringLiteral("Toolbars/") + display.IconSet + QStringLiteral(".bmp"));
    const QList<QIcon> icons = display.IconSet.isEmpty() ? QList<QIcon>() : LoadIconStrip(strip, display.ColorType);
    for (auto it = m_iconIndex.cbegin(); it != m_iconIndex.cend(); ++it) {
        QAction *a = it.key();
        // Actions whose index lies beyond the icons loaded keep the icon they had.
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
    // Soft borders give a sunken panel; otherwise a plain box.
    m_gamePanel->setFrameStyle(soft ? QFrame::Panel | QFrame::Sunken : QFrame::Box | QFrame::Plain);
    m_gamePanel->setLineWidth(1);
}

void MainWindow::ApplyPreferences()
{
    Settings &s = settings();
    // The order matters: catalog options and the form come before the list refresh, and
    // ApplyLanguage runs last because it rebuilds captions and menus too.
    s.applyCatalogOptions();
    applyIcons();
    applyTheme(s.Options.Display.OfficeXP);
    if (m_form.applyPreferences)
        m_form.applyPreferences();
    // The recent list is cut to the new limit; a negative limit empties it.
    while (m_mru.size() > qMax(0, s.Options.Files.RecentFiles))
        m_mru.removeLast();
    rebuildRecentMenu();
    const auto &g = s.Options.GameList;
    m_undo->setLimit(g.UndoLimit);
    m_model->setCheckboxes(g.Checkboxes);
    // The check commands are hidden and disabled together when the list has no check boxes.
    for (const char *name : {"ActionGameCheck", "ActionGameUncheck", "ActionGameSelCheck", "ActionGameSelUncheck"}) {
        action(QString::fromLatin1(name))->setVisible(g.Checkboxes);
        action(QString::fromLatin1(name))->setEnabled(g.Checkboxes);
    }
    m_model->setLoanColour(g.LoanedGames, colourFromStored(g.LoanedGamesColor));
    m_list->setHotTrack(g.HotTrack);
    m_list->setEnhancedScrollbars(g.EnhancedScrollbars);
    // The previous and next shortcuts come from the stored values.
    action(QStringLiteral("ActionGamePrevious"))->setShortcut(shortcutFromStored(g.ShortcutPrev));
    action(QStringLiteral("ActionGameNext"))->setShortcut(shortcutFromStored(g.ShortcutNext));
    applyBorders(s.Options.Display.SoftBorders);
    rebuildSearchMenu();
    // The list is rebuilt with the new options, keeping the selection.
    RefreshList(true);
    ApplyLanguage();
}

void MainWindow::ShowOptionsWindow(int page)
{
    if (m_form.commit)
        m_form.commit();
    // When ShowOptions returns false nothing is applied.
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
    // The field names go in first; the form and headers below read them.
    SetFieldNames(m_fields->strings());
    if (m_form.translate)
        m_form.translate(); // the user's custom field names win over the language's
    // The list headers take the number and title captions of the "Columns" list and the field
    // names.
    m_model->setHeaderTexts(m_columns->at(0), m_columns->at(1), FieldNames());
    rebuildGroupMenu();
    rebuildFindFields();
}

void MainWindow::ApplyLanguage()
{
    Settings &s = settings();
    // "?" means no language was chosen yet.
    if (s.Options.Language.File == QLatin1String("?")) {
        // First start: the system's language when a file speaks it, English when that is the
        // system's, else the user chooses (when there is anything to choose).
        const QString local = LanguageOfLocale();
        // A language file for the system's language is taken when there is one; English, the C
        // locale or no language files mean the built-in English (empty name); otherwise the user
        // is asked to choose.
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
    // Going back to the built-in English happens at once when a language was applied before.
    if (path.isEmpty() && !m_appliedLanguage.isEmpty() && Translator()) {
        // The built-in English comes back at once rather than at the next start.
        Translator()->RestoreOriginals();
        setFont(QFont());
        MessageWin::instance();
        RetranslateSharedWindows();
        // A language file is loaded only when it differs from the one applied and exists; a
        // missing file loads nothing, yet its path still becomes m_appliedLanguage below.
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
    // Outside grid mode the list is rebuilt only after a language change; in grid mode it always
    // is.
    if (changed && !m_query.gridMode)
        RefreshList(true); // counts and group captions come from the messages
    if (m_query.gridMode)
        RefreshList(true);
    m_appliedLanguage = path;
    QString help = path;
    // The help file has the language file's base name with the suffix "chm": for example
    // "Languages/French.lng" becomes "Languages/French.chm"; when that does not exist, the English
    // help in the program folder is used.
    if (!help.isEmpty())
        help = help.left(help.size() - QFileInfo(help).suffix().size()) + QStringLiteral("chm");
    if (help.isEmpty() || !QFileInfo::exists(help))
        help = ProgramFolder() + QStringLiteral("Languages/English.chm");
    SetHelpFile(help);
    // The prompt for saving a modified catalog follows the language too.
    m_files->PromptText = m_messages->at(MsgCatalogModified);
    updateTitle();
    m_pictureDock->setWindowTitle(m_messages->at(MsgPicture));
    m_undoDock->setWindowTitle(m_messages->at(MsgUndoHistory));
    m_undoView->setEmptyLabel(m_messages->at(MsgUndoEmpty));
    updateUndoCaptions();
    SetPictureCaption(m_messages->at(MsgPicture));
    m_model->setHeaderTexts(m_columns->at(0), m_columns->at(1), FieldNames());
    rebuildSearchMenu();
    rebuildGroupMenu();
    rebuildFindFields();
}

// --- drops ------------------------------------------------------------------------------------

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    // Any drag carrying URLs is accepted; which files count is decided on drop.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    // The drop is accepted before the files are handled; URLs that are not local files are
    // skipped.
    event->acceptProposedAction();
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString file = url.toLocalFile();
        // Catalog files are opened one after another, each replacing the one before; any other
        // file is passed on through fileDropped.
        if (isCatalogFile(file)) {
            syncSaveDialog();
            m_files->Open(file);
        } else {
            emit fileDropped(file);
        }
    }
}

} // namespace vgc
