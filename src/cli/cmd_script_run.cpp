// velmaris-cli script run: one script over the games of a catalog, with the terminal for every
// question the script or the review asks.

#include "catalog/appinfo.h"
#include "catalog/fields.h"
#include "cli/catalogio.h"
#include "cli/command.h"
#include "cli/interrupt.h"
#include "cli/scriptrun.h"
#include "scripting/downloader.h"
#include "scripting/productrequest.h"
#include "scripting/scriptinfo.h"
#include "scripting/scriptrunner.h"
#include "settings/datafolder.h"
#include "settings/secretstore.h"
#include "settings/settings.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

namespace vgc::cli {

namespace {


// The terminal front end of a run.
class TerminalUi : public ScriptUi
{
public:
    TerminalUi(QTextStream &err, bool yes, bool acceptLicense)
        : m_err(err), m_in(stdin), m_yes(yes), m_acceptLicense(acceptLicense), m_tty(isatty(fileno(stderr)))
    {
    }

    void showMessage(MessageKind kind, const QString &text) override
    {
        static const char *const prefix[] = {"", "Error: ", "", "Warning: "};
        endProgress();
        m_err << prefix[int(kind)] << text << Qt::endl;
    }
    bool askOkCancel(const QString &text) override { return m_yes || choose(text, {QStringLiteral("OK"), QStringLiteral("Cancel")}) == 1; }
    bool askYesNo(const QString &text) override { return m_yes || choose(text, {QStringLiteral("Yes"), QStringLiteral("No")}) == 1; }
    bool askAbortBatch(const QString &text) override
    {
        // Unattended runs go on with the next game.
        return !m_yes && choose(text, {QStringLiteral("Yes"), QStringLiteral("No")}) == 1;
    }
    bool input(const QString &caption, const QString &prompt, QString &value) override
    {
        if (m_yes)
            return true;
        endProgress();
        m_err << caption << " - " << prompt << " [" << value << "] (empty keeps it, \".\" cancels): " << Qt::flush;
        QString line;
        if (!readLine(line) || line == QLatin1String("."))
            return false;
        if (!line.isEmpty())
            value = line;
        return true;
    }
    bool acceptLicense(const QString &title, const QString &license) override
    {
        if (m_yes)
            return m_acceptLicense;
        if (m_acceptLicense)
            return true;
        endProgress();
        m_err << "Licence of \"" << title << "\":\n" << license << Qt::endl;
        return choose(QStringLiteral("Do you agree?"), {QStringLiteral("I agree"), QStringLiteral("Cancel")}) == 1;
    }
    bool pickTree(const PickTree &tree, QString &address) override
    {
        QStringList captions, addresses;
        QStringList lines;
        for (const PickTreeNode &n : tree.Nodes()) {
            if (!n.Address.isEmpty()) {
                captions << n.Caption;
                addresses << n.Address;
                lines << QStringLiteral("%1) %2").arg(captions.size()).arg(n.Caption);
            } else {
                lines << n.Caption;
            }
            for (const PickTreeNode &c : n.Children) {
                captions << c.Caption;
                addresses << c.Address;
                lines << QStringLiteral("   %1) %2").arg(captions.size()).arg(c.Caption);
            }
        }
        if (m_yes) {
            address = addresses.value(0);
            return !addresses.isEmpty();
        }
        endProgress();
        m_err << "Game selection:\n" << lines.join(u'\n') << Qt::endl;
        const bool more = !tree.MoreLink().isEmpty();
        for (;;) {
            m_err << "Number" << (more ? ", m (find more)" : "") << " or 0 (cancel): " << Qt::flush;
            QString line;
            if (!readLine(line) || line == QLatin1String("0"))
                return false;
            if (more && line == QLatin1String("m")) {
                address = tree.MoreLink();
                return true;
            }
            const int n = line.toInt();
            if (n >= 1 && n <= addresses.size()) {
                address = addresses[n - 1];
                return true;
            }
        }
    }
    bool pickList(const QString &welcome, const QStringList &texts, QString &selected) override
    {
        if (m_yes) {
            selected = texts.value(0);
            return true;
        }
        endProgress();
        m_err << welcome << Qt::endl;
        QStringList shown;
        for (const QString &t : texts)
            shown << t.left(128) + QLatin1String(" (...)");
        const int n = choose(QStringLiteral("Description selection"), shown);
        if (n < 1)
            return false;
        selected = texts[n - 1];
        return true;
    }
    ReviewReply review(const ReviewRequest &request) override
    {
        ReviewReply reply;
        for (const ReviewRow &row : request.Rows)
            reply.Checked << row.Checked;
        if (m_yes) {
            reply.Answer = ResultsAnswer::SaveAll;
            return reply;
        }
        endProgress();
        m_err << request.Caption << Qt::endl;
        for (const ReviewRow &row : request.Rows)
            if (row.Checked)
                m_err << "  " << row.Caption << ": " << row.Previous << " -> " << row.New << Qt::endl;
        switch (choose(QStringLiteral("Keep the new values?"), {QStringLiteral("Save"), QStringLiteral("Skip"), QStringLiteral("Save all"),
                                                                 QStringLiteral("Abort")})) {
        case 1:
            reply.Answer = ResultsAnswer::Save;
            break;
        case 2:
            reply.Answer = ResultsAnswer::Skip;
            break;
        case 3:
            reply.Answer = ResultsAnswer::SaveAll;
            break;
        default:
            reply.Answer = ResultsAnswer::Abort;
        }
        return reply;
    }
    void gameStarted(int index, int count, const Game &game) override
    {
        if (m_tty)
            progress(QStringLiteral("[%1/%2] %3").arg(index + 1).arg(count).arg(game.GetFieldValue(FormattedTitle, false)));
    }
    void downloadStarted(const QString &, bool) override {}
    void downloadProgress(const QString &status, qint64) override
    {
        if (m_tty)
            progress(status);
    }
    void downloadFinished() override {}
    void downloadError(const QString &message) override { showMessage(MessageKind::Error, message); }

