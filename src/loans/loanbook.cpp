/*
 * Holds the rules of the Loans window over a catalog. The constructor builds the borrower list,
 * with counts, from the games' Borrower field. CheckOut and CheckIn change that field on the
 * selected games and on games the switches match; they also adjust the counts, set the changed
 * flag and append history events when a history is given. The borrowers list matches names
 * ignoring case, while loans compare the Borrower text exactly. The sort and search helpers only
 * rearrange or read lists the window passes in. RecordBorrowerChange covers edits made outside the
 * window.
 */
#include "loans/loanbook.h"

#include "catalog/gamelist.h"
#include "catalog/localeutil.h"
#include "loans/loanhistory.h"

#include <QHash>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace vgc {

namespace {

// Case-insensitive equality, used for the borrowers list so "Ann" and "ANN" are one entry.
bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Two games match when a switched-on rule holds: same number, or same media label text; with both
// switches off nothing matches.
bool matches(const Game &a, const Game &b, LoanSwitches s)
{
    return (s.sameNumber && a.number() == b.number()) || (s.sameLabel && a.text(MediaLabel) == b.text(MediaLabel));
}

} // namespace

QString LoanTitle(const Game &game)
{
    return game.GetFieldValue(FormattedTitle, false);
}

void RecordBorrowerChange(LoanHistory &history, const Game &game, const QString &newBorrower)
{
    // Nothing is recorded when the name is unchanged; a change from one name to another gives an
    // In for the old borrower, then an Out for the new one.
    const QString &old = game.text(Borrower);
    if (old == newBorrower)
        return;
    const QString title = LoanTitle(game);
    if (!old.isEmpty())
        history.AddEvent(old, game.number(), false, title, game.text(MediaLabel));
    if (!newBorrower.isEmpty())
        history.AddEvent(newBorrower, game.number(), true, title, game.text(MediaLabel));
}

LoanBook::LoanBook(GameList &catalog, const QStringList &borrowerList, LoanHistory *history)
    : m_catalog(catalog)
    , m_history(history)
{
    // Keys are case-folded so spellings that differ only in case share one entry; the value is the
    // entry's position in m_borrowers, which stays valid because entries are only appended here.
    QHash<QString, int> index; // case-folded name -> position
    for (const GamePtr &g : catalog) {
        const QString &name = g->text(Borrower);
        if (name.isEmpty())
            continue;
        const QString key = name.toCaseFolded();
        const auto it = index.constFind(key);
        if (it == index.cend()) {
            index.insert(key, int(m_borrowers.size()));
            m_borrowers.push_back({name, 1});
        } else {
            // Each further game lent to the same folded name adds one to the count of the first
            // spelling seen.
            ++m_borrowers[size_t(*it)].quantity;
        }
    }
    // Names from the saved list that no game is lent to are appended with a count of 0; empty
    // names and names already present are skipped.
    for (const QString &name : borrowerList)
        if (!name.isEmpty() && !index.contains(name.toCaseFolded())) {
            index.insert(name.toCaseFolded(), int(m_borrowers.size()));
            m_borrowers.push_back({name, 0});
        }
}

// A linear scan, so it also finds entries added after construction, which the constructor's hash
// does not cover.
int LoanBook::IndexOfBorrower(const QString &name) const
{
    for (size_t i = 0; i < m_borrowers.size(); ++i)
        if (sameName(m_borrowers[i].name, name))
            return int(i);
    return -1;
}

QStringList LoanBook::BorrowerNames() const
{
    QStringList names;
    for (const BorrowerEntry &b : m_borrowers)
        names << b.name;
    return names;
}

// Compares the Borrower field exactly, case included, so a game lent to "ann" is not listed for
// "Ann".
std::vector<Game *> LoanBook::LentTo(const QString &name) const
{
    std::vector<Game *> games;
    if (name.isEmpty())
        return games;
    for (const GamePtr &g : m_catalog)
        if (g->text(Borrower) == name)
            games.push_back(g.get());
    return games;
}

int LoanBook::AddBorrower(const QString &name)
{
    if (name.isEmpty())
        return -1;
    // A name differing only in case returns the existing entry's index instead of adding a second
    // one.
    const int at = IndexOfBorrower(name);
    if (at >= 0)
        return at;
    m_borrowers.push_back({name, 0});
    return int(m_borrowers.size()) - 1;
}

