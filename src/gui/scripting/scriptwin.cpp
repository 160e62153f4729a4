/*
 * The scripting window: a list of installed scripts with an information panel, a script editor
 * with run, run-to-cursor, step, breakpoints, evaluation and watches, and docked panels for which
 * games and fields a run may touch, the script's options, execution choices and watches. The
 * window is also the object the ScriptRunner is built with, and it answers the runner's calls:
 * messages and questions, pick dialogs, reviews, game and download progress. Through the debug
 * hook it receives statement positions and may pause there in a nested event loop. The loaded
 * script is m_current, held in the ScriptList, and the editor text goes through a FileManager
 * whose OnNew, OnOpen and OnSave callbacks do the reading and writing. Preferences and panel
 * layout are read in the constructor and written in done, which will not close while a run is
 * active.
 */
#include "gui/scripting/scriptwin.h"

#include "browse/pictureimport.h"
#include "catalog/appinfo.h"
#include "catalog/bytetext.h"
#include "catalog/fields.h"
#include "catalog/gamechoice.h"
#include "catalog/gamelist.h"
#include "catalog/localeutil.h"
#include "gui/common/commandaction.h"
#include "gui/common/filemanager.h"
#include "gui/common/messagelist.h"
#include "gui/common/shell.h"
#include "gui/common/translation.h"
#include "gui/dialogs/inputwin.h"
#include "gui/dialogs/messagewin.h"
#include "gui/dialogs/progresswin.h"
#include "gui/numbering/includegamframe.h"
#include "gui/scripting/scripteditor.h"
#include "gui/scripting/scriptforms.h"
#include "gui/scripting/scriptpropertieswin.h"
#include "gui/scripting/scriptresultswin.h"
#include "pascal/interpreter.h"
#include "scripting/productrequest.h"
#include "settings/settings.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace vgc {

namespace {

// Each value is a position in the text list built in the constructor, so the two must stay in
// step. For example, MsgFind = 9 is the tenth text, "Find". Positions 2 and 8 have no name here.
enum Msg : int {
    MsgScriptError = 0,
    MsgAskSave = 1,
    MsgAgree = 3,
    MsgNoGame = 4,
    MsgAbortBatch = 5,
    MsgModified = 6,
    MsgOptionValue = 7,
    MsgFind = 9,
    MsgFindPrompt = 10,
    MsgNoMatch = 11,
    // Beyond the list the window always had: texts it builds while it runs.
    MsgGameOf = 12,
    MsgOpenError = 13,
    MsgSaveError = 14,
    MsgFetchingData = 15,
    MsgFetchingPicture = 16,
    MsgDownloading = 17,
    MsgConfirmRun = 18,
    MsgGamesChanged = 19,
    MsgMoreErrors = 20,
    MsgVariable = 21,
    MsgScriptErrorAt = 22,
};

// The editor text for a new script. OnNew sets it and clears the modified flag, so an untouched
// new script never prompts to save.
const char *const kNewScript = "program NewScript;\nbegin\nend.";

// The information panel's markup: "<br>" breaks a line, "<link>x</link>" is a link; every other
// character is shown as it is.
QString infoHtml(const QString &text)
{
    // The text is escaped before this pattern runs, so it matches the escaped form of the marker.
    // The lazy match keeps two links on one line apart: "<link>x</link> <link>y</link>" gives two
    // anchors, not one.
    static const QRegularExpression link(QStringLiteral("&lt;link&gt;(.*?)&lt;/link&gt;"));
    // Escaping first means any "<" or "&" in a script's header is shown literally. Only the two
    // markers are turned back into markup.
    QString html = text.toHtmlEscaped();
    html.replace(QStringLiteral("&lt;br&gt;"), QStringLiteral("<br>"));
    html.replace(link, QStringLiteral("<a href=\"\\1\">\\1</a>"));
    return html;
}

QString linkTarget(const QString &text)
{
    if (text.contains(QLatin1String("://")))
        return text;
    if (text.contains(u'@'))
        return QStringLiteral("mailto:") + text;
    return QStringLiteral("http://") + text;
}

QString decodeScript(const QByteArray &bytes)
{
    // Bytes that are valid UTF-8 are decoded as UTF-8; anything else is read as Windows-1252.
    QString text = IsValidUtf8(bytes) ? QString::fromUtf8(bytes) : FromWindows1252(bytes);
    // CRLF becomes LF, so the editor holds single line breaks. writeFile writes CRLF back for
    // every line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

} // namespace

ScriptWin::ScriptWin(GameList *catalog, const QString &catalogFileName, ScriptWindowMode mode, QWidget *parent, const QString &scriptsFolder,
                     const QString &iniFile)
    : QDialog(parent)
    , m_catalog(catalog)
    , m_catalogFile(catalogFileName)
    , m_mode(mode)
{
    // The busy cursor lasts until the constructor returns.
    BusyCursor busy;
    setObjectName(QStringLiteral("GetScriptWin"));
    setWindowTitle(tr("Scripting"));
    setSizeGripEnabled(true);
    // The order of these texts must match the Msg enum above.
    m_messages = new MessageList(this, {QStringLiteral("Script error in \"%s\": %s at line %d"),
                                        QStringLiteral("Current script has been modified. Do you want to save it?"), QStringLiteral("unknown"),
                                        QStringLiteral("I agree"), QStringLiteral("No game found for current script limitation settings (%s: %s)"),
                                        QStringLiteral("Do you want to abort script batch process?"), QStringLiteral("Modified"),
                                        QStringLiteral("Value for option \"%s\""), QString(), QStringLiteral("Find"),
                                        QStringLiteral("Enter the text to find:"), QStringLiteral("No more matches for \"%s\""),
                                        QStringLiteral("Game %d of %d: %s"), QStringLiteral("Unable to open \"%s\": %s"),
                                        QStringLiteral("Unable to save \"%s\": %s"), QStringLiteral("Importing data from internet..."),
                                        QStringLiteral("Importing picture from internet..."), QStringLiteral("Downloading: %d bytes"),
                                        QStringLiteral("Change %d games without review?"), QStringLiteral("Games changed: %d"),
                                        QStringLiteral("%d more errors, the last one: %s"), QStringLiteral("Name of the variable:"),
                                        QStringLiteral("Script error in \"%s\": %s at line %d, column %d")});
    // The information panel names the header's parts as the properties dialog does.
    m_infoLabels = ScriptPropertiesWin::Labels();

    m_scripts = std::make_unique<ScriptList>(scriptsFolder, iniFile);
    Settings &s = settings();
    // The window observes the downloader, so download progress and errors arrive in the download*
    // methods below.
    m_downloader.setOptions(ConnectionOptions::fromSettings(s));
    m_downloader.setObserver(this);
    m_runner = std::make_unique<ScriptRunner>(*this, m_downloader);
    m_runner->setScriptsFolder(m_scripts->Folder());
    m_runner->setProductKeys(ProductKeys::fromSettings(s));
    m_runner->setSecretStore(&s.secrets());
    // The runner reports statement positions through this hook. onStatement decides whether to
    // pause there.
    m_runner->setDebugHook([this](int pos) { onStatement(pos); });
    m_forms = std::make_unique<ScriptForms>(this);
    m_runner->setFormHost(m_forms.get());

    // The three pick and review dialogs are built once and reused for every request during the
    // window's life.
    m_results = new ScriptResultsWin(CatalogFolder(m_catalogFile), this);
    m_pickTree = new PickTreeWin(this);
    m_pickList = new PickListWin(this);

    m_files = new FileManager(this);
    // Set here for any prompt before translation, and set again after TranslateForm so the prompt
    // uses the translated text.
    m_files->PromptText = m_messages->at(MsgAskSave);
    m_files->OpenFilter = tr("Innerfuse Pascal Scripts (*.ifs *.pas);;Text Files (*.txt);;All Files (*)");
    m_files->SaveFilters = {tr("Innerfuse Pascal Scripts (*.ifs *.pas)"), tr("Text Files (*.txt)"), tr("All Files (*)")};
    m_files->DefaultExt = QStringLiteral("ifs");
    m_files->InitialFolder = s.Folders[FolderScripts].GetPath();
    if (m_files->InitialFolder.isEmpty())
        m_files->InitialFolder = m_scripts->Folder();
    // A chosen file's folder becomes the folder last used for scripts. An empty result means the
    // user cancelled.
    m_files->ChooseOpenFile = [this] {
        const QString f = QFileDialog::getOpenFileName(this, QString(), m_files->InitialFolder, m_files->OpenFilter);
        if (!f.isEmpty())
            settings().Folders[FolderScripts].SetLastUsed(QFileInfo(f).absolutePath());
        return f;
    };
    // MessageBox returns the 1-based index of the pressed button, which the FileManager reads as
    // Yes, No or Cancel.
    m_files->AskSave = [](const QString &text) { return MessageBox(text, MsgConfirmation, {BtnYes, BtnNo, BtnCancel}); };
    m_files->OnNew = [this](const QString &, bool &) {
        m_editor->setText(QString::fromLatin1(kNewScript));
        m_editor->setModified(false);
    };
    // The FileManager learns whether loading or writing succeeded through the ok flag.
    m_files->OnOpen = [this](const QString &name, bool &ok) { ok = loadFile(name); };
    m_files->OnSave = [this](const QString &name, bool &ok) { ok = writeFile(name); };
    // A file change, new or opened, clears breakpoints and the error marker, which belong to the
    // old text.
    connect(m_files, &FileManager::changed, this, [this](const QString &name, bool) { onFileChanged(name); });
    connect(m_files, &FileManager::modifiedChanged, this, [this] { updateStatus(); });

    // Actions come first, because the pages, docks and tool bars look actions up by name and
    // action() gives null for a name not yet made. The pages create m_frame, which the docks and
    // tool bars attach to.
    createActions();
    createPages();
    createDocks();
    createToolBars();

    auto *buttons = new QDialogButtonBox(this);
    auto *help = buttons->addButton(QDialogButtonBox::Help);
    help->setObjectName(QStringLiteral("btnHelp"));
    auto *close = buttons->addButton(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("btnClose"));
    // With auto-default off, Enter pressed in the editor or a list does not press Help or Close.
    for (QPushButton *b : {help, close})
        b->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // The help topic depends on which page is shown.
    connect(help, &QPushButton::clicked, this, [this] { ShowHelp(m_pages->currentIndex() == 1 ? 1073 : 1080); });
    AddHelpKey(this, [this] { return m_pages->currentIndex() == 1 ? 1073 : 1080; });
    m_runStatus = new QLabel(this);
    m_runStatus->setObjectName(QStringLiteral("lblRunStatus"));
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_runStatus, 1);
    bottom->addWidget(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_frame, 1);
    layout->addLayout(bottom);

