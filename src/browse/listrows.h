#pragma once

#include "catalog/game.h"
#include "catalog/localeutil.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace vgc {

class GameList;

// The game list's preferences (Options/GameList and its title display).
struct ListOptions
{
    bool groupNotAlone = false;
    bool groupUnique = true;
    bool groupEmpty = true;
    bool groupCount = true;
    bool groupExpand = false;
    bool groupsAbove = true;
    bool groupLabelNumber = false;
    int titleColumn = 2;
    bool prefixesUse = false;
};

// The view state that decides which rows exist and in what order.
struct ListQuery
{
    int groupField = AllFields; // -1: no grouping
    bool gridMode = false;
    bool filterOn = false;
    QString findValue;
    int findField = AllFields;
    bool wholeField = false;
    int sortSection = 0; // list mode 0 number, 1 title; grid mode 2..32
    bool descending = false;
};

// Translatable captions of the two special groups.
struct ListTexts
{
    QString none = QStringLiteral("< none >");
    QString others = QStringLiteral("< others >");
};

// One row of the list: a game row (with a game) or a group row (with children).
struct ListRow
{
    GamePtr game;
    QString caption; // list mode: the title; grid mode: the number; group: key and count
    int parent = -1; // id of the group row, -1 at the top level
    int position = 0; // index among its siblings in display order
    bool expanded = false;
    bool removed = false; // a dissolved group; never among the shown rows
    std::vector<int> children;

    bool isGroup() const { return !game; }
};

// Grid mode shows 31 sections after the two list sections: 2 = Number, 3 = FormattedTitle,
// then every other field in FieldId order.
inline constexpr int GridFirstSection = 2;
inline constexpr int GridSectionCount = FieldCount;
int GridSectionField(int section); // -1 for a list section or beyond the grid
int GridFieldSection(int field);

// The rows of the game list computed from a catalog and the view state, without any widget:
// grouping, filtering, both orderings and the counts. Rows are addressed by a stable id
// (the index into rows()) for as long as the next Build.
class ListRows
{
public:
    void Build(GameList *catalog, const ListQuery &query, const ListOptions &options, const ListTexts &texts = {});
    // Filters again for a find value that narrows the present one (holds it, or equals it for
    // whole fields): only the games still shown are tested. Gives what Build would, provided no
    // game changed since the rows were built except through SetCaption; false, with the rows
    // left alone, when the new value does not narrow or the rows changed since.
    bool CanNarrow(const QString &findValue) const;
    bool Narrow(const QString &findValue);
    // The same in steps, so a window stays responsive over a large list: BeginNarrow starts
    // testing the shown games (false when the value does not narrow), each ContinueNarrow tests
    // more of them for about `budgetMs` and says whether all are tested, and Narrow then applies
    // the outcome without testing again. A new BeginNarrow replaces the work; any other change
    // to the rows cancels it. The rows stay as they are until Narrow.
    bool BeginNarrow(const QString &findValue);
    bool ContinueNarrow(int budgetMs);
    bool narrowing() const { return m_work != nullptr; }
    void CancelNarrow() { m_work.reset(); }
    // Orders every level again by a new sort section, as a click on the header does.
    void Sort(int section, bool descending);
    void Clear();

    const ListQuery &query() const { return m_query; }
    const ListRow &row(int id) const { return m_rows[size_t(id)]; }
    int rowCount() const { return int(m_rows.size()); }
    // The ids of the children of `id`, or of the top level for -1, in display order.
    const std::vector<int> &childrenOf(int id) const { return id < 0 ? m_top : m_rows[size_t(id)].children; }
    // -1 without a filter, else the number of games that matched.
    int matchCount() const { return m_matchCount; }
    int gameRowCount() const { return m_gameRows; }

    // Every shown row in display order, children after their group.
    std::vector<int> Flatten() const;
    // Position in `flat` of the next game row matching the find parameters after `focused`
    // (a position in `flat`, or -1), wrapping once; -1 when there is no such row.
    static int FindNext(const ListRows &rows, const std::vector<int> &flat, int focused, const QString &value, int field,
                        bool wholeField);
    // Game rows whose game carries the Selected flag, in display order.
    std::vector<int> RowsOfSelectedGames() const;
    // Every game of the catalog: Selected and Visible cleared; then every game row: Visible
    // set and Selected as `isSelected(rowId)` says.
    void MarkListState(GameList &catalog, const std::function<bool(int)> &isSelected) const;
    // The row of a game, -1 when it has none.
    int RowOfGame(const Game *game) const;
    // The first game row with the largest number, -1 without game rows.
    int RowWithLargestNumber() const;

    // Texts shown in a section. List mode: 0 number, 1 caption. Grid mode: 2 the caption,
    // 3.. the localized field values; group rows show their caption in the tree column only.
    QString CellText(int id, int section) const;
    // Sets the caption of a game row after its title changed (the row does not move).
    void SetCaption(int id, const QString &caption)
    {
        m_rows[size_t(id)].caption = caption;
        m_work.reset();
        m_keysValid = false;
        m_ranksValid = false;
        m_narrowable = false; // the game behind it may have changed in any field
    }
    // A new game's row at the end of the top level; its id.
    int AppendGameRow(GamePtr game);
    // Takes a game row out of the list (its group keeps its caption until the next build).
    void RemoveGameRow(int id);
    QString GameCaption(const Game &game) const;

private:
    void reset(const ListQuery &query, const ListOptions &options, const ListTexts &texts);
    // `known`: which games match, when the caller has tested them already.
    template<class GameAt>
    void fill(int count, const GameAt &gameAt, const std::vector<char> *known = nullptr);
    int addRow(ListRow &&row);
    void finishGroup(int id);
    void dissolveSingles();
    void sortLevel(std::vector<int> &ids);
    bool levelHasGroups(const std::vector<int> &ids) const;
    void sortGameLevel(std::vector<int> &ids);
    void sortAll();
    void narrowInPlace(const std::vector<int> &tested, const std::vector<char> &matched);

    struct NarrowWork;

    std::vector<ListRow> m_rows;
    std::shared_ptr<NarrowWork> m_work; // testing begun for a narrower find value
    TextSortKeys m_titleKeys;         // list mode: the captions' sort keys by row id
    std::vector<qint32> m_sortNumbers; // list mode: the games' numbers by row id
    std::vector<qint32> m_titleRank;   // list mode: each game's place in its level by title
    std::vector<int> m_top;
    ListQuery m_query;
    ListOptions m_options;
    ListTexts m_texts;
    int m_matchCount = -1;
    int m_gameRows = 0;
    bool m_keysValid = false;  // m_titleKeys and m_sortNumbers match the rows
    bool m_ranksValid = false; // m_titleRank holds every game level's places
    bool m_narrowable = false; // the game rows are those Build gave, in its order
};

// Whether every text that `narrower` finds is also found by `text`, so a filter on `narrower`
// needs to test only what `text` let through.
bool FindNarrows(const QString &text, const QString &narrower, bool wholeField);

// Sort section after a switch of mode: into grid mode the list sections 0 and 1 become the
// Number and FormattedTitle sections; back to list mode 3 and 4 become the title, the rest
// the number.
int SortSectionForMode(int section, bool gridMode);
// The sort section and direction stored as Main/SortColumn (section + 1, negative when
// descending), read against the number of sections present; out of range gives section 0.
int SortColumnValue(int section, bool descending);
void ReadSortColumn(int stored, int sectionCount, int &section, bool &descending);

} // namespace vgc