std::vector<Game *> LoanBook::DeleteBorrower(const QString &name)
{
    // Games are cleared before the entry goes, and the changed flag is set only when some game was
    // freed.
    std::vector<Game *> freed = LentTo(name);
    for (Game *g : freed)
        g->setText(Borrower, QString());
    if (!freed.empty())
        m_changed = true;
    // Removes entries whose name is exactly equal, case included.
    std::erase_if(m_borrowers, [&name](const BorrowerEntry &b) { return b.name == name; });
    return freed;
}

void LoanBook::addQuantity(const QString &name, int delta)
{
    // Counts never drop below zero: a count of 2 with delta -5 becomes 0. An unlisted name is
    // appended only for a positive delta.
    const int at = IndexOfBorrower(name);
    if (at >= 0)
        m_borrowers[size_t(at)].quantity = std::max(0, m_borrowers[size_t(at)].quantity + delta);
    else if (delta > 0)
        m_borrowers.push_back({name, delta});
}

// Sets the Borrower field, keeps the game in the result in lending order and logs an Out event
// when a history is attached; counts and the changed flag are left to CheckOut.
void LoanBook::lend(Game *game, const QString &borrower, CheckOutResult &result)
{
    game->setText(Borrower, borrower);
    result.lent.push_back(game);
    if (m_history)
        m_history->AddEvent(borrower, game->number(), true, LoanTitle(*game), game->text(MediaLabel));
}

CheckOutResult LoanBook::CheckOut(const std::vector<Game *> &selected, const std::vector<Game *> &candidates, const Game *focused,
                                  const QString &borrower, LoanSwitches switches)
{
    CheckOutResult result;
    // An empty borrower or an empty selection does nothing and returns an empty result.
    if (borrower.isEmpty() || selected.empty())
        return result;
    // The focused game blocks the whole check-out when another name holds it; then no game
    // changes.
    if (focused && !focused->text(Borrower).isEmpty() && focused->text(Borrower) != borrower) {
        result.focusedRefused = true;
        return result;
    }
    const std::unordered_set<const Game *> isSelected(selected.begin(), selected.end());
    // A game can be refused as a selected game and again as a switch match of another game; the
    // set keeps it to one line in result.refused.
    std::unordered_set<const Game *> noted; // a game refused once is listed once
    const auto refuse = [&](const Game *g) {
        if (noted.insert(g).second)
            result.refused << QStringLiteral("%1. %2").arg(g->number()).arg(LoanTitle(*g));
    };
    for (Game *g : selected) {
        const QString &holder = g->text(Borrower);
        if (!holder.isEmpty() && holder != borrower) {
            refuse(g);
            continue;
        }
        // A selected game already lent to this borrower is not lent again, but its switch matches
        // are still looked for.
        if (holder.isEmpty())
            lend(g, borrower, result);
        if (!switches.sameNumber && !switches.sameLabel)
            continue;
        for (Game *other : candidates) {
            // Selected games are skipped here because the outer loop handles each of them, with
            // its own refusal or lending.
            if (isSelected.count(other) || !matches(*g, *other, switches))
                continue;
            const QString &h = other->text(Borrower);
            if (h.isEmpty())
                lend(other, borrower, result);
            else if (h != borrower)
                refuse(other);
        }
    }
    // The count grows by the games actually lent. For example, 3 selected games where one is
    // refused, one is already held and one is free, with no matches, give +1.
    if (!result.lent.empty()) {
        addQuantity(borrower, int(result.lent.size()));
        m_changed = true;
    }
    return result;
}

std::vector<Game *> LoanBook::CheckIn(const std::vector<Game *> &selected, const std::vector<Game *> &candidates, const QString &borrower,
                                      LoanSwitches switches)
{
    std::vector<Game *> freed;
    // Clears one game's Borrower, records it as freed and logs an In event under the borrower
    // passed in.
    const auto give = [&](Game *g) {
        g->setText(Borrower, QString());
        freed.push_back(g);
        if (m_history)
            m_history->AddEvent(borrower, g->number(), false, LoanTitle(*g), g->text(MediaLabel));
    };
    const std::unordered_set<const Game *> isSelected(selected.begin(), selected.end());
    for (Game *g : selected) {
        if (g->text(Borrower).isEmpty())
            continue; // already given back through a switch
        give(g);
        if (!switches.sameNumber && !switches.sameLabel)
            continue;
        // Matches that are not selected and are still lent are freed too; candidates come from the
        // borrower's own games, so the holder's name is not compared here.
        for (Game *other : candidates)
            if (!isSelected.count(other) && !other->text(Borrower).isEmpty() && matches(*g, *other, switches))
                give(other);
    }
    if (!freed.empty()) {
        // The count drops by the number freed and is clamped at zero by addQuantity.
        addQuantity(borrower, -int(freed.size()));
        m_changed = true;
    }
    return freed;
}