    // Preferences come before FillScriptList, because the list reads the language menu's checks
    // and the list style set here.
    loadPreferences();
    FillScriptList();
    m_limitGames->SetCatalog(m_catalog);
    countWithoutPicture();

    // Each mode remembers its own script. When the remembered path is empty, missing or fails to
    // open, the window starts with a new script instead.
    const QString remembered = m_mode == ScriptWindowMode::GetInfo ? s.Scripts.ScriptRemember1 : s.Scripts.ScriptRemember2;
    if (remembered.isEmpty() || !QFileInfo::exists(remembered) || !OpenScriptFile(remembered))
        newScript();
    ShowPage(0);
    updateCommands();
    TranslateForm(this);
    m_limitGames->Recount(); // the translation replaced the captions with their counts
    // Counted again because translation replaced the check box caption along with its count.
    countWithoutPicture();
    AddShortcutsToToolTips(this);
    m_files->PromptText = m_messages->at(MsgAskSave);
    // The downloader gets its status texts after translation, so they appear in the user's
    // language.
    m_downloader.setTexts({m_messages->at(MsgFetchingData), m_messages->at(MsgFetchingPicture), m_messages->at(MsgDownloading)});
}

ScriptWin::~ScriptWin()
{
    // A window torn down in the middle of a run: end the script before its hooks go.
    m_runner->Stop();
}

// The result says whether any run in this window changed at least one game.
bool ScriptWin::Execute()
{
    exec();
    return m_changed;
}

QAction *ScriptWin::action(const QString &name) const
{
    // An unknown name gives a null pointer.
    return m_actions.value(name);
}

// ---- building

void ScriptWin::createActions()
{
    // Each command is made once, connected to its handler and stored under its object name, which
    // is how every other part of the window reaches it.
    const auto make = [this](const char *name, const QString &caption, const QKeySequence &key, const QString &icon, auto handler) {
        QAction *a = MakeCommandAction(this, QLatin1String(name), caption, key, {}, icon);
        connect(a, &QAction::triggered, this, handler);
        m_actions.insert(QLatin1String(name), a);
        return a;
    };
    const auto key = [](const char *k) { return QKeySequence(QLatin1String(k)); };
    // -1 means there is no run-to line, so the run stops only at breakpoints or on errors.
    make("ActionDebugRun", tr("Run"), key("F9"), QStringLiteral("media-playback-start"), [this] { run(-1); });
    make("ActionDebugRunToCursor", tr("Run to cursor"), key("F4"), QStringLiteral("go-jump"), [this] { run(m_editor->caretLine()); });
    make("ActionDebugStep", tr("Step over"), key("F8"), QStringLiteral("go-next"), [this] { step(); });
    make("ActionDebugStop", tr("Stop"), key("Ctrl+F2"), QStringLiteral("media-playback-stop"), [this] { stop(); });
    // On the editor page F5 toggles a breakpoint at the caret. On the scripts page, while idle, it
    // rebuilds the script list instead.
    make("ActionDebugBreakpoint", tr("Breakpoint"), key("F5"), QStringLiteral("media-record"), [this] {
        if (m_pages->currentIndex() == 1)
            m_editor->ToggleBreakpoint(m_editor->caretLine());
        else if (runState() == RunState::Idle)
            FillScriptList();
    });
    make("ActionDebugBreakpointClear", tr("Clear breakpoints"), {}, QString(), [this] { m_editor->ClearBreakpoints(); });
    make("ActionDebugEval", tr("Evaluate..."), key("Ctrl+F7"), QStringLiteral("dialog-information"), [this] { evaluate(); });
    make("ActionDebugWatchAdd", tr("Add watch"), key("Ctrl+F5"), QStringLiteral("list-add"), [this] {
        QString name = variableAtCaret();
        // Asks for a name only when the caret gives none. AddWatch ignores a name that is still
        // empty.
        if (name.isEmpty() && Input(QString(action(QStringLiteral("ActionDebugWatchAdd"))->text()).remove(u'&'), m_messages->at(MsgVariable), name))
            name = name.trimmed();
        AddWatch(name);
    });
    make("ActionDebugWatchRemove", tr("Remove"), {}, QString(), [this] {
        if (QListWidgetItem *item = m_watchList->currentItem()) {
            // The item keeps its watch's name in UserRole, and that name is the key in m_watches.
            m_watches.remove(item->data(Qt::UserRole).toString());
            refreshWatches();
        }
    });
    make("ActionDebugWatchClear", tr("Clear list"), {}, QString(), [this] {
        m_watches.clear();
        refreshWatches();
    });
    make("ActionOptionsEdit", tr("Change..."), {}, QString(), [this] { editOption(); });
    make("ActionOptionsDefault", tr("Default values"), {}, QString(), [this] { defaultOptions(); });
    make("ActionViewList", tr("List"), {}, QStringLiteral("view-list-text"), [this] { SetListStyle(false); })->setCheckable(true);
    make("ActionViewDetailed", tr("Detailed"), {}, QStringLiteral("view-list-details"), [this] { SetListStyle(true); })->setCheckable(true);
    make("ActionViewScripts", tr("Scripts"), {}, QStringLiteral("view-list-icons"), [this] { ShowPage(0); });
    make("ActionViewEditor", tr("Editor"), {}, QStringLiteral("accessories-text-editor"), [this] { ShowPage(1); });
    make("ActionViewNextPage", tr("Next page"), key("Ctrl+Tab"), QString(), [this] { ShowPage(1 - m_pages->currentIndex()); });
    // Replaces the single shortcut given above, so both Ctrl+Tab and Ctrl+Shift+Tab switch between
    // the two pages.
    m_actions[QStringLiteral("ActionViewNextPage")]->setShortcuts({key("Ctrl+Tab"), key("Ctrl+Shift+Tab"), key("Ctrl+Backtab")});

    make("ActionFileNew", tr("New"), key("Ctrl+N"), QStringLiteral("document-new"), [this] { newScript(); });
    // An empty file name means the chooser was cancelled.
    make("ActionFileOpen", tr("Open..."), key("Ctrl+O"), QStringLiteral("document-open"), [this] {
        const QString f = m_files->ChooseOpenFile();
        if (!f.isEmpty())
            OpenScriptFile(f);
    });
    make("ActionFileSave", tr("Save"), key("Ctrl+S"), QStringLiteral("document-save"), [this] { SaveScript(); });
    make("ActionFileSaveAs", tr("Save as..."), key("Ctrl+Shift+S"), QStringLiteral("document-save-as"), [this] {
        const QString old = m_files->FileName;
        if (!m_files->SaveAs())
            m_files->FileName = old; // nothing was written under the new name
    });
    make("ActionFileProperties", tr("Properties..."), {}, QStringLiteral("document-properties"), [this] { ShowProperties(); });
    make("ActionEditFind", tr("Find..."), key("Ctrl+F"), QStringLiteral("edit-find"), [this] { find(); });
    make("ActionEditFindNext", tr("Find next"), key("F3"), QString(), [this] { findNext(); });
    make("ActionEditUndo", tr("Undo"), {}, QStringLiteral("edit-undo"), [this] { m_editor->undo(); });
    make("ActionEditCut", tr("Cut"), {}, QStringLiteral("edit-cut"), [this] { m_editor->cut(); });
    make("ActionEditCopy", tr("Copy"), {}, QStringLiteral("edit-copy"), [this] { m_editor->copy(); });
    make("ActionEditPaste", tr("Paste"), {}, QStringLiteral("edit-paste"), [this] { m_editor->paste(); });
    make("ActionEditDelete", tr("Delete"), {}, QStringLiteral("edit-delete"), [this] { m_editor->removeSelectedText(); });
    make("ActionEditSelectAll", tr("Select all"), {}, QString(), [this] { m_editor->selectAll(); });

    m_langMenu = new QMenu(tr("&Language filter"), this);
    m_langMenu->setObjectName(QStringLiteral("ActionViewFilter"));
    m_langMenu->menuAction()->setIcon(QIcon::fromTheme(QStringLiteral("preferences-desktop-locale")));
    m_recentMenu = new QMenu(tr("Recent scripts"), this);
    m_recentMenu->setObjectName(QStringLiteral("MRUScripts"));

    // The editor's context menu shows these entries while idle and the debug menu below while a
    // run is active.
    m_editMenu = new QMenu(this);
    for (const char *n : {"ActionEditUndo", "ActionEditCut", "ActionEditCopy", "ActionEditPaste", "ActionEditDelete", "ActionEditSelectAll"})
        m_editMenu->addAction(action(QLatin1String(n)));
    m_debugMenu = new QMenu(this);
    for (const char *n : {"ActionDebugEval", "ActionDebugWatchAdd", "ActionDebugStep", "ActionDebugRunToCursor", "ActionDebugBreakpoint"})
        m_debugMenu->addAction(action(QLatin1String(n)));
}

