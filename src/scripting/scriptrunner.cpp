/*
 * Runs one Pascal script over a list of games. For each game it compiles once, runs the script,
 * lets ScriptResults review the values, and applies them to the game or to a dry-run copy,
 * recording a report per game. Hooks installed on every interpreter, including unit interpreters,
 * resolve units and includes inside the scripts folder, pass file access through a PathGuard,
 * format dates in the user's locale, and check once per statement for Stop, a debugger and the
 * time limit. A watchdog thread enforces the per-game time limit even when no statements run. It
 * interrupts the interpreter and posts endWaits back to the runner's thread. UserTime blocks
 * remove time spent waiting on the user from that limit.
 */
#include "scripting/scriptrunner.h"

#include "catalog/bytetext.h"
#include "catalog/fields.h"
#include "catalog/localeutil.h"
#include "catalog/logging.h"
#include "pascal/includefile.h"
#include "pascal/interpreter.h"
#include "pascal/units.h"
#include "scripting/downloader.h"
#include "scripting/scriptforms.h"
#include "scripting/scriptinfo.h"
#include "settings/datafolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <QTime>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace vgc {

using pascal::Interpreter;

QString RunResult::errorMessage() const
{
    QString where = QString::number(ErrorLine);
    if (ErrorColumn > 0)
        where += QStringLiteral(", column ") + QString::number(ErrorColumn);
    // One arg() call: the message is data, a "%1" in it stays as it is.
    return QStringLiteral("Script error in \"%1\": %2 at line %3").arg(ErrorModule, ErrorText, where);
}

int RunResult::changedGames() const
{
    return int(std::count_if(Games.begin(), Games.end(), [](const GameReport &g) { return g.changed(); }));
}

// m_context only receives the watchdog's queued calls, so endWaits runs on the thread that owns
// the runner. The clock starts once, and every time kept by the runner is an offset into it.
ScriptRunner::ScriptRunner(ScriptUi &ui, Downloader &downloader) : m_ui(ui), m_downloader(downloader), m_context(std::make_unique<QObject>())
{
    m_clock.start();
}

ScriptRunner::~ScriptRunner() = default;

void ScriptRunner::Stop()
{
    // A second Stop, or a Stop outside a run, does nothing. Quitting the sleep loop and cancelling
    // the download lets a waiting script return, and statementHook then sees Idle and ends the
    // run.
    if (m_state == RunState::Idle)
        return;
    m_state = RunState::Idle;
    if (m_sleep)
        m_sleep->quit();
    m_downloader.cancel();
}

ScriptRunner::UserTime::UserTime(ScriptRunner &runner) : m_runner(runner), m_start(runner.m_clock.elapsed())
{
    // The counter nests, and while it is above zero overTime is always false.
    ++m_runner.m_waitingForUser;
}

ScriptRunner::UserTime::~UserTime()
{
    // The outermost wait covers the ones inside it (a question asked from a pick list).
    // The clock moves on before the watchdog may look again.
    if (m_runner.m_waitingForUser == 1)
        m_runner.m_gameStarted += m_runner.m_clock.elapsed() - m_start;
    --m_runner.m_waitingForUser;
}

void ScriptRunner::endWaits()
{
    // Wakes the same waits as Stop but keeps the state, so the statement hook or the run loop
    // decides how the run ends.
    if (m_sleep)
        m_sleep->quit();
    m_downloader.cancel();
}

bool ScriptRunner::overTime() const
{
    // A limit of zero means no limit. The watchdog thread also calls this, which is why the start
    // time is read with an atomic load.
    return m_timeLimitMs > 0 && m_waitingForUser == 0 && m_clock.elapsed() - m_gameStarted.load() > m_timeLimitMs;
}

void ScriptRunner::setUpGuard(const QString &catalogFileName, const RunOptions &options, const QString &tempFolder)
{
    // The run's scripts folder first (relative names start there), then the user's scripts and the
    // shipped ones, which an installed copy keeps apart.
    QStringList folders{m_scriptsFolder, tempFolder};
    folders << DataFolders(QStringLiteral("Scripts"));
    // Fetched pictures go beside the catalog when they are stored as files.
    if (options.Pictures.Method == 2 && !catalogFileName.isEmpty())
        folders << QFileInfo(catalogFileName).absolutePath();
    m_guard.setAllowedFolders(folders);
    QStringList protectedFiles = options.ProtectedFiles;
    if (!catalogFileName.isEmpty()) {
        const QFileInfo catalog(catalogFileName);
        // The catalog and its ".bak" sibling are protected. For catalog F/games.vgc that is
        // F/games.bak.
        protectedFiles << catalog.absoluteFilePath() << catalog.absolutePath() + u'/' + catalog.completeBaseName() + QLatin1String(".bak");
    }
    m_guard.setProtectedFiles(protectedFiles);
    m_guard.setUnconfined(options.Unconfined);
    m_guard.setDryRun(options.DryRun);
}