    void endProgress()
    {
        if (m_progressShown) {
            m_err << "\r\x1b[K" << Qt::flush;
            m_progressShown = false;
        }
    }

private:
    void progress(const QString &text)
    {
        m_err << "\r\x1b[K" << text.left(78) << Qt::flush;
        m_progressShown = true;
    }
    bool readLine(QString &line)
    {
        if (m_in.atEnd())
            return false;
        line = m_in.readLine().trimmed();
        return true;
    }
    // 1-based choice, 0 for none (end of input).
    int choose(const QString &question, const QStringList &choices)
    {
        endProgress();
        m_err << question << Qt::endl;
        for (int i = 0; i < choices.size(); ++i)
            m_err << "  " << i + 1 << ") " << choices[i] << Qt::endl;
        for (;;) {
            m_err << "Choice: " << Qt::flush;
            QString line;
            if (!readLine(line))
                return 0;
            const int n = line.toInt();
            if (n >= 1 && n <= choices.size())
                return n;
        }
    }

    QTextStream &m_err;
    QTextStream m_in;
    bool m_yes, m_acceptLicense, m_tty;
    bool m_progressShown = false;
};

bool parseGameList(const QString &text, QSet<qint32> &numbers)
{
    for (const QString &part : text.split(u',', Qt::SkipEmptyParts)) {
        const QStringList ends = part.split(u'-');
        bool ok1 = false, ok2 = true;
        const int from = ends[0].trimmed().toInt(&ok1);
        const int to = ends.size() == 2 ? ends[1].trimmed().toInt(&ok2) : from;
        if (!ok1 || !ok2 || ends.size() > 2 || to < from || to - from > 1000000)
            return false;
        for (int n = from; n <= to; ++n)
            numbers.insert(n);
    }
    return !numbers.isEmpty();
}

} // namespace

int runScriptCommand(const QStringList &args, QTextStream &out, QTextStream &err)
{
    ArgReader reader(args, {QStringLiteral("--scripts"), QStringLiteral("--cache"), QStringLiteral("--games"), QStringLiteral("--option"),
                            QStringLiteral("--exclude"), QStringLiteral("--prefs"), QStringLiteral("--time-limit")});
    QString name, value, error, folder, cache, games = QStringLiteral("all"), prefs, exclude, timeLimit;
    QStringList options;
    bool excludeGiven = false, noPicture = false, picture = false, allowClear = false, dryRun = false, review = false, yes = false,
         acceptLicense = false, json = false, force = false;
    while (reader.next(name, value, error)) {
        if (name == QLatin1String("--scripts"))
            folder = value;
        else if (name == QLatin1String("--cache"))
            cache = value;
        else if (name == QLatin1String("--games"))
            games = value;
        else if (name == QLatin1String("--option"))
            options << value;
        else if (name == QLatin1String("--exclude")) {
            exclude = value;
            excludeGiven = true;
        } else if (name == QLatin1String("--prefs"))
            prefs = value;
        else if (name == QLatin1String("--time-limit"))
            timeLimit = value;
        else if (name == QLatin1String("--no-picture"))
            noPicture = true;
        else if (name == QLatin1String("--picture"))
            picture = true;
        else if (name == QLatin1String("--allow-clear"))
            allowClear = true;
        else if (name == QLatin1String("--dry-run"))
            dryRun = true;
        else if (name == QLatin1String("--review"))
            review = true;
        else if (name == QLatin1String("--yes"))
            yes = true;
        else if (name == QLatin1String("--accept-license"))
            acceptLicense = true;
        else if (name == QLatin1String("--json"))
            json = true;
        else if (name == QLatin1String("--force"))
            force = true;
        else
            return usageError(err, "script run", QStringLiteral("unknown option %1").arg(name));
    }
    if (!error.isEmpty())
        return usageError(err, "script run", error);
    if (reader.positional().size() != 2)
        return usageError(err, "script run", QStringLiteral("expects SCRIPT and CATALOG"));
    if (noPicture && picture)
        return usageError(err, "script run", QStringLiteral("--picture and --no-picture exclude each other"));
    const QString scriptArg = reader.positional()[0], catalogFile = reader.positional()[1];

    bool timeLimitOk = true;
    const int timeLimitSeconds = timeLimit.isEmpty() ? -1 : timeLimit.toInt(&timeLimitOk);
    if (!timeLimitOk || timeLimitSeconds < -1 || (!timeLimit.isEmpty() && timeLimitSeconds < 0))
        return usageError(err, "script run", QStringLiteral("--time-limit takes seconds (0: none)"));

    Settings settings;
    // A dry run writes nothing, not even a seeded or set-aside preferences file.
    settings.setReadOnly(dryRun);
    // A name typed on the command line means a file from where the user stands.
    if (!prefs.isEmpty())
        settings.Load({QStringLiteral("/prefs"), QFileInfo(prefs).absoluteFilePath()});
    else if (QFileInfo::exists(ConfigFolder() + QLatin1String("prefs.xml")))
        settings.Load();
    else
        settings.Load({QStringLiteral("/prefs"), DataFilePath(QStringLiteral("default.xml"))});
    if (!settings.loadProblem().isEmpty())
        err << "velmaris-cli: warning: " << settings.loadProblem() << Qt::endl;
    settings.applyCatalogOptions();

    ScriptList list(folder, cache);
    ScriptInfo *script = nullptr;
    // A bare name stays inside the scripts folder; only a path the user typed leads elsewhere.
    if (scriptArg.contains(u'/')) {
        if (!QFileInfo(scriptArg).isFile()) {
            err << "velmaris-cli: script \"" << scriptArg << "\" not found" << Qt::endl;
            return 1;
        }
        script = list.FindByPath(scriptArg);
        if (!script)
            script = list.AddFile(QFileInfo(scriptArg).absoluteFilePath());
    } else {
        script = list.FindByFileName(scriptArg);
        if (!script)
            script = list.FindByFileName(scriptArg + QLatin1String(".ifs"));
        if (!script) {
            err << "velmaris-cli: no script \"" << scriptArg << "\" in \"" << list.Folder() << "\"" << Qt::endl;
            return 1;
        }
    }

    for (const QString &o : options) {
        const qsizetype eq = o.indexOf(u'=');
        bool ok = false;
        const int v = eq > 0 ? o.mid(eq + 1).toInt(&ok) : 0;
        ScriptOption *opt = eq > 0 ? script->Options.Find(o.left(eq)) : nullptr;
        if (!opt || !ok) {
            QStringList names;
            for (const ScriptOption &so : script->Options)
                names << so.Name;
            return usageError(err, "script run",
                              QStringLiteral("--option \"%1\": expected NAME=NUMBER with NAME one of: %2").arg(o, names.join(QLatin1String(", "))));
        }
        opt->CurrentValue = v;
    }
    if (excludeGiven) {
        QSet<int> fields;
        for (const QString &f : exclude.split(u',', Qt::SkipEmptyParts)) {
            int id = -1;
            for (int i = 0; i < FieldCount && id < 0; ++i)
                if (AttributeName(i).compare(f.trimmed(), Qt::CaseInsensitive) == 0)
                    id = i;
            if (id < 0)
                return usageError(err, "script run", QStringLiteral("--exclude: unknown field \"%1\"").arg(f));
            fields.insert(id);
        }
        script->Fields.Excluded = fields;
    }
    if (noPicture || picture)
        script->Fields.Picture = picture;

    // The lock is held for the whole run: a change made meanwhile by another writer would be lost.
    CatalogDocument doc;
    GameList catalog;
    if ((!dryRun && !lockCatalog(doc, catalogFile, err)) || !loadCatalog(doc, catalog, catalogFile, err))
        return 1;
    if (doc.damaged() && !dryRun && !force) {
        err << "velmaris-cli script run: not running over a damaged catalog, whose results could not be saved over it; --force "
               "runs over the games that could be read"
            << Qt::endl;
        return 1;
    }
    std::vector<Game *> runGames;
    QSet<qint32> numbers;
    const bool byNumber = games != QLatin1String("all") && games != QLatin1String("checked") && games != QLatin1String("unchecked");
    if (byNumber && !parseGameList(games, numbers))
        return usageError(err, "script run", QStringLiteral("--games takes all, checked, unchecked or numbers like 1,4,10-12"));
    for (const GamePtr &g : catalog) {
        const bool take = games == QLatin1String("all") || (games == QLatin1String("checked") && g->checked())
            || (games == QLatin1String("unchecked") && !g->checked()) || (byNumber && numbers.contains(g->number()));
        if (take)
            runGames.push_back(g.get());
    }
    if (runGames.empty()) {
        err << QStringLiteral("No game found for current script limitation settings (%1: %2)").arg(QStringLiteral("Games to include"), games)
            << Qt::endl;
        return 1;
    }

    QFile file(script->FullPath());
    if (!file.open(QIODevice::ReadOnly)) {
        err << "velmaris-cli: cannot read \"" << script->FullPath() << "\": " << file.errorString() << Qt::endl;
        return 1;
    }
    const QByteArray code = file.readAll();
    file.close();

    TerminalUi ui(err, yes, acceptLicense);
    Downloader downloader;
    downloader.setObserver(&ui);
    downloader.setOptions(ConnectionOptions::fromSettings(settings));
    ScriptRunner runner(ui, downloader);
    runner.setProductKeys(ProductKeys::fromSettings(settings));
    runner.setScriptsFolder(list.Folder());
    RunOptions run;
    run.ShowResults = review;
    run.AllowClear = allowClear;
    run.DryRun = dryRun;
    // The command line never lifts the confinement of scripts; the preference is for the window.
    run.Unconfined = false;
    run.TimeLimit = timeLimitSeconds >= 0 ? timeLimitSeconds : settings.Options.Scripting.TimeLimit;
    run.ProtectedFiles = {settings.FilePath(), list.Ini().fileName()};
    const auto &pic = settings.Options.GameInfo.PicImport;
    run.Pictures.Method = pic.ScriptingMethod;
    run.Pictures.Naming = pic.Naming;
    run.Pictures.CatalogPrefix = pic.CatalogPrefix;
    // The whole file is compiled: its header is a comment, and error lines then match the file.
    const RunResult result = [&] {
        const ScriptInterruptScope ctrlC;
        return runner.Run(*script, code, runGames, QFileInfo(catalogFile).absoluteFilePath(), run);
    }();
    ui.endProgress();

    bool changed = false;
    QJsonArray all;
    for (const GameReport &g : result.Games) {
        changed = changed || !g.Changes.isEmpty() || g.Picture;
        if (json) {
            QJsonObject fields;
            for (const FieldChange &c : g.Changes)
                fields.insert(AttributeName(c.Field), QJsonArray{c.Old, c.New});
            all.append(QJsonObject{{QStringLiteral("number"), g.Number}, {QStringLiteral("changed"), fields}, {QStringLiteral("picture"), g.Picture}});
            continue;
        }
        QStringList parts;
        for (const FieldChange &c : g.Changes)
            parts << QStringLiteral("%1: \"%2\" -> \"%3\"").arg(DefaultDisplayName(c.Field), c.Old, c.New);
        if (g.Picture)
            parts << QStringLiteral("picture");
        out << g.Number << ' ' << g.Title << ": " << (parts.isEmpty() ? QStringLiteral("no change") : parts.join(QLatin1String("; "))) << '\n';
    }
    if (json)
        out << QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Indented));
    out.flush();
    if (result.ScriptError)
        err << result.errorMessage() << Qt::endl;
    if (!result.FatalError.isEmpty())
        err << "velmaris-cli: " << result.FatalError << Qt::endl;

    if (result.Stopped) {
        err << "velmaris-cli: stopped; the catalog was not written" << Qt::endl;
        return 1;
    }
    if (!dryRun) {
        if (!list.Flush())
            err << "velmaris-cli: warning: could not write \"" << list.Ini().fileName() << "\"" << Qt::endl;
        if (changed) {
            CatalogSaveOptions save;
            save.force = force;
            save.keepBackup = settings.Options.Files.Backup;
            // An XML catalog cannot hold pictures inside: fetched ones go beside it.
            save.xml.extractPictures = true;
            save.xml.nameByTitle = pic.Naming == 2;
            save.xml.catalogPrefix = pic.CatalogPrefix;
            if (!saveCatalog(doc, catalog, catalogFile, save, err))
                return 1;
        }
    }
    return result.ok() ? 0 : 1;
}

} // namespace vgc::cli