void ScriptWin::createPages()
{
    // A QMainWindow flagged as a plain widget lets the dialog host movable dock panels and tool
    // bars.
    m_frame = new QMainWindow(this);
    m_frame->setWindowFlags(Qt::Widget);
    m_frame->setObjectName(QStringLiteral("ScriptFrame"));
    m_pages = new QStackedWidget(m_frame);
    m_pages->setObjectName(QStringLiteral("Pages"));

    // Scripts page: the list over the information panel.
    auto *scriptsPage = new QSplitter(Qt::Vertical, m_pages);
    scriptsPage->setObjectName(QStringLiteral("tabScripts"));
    m_list = new QTreeWidget(scriptsPage);
    m_list->setObjectName(QStringLiteral("lstScripts"));
    m_list->setHeaderLabels({tr("Script title"), tr("Description")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSortingEnabled(false);
    m_list->header()->resizeSection(0, 240);
    // Selecting a row opens that script, through onScriptRowChanged.
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &ScriptWin::onScriptRowChanged);
    // Activating a row (double-click or Enter) runs the selected script.
    connect(m_list, &QTreeWidget::itemActivated, this, [this] { run(-1); });

    auto *infoBox = new QWidget(scriptsPage);
    auto *infoLayout = new QVBoxLayout(infoBox);
    infoLayout->setContentsMargins(0, 0, 0, 0);
    infoLayout->setSpacing(0);
    m_infoTabs = new QTabBar(infoBox);
    m_infoTabs->setObjectName(QStringLiteral("tabScriptInfo"));
    m_infoTabs->addTab(tr("General"));
    m_infoTabs->addTab(tr("Comments"));
    m_infoTabs->addTab(tr("License"));
    m_infoTabs->setExpanding(false);
    connect(m_infoTabs, &QTabBar::currentChanged, this, [this] { fillInfoTab(); });
    m_info = new QLabel(infoBox);
    m_info->setObjectName(QStringLiteral("lblScriptInfo"));
    m_info->setTextFormat(Qt::RichText);
    m_info->setWordWrap(true);
    m_info->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_info->setFrameShape(QFrame::StyledPanel);
    m_info->setMargin(6);
    m_info->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // External links are off, so the slot below can pass each target through linkTarget and add a
    // scheme.
    m_info->setOpenExternalLinks(false);
    connect(m_info, &QLabel::linkActivated, this, [](const QString &link) { OpenWithShell(linkTarget(link)); });
    infoLayout->addWidget(m_infoTabs);
    infoLayout->addWidget(m_info, 1);
    scriptsPage->addWidget(m_list);
    scriptsPage->addWidget(infoBox);
    // The script list gets three quarters of the height and the information panel one quarter.
    scriptsPage->setStretchFactor(0, 3);
    scriptsPage->setStretchFactor(1, 1);

    // Editor page.
    auto *editorPage = new QWidget(m_pages);
    editorPage->setObjectName(QStringLiteral("tabEditor"));
    auto *editorLayout = new QVBoxLayout(editorPage);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    editorLayout->setSpacing(0);
    m_editor = new ScriptEditor(editorPage);
    m_editor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_editor, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        (runState() == RunState::Idle ? m_editMenu : m_debugMenu)->popup(m_editor->mapToGlobal(p));
    });
    // The editor's modified flag drives the FileManager's, which drives the save prompt and the
    // status bar.
    connect(m_editor, &QsciScintilla::modificationChanged, this, [this](bool m) { m_files->SetModified(m); });
    connect(m_editor, &QsciScintilla::cursorPositionChanged, this, [this] { updateStatus(); });
    m_editorStatus = new QStatusBar(editorPage);
    m_editorStatus->setObjectName(QStringLiteral("sbEditor"));
    m_editorStatus->setSizeGripEnabled(false);
    m_statusFile = new QLabel(m_editorStatus);
    m_statusModified = new QLabel(m_editorStatus);
    m_statusModified->setObjectName(QStringLiteral("sbEditorModified"));
    m_statusCaret = new QLabel(m_editorStatus);
    m_statusCaret->setObjectName(QStringLiteral("sbEditorCaret"));
    m_editorStatus->addWidget(m_statusFile, 1);
    m_editorStatus->addPermanentWidget(m_statusModified);
    m_editorStatus->addPermanentWidget(m_statusCaret);
    editorLayout->addWidget(m_editor, 1);
    editorLayout->addWidget(m_editorStatus);

    m_pages->addWidget(scriptsPage);
    m_pages->addWidget(editorPage);
    m_frame->setCentralWidget(m_pages);
}

void ScriptWin::createDocks()
{
    const auto dock = [this](const char *name, const QString &title, QWidget *body, Qt::DockWidgetArea area) {
        auto *d = new QDockWidget(title, m_frame);
        d->setObjectName(QLatin1String(name));
        // Closable is left out, so the user can move or float a panel but not lose it.
        d->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
        d->setWidget(body);
        m_frame->addDockWidget(area, d);
        return d;
    };

    auto *limits = new QWidget;
    auto *limitsLayout = new QVBoxLayout(limits);
    limitsLayout->setContentsMargins(4, 4, 4, 4);
    m_limitGames = new IncludegamFrame(limits);
    m_limitGames->setObjectName(QStringLiteral("lstLimitGames"));
    // Narrows the games chosen above, so that "all games without a picture" is one run.
    m_withoutPicture = new QCheckBox(tr("Games without a &picture"), limits);
    m_withoutPicture->setObjectName(QStringLiteral("CBNoPicture"));
    auto *fieldsLabel = new QLabel(tr("Modifiable fields"), limits);
    fieldsLabel->setObjectName(QStringLiteral("LFields"));
    m_limitFields = new QListWidget(limits);
    m_limitFields->setObjectName(QStringLiteral("lstLimitFields"));
    m_limitFields->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The list pointer is captured by value, so the handler does not depend on m_limitFields.
    AddCheckMenu(this, m_limitFields, [list = m_limitFields](bool selectedOnly, bool on) {
        for (int i = 0; i < list->count(); ++i)
            if (!selectedOnly || list->item(i)->isSelected())
                list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    });
    limitsLayout->addWidget(m_limitGames);
    limitsLayout->addWidget(m_withoutPicture);
    limitsLayout->addWidget(fieldsLabel);
    limitsLayout->addWidget(m_limitFields, 1);
    dock("DockLimitations", tr("Script limitations"), limits, Qt::RightDockWidgetArea);

    m_options = new QTreeWidget;
    m_options->setObjectName(QStringLiteral("lstScriptOptions"));
    m_options->setHeaderLabels({tr("Option"), tr("Value")});
    m_options->setRootIsDecorated(false);
    m_options->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_options->addActions({action(QStringLiteral("ActionOptionsEdit")), action(QStringLiteral("ActionOptionsDefault"))});
    connect(m_options, &QTreeWidget::itemActivated, this, [this] { editOption(); });
    // A widget shortcut fires only while the options list has focus, so Space typed in the editor
    // is not taken.
    auto *space = new QShortcut(QKeySequence(Qt::Key_Space), m_options, nullptr, nullptr, Qt::WidgetShortcut);
    connect(space, &QShortcut::activated, this, [this] { editOption(); });
    dock("DockOptions", tr("Script options"), m_options, Qt::RightDockWidgetArea);

    auto *exec = new QWidget;
    auto *execLayout = new QVBoxLayout(exec);
    execLayout->setContentsMargins(4, 4, 4, 4);
    m_showResults = new QCheckBox(tr("Show &results window"), exec);
    m_showResults->setObjectName(QStringLiteral("CBShowResults"));
    m_closeThis = new QCheckBox(tr("Close this window at &end"), exec);
    m_closeThis->setObjectName(QStringLiteral("CBCloseThis"));
    m_allowClear = new QCheckBox(tr("&Allow to clear fields"), exec);
    m_allowClear->setObjectName(QStringLiteral("CBAllowClear"));
    for (QCheckBox *c : {m_showResults, m_closeThis, m_allowClear})
        execLayout->addWidget(c);
    dock("DockExecution", tr("Execution options"), exec, Qt::RightDockWidgetArea);

    m_watchList = new QListWidget;
    m_watchList->setObjectName(QStringLiteral("lstWatch"));
    m_watchList->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_watchList->addActions({action(QStringLiteral("ActionDebugWatchRemove")), action(QStringLiteral("ActionDebugWatchClear"))});
    m_watchDock = dock("DockWatch", tr("Watch list"), m_watchList, Qt::BottomDockWidgetArea);
    // The watch panel stays hidden until a watch exists; refreshWatches shows and hides it.
    m_watchDock->hide();
    // The field list needs the room; options and the three check boxes little.
    m_limitFields->setMinimumHeight(200);
    m_options->setMinimumWidth(240);
}