pascal::FileVerdict ScriptRunner::guardFile(pascal::FileAccess access, std::string &path, std::string &message) const
{
    QString p = QString::fromStdString(path), error;
    // The guard may rewrite the path, and the interpreter gets the rewritten one in the local file
    // encoding. Refuse carries the guard's message back to the script.
    const PathGuard::Verdict v = m_guard.check(access == pascal::FileAccess::Write ? PathGuard::Access::Write : PathGuard::Access::Read, p, error);
    if (v == PathGuard::Verdict::Refuse) {
        message = error.toStdString();
        return pascal::FileVerdict::Refuse;
    }
    path = QFile::encodeName(p).toStdString();
    return v == PathGuard::Verdict::Skip ? pascal::FileVerdict::Skip : pascal::FileVerdict::Allow;
}

void ScriptRunner::askBatch()
{
    const UserTime wait(*this);
    // Asks only when games remain. The answer is user time, so it does not count against the
    // game's limit.
    if (MoreGamesLeft() && m_ui.askAbortBatch(QStringLiteral("Do you want to abort script batch process?")))
        Stop();
}

pascal::TextPlace ScriptRunner::placeOf(const std::string &module, int pos) const
{
    const auto it = m_sources.find(module);
    if (it == m_sources.end())
        return {0, 0};
    return pascal::textPlace(it->second, pos);
}

// DateToStr and StrToDate in the user's short date format, as scripts expect.
static void useUserDates(Interpreter &in)
{
    in.setDateFormatter(
        [](double dateTime, int what) {
            const double day = std::floor(dateTime);
            // The fraction of the day becomes milliseconds. For example, 0.5 gives 12:00:00. The
            // modulo turns a fraction that rounds up to a whole day into 00:00:00 instead of an
            // invalid time.
            const QTime time = QTime(0, 0).addMSecs(int(std::llround((dateTime - day) * 86400000.0)) % 86400000);
            const QString date = userLocale().locale.toString(DateFromDays(int(day)), userLocale().shortDateFormat);
            const QString clock = time.toString(QStringLiteral("HH:mm:ss"));
            return (what == 0 ? date : what == 1 ? clock : date + u' ' + clock).toStdString();
        },
        [](std::string_view text, int what, double &out) {
            const QString t = QString::fromUtf8(text.data(), qsizetype(text.size())).trimmed();
            // A seconds part is optional. "9:05" fails the first format and parses as 9:05, which
            // is 545 of 1440 minutes, about 0.3785 of a day.
            auto timeOf = [](const QString &s, double &fraction) {
                QTime tm = QTime::fromString(s, QStringLiteral("H:mm:ss"));
                if (!tm.isValid())
                    tm = QTime::fromString(s, QStringLiteral("H:mm"));
                fraction = tm.msecsSinceStartOfDay() / 86400000.0;
                return tm.isValid();
            };
            auto dateOf = [](const QString &s, double &days) {
                int d = ParseUserDate(s);
                // A zero from the user-format parser means failure, and the fixed format is then
                // tried.
                if (d == 0)
                    d = ParseFixedDate(s);
                days = d;
                return d != 0;
            };
            double days = 0, fraction = 0;
            if (what == 1)
                return timeOf(t, out);
            const qsizetype blank = t.lastIndexOf(u' ');
            // Date and time are split at the last blank. When the text after the blank is no time,
            // the whole text is parsed as a date.
            if (what == 2 && blank > 0 && timeOf(t.mid(blank + 1), fraction)) {
                if (!dateOf(t.left(blank), days))
                    return false;
            } else if (!dateOf(t, days)) {
                return false;
            }
            out = days + fraction;
            return true;
        });
}

