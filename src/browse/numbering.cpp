/*
 * Chooses numbers for games and settles number clashes. ProposeNumber offers either the first free
 * number or one above the highest. ResolveDuplicate either gives another game holding the taken
 * number a fresh number or shifts the numbers from that point on.
 */
#include "browse/numbering.h"

#include "catalog/gamelist.h"

namespace vgc {

qint32 ProposeNumber(GameList &catalog, bool firstAvailable)
{
    return firstAvailable ? catalog.FirstFreeNumber(false) : catalog.MaxNumber(false) + 1;
}

bool ResolveDuplicate(GameList &catalog, DuplicateChoice choice, qint32 n, const Game *game, bool firstAvailable)
{
    switch (choice) {
    case DuplicateChoice::GiveAnother: {
        Game *holder = nullptr;
        for (const GamePtr &g : catalog) {
            // Skipping `game` itself matters in add mode, where the new game already carries n and
            // would otherwise be found first.
            if (g.get() != game && g->number() == n) {
                holder = g.get();
                break;
            }
        }
        if (!holder)
            return false;
        holder->setNumber(ProposeNumber(catalog, firstAvailable));
        return true;
    }
    case DuplicateChoice::Shift:
        catalog.ShiftNumbersFrom(n, game);
        return true;
    default:
        return false;
    }
}

} // namespace vgc