void ScriptWin::createToolBars()
{
    const auto bar = [this](const char *name, const QString &title) {
        auto *b = new QToolBar(title, m_frame);
        b->setObjectName(QLatin1String(name));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setIconSize(QSize(16, 16));
        m_frame->addToolBar(b);
        return b;
    };
    const auto A = [this](const char *n) { return action(QLatin1String(n)); };
    // The "tbScripts" and "tbEditor" bars are shown and hidden by ShowPage through these object
    // names, so the names must not change.
    QToolBar *pages = bar("tbPages", tr("Pages"));
    pages->addActions({A("ActionViewScripts"), A("ActionViewEditor")});
    QToolBar *scripts = bar("tbScripts", tr("Scripts"));
    scripts->addActions({A("ActionDebugRun"), A("ActionDebugStop")});
    scripts->addSeparator();
    scripts->addAction(m_langMenu->menuAction());
    scripts->addActions({A("ActionViewList"), A("ActionViewDetailed")});
    QToolBar *editor = bar("tbEditor", tr("Editor"));
    editor->setToolButtonStyle(Qt::ToolButtonIconOnly);
    editor->addActions({A("ActionFileNew"), A("ActionFileOpen"), A("ActionFileSave"), A("ActionFileSaveAs"), A("ActionFileProperties")});
    editor->addAction(m_recentMenu->menuAction());
    editor->addSeparator();
    editor->addActions({A("ActionEditFind"), A("ActionDebugRun"), A("ActionDebugRunToCursor"), A("ActionDebugStep"), A("ActionDebugStop"),
                        A("ActionDebugBreakpoint"), A("ActionDebugEval"), A("ActionDebugWatchAdd")});
    m_recentMenu->menuAction()->setIcon(QIcon::fromTheme(QStringLiteral("document-open-recent")));
}

// The count of games without a picture behind the (perhaps just translated) caption.
void ScriptWin::countWithoutPicture()
{
    // Without a catalog the caption is left as it is.
    if (!m_catalog)
        return;
    // Removes a trailing " (n)" before appending the new count, so repeated calls do not stack.
    // For example, "Games without a &picture (3)" becomes "Games without a &picture (5)".
    static const QRegularExpression count(QStringLiteral(" \\(\\d+\\)$"));
    const auto n = std::count_if(m_catalog->begin(), m_catalog->end(), [](const GamePtr &g) { return WithoutPicture(*g); });
    m_withoutPicture->setText(QStringLiteral("%1 (%2)").arg(m_withoutPicture->text().remove(count)).arg(n));
}

// ---- preferences

void ScriptWin::loadPreferences()
{
    Settings &s = settings();
    const ScriptsKeys &k = s.Scripts;
    // The default size holds unless WindowState is 2 (maximised) or is 1 with a positive stored
    // width and height.
    resize(900, 620);
    if (k.WindowState == 2)
        setWindowState(Qt::WindowMaximized);
    else if (k.WindowState == 1 && k.WindowWidth > 0 && k.WindowHeight > 0)
        resize(k.WindowWidth, k.WindowHeight);
    const bool getInfo = m_mode == ScriptWindowMode::GetInfo;
    // In GetInfo mode the game choice is forced to 1. Otherwise the stored value is clamped to the
    // range 0..3.
    m_limitGames->SetState(getInfo ? 1 : std::clamp(k.Includegam, 0, 3));
    m_showResults->setChecked(getInfo ? k.ShowResGetInfo : k.ShowResScripting);
    m_closeThis->setChecked(getInfo ? k.CloseWinGetInfo : k.CloseWinScripting);
    m_allowClear->setChecked(getInfo ? k.AllowClearGetInfo : k.AllowClearScripting);
    m_withoutPicture->setChecked(k.WithoutPicture);
    // The menu must exist before the stored exclusions can uncheck its entries. Each uncheck fires
    // toggled, which refills the script list.
    buildLanguageMenu();
    // Excluded languages are stored joined by '|' and matched without regard to case.
    const QStringList excluded = k.LangFilterExcl.split(u'|', Qt::SkipEmptyParts);
    for (QAction *a : m_langMenu->actions())
        if (a->isCheckable() && excluded.contains(a->text(), Qt::CaseInsensitive))
            a->setChecked(false);
    // A stored 3 means the detailed view; storePreferences writes 3 or 2.
    SetListStyle(k.ListViewStyle == 3);
    m_recent = k.MRU;
    rebuildRecentMenu();
    // Where the user put the tool bars and panels.
    for (const Settings::StoredBar &bar : s.toolbars(Settings::ToolbarWindow::Scripts))
        if (bar.name == QLatin1String("Layout"))
            m_frame->restoreState(QByteArray::fromBase64(bar.attribute(QStringLiteral("State")).toLatin1()));
    // Hidden again because the restored layout may show the watch panel. Its visibility follows
    // the watch list instead.
    m_watchDock->hide();
}

void ScriptWin::storePreferences()
{
    ScriptsKeys &k = settings().Scripts;
    // Sizes are stored alongside whether the window is maximised.
    StoreWindowState(isMaximized() ? WindowShow::Maximized : WindowShow::Normal, width(), height(), k.WindowState, k.WindowWidth, k.WindowHeight);
    const bool getInfo = m_mode == ScriptWindowMode::GetInfo;
    // The game choice is kept only outside GetInfo mode, because GetInfo mode always forces it on
    // load.
    if (!getInfo)
        k.Includegam = m_limitGames->State();
    (getInfo ? k.ShowResGetInfo : k.ShowResScripting) = m_showResults->isChecked();
    (getInfo ? k.CloseWinGetInfo : k.CloseWinScripting) = m_closeThis->isChecked();
    (getInfo ? k.AllowClearGetInfo : k.AllowClearScripting) = m_allowClear->isChecked();
    k.WithoutPicture = m_withoutPicture->isChecked();
    // Only unchecked languages are stored, so a language that appears later starts out shown.
    QStringList excluded;
    for (QAction *a : m_langMenu->actions())
        if (a->isCheckable() && !a->isChecked())
            excluded << a->text();
    k.LangFilterExcl = excluded.join(u'|');
    k.ListViewStyle = action(QStringLiteral("ActionViewDetailed"))->isChecked() ? 3 : 2;
    k.MRU = m_recent;
    // The layout is stored as a single "Layout" bar, the one loadPreferences looks for.
    settings().setToolbars(Settings::ToolbarWindow::Scripts,
                           {{QStringLiteral("Layout"), {{QStringLiteral("State"), QString::fromLatin1(m_frame->saveState().toBase64())}}, {}}});
}

