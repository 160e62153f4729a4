// velmaris-cli loans, lend and return: the catalog's borrowers, and checking games out and in
// by the rules of the Loans window, with the loan history.

#include "cli/catalogio.h"
#include "cli/command.h"

#include "loans/loanbook.h"
#include "loans/loanhistory.h"
#include "settings/settings.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <limits>
#include <set>

namespace {

using namespace vgc;

struct LoanArgs
{
    QString catalog;
    // Numbers are kept in command-line order and may repeat; gamesWithNumbers turns them into a
    // set.
    std::vector<qint32> numbers;
    QString borrower;
    LoanSwitches switches;
    // Empty means no --history was given, and openHistory then falls back to the preferences'
    // history.
    QString history;
    bool noHistory = false;
    bool force = false;
};

// Reads the arguments shared by lend and return; false after a usage error.
bool readArgs(cli::Invocation &cmd, bool withBorrower, LoanArgs &a)
{
    // The switches and the history default to the Loans window's preferences, which are only read:
    // a missing file is not seeded, a damaged one not set aside.
    Settings &s = settings();
    // Read-only is set before Load, so per the comment above a missing preferences file is not
    // created and a damaged one is left in place.
    s.setReadOnly(true);
    // With --prefs the file goes to Load as a "/prefs" pair with an absolute path; without it Load
    // gets an empty list.
    s.Load(cmd.isSet("prefs") ? QStringList{QStringLiteral("/prefs"), QFileInfo(cmd.value("prefs")).absoluteFilePath()} : QStringList());
    if (!s.loadProblem().isEmpty())
        cmd.warning(s.loadProblem());
    // Each switch is the preference OR the flag: the command line can turn a switch on, but cannot
    // turn off one the preferences turned on.
    a.switches = {s.Loan.IncludeSameNum || cmd.isSet("same-number"), s.Loan.IncludeSameLabel || cmd.isSet("same-label")};
    a.history = cmd.value("history");
    a.noHistory = cmd.isSet("no-history");
    a.force = cmd.isSet("force");
    if (withBorrower)
        a.borrower = cmd.value("to").trimmed();
    // At least the catalog and one number are needed, with no upper limit.
    if (!cmd.expectArguments(2, std::numeric_limits<qsizetype>::max()))
        return false;
    if (withBorrower && a.borrower.isEmpty()) {
        cmd.usageError(QStringLiteral("--to NAME is required"));
        return false;
    }
    const QStringList rest = cmd.arguments();
    a.catalog = rest.first();
    for (qsizetype i = 1; i < rest.size(); ++i) {
        bool ok = false;
        // A word that is not a whole number in qint32 range, such as "12a", fails the conversion
        // and stops parsing at that word.
        const qint32 n = rest[i].toInt(&ok);
        if (!ok) {
            cmd.usageError(QStringLiteral("\"%1\" is not a game number").arg(rest[i]));
            return false;
        }
        a.numbers.push_back(n);
    }
    return true;
}

// Gives null for --no-history, a history on the given file tagged with the catalog's file name, or
// what LoanHistory::Open finds from the settings, which may be null. A history that cannot be
// written is still returned, after a warning.
std::unique_ptr<LoanHistory> openHistory(const LoanArgs &a, cli::Invocation &cmd)
{
    std::unique_ptr<LoanHistory> h;
    if (a.noHistory)
        return h;
    if (!a.history.isEmpty())
        h = std::make_unique<LoanHistory>(a.history, QFileInfo(a.catalog).fileName());
    else
        h = LoanHistory::Open(settings(), a.catalog);
    if (h && !h->ok())
        cmd.warning(QStringLiteral("the loan history \"%1\" cannot be written; loans are not recorded in it").arg(h->path()));
    return h;
}

// The games carrying the given numbers, in catalog order; false after naming a missing number.
bool gamesWithNumbers(const GameList &list, const std::vector<qint32> &numbers, std::vector<Game *> &games, cli::Invocation &cmd)
{
    // Every game whose number is wanted is chosen in catalog order, so two games sharing a number
    // are both chosen and a repeated number on the command line adds nothing.
    const std::set<qint32> wanted(numbers.begin(), numbers.end());
    std::set<qint32> found;
    for (const GamePtr &g : list)
        if (wanted.count(g->number())) {
            games.push_back(g.get());
            found.insert(g->number());
        }
    // Only the first missing number is reported, the lowest since the set is ordered.
    for (qint32 n : wanted)
        if (!found.count(n)) {
            cmd.failure(QStringLiteral("no game has the number %1").arg(n));
            return false;
        }
    return true;
}

// The pointers are owned by the list's GamePtr entries and stay valid only while the list holds
// them.
std::vector<Game *> allGames(const GameList &list)
{
    std::vector<Game *> games;
    for (const GamePtr &g : list)
        games.push_back(g.get());
    return games;
}

// What lend and return work on: the catalog, locked from reading to saving, the chosen games, and
// the history, which lists a change only once the catalog holding it is saved.
struct LoanRun
{
    // The same document is passed to lockCatalog, loadCatalog and saveCatalog, tying the lock, the
    // load and the save together.
    CatalogDocument doc;
    GameList list;
    std::vector<Game *> chosen;
    std::unique_ptr<LoanHistory> history;
};

// Reads the command line and the catalog, locked, with the chosen games; returns the exit code
// of a failure, or -1.
int startLoanRun(cli::Invocation &cmd, bool withBorrower, LoanArgs &a, LoanRun &run)
{
    // -1 means carry on: every real exit code here is zero or more, which callers test with rc >=
    // 0.
    if (!readArgs(cmd, withBorrower, a))
        return cli::UsageExit;
    // The lock is taken before the catalog is read, so the games worked on are the ones the later
    // save writes over.
    if (!cli::lockCatalog(run.doc, a.catalog, cmd) || !cli::loadCatalog(run.doc, run.list, a.catalog, cmd))
        return 1;
    // An unknown number exits with the usage status, like wrong arguments, and before any history
    // is opened.
    if (!gamesWithNumbers(run.list, a.numbers, run.chosen, cmd))
        return cli::UsageExit;
    run.history = openHistory(a, cmd);
    // Deferred, the history holds its entries until save either commits or discards them.
    if (run.history)
        run.history->Defer();
    return -1;
}

// On a failed save the history's pending entries are discarded, so it never lists a loan the
// catalog did not keep. Commit happens only after the catalog is written.
bool save(LoanRun &run, const LoanArgs &a, cli::Invocation &cmd)
{
    CatalogSaveOptions options;
    options.force = a.force;
    if (!cli::saveCatalog(run.doc, run.list, a.catalog, options, cmd)) {
        if (run.history)
            run.history->Discard();
        return false;
    }
    if (run.history)
        run.history->Commit();
    return true;
}

// Read-only listing: the catalog is neither locked nor saved, and no history is involved.
int runLoans(cli::Invocation &cmd)
{
    QTextStream &out = cmd.out;
    if (!cmd.expectArguments(1, 1))
        return cli::UsageExit;
    const bool json = cmd.isSet("json");
    GameList list;
    if (!cli::loadCatalog(list, cmd.arguments().first(), cmd))
        return 1;
    // The book is used only to group borrowers; the second argument is empty and there is no
    // history.
    const LoanBook book(list, {});
    QJsonArray people;
    for (const BorrowerEntry &b : book.Borrowers()) {
        QJsonArray games;
        if (!json)
            out << b.name << " (" << b.quantity << ")\n";
        for (const GamePtr &g : list) {
            // Games are matched to a borrower without regard to case, so every spelling of one
            // name lists under that borrower's entry.
            if (g->text(Borrower).compare(b.name, Qt::CaseInsensitive) != 0)
                continue;
            if (json)
                games.append(QJsonObject{{QStringLiteral("number"), g->number()},
                                         {QStringLiteral("label"), g->text(MediaLabel)},
                                         {QStringLiteral("title"), LoanTitle(*g)}});
            else
                out << "  " << QString::number(g->number()).rightJustified(6) << "  " << g->text(MediaLabel) << "  " << LoanTitle(*g) << '\n';
        }
        if (json)
            people.append(QJsonObject{{QStringLiteral("name"), b.name}, {QStringLiteral("quantity"), b.quantity}, {QStringLiteral("games"), games}});
    }
    // The JSON is built in full and printed once; the text form was printed while looping.
    if (json)
        out << QString::fromUtf8(QJsonDocument(people).toJson(QJsonDocument::Indented));
    return 0;
}

int runLend(cli::Invocation &cmd)
{
    QTextStream &out = cmd.out, &err = cmd.err;
    LoanArgs a;
    LoanRun run;
    if (const int rc = startLoanRun(cmd, true, a, run); rc >= 0)
        return rc;
    // The book writes to the history that run owns; the raw pointer stays valid until run goes out
    // of scope.
    LoanBook book(run.list, {}, run.history.get());
    // CheckOut gets the chosen games and, separately, every game of the catalog.
    const CheckOutResult r = book.CheckOut(run.chosen, allGames(run.list), nullptr, a.borrower, a.switches);
    // Nothing is saved when the book reports no change, for example when every chosen game was
    // refused.
    if (book.Changed() && !save(run, a, cmd))
        return 1;
    out << "Lent " << r.lent.size() << (r.lent.size() == 1 ? " game" : " games") << " to " << a.borrower << '\n';
    // Refused games give status 1 only after the others have been lent and saved, and after the
    // Lent line.
    if (!r.refused.isEmpty()) {
        cmd.error() << "these games are already lent to somebody else:\n";
        for (const QString &line : r.refused)
            err << "  " << line << '\n';
        return 1;
    }
    return 0;
}

int runReturn(cli::Invocation &cmd)
{
    LoanArgs a;
    LoanRun run;
    if (const int rc = startLoanRun(cmd, false, a, run); rc >= 0)
        return rc;
    const std::vector<Game *> &chosen = run.chosen;
    LoanBook book(run.list, {}, run.history.get());
    size_t returned = 0;
    // Each holder gives back their own games, as the Loans window does per borrower.
    QStringList holders;
    // Holders are gathered in order of first appearance, comparing names exactly. A game that is
    // not lent only draws a warning and does not change the exit status.
    for (const Game *g : chosen) {
        if (g->text(Borrower).isEmpty())
            cmd.warning(QStringLiteral("game %1 is not lent").arg(g->number()));
        else if (!holders.contains(g->text(Borrower)))
            holders << g->text(Borrower);
    }
    for (const QString &holder : holders) {
        std::vector<Game *> mine;
        // Only this holder's chosen games are checked in, together with the book's list of
        // everything lent to that holder.
        for (Game *g : chosen)
            if (g->text(Borrower) == holder)
                mine.push_back(g);
        // The count is the sum of the sizes of what each CheckIn call returns.
        returned += book.CheckIn(mine, book.LentTo(holder), holder, a.switches).size();
    }
    if (book.Changed() && !save(run, a, cmd))
        return 1;
    cmd.out << "Checked in " << returned << (returned == 1 ? " game" : " games") << '\n';
    return 0;
}

// The options lend and return share.
std::vector<OptionDecl> loanOptions()
{
    return {{{QStringLiteral("same-number")}, {}, QStringLiteral("also the other games with the same number (default: the preference)"), {}},
            {{QStringLiteral("same-label")}, {}, QStringLiteral("also the other games with the same media label (default: the preference)"), {}},
            {{QStringLiteral("history")}, QStringLiteral("FILE"), QStringLiteral("the loan history to append to (default: the preferences' one)"), {}},
            {{QStringLiteral("no-history")}, {}, QStringLiteral("record nothing in a loan history"), {}},
            cli::forceOption(QStringLiteral("write over a catalog that was damaged when read")),
            cli::prefsOption()};
}

std::vector<OptionDecl> lendOptions()
{
    // --to comes first, ahead of the shared options.
    std::vector<OptionDecl> options{{{QStringLiteral("to")}, QStringLiteral("NAME"), QStringLiteral("the borrower (required)"), {}}};
    for (OptionDecl &o : loanOptions())
        options.push_back(std::move(o));
    return options;
}

} // namespace

