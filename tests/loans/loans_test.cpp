/*
 * Unit tests of LoanBook, which counts borrowers and lends, returns and deletes games in an
 * in-memory GameList; of LoanHistory, which appends tab-separated events to a file; and of
 * ReadLoanHistory, which reads that file back. The fixture builds games with add() and opens a
 * history in a temporary folder with a fixed clock so each line is predictable. events() reads
 * that file back without its time field. Books given the fixture's history log each change, while
 * books built without one write nothing.
 */
#include "loans/historyreader.h"
#include "loans/loanbook.h"
#include "loans/loanhistory.h"

#include "../catalog/testlocale.h"
#include "catalog/appinfo.h"
#include "catalog/gamelist.h"
#include "settings/secretstore.h"
#include "settings/settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// Prints the raw text without escaping, so tabs and line breaks in failures appear as they are.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

using namespace vgc;

namespace {

// Every event is stamped 2024-03-07 09:05:02, which the default format writes as 2024/03/07
// 09:05:02.
QDateTime fixedClock()
{
    return QDateTime(QDate(2024, 3, 7), QTime(9, 5, 2));
}

class LoansTest : public LocaleTest
{
protected:
    void SetUp() override
    {
        LocaleTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        // Events written through this history carry games.qvr as their catalog field, and the
        // clock is set before any event is added.
        history = std::make_unique<LoanHistory>(dir.filePath(QStringLiteral("h.csv")), QStringLiteral("games.qvr"));
        history->setClock(&fixedClock);
    }

    // The catalog owns the game, so the returned raw pointer stays valid while catalog lives. An
    // empty borrower means the game is not lent.
    Game *add(int number, const QString &title, const QString &label = QString(), const QString &borrower = QString())
    {
        auto g = std::make_shared<Game>();
        g->InitFields();
        g->setNumber(number);
        g->setText(OriginalTitle, title);
        g->setText(MediaLabel, label);
        g->setText(Borrower, borrower);
        catalog.Add(g);
        return g.get();
    }

    std::vector<Game *> all() const
    {
        std::vector<Game *> games;
        for (const GamePtr &g : catalog)
            games.push_back(g.get());
        return games;
    }

    // The history's lines after the header, each without the time field.
    QStringList events() const
    {
        QFile f(history->path());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // Lines end in CRLF; after the header is dropped, section keeps everything from the second
        // tab field on.
        QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        lines.removeFirst();
        for (QString &l : lines)
            l = l.section(u'\t', 1);
        return lines;
    }

    static QStringList names(const LoanBook &book)
    {
        QStringList out;
        for (const BorrowerEntry &b : book.Borrowers())
            out << QStringLiteral("%1=%2").arg(b.name).arg(b.quantity);
        return out;
    }

