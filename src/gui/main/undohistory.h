#pragma once

#include "catalog/catalogstep.h"

#include <QObject>

#include <functional>
#include <vector>

class QUndoStack;

namespace vgc {

// The undo history of the open catalog: a QUndoStack of catalog steps. Changes run through
// record(), which keeps what they did as one step; undo and redo apply the steps to the catalog
// and say which games they touched, for the window to show.
class UndoHistory : public QObject
{
    Q_OBJECT
public:
    explicit UndoHistory(QObject *parent);
    ~UndoHistory() override;

    QUndoStack *stack() const { return m_stack; }
    // The catalog the steps apply to; a new one (new, open, reload) starts an empty history.
    void setCatalog(GameList *catalog);
    // Steps kept before the oldest are dropped; 0 keeps them all. Takes effect when the history
    // is empty (the stack accepts no new limit before).
    void setLimit(int steps);

    // Runs `change` and keeps what it did to the catalog as one step named `caption` ("%d" is the
    // number of games added or removed, else changed; "one|many" captions pick by that number).
    // A change made while another one records joins that one's step. With `wholeList` off only
    // the watched games and the properties are compared, for changes that add and remove nothing.
    // A step with the same `joinKey` (0 or more) as the step before it joins that one (the two
    // halves of a paste), unless the history was saved in between.
    void record(const QString &caption, const std::function<void(StepRecorder &)> &change, bool wholeList = true, int joinKey = -1);
    bool recording() const { return m_recorder != nullptr; }

signals:
    // After undo or redo (of one step, or of several for a jump in the history): the games the
    // steps put back, added or changed.
    void applied(const std::vector<vgc::GamePtr> &games);

private:
    friend class StepCommand;
    QUndoStack *m_stack;
    GameList *m_catalog = nullptr;
    StepRecorder *m_recorder = nullptr;
    std::vector<GamePtr> m_applied; // games of the steps applied since the history last moved
    bool m_appliedAny = false;
    int m_limit = 0;
};

} // namespace vgc