VGC_CLI_COMMAND({QStringLiteral("loans"),
                 QStringLiteral("list the borrowers of a catalog with the games they hold"),
                 QStringLiteral("CATALOG"),
                 QStringLiteral("Lists the borrowers of CATALOG (names that differ only in letter case are one borrower, shown\n"
                                "as first met) with the number, media label and title of each game they hold. Exit status 1\n"
                                "when CATALOG cannot be read."),
                 {cli::jsonOption(QStringLiteral("print the same as a JSON array"))}},
                runLoans);
VGC_CLI_COMMAND({QStringLiteral("lend"),
                 QStringLiteral("lend games to a borrower, with the loan history"),
                 QStringLiteral("CATALOG NUMBER..."),
                 QStringLiteral("Lends the games with the given numbers to NAME and saves CATALOG. A game lent to somebody\n"
                                "else is not lent again: it is listed on standard error. --same-number and --same-label are\n"
                                "the Loans window's switches. Each loan is appended to the loan history once CATALOG is\n"
                                "saved. Exit status 1 when some game was lent to somebody else (the others are lent and\n"
                                "saved) or a file cannot be read or written, 2 for wrong arguments or unknown numbers."),
                 lendOptions()},
                runLend);
VGC_CLI_COMMAND({QStringLiteral("return"),
                 QStringLiteral("check lent games back in, with the loan history"),
                 QStringLiteral("CATALOG NUMBER..."),
                 QStringLiteral("Checks in the games with the given numbers from whoever holds them and saves CATALOG; the\n"
                                "switches and the history work as for lend. A game that is not lent is listed on standard\n"
                                "error. Exit status 1 when a file cannot be read or written, 2 for wrong arguments or\n"
                                "unknown numbers."),
                 loanOptions()},
                runReturn);
