#pragma once

// A run of one script over a list of games, without any window: compile once, then for each
// game a working copy, the script's main block, the review and the application of the values.
// The program's scripting window and velmaris-cli both drive it.

#include "scripting/pathguard.h"
#include "scripting/productrequest.h"
#include "scripting/scriptresults.h"
#include "scripting/scriptui.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QEventLoop;
class QObject;

namespace vgc {

namespace pascal {
class Interpreter;
struct VariableInfo;
struct TextPlace;
struct RoutineInfo;
class Value;
enum class FileAccess;
enum class FileVerdict;
}

class Downloader;
class FormHost;
class ScriptInfo;
class SecretStore;

enum class RunState { Idle = 0, Running = 1, Step = 2, Paused = 3 };

struct RunOptions
{
    bool ShowResults = false; // review each game with the user
    bool AllowClear = false;  // empty values may clear fields
    bool DryRun = false;      // change nothing: neither games nor files
    PictureStoreOptions Pictures;
    // File routines reach any folder, not only the scripts, picture and temporary folders
    // (a preference for users who need it); the protected files stay out of reach.
    bool Unconfined = false;
    // Never reachable by the script, on top of the catalog and its backup: the preferences
    // file and the script cache.
    QStringList ProtectedFiles;
    int TimeLimit = 300; // seconds of one game's run; 0: none
};

struct FieldChange
{
    int Field = -1;
    QString Old, New;
};

// What the review let through for one game.
struct GameReport
{
    qint32 Number = 0;
    QString Title;
    QList<FieldChange> Changes;
    bool Picture = false;
    // Where the changes went and a copy of the game from before them, so that they can be
    // undone; both empty in a dry run and when nothing changed.
    Game *Target = nullptr;
    std::shared_ptr<const Game> Before;

    bool changed() const { return Picture || !Changes.isEmpty(); }
};

struct RunResult
{
    bool ReachedLoop = false; // the window reports a change from here on
    int Processed = 0;
    bool Stopped = false; // Stop or Ctrl+C: the caller does not write the catalog
    bool Aborted = false; // the review answered Abort, or Stop
    bool ScriptError = false;
    bool TimedOut = false; // a game ran past the time limit: a script error
    QString ErrorModule, ErrorText;
    int ErrorLine = 0, ErrorPos = 0;
    int ErrorColumn = 0; // compile errors only
    QString FatalError; // a picture file that could not be written ends the run
    QList<GameReport> Games;

    bool ok() const { return !ScriptError && FatalError.isEmpty(); }
    // Games whose fields or picture the run changed.
    int changedGames() const;
    // "Script error in "MODULE": TEXT at line N" (", column C" after a compile error)
    QString errorMessage() const;
};

// The script API as Pascal declarations, as the runner registers it: routines (sorted),
// constants and classes with their members, one declaration (a class: several lines) each.
struct ScriptApiReference
{
    QStringList Routines, Constants, Classes;
};

class ScriptRunner
{
public:
    ScriptRunner(ScriptUi &ui, Downloader &downloader);
    ~ScriptRunner();

    void setProductKeys(const ProductKeys &keys) { m_keys = keys; }
    // Where GetSecret and SetSecret keep a script's keys and tokens (the keyring); without one
    // they last for the run.
    void setSecretStore(SecretStore *store) { m_secrets = store; }
    // Folder of units (NAME.pas) and the value of dirScripts.
    void setScriptsFolder(const QString &folder) { m_scriptsFolder = folder; }

    // Compiles `code` and runs it over `games` in order. The script's cache section is written
    // before and after (the caller flushes the list).
    RunResult Run(ScriptInfo &script, const QByteArray &code, const std::vector<Game *> &games, const QString &catalogFileName,
                  const RunOptions &options);
    // Ends the run at the script's next statement; a pause or a download in progress ends too.
    void Stop();
    // The rule the file routines of the current run follow.
    const PathGuard &Guard() const { return m_guard; }
    RunState State() const { return m_state; }
    bool MoreGamesLeft() const { return m_state != RunState::Idle && m_processed < m_count; }

