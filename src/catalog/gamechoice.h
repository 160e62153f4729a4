#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace vgc {

class Game;
class GameList;

// The games a job includes, as a user names them on a command line: all, checked, unchecked,
// visible, nopicture (games without a picture), or numbers and ranges ("1,4,10-12"). "visible"
// is what the game list shows when the window opens the catalog; the window keeps no find filter
// between runs, so that is every game.
struct GameChoice
{
    enum Kind { All, Checked, Unchecked, Visible, NoPicture, Numbers };
    Kind kind = All;
    QSet<qint32> numbers;
    QString text = QStringLiteral("all"); // as the user wrote it

    bool includes(const Game &game) const;
};

// Neither a picture stored in the catalog nor a linked picture file.
bool WithoutPicture(const Game &game);

// False with `error` when TEXT names no choice (a range may span at most a million numbers).
bool ParseGameChoice(const QString &text, GameChoice &choice, QString &error);
// Gives the chosen games the transient Selected flag (clearing it on the others) and returns the
// GameState that names exactly them, for the jobs that take a GameState.
int MarkChosenGames(GameList &list, const GameChoice &choice);

// The order a job takes the games in: number, original, translated or formatted title, or fields.
struct SortChoice
{
    enum Order { ByNumber = 0, ByOriginalTitle = 1, ByTranslatedTitle = 2, ByFormattedTitle = 3, ByFields = 4 };
    int order = ByNumber;
    QStringList fields; // ByFields: current display names
};

// TEXT is "number", "original", "translated", "formatted" or a comma-separated list of field
// names (display or attribute names, any letter case); false with `error` otherwise.
bool ParseSortChoice(const QString &text, SortChoice &choice, QString &error);
// Sorts LIST in that order (stable for equal keys).
void SortGames(GameList &list, int order, const QStringList &fields);

} // namespace vgc