static std::string utf8Source(const QByteArray &bytes)
{
    // Older scripts are Windows-1252; script strings are UTF-8.
    const QByteArray text = IsValidUtf8(bytes) ? bytes : FromWindows1252(bytes).toUtf8();
    return std::string(text.constData(), size_t(text.size()));
}

std::vector<pascal::RoutineInfo> ScriptRunner::Routines()
{
    // An empty program is compiled with the same hooks as a run, so the listed routines match what
    // a script would see.
    Interpreter in;
    setHooks(in);
    in.setParseAllDeclarations(true);
    in.compile("begin end.");
    return in.routines();
}

bool ScriptRunner::LookupVariable(const QString &name, pascal::VariableInfo &out) const
{
    // Only gives a result during Run, which sets m_current and clears it at the end.
    return m_current && m_current->lookupVariable(name.toStdString(), out);
}

int ScriptRunner::statementHook(Interpreter &in, int pos)
{
    // The debugger stops only in the main script, not in units, and only while a run is active.
    if (m_debugHook && m_state != RunState::Idle && in.currentModuleName() == "MAIN") {
        // Time spent paused in the debugger is the user's, not the game's.
        const UserTime wait(*this);
        m_debugHook(pos);
    }
    // Keep the program live, so Stop can be pressed, without paying for it on every statement.
    if (m_sinceEvents.elapsed() >= 20) {
        QCoreApplication::processEvents();
        m_sinceEvents.restart();
    }
    if (overTime())
        m_timedOut = true;
    // Returning ErrExit ends the interpreter's run, which covers both Stop and the time limit.
    return m_state == RunState::Idle || m_timedOut ? int(pascal::ErrExit) : 0;
}

// Includes resolve against the folder of the text that names them, and never leave the scripts
// folder.
bool ScriptRunner::includeHook(const std::string &name, const std::string &from, std::string &text, std::string &resolved)
{
    const std::string root = QFile::encodeName(m_scriptsFolder).toStdString();
    std::string includerDir = root;
    // Only text that came from an include uses its own folder. The main script and units start at
    // the scripts folder root. For example, root/lib/a.inc naming "b.inc" looks in root/lib.
    if (m_includes.count(from)) {
        const size_t slash = from.rfind('/');
        if (slash != std::string::npos)
            includerDir = from.substr(0, slash);
    }
    std::string raw;
    if (!pascal::readIncludeFile(root, includerDir, name, false, raw, resolved))
        return false;
    QString full = QFile::decodeName(resolved.c_str()), refused;
    // A file that readIncludeFile found is still refused when the guard forbids reading it.
    if (m_guard.check(PathGuard::Access::Read, full, refused) == PathGuard::Verdict::Refuse)
        return false;
    text = utf8Source(QByteArray::fromStdString(raw));
    m_includes.insert(resolved);
    // Keyed by the resolved path, so an error inside the include can be placed by line.
    m_sources[resolved] = text;
    return true;
}

void ScriptRunner::setHooks(Interpreter &in)
{
    useUserDates(in);
    // Every interpreter, including each unit's child, gets the same hooks, so a unit is bound by
    // the same guard and limits.
    in.setUsesHook([this](Interpreter &self, const std::string &n) { return usesHook(self, n); });
    in.setIncludeHook([this](Interpreter &, const std::string &n, const std::string &from, std::string &text, std::string &resolved) {
        return includeHook(n, from, text, resolved);
    });
    in.setStatementHook([this](Interpreter &self, int pos) { return statementHook(self, pos); });
    in.setFileGuard([this](pascal::FileAccess access, std::string &path, std::string &message) { return guardFile(access, path, message); });
}

