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

#include <set>

namespace {

using namespace vgc;

const char kLoansUsage[] = R"(Usage: velmaris-cli loans CATALOG [--json]

Lists the borrowers of CATALOG (names that differ only in letter case are one borrower, shown as
first met) with the number, media label and title of each game they hold. --json prints the same
as a JSON array. Exit status 1 when CATALOG cannot be read.)";

const char kLendUsage[] = R"(Usage: velmaris-cli lend CATALOG NUMBER... --to NAME [--same-number] [--same-label]
                          [--history FILE | --no-history] [--force]

Lends the games with the given numbers to NAME and saves CATALOG. A game lent to somebody else is
not lent again: it is listed on standard error. --same-number and --same-label also lend the other
games with the same number or media label (the Loans window's switches; their preferences apply
when not given). Each loan is appended to the loan history of the preferences, or to FILE, once
CATALOG is saved. A catalog that was damaged when read is not written over without --force.
Exit status 1 when some game was lent to somebody else (the others are lent and saved) or a file
cannot be read or written, 2 for wrong arguments or unknown numbers.)";

const char kReturnUsage[] = R"(Usage: velmaris-cli return CATALOG NUMBER... [--same-number] [--same-label]
                            [--history FILE | --no-history] [--force]

Checks in the games with the given numbers from whoever holds them and saves CATALOG; the switches
and the history work as for lend. A game that is not lent is listed on standard error.
Exit status 1 when a file cannot be read or written, 2 for wrong arguments or unknown numbers.)";

struct LoanArgs
{
    QString catalog;
    std::vector<qint32> numbers;
    QString borrower;
    LoanSwitches switches;
    QString history;
    bool noHistory = false;
    bool force = false;
};

// Reads the arguments shared by lend and return; returns the exit code of a usage error, or -1.
int readArgs(const char *command, const QStringList &args, bool withBorrower, LoanArgs &a, QTextStream &err)
{
    // The switches default to the Loans window's preferences.
    // Reading only: a missing preferences file is not seeded here.
    Settings &s = settings();
    if (QFileInfo::exists(s.FilePath()))
        s.Load();
    else
        s.Reset();
    a.switches = {s.Loan.IncludeSameNum, s.Loan.IncludeSameLabel};
    cli::ArgReader reader(args, {QStringLiteral("--to"), QStringLiteral("--history")});
    QString name, value, error;
    while (reader.next(name, value, error)) {
        if (name == QLatin1String("--to") && withBorrower)
            a.borrower = value.trimmed();
        else if (name == QLatin1String("--same-number"))
            a.switches.sameNumber = true;
        else if (name == QLatin1String("--same-label"))
            a.switches.sameLabel = true;
        else if (name == QLatin1String("--history"))
            a.history = value;
        else if (name == QLatin1String("--no-history"))
            a.noHistory = true;
        else if (name == QLatin1String("--force"))
            a.force = true;
        else
            return cli::usageError(err, command, QStringLiteral("unknown option %1").arg(name));
    }
    if (!error.isEmpty())
        return cli::usageError(err, command, error);
    const QStringList rest = reader.positional();
    if (rest.size() < 2)
        return cli::usageError(err, command, QStringLiteral("expects CATALOG and at least one NUMBER"));
    if (withBorrower && a.borrower.isEmpty())
        return cli::usageError(err, command, QStringLiteral("--to NAME is required"));
    a.catalog = rest.first();
    for (qsizetype i = 1; i < rest.size(); ++i) {
        bool ok = false;
        const qint32 n = rest[i].toInt(&ok);
        if (!ok)
            return cli::usageError(err, command, QStringLiteral("\"%1\" is not a game number").arg(rest[i]));
        a.numbers.push_back(n);
    }
    return -1;
}

std::unique_ptr<LoanHistory> openHistory(const LoanArgs &a, QTextStream &err)
{
    std::unique_ptr<LoanHistory> h;
    if (a.noHistory)
        return h;
    if (!a.history.isEmpty())
        h = std::make_unique<LoanHistory>(a.history, QFileInfo(a.catalog).fileName());
    else
        h = LoanHistory::Open(settings(), a.catalog);
    if (h && !h->ok())
        err << "velmaris-cli: warning: the loan history \"" << h->path() << "\" cannot be written; loans are not recorded in it" << Qt::endl;
    return h;
}

// The games carrying the given numbers, in catalog order; false after naming a missing number.
bool gamesWithNumbers(const GameList &list, const std::vector<qint32> &numbers, std::vector<Game *> &games, const char *command,
                      QTextStream &err)
{
    const std::set<qint32> wanted(numbers.begin(), numbers.end());
    std::set<qint32> found;
    for (const GamePtr &g : list)
        if (wanted.count(g->number())) {
            games.push_back(g.get());
            found.insert(g->number());
        }
    for (qint32 n : wanted)
        if (!found.count(n)) {
            err << "velmaris-cli " << command << ": no game has the number " << n << Qt::endl;
            return false;
        }
    return true;
}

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
    CatalogDocument doc;
    GameList list;
    std::vector<Game *> chosen;
    std::unique_ptr<LoanHistory> history;
};

