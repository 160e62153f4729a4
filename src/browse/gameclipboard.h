#pragma once

#include <QString>

class QMimeData;

namespace vgc {

class Game;

// The clipboard form of one game: the binary game record under its own type, and a plain-text
// form ("Field: value" lines) for other programs.
QMimeData *GameToMimeData(const Game &game);
// False when the data holds no game record (or too little of one); `game` is then unusable.
bool GameFromMimeData(const QMimeData *data, Game &game);
QString GameAsText(const Game &game);

// What Copy puts on the clipboard: the form's values in `values` (Number 0, not checked) with the
// picture of `source`. A link relative to the catalog folder becomes absolute, so that it still
// resolves when pasted into a catalog elsewhere.
void PrepareClipboardGame(Game &values, const Game &source, const QString &catalogFolder);

} // namespace vgc