    QTemporaryDir dir;
    std::unique_ptr<LoanHistory> history;
    GameList catalog;
};

TEST_F(LoansTest, BorrowersCountedIgnoringCaseThenPickListNamesWithZero)
{
    add(1, QStringLiteral("A"), {}, QStringLiteral("Ann"));
    add(2, QStringLiteral("B"), {}, QStringLiteral("ann"));
    add(3, QStringLiteral("C"), {}, QStringLiteral("Bob"));
    add(4, QStringLiteral("D"));
    // Ann and ann merge into one entry under the first spelling met, BOB joins Bob, Carl from the
    // pick list shows with zero, and the empty pick-list name is dropped.
    LoanBook book(catalog, {QStringLiteral("BOB"), QStringLiteral("Carl"), QString()});
    EXPECT_EQ(names(book), (QStringList{QStringLiteral("Ann=2"), QStringLiteral("Bob=1"), QStringLiteral("Carl=0")}));
    // The lent list matches the name exactly, as the stored field is compared.
    EXPECT_EQ(book.LentTo(QStringLiteral("Ann")).size(), 1u);
}

TEST_F(LoansTest, CheckOutWithSameNumberLendsUnselectedMatches)
{
    Game *a = add(5, QStringLiteral("Disc 1"));
    Game *b = add(5, QStringLiteral("Disc 2"));
    Game *c = add(5, QStringLiteral("Disc 3"));
    add(6, QStringLiteral("Other"));
    LoanBook book(catalog, {QStringLiteral("Ann")}, history.get());
    // With the first option flag set, c shares number 5 with the selection, so it is lent though
    // unselected, while number 6 is left alone; each of the three loans writes one event.
    const CheckOutResult r = book.CheckOut({a, b}, all(), a, QStringLiteral("Ann"), {true, false});
    EXPECT_TRUE(r.refused.isEmpty());
    EXPECT_EQ(r.lent.size(), 3u);
    EXPECT_EQ(c->text(Borrower), QStringLiteral("Ann"));
    EXPECT_EQ(names(book), QStringList{QStringLiteral("Ann=3")});
    EXPECT_TRUE(book.Changed());
    EXPECT_EQ(events().size(), 3);
}

TEST_F(LoansTest, CheckOutRefusesGamesLentToOthersAndSkipsOwnLoans)
{
    Game *free1 = add(1, QStringLiteral("Free"), QStringLiteral("L1"));
    Game *other = add(2, QStringLiteral("Taken"), {}, QStringLiteral("Bob"));
    Game *mine = add(3, QStringLiteral("Mine"), {}, QStringLiteral("Ann"));
    Game *sameLabelTaken = add(4, QStringLiteral("Box"), QStringLiteral("L1"), QStringLiteral("Bob"));
    Game *sameLabelFree = add(7, QStringLiteral("Box 2"), QStringLiteral("L1"));
    LoanBook book(catalog, {}, history.get());

    // The focused game lent to somebody else stops everything.
    CheckOutResult r = book.CheckOut({free1, other}, all(), other, QStringLiteral("Ann"), {});
    EXPECT_TRUE(r.focusedRefused);
    EXPECT_TRUE(free1->text(Borrower).isEmpty());

    // With the second flag set, Free's label L1 pulls in Box 2, which is lent, and Box, which Bob
    // holds and is refused; Taken is refused as Bob's, and Mine, already Ann's, is skipped.
    r = book.CheckOut({free1, other, mine}, all(), free1, QStringLiteral("Ann"), {false, true});
    EXPECT_FALSE(r.focusedRefused);
    // In the order met: Free's label match comes before the next selected game.
    EXPECT_EQ(r.refused, (QStringList{QStringLiteral("4. Box"), QStringLiteral("2. Taken")}));
    EXPECT_EQ(r.lent, (std::vector<Game *>{free1, sameLabelFree}));
    // Final counts: Bob holds Taken and Box, while Ann holds Mine, Free and Box 2. Bob is listed
    // first because his first game comes earlier in the catalog.
    EXPECT_EQ(sameLabelTaken->text(Borrower), QStringLiteral("Bob"));
    // "Mine" was lent to Ann already: neither refused nor counted again.
    EXPECT_EQ(names(book), (QStringList{QStringLiteral("Bob=2"), QStringLiteral("Ann=3")}));
}

TEST_F(LoansTest, CheckInMatchedTwiceIsCountedAndLoggedOnce)
{
    Game *a = add(8, QStringLiteral("A"), QStringLiteral("X"), QStringLiteral("Ann"));
    Game *b = add(8, QStringLiteral("B"), QStringLiteral("X"), QStringLiteral("Ann"));
    Game *c = add(9, QStringLiteral("C"), QStringLiteral("Y"), QStringLiteral("Ann"));
    LoanBook book(catalog, {}, history.get());
    const std::vector<Game *> lent = book.LentTo(QStringLiteral("Ann"));
    // b matches a by number and by label, and is selected too.
    const std::vector<Game *> freed = book.CheckIn({a, b}, lent, QStringLiteral("Ann"), {true, true});
    // Each freed game appears once even though b is matched twice; c, with its own number and
    // label, stays lent, leaving Ann=1.
    EXPECT_EQ(freed, (std::vector<Game *>{a, b}));
    EXPECT_EQ(c->text(Borrower), QStringLiteral("Ann"));
    EXPECT_EQ(names(book), QStringList{QStringLiteral("Ann=1")});
    // Event fields after the time: catalog, In/Out, number, label, title, borrower.
    EXPECT_EQ(events(), (QStringList{QStringLiteral("games.qvr\tIn\t8\tX\tA\tAnn"), QStringLiteral("games.qvr\tIn\t8\tX\tB\tAnn")}));
}

TEST_F(LoansTest, DeletingABorrowerFreesTheGamesWithoutHistory)
{
    Game *a = add(1, QStringLiteral("A"), {}, QStringLiteral("Ann"));
    Game *b = add(2, QStringLiteral("B"), {}, QStringLiteral("ann"));
    LoanBook book(catalog, {}, history.get());
    // Only the exact spelling is freed, yet the merged Ann/ann entry leaves the borrower list, and
    // deleting logs no events.
    EXPECT_EQ(book.DeleteBorrower(QStringLiteral("Ann")), std::vector<Game *>{a});
    EXPECT_TRUE(a->text(Borrower).isEmpty());
    EXPECT_EQ(b->text(Borrower), QStringLiteral("ann")); // another spelling is another holder
    EXPECT_TRUE(book.Changed());
    EXPECT_TRUE(book.Borrowers().empty());
    EXPECT_TRUE(events().isEmpty());

    // Deleting a pick-list name that holds no games changes nothing, so Changed stays false.
    LoanBook untouched(catalog, {QStringLiteral("Zoe")});
    untouched.DeleteBorrower(QStringLiteral("Zoe"));
    EXPECT_FALSE(untouched.Changed());
}

TEST_F(LoansTest, HistoryHeaderAndLineFormat)
{
    add(12, QStringLiteral("Tab\there"), QStringLiteral("M\r\n1"));
    LoanBook book(catalog, {}, history.get());
    // No focused game is needed. Tabs and line breaks in fields become spaces one for one, so
    // M\r\n1 turns into M, two spaces and 1.
    book.CheckOut(all(), all(), nullptr, QStringLiteral("Ann\tLee"), {});
    QFile f(history->path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The header is written together with the first event, on a file that did not exist before.
    EXPECT_EQ(QString::fromUtf8(f.readAll()), QStringLiteral("Date & Time\tCatalog\tIn/Out\tGame Number\tMedia Label\tGame Title\tBorrower Name\r\n"
                                                             "2024/03/07 09:05:02\tgames.qvr\tOut\t12\tM  1\tTab here\tAnn Lee\r\n"));
    EXPECT_TRUE(history->ok());

    // The user's separators take the place of "/" and ":".
    useLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(LoanHistory::FormatTime(fixedClock()), QStringLiteral("2024.03.07 09:05:02"));
    useLocale(QLocale(QLocale::Finnish, QLocale::Finland));
    EXPECT_EQ(LoanHistory::FormatTime(fixedClock()), QStringLiteral("2024.03.07 09.05.02"));
    // A format without separators (month names) keeps the default marks.
    useLocale(QLocale::c());
    EXPECT_EQ(LoanHistory::FormatTime(fixedClock()), QStringLiteral("2024/03/07 09:05:02"));
}

TEST_F(LoansTest, HistoryAppendsAndReportsAFileItCannotWrite)
{
    // Drops the fixture's history so that only the two writers below touch h.csv.
    history.reset();
    const QString path = dir.filePath(QStringLiteral("h.csv"));
    LoanHistory(path, QString()).AddEvent(QStringLiteral("A"), 1, true, QStringLiteral("T"), QString());
    // The second writer finds the file already present and adds no second header.
    LoanHistory(path, QString()).AddEvent(QStringLiteral("A"), 1, false, QStringLiteral("T"), QString());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()).count(QStringLiteral("\r\n")), 3); // one header, two events

