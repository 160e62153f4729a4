// velmaris-cli script run: one script over the games of a catalog, with the terminal for every
// question the script or the review asks.

#include "catalog/appinfo.h"
#include "catalog/fields.h"
#include "catalog/gamechoice.h"
#include "cli/catalogio.h"
#include "cli/command.h"
#include "cli/interrupt.h"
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
    // Writes every prompt, message and progress line to the caller's error stream and reads
    // answers from standard input. With yes set no question reads input; m_tty, taken from whether
    // stderr is a terminal, decides whether progress lines are drawn at all.
    TerminalUi(QTextStream &err, bool yes, bool acceptLicense)
        : m_err(err), m_in(stdin), m_yes(yes), m_acceptLicense(acceptLicense), m_tty(isatty(fileno(stderr)))
    {
    }

    // Clears any progress line first so the message starts on a clean line; the prefix comes from
    // the kind's integer value, with "Error: " for 1, "Warning: " for 3 and none for 0 and 2.
    void showMessage(MessageKind kind, const QString &text) override
    {
        static const char *const prefix[] = {"", "Error: ", "", "Warning: "};
        endProgress();
        m_err << prefix[int(kind)] << text << Qt::endl;
    }
    // Both confirmations answer yes under --yes; otherwise only the first choice counts as yes,
    // and end of input, where choose returns 0, counts as no.
    bool askOkCancel(const QString &text) override { return m_yes || choose(text, {QStringLiteral("OK"), QStringLiteral("Cancel")}) == 1; }
    bool askYesNo(const QString &text) override { return m_yes || choose(text, {QStringLiteral("Yes"), QStringLiteral("No")}) == 1; }
    // End of input also returns false, so a closed standard input never aborts the batch.
    bool askAbortBatch(const QString &text) override
    {
        // Unattended runs go on with the next game.
        return !m_yes && choose(text, {QStringLiteral("Yes"), QStringLiteral("No")}) == 1;
    }
    // An empty line keeps the current value and "." or end of input cancels: with value "2004", an
    // empty line leaves "2004" and returns true. Under --yes the value is kept without asking.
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
    // Under --yes the answer is just the --accept-license flag and no licence is shown; without
    // --yes the flag accepts at once, and only otherwise is the text shown and a choice asked.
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
    // Numbers entries in display order: a top node gets a number only if it has an address,
    // otherwise it is printed as a plain heading; every child is numbered and indented. For A
    // (with address) and child B, then heading C with child D, the lines are "1) A", "   2) B",
    // "C", "   3) D", and addresses[n - 1] is the address of entry n.
    bool pickTree(const PickTree &tree, QString &address) override
    {
        QStringList captions, addresses;
        QStringList lines;
        for (const PickTreeNode &n : tree.Nodes()) {
            if (!n.Address.isEmpty()) {
                captions << n.Caption;
                addresses << n.Address;
                // captions.size() right after the append is the 1-based number of this entry.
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
        // Under --yes the first numbered entry is taken; when there is none, false cancels the
        // pick.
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
            // Only the literal "0" or end of input cancels; text such as "abc" converts to 0
            // below, fails the range test and asks again.
            if (!readLine(line) || line == QLatin1String("0"))
                return false;
            // "m" is accepted only when the tree has a more link, and returns that link as the
            // address.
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
    // Under --yes the first text is taken, or an empty string when there is none. Each choice is
    // shown as at most 128 characters plus " (...)", but the full text is returned.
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
        // 0 means choose met end of input.
        if (n < 1)
            return false;
        selected = texts[n - 1];
        return true;
    }
    // reply.Checked copies the row flags one for one in row order, and this front end never
    // changes them; only checked rows are shown. Under --yes every game is answered with save all,
    // without a prompt.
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
        // Choice 4 and end of input (0) both answer Abort, so a closed standard input aborts at
        // the first review.
        default:
            reply.Answer = ResultsAnswer::Abort;
        }
        return reply;
    }
    void gameStarted(int index, int count, const Game &game) override
    {
        // The index is 0-based: index 0 of 12 shows "[1/12] Title". Nothing is drawn when stderr
        // is not a terminal.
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
    // Download errors go out like any error message, clearing the progress line first.
    void downloadError(const QString &message) override { showMessage(MessageKind::Error, message); }

    // Public because runScript clears the last progress line after the run. "\r\x1b[K" moves to
    // the line start and erases to its end; since progress is only drawn on a terminal, other
    // outputs never get this sequence.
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
        // Each update overwrites the previous one in place; the text is cut to 78 characters.
        m_err << "\r\x1b[K" << text.left(78) << Qt::flush;
        m_progressShown = true;
    }
    bool readLine(QString &line)
    {
        // Returns false only at end of input; the answer is trimmed, so " 2 " reads as 2.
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
        // Asks until a number from 1 to the choice count comes or input ends: with four choices,
        // "5" or "x" asks again.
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
    // True while the current line holds progress text that endProgress must erase.
    bool m_progressShown = false;
};

} // namespace