void ScriptWin::buildLanguageMenu()
{
    m_langMenu->clear();
    for (const QString &lang : m_scripts->Languages) {
        QAction *a = m_langMenu->addAction(lang);
        a->setCheckable(true);
        // Every language starts checked; loadPreferences then unchecks the stored exclusions.
        a->setChecked(true);
        connect(a, &QAction::toggled, this, [this] { FillScriptList(); });
    }
    m_langMenu->addSeparator();
    const auto setAll = [this](bool on) {
        for (QAction *a : m_langMenu->actions())
            if (a->isCheckable()) {
                // Blocked per action, so toggling every language refills the list once at the end
                // instead of once per language.
                const QSignalBlocker block(a);
                a->setChecked(on);
            }
        FillScriptList();
    };
    // Named, so that language files reach them.
    m_langMenu->addAction(tr("Check &all"), this, [setAll] { setAll(true); })->setObjectName(QStringLiteral("MnuFilterCheckAll"));
    m_langMenu->addAction(tr("Check &none"), this, [setAll] { setAll(false); })->setObjectName(QStringLiteral("MnuFilterCheckNone"));
}

// ---- the script list and panels

void ScriptWin::SetListStyle(bool detailed)
{
    // The list style hides the header and the description column and moves the description into
    // the title's tooltip. The detailed style shows the column and clears the tooltip.
    action(QStringLiteral("ActionViewList"))->setChecked(!detailed);
    action(QStringLiteral("ActionViewDetailed"))->setChecked(detailed);
    m_list->setHeaderHidden(!detailed);
    m_list->setColumnHidden(1, !detailed);
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_list->topLevelItem(i);
        item->setToolTip(0, detailed ? QString() : item->text(1));
    }
}

void ScriptWin::FillScriptList()
{
    QStringList hidden;
    for (QAction *a : m_langMenu->actions())
        if (a->isCheckable() && !a->isChecked())
            hidden << a->text();
    // While this is set, onScriptRowChanged ignores the selection changes that clear() and
    // setCurrentItem cause, so refilling never opens a script.
    m_filling = true;
    m_list->clear();
    const bool detailed = action(QStringLiteral("ActionViewDetailed"))->isChecked();
    std::vector<const ScriptInfo *> shown;
    for (const auto &script : m_scripts->Scripts()) {
        const ScriptInfo &si = *script;
        // Skips entries without a file name (the unsaved new script), scripts without GetInfo in
        // GetInfo mode, and languages unchecked in the filter.
        if (si.FileName.isEmpty() || (m_mode == ScriptWindowMode::GetInfo && !si.GetInfo) || hidden.contains(si.Language, Qt::CaseInsensitive))
            continue;
        shown.push_back(&si);
    }
    // A script without a title is listed under its file name.
    const auto title = [](const ScriptInfo *si) { return si->Title.isEmpty() ? si->FileName : si->Title; };
    // A stable sort keeps the ScriptList's order among equal titles.
    std::stable_sort(shown.begin(), shown.end(), [&](const ScriptInfo *a, const ScriptInfo *b) { return CompareText(title(a), title(b)) < 0; });
    // Scripts that share a title are told apart by their file names.
    QMap<QString, int> titles;
    // Titles are counted case-folded. For example, "Foo" and "foo" count as 2 and are listed as
    // "Foo (a.ifs)" and "foo (b.ifs)".
    for (const ScriptInfo *si : shown)
        ++titles[title(si).toCaseFolded()];
    const auto caption = [&](const ScriptInfo *si) {
        return titles.value(title(si).toCaseFolded()) > 1 ? QStringLiteral("%1 (%2)").arg(title(si), si->FileName) : title(si);
    };
    for (const ScriptInfo *si : shown) {
        // The description column shows only the first line, cut at the first '|'.
        const QString description = si->Description.section(u'\n', 0, 0).section(u'|', 0, 0);
        auto *item = new QTreeWidgetItem(m_list, {caption(si), description});
        // The full path is what rows are matched by, here, in SelectScript and in
        // onScriptRowChanged.
        item->setData(0, Qt::UserRole, si->FullPath());
        item->setIcon(0, QIcon::fromTheme(si->GetInfo ? QStringLiteral("internet-web-browser") : QStringLiteral("text-x-script")));
        if (si->OldFormat)
            for (int c = 0; c < 2; ++c)
                item->setForeground(c, GreyText());
        if (!detailed)
            item->setToolTip(0, description);
    }
    // The row of the loaded script becomes current again, compared as QFileInfo so that different
    // spellings of the same path still match.
    if (m_current && !m_current->FileName.isEmpty())
        for (int i = 0; i < m_list->topLevelItemCount(); ++i)
            if (QFileInfo(m_list->topLevelItem(i)->data(0, Qt::UserRole).toString()) == QFileInfo(m_current->FullPath()))
                m_list->setCurrentItem(m_list->topLevelItem(i));
    m_filling = false;
}

// Matches a row by bare file name. Making it current selects it, which opens the script through
// onScriptRowChanged. The result is true only when that made it m_current, so a failed or
// cancelled open gives false.
bool ScriptWin::SelectScript(const QString &fileName)
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_list->topLevelItem(i);
        if (QFileInfo(item->data(0, Qt::UserRole).toString()).fileName() == fileName) {
            m_list->setCurrentItem(item);
            return m_current && m_current->FileName == fileName;
        }
    }
    return false;
}

void ScriptWin::onScriptRowChanged()
{
    if (m_filling)
        return;
    const QList<QTreeWidgetItem *> sel = m_list->selectedItems();
    // An emptied selection starts a new script.
    if (sel.isEmpty()) {
        newScript();
        return;
    }
    const QString path = sel.front()->data(0, Qt::UserRole).toString();
    // Reselecting the script already loaded does not reload it and does not prompt to save.
    if (m_current && QFileInfo(m_current->FullPath()) == QFileInfo(path))
        return;
    // A false result, from a failed open or a declined save prompt, leaves m_current unchanged.
    // Refilling reselects m_current's row.
    if (!OpenScriptFile(path))
        FillScriptList(); // back to the script still loaded
}

void ScriptWin::setCurrent(ScriptInfo *script)
{
    m_current = script;
    fillPanels();
}

void ScriptWin::fillPanels()
{
    // The information tab is refreshed first. Both panels are emptied even when no script is
    // current.
    fillInfoTab();
    m_limitFields->clear();
    m_options->clear();
    if (!m_current)
        return;
    // The picture row comes first and is marked by -1 in UserRole, which storeFieldChoices reads
    // back as Fields.Picture.
    auto *pic = new QListWidgetItem(PictureCaption(), m_limitFields);
    pic->setData(Qt::UserRole, -1);
    pic->setCheckState(m_current->Fields.Picture ? Qt::Checked : Qt::Unchecked);
    const QStringList &names = FieldNames();
    // Each field except FormattedTitle gets a row keyed by its field index, checked unless the
    // script excludes it.
    for (int f = 0; f < FieldCount; ++f) {
        if (f == FormattedTitle)
            continue;
        auto *item = new QListWidgetItem(names.value(f), m_limitFields);
        item->setData(Qt::UserRole, f);
        item->setCheckState(m_current->Fields.Excluded.contains(f) ? Qt::Unchecked : Qt::Checked);
    }
    // The value column shows the description of the current value when it has one, otherwise the
    // number. The tooltip holds "Name = n" and, when a value matches, that value's description on
    // the next line.
    for (const ScriptOption &o : m_current->Options) {
        QString tip = QStringLiteral("%1 = %2").arg(o.Name, QString::number(o.CurrentValue));
        QString shown = QString::number(o.CurrentValue);
        for (const ScriptValue &v : o.Values)
            if (v.Value == o.CurrentValue) {
                tip += u'\n' + v.Description;
                if (!v.Description.isEmpty())
                    shown = v.Description;
                break;
            }
        auto *item = new QTreeWidgetItem(m_options, {o.Name, shown});
        item->setToolTip(0, tip);
        item->setToolTip(1, tip);
    }
}

void ScriptWin::fillInfoTab()
{
    if (!m_current) {
        m_info->clear();
        return;
    }
    const ScriptInfo &s = *m_current;
    QString text;
    switch (m_infoTabs->currentIndex()) {
    case 0:
        // The labels come from the properties dialog, at positions 0, 3, 4, 5 and 6. The site is
        // wrapped in link markup, which infoHtml turns into an anchor.
        text = QStringLiteral("%1 %2<br>").arg(m_infoLabels.value(0), s.Authors)
               + QStringLiteral("%1 <link>%2</link><br>").arg(m_infoLabels.value(3), s.Site)
               + QStringLiteral("%1 %2<br>").arg(m_infoLabels.value(4), s.Language)
               + QStringLiteral("%1 %2<br>").arg(m_infoLabels.value(5), s.Version)
               + QStringLiteral("%1 %2 %3").arg(m_infoLabels.value(6), ProgramName(), s.Requires);
        break;
    case 1:
        // '|' marks a line break in comments and license. It becomes the "<br>" marker, which
        // infoHtml turns into a real break after escaping.
        text = QString(s.Comments).replace(u'|', QStringLiteral("<br>"));
        break;
    default:
        text = QString(s.License).replace(u'|', QStringLiteral("<br>"));
        break;
    }
    m_info->setText(infoHtml(text));
}

