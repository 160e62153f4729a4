#include "scripting/scriptrunner.h"

#include "catalog/bytetext.h"
#include "catalog/fields.h"
#include "pascal/interpreter.h"
#include "pascal/units.h"
#include "scripting/downloader.h"
#include "scripting/scriptforms.h"
#include "scripting/scriptinfo.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>

#include <memory>

namespace vgc {

using pascal::Interpreter;

QString RunResult::errorMessage() const
{
    return QStringLiteral("Script error in \"%1\": %2 at line %3").arg(ErrorModule, ErrorText).arg(ErrorLine);
}

ScriptRunner::ScriptRunner(ScriptUi &ui, Downloader &downloader) : m_ui(ui), m_downloader(downloader) {}

ScriptRunner::~ScriptRunner() = default;

void ScriptRunner::Stop()
{
    if (m_state == RunState::Idle)
        return;
    m_state = RunState::Idle;
    if (m_sleep)
        m_sleep->quit();
    m_downloader.cancel();
}

void ScriptRunner::askBatch()
{
    if (MoreGamesLeft() && m_ui.askAbortBatch(QStringLiteral("Do you want to abort script batch process?")))
        Stop();
}

int ScriptRunner::lineOf(const std::string &module, int pos) const
{
    const auto it = m_sources.find(module);
    if (it == m_sources.end())
        return 0;
    int line = 1;
    for (int i = 0; i < pos && i < int(it->second.size()); ++i)
        if (it->second[size_t(i)] == '\n')
            ++line;
    return line;
}

static std::string utf8Source(const QByteArray &bytes)
{
    // Older scripts are Windows-1252; script strings are UTF-8.
    const QByteArray text = IsValidUtf8(bytes) ? bytes : FromWindows1252(bytes).toUtf8();
    return std::string(text.constData(), size_t(text.size()));
}

bool ScriptRunner::LookupVariable(const QString &name, pascal::VariableInfo &out) const
{
    return m_current && m_current->lookupVariable(name.toStdString(), out);
}

int ScriptRunner::statementHook(Interpreter &in, int pos)
{
    if (m_debugHook && m_state != RunState::Idle && in.currentModuleName() == "MAIN")
        m_debugHook(pos);
    // Keep the program live, so Stop can be pressed, without paying for it on every statement.
    if (m_sinceEvents.elapsed() >= 20) {
        QCoreApplication::processEvents();
        m_sinceEvents.restart();
    }
    return m_state == RunState::Idle ? int(pascal::ErrExit) : 0;
}

int ScriptRunner::usesHook(Interpreter &in, const std::string &name)
{
    if (name == "SYSTEM") {
        pascal::registerStringListClasses(in);
        pascal::registerXmlClasses(in);
        registerApi(in);
        registerFormClasses(in, m_formHost);
        return 0;
    }
    // A unit name is an identifier, so the file stays inside the scripts folder.
    const QString unit = QString::fromStdString(name);
    QFile f(m_scriptsFolder + u'/' + unit + QLatin1String(".pas"));
    if (!f.exists())
        f.setFileName(m_scriptsFolder + u'/' + unit.toLower() + QLatin1String(".pas"));
    if (!f.open(QIODevice::ReadOnly))
        return pascal::ErrUnitNotFound;
    const std::string text = utf8Source(f.readAll());
    auto child = std::make_shared<Interpreter>();
    child->setUsesHook([this](Interpreter &self, const std::string &n) { return usesHook(self, n); });
    child->setStatementHook([this](Interpreter &self, int pos) { return statementHook(self, pos); });
    const std::string module = unit.toUpper().toStdString();
    m_sources[module] = text;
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
    r.Picture = before.pictureName() != after.pictureName() || before.pictureData() != after.pictureData();
    return r;
}

} // namespace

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
    script.SaveToCache();

    Interpreter in;
    in.setUsesHook([this](Interpreter &self, const std::string &n) { return usesHook(self, n); });
    m_sinceEvents.start();
    in.setStatementHook([this](Interpreter &self, int pos) { return statementHook(self, pos); });
    m_current = &in;
    const std::string source = utf8Source(code);
    m_sources["MAIN"] = source;

    bool failed = !in.compile(source);
    if (!failed && !games.empty()) {
        QSet<int> settable;
        for (int f = 0; f < FieldCount; ++f)
            if (!script.Fields.Excluded.contains(f))
                settable.insert(f);
        m_results.PrepareRun(settable, script.Fields.Picture, catalogFileName);
        result.ReachedLoop = true;
        ResultsAnswer last = ResultsAnswer::Save;
        for (Game *game : games) {
            m_results.BeginGame(*game);
            m_ui.gameStarted(m_processed, m_count, *game);
            ++m_processed;
            const bool ran = in.run();
            in.releaseRunData();
            if (m_state == RunState::Idle) {
                result.Stopped = result.Aborted = true;
                break;
            }
            if (!ran || in.error().code != pascal::ErrNone) {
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
            Game before;
            before.Assign(*game, true);
            Game dry;
            Game &target = options.DryRun ? dry : *game;
            if (options.DryRun)
                dry.Assign(*game, true);
            try {
                m_results.Apply(target, options.AllowClear, options.Pictures, !options.DryRun);
            } catch (const PictureWriteError &e) {
                result.FatalError = QString::fromStdString(e.what());
                result.Games.append(compare(before, target));
                break;
            }
            result.Games.append(compare(before, target));
        }
    }
    if (failed) {
        const pascal::Error &e = in.error();
        result.ScriptError = true;
        result.Aborted = true;
        result.ErrorModule = QString::fromStdString(e.module.empty() ? std::string("MAIN") : e.module);
        result.ErrorText = QString::fromStdString(e.message);
        result.ErrorPos = e.pos;
        result.ErrorLine = lineOf(e.module.empty() ? std::string("MAIN") : e.module, e.pos);
    }
    result.Processed = m_processed;
    script.SaveToCache();
    m_state = RunState::Idle;
    m_script = nullptr;
    m_current = nullptr;
    return result;
}

} // namespace vgc