    // The debugger's chance to pause before a statement of the main script (`pos` is the
    // character offset in its text); it may wait in an event loop and change the state.
    void setDebugHook(std::function<void(int pos)> hook) { m_debugHook = std::move(hook); }
    // The windows behind the form classes; without one a script that creates a form fails.
    void setFormHost(FormHost *host) { m_formHost = host; }
    // Running, Step or Paused from the debugger; Idle goes through Stop().
    void SetState(RunState state)
    {
        if (m_state != RunState::Idle && state != RunState::Idle)
            m_state = state;
    }
    // The routines a script can call, the interpreter's and the program's (for tests that call
    // each one).
    std::vector<pascal::RoutineInfo> Routines();
    // A variable of the running script (at a pause), for watches and evaluation.
    bool LookupVariable(const QString &name, pascal::VariableInfo &out) const;

    ScriptApiReference ApiReference();

    ScriptResults &Results() { return m_results; }
    PickTree &Tree() { return m_tree; }
    const QStringList &PickListTexts() const { return m_pickList; }

private:
    int usesHook(pascal::Interpreter &in, const std::string &name);
    bool includeHook(const std::string &name, const std::string &from, std::string &text, std::string &resolved);
    void setHooks(pascal::Interpreter &in);
    int statementHook(pascal::Interpreter &in, int pos);
    // Time spent answering the script's questions or paused in the debugger is the user's, not
    // the game's: it does not count toward the time limit.
    class UserTime
    {
    public:
        explicit UserTime(ScriptRunner &runner);
        ~UserTime();
        UserTime(const UserTime &) = delete;
        UserTime &operator=(const UserTime &) = delete;

    private:
        ScriptRunner &m_runner;
        qint64 m_start;
    };
    void registerApi(pascal::Interpreter &in);
    bool guarded(const pascal::Value &v, PathGuard::Access access, QString &path) const;
    QString secretKey(const QString &name) const;
    void askBatch();
    pascal::TextPlace placeOf(const std::string &module, int pos) const;
    void setUpGuard(const QString &catalogFileName, const RunOptions &options, const QString &tempFolder);
    pascal::FileVerdict guardFile(pascal::FileAccess access, std::string &path, std::string &message) const;
    // Ends waits (a download, a Sleep) of the run in progress; for the watchdog.
    void endWaits();
    bool overTime() const;

    ScriptUi &m_ui;
    Downloader &m_downloader;
    ProductKeys m_keys;
    SecretStore *m_secrets = nullptr;
    QMap<QString, QString> m_runSecrets; // secrets set in a dry run or without a store
    QString m_scriptsFolder;
    ScriptInfo *m_script = nullptr;
    RunOptions m_options;
    ScriptResults m_results;
    PickTree m_tree;
    QStringList m_pickList;
    RunState m_state = RunState::Idle;
    int m_processed = 0;
    int m_count = 0;
    QEventLoop *m_sleep = nullptr;
    QElapsedTimer m_sinceEvents;
    qint64 m_timeLimitMs = 0;
    std::atomic<bool> m_timedOut{false};
    int m_runId = 0;
    std::atomic<int> m_waitingForUser{0};
    std::atomic<qint64> m_gameStarted{0}; // m_clock's milliseconds at the start of the game
    QElapsedTimer m_clock;
    PathGuard m_guard;
    QString m_tempFolder;
    std::unique_ptr<QObject> m_context; // receives the watchdog's calls on the run's thread
    std::map<std::string, std::string> m_sources; // module -> text, for line numbers
    std::set<std::string> m_includes;             // full paths of included texts
    std::function<void(int)> m_debugHook;
    pascal::Interpreter *m_current = nullptr;
    FormHost *m_formHost = nullptr;
};

} // namespace vgc