// Rebuilds the exclusions from the check boxes: the -1 row sets Fields.Picture and every unchecked
// field row is excluded. run calls this first, so the runner sees what the panel shows.
void ScriptWin::storeFieldChoices()
{
    if (!m_current)
        return;
    m_current->Fields.Excluded.clear();
    for (int i = 0; i < m_limitFields->count(); ++i) {
        const QListWidgetItem *item = m_limitFields->item(i);
        const int f = item->data(Qt::UserRole).toInt();
        const bool on = item->checkState() == Qt::Checked;
        if (f < 0)
            m_current->Fields.Picture = on;
        else if (!on)
            m_current->Fields.Excluded.insert(f);
    }
}

void ScriptWin::editOption()
{
    QTreeWidgetItem *row = m_options->currentItem();
    if (!m_current || !row)
        return;
    // The option is found by the name shown in column 0.
    ScriptOption *o = m_current->Options.Find(row->text(0));
    if (!o)
        return;
    ListWin win(this);
    for (const ScriptValue &v : o->Values) {
        // Values are listed in the order of o->Values, so the chosen row index below is also an
        // index into Values.
        win.list()->addItem(QStringLiteral("%1 -> %2").arg(QString::number(v.Value), v.Description));
        if (v.Value == o->CurrentValue)
            win.list()->setCurrentRow(win.list()->count() - 1);
    }
    win.FitWidth();
    if (!win.Execute(FillMessage(m_messages->at(MsgOptionValue), {o->Name})))
        return;
    o->CurrentValue = o->Values.value(win.list()->currentRow()).Value;
    const QString name = o->Name;
    // fillPanels rebuilds the tree, so the edited option's row is found again by name to keep it
    // selected.
    fillPanels();
    const QList<QTreeWidgetItem *> again = m_options->findItems(name, Qt::MatchExactly);
    if (!again.isEmpty())
        m_options->setCurrentItem(again.front());
}

void ScriptWin::defaultOptions()
{
    if (!m_current)
        return;
    for (ScriptOption &o : m_current->Options)
        o.CurrentValue = o.DefaultValue;
    fillPanels();
}

// ---- pages and commands

void ScriptWin::ShowPage(int page)
{
    m_pages->setCurrentIndex(page);
    // Tool bars are found by object name. Page 0 is the script list and page 1 is the editor.
    const auto find = [this](const char *n) { return m_frame->findChild<QToolBar *>(QLatin1String(n)); };
    find("tbScripts")->setVisible(page == 0);
    find("tbEditor")->setVisible(page == 1);
    if (page == 1)
        m_editor->setFocus();
    else
        m_list->setFocus();
}

void ScriptWin::updateCommands()
{
    const RunState st = runState();
    const auto enable = [this](const char *n, bool on) { action(QLatin1String(n))->setEnabled(on); };
    // Stop is on whenever a run exists. Run and Run to cursor are on when idle or paused, where
    // they resume. Step and Evaluate are on only while paused.
    enable("ActionDebugStop", st != RunState::Idle);
    enable("ActionDebugRun", st != RunState::Running && st != RunState::Step);
    enable("ActionDebugRunToCursor", st != RunState::Running && st != RunState::Step);
    enable("ActionDebugStep", st == RunState::Paused);
    enable("ActionDebugEval", st == RunState::Paused);
    const bool idle = st == RunState::Idle;
    for (const char *n : {"ActionFileNew", "ActionFileOpen", "ActionFileSave", "ActionFileSaveAs", "ActionFileProperties", "ActionOptionsEdit",
                          "ActionOptionsDefault"})
        enable(n, idle);
    m_recentMenu->setEnabled(idle);
    // File and option commands, the recent menu and the list and limit panels are off while a run
    // is active, so the script and its settings cannot change under it.
    m_list->setEnabled(idle);
    m_limitFields->setEnabled(idle);
    m_limitGames->setEnabled(idle);
}

// ---- running

void ScriptWin::run(int runToLine)
{
    const RunState st = runState();
    // While paused, Run resumes instead of starting again. It sets the new run-to line, switches
    // the state to Running and quits the pause loop, so onStatement returns.
    if (st == RunState::Paused) {
        m_runToLine = runToLine;
        m_runner->SetState(RunState::Running);
        if (m_pauseLoop)
            m_pauseLoop->quit();
        return;
    }
    // Nothing starts while a run is active or when no script is loaded.
    if (st != RunState::Idle || !m_current)
        return;
    storeFieldChoices();
    const int state = m_limitGames->State();
    // Without a catalog the run gets no games.
    std::vector<Game *> games = m_catalog ? m_catalog->CollectInState(state) : std::vector<Game *>();
    if (m_withoutPicture->isChecked())
        std::erase_if(games, [](const Game *g) { return !WithoutPicture(*g); });

    RunOptions options;
    options.ShowResults = m_showResults->isChecked();
    options.AllowClear = m_allowClear->isChecked();
    // Cleared per run, so the error count and the status line describe this run only.
    m_downloadErrors.clear();
    const auto &pic = settings().Options.GameInfo.PicImport;
    options.Pictures.Method = pic.ScriptingMethod;
    options.Pictures.Naming = pic.Naming;
    options.Pictures.CatalogPrefix = pic.CatalogPrefix;
    options.Unconfined = settings().Options.Scripting.Unconfined;
    options.TimeLimit = settings().Options.Scripting.TimeLimit;
    // The settings file and the script ini are passed as protected files for the run.
    options.ProtectedFiles = {settings().FilePath(), m_scripts->Ini().fileName()};

    m_runToLine = runToLine;
    m_editor->SetErrorLine(-1);
    // m_processing stays true until Run returns, and done checks it so the window cannot close
    // under a running script.
    m_processing = true;
    m_editor->setReadOnly(true);
    m_editor->SetRunView(true, -1);
    m_runStatus->clear();
    // The editor text is run, not the file on disk, so unsaved edits take effect.
    const QByteArray code = m_editor->text().toUtf8();
    // The runner's state turns Running inside Run; the commands follow from the first statement.
    QTimer::singleShot(0, this, [this] { updateCommands(); });
    // Blocks until the script ends. Meanwhile the runner calls back into this window for dialogs,
    // progress and pauses.
    m_lastRun = m_runner->Run(*m_current, code, games, m_catalogFile, options);

    m_processing = false;
    m_editor->setReadOnly(false);
    m_editor->SetRunView(false, -1);
    m_runToLine = -1;
    if (m_progress)
        m_progress->Finish();
    updateCommands();
    // Undo on a game goes back to the game as it was before the first run of this window.
    for (const GameReport &g : std::as_const(m_lastRun.Games))
        if (g.Target && g.Before && !m_gamesBefore.count(g.Target))
            m_gamesBefore.emplace(g.Target, g.Before);
    const int changedGames = m_lastRun.changedGames();
    if (changedGames > 0)
        m_changed = true;
    // The games-changed summary appears only when the run reached its loop over the games.
    m_runSummary = m_lastRun.ReachedLoop ? FillMessage(m_messages->at(MsgGamesChanged), {QString::number(changedGames)}) : QString();
    // With several download errors the summary counts the extra ones and names the last. For
    // example, 4 errors give "3 more errors, the last one: …".
    if (m_downloadErrors.size() > 1)
        m_runSummary += (m_runSummary.isEmpty() ? QString() : QStringLiteral("; "))
                        + FillMessage(m_messages->at(MsgMoreErrors), {QString::number(m_downloadErrors.size() - 1), m_downloadErrors.last()});
    m_runStatus->setText(m_runSummary);
    m_runStatus->setToolTip(m_downloadErrors.size() > 1 ? m_downloadErrors.join(u'\n') : QString());
    fillPanels();

    if (m_lastRun.ScriptError) {
        ShowPage(1);
        // ErrorLine counts from 1 and the editor counts from 0. For the MAIN module the error
        // position gives the line and column instead.
        int line = m_lastRun.ErrorLine - 1;
        if (m_lastRun.ErrorModule == QLatin1String("MAIN")) {
            int index = 0;
            m_editor->lineIndexFromPosition(m_lastRun.ErrorPos, &line, &index);
            m_editor->setCursorPosition(line, index);
        }
        m_editor->ensureLineVisible(line);
        m_editor->SetErrorLine(line);
        m_editor->setFocus();
        // A compile error names its column too; the caret is already there.
        QStringList values{m_lastRun.ErrorModule, m_lastRun.ErrorText, QString::number(line + 1)};
        if (m_lastRun.ErrorColumn > 0)
            values << QString::number(m_lastRun.ErrorColumn);
        // The message with a column is used only when the runner reported one.
        MessageBox(FillMessage(m_messages->at(m_lastRun.ErrorColumn > 0 ? MsgScriptErrorAt : MsgScriptError), values), MsgError, {BtnOk});
    } else if (!m_lastRun.FatalError.isEmpty()) {
        ShowError(m_lastRun.FatalError);
    } else if (games.empty()) {
        QString choice;
            // The radio button object names are indexed by the clamped game choice. Their captions
            // lose the " (count)" part and '&' before going into the message.
            const char *const names[] = {"rbtAll", "rbtSelected", "rbtChecked", "rbtVisible"};
        if (const auto *radio = m_limitGames->findChild<QRadioButton *>(QLatin1String(names[std::clamp(state, 0, 3)])))
            choice = radio->text().section(QStringLiteral(" ("), 0, 0).remove(u'&');
        if (m_withoutPicture->isChecked())
            choice += QStringLiteral(", ") + m_withoutPicture->text().section(QStringLiteral(" ("), 0, 0).remove(u'&');
        MessageBox(FillMessage(m_messages->at(MsgNoGame), {m_limitGames->title().remove(u'&'), choice}), MsgWarning, {BtnOk});
    }
    // The window closes after a run that done interrupted, or after a complete run that was not
    // aborted while "Close this window at end" is checked. The timer lets run return first.
    if (m_closeAfterRun || (m_lastRun.ReachedLoop && !m_lastRun.Aborted && m_closeThis->isChecked()))
        QTimer::singleShot(0, this, [this] { done(QDialog::Accepted); });
    m_closeAfterRun = false;
}

