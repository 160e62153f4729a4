/*
 * Records catalog changes as compact undo steps and replays them. A StepRecorder is built before a
 * change: it copies the properties and, with wholeList, every game's pointer, number and checked
 * state, plus copies of watched games and texts of watched fields. Its finish compares that record
 * with the list afterwards and fills a CatalogStep with removed and added games at their indexes,
 * old and new values of kept games, and whole before/after orders when kept games changed order.
 * undo and redo replay the step in mirror order, and absorb merges back-to-back steps that only
 * changed values.
 */
#include "catalog/catalogstep.h"

#include "catalog/fields.h"

#include <algorithm>

namespace vgc {

namespace {

// Properties count as changed only when one of these five members differs; this decides whether a
// step stores m_properties.
bool sameProperties(const GameProperties &a, const GameProperties &b)
{
    return a.Encoding == b.Encoding && a.Owner == b.Owner && a.Mail == b.Mail && a.Site == b.Site && a.Description == b.Description;
}

// `list` with `placed` (ascending indexes of the result) put in, in one pass: a hundred thousand
// games going back one insert at a time would move the rest of the list each time.
void insertPlaced(GameList &list, const auto &placed)
{
    // Indexes must ascend. Each placed game goes in just before the kept game that would otherwise
    // take its index. Example: kept [A,B,C], placed {1:X, 3:Y}: A is added at count 0; at count 1
    // X goes in, then B; at count 3 Y goes in, then C, giving [A,X,B,Y,C].
    if (placed.empty())
        return;
    std::vector<GamePtr> kept(list.begin(), list.end());
    list.Clear();
    list.reserve(int(kept.size() + placed.size()));
    auto next = placed.begin();
    for (const GamePtr &g : kept) {
        while (next != placed.end() && next->index <= list.Count())
            list.Add((next++)->game);
        list.Add(g);
    }
    for (; next != placed.end(); ++next) // places past the end (the list changed meanwhile) append
        list.Add(next->game);
}

// Removal is by game identity through RemoveGames; the stored indexes are not used here.
void removePlaced(GameList &list, const auto &placed)
{
    if (placed.empty())
        return;
    std::vector<const Game *> games;
    games.reserve(placed.size());
    for (const auto &p : placed)
        games.push_back(p.game.get());
    list.RemoveGames(std::move(games));
}

} // namespace

CatalogStep::CatalogStep() = default;
CatalogStep::~CatalogStep() = default;
// Only moves are declared, so a step is moved into the history, never copied.
CatalogStep::CatalogStep(CatalogStep &&) noexcept = default;
CatalogStep &CatalogStep::operator=(CatalogStep &&) noexcept = default;

// Appends to `c` without clearing it, so callers pass a fresh Changed. An int field records only
// oldInt/newInt and a text field only oldText/newText. A field that is neither kind is skipped.
bool CatalogStep::compare(const Game &old, const Game &now, Changed &c)
{
    for (int f = 0; f < FieldCount; ++f) {
        if (Game::isIntField(f)) {
            if (old.intValue(f) != now.intValue(f))
                c.values.push_back({f, {}, {}, old.intValue(f), now.intValue(f)});
        } else if (Game::isTextField(f)) {
            QString was = old.text(f), is = now.text(f);
            if (was != is)
                c.values.push_back({f, std::move(was), std::move(is)});
        }
    }
    // The checked state is stored as an int (0 or 1) under the CheckedField id.
    if (old.checked() != now.checked())
        c.values.push_back({CheckedField, {}, {}, old.checked(), now.checked()});
    // Name, stored flag and bytes are compared together; when any differs, both full states are
    // kept, index 0 old and index 1 new.
    if (old.pictureName() != now.pictureName() || old.hasPictureData() != now.hasPictureData() || old.pictureData() != now.pictureData())
        c.picture.reset(new Picture[2]{{old.pictureName(), old.pictureData(), old.hasPictureData()},
                                       {now.pictureName(), now.pictureData(), now.hasPictureData()}});
    // Steps stay in the history, so the spare capacity is dropped.
    c.values.shrink_to_fit();
    return !c.values.empty() || c.picture;
}

bool CatalogStep::isEmpty() const
{
    return m_removed.empty() && m_added.empty() && m_changed.empty() && m_orderBefore.empty() && !m_properties;
}

// Rebuilds the list wholesale from the stored pointers. This covers adds and removes as well,
// since each order holds the full list.
void CatalogStep::setOrder(GameList &list, const std::vector<GamePtr> &order)
{
    list.Clear();
    list.reserve(int(order.size()));
    for (const GamePtr &g : order)
        list.Add(g);
}

void CatalogStep::applyValues(bool undoing) const
{
    for (const Changed &c : m_changed) {
        Game &g = *c.game;
        for (const Value &v : c.values) {
            // Nonzero means checked, matching how compare stored the bool.
            if (v.field == CheckedField)
                g.setChecked((undoing ? v.oldInt : v.newInt) != 0);
            else if (Game::isIntField(v.field))
                g.setIntValue(v.field, undoing ? v.oldInt : v.newInt);
            else
                g.setText(v.field, undoing ? v.oldText : v.newText);
        }
        if (c.picture) {
            const Picture &p = c.picture[undoing ? 0 : 1];
            g.setPictureName(p.name);
            // A picture that was not stored has its bytes cleared, so only the name link remains.
            if (p.stored)
                g.setPictureData(p.data);
            else
                g.clearPictureData();
        }
    }
}

// Mirrors redo: undo restores values first, then places and properties. Without a recorded order,
// the added games are taken out first, so the list matches the old one minus the removed games,
// and those go back at their old ascending indexes.
void CatalogStep::undo(GameList &list) const
{
    applyValues(true);
    if (!m_orderBefore.empty()) {
        setOrder(list, m_orderBefore);
    } else {
        removePlaced(list, m_added);
        insertPlaced(list, m_removed);
    }
    if (m_properties)
        list.Properties() = m_properties[0];
}

// Places first: removed games go out by identity, then added games go in at their indexes in the
// changed list.
void CatalogStep::redo(GameList &list) const
{
    if (!m_orderAfter.empty()) {
        setOrder(list, m_orderAfter);
    } else {
        removePlaced(list, m_removed);
        insertPlaced(list, m_added);
    }
    applyValues(false);
    if (m_properties)
        list.Properties() = m_properties[1];
}

bool CatalogStep::absorb(CatalogStep &&later)
{
    // A recorded order implies a reorder, so steps with one are not merged either.
    const auto valuesOnly = [](const CatalogStep &s) {
        return s.m_removed.empty() && s.m_added.empty() && s.m_orderBefore.empty();
    };
    // Returns before anything moves, so both steps stay intact on refusal.
    if (!valuesOnly(*this) || !valuesOnly(later))
        return false;
    for (Changed &c : later.m_changed) {
        // A linear search per later game, matched by pointer identity.
        const auto mine = std::find_if(m_changed.begin(), m_changed.end(), [&c](const Changed &m) { return m.game == c.game; });
        if (mine == m_changed.end()) {
            m_changed.push_back(std::move(c));
            continue;
        }
        // Each value keeps its first old and its last new value.
        for (Value &v : c.values) {
            const auto same = std::find_if(mine->values.begin(), mine->values.end(), [&v](const Value &m) { return m.field == v.field; });
            if (same == mine->values.end()) {
                mine->values.push_back(std::move(v));
            } else {
                // This step's old value stays. Example: a title edit A→B followed by B→C merges
                // into A→C.
                same->newText = std::move(v.newText);
                same->newInt = v.newInt;
            }
        }
        // Likewise for the picture: this step's old state (index 0) stays and the later new state
        // replaces index 1.
        if (c.picture && mine->picture)
            mine->picture[1] = std::move(c.picture[1]);
        else if (c.picture)
            mine->picture = std::move(c.picture);
    }
    if (later.m_properties && m_properties)
        m_properties[1] = std::move(later.m_properties[1]);
    else if (later.m_properties)
        m_properties = std::move(later.m_properties);
    return true;
}

std::vector<GamePtr> CatalogStep::affectedGames(bool undone) const
{
    std::vector<GamePtr> games;
    // After an undo, the removed games are back in the list; after a redo, the added ones are.
    // Changed games count in both cases.
    const std::vector<Placed> &placed = undone ? m_removed : m_added;
    games.reserve(placed.size() + m_changed.size());
    for (const Placed &p : placed)
        games.push_back(p.game);
    for (const Changed &c : m_changed)
        games.push_back(c.game);
    return games;
}

// --- recording ----------------------------------------------------------------------------------

StepRecorder::StepRecorder(const GameList &list, bool wholeList)
    : m_properties(list.Properties())
    , m_wholeList(wholeList)
{
    // Without wholeList, only the properties copy above is taken; finish then compares just
    // watched games.
    if (!wholeList)
        return;
    m_before.reserve(size_t(list.Count()));
    for (const GamePtr &g : list)
        m_before.push_back({g, g->number(), g->checked()});
}

StepRecorder::~StepRecorder() = default;

void StepRecorder::watch(const Game *game)
{
    // The first copy is the baseline; later calls for the same game keep it. A null game is
    // ignored.
    if (game && !m_watched.contains(game))
        m_watched.emplace(game, std::make_shared<const Game>(*game));
}

void StepRecorder::watchBefore(const Game *game, std::shared_ptr<const Game> before)
{
    // Unlike watch, this replaces any earlier baseline for the game.
    if (game && before)
        m_watched[game] = std::move(before);
}

void StepRecorder::watchField(int field)
{
    // Ignored without wholeList, for a field that is not text, or for a field already watched.
    if (!m_wholeList || !Game::isTextField(field) || std::find(m_fields.begin(), m_fields.end(), field) != m_fields.end())
        return;
    m_fields.push_back(field);
    // One text per recorded game, in m_before order, so m_fieldTexts[k][i] belongs to m_fields[k]
    // and m_before[i].
    std::vector<QString> &texts = m_fieldTexts.emplace_back();
    texts.reserve(m_before.size());
    for (const Entry &e : m_before)
        texts.push_back(e.game->text(field));
}

CatalogStep StepRecorder::finish(const GameList &list)
{
    CatalogStep step;
    if (!m_wholeList) {
        // Games no longer in the list are skipped. The map holds raw pointers, so the list's
        // shared pointer is fetched through ptrAt. m_changed follows the map's unspecified
        // iteration order.
        for (const auto &[game, old] : m_watched) {
            const int index = list.IndexOf(game);
            CatalogStep::Changed c;
            if (index < 0 || !CatalogStep::compare(*old, *game, c))
                continue;
            c.game = list.ptrAt(index);
            step.m_changed.push_back(std::move(c));
        }
        if (!sameProperties(m_properties, list.Properties()))
            step.m_properties.reset(new GameProperties[2]{m_properties, list.Properties()});
        return step;
    }
    // Most changes keep every game in its place (edits, checks, loans): no look-up needed then.
    bool samePlaces = size_t(list.Count()) == m_before.size();
    for (size_t i = 0; samePlaces && i < m_before.size(); ++i)
        samePlaces = list.ptrAt(int(i)) == m_before[i].game;
    std::unordered_map<const Game *, size_t> before;
    if (!samePlaces) {
        before.reserve(m_before.size());
        for (size_t i = 0; i < m_before.size(); ++i)
            before.emplace(m_before[i].game.get(), i);
    }

    // On the fast path every game starts kept and the loop below does not run.
    std::vector<bool> kept(m_before.size(), samePlaces);
    bool reordered = false;
    size_t lastKept = 0;
    bool anyKept = false;
    for (int i = 0; i < list.Count() && !samePlaces; ++i) {
        const GamePtr &g = list.ptrAt(i);
        const auto it = before.find(g.get());
        if (it == before.end() || kept[it->second]) { // a game listed twice counts as added the second time
            step.m_added.push_back({i, g});
            continue;
        }
        kept[it->second] = true;
        // Kept games must keep ascending old indexes. Example: before [A,B,C], after [B,A]: B has
        // old index 1, then A has 0 < 1, so the step is a reorder. After [A,C], the indexes 0 and
        // 2 ascend, so it is only a removal of B at index 1.
        if (anyKept && it->second < lastKept)
            reordered = true;
        lastKept = it->second;
        anyKept = true;
    }
    // Unmatched old games become removals at their old indexes, ascending.
    for (size_t i = 0; i < m_before.size(); ++i)
        if (!kept[i])
            step.m_removed.push_back({int(i), m_before[i].game});
    // m_added and m_removed are still filled, for counts and affectedGames, but undo and redo
    // restore these full orders instead.
    if (reordered) {
        step.m_orderBefore.reserve(m_before.size());
        for (const Entry &e : m_before)
            step.m_orderBefore.push_back(e.game);
        step.m_orderAfter.assign(list.begin(), list.end());
    }

    for (size_t i = 0; i < m_before.size(); ++i) {
        if (!kept[i])
            continue;
        const Entry &e = m_before[i];
        const Game &now = *e.game;
        CatalogStep::Changed c;
        // A watched game is compared in full against its copy. Other games are checked only for
        // number, checked state and the watched text fields, and so never record a picture change.
        if (const auto w = m_watched.find(e.game.get()); w != m_watched.end()) {
            CatalogStep::compare(*w->second, now, c);
        } else {
            if (e.number != now.number())
                c.values.push_back({Number, {}, {}, e.number, now.number()});
            if (e.checked != now.checked())
                c.values.push_back({CatalogStep::CheckedField, {}, {}, e.checked, now.checked()});
            for (size_t k = 0; k < m_fields.size(); ++k) {
                const QString &was = m_fieldTexts[k][i];
                if (QString is = now.text(m_fields[k]); was != is)
                    c.values.push_back({m_fields[k], was, std::move(is)});
            }
        }
        if (c.values.empty() && !c.picture)
            continue;
        c.game = e.game;
        step.m_changed.push_back(std::move(c));
    }

    if (!sameProperties(m_properties, list.Properties()))
        step.m_properties.reset(new GameProperties[2]{m_properties, list.Properties()});
    return step;
}

} // namespace vgc
