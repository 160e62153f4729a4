#include "catalog/gamelist.h"

#include "catalog/localeutil.h"

#include <QDir>
#include <QSet>

#include <algorithm>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <unordered_set>

namespace vgc {

Game &GameList::GameAt(int index) const
{
    if (index < 0 || index >= Count())
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    return *m_games[size_t(index)];
}

void GameList::Add(GamePtr game)
{
    game->squeeze(); // readers hand over complete games: no room for more texts needed
    m_games.push_back(std::move(game));
}

Game &GameList::AddNew()
{
    m_games.push_back(std::make_shared<Game>());
    return *m_games.back();
}

void GameList::Insert(int index, GamePtr game)
{
    index = std::clamp(index, 0, Count());
    m_games.insert(m_games.begin() + index, std::move(game));
}

void GameList::RemoveAt(int index)
{
    if (index >= 0 && index < Count())
        m_games.erase(m_games.begin() + index);
}

void GameList::RemoveGames(std::vector<const Game *> games)
{
    std::sort(games.begin(), games.end());
    std::erase_if(m_games, [&games](const GamePtr &g) { return std::binary_search(games.begin(), games.end(), g.get()); });
}

int GameList::IndexOf(const Game *game) const
{
    for (size_t i = 0; i < m_games.size(); ++i)
        if (m_games[i].get() == game)
            return int(i);
    return -1;
}

void GameList::Clear()
{
    m_games.clear();
}

namespace {

// Keys of one sort field, computed once per game so the comparison never formats or collates:
// a text column becomes the rank of each game's text among the column's distinct texts.
struct SortColumn
{
    std::vector<qint32> keys;

    int compare(size_t a, size_t b) const { return keys[a] < keys[b] ? -1 : (keys[a] > keys[b] ? 1 : 0); }
};

// Distinct texts are few in the fields people sort by; neighbours in a sorted list often carry
// the very same text, which a comparison with the previous one catches before any hashing.
std::vector<qint32> textRanks(const std::vector<GamePtr> &games, int field)
{
    const bool stored = Game::isTextField(field);
    QString formatted;
    std::vector<QString> distinct;
    std::vector<qint32> ids = NumberDistinctTexts(games.size(), [&](size_t i) -> const QString & {
        if (!stored) {
            formatted = games[i]->GetFieldValue(field, false);
            return formatted;
        }
        // Three steps, each waiting for the one before: the game, where its text lies, the text.
        if (i + 2 * PrefetchDistance < games.size())
            games[i + 2 * PrefetchDistance]->prefetchSlot(field);
        if (i + PrefetchDistance < games.size())
            games[i + PrefetchDistance]->prefetchCells(field);
        if (i + PrefetchDistance / 2 < games.size())
            games[i + PrefetchDistance / 2]->prefetchText(field);
        return games[i]->shortText(field); // only short texts are sorted by
    }, distinct);
    // Texts the collation holds equal share a rank, so the sort keeps their order.
    TextSortKeys keys;
    keys.build(distinct);
    const std::vector<qint32> rank = RanksInOrder(distinct.size(), [&keys](size_t a, size_t b) { return keys.compare(a, b); });
    for (qint32 &id : ids)
        id = rank[size_t(id)];
    return ids;
}

SortColumn makeColumn(const std::vector<GamePtr> &games, int field)
{
    SortColumn col;
    switch (FieldKindOf(field)) {
    case FieldKind::Integer:
    case FieldKind::Date:
    case FieldKind::Rating:
        col.keys.reserve(games.size());
        for (const GamePtr &g : games)
            col.keys.push_back(g->GetFieldInt(field));
        break;
    case FieldKind::ShortText:
        col.keys = textRanks(games, field);
        break;
    default:
        break;
    }
    return col;
}

void applyOrder(std::vector<GamePtr> &games, const std::vector<size_t> &order)
{
    std::vector<GamePtr> sorted;
    sorted.reserve(games.size());
    for (size_t i : order)
        sorted.push_back(std::move(games[i]));
    games.swap(sorted);
}

} // namespace

void GameList::SortByField(int field)
{
    SortByFieldIds({field});
}

void GameList::SortByFields(const QStringList &displayNames)
{
    std::vector<int> ids;
    for (const QString &name : displayNames)
        ids.push_back(FieldIdOfName(name));
    SortByFieldIds(ids);
}

void GameList::SortByFieldIds(const std::vector<int> &fields)
{
    // Keys after a long-text or unknown field are never consulted, so they are not built.
    std::vector<SortColumn> columns;
    for (int f : fields) {
        const FieldKind kind = FieldKindOf(f);
        if (kind == FieldKind::LongText || kind == FieldKind::Unknown)
            break;
        columns.push_back(makeColumn(m_games, f));
    }
    if (columns.empty() || m_games.size() < 2)
        return;
    const auto before = [&columns](size_t a, size_t b) {
        for (const SortColumn &c : columns) {
            const int r = c.compare(a, b);
            if (r != 0)
                return r < 0;
        }
        return false;
    };
    // The list view sorts the catalog by its group field on every refresh; mostly it is
    // already in that order.
    bool sorted = true;
    for (size_t i = 1; i < m_games.size() && sorted; ++i)
        sorted = !before(i, i - 1);
    if (sorted)
        return;
    std::vector<size_t> order(m_games.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), before);
    applyOrder(m_games, order);
}