// Needs exactly SCRIPT and CATALOG. Usage mistakes return the usage exit, other failures 1; after
// a run the status is 0 only when the result is ok, even when the catalog was saved.
int runScript(Invocation &cmd)
{
    QTextStream &out = cmd.out, &err = cmd.err;
    GameChoice games;
    if (!cmd.expectArguments(2, 2) || !cmd.games(games))
        return UsageExit;
    const QString folder = cmd.value("scripts"), cache = cmd.value("cache"), prefs = cmd.value("prefs"), timeLimit = cmd.value("time-limit");
    const QStringList options = cmd.values("option");
    const bool noPicture = cmd.isSet("no-picture"), picture = cmd.isSet("picture"), dryRun = cmd.isSet("dry-run"),
               yes = cmd.isSet("yes"), json = cmd.isSet("json"), force = cmd.isSet("force");
    if (noPicture && picture)
        return cmd.usageError(QStringLiteral("--picture and --no-picture exclude each other"));
    const QString scriptArg = cmd.arguments()[0], catalogFile = cmd.arguments()[1];

    bool timeLimitOk = true;
    // An empty --time-limit gives -1, meaning the preference applies; a given value must be a
    // whole number of seconds, 0 or more. "30" gives 30, while "-1" and "abc" are usage errors.
    const int timeLimitSeconds = timeLimit.isEmpty() ? -1 : timeLimit.toInt(&timeLimitOk);
    if (!timeLimitOk || timeLimitSeconds < -1 || (!timeLimit.isEmpty() && timeLimitSeconds < 0))
        return cmd.usageError(QStringLiteral("--time-limit takes seconds (0: none)"));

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
    // A problem loading the preferences is only a warning; the run goes on.
    if (!settings.loadProblem().isEmpty())
        cmd.warning(settings.loadProblem());
    settings.applyCatalogOptions();

    ScriptList list(folder, cache);
    ScriptInfo *script = nullptr;
    // A bare name stays inside the scripts folder; only a path the user typed leads elsewhere.
    if (scriptArg.contains(u'/')) {
        // A path must name an existing file; a script already in the list is reused, otherwise it
        // is added under its absolute path.
        if (!QFileInfo(scriptArg).isFile())
            return cmd.failure(QStringLiteral("script \"%1\" not found").arg(scriptArg));
        script = list.FindByPath(scriptArg);
        if (!script)
            script = list.AddFile(QFileInfo(scriptArg).absoluteFilePath());
    } else {
        // A bare name is tried as given, then with ".ifs": "imdb" finds "imdb" or else "imdb.ifs".
        script = list.FindByFileName(scriptArg);
        if (!script)
            script = list.FindByFileName(scriptArg + QLatin1String(".ifs"));
        if (!script)
            return cmd.failure(QStringLiteral("no script \"%1\" in \"%2\"").arg(scriptArg, list.Folder()));
    }

    // Each --option must be NAME=NUMBER with a non-empty NAME of the script: "lang=2" sets its
    // current value to 2, while "=2", "lang" and "lang=x" are usage errors listing the option
    // names. A later --option for the same name wins.
    for (const QString &o : options) {
        const qsizetype eq = o.indexOf(u'=');
        bool ok = false;
        const int v = eq > 0 ? o.mid(eq + 1).toInt(&ok) : 0;
        ScriptOption *opt = eq > 0 ? script->Options.Find(o.left(eq)) : nullptr;
        if (!opt || !ok) {
            QStringList names;
            for (const ScriptOption &so : script->Options)
                names << so.Name;
            return cmd.usageError(QStringLiteral("--option \"%1\": expected NAME=NUMBER with NAME one of: %2").arg(o, names.join(QLatin1String(", "))));
        }
        opt->CurrentValue = v;
    }
    // --exclude replaces the whole stored set; names are trimmed and matched case-insensitively,
    // and an empty value gives an empty set, so no field is excluded.
    if (cmd.isSet("exclude")) {
        QSet<int> fields;
        for (const QString &f : cmd.value("exclude").split(u',', Qt::SkipEmptyParts)) {
            int id = -1;
            for (int i = 0; i < FieldCount && id < 0; ++i)
                if (AttributeName(i).compare(f.trimmed(), Qt::CaseInsensitive) == 0)
                    id = i;
            if (id < 0)
                return cmd.usageError(QStringLiteral("--exclude: unknown field \"%1\"").arg(f));
            fields.insert(id);
        }
        script->Fields.Excluded = fields;
    }
    // Without either flag the stored picture choice stays as it was.
    if (noPicture || picture)
        script->Fields.Picture = picture;

    // The lock is held for the whole run: a change made meanwhile by another writer would be lost.
    CatalogDocument doc;
    GameList catalog;
    // A dry run loads without taking the lock; otherwise the lock is taken before the catalog is
    // read.
    if ((!dryRun && !lockCatalog(doc, catalogFile, cmd)) || !loadCatalog(doc, catalog, catalogFile, cmd))
        return 1;
    // A dry run may read a damaged catalog since it saves nothing; a real run needs --force.
    if (doc.damaged() && !dryRun && !force)
        return cmd.failure(QStringLiteral("not running over a damaged catalog, whose results could not be saved over it; --force "
                                          "runs over the games that could be read"));
    // Raw pointers into the catalog's games, which stay owned by catalog for the whole run.
    std::vector<Game *> runGames;
    for (const GamePtr &g : catalog)
        if (games.includes(*g))
            runGames.push_back(g.get());
    // An empty selection fails before the script file is even read.
    if (runGames.empty())
        return cmd.failure(
            QStringLiteral("No game found for current script limitation settings (%1: %2)").arg(QStringLiteral("Games to include"), games.text));

    QFile file(script->FullPath());
    if (!file.open(QIODevice::ReadOnly))
        return cmd.failure(QStringLiteral("cannot read \"%1\": %2").arg(script->FullPath(), file.errorString()));
    const QByteArray code = file.readAll();
    file.close();

    TerminalUi ui(err, yes, cmd.isSet("accept-license"));
    Downloader downloader;
    downloader.setObserver(&ui);
    downloader.setOptions(ConnectionOptions::fromSettings(settings));
    ScriptRunner runner(ui, downloader);
    runner.setProductKeys(ProductKeys::fromSettings(settings));
    runner.setSecretStore(&settings.secrets());
    runner.setScriptsFolder(list.Folder());
    RunOptions run;
    run.ShowResults = cmd.isSet("review");
    run.AllowClear = cmd.isSet("allow-clear");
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
        // The interrupt scope lives only inside this lambda, so it covers just the Run call.
        const ScriptInterruptScope ctrlC;
        return runner.Run(*script, code, runGames, QFileInfo(catalogFile).absoluteFilePath(), run);
    }();
    // Erases the last progress line before the results go to the output stream.
    ui.endProgress();

    bool changed = false;
    QJsonArray all;
    for (const GameReport &g : result.Games) {
        // A game counts as changed when it has a field change or a picture; any such game makes
        // the catalog be saved below.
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
        // One line per game, such as 12 Halo: Title: "a" -> "b"; picture, or "no change" when
        // nothing came back.
        out << g.Number << ' ' << g.Title << ": " << (parts.isEmpty() ? QStringLiteral("no change") : parts.join(QLatin1String("; "))) << '\n';
    }
    if (json)
        out << QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Indented));
    out.flush();
    // A script error is printed but does not end the command here; games already applied are still
    // saved, and the exit status comes from result.ok().
    if (result.ScriptError)
        err << result.errorMessage() << Qt::endl;
    if (!result.FatalError.isEmpty())
        cmd.failure(result.FatalError);

    // A stopped run returns before anything is written, the script cache included.
    if (result.Stopped)
        return cmd.failure(QStringLiteral("stopped; the catalog was not written"));
    // A dry run writes neither the script cache nor the catalog.
    if (!dryRun) {
        if (!list.Flush())
            cmd.warning(QStringLiteral("could not write \"%1\"").arg(list.Ini().fileName()));
        if (changed) {
            CatalogSaveOptions save;
            save.force = force;
            // The backup follows the preference; --force is passed on to the save.
            save.keepBackup = settings.Options.Files.Backup;
            // An XML catalog cannot hold pictures inside: fetched ones go beside it.
            save.xml.extractPictures = true;
            save.xml.nameByTitle = pic.Naming == 2;
            save.xml.catalogPrefix = pic.CatalogPrefix;
            if (!saveCatalog(doc, catalog, catalogFile, save, cmd))
                return 1;
        }
    }
    return result.ok() ? 0 : 1;
}

} // namespace vgc::cli