// Keeps the given list's order for names still listed and drops the rest, then appends borrowers
// missing from it; both tests ignore case.
QStringList LoanBook::SyncBorrowerList(const QStringList &borrowerList) const
{
    QStringList result;
    for (const QString &name : borrowerList)
        if (IndexOfBorrower(name) >= 0)
            result << name;
    for (const BorrowerEntry &b : m_borrowers)
        if (!result.contains(b.name, Qt::CaseInsensitive))
            result << b.name;
    return result;
}

int LoanBook::FindNext(const QStringList &titles, int start, const QString &text)
{
    const int n = int(titles.size());
    // With a single title there is nowhere to move to, so the result is -1 even when it matches.
    if (n <= 1)
        return -1;
    // The search starts one past start and wraps. With 5 titles, start 4 begins at 0, and start 2
    // checks 3, 4, 0, 1 and finally 2 itself. A start of -1 or out of range begins at 0.
    const int first = start < 0 || start >= n ? 0 : (start + 1) % n;
    for (int k = 0; k < n; ++k) {
        const int i = (first + k) % n;
        if (titles[i].contains(text, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

int LoanBook::NormalSortState(int state, int columns)
{
    // With 4 columns, states 0, 5 and -7 become 1; -3 stays, meaning the third column descending.
    if (state == 0 || std::abs(state) > columns)
        return 1;
    return state;
}

void LoanBook::SortGames(std::vector<Game *> &games, int state, int columns) const
{
    state = NormalSortState(state, columns);
    const int column = std::abs(state) - 1;
    const bool descending = state < 0;
    // Catalog positions are the last tie-break, so otherwise equal rows keep catalog order
    // whatever order they arrived in.
    std::unordered_map<const Game *, int> order;
    for (int i = 0; i < m_catalog.Count(); ++i)
        order.emplace(m_catalog.ptrAt(i).get(), i);
    // Titles are formatted once per game instead of in every comparison.
    std::unordered_map<const Game *, QString> titles;
    for (const Game *g : games)
        titles.emplace(g, LoanTitle(*g));
    const auto compareColumn = [&titles](const Game *a, const Game *b, int c) -> int {
        switch (c) {
        case 0:
            return a->number() < b->number() ? -1 : (a->number() > b->number() ? 1 : 0);
        case 1:
            return CompareText(a->text(MediaLabel), b->text(MediaLabel));
        case 2:
            return CompareText(titles.at(a), titles.at(b));
        // Every column past the third compares the borrower.
        default:
            return CompareText(a->text(Borrower), b->text(Borrower));
        }
    };
    std::stable_sort(games.begin(), games.end(), [&](const Game *a, const Game *b) {
        int r = compareColumn(a, b, column);
        // Ties go to the other columns from the first up, skipping the sorted one. Sorting by
        // title (state 3) with 4 columns breaks ties by number, then label, then borrower.
        for (int c = 0; r == 0 && c < columns; ++c)
            if (c != column)
                r = compareColumn(a, b, c);
        if (r == 0) {
            const auto ia = order.find(a), ib = order.find(b);
            // A game not found in the catalog counts as position 0.
            r = (ia == order.end() ? 0 : ia->second) - (ib == order.end() ? 0 : ib->second);
        }
        // Descending flips the whole comparison, tie-breaks included.
        return descending ? r > 0 : r < 0;
    });
}

void LoanBook::SortBorrowers(std::vector<BorrowerEntry> &names, int state)
{
    state = NormalSortState(state, 2);
    // State 1 or -1 sorts by name, 2 or -2 by quantity; any other state reads as 1.
    const bool byQuantity = std::abs(state) == 2;
    const bool descending = state < 0;
    std::stable_sort(names.begin(), names.end(), [&](const BorrowerEntry &a, const BorrowerEntry &b) {
        const int byName = CompareText(a.name, b.name);
        const int byCount = a.quantity - b.quantity;
        const int r = byQuantity ? (byCount != 0 ? byCount : byName) : (byName != 0 ? byName : byCount);
        return descending ? r > 0 : r < 0;
    });
}

} // namespace vgc
