#pragma once

#include "browse/listrows.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class QComboBox;
class QDockWidget;
class QFileSystemWatcher;
class QFrame;
class QItemSelection;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QTimer;
class QToolBar;
class QToolButton;
class QUndoView;

namespace vgc {

class CatalogDocument;
class FileManager;
class GameList;
class GameListModel;
class GameListView;
class MessageList;
class SplashWin;
class StepRecorder;
class UndoHistory;

// What the game form and the picture panel do for the main window. The form's window code sets
// these; each may stay empty.
struct GameFormHooks
{
    std::function<void()> commit;               // store the form into the game it shows
    std::function<void(Game *game)> show;       // show a game (null: clear the form)
    std::function<void()> showDefaults;         // show the default game values
    std::function<void(bool enabled)> enable;   // every control on or off
    std::function<void()> applyPreferences;     // custom fields, lists, rating decimals
    std::function<void()> translate;
    std::function<void(bool hasSelection)> clearPicture; // n != 1: clear the picture panel
};

// The main window: menus and tool bars, the game list on the left, the game form on the right,
// the picture panel dock, the status bar; the File and view commands; start and shutdown.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // The start catalog: AutoLoad when enabled and named, replaced by the first argument when it
    // is not empty and not a switch; empty for a new catalog.
    static QString StartCatalog(const QStringList &args, bool autoLoadEnabled, const QString &autoLoadFile);

    // The show handler's work: tool bars, preferences, language, then the start catalog.
    // `args` are the command-line arguments without the program.
    void Start(const QStringList &args, SplashWin *splash = nullptr);

    FileManager *fileManager() const { return m_files; }
    GameList *catalog() const { return m_catalog.get(); }
    GameListModel *listModel() const { return m_model; }
    GameListView *listView() const { return m_list; }
    QAction *action(const QString &name) const { return m_actions.value(name); }
    MessageList *messages() const { return m_messages; }

    // Places for the game form and the picture panel.
    QSplitter *gameSplitter() const { return m_splitter; }  // SplitterGameInfos: list | game panel
    QFrame *gamePanel() const { return m_gamePanel; }       // PanelGameInfos
    void setGameForm(QWidget *form);                         // fills PanelGameInfos
    QDockWidget *pictureDock() const { return m_pictureDock; }
    void setPicturePanel(QWidget *panel);                    // into the picture dock
    GameFormHooks &formHooks() { return m_form; }
    QMenu *gameMenu() const { return m_gameMenu; }

    // The game list (the rows are rebuilt from the catalog and the view state).
    void RefreshList(bool keepSelection);
    void MarkListState();
    void RestoreSelection();
    void ShowCounts(int visible);
    void UpdateCommandStates(int selectedRows);
    Game *currentGame() const { return m_currentGame; }
    int selectedRowCount() const;
    std::vector<int> selectedRowIds() const; // ids of the selected rows, each once
    const ListQuery &viewState() const { return m_query; }
    void SetGroupField(int field);
    void SetGridMode(bool on);
    void SortBy(int section, bool descending);
    void FindNext();
    // Selects the first game in display order (its group opened) and shows it.
    void SelectFirstGame();
    // Next or previous game at the same level as the focused row (the form follows).
    void MoveToSibling(bool next);
    void ShowFindBar(bool show);
    void SetFilter(bool on);
    void SetFindValue(const QString &value);
    void SetFindField(int field);

    // Preferences and language applied to the running window.
    void ApplyPreferences();
    void ApplyLanguage();
    // The Options command: the preferences dialog on `page`, then options and language applied.
    void ShowOptionsWindow(int page);
    // Puts the window and list state into the preferences (the close sequence before writing).
    void StoreState();

