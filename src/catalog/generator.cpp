/*
 * Builds synthetic catalogs by appending games to a GameList, with every value drawn from a single
 * QRandomGenerator seeded by the caller. Fixed word tables feed pick, which draws one entry; title
 * and paragraph combine several draws into longer texts. GenerateCatalog fills each new game field
 * by field in a fixed sequence, so the order of the random draws determines the output. An
 * optional tiny stored picture is attached to some games.
 */
#include "catalog/generator.h"

#include "catalog/gamelist.h"
#include "catalog/localeutil.h"

#include <QDate>
#include <QRandomGenerator>

namespace vgc {

namespace {

// Used both for title words and for series names.
const char *const kWords[] = {
    "Shadow", "Legend", "Dragon", "Star", "Empire", "Quest", "Knight", "Galaxy", "Racer", "Storm", "Crystal",
    "Kingdom", "Iron", "Night", "Lost", "Frontier", "Dungeon", "Rogue", "Tactics", "Saga", "Hero", "Zero",
    "Ocean", "Sky", "Fire", "Ice", "Blade", "Echo", "Pixel", "Arcade", "Mystic", "Forge", "Horizon", "Riders",
    "Wings", "City", "Castle", "Station", "Planet", "Odyssey", "Chronicles", "Warriors", "Island", "Garden"};
// The empty entry makes some draws yield no article even before the one-in-three roll in title.
const char *const kArticles[] = {"The", "A", "Le", "La", "Der", "Die", "El", ""};
const char *const kPlatforms[] = {"PC", "PlayStation", "PlayStation 2", "PlayStation 4", "Nintendo 64", "GameCube",
                                  "Wii", "Nintendo Switch", "Xbox", "Xbox 360", "Dreamcast", "Game Boy Advance",
                                  "Nintendo DS", "Mega Drive", "Super Nintendo", "Amiga", "Atari ST", "MSX"};
const char *const kMedia[] = {"CD-ROM", "DVD", "Cartridge", "Blu-ray", "Download", "Floppy disk", "UMD"};
const char *const kCategories[] = {"Action", "Adventure", "Role-playing", "Strategy", "Simulation", "Sports",
                                   "Racing", "Puzzle", "Platform", "Shooter", "Fighting", "Music"};
const char *const kClassifications[] = {"PEGI 3", "PEGI 7", "PEGI 12", "PEGI 16", "PEGI 18", "ESRB E", "ESRB T", "ESRB M"};
const char *const kLanguages[] = {"English", "French", "German", "Spanish", "Italian", "Japanese", "English, French",
                                  "English, German, Spanish"};
const char *const kCompanies[] = {"Northwind Interactive", "Bluefin Studios", "Red Kite Games", "Polar Bits",
                                  "Hollow Oak", "Sunforge", "Mosaic Softworks", "Lantern Labs", "Quartz Entertainment",
                                  "Studio Nébuleuse", "Kaiju Works", "Fjord Digital"};
const char *const kBorrowers[] = {"Alice Martin", "Bruno Keller", "Chloé Dubois", "David Okafor", "Eva Lindqvist"};
const char *const kSentences[] = {
    "A sprawling adventure across a world that changes with every choice.",
    "Fast-paced action with tight controls and a memorable soundtrack.",
    "Build, manage and defend your realm against ever stronger rivals.",
    "Explore ancient ruins, solve puzzles and uncover a forgotten story.",
    "Race through neon cities at breakneck speed against friends online.",
    "Lead a small band of heroes through a tactical campaign of forty missions.",
    "A charming platformer with hand-drawn levels and hidden secrets.",
    "Survive the long night on a frozen island with scarce resources."};

// Draws a uniform index from 0 to N-1. Entries are decoded as UTF-8, so accented table entries
// come out intact.
template <size_t N>
QString pick(QRandomGenerator &rng, const char *const (&items)[N])
{
    return QString::fromUtf8(items[rng.bounded(int(N))]);
}

// Builds an optional article, one to three words and, one time in four, a sequel number from 2 to
// 5, for example "The Dragon Quest 3".
QString title(QRandomGenerator &rng)
{
    QString t;
    const QString article = pick(rng, kArticles);
    if (!article.isEmpty() && rng.bounded(3) == 0)
        t = article + u' ';
    const int words = 1 + rng.bounded(3);
    for (int i = 0; i < words; ++i) {
        if (i)
            t += u' ';
        t += pick(rng, kWords);
    }
    if (rng.bounded(4) == 0)
        t += u' ' + QString::number(2 + rng.bounded(4));
    return t;
}

// Sentences are joined by CRLF or by a space with even odds, so some texts span several lines.
QString paragraph(QRandomGenerator &rng, int sentences)
{
    QString p;
    for (int i = 0; i < sentences; ++i) {
        if (i)
            p += (rng.bounded(2) ? QStringLiteral("\r\n") : QStringLiteral(" "));
        p += pick(rng, kSentences);
    }
    return p;
}

// A tiny valid GIF (a coloured 2x2 image), different bytes per colour.
QByteArray smallGif(quint8 r, quint8 g, quint8 b)
{
    const unsigned char data[] = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x80, 0, 0, r, g, b, 0, 0, 0, ',', 0, 0, 0, 0, 2,
                                  0, 2, 0, 0, 2, 2, 0x44, 0x01, 0, ';'};
    // Copies the local array into a QByteArray that owns its bytes, since the array goes out of
    // scope on return.
    return QByteArray(reinterpret_cast<const char *>(data), sizeof data);
}

} // namespace