    LoanHistory broken(dir.filePath(QStringLiteral("missing/h.csv")), QString());
    EXPECT_FALSE(broken.ok());
    broken.AddEvent(QStringLiteral("A"), 1, true, QStringLiteral("T"), QString()); // ignored
}

TEST_F(LoansTest, DisabledHistoryTouchesNoFile)
{
    QTemporaryDir program;
    const QString saved = ProgramFolder();
    // The program folder gets a trailing slash, and the default history path is built inside it.
    SetProgramFolder(program.path() + u'/');
    Settings s;
    s.Reset();
    EXPECT_EQ(LoanHistory::PathFromSettings(s), program.filePath(QStringLiteral("Loans history.csv")));
    s.Options.Files.History.Enabled = false;
    // A disabled history opens nothing, and the book below, given no history, lends without
    // creating any file.
    EXPECT_EQ(LoanHistory::Open(s, QStringLiteral("/x/c.qvr")), nullptr);
    Game *g = add(1, QStringLiteral("A"));
    LoanBook book(catalog, {}, nullptr);
    book.CheckOut({g}, all(), g, QStringLiteral("Ann"), {});
    EXPECT_TRUE(QDir(program.path()).entryList(QDir::Files).isEmpty());
    SetProgramFolder(saved);
}

TEST_F(LoansTest, FindNextWrapsAndSortingBreaksTies)
{
    const QStringList titles{QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("Gamma"), QStringLiteral("Beta 2")};
    // Matching ignores case: BETA finds beta at 1; from 1 the next match is Beta 2 at 3, and from
    // 3 the search wraps back to 1.
    EXPECT_EQ(LoanBook::FindNext(titles, -1, QStringLiteral("BETA")), 1);
    EXPECT_EQ(LoanBook::FindNext(titles, 1, QStringLiteral("beta")), 3);
    EXPECT_EQ(LoanBook::FindNext(titles, 3, QStringLiteral("beta")), 1);
    EXPECT_EQ(LoanBook::FindNext(titles, 0, QStringLiteral("zzz")), -1);
    EXPECT_EQ(LoanBook::FindNext({QStringLiteral("Alpha")}, -1, QStringLiteral("a")), -1);

    Game *a = add(2, QStringLiteral("b"), QStringLiteral("L"));
    Game *b = add(1, QStringLiteral("a"), QStringLiteral("L"));
    Game *c = add(2, QStringLiteral("a"), QStringLiteral("L"));
    LoanBook book(catalog, {});
    std::vector<Game *> games = all();
    // Labels tie, so numbers decide: b (1) comes first, then c and a share 2, and their titles a <
    // b put c before a.
    book.SortGames(games, 2, 4); // label: all equal, then number, then title
    EXPECT_EQ(games, (std::vector<Game *>{b, c, a}));
    // Column -1 gives the exact reverse of that order.
    book.SortGames(games, -1, 4);
    EXPECT_EQ(games, (std::vector<Game *>{a, c, b}));
    book.SortGames(games, 99, 3); // out of range: number ascending
    EXPECT_EQ(games, (std::vector<Game *>{b, c, a}));

    std::vector<BorrowerEntry> people{{QStringLiteral("bob"), 2}, {QStringLiteral("Ann"), 2}, {QStringLiteral("Cy"), 1}};
    // Cy has the smallest quantity; Ann and bob tie at 2, and Ann sorts first ignoring case.
    LoanBook::SortBorrowers(people, 2); // by quantity, ties by name ignoring case
    EXPECT_EQ(people[0].name, QStringLiteral("Cy"));
    EXPECT_EQ(people[1].name, QStringLiteral("Ann"));
}

