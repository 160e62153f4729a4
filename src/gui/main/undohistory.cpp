/*
 * Keeps catalog edits as undoable steps on a QUndoStack. record() runs a change through a
 * StepRecorder, turns what it found into a CatalogStep, builds the caption and pushes a
 * StepCommand. A record() call made while another one is running reuses that call's recorder. On
 * undo and redo, StepCommand applies its step to the history's current catalog and adds the
 * touched games to a buffer the history shares with its commands. The stack's indexChanged handler
 * then emits that buffer once and empties it. setCatalog empties the stack.
 */
#include "gui/main/undohistory.h"

#include <QUndoCommand>
#include <QUndoStack>

namespace vgc {

// One step on the stack. Pushed after its change is made, so the push's own redo does nothing.
class StepCommand : public QUndoCommand
{
public:
    // The history is only pointed to, not owned; the step is moved in.
    StepCommand(UndoHistory *history, CatalogStep step, const QString &text, int joinKey)
        : m_history(history)
        , m_step(std::move(step))
        , m_joinKey(joinKey)
    {
        setText(text);
    }
    // QUndoStack calls mergeWith only when this id equals the next command's id and is not -1, so
    // the default joinKey of -1 never merges.
    int id() const override { return m_joinKey; }
    bool mergeWith(const QUndoCommand *other) override
    {
        // The stack hands over the later step and deletes it after a merge.
        auto *later = const_cast<StepCommand *>(static_cast<const StepCommand *>(other));
        // A false result from absorb keeps the later step as a command of its own.
        return m_step.absorb(std::move(later->m_step));
    }
    void undo() override { apply(true); }
    void redo() override
    {
        // m_done starts true, so the redo that push() runs at once is skipped, because record()
        // has already made the change; every later redo applies the step.
        if (m_done) {
            m_done = false;
            return;
        }
        apply(false);
    }

private:
    void apply(bool undoing)
    {
        GameList *catalog = m_history->m_catalog;
        // With no catalog, nothing is applied and the buffer is left as it was.
        if (!catalog)
            return;
        if (undoing)
            m_step.undo(*catalog);
        else
            m_step.redo(*catalog);
        // A jump in the history runs many steps; the window hears of them once, at the end.
        std::vector<GamePtr> games = m_step.affectedGames(undoing);
        // Appends rather than replaces, so all steps run by one index jump add up in the buffer.
        m_history->m_applied.insert(m_history->m_applied.end(), std::make_move_iterator(games.begin()),
                                    std::make_move_iterator(games.end()));
        m_history->m_appliedAny = true;
    }

    UndoHistory *m_history;
    CatalogStep m_step;
    int m_joinKey;
    bool m_done = true;
};

UndoHistory::UndoHistory(QObject *parent)
    : QObject(parent)
    , m_stack(new QUndoStack(this))
{
    m_stack->setObjectName(QStringLiteral("UndoStack"));
    // A push also changes the index, but its skipped redo leaves m_appliedAny false, so nothing is
    // emitted for it.
    connect(m_stack, &QUndoStack::indexChanged, this, [this] {
        if (!m_appliedAny)
            return;
        std::vector<GamePtr> games;
        // The buffer is emptied before the emit, so an undo started from a handler collects into a
        // fresh buffer.
        games.swap(m_applied);
        m_appliedAny = false;
        emit applied(games);
    });
}

UndoHistory::~UndoHistory() = default;

void UndoHistory::setCatalog(GameList *catalog)
{
    m_catalog = catalog;
    // Clearing comes first: QUndoStack accepts a new undo limit only while it is empty.
    m_stack->clear();
    m_stack->setUndoLimit(m_limit);
}

void UndoHistory::setLimit(int steps)
{
    m_limit = qMax(0, steps);
    // Otherwise the new limit waits for the next setCatalog, which empties the stack.
    if (m_stack->count() == 0)
        m_stack->setUndoLimit(m_limit);
}

void UndoHistory::record(const QString &caption, const std::function<void(StepRecorder &)> &change, bool wholeList, int joinKey)
{
    if (m_recorder || !m_catalog) {
        if (m_recorder)
            change(*m_recorder);
        else {
            // With no catalog, the change still runs, but against a throwaway empty list, and
            // nothing is kept.
            GameList none;
            StepRecorder ignored(none, false);
            change(ignored);
        }
        return;
    }
    StepRecorder recorder(*m_catalog, wholeList);
    m_recorder = &recorder;
    // The guard resets m_recorder even if `change` throws, so later calls do not see a dead
    // recorder.
    struct Reset
    {
        StepRecorder *&p;
        ~Reset() { p = nullptr; }
    } reset{m_recorder};
    change(recorder);
    m_recorder = nullptr;
    CatalogStep step = recorder.finish(*m_catalog);
    // A change that altered nothing pushes no step.
    if (step.isEmpty())
        return;
    // For example, 2 games added and 1 removed give 3; nothing added or removed with 5 changed
    // gives 5.
    const int count = step.addedCount() + step.removedCount() > 0 ? step.addedCount() + step.removedCount() : step.changedCount();
    QString text = caption;
    // For example, the caption "Delete game|Delete %d games" gives "Delete game" for a count of 1
    // and "Delete 3 games" for a count of 3.
    if (const qsizetype bar = text.indexOf(u'|'); bar >= 0)
        text = count == 1 ? text.left(bar) : text.mid(bar + 1);
    text.replace(QLatin1String("%d"), QString::number(count));
    // The stack takes ownership of the command.
    m_stack->push(new StepCommand(this, std::move(step), text, joinKey));
}

} // namespace vgc
