#pragma once

#include <QtGlobal>

namespace vgc {

class Game;
class GameList;

// What to do when a chosen number is already carried by another game.
enum class DuplicateChoice : int { None = -1, Accept = 0, GiveAnother = 1, Shift = 2 };

// The number offered for a new game: the first free number or the highest plus one. Both
// sort the catalog by number.
qint32 ProposeNumber(GameList &catalog, bool firstAvailable);

// Applies the choice for number `n` taken by `game` (the new game in add mode, still at the
// end of the catalog; the renumbered game, still with its old number, in change mode).
// Returns true when numbers changed and the list needs rebuilding.
bool ResolveDuplicate(GameList &catalog, DuplicateChoice choice, qint32 n, const Game *game, bool firstAvailable);

} // namespace vgc