TEST_F(LoansTest, PickListFollowsTheBorrowersList)
{
    add(1, QStringLiteral("A"), {}, QStringLiteral("New"));
    LoanBook book(catalog, {QStringLiteral("Old"), QStringLiteral("Kept")});
    book.DeleteBorrower(QStringLiteral("Old"));
    // Old stays out because it was deleted, Kept remains, and New is added because a game names
    // it.
    EXPECT_EQ(book.SyncBorrowerList({QStringLiteral("Old"), QStringLiteral("Kept")}), (QStringList{QStringLiteral("Kept"), QStringLiteral("New")}));
}

// The history as the window reads it back: what this program wrote, and files damaged or edited
// by hand.
TEST_F(LoansTest, HistoryReadsBackNewestFirst)
{
    const QString path = dir.filePath(QStringLiteral("read.csv"));
    {
        // The writer lives only in this block, so its two events are in the file before the raw
        // lines are appended.
        LoanHistory h(path, QStringLiteral("games.qvr"));
        h.setClock(&fixedClock);
        h.AddEvent(QStringLiteral("Ann"), 3, true, QStringLiteral("Tab\there"), QStringLiteral("L1"));
        h.AddEvent(QStringLiteral("Ann"), 3, false, QStringLiteral("Tab\there"), QString());
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("\r\n\nshort\tline\ncaf\xe9\t\t\t\t\t\tB\r\n"); // blank lines, a short line, a Windows-1252 byte
    f.close();
    // Events come newest first: the appended café line, the short line, then the In and Out
    // events; blank lines yield nothing.
    const LoanHistoryTable table = ReadLoanHistory(path);
    EXPECT_TRUE(table.error.isEmpty());
    ASSERT_EQ(table.events.size(), 4u);
    // The invalid UTF-8 byte decodes as é, so a file edited by hand still reads.
    EXPECT_EQ(table.events[0].value(0), QStringLiteral("caf\u00e9"));
    // A short line is padded with empty fields up to seven, the header's width.
    EXPECT_EQ(table.events[1], (QStringList{QStringLiteral("short"), QStringLiteral("line"), {}, {}, {}, {}, {}}));
    EXPECT_EQ(table.events[2].mid(1), (QStringList{QStringLiteral("games.qvr"), QStringLiteral("In"), QStringLiteral("3"), QString(),
                                                   QStringLiteral("Tab here"), QStringLiteral("Ann")}));
    EXPECT_EQ(table.events[3].value(2), QStringLiteral("Out"));
    // The second argument caps how many events are returned.
    EXPECT_EQ(ReadLoanHistory(path, 1).events.size(), 1u); // the latest only

    // A file that does not exist is an empty history, not an error, while a folder reports an
    // error.
    const LoanHistoryTable missing = ReadLoanHistory(dir.filePath(QStringLiteral("none.csv")));
    EXPECT_TRUE(missing.events.empty());
    EXPECT_TRUE(missing.error.isEmpty());
    EXPECT_FALSE(ReadLoanHistory(dir.path()).error.isEmpty()); // a folder cannot be read
}

} // namespace