Game *GameList::FindByNumber(qint32 number) const
{
    for (const GamePtr &g : m_games)
        if (g->number() == number)
            return g.get();
    return nullptr;
}

int GameList::CountWithNumber(qint32 number) const
{
    return int(std::count_if(m_games.begin(), m_games.end(), [number](const GamePtr &g) { return g->number() == number; }));
}

qint32 GameList::MaxNumber(bool alreadySorted)
{
    if (!alreadySorted)
        SortByField(Number);
    return m_games.empty() ? 0 : m_games.back()->number();
}

qint32 GameList::FirstFreeNumber(bool alreadySorted)
{
    if (!alreadySorted)
        SortByField(Number);
    qint32 last = 0;
    for (const GamePtr &g : m_games) {
        const qint32 n = g->number();
        if (qint64(n) > qint64(last) + 1)
            break;
        last = n;
    }
    return last + 1;
}

void GameList::ShiftNumbersFrom(qint32 n, const Game *game)
{
    SortByField(Number);
    const size_t count = m_games.size();
    size_t i = 0;
    while (i < count) {
        Game *g = m_games[i].get();
        if (g == game || g->number() < n) {
            ++i;
            continue;
        }
        g->setNumber(g->number() + 1);
        const qint32 changed = g->number();
        size_t next = i + 1;
        if (next >= count)
            break;
        if (m_games[next].get() == game && game->number() == n) {
            ++next;
            if (next >= count)
                break;
        }
        const Game *look = m_games[next].get();
        if (look == game && game->number() != n)
            break;
        if (look->number() > changed)
            break;
        i = next;
    }
}

bool HasDrivePart(const QString &path)
{
    if (path.size() >= 2 && path[1] == u':' && path[0].isLetter())
        return true;
    if (path.startsWith(QLatin1String("\\\\")) || path.startsWith(QLatin1String("//")))
        return true;
    return QDir::isAbsolutePath(path);
}

bool GameList::HasPictures(bool stored, bool linkedRelative, bool linkedAbsolute) const
{
    for (const GamePtr &g : m_games) {
        const QString &name = g->pictureName();
        if (name.isEmpty())
            continue;
        if (g->hasPictureData()) {
            if (stored)
                return true;
            continue;
        }
        const bool drive = HasDrivePart(name);
        if ((linkedRelative && !drive) || (linkedAbsolute && drive))
            return true;
    }
    return false;
}

QStringList GameList::CollectValues(int field) const
{
    QStringList values;
    QSet<QString> seen;
    // Games read from a file share the text of a value that repeats: a text met before needs no
    // folding and look-up again, which matters with large catalogs. The few texts met most lately
    // are known without a look-up at all.
    const bool stored = Game::isTextField(field) && FieldKindOf(field) != FieldKind::LongText;
    std::unordered_set<const void *> sameText;
    constexpr size_t Recent = 256;
    const void *recent[Recent] = {};
    QString formatted;
    const size_t n = m_games.size();
    for (size_t i = 0; i < n; ++i) {
        const Game &g = *m_games[i];
        if (!stored) {
            formatted = g.GetFieldValue(field, false);
        } else {
            // The games lie scattered over the heap: ask for the game, then where its text lies.
            if (i + PrefetchDistance < n)
                m_games[i + PrefetchDistance]->prefetchSlot(field);
            if (i + PrefetchDistance / 2 < n)
                m_games[i + PrefetchDistance / 2]->prefetchCells(field);
        }
        const QString &v = stored ? g.shortText(field) : formatted;
        if (v.isEmpty())
            continue;
        if (stored) {
            const void *text = v.constData();
            const void *&slot = recent[(reinterpret_cast<quintptr>(text) >> 4) % Recent];
            if (slot == text)
                continue;
            slot = text;
            if (!sameText.insert(text).second)
                continue;
        }
        const QString folded = v.toCaseFolded();
        if (seen.contains(folded))
            continue;
        seen.insert(folded);
        values << v;
    }
    return values;
}

int GameList::CountInState(int state) const
{
    return int(std::count_if(m_games.begin(), m_games.end(), [state](const GamePtr &g) { return g->IsInState(state); }));
}

std::array<int, 4> GameList::StateCounts() const
{
    std::array<int, 4> counts{Count(), 0, 0, 0};
    for (const GamePtr &g : m_games) {
        counts[1] += g->selected();
        counts[2] += g->checked();
        counts[3] += g->visible();
    }
    return counts;
}

std::vector<Game *> GameList::CollectInState(int state) const
{
    std::vector<Game *> result;
    for (const GamePtr &g : m_games)
        if (g->IsInState(state))
            result.push_back(g.get());
    return result;
}

void GameList::CopyInState(GameList &target, int state) const
{
    target.Clear();
    for (const GamePtr &g : m_games)
        if (g->IsInState(state))
            target.Add(g);
}

} // namespace vgc