void ScriptWin::stop()
{
    // Stopping also closes the script's open forms and quits a pause loop, so a paused onStatement
    // can unwind and Run can return.
    m_runner->Stop();
    m_forms->CloseAll();
    if (m_pauseLoop)
        m_pauseLoop->quit();
    updateCommands();
}

void ScriptWin::step()
{
    if (runState() != RunState::Paused)
        return;
    // In Step state onStatement pauses again at the next statement it is called for.
    m_runner->SetState(RunState::Step);
    if (m_pauseLoop)
        m_pauseLoop->quit();
}

void ScriptWin::onStatement(int pos)
{
    int line = 0, index = 0;
    // The runner reports a position in the text; the editor turns it into a 0-based line.
    m_editor->lineIndexFromPosition(pos, &line, &index);
    m_currentLine = line;
    const RunState st = runState();
    // Execution continues unless this is the run-to line, the state is Step, or the line has a
    // breakpoint.
    if (line != m_runToLine && st != RunState::Step && !m_editor->HasBreakpoint(line))
        return;
    // The run-to target fires once; after that only breakpoints and stepping pause.
    if (line == m_runToLine)
        m_runToLine = -1;
    m_runner->SetState(RunState::Paused);
    if (m_pages->currentIndex() != 1)
        ShowPage(1);
    m_editor->SetRunView(true, line);
    m_editor->setCursorPosition(line, 0);
    m_editor->ensureLineVisible(line);
    refreshWatches();
    updateCommands();
    // A nested event loop keeps the window responsive while the script's call stack waits here.
    // The loop runs again while the state is still Paused, so a quit that did not change the state
    // does not resume the script.
    QEventLoop loop;
    m_pauseLoop = &loop;
    emit paused(line);
    while (runState() == RunState::Paused)
        loop.exec();
    m_pauseLoop = nullptr;
    m_editor->SetRunView(true, -1);
    updateCommands();
}

QString ScriptWin::ValueText(const QString &name) const
{
    pascal::VariableInfo v;
    // "?" stands for an empty name, an unknown variable or a type not handled below.
    if (name.isEmpty() || !m_runner->LookupVariable(name, v))
        return QStringLiteral("?");
    switch (v.type) {
    case pascal::VarType::Integer:
        return QString::number(v.intValue);
    case pascal::VarType::String:
        // Strings are quoted Pascal-style, with inner quotes doubled: it's becomes 'it''s'.
        return QStringLiteral("'") + QString::fromStdString(v.text).replace(u'\'', QStringLiteral("''")) + QStringLiteral("'");
    case pascal::VarType::Real:
        // %g gives the shortest form: 0.5 becomes "0.5" and 1e20 becomes "1e+20".
        return QString::asprintf("%g", v.realValue);
    case pascal::VarType::Boolean:
        return v.boolValue ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return QStringLiteral("?");
    }
}

void ScriptWin::AddWatch(const QString &name)
{
    if (name.isEmpty())
        return;
    // Adding a name that is already watched replaces its value and does not create a second row.
    m_watches.insert(name, ValueText(name));
    refreshWatches();
}

void ScriptWin::refreshWatches()
{
    // The current row is remembered by watch name, because the list is rebuilt below.
    const QString current = m_watchList->currentItem() ? m_watchList->currentItem()->data(Qt::UserRole).toString() : QString();
    m_watchList->clear();
    for (auto it = m_watches.begin(); it != m_watches.end(); ++it) {
        // Every watch is looked up again, so the list shows values at the current pause.
        it.value() = ValueText(it.key());
        auto *item = new QListWidgetItem(it.key() + QStringLiteral(" = ") + it.value(), m_watchList);
        item->setData(Qt::UserRole, it.key());
        if (it.key() == current)
            m_watchList->setCurrentItem(item);
    }
    // The panel shows exactly when at least one watch exists.
    m_watchDock->setVisible(!m_watches.isEmpty());
}

QString ScriptWin::variableAtCaret() const
{
    // A selection on one line is what the user points at; otherwise the word under the caret.
    const QString selected = m_editor->selectedText().trimmed();
    // A selection that spans lines falls back to the word at the caret.
    if (!selected.isEmpty() && !selected.contains(u'\n') && !selected.contains(u'\r'))
        return selected;
    return m_editor->WordAtCaret();
}

void ScriptWin::evaluate()
{
    if (runState() != RunState::Paused)
        return;
    QString name = variableAtCaret();
    // The prompt's caption is the action's text without '&' or "...".
    if (name.isEmpty() && !Input(QString(action(QStringLiteral("ActionDebugEval"))->text()).remove(u'&').remove(QStringLiteral("...")),
                                 m_messages->at(MsgVariable), name))
        return;
    name = name.trimmed();
    // The variable's name becomes the message box caption.
    if (!name.isEmpty())
        MessageBox(ValueText(name), name, {BtnOk});
}

// ---- editor files

bool ScriptWin::loadFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened is reported, and the FileManager is told it failed.
    if (!f.open(QIODevice::ReadOnly)) {
        ShowError(FillMessage(m_messages->at(MsgOpenError), {path, f.errorString()}));
        return false;
    }
    const QByteArray bytes = f.readAll();
    // A header is dropped only when it is closed; otherwise the whole file is code.
    const QByteArray code = bytes.startsWith("(*") && bytes.contains("*)") ? ScriptInfo::CodeOf(bytes) : bytes;
    m_editor->setText(decodeScript(code));
    // Freshly loaded text counts as unmodified.
    m_editor->setModified(false);
    addRecent(path);
    return true;
}

bool ScriptWin::writeFile(const QString &path)
{
    // Writing needs a current script, because its header is written ahead of the code.
    if (!m_current)
        return false;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file as it was.
    QSaveFile f(path);
    QByteArray body = m_current->HeaderText();
    // Each editor line is written as UTF-8 followed by CRLF.
    for (const QString &line : m_editor->TrimmedLines())
        body += line.toUtf8() + "\r\n";
    if (!f.open(QIODevice::WriteOnly) || f.write(body) != body.size() || !f.commit()) {
        ShowError(FillMessage(m_messages->at(MsgSaveError), {path, f.errorString()}));
        return false;
    }
    m_editor->setModified(false);
    if (m_current == m_unsaved)
        m_unsaved = nullptr; // the next New starts another script
    // The script's header information is cached under its absolute path.
    m_current->SaveToCache(QFileInfo(path).absoluteFilePath());
    settings().Folders[FolderScripts].SetLastUsed(QFileInfo(path).absolutePath());
    // Refilled so a script saved for the first time, which now has a file name, appears in the
    // list and is selected.
    FillScriptList();
    fillPanels();
    addRecent(path);
    return true;
}

bool ScriptWin::SaveScript()
{
    // A script that already has a name is saved in place. Otherwise Save as runs, and its name is
    // restored if nothing was written.
    if (!m_files->FileName.isEmpty())
        return m_files->Save();
    const QString old = m_files->FileName;
    if (m_files->SaveAs())
        return true;
    m_files->FileName = old;
    return false;
}