int ScriptRunner::usesHook(Interpreter &in, const std::string &name)
{
    // SYSTEM registers the built-in classes and the program's API into the interpreter that names
    // it.
    if (name == "SYSTEM") {
        pascal::registerStringListClasses(in);
        pascal::registerXmlClasses(in);
        pascal::registerJsonClasses(in);
        registerApi(in);
        registerFormClasses(in, m_formHost);
        return 0;
    }
    // A unit name is an identifier, but the file may be a link out of the scripts folder.
    const QString unit = QString::fromStdString(name);
    // "Utils" tries Utils.pas first, then utils.pas.
    QString path = m_scriptsFolder + u'/' + unit + QLatin1String(".pas");
    if (!QFileInfo::exists(path))
        path = m_scriptsFolder + u'/' + unit.toLower() + QLatin1String(".pas");
    QString refused;
    if (m_guard.check(PathGuard::Access::Read, path, refused) == PathGuard::Verdict::Refuse)
        return pascal::ErrUnitNotFound;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return pascal::ErrUnitNotFound;
    const std::string text = utf8Source(f.readAll());
    auto child = std::make_shared<Interpreter>();
    setHooks(*child);
    const std::string module = unit.toUpper().toStdString();
    m_sources[module] = text;
    // A compile error in the unit is copied to the parent with the unit's module name, so the
    // report points into the unit's text.
    if (!child->compile(text, module)) {
        const pascal::Error &e = child->error();
        in.setError(e.code, e.message, e.pos);
        in.setErrorModule(e.module);
        return pascal::ErrUnitNotFound;
    }
    return in.attachUnit(child) ? 0 : pascal::ErrCustom;
}

namespace {

QString titleOf(const Game &g)
{
    return g.GetFieldValue(FormattedTitle, false);
}

GameReport compare(const Game &before, const Game &after)
{
    GameReport r;
    r.Number = after.number();
    r.Title = titleOf(after);
    for (int f = 0; f < FieldCount; ++f) {
        if (f == FormattedTitle)
            continue;
        const QString a = before.GetFieldValue(f, false), b = after.GetFieldValue(f, false);
        if (a != b)
            r.Changes.append({f, a, b});
    }
    // Picture counts as changed when either the name or the bytes differ.
    r.Picture = before.pictureName() != after.pictureName() || before.pictureData() != after.pictureData();
    return r;
}

GameReport report(const Game &before, const Game &after, Game *target)
{
    GameReport r = compare(before, after);
    // Target and the copy of the earlier state are kept only for a real game that changed. A dry
    // run passes a null target.
    if (target && r.changed()) {
        r.Target = target;
        r.Before = std::make_shared<const Game>(before);
    }
    return r;
}

} // namespace

ScriptApiReference ScriptRunner::ApiReference()
{
    Interpreter in;
    setHooks(in);
    // Clears m_sources, which a run in progress uses to place errors.
    m_sources.clear();
    in.compile("begin end.");
    const Interpreter::HostDeclarations api = in.hostDeclarations();
    ScriptApiReference out;
    for (const std::string &r : api.routines)
        out.Routines << QString::fromStdString(r).trimmed();
    // Routines sort by their second word, so "function Foo(...)" sorts under Foo, ignoring case.
    static const QRegularExpression nameOf(QStringLiteral("^\\w+\\s+(\\w+)"));
    std::sort(out.Routines.begin(), out.Routines.end(), [](const QString &a, const QString &b) {
        return nameOf.match(a).captured(1).compare(nameOf.match(b).captured(1), Qt::CaseInsensitive) < 0;
    });
    for (const auto &c : api.constants) {
        const QString name = QString::fromStdString(c.name), type = QString::fromStdString(c.typeName);
        // Folder constants depend on where the program runs; only their type is fixed.
        out.Constants << (type.compare(QLatin1String("Integer"), Qt::CaseInsensitive) == 0
                              ? QStringLiteral("%1 = %2;").arg(name, QString::fromStdString(c.value))
                              : QStringLiteral("%1: %2;").arg(name, type));
    }
    for (const pascal::ClassDef *d : api.classes) {
        // Each class is rendered as Pascal: a constructor when one exists, its properties (marked
        // default or read-only), its methods and its events as properties, then "end;".
        QString text = QStringLiteral("%1 = class(%2)\n").arg(QString::fromStdString(d->name), QString::fromStdString(d->baseName));
        if (d->create)
            text += d->createTakesOwner ? QStringLiteral("  constructor Create(AOwner: TComponent);\n") : QStringLiteral("  constructor Create;\n");
        for (const auto &p : d->props)
            text += QStringLiteral("  %1;%2%3\n")
                        .arg(QString::fromStdString(p.decl).trimmed(), p.isDefault ? QStringLiteral(" default;") : QString(),
                             p.set || p.iset ? QString() : QStringLiteral(" { read-only }"));
        for (const auto &m : d->methods)
            text += QStringLiteral("  %1\n").arg(QString::fromStdString(m.decl).trimmed());
        for (const auto &e : d->events)
            text += QStringLiteral("  property %1: %2;\n").arg(QString::fromStdString(e.name), QString::fromStdString(e.typeName));
        out.Classes << text + QStringLiteral("end;");
    }
    return out;
}

