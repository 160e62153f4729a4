#include "browse/listrows.h"

#include "catalog/gamelist.h"
#include "catalog/localeutil.h"
#include "catalog/textutil.h"

#include <QElapsedTimer>

#include <algorithm>
#include <numeric>
#include <thread>

namespace vgc {

int GridSectionField(int section)
{
    if (section == GridFirstSection)
        return Number;
    if (section == GridFirstSection + 1)
        return FormattedTitle;
    if (section >= 4 && section <= 7)
        return section - 3;
    if (section >= 8 && section < GridFirstSection + GridSectionCount)
        return section - 2;
    return -1;
}

int GridFieldSection(int field)
{
    if (field == Number)
        return 2;
    if (field == FormattedTitle)
        return 3;
    if (field >= 1 && field <= 4)
        return field + 3;
    if (field >= 6 && field < FieldCount)
        return field + 2;
    return -1;
}

int SortSectionForMode(int section, bool gridMode)
{
    if (gridMode)
        return section < GridFirstSection ? section + GridFirstSection : section;
    if (section <= 1)
        return section;
    return (section == 3 || section == 4) ? 1 : 0;
}

int SortColumnValue(int section, bool descending)
{
    return descending ? -(section + 1) : section + 1;
}

void ReadSortColumn(int stored, int sectionCount, int &section, bool &descending)
{
    const qint64 a = stored < 0 ? -qint64(stored) : qint64(stored);
    if (a < 1 || a > sectionCount) {
        section = 0;
        descending = false;
        return;
    }
    section = int(a) - 1;
    descending = stored < 0;
}

namespace {

// Which of `count` games match, tested on every core for a large list. A matcher is not for
// several threads, so each part has its own.
template<class GameAt>
std::vector<char> matchAll(int count, const GameAt &gameAt, const QString &value, int field, bool wholeField)
{
    std::vector<char> matched(size_t(count), 0);
    constexpr int PerThread = 25000; // below this a thread costs more than it saves
    const int threads = std::clamp(count / PerThread, 1, std::max(1, int(std::thread::hardware_concurrency())));
    // Made here: the first matcher sets up the shared locale data.
    std::vector<std::unique_ptr<FieldMatcher>> matchers;
    for (int t = 0; t < threads; ++t)
        matchers.push_back(std::make_unique<FieldMatcher>(value, wholeField));
    const auto test = [&](int part, int from, int to) {
        const FieldMatcher &matcher = *matchers[size_t(part)];
        const int Ahead = int(PrefetchDistance);
        const bool allFields = field == AllFields;
        for (int i = from; i < to; ++i) {
            if (i + Ahead < to)
                gameAt(i + Ahead)->prefetchObject(allFields ? sizeof(Game) : 4 * sizeof(QString));
            if (i + Ahead * 3 / 4 < to)
                gameAt(i + Ahead * 3 / 4)->prefetchCells(field);
            if (i + Ahead / 2 < to)
                matcher.prefetch(*gameAt(i + Ahead / 2), field);
            matched[size_t(i)] = matcher.matches(*gameAt(i), field) ? 1 : 0;
        }
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t)
        helpers.emplace_back(test, t, int(qint64(count) * t / threads), int(qint64(count) * (t + 1) / threads));
    test(0, 0, int(qint64(count) / threads));
    for (std::thread &h : helpers)
        h.join();
    return matched;
}

} // namespace

void ListRows::Clear()
{
    m_rows.clear();
    m_top.clear();
    m_work.reset();
    m_matchCount = -1;
    m_gameRows = 0;
}

QString ListRows::GameCaption(const Game &game) const
{
    if (m_query.gridMode)
        return QString::number(game.number());
    // The media-label choice is read directly: FormattedTitle treats 4 as "the preference".
    if (m_options.titleColumn == 4)
        return game.text(MediaLabel);
    return game.FormattedTitle(m_options.titleColumn, m_options.prefixesUse);
}

int ListRows::addRow(ListRow &&row)
{
    m_rows.push_back(std::move(row));
    const int id = int(m_rows.size()) - 1;
    const int parent = m_rows.back().parent;
    std::vector<int> &siblings = parent < 0 ? m_top : m_rows[size_t(parent)].children;
    siblings.push_back(id);
    return id;
}

void ListRows::finishGroup(int id)
{
    if (id < 0 || !m_options.groupCount)
        return;
    ListRow &g = m_rows[size_t(id)];
    // In one pass: a key holding "%1" must not take the count.
    g.caption = QStringLiteral("%1 (%2)").arg(g.caption, QString::number(g.children.size()));
}

void ListRows::reset(const ListQuery &query, const ListOptions &options, const ListTexts &texts)
{
    Clear();
    m_query = query;
    m_options = options;
    m_texts = texts;
    if (!IsGroupable(m_query.groupField))
        m_query.groupField = AllFields;
    if (m_query.filterOn)
        m_matchCount = 0;
    m_keysValid = false;
    m_ranksValid = false;
    m_narrowable = false;
}

void ListRows::Build(GameList *catalog, const ListQuery &query, const ListOptions &options, const ListTexts &texts)
{
    reset(query, options, texts);
    if (!catalog)
        return;
    if (m_query.groupField != AllFields)
        catalog->SortByField(m_query.groupField);
    fill(catalog->Count(), [catalog](int i) -> const GamePtr & { return catalog->ptrAt(i); });
}

bool FindNarrows(const QString &text, const QString &narrower, bool wholeField)
{
    if (text.isEmpty()) // an empty find value finds nothing
        return false;
    if (wholeField)
        return narrower.size() == text.size() && narrower.compare(text, Qt::CaseInsensitive) == 0;
    // Plain ASCII texts match with ASCII case folding, others with full case folding, which
    // folds a few more characters onto ASCII letters (the Kelvin sign onto k): mixing the two
    // would not narrow.
    const auto ascii = [](const QString &t) { return std::all_of(t.begin(), t.end(), [](QChar c) { return c.unicode() < 128; }); };
    return ascii(text) == ascii(narrower) && narrower.contains(text, Qt::CaseInsensitive);
}

bool ListRows::CanNarrow(const QString &findValue) const
{
    return m_narrowable && m_query.filterOn && FindNarrows(m_query.findValue, findValue, m_query.wholeField);
}

struct ListRows::NarrowWork
{
    QString value;
    std::vector<int> ids; // the game rows shown, in row order (the catalog order of the build)
    std::vector<char> matched;
    size_t done = 0;
};

bool ListRows::BeginNarrow(const QString &findValue)
{
    m_work.reset();
    if (!CanNarrow(findValue))
        return false;
    auto work = std::make_shared<NarrowWork>();
    work->value = findValue;
    work->ids.reserve(size_t(m_gameRows));
    for (size_t id = 0; id < m_rows.size(); ++id)
        if (m_rows[id].game && !m_rows[id].removed)
            work->ids.push_back(int(id));
    work->matched.assign(work->ids.size(), 0);
    m_work = std::move(work);
    return true;
}

bool ListRows::ContinueNarrow(int budgetMs)
{
    if (!m_work)
        return false;
    NarrowWork &w = *m_work;
    const size_t n = w.ids.size();
    QElapsedTimer clock;
    clock.start();
    size_t step = budgetMs < 0 ? n : 2048; // the first part measures what a game costs
    size_t tested = 0;
    while (w.done < n) {
        const size_t count = std::min(step, n - w.done);
        const int *ids = w.ids.data() + w.done;
        const std::vector<char> part = matchAll(
            int(count), [this, ids](int i) -> const GamePtr & { return m_rows[size_t(ids[i])].game; }, w.value, m_query.findField,
            m_query.wholeField);
        std::copy(part.begin(), part.end(), w.matched.begin() + qptrdiff(w.done));
        w.done += count;
        tested += count;
        if (budgetMs < 0)
            continue;
        const qint64 spent = clock.nsecsElapsed();
        const qint64 left = qint64(budgetMs) * 1000000 - spent;
        if (left <= 0)
            break;
        const double perGame = double(spent) / double(tested);
        step = std::max<size_t>(1024, size_t(double(left) / std::max(perGame, 1.0)));
    }
    return w.done == n;
}

bool ListRows::Narrow(const QString &findValue)
{
    if (!m_work || m_work->value != findValue || m_work->done < m_work->ids.size()) {
        if (!BeginNarrow(findValue))
            return false;
        ContinueNarrow(-1);
    }
    const std::shared_ptr<NarrowWork> work = std::move(m_work);
    if (m_query.groupField == AllFields || !m_options.groupNotAlone) {
        narrowInPlace(work->ids, work->matched);
        m_query.findValue = findValue;
        return true;
    }
    // Groups of one game dissolve as the filter changes: build again from the games that match,
    // in the order Build met them, which is already by the group field.
    std::vector<GamePtr> shown;
    shown.reserve(work->ids.size());
    for (size_t i = 0; i < work->ids.size(); ++i)
        if (work->matched[i])
            shown.push_back(std::move(m_rows[size_t(work->ids[i])].game));
    ListQuery query = m_query;
    query.findValue = findValue;
    const ListOptions options = m_options;
    const ListTexts texts = m_texts;
    reset(query, options, texts);
    const std::vector<char> all(shown.size(), 1);
    fill(int(shown.size()), [&shown](int i) -> const GamePtr & { return shown[size_t(i)]; }, &all);
    return true;
}

// Takes the games that no longer match out of the rows: the rest keep their order, which is the
// order a build would give them, and only groups whose counts changed are ordered again.
void ListRows::narrowInPlace(const std::vector<int> &tested, const std::vector<char> &matched)
{
    // Which rows go, in a table small enough to stay in the cache while the levels are walked in
    // display order, which visits the rows themselves all over.
    std::vector<char> gone(m_rows.size(), 0);
    int kept = 0;
    const size_t Ahead = PrefetchDistance;
    for (size_t i = 0; i < tested.size(); ++i) {
        // Letting go of a game touches its count, which lies beside it on the heap.
        if (i + Ahead < tested.size() && !matched[i + Ahead])
            detail::prefetch(m_rows[size_t(tested[i + Ahead])].game.get());
        if (matched[i]) {
            ++kept;
            continue;
        }
        ListRow &r = m_rows[size_t(tested[i])];
        r.removed = true;
        r.game.reset();
        gone[size_t(tested[i])] = 1;
    }
    m_gameRows = kept;
    m_matchCount = kept;
    const auto keepShown = [&gone](std::vector<int> &ids) {
        ids.erase(std::remove_if(ids.begin(), ids.end(), [&gone](int id) { return gone[size_t(id)] != 0; }), ids.end());
    };
    bool captionsChanged = false;
    for (int id : m_top) {
        ListRow &g = m_rows[size_t(id)];
        if (g.removed || !g.isGroup())
            continue;
        const size_t before = g.children.size();
        keepShown(g.children);
        if (g.children.empty()) {
            g.removed = true;
            gone[size_t(id)] = 1;
            continue;
        }
        if (g.children.size() != before && m_options.groupCount) {
            g.caption.truncate(g.caption.lastIndexOf(QLatin1String(" (")));
            finishGroup(id);
            captionsChanged = true;
        }
        for (size_t c = 0; c < g.children.size(); ++c)
            m_rows[size_t(g.children[c])].position = int(c);
    }
    keepShown(m_top);
    if (captionsChanged && levelHasGroups(m_top))
        sortLevel(m_top);
    for (size_t i = 0; i < m_top.size(); ++i)
        m_rows[size_t(m_top[i])].position = int(i);
}

template<class GameAt>
void ListRows::fill(int n, const GameAt &gameAt, const std::vector<char> *known)
{
    const int groupField = m_query.groupField;
    m_rows.reserve(size_t(n) + 64);
    m_top.reserve(groupField == AllFields ? size_t(n) : 64);
    const std::vector<char> matched = known    ? *known
                                      : m_query.filterOn ? matchAll(n, gameAt, m_query.findValue, m_query.findField, m_query.wholeField)
                                                         : std::vector<char>();
    const bool textKey = Game::isTextField(groupField) && FieldKindOf(groupField) != FieldKind::LongText;
    int current = -1;
    QString previousKey;
    QString key;
    const QString *previousRaw = nullptr; // the stored text that gave previousKey
    const int Ahead = int(PrefetchDistance);
    for (int i = 0; i < n; ++i) {
        if (m_query.filterOn && !matched[size_t(i)])
            continue;
        if (i + Ahead < n) {
            // The titles and the key of the games ahead.
            const Game &ahead = *gameAt(i + Ahead);
            ahead.prefetchObject(4 * sizeof(QString));
            if (Game::isTextField(groupField))
                ahead.prefetchSlot(groupField);
            if (m_query.gridMode) // the caption is the number
                ahead.prefetchSlot(Number);
        }
        if (i + Ahead * 3 / 4 < n) {
            const Game &ahead = *gameAt(i + Ahead * 3 / 4);
            ahead.prefetchCells(OriginalTitle);
            ahead.prefetchCells(TranslatedTitle);
            ahead.prefetchCells(groupField);
        }
        if (i + Ahead / 2 < n) {
            const Game &ahead = *gameAt(i + Ahead / 2);
            ahead.prefetchText(OriginalTitle);
            ahead.prefetchText(TranslatedTitle);
            if (Game::isTextField(groupField))
                ahead.prefetchText(groupField);
        }
        const GamePtr &g = gameAt(i);
        if (m_query.filterOn)
            ++m_matchCount;
        int parent = -1;
        if (groupField != AllFields) {
            const QString *raw = textKey ? &g->shortText(groupField) : nullptr;
            // Neighbours in a list sorted by the field mostly carry the same text.
            if (raw && previousRaw && current >= 0 && (raw->isSharedWith(*previousRaw) || *raw == *previousRaw)) {
                parent = current;
            } else {
                key = raw ? *raw : g->GetFieldValue(groupField, true);
                if (!key.isEmpty() && (key.front().isSpace() || key.back().isSpace()))
                    key = key.trimmed();
                if (key.isEmpty() && m_options.groupEmpty)
                    key = m_texts.none;
                // Without a group for empty keys the game stands at the top level, wherever it
                // falls in the catalog order, rather than in a group with an empty caption.
                if (!key.isEmpty()) {
                    if (current < 0
                        || (key.size() != previousKey.size() || key.compare(previousKey, Qt::CaseInsensitive) != 0)) {
                        finishGroup(current);
                        ListRow group;
                        group.caption = key;
                        group.expanded = m_options.groupExpand;
                        current = addRow(std::move(group));
                        previousKey = key;
                    }
                    parent = current;
                }
                previousRaw = parent >= 0 ? raw : nullptr;
            }
        }
        ListRow row;
        row.game = g;
        row.caption = GameCaption(*g);
        row.parent = parent;
        addRow(std::move(row));
        ++m_gameRows;
    }
    finishGroup(current);
    if (groupField != AllFields && m_options.groupNotAlone)
        dissolveSingles();
    sortAll();
    m_narrowable = true;
}

void ListRows::dissolveSingles()
{
    int common = -1;
    std::vector<int> top;
    top.reserve(m_top.size());
    const std::vector<int> walk = m_top;
    m_top.clear();
    for (int id : walk) {
        ListRow &r = m_rows[size_t(id)];
        if (!r.isGroup() || r.children.size() != 1) {
            m_top.push_back(id);
            continue;
        }
        const int child = r.children.front();
        r.children.clear();
        r.removed = true;
        if (m_options.groupUnique) {
            if (common < 0) {
                ListRow group;
                group.caption = m_texts.others;
                group.expanded = m_options.groupExpand;
                m_rows.push_back(std::move(group));
                common = int(m_rows.size()) - 1;
            }
            m_rows[size_t(child)].parent = common;
            m_rows[size_t(common)].children.push_back(child);
        } else {
            m_rows[size_t(child)].parent = -1;
            m_top.push_back(child);
        }
    }
    if (common >= 0) {
        m_top.push_back(common);
        finishGroup(common);
    }
}

namespace {

// std::sort on every core for a large range: parts sorted side by side, then merged. `less`
// must order strictly and totally (ties broken), so the outcome is that of one sort.
template<class It, class Less>
void parallelSort(It first, It last, Less less)
{
    const auto n = last - first;
    constexpr decltype(n) PerThread = 50000;
    const int parts = int(std::clamp<decltype(n)>(n / PerThread, 1, std::max(1u, std::thread::hardware_concurrency())));
    if (parts < 2) {
        std::sort(first, last, less);
        return;
    }
    std::vector<It> bounds;
    for (int p = 0; p <= parts; ++p)
        bounds.push_back(first + n * p / parts);
    std::vector<std::thread> helpers;
    for (int p = 1; p < parts; ++p)
        helpers.emplace_back([&bounds, &less, p] { std::sort(bounds[size_t(p)], bounds[size_t(p) + 1], less); });
    std::sort(bounds[0], bounds[1], less);
    for (std::thread &h : helpers)
        h.join();
    for (int p = 1; p < parts; ++p)
        std::inplace_merge(first, bounds[size_t(p)], bounds[size_t(p) + 1], less);
}

int sign(qint64 v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

int sign(double v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

} // namespace

void ListRows::sortLevel(std::vector<int> &ids)
{
    const size_t n = ids.size();
    if (n < 2)
        return;
    if (!m_query.gridMode && !levelHasGroups(ids)) {
        sortGameLevel(ids);
        return;
    }
    std::vector<QString> captions(n);
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t(0));
    const int section = m_query.sortSection;
    const int direction = m_query.descending ? -1 : 1;

    if (m_query.gridMode) {
        // Cells ordered by the section's type; unreadable cells before readable ones.
        const int field = GridSectionField(section);
        const FieldKind kind = field == Number ? FieldKind::Integer : FieldKindOf(field);
        const bool textual = field < 0 || kind == FieldKind::ShortText || kind == FieldKind::LongText || field == Checked
                             || field == FormattedTitle;
        std::vector<char> readable(n, 1);
        std::vector<double> values(n, 0.0);
        constexpr size_t Ahead = PrefetchDistance;
        for (size_t i = 0; i < n; ++i) {
            // The cells' games lie scattered over the heap: ask for them a few rows ahead.
            if (field >= 0 && i + Ahead < n && m_rows[size_t(ids[i + Ahead])].game)
                m_rows[size_t(ids[i + Ahead])].game->prefetchSlot(field);
            if (field >= 0 && i + Ahead * 3 / 4 < n && m_rows[size_t(ids[i + Ahead * 3 / 4])].game)
                m_rows[size_t(ids[i + Ahead * 3 / 4])].game->prefetchCells(field);
            if (field >= 0 && i + Ahead / 2 < n && m_rows[size_t(ids[i + Ahead / 2])].game)
                m_rows[size_t(ids[i + Ahead / 2])].game->prefetchText(field);
            const QString cell = CellText(ids[i], section);
            if (textual) {
                captions[i] = cell;
                continue;
            }
            bool ok = false;
            switch (kind) {
            case FieldKind::Integer:
                values[i] = double(cell.trimmed().toLongLong(&ok));
                break;
            case FieldKind::Rating:
                values[i] = userLocale().locale.toDouble(cell.trimmed(), &ok);
                break;
            case FieldKind::Date: {
                const int days = ParseUserDate(cell);
                ok = days != 0;
                values[i] = days;
                break;
            }
            default:
                break;
            }
            readable[i] = ok ? 1 : 0;
        }
        TextSortKeys keys;
        if (textual)
            keys.build(captions);
        parallelSort(order.begin(), order.end(), [&](size_t a, size_t b) {
            int r = 0;
            if (textual)
                r = keys.compare(a, b);
            else if (readable[a] != readable[b])
                r = readable[a] ? 1 : -1;
            else
                r = sign(values[a] - values[b]);
            if (r == 0) // the catalog order, whatever order the level was in before
                r = sign(qint64(ids[a]) - qint64(ids[b]));
            return r * direction < 0;
        });
    } else {
        const bool byTitle = section == 1;
        const int groupField = m_query.groupField;
        const FieldKind groupKind = FieldKindOf(groupField);
        const bool labelNumbers = m_options.groupLabelNumber && (groupField == Number || groupField == MediaLabel) && !byTitle;
        std::vector<char> isGroup(n), special(n);
        std::vector<qint64> numbers(n);
        std::vector<double> groupValues(n, 0.0);
        for (size_t i = 0; i < n; ++i) {
            const ListRow &r = m_rows[size_t(ids[i])];
            captions[i] = r.caption;
            isGroup[i] = r.isGroup() ? 1 : 0;
            if (!r.isGroup()) {
                numbers[i] = r.game->number();
                continue;
            }
            numbers[i] = LeadingInt(r.caption, 0);
            special[i] = (StartsWith(m_texts.others, r.caption) || StartsWith(m_texts.none, r.caption)) ? 1 : 0;
            if (groupKind == FieldKind::Integer)
                groupValues[i] = double(numbers[i]);
            else if (groupKind == FieldKind::Rating)
                groupValues[i] = LeadingFloat(r.caption, 0);
            else if (groupKind == FieldKind::Date)
                groupValues[i] = ParseUserDate(BeforeLast(r.caption, QStringLiteral(" ("), false));
        }
        TextSortKeys keys;
        keys.build(captions);
        const bool numericGroups = groupKind == FieldKind::Integer || groupKind == FieldKind::Rating || groupKind == FieldKind::Date;
        parallelSort(order.begin(), order.end(), [&](size_t a, size_t b) {
            int r = 0;
            if (!isGroup[a] && !isGroup[b]) {
                if (byTitle) {
                    r = keys.compare(a, b);
                    if (r == 0)
                        r = sign(numbers[a] - numbers[b]);
                } else {
                    r = sign(numbers[a] - numbers[b]);
                    if (r == 0)
                        r = keys.compare(a, b);
                }
            } else if (labelNumbers && isGroup[a] != isGroup[b]) {
                r = sign(numbers[a] - numbers[b]);
            } else if (isGroup[a] != isGroup[b]) {
                r = (isGroup[a] != 0) == m_options.groupsAbove ? -1 : 1;
            } else if (special[a] || special[b]) {
                // Both special groups after all others; between the two, by caption.
                r = special[a] && special[b] ? keys.compare(a, b) : (special[b] ? -1 : 1);
            } else if (numericGroups) {
                r = sign(groupValues[a] - groupValues[b]);
            } else {
                r = keys.compare(a, b);
            }
            if (r == 0) // the catalog order, whatever order the level was in before
                r = sign(qint64(ids[a]) - qint64(ids[b]));
            return r * direction < 0;
        });
    }

    std::vector<int> sorted(n);
    for (size_t i = 0; i < n; ++i)
        sorted[i] = ids[order[i]];
    ids.swap(sorted);
}

bool ListRows::levelHasGroups(const std::vector<int> &ids) const
{
    return std::any_of(ids.begin(), ids.end(), [this](int id) { return m_rows[size_t(id)].isGroup(); });
}

// A level of game rows only (every group's children, an ungrouped list): ordered by title then
// number, or by number then title, with the catalog order (the row id) as the last tie-break.
// Keys and numbers come from sortAll, by row id.
void ListRows::sortGameLevel(std::vector<int> &ids)
{
    const bool byTitle = m_query.sortSection == 1;
    const bool descending = m_query.descending;
    const auto &numbers = m_sortNumbers;
    const size_t n = ids.size();
    if (m_ranksValid) {
        // The places of a sort by title stand for the titles: by title is by place, by number is
        // by number then place. Places are distinct within a level, so no two keys tie.
        struct Item
        {
            quint64 key;
            int id;
        };
        std::vector<Item> items(n);
        for (size_t i = 0; i < n; ++i) {
            const size_t id = size_t(ids[i]);
            const quint64 place = quint32(m_titleRank[id]);
            items[i] = {byTitle ? place : (quint64(quint32(numbers[id]) ^ 0x80000000u) << 32 | place), int(id)};
        }
        parallelSort(items.begin(), items.end(),
                     [descending](const Item &a, const Item &b) { return descending ? a.key > b.key : a.key < b.key; });
        for (size_t i = 0; i < n; ++i)
            ids[i] = items[i].id;
        return;
    }
    parallelSort(ids.begin(), ids.end(), [&](int a, int b) {
        const size_t x = size_t(a), y = size_t(b);
        int r;
        if (byTitle) {
            r = m_titleKeys.compare(x, y);
            if (r == 0)
                r = sign(qint64(numbers[x]) - qint64(numbers[y]));
        } else {
            r = sign(qint64(numbers[x]) - qint64(numbers[y]));
            if (r == 0)
                r = m_titleKeys.compare(x, y);
        }
        if (r == 0)
            r = a - b;
        return descending ? r > 0 : r < 0;
    });
    if (byTitle) {
        // Each game's place in its level by title (then number, then catalog order), ascending.
        if (m_titleRank.size() != m_rows.size())
            m_titleRank.assign(m_rows.size(), 0);
        for (size_t i = 0; i < n; ++i)
            m_titleRank[size_t(ids[i])] = qint32(descending ? n - 1 - i : i);
    }
}

void ListRows::sortAll()
{
    if (!m_query.gridMode && !m_keysValid) {
        // Every row's key and number at once, in row order: captions lie in the order they were
        // made, and the games' numbers are asked for a few rows ahead.
        constexpr size_t Ahead = PrefetchDistance;
        m_titleKeys.build(m_rows.size(), [this](size_t id) -> const QString & {
            if (id + Ahead < m_rows.size() && !m_rows[id + Ahead].caption.isEmpty())
                __builtin_prefetch(m_rows[id + Ahead].caption.constData());
            return m_rows[id].caption;
        });
        m_sortNumbers.assign(m_rows.size(), 0);
        for (size_t id = 0; id < m_rows.size(); ++id) {
            if (id + Ahead < m_rows.size() && m_rows[id + Ahead].game)
                m_rows[id + Ahead].game->prefetchSlot(Number);
            if (m_rows[id].game)
                m_sortNumbers[id] = m_rows[id].game->number();
        }
        m_keysValid = true;
        m_ranksValid = false;
    }
    sortLevel(m_top);
    for (size_t i = 0; i < m_top.size(); ++i) {
        ListRow &r = m_rows[size_t(m_top[i])];
        r.position = int(i);
        if (r.isGroup()) {
            sortLevel(r.children);
            for (size_t c = 0; c < r.children.size(); ++c)
                m_rows[size_t(r.children[c])].position = int(c);
        }
    }
    // Every level of games alone now has its places by title. Games beside groups are ordered
    // with them, so a top level holding both gives no places to its games.
    const bool mixed = levelHasGroups(m_top) && std::any_of(m_top.begin(), m_top.end(), [this](int id) { return !m_rows[size_t(id)].isGroup(); });
    if (!m_query.gridMode && m_query.sortSection == 1 && !mixed)
        m_ranksValid = true;
}

void ListRows::Sort(int section, bool descending)
{
    m_work.reset();
    m_query.sortSection = section;
    m_query.descending = descending;
    sortAll();
}

int ListRows::AppendGameRow(GamePtr game)
{
    m_work.reset();
    ListRow row;
    row.caption = GameCaption(*game);
    row.game = std::move(game);
    row.position = int(m_top.size());
    ++m_gameRows;
    m_keysValid = false;
    m_ranksValid = false;
    m_narrowable = false; // Build would put the game in its place in the catalog order
    return addRow(std::move(row));
}

void ListRows::RemoveGameRow(int id)
{
    ListRow &r = m_rows[size_t(id)];
    if (r.isGroup() || r.removed)
        return;
    m_work.reset();
    std::vector<int> &siblings = r.parent < 0 ? m_top : m_rows[size_t(r.parent)].children;
    siblings.erase(siblings.begin() + r.position);
    for (size_t i = size_t(r.position); i < siblings.size(); ++i)
        m_rows[size_t(siblings[i])].position = int(i);
    r.removed = true;
    r.game.reset();
    --m_gameRows;
}

std::vector<int> ListRows::Flatten() const
{
    std::vector<int> flat;
    flat.reserve(size_t(m_gameRows) + m_top.size());
    for (int id : m_top) {
        flat.push_back(id);
        for (int c : m_rows[size_t(id)].children)
            flat.push_back(c);
    }
    return flat;
}

int ListRows::FindNext(const ListRows &rows, const std::vector<int> &flat, int focused, const QString &value, int field,
                       bool wholeField)
{
    const int n = int(flat.size());
    if (n <= 1)
        return -1;
    if (focused >= n)
        focused = -1;
    // The focused row itself is never tested: the search stops when it comes back to it.
    const int start = focused < 0 ? 0 : focused + 1;
    const int count = focused < 0 ? n : n - 1;
    const FieldMatcher matcher(value, wholeField);
    const int Ahead = int(PrefetchDistance);
    for (int k = 0; k < count; ++k) {
        const int pos = (start + k) % n;
        // Rows in display order visit games scattered over the heap: ask for them ahead.
        if (k + Ahead < count) {
            if (const Game *g = rows.row(flat[size_t((pos + Ahead) % n)]).game.get())
                g->prefetchObject();
        }
        if (k + Ahead * 3 / 4 < count) {
            if (const Game *g = rows.row(flat[size_t((pos + Ahead * 3 / 4) % n)]).game.get())
                g->prefetchCells(field);
        }
        if (k + Ahead / 2 < count) {
            if (const Game *g = rows.row(flat[size_t((pos + Ahead / 2) % n)]).game.get())
                matcher.prefetch(*g, field);
        }
        const ListRow &r = rows.row(flat[size_t(pos)]);
        if (!r.isGroup() && matcher.matches(*r.game, field))
            return pos;
    }
    return -1;
}

std::vector<int> ListRows::RowsOfSelectedGames() const
{
    std::vector<int> result;
    for (int id : Flatten()) {
        const ListRow &r = m_rows[size_t(id)];
        if (!r.isGroup() && r.game->selected())
            result.push_back(id);
    }
    return result;
}

void ListRows::MarkListState(GameList &catalog, const std::function<bool(int)> &isSelected) const
{
    for (const GamePtr &g : catalog) {
        g->setSelected(false);
        g->setVisible(false);
    }
    for (size_t id = 0; id < m_rows.size(); ++id) {
        const ListRow &r = m_rows[id];
        if (r.isGroup())
            continue;
        r.game->setVisible(true);
        r.game->setSelected(isSelected(int(id)));
    }
}

int ListRows::RowOfGame(const Game *game) const
{
    for (size_t id = 0; id < m_rows.size(); ++id)
        if (m_rows[id].game.get() == game)
            return int(id);
    return -1;
}

int ListRows::RowWithLargestNumber() const
{
    // The numbers kept for sorting spare a visit to every game.
    const bool known = m_keysValid && m_sortNumbers.size() == m_rows.size();
    int widest = -1;
    qint32 largest = 0;
    for (size_t id = 0; id < m_rows.size(); ++id) {
        const ListRow &r = m_rows[id];
        if (r.isGroup() || r.removed)
            continue;
        const qint32 number = known ? m_sortNumbers[id] : r.game->number();
        if (widest < 0 || number > largest) {
            widest = int(id);
            largest = number;
        }
    }
    return widest;
}

QString ListRows::CellText(int id, int section) const
{
    const ListRow &r = m_rows[size_t(id)];
    if (!m_query.gridMode) {
        if (section == 1)
            return r.caption;
        return section == 0 && !r.isGroup() ? QString::number(r.game->number()) : QString();
    }
    if (section == GridFirstSection)
        return r.caption;
    const int field = GridSectionField(section);
    if (r.isGroup() || field < 0)
        return QString();
    return r.game->GetFieldValue(field, true);
}

} // namespace vgc