bool ScriptWin::OpenScriptFile(const QString &path)
{
    const QString old = m_files->FileName;
    // A failed or cancelled open leaves the old text in the editor, so the old name and modified
    // flag are put back.
    if (!m_files->Open(path)) {
        // The editor still holds the script that was there.
        m_files->FileName = old;
        m_files->SetModified(m_editor->isModified());
        updateStatus();
        return false;
    }
    // A file outside the scripts list gets its own entry, so it can become m_current.
    ScriptInfo *script = m_scripts->FindByPath(path);
    if (!script)
        script = m_scripts->AddFile(QFileInfo(path).absoluteFilePath());
    setCurrent(script);
    FillScriptList();
    return true;
}

void ScriptWin::newScript()
{
    // When New is declined, for example by cancelling the save prompt, the list is refilled to
    // reselect the script still loaded.
    if (!m_files->New()) {
        FillScriptList();
        return;
    }
    // A single placeholder entry is reused for every unsaved new script until one is saved.
    if (!m_unsaved)
        m_unsaved = m_scripts->AddFile(QString());
    setCurrent(m_unsaved);
    // Guarded by m_filling, because clearing the selection would otherwise call
    // onScriptRowChanged, which calls newScript again.
    m_filling = true;
    m_list->clearSelection();
    m_list->setCurrentItem(nullptr);
    m_filling = false;
}

void ScriptWin::onFileChanged(const QString &)
{
    m_editor->ClearBreakpoints();
    m_editor->SetErrorLine(-1);
    updateStatus();
}

void ScriptWin::updateStatus()
{
    m_statusFile->setText(m_files->FileName);
    m_statusModified->setText(m_files->modified() ? m_messages->at(MsgModified) : QString());
    int line = 0, index = 0;
    m_editor->getCursorPosition(&line, &index);
    m_statusCaret->setText(QStringLiteral("%1:%2").arg(index + 1).arg(line + 1));
}

void ScriptWin::addRecent(const QString &path)
{
    const QString full = QFileInfo(path).absoluteFilePath();
    // An existing entry moves to the front instead of appearing twice.
    m_recent.removeAll(full);
    m_recent.prepend(full);
    // The list keeps at least one entry, even when the setting is zero or negative.
    const int max = std::max(1, settings().Options.Files.RecentFiles);
    while (m_recent.size() > max)
        m_recent.removeLast();
    rebuildRecentMenu();
}

void ScriptWin::rebuildRecentMenu()
{
    m_recentMenu->clear();
    for (const QString &path : m_recent)
        m_recentMenu->addAction(QFileInfo(path).fileName(), this, [this, path] { OpenScriptFile(path); })->setToolTip(path);
}

void ScriptWin::find()
{
    QString text = m_editor->SearchPreset();
    // A cancelled or empty search keeps the previous search text.
    if (!Input(m_messages->at(MsgFind), m_messages->at(MsgFindPrompt), text) || text.isEmpty())
        return;
    m_searchText = text;
    findNext();
}

void ScriptWin::findNext()
{
    // With no previous search, Find next asks for a search text first.
    if (m_searchText.isEmpty()) {
        find();
        return;
    }
    if (!m_editor->FindNextText(m_searchText))
        MessageBox(FillMessage(m_messages->at(MsgNoMatch), {m_searchText}), MsgInformation, {BtnOk});
}

void ScriptWin::ShowProperties()
{
    // Properties can be edited only while idle.
    if (!m_current || runState() != RunState::Idle)
        return;
    ScriptPropertiesWin win(*m_current, m_scripts->Languages, this);
    if (win.exec() == QDialog::Accepted) {
        // Accepted changes edit the header, which only writeFile puts on disk, so the script is
        // marked modified.
        m_editor->setModified(true);
        m_files->SetModified(true);
    }
    fillPanels();
}

// ---- window

void ScriptWin::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first show counts, so hiding and showing the window again does not trigger an
    // autorun.
    if (!m_firstActivation)
        return;
    m_firstActivation = false;
    // In GetInfo mode with autorun on and a script file loaded, the script runs once the window
    // has appeared.
    if (m_mode == ScriptWindowMode::GetInfo && settings().Options.Scripting.Autorun && !m_files->FileName.isEmpty())
        QTimer::singleShot(0, this, [this] { run(-1); });
}

void ScriptWin::done(int result)
{
    if (runState() != RunState::Idle || m_processing) {
        // Closing stops the run first; the window closes when the run has unwound.
        m_closeAfterRun = true;
        stop();
        return;
    }
    Settings &s = settings();
    (m_mode == ScriptWindowMode::GetInfo ? s.Scripts.ScriptRemember1 : s.Scripts.ScriptRemember2) = m_files->FileName;
    // Cancelling the save prompt keeps the window open.
    if (!m_files->CheckSave())
        return;
    storePreferences();
    // Settings are stored and the script list is flushed only on an actual close.
    m_scripts->Flush();
    QDialog::done(result);
}

// ---- what a script asks

void ScriptWin::showMessage(MessageKind kind, const QString &text)
{
    switch (kind) {
    case MessageKind::Error:
        MessageBox(text, MsgError, {BtnOk});
        break;
    case MessageKind::Information:
        MessageBox(text, MsgInformation, {BtnOk});
        break;
    case MessageKind::Warning:
        MessageBox(text, MsgWarning, {BtnOk});
        break;
    default:
        // Any other kind of message uses the window title as its caption.
        MessageBox(text, windowTitle(), {BtnOk});
        break;
    }
}

bool ScriptWin::askOkCancel(const QString &text)
{
    // MessageBox returns the 1-based index of the pressed button, so 1 means the first button,
    // here OK.
    return MessageBox(text, MsgWarning, {BtnOk, BtnCancel}) == 1;
}

bool ScriptWin::askYesNo(const QString &text)
{
    return MessageBox(text, MsgConfirmation, {BtnYes, BtnNo}) == 1;
}

bool ScriptWin::askAbortBatch(const QString &)
{
    // The script's own text is ignored; the window's own question is asked.
    return MessageBox(m_messages->at(MsgAbortBatch), MsgConfirmation, {BtnYes, BtnNo}) == 1;
}

bool ScriptWin::input(const QString &caption, const QString &prompt, QString &value)
{
    return Input(caption, prompt, value);
}

bool ScriptWin::acceptLicense(const QString &scriptTitle, const QString &license)
{
    return MessageBox(license, scriptTitle, {MessageButtonSpec(m_messages->at(MsgAgree)), BtnCancel}) == 1;
}

bool ScriptWin::pickTree(const PickTree &tree, QString &address)
{
    return m_pickTree->Execute(tree, address);
}

bool ScriptWin::pickList(const QString &welcome, const QStringList &texts, QString &selected)
{
    return m_pickList->Execute(welcome, texts, selected);
}

bool ScriptWin::confirmUnreviewed(int count)
{
    // Changes that nobody reviews reach the catalog at once.
    return MessageBox(FillMessage(m_messages->at(MsgConfirmRun), {QString::number(count)}), MsgConfirmation, {BtnYes, BtnNo}) == 1;
}

ReviewReply ScriptWin::review(const ReviewRequest &request)
{
    return m_results->Execute(request);
}

void ScriptWin::gameStarted(int index, int count, const Game &game)
{
    // The runner's index counts from 0; the status line counts from 1.
    m_runStatus->setText(
        FillMessage(m_messages->at(MsgGameOf), {QString::number(index + 1), QString::number(count), game.GetFieldValue(FormattedTitle, false)}));
    updateCommands();
}

void ScriptWin::downloadStarted(const QString &caption, bool cancellable)
{
    // The progress window is created once, translated, and reused for every download.
    if (!m_progress) {
        m_progress = new ProgressWin(this);
        TranslateForm(m_progress);
    }
    m_progress->SetMaximum(0);
    m_progress->SetStatus(caption);
    // Text requests can be cancelled; the window stays usable so Stop still works.
    m_progress->SetCancel(cancellable ? std::function<void()>([this] { m_downloader.cancel(); }) : std::function<void()>());
    m_progress->Start(nullptr);
}

void ScriptWin::downloadProgress(const QString &status, qint64 bytes)
{
    // The byte count is shown in whole KB. For example, 2560 bytes give "status (2 KB)", and zero
    // bytes show the status alone.
    if (m_progress)
        m_progress->SetDetail(bytes > 0 ? QStringLiteral("%1 (%2 KB)").arg(status, QString::number(bytes / 1024)) : status);
}

void ScriptWin::downloadFinished()
{
    if (m_progress)
        m_progress->Finish();
}

void ScriptWin::downloadError(const QString &message)
{
    downloadFinished();
    // Offline, every game fails the same way: the first error is shown, the others are counted
    // in the status line.
    m_downloadErrors << message;
    // Outside a run every error gets its own message box. During a run only the first one does;
    // later ones update the status line.
    if (m_downloadErrors.size() == 1 || !m_processing)
        MessageBox(message, MsgError, {BtnOk});
    else
        m_runStatus->setText(FillMessage(m_messages->at(MsgMoreErrors), {QString::number(m_downloadErrors.size() - 1), message}));
}

} // namespace vgc