RunResult ScriptRunner::Run(ScriptInfo &script, const QByteArray &code, const std::vector<Game *> &games, const QString &catalogFileName,
                            const RunOptions &options)
{
    RunResult result;
    m_script = &script;
    m_options = options;
    m_state = RunState::Running;
    m_processed = 0;
    m_count = int(games.size());
    m_sources.clear();
    m_runSecrets.clear();
    // Headers a script set (a key, a token) never reach another script's requests.
    m_downloader.clearRequestHeaders();
    // This guard also clears the headers at every exit from Run.
    const auto dropHeaders = qScopeGuard([this] { m_downloader.clearRequestHeaders(); });
    script.SaveToCache();
    // Units and includes of a shipped script are beside it, where it is installed.
    const QString scriptsFolder = m_scriptsFolder;
    // A script installed in one of the data Scripts folders finds its units and includes beside
    // itself. The guard restores the folder on return.
    if (!script.Path.isEmpty() && DataFolders(QStringLiteral("Scripts")).contains(QDir(script.Path).absolutePath() + u'/'))
        m_scriptsFolder = QDir(script.Path).absolutePath();
    const auto restoreFolder = qScopeGuard([this, scriptsFolder] { m_scriptsFolder = scriptsFolder; });

    // The script's own scratch folder, gone with the run.
    QTemporaryDir temp(QDir::tempPath() + QLatin1String("/velmaris-script-XXXXXX"));
    // When the temporary folder cannot be made, no scratch folder is allowed. QTemporaryDir
    // removes the folder when Run returns.
    m_tempFolder = temp.isValid() ? temp.path() : QString();
    setUpGuard(catalogFileName, options, m_tempFolder);
    // Seconds become milliseconds, so 30 gives 30000. A negative value counts as 0, which means no
    // limit.
    m_timeLimitMs = qint64(std::max(0, options.TimeLimit)) * 1000;
    m_timedOut = false;
    m_gameStarted = m_clock.elapsed();

    // Ends a game that runs past its time limit and wakes a download or a Sleep on Ctrl+C:
    // neither a loop without statements nor a server that trickles bytes keeps the run alive.
    std::mutex watchMutex;
    std::condition_variable watchWake;
    bool watchDone = false;
    std::atomic<bool> watchdogInterrupted{false};
    const int runId = ++m_runId;
    // Checks every 50 ms. woken makes it act only once per run. The queued call checks runId, so a
    // call left over from an earlier run does nothing. The thread uses locals by reference, so it
    // must be joined before Run returns.
    std::thread watchdog([&] {
        std::unique_lock lock(watchMutex);
        bool woken = false;
        while (!watchDone) {
            watchWake.wait_for(lock, std::chrono::milliseconds(50));
            if (watchDone || woken)
                continue;
            const bool late = overTime();
            // Only the time limit raises the interpreter's interrupt here. A Ctrl+C interrupt is
            // already raised, and only its waits are woken.
            if (late || pascal::runsInterrupted()) {
                woken = true;
                if (late) {
                    m_timedOut = true;
                    watchdogInterrupted = true;
                    pascal::interruptRuns();
                }
                QMetaObject::invokeMethod(
                    m_context.get(),
                    [this, runId] {
                        if (runId == m_runId && m_state != RunState::Idle)
                            endWaits();
                    },
                    Qt::QueuedConnection);
            }
        }
    });

    m_includes.clear();
    Interpreter in;
    setHooks(in);
    m_sinceEvents.start();
    m_current = &in;
    const std::string source = utf8Source(code);
    m_sources["MAIN"] = source;

    bool failed = !in.compile(source);
    qCInfo(lcScripts).noquote() << QStringLiteral("%1 %2; %3 games%4")
                                     .arg(script.FullPath(), failed ? QStringLiteral("does not compile") : QStringLiteral("compiled"),
                                          QString::number(games.size()), options.DryRun ? QStringLiteral(", dry run") : QString());
    // A real run over several games that the user will not review needs confirmation. Refusing
    // aborts before any game runs.
    if (!failed && !options.ShowResults && !options.DryRun && games.size() > 1 && !m_ui.confirmUnreviewed(int(games.size())))
        result.Aborted = true;
    else if (!failed && !games.empty()) {
        QSet<int> settable;
        for (int f = 0; f < FieldCount; ++f)
            if (!script.Fields.Excluded.contains(f))
                settable.insert(f);
        m_results.PrepareRun(settable, script.Fields.Picture, catalogFileName);
        m_results.AllowClear = options.AllowClear;
        result.ReachedLoop = true;
        // Once the review answers SaveAll, later games are not shown and use the remembered or
        // default choice.
        ResultsAnswer last = ResultsAnswer::Save;
        for (Game *game : games) {
            m_results.BeginGame(*game);
            m_ui.gameStarted(m_processed, m_count, *game);
            ++m_processed;
            // The time limit is counted from after the gameStarted callback.
            m_gameStarted = m_clock.elapsed();
            qCDebug(lcScripts).noquote() << QStringLiteral("game %1 %2").arg(QString::number(game->number()), game->GetFieldValue(FormattedTitle, false));
            const bool ran = in.run();
            in.releaseRunData();
            if (m_timedOut) {
                failed = result.TimedOut = true;
                break;
            }
            // An interrupt ends the loop as a failure through the check below, unless the state is
            // already Idle.
            if (pascal::runsInterrupted())
                result.Stopped = true;
            if (m_state == RunState::Idle) {
                result.Stopped = result.Aborted = true;
                break;
            }
            if (!ran || in.error().code != pascal::ErrNone || result.Stopped) {
                failed = true;
                break;
            }
            last = m_results.Review(options.ShowResults && last != ResultsAnswer::SaveAll, script.Title, &m_ui);
            if (last == ResultsAnswer::Abort) {
                result.Aborted = true;
                break;
            }
            if (last == ResultsAnswer::Skip)
                continue;
            // before is the snapshot for the report. In a dry run the values go to a copy and no
            // files are written or removed.
            Game before;
            before.Assign(*game, true);
            Game dry;
            Game &target = options.DryRun ? dry : *game;
            if (options.DryRun)
                dry.Assign(*game, true);
            try {
                m_results.Apply(target, options.AllowClear, options.Pictures, !options.DryRun);
            } catch (const PictureWriteError &e) {
                // A failed picture write still reports whatever the fields already received, then
                // ends the run.
                result.FatalError = QString::fromStdString(e.what());
                result.Games.append(report(before, target, options.DryRun ? nullptr : game));
                break;
            }
            result.Games.append(report(before, target, options.DryRun ? nullptr : game));
        }
    }
    {
        // Setting watchDone under the mutex ensures the thread sees it after its wake. The join
        // must come before the captured locals go.
        const std::lock_guard lock(watchMutex);
        watchDone = true;
    }
    watchWake.notify_all();
    watchdog.join();
    // Only the watchdog's own interrupt is cleared here.
    if (watchdogInterrupted)
        pascal::clearInterrupt();
    if (failed) {
        const pascal::Error &e = in.error();
        // An error without a module belongs to the main script.
        const std::string module = e.module.empty() ? std::string("MAIN") : e.module;
        result.ScriptError = true;
        result.Aborted = true;
        result.ErrorModule = QString::fromStdString(module);
        // The time limit wins over other messages. A stop with no interpreter error reads
        // "Interrupted". Otherwise the interpreter's message is used, and only compile errors get
        // a column.
        result.ErrorText = result.TimedOut ? QStringLiteral("Time limit of %1 seconds exceeded").arg(m_timeLimitMs / 1000)
                         : e.code == pascal::ErrNone && result.Stopped ? QStringLiteral("Interrupted")
                                                                        : QString::fromStdString(e.message);
        result.ErrorPos = e.pos;
        const pascal::TextPlace at = placeOf(module, e.pos);
        result.ErrorLine = at.line;
        if (pascal::isCompileError(e.code))
            result.ErrorColumn = at.column;
        qCInfo(lcScripts).noquote() << QStringLiteral("script error in %1 at line %2: %3").arg(result.ErrorModule, QString::number(result.ErrorLine), result.ErrorText);
    }
    // Counts games started, including one that failed or timed out.
    result.Processed = m_processed;
    m_tempFolder.clear();
    script.SaveToCache();
    m_state = RunState::Idle;
    m_script = nullptr;
    m_current = nullptr;
    return result;
}

} // namespace vgc
