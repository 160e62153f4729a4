#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace vgc {

class Game;
class GameList;
class LoanHistory;

// One line of the borrowers list.
struct BorrowerEntry
{
    QString name;
    int quantity = 0;
};

// The "same number" and "same label" switches of check-out and check-in.
struct LoanSwitches
{
    bool sameNumber = false;
    bool sameLabel = false;
};

struct CheckOutResult
{
    bool focusedRefused = false; // the focused game is lent to somebody else: nothing was done
    QStringList refused;         // "number. title" of games lent to somebody else
    std::vector<Game *> lent;    // games lent now, in the order they were lent
};

// The rules of the Loans window, without a widget: the borrowers with their counts, checking
// games out and in, and deleting a borrower. Loans live in the games' Borrower field; each
// change is appended to the history when one is given.
class LoanBook
{
public:
    // Borrowers in order of first appearance in the catalog (names compared ignoring case,
    // first spelling kept), then the names of `borrowerList` not listed yet, with 0 games.
    LoanBook(GameList &catalog, const QStringList &borrowerList, LoanHistory *history = nullptr);

    GameList &catalog() const { return m_catalog; }
    const std::vector<BorrowerEntry> &Borrowers() const { return m_borrowers; }
    int IndexOfBorrower(const QString &name) const; // ignoring case; -1 when not listed
    QStringList BorrowerNames() const;

    // The games lent to exactly `name`, in catalog order.
    std::vector<Game *> LentTo(const QString &name) const;

    // Adds a borrower with 0 games; an empty or listed name adds nothing. Returns its index.
    int AddBorrower(const QString &name);
    // Removes the borrower and frees every game lent to exactly that name, without history.
    // Returns the freed games.
    std::vector<Game *> DeleteBorrower(const QString &name);

    // `selected` in the order of the games list; `candidates` is every game a switch may add (the
    // games list). Nothing changes when `focused` is lent to somebody other than `borrower`.
    CheckOutResult CheckOut(const std::vector<Game *> &selected, const std::vector<Game *> &candidates, const Game *focused,
                            const QString &borrower, LoanSwitches switches);
    // `selected` and `candidates` come from the borrower's lent games. Returns the games freed.
    std::vector<Game *> CheckIn(const std::vector<Game *> &selected, const std::vector<Game *> &candidates, const QString &borrower,
                                LoanSwitches switches);

    // True once a game's Borrower was changed.
    bool Changed() const { return m_changed; }

    // The pick list brought in line with the borrowers list: names no longer listed leave it,
    // new names are appended.
    QStringList SyncBorrowerList(const QStringList &borrowerList) const;

    // The next game after `start` (or the first when `start` is -1), wrapping round, whose title
    // holds `text` ignoring case; -1 when none or with fewer than two titles.
    static int FindNext(const QStringList &titles, int start, const QString &text);

    // Sort states of the lists: 0 or +-(column + 1), negative for descending. Out-of-range
    // states read as the first column ascending.
    static int NormalSortState(int state, int columns);
    // Games by number, label, title and (with four columns) borrower; ties by the other columns
    // in that order, then by catalog order.
    void SortGames(std::vector<Game *> &games, int state, int columns) const;
    // Borrowers by name (ties by quantity) or by quantity (ties by name).
    static void SortBorrowers(std::vector<BorrowerEntry> &names, int state);

private:
    void lend(Game *game, const QString &borrower, CheckOutResult &result);
    void addQuantity(const QString &name, int delta);

    GameList &m_catalog;
    LoanHistory *m_history;
    std::vector<BorrowerEntry> m_borrowers;
    bool m_changed = false;
};

// The title shown for a game in loan lists and history lines.
QString LoanTitle(const Game &game);

// A borrower changed outside the Loans window (typed in the game form): a return for the old
// borrower, then a loan to the new one, each only when that name is not empty. Call before the
// game takes the new name.
void RecordBorrowerChange(LoanHistory &history, const Game &game, const QString &newBorrower);

} // namespace vgc