void GenerateCatalog(GameList &list, int count, quint64 seed, bool pictures)
{
    // Folds the 64-bit seed into 32 bits by XOR of its halves. For example, seed 0x100000001 gives
    // 1 ^ 1 = 0 and produces the same catalog as seed 0.
    QRandomGenerator rng(quint32(seed ^ (seed >> 32)));
    // Dates are stored as day counts, so the drawn dates run from this day to 8999 days after it.
    const int firstDay = DaysFromDate(QDate(2001, 1, 1));
    list.reserve(list.Count() + count);
    // Numbers continue from the current count rather than from the existing numbers: a list of 3
    // games given count 2 gets numbers 4 and 5.
    const int base = list.Count();
    // Every field below consumes draws in a fixed order. Adding, removing or reordering a draw
    // changes every later value for a given seed.
    for (int i = 0; i < count; ++i) {
        Game &g = list.AddNew();
        g.InitFields();
        g.setNumber(base + i + 1);
        // Labels run from "B1-1" to "B40-60".
        g.setText(MediaLabel, QStringLiteral("B%1-%2").arg(1 + rng.bounded(40)).arg(1 + rng.bounded(60)));
        g.setText(OriginalTitle, title(rng));
        if (rng.bounded(4) == 0)
            g.setText(TranslatedTitle, title(rng));
        g.setText(Platform, pick(rng, kPlatforms));
        g.setText(MediaType, pick(rng, kMedia));
        g.setIntValue(Date, firstDay + rng.bounded(9000));
        g.setText(Description, paragraph(rng, 1 + rng.bounded(3)));
        if (rng.bounded(3) == 0)
            g.setText(URL, QStringLiteral("https://games.example.org/g/%1").arg(base + i + 1));
        if (rng.bounded(5) == 0)
            g.setText(Series, pick(rng, kWords) + QStringLiteral(" Saga"));
        g.setText(Category, pick(rng, kCategories));
        g.setText(Classification, pick(rng, kClassifications));
        g.setText(Languages, pick(rng, kLanguages));
        g.setText(Developer, pick(rng, kCompanies));
        g.setText(Publisher, pick(rng, kCompanies));
        g.setIntValue(Year, 1982 + rng.bounded(44));
        g.setIntValue(Disks, 1 + rng.bounded(4));
        g.setIntValue(LocalPlayers, 1 + rng.bounded(4));
        // Two in three games get 0 to 63 network players. The rest get -1, and the second draw
        // happens only for those that are not -1.
        g.setIntValue(NetworkPlayers, rng.bounded(3) == 0 ? -1 : rng.bounded(64));
        if (rng.bounded(3) == 0)
            g.setText(Comments, paragraph(rng, 1));
        // One game in eight gets -1; the others get a rating from 0 to 100.
        g.setIntValue(Rating, rng.bounded(8) == 0 ? -1 : rng.bounded(101));
        if (rng.bounded(10) == 0)
            g.setText(Awards, QStringLiteral("Game of the Year %1").arg(1990 + rng.bounded(35)));
        if (rng.bounded(6) == 0)
            g.setText(Reviews, paragraph(rng, 2));
        if (rng.bounded(8) == 0)
            g.setText(Hints, QStringLiteral("Save often.\r\nTalk to everyone twice."));
        if (rng.bounded(12) == 0)
            g.setText(Cheats, QStringLiteral("Up, Up, Down, Down, Left, Right"));
        if (rng.bounded(15) == 0)
            g.setText(Borrower, pick(rng, kBorrowers));
        g.setText(CustomField1, rng.bounded(2) ? QStringLiteral("Boxed") : QStringLiteral("Loose"));
        if (rng.bounded(4) == 0)
            g.setText(CustomField2, QStringLiteral("Shelf %1").arg(1 + rng.bounded(12)));
        g.setChecked(rng.bounded(5) != 0);
        // The name holds only the extension while the picture bytes are stored, so such games
        // never count as WithoutPicture.
        if (pictures && rng.bounded(3) == 0) {
            g.setPictureName(QStringLiteral(".gif"));
            g.setPictureData(smallGif(quint8(rng.bounded(256)), quint8(rng.bounded(256)), quint8(rng.bounded(256))));
        }
        // AddNew does not squeeze the way Add does, so each game is trimmed here once it is
        // complete.
        g.squeeze();
    }
}

} // namespace vgc
