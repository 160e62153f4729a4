#pragma once

// A run of one script over a list of games, without any window: compile once, then for each
// game a working copy, the script's main block, the review and the application of the values.
// The program's scripting window and velmaris-cli both drive it.

#include "scripting/productrequest.h"
#include "scripting/scriptresults.h"
#include "scripting/scriptui.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QEventLoop;

namespace vgc {

namespace pascal {
class Interpreter;
struct VariableInfo;
struct TextPlace;
}

class Downloader;
class FormHost;
class ScriptInfo;

enum class RunState { Idle = 0, Running = 1, Step = 2, Paused = 3 };

struct RunOptions
{
    bool ShowResults = false; // review each game with the user
    bool AllowClear = false;  // empty values may clear fields
    bool DryRun = false;      // change nothing: neither games nor files
    PictureStoreOptions Pictures;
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
    bool Stopped = false;
    bool Aborted = false; // the review answered Abort, or Stop
    bool ScriptError = false;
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
    // Folder of units (NAME.pas) and the value of dirScripts.
    void setScriptsFolder(const QString &folder) { m_scriptsFolder = folder; }

    // Compiles `code` and runs it over `games` in order. The script's cache section is written
    // before and after (the caller flushes the list).
    RunResult Run(ScriptInfo &script, const QByteArray &code, const std::vector<Game *> &games, const QString &catalogFileName,
                  const RunOptions &options);
    // Ends the run at the script's next statement; a pause or a download in progress ends too.
    void Stop();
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
    void registerApi(pascal::Interpreter &in);
    void askBatch();
    pascal::TextPlace placeOf(const std::string &module, int pos) const;

    ScriptUi &m_ui;
    Downloader &m_downloader;
    ProductKeys m_keys;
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
    std::map<std::string, std::string> m_sources; // module -> text, for line numbers
    std::set<std::string> m_includes;             // full paths of included texts
    std::function<void(int)> m_debugHook;
    pascal::Interpreter *m_current = nullptr;
    FormHost *m_formHost = nullptr;
};

} // namespace vgc