VGC_CLI_COMMAND(
    {QStringLiteral("script run"),
     QStringLiteral("run a script over games of a catalog"),
     QStringLiteral("SCRIPT CATALOG"),
     QStringLiteral("Runs SCRIPT (a file of the scripts folder, or a path) over games of CATALOG and saves the\n"
                    "catalog (keeping the previous file as .bak) when a game changed.\n\n"
                    "A script error prints \"Script error in \\\"MODULE\\\": TEXT at line N\", keeps the games already\n"
                    "applied and exits with 1. Ctrl+C stops the run, also during a download: the catalog is not\n"
                    "written and the exit code is 1.\n"
                    "Scripts reach only files in the scripts folder, the folder that fetched pictures go to and the\n"
                    "run's temporary folder (dirTemp); never the catalog, its .bak or the preferences."),
     {vgc::cli::scriptsOption(),
      vgc::cli::cacheOption(),
      vgc::cli::gamesOption(QStringLiteral("games to process")),
      {{QStringLiteral("option")}, QStringLiteral("NAME=VALUE"), QStringLiteral("set a script option (exact name), kept for the next run; repeatable"), {}},
      {{QStringLiteral("exclude")}, QStringLiteral("FIELD,..."), QStringLiteral("fields the script may not change (attribute names; empty: none); kept"), {}},
      {{QStringLiteral("no-picture")}, {}, QStringLiteral("forbid the script's picture; kept"), {}},
      {{QStringLiteral("picture")}, {}, QStringLiteral("allow the script's picture; kept"), {}},
      {{QStringLiteral("allow-clear")}, {}, QStringLiteral("empty values clear fields"), {}},
      {{QStringLiteral("dry-run")}, {}, QStringLiteral("run and show, write nothing (files, catalog, cache, preferences)"), {}},
      {{QStringLiteral("time-limit")},
       QStringLiteral("SECONDS"),
       QStringLiteral("longest run of the script for one game (default: the preference, 5 minutes;\n"
                      "0: none); a game past it ends the run with a script error"),
       {}},
      vgc::cli::forceOption(QStringLiteral("run over a catalog that was damaged when read and save over it")),
      {{QStringLiteral("review")}, {}, QStringLiteral("per game, show old and new values and ask save / skip / save all / abort"), {}},
      {{QStringLiteral("yes")},
       {},
       QStringLiteral("ask nothing: pick lists take their first entry, Input keeps its value,\n"
                      "confirmations answer Yes, a cancelled pick does not abort the batch,\n"
                      "the licence is refused unless --accept-license"),
       {}},
      {{QStringLiteral("accept-license")}, {}, QStringLiteral("agree to the script's licence when it asks"), {}},
      vgc::cli::prefsOption(),
      vgc::cli::jsonOption(QStringLiteral("one object per game: number, changed {field: [old, new]}, picture"))}},
    vgc::cli::runScript);
