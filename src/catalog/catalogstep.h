#pragma once

#include "catalog/gamelist.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace vgc {

// What one change did to a catalog, kept small enough to go back and forth any number of times:
// the games it removed and added (the games themselves, shared, with their places), the values it
// changed in the games it kept (old and new value only), and the properties when they changed.
// Undo and redo expect the catalog as the change (or the undo) left it; places that no longer
// exist (the list was sorted or shortened meanwhile) fall back to the nearest one.
class CatalogStep
{
public:
    CatalogStep();
    ~CatalogStep();
    CatalogStep(CatalogStep &&) noexcept;
    CatalogStep &operator=(CatalogStep &&) noexcept;

    void undo(GameList &list) const;
    void redo(GameList &list) const;

    // Nothing changed: not worth a place in the history.
    bool isEmpty() const;
    // The games to show after undo (`undone`) or redo: the ones the step put back or changed.
    std::vector<GamePtr> affectedGames(bool undone) const;
    // Takes `later` (made right after this step) into this one, when both only changed values of
    // games they kept; false, with both untouched, otherwise.
    bool absorb(CatalogStep &&later);
    int addedCount() const { return int(m_added.size()); }
    int removedCount() const { return int(m_removed.size()); }
    int changedCount() const { return int(m_changed.size()); }

private:
    friend class StepRecorder;

    struct Placed
    {
        int index; // in the list without the step's change (removed) or with it (added)
        GamePtr game;
    };
    // One changed value: a field (text or number), the checked state (CheckedField) or the picture.
    struct Value
    {
        int field;
        QString oldText, newText;
        qint32 oldInt = 0, newInt = 0;
    };
    struct Picture
    {
        QString name;
        QByteArray data; // shared with the game's own bytes
        bool stored = false;
    };
    struct Changed
    {
        GamePtr game;
        std::vector<Value> values;
        std::unique_ptr<Picture[]> picture; // old and new, only when the picture changed
    };
    static constexpr int CheckedField = -1;

    void applyValues(bool undoing) const;
    // The values in which `now` differs from `old`; false when none.
    static bool compare(const Game &old, const Game &now, Changed &c);
    static void setOrder(GameList &list, const std::vector<GamePtr> &order);

    std::vector<Placed> m_removed; // by ascending index
    std::vector<Placed> m_added;   // by ascending index
    std::vector<Changed> m_changed;
    // Set only when the change reordered the games it kept (a sort): the whole order, as pointers.
    std::vector<GamePtr> m_orderBefore, m_orderAfter;
    std::unique_ptr<GameProperties[]> m_properties; // old and new, only when they changed
};

// Records a change as a CatalogStep: made before the change (it remembers the order, numbers and
// checked states of every game, and the properties), told which games or fields the change may
// edit, then asked for the step once the change is done. The memory it holds while recording is
// the games' pointers plus copies of the watched games; the step keeps only the differences.
// Without `wholeList` it remembers nothing of the list: only the watched games and the properties
// are compared, which suits a change to a few known games that adds and removes nothing.
class StepRecorder
{
public:
    explicit StepRecorder(const GameList &list, bool wholeList = true);
    ~StepRecorder();
    StepRecorder(const StepRecorder &) = delete;
    StepRecorder &operator=(const StepRecorder &) = delete;

    // Every value of `game` may change (the form's game, a picture command).
    void watch(const Game *game);
    // As watch, with the game as it was before a change already made (a script run's copies).
    void watchBefore(const Game *game, std::shared_ptr<const Game> before);
    // The text `field` may change in any game (the borrower for loans); needs `wholeList`.
    void watchField(int field);

    // The step from the recorded state to `list` as it is now.
    CatalogStep finish(const GameList &list);

private:
    struct Entry
    {
        GamePtr game;
        qint32 number;
        bool checked;
    };
    std::vector<Entry> m_before;
    std::unordered_map<const Game *, std::shared_ptr<const Game>> m_watched;
    std::vector<int> m_fields;
    std::vector<std::vector<QString>> m_fieldTexts; // per watched field, in m_before order
    GameProperties m_properties;
    bool m_wholeList;
};

} // namespace vgc
