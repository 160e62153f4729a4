#pragma once

#include "catalog/game.h"

#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace vgc {

struct GameProperties
{
    QString Encoding = QStringLiteral("iso-8859-1");
    QString Owner;
    QString Mail;
    QString Site;
    QString Description;
};

// The catalog in memory: an ordered list of shared games and the catalog properties. Several
// lists may hold the same game; a game lives while any holder keeps it.
class GameList
{
public:
    GameList() = default;
    GameList(const GameList &) = delete;
    GameList &operator=(const GameList &) = delete;

    int Count() const { return int(m_games.size()); }
    bool isEmpty() const { return m_games.empty(); }
    // Raises std::out_of_range for an index outside 0..Count-1.
    Game &GameAt(int index) const;
    const GamePtr &ptrAt(int index) const { return m_games.at(size_t(index)); }

    void Add(GamePtr game);
    Game &AddNew(); // an empty game, without InitFields
    void Insert(int index, GamePtr game);
    void RemoveAt(int index);
    // Removes every game of `games` in one pass; the others keep their order.
    void RemoveGames(std::vector<const Game *> games);
    int IndexOf(const Game *game) const;
    void Clear();

    // Stable sorts: equal games keep their order.
    void SortByField(int field);
    void SortByFields(const QStringList &displayNames);
    void SortByFieldIds(const std::vector<int> &fields); // ids; a text-less kind ends the keys

    Game *FindByNumber(qint32 number) const;
    int CountWithNumber(qint32 number) const;
    qint32 MaxNumber(bool alreadySorted);
    qint32 FirstFreeNumber(bool alreadySorted);
    void ShiftNumbersFrom(qint32 n, const Game *game);

    bool HasPictures(bool stored, bool linkedRelative, bool linkedAbsolute) const;
    // Distinct non-empty fixed-form values of a field in list order, compared ignoring case.
    QStringList CollectValues(int field) const;
    int CountInState(int state) const;
    std::array<int, 4> StateCounts() const; // all, selected, checked, visible
    std::vector<Game *> CollectInState(int state) const;
    void CopyInState(GameList &target, int state) const;

    GameProperties &Properties() { return m_properties; }
    const GameProperties &Properties() const { return m_properties; }

    auto begin() const { return m_games.begin(); }
    auto end() const { return m_games.end(); }
    void reserve(int n) { m_games.reserve(size_t(n)); }

private:
    std::vector<GamePtr> m_games;
    GameProperties m_properties;
};

// True when a picture path carries a drive letter with a colon or a server-and-share prefix
// (or is absolute on this system).
bool HasDrivePart(const QString &path);

} // namespace vgc