// Returns the exit code of a failure, or -1.
int startLoanRun(const char *command, const LoanArgs &a, LoanRun &run, QTextStream &err)
{
    if (!cli::lockCatalog(run.doc, a.catalog, err) || !cli::loadCatalog(run.doc, run.list, a.catalog, err))
        return 1;
    if (!gamesWithNumbers(run.list, a.numbers, run.chosen, command, err))
        return 2;
    run.history = openHistory(a, err);
    if (run.history)
        run.history->Defer();
    return -1;
}

bool save(LoanRun &run, const LoanArgs &a, QTextStream &err)
{
    CatalogSaveOptions options;
    options.force = a.force;
    if (!cli::saveCatalog(run.doc, run.list, a.catalog, options, err)) {
        if (run.history)
            run.history->Discard();
        return false;
    }
    if (run.history)
        run.history->Commit();
    return true;
}

int runLoans(const QStringList &args, QTextStream &out, QTextStream &err)
{
    cli::ArgReader reader(args, {});
    QString name, value, error;
    bool json = false;
    while (reader.next(name, value, error)) {
        if (name == QLatin1String("--json"))
            json = true;
        else
            return cli::usageError(err, "loans", QStringLiteral("unknown option %1").arg(name));
    }
    if (reader.positional().size() != 1)
        return cli::usageError(err, "loans", QStringLiteral("expects one CATALOG"));
    GameList list;
    if (!cli::loadCatalog(list, reader.positional().first(), err))
        return 1;
    const LoanBook book(list, {});
    QJsonArray people;
    for (const BorrowerEntry &b : book.Borrowers()) {
        QJsonArray games;
        if (!json)
            out << b.name << " (" << b.quantity << ")\n";
        for (const GamePtr &g : list) {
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
    if (json)
        out << QString::fromUtf8(QJsonDocument(people).toJson(QJsonDocument::Indented));
    return 0;
}

int runLend(const QStringList &args, QTextStream &out, QTextStream &err)
{
    LoanArgs a;
    if (const int rc = readArgs("lend", args, true, a, err); rc >= 0)
        return rc;
    LoanRun run;
    if (const int rc = startLoanRun("lend", a, run, err); rc >= 0)
        return rc;
    GameList &list = run.list;
    const std::vector<Game *> &chosen = run.chosen;
    LoanBook book(list, {}, run.history.get());
    const CheckOutResult r = book.CheckOut(chosen, allGames(list), nullptr, a.borrower, a.switches);
    if (book.Changed() && !save(run, a, err))
        return 1;
    out << "Lent " << r.lent.size() << (r.lent.size() == 1 ? " game" : " games") << " to " << a.borrower << '\n';
    if (!r.refused.isEmpty()) {
        err << "The following games are already lent to somebody else:\n";
        for (const QString &line : r.refused)
            err << "  " << line << '\n';
        return 1;
    }
    return 0;
}

int runReturn(const QStringList &args, QTextStream &out, QTextStream &err)
{
    LoanArgs a;
    if (const int rc = readArgs("return", args, false, a, err); rc >= 0)
        return rc;
    LoanRun run;
    if (const int rc = startLoanRun("return", a, run, err); rc >= 0)
        return rc;
    GameList &list = run.list;
    const std::vector<Game *> &chosen = run.chosen;
    LoanBook book(list, {}, run.history.get());
    size_t returned = 0;
    // Each holder gives back their own games, as the Loans window does per borrower.
    QStringList holders;
    for (const Game *g : chosen) {
        if (g->text(Borrower).isEmpty())
            err << "velmaris-cli return: game " << g->number() << " is not lent" << Qt::endl;
        else if (!holders.contains(g->text(Borrower)))
            holders << g->text(Borrower);
    }
    for (const QString &holder : holders) {
        std::vector<Game *> mine;
        for (Game *g : chosen)
            if (g->text(Borrower) == holder)
                mine.push_back(g);
        returned += book.CheckIn(mine, book.LentTo(holder), holder, a.switches).size();
    }
    if (book.Changed() && !save(run, a, err))
        return 1;
    out << "Checked in " << returned << (returned == 1 ? " game" : " games") << '\n';
    return 0;
}

} // namespace

VGC_CLI_COMMAND("loans", "list the borrowers of a catalog with the games they hold", kLoansUsage, runLoans);
VGC_CLI_COMMAND("lend", "lend games to a borrower, with the loan history", kLendUsage, runLend);
VGC_CLI_COMMAND("return", "check lent games back in, with the loan history", kReturnUsage, runReturn);
