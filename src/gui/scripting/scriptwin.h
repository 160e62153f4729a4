#pragma once

#include "scripting/downloader.h"
#include "scripting/scriptinfo.h"
#include "scripting/scriptrunner.h"
#include "scripting/scriptui.h"

#include <QDialog>
#include <QMap>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>

class QAction;
class QCheckBox;
class QEventLoop;
class QLabel;
class QListWidget;
class QMainWindow;
class QMenu;
class QStackedWidget;
class QStatusBar;
class QTabBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace vgc {

class FileManager;
class GameList;
class IncludegamFrame;
class MessageList;
class PickListWin;
class PickTreeWin;
class ProgressWin;
class ScriptEditor;
class ScriptForms;
class ScriptResultsWin;

enum class ScriptWindowMode { GetInfo = 0, Scripting = 1 };

// The scripting window: the installed scripts with their information, limits and options, the
// run over games with the review of each game, and the script editor with its debugger. It is
// the program's face of a script run: every question a script asks comes here.
class ScriptWin : public QDialog, public ScriptUi
{
    Q_OBJECT

public:
    // `scriptsFolder` and `iniFile` default to the program folder's.
    ScriptWin(GameList *catalog, const QString &catalogFileName, ScriptWindowMode mode, QWidget *parent = nullptr,
              const QString &scriptsFolder = QString(), const QString &iniFile = QString());
    ~ScriptWin() override;

    // Shows the window modally; true when a run reached the game loop (the catalog changed).
    bool Execute();
    bool changed() const { return m_changed; }
    // The games the window's runs changed, each with a copy from before the first change.
    const std::map<Game *, std::shared_ptr<const Game>> &gamesBefore() const { return m_gamesBefore; }
    // "Games changed: N" after a run, with the download errors that were not shown.
    QString runSummary() const { return m_runSummary; }

    QAction *action(const QString &name) const;
    ScriptEditor *editor() const { return m_editor; }
    ScriptInfo *CurrentScript() const { return m_current; }
    ScriptList &Scripts() { return *m_scripts; }
    ScriptRunner &Runner() { return *m_runner; }
    Downloader &downloader() { return m_downloader; }
    ScriptResultsWin *resultsWin() const { return m_results; }
    PickTreeWin *pickTreeWin() const { return m_pickTree; }
    FileManager *editorFiles() const { return m_files; }
    RunState runState() const { return m_runner->State(); }
    const RunResult &lastRun() const { return m_lastRun; }
    QMenu *languageMenu() const { return m_langMenu; }

    // Selects the listed row of the script (by file name), as a click does; false when not listed.
    bool SelectScript(const QString &fileName);
    // Loads a file into the editor and makes its script current (the editor's Open).
    bool OpenScriptFile(const QString &path);
    bool SaveScript();
    // Shows a page: 0 scripts, 1 editor.
    void ShowPage(int page);
    void SetListStyle(bool detailed);
    void FillScriptList();
    // The text of a variable for Evaluate and the watches ("?" when unknown).
    QString ValueText(const QString &name) const;
    void AddWatch(const QString &name);
    QMap<QString, QString> watches() const { return m_watches; }
    void ShowProperties();

    // ScriptUi
    void showMessage(MessageKind kind, const QString &text) override;
    bool askOkCancel(const QString &text) override;
    bool askYesNo(const QString &text) override;
    bool askAbortBatch(const QString &text) override;
    bool input(const QString &caption, const QString &prompt, QString &value) override;
    bool acceptLicense(const QString &scriptTitle, const QString &license) override;
    bool pickTree(const PickTree &tree, QString &address) override;
    bool pickList(const QString &welcome, const QStringList &texts, QString &selected) override;
    ReviewReply review(const ReviewRequest &request) override;
    bool confirmUnreviewed(int count) override;
    void gameStarted(int index, int count, const Game &game) override;
    void downloadStarted(const QString &caption, bool cancellable) override;
    void downloadProgress(const QString &status, qint64 bytes) override;
    void downloadFinished() override;
    void downloadError(const QString &message) override;

signals:
    // A pause of the debugger began (tests act on it).
    void paused(int line);

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void createActions();
    void createPages();
    void createDocks();
    void createToolBars();
    void loadPreferences();
    void storePreferences();
    void buildLanguageMenu();
    void updateCommands();

    void setCurrent(ScriptInfo *script);
    void fillPanels();
    void fillInfoTab();
    void onScriptRowChanged();
    void editOption();
    void defaultOptions();
    void storeFieldChoices();

    void run(int runToLine);
    void stop();
    void step();
    void onStatement(int pos);
    void refreshWatches();
    void evaluate();
    QString variableAtCaret() const;

    bool loadFile(const QString &path);
    bool writeFile(const QString &path);
    void newScript();
    void onFileChanged(const QString &fileName);
    void addRecent(const QString &path);
    void rebuildRecentMenu();
    void find();
    void findNext();
    void updateStatus();

    GameList *m_catalog;
    QString m_catalogFile;
    ScriptWindowMode m_mode;
    std::unique_ptr<ScriptList> m_scripts;
    ScriptInfo *m_current = nullptr;
    ScriptInfo *m_unsaved = nullptr;
    Downloader m_downloader;
    std::unique_ptr<ScriptRunner> m_runner;
    std::unique_ptr<ScriptForms> m_forms;
    RunResult m_lastRun;
    bool m_changed = false;
    std::map<Game *, std::shared_ptr<const Game>> m_gamesBefore;
    QString m_runSummary;
    QStringList m_downloadErrors;
    bool m_closeAfterRun = false;
    bool m_firstActivation = true;
    bool m_filling = false;
    bool m_processing = false;
    int m_runToLine = -1;
    int m_currentLine = -1;
    QEventLoop *m_pauseLoop = nullptr;
    QMap<QString, QString> m_watches;
    QString m_searchText;
    QStringList m_recent;
    QStringList m_infoLabels;

    MessageList *m_messages;
    QMainWindow *m_frame;
    QStackedWidget *m_pages;
    QTreeWidget *m_list;
    QTabBar *m_infoTabs;
    QLabel *m_info;
    IncludegamFrame *m_limitGames;
    QCheckBox *m_withoutPicture;
    QListWidget *m_limitFields;
    QTreeWidget *m_options;
    QCheckBox *m_showResults, *m_closeThis, *m_allowClear;
    void countWithoutPicture();
    QListWidget *m_watchList;
    QWidget *m_watchDock;
    ScriptEditor *m_editor;
    QStatusBar *m_editorStatus;
    QLabel *m_statusFile, *m_statusModified, *m_statusCaret;
    QLabel *m_runStatus;
    QMenu *m_langMenu;
    QMenu *m_recentMenu;
    QMenu *m_editMenu;
    QMenu *m_debugMenu;
    QMap<QString, QAction *> m_actions;
    FileManager *m_files;
    ScriptResultsWin *m_results;
    PickTreeWin *m_pickTree;
    PickListWin *m_pickList;
    QPointer<ProgressWin> m_progress;
};

} // namespace vgc