    // Modified catalog after a change made elsewhere.
    void setModified(bool modified = true);
    // Runs a change to the catalog and keeps it as one step of the undo history (see
    // UndoHistory::record); the caption is shown as "Undo <caption>".
    void recordStep(const QString &caption, const std::function<void(StepRecorder &)> &change, bool wholeList = true,
                    int joinKey = -1);
    static constexpr int MsgStepImport = 62; // the message naming an import in the undo history
    UndoHistory *undoHistory() const { return m_undo; }
    QDockWidget *undoDock() const { return m_undoDock; }
    // The process ends once this window has closed: the catalog is then left to the system
    // instead of being freed game by game.
    void setEndsProcess(bool on) { m_endsProcess = on; }
    QStringList recentFiles() const { return m_mru; }
    void AddRecentFile(const QString &path);
    QString windowCaption() const;

signals:
    // The focused game changed (null when no single game row is selected, or in grid mode).
    void currentGameChanged(vgc::Game *game);
    // New, open and failed open replace the catalog.
    void catalogReplaced(vgc::GameList *catalog);
    void commandStatesUpdated(int selectedRows);
    // A dropped file that is not a catalog (pictures are handled by the picture panel).
    void fileDropped(const QString &path);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // Whether the rows were built for the present query but for a find value it may narrow.
    bool listNarrowable() const;
    // Shows the list for the find value typed, keeping the caret where it was.
    void showFindValue();
    // The rows `ids` (in display order) as a selection of runs of neighbouring rows.
    QItemSelection rowRuns(const std::vector<int> &ids) const;
    void selectRuns(const std::vector<int> &ids); // selects exactly those rows
    bool isWindowShortcut(const QKeyEvent *event) const;
    bool isUndoKey(const QKeyEvent *event) const;
    static bool editsText(const QObject *widget);
    void createActions();
    void createMenus();
    void createToolBars();
    void createCentre();
    void createStatusBar();
    void connectFileManager();
    QAction *makeAction(const QString &name, const QString &caption, const QKeySequence &key, const QString &hint,
                        const QString &icon, int iconIndex);
    void rebuildGroupMenu();
    void rebuildFindFields();
    void rebuildRecentMenu();
    void rebuildSearchMenu();
    void applyIcons();
    void applyTheme(bool officeXP);
    void applyBorders(bool soft);
    void restoreLayout();
    void applyFieldNames();
    void storeToolbars();
    void restoreToolbars();
    void syncSaveDialog();
    void updateTitle();
    void onSelectionSettled();
    void undoStep(bool redo);
    void onStepApplied(const std::vector<GamePtr> &games);
    void updateUndoCaptions();
    void onCheckToggle(bool checked);
    void selectByCheck(bool checked);
    void selectWholeGroup();
    void onNew(bool &success);
    void onOpen(const QString &name, bool &success);
    void onSave(const QString &name, bool &success);
    void watchCatalogFile(const QString &name = QString());
    void onCatalogFileChanged(const QString &path);
    void reloadCatalog();
    ListOptions listOptions() const;
    ListTexts listTexts() const;

    FileManager *m_files;
    std::unique_ptr<GameList> m_catalog;
    GameListModel *m_model;
    GameListView *m_list = nullptr;
    MessageList *m_messages;
    MessageList *m_fields; // display names of the fields, for language files
    MessageList *m_columns; // captions of the number and title columns
    QHash<QString, QAction *> m_actions;
    QHash<QAction *, int> m_iconIndex; // position of each action's icon in an icon strip
    GameFormHooks m_form;

    QSplitter *m_splitter = nullptr;
    QWidget *m_panelLeft = nullptr;
    QFrame *m_gamePanel = nullptr;
    QDockWidget *m_pictureDock = nullptr;
    QDockWidget *m_undoDock = nullptr;
    QUndoView *m_undoView = nullptr;
    UndoHistory *m_undo = nullptr;
    QToolBar *m_menuBar = nullptr;
    QToolBar *m_mainBar = nullptr;
    QToolBar *m_findBar = nullptr;
    QComboBox *m_findField = nullptr;
    QLineEdit *m_findValue = nullptr;
    QMenu *m_fileMenu = nullptr;
    QMenu *m_gameMenu = nullptr;
    QMenu *m_toolsMenu = nullptr;
    QMenu *m_helpMenu = nullptr;
    QMenu *m_groupMenu = nullptr;
    QMenu *m_pictureMenu = nullptr;
    QMenu *m_getMenu = nullptr;
    QMenu *m_searchMenu = nullptr;
    QMenu *m_recentMenu = nullptr;
    QMenu *m_listPopup = nullptr;
    QActionGroup *m_groupActions = nullptr;
    QList<QAction *> m_recentActions;
    QAction *m_recentSeparator = nullptr;
    QLabel *m_statusHint = nullptr;
    QLabel *m_statusModified = nullptr;
    QLabel *m_statusCounts = nullptr;

    ListQuery m_query;
    Game *m_currentGame = nullptr;
    std::vector<std::weak_ptr<Game>> m_selectedBeforeFilter;
    QStringList m_mru;
    int m_listWidthBeforeGrid = 0;
    int m_pictureDockWidth = 220;
    QString m_appliedLanguage;
    QString m_linkFolder; // the folder the catalog's relative picture links are made against
    std::unique_ptr<CatalogDocument> m_document;
    QFileSystemWatcher *m_watcher = nullptr;
    bool m_askingAboutDisk = false;
    bool m_saving = false;
    bool m_diskVersionKept = false; // the user kept ours over a changed file: the next save keeps theirs as .bak
    bool m_savingDamagedAs = false;
    bool m_started = false;
    bool m_closing = false;
    bool m_endsProcess = false;
    bool m_typing = false;    // the refresh under way follows a change of the find value alone
    bool m_narrowable = false; // the list was last built filtered, with no change since
    QTimer *m_narrowing = nullptr; // tests a narrowed find value in parts over a large list
};

} // namespace vgc
