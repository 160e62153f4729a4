/*
 * Parses command-line texts into a GameChoice or a SortChoice and applies them to a GameList. Both
 * parsers write `choice` only on success and set `error` otherwise. MarkChosenGames and SortGames
 * then act on the parsed values, and GameChoice::includes decides game by game for the choices
 * that need the Selected flag.
 */
#include "catalog/gamechoice.h"

#include "catalog/fields.h"
#include "catalog/gamelist.h"

namespace vgc {

bool GameChoice::includes(const Game &game) const
{
    // All and Visible fall through to the final true, so every game is included.
    switch (kind) {
    case Checked:
        return game.checked();
    case Unchecked:
        return !game.checked();
    case NoPicture:
        return WithoutPicture(game);
    case Numbers:
        return numbers.contains(game.number());
    case All:
    case Visible:
        break;
    }
    return true;
}

bool WithoutPicture(const Game &game)
{
    return game.pictureName().isEmpty() && !game.hasPictureData();
}

bool ParseGameChoice(const QString &text, GameChoice &choice, QString &error)
{
    static const struct
    {
        const char *word;
        GameChoice::Kind kind;
    } words[] = {{"all", GameChoice::All}, {"checked", GameChoice::Checked}, {"unchecked", GameChoice::Unchecked}, {"visible", GameChoice::Visible},
                 {"nopicture", GameChoice::NoPicture}};
    GameChoice c;
    // Keywords are matched after trimming and ignoring case, so " Checked " gives Checked; any
    // other text is read as numbers.
    c.text = text.trimmed();
    for (const auto &w : words)
        if (c.text.compare(QLatin1String(w.word), Qt::CaseInsensitive) == 0) {
            c.kind = w.kind;
            choice = c;
            return true;
        }
    c.kind = GameChoice::Numbers;
    for (const QString &part : c.text.split(u',', Qt::SkipEmptyParts)) {
        const QStringList ends = part.split(u'-');
        bool ok1 = false, ok2 = true;
        const int from = ends[0].trimmed().toInt(&ok1);
        const int to = ends.size() == 2 ? ends[1].trimmed().toInt(&ok2) : from;
        // One bad part discards every number, so "1,x" fails as a whole. Two dashes, a reversed
        // range such as "5-3", or a difference over 1000000 is rejected, and the subtraction runs
        // in 64 bits so extreme ints cannot overflow.
        if (!ok1 || !ok2 || ends.size() > 2 || to < from || qint64(to) - from > 1000000) {
            c.numbers.clear();
            break;
        }
        // The 64-bit counter lets a range ending at the largest int stop; "10-12" inserts 10, 11
        // and 12.
        for (qint64 n = from; n <= to; ++n)
            c.numbers.insert(qint32(n));
    }
    if (c.numbers.isEmpty()) {
        error = QStringLiteral("--games takes all, checked, unchecked, visible, nopicture or numbers like 1,4,10-12, not \"%1\"").arg(text);
        return false;
    }
    choice = c;
    return true;
}

int MarkChosenGames(GameList &list, const GameChoice &choice)
{
    // These kinds map onto an existing state and leave the Selected flags untouched; only the
    // other kinds rewrite the flag on every game.
    if (choice.kind == GameChoice::All || choice.kind == GameChoice::Visible)
        return StateAll;
    if (choice.kind == GameChoice::Checked)
        return StateChecked;
    for (const GamePtr &g : list)
        g->setSelected(choice.includes(*g));
    return StateSelected;
}

bool ParseSortChoice(const QString &text, SortChoice &choice, QString &error)
{
    static const char *const orders[] = {"number", "original", "translated", "formatted"};
    SortChoice c;
    // The index k doubles as the SortChoice::Order value, so this table must follow the enum's
    // order.
    for (int k = 0; k < 4; ++k)
        if (text.compare(QLatin1String(orders[k]), Qt::CaseInsensitive) == 0) {
            c.order = k;
            choice = c;
            return true;
        }
    c.order = SortChoice::ByFields;
    for (const QString &raw : text.split(u',', Qt::SkipEmptyParts)) {
        const QString part = raw.trimmed();
        // A display name is tried first, then attribute names ignoring case. The display name is
        // what gets stored, because SortGames passes it to SortByFields.
        int f = FieldIdOfName(part);
        for (int k = 0; k < FieldCount && f < 0; ++k)
            if (AttributeName(k).compare(part, Qt::CaseInsensitive) == 0)
                f = k;
        if (f < 0) {
            error = QStringLiteral("--sort: unknown field \"%1\"").arg(part);
            return false;
        }
        c.fields << FieldNames()[f];
    }
    if (c.fields.isEmpty()) {
        error = QStringLiteral("--sort takes number, original, translated, formatted or field names");
        return false;
    }
    choice = c;
    return true;
}

void SortGames(GameList &list, int order, const QStringList &fields)
{
    switch (order) {
    case SortChoice::ByOriginalTitle:
        list.SortByField(OriginalTitle);
        break;
    case SortChoice::ByTranslatedTitle:
        list.SortByField(TranslatedTitle);
        break;
    case SortChoice::ByFormattedTitle:
        list.SortByField(FormattedTitle);
        break;
    case SortChoice::ByFields:
        list.SortByFields(fields);
        break;
    // ByNumber and any unknown order both sort by number.
    default:
        list.SortByField(Number);
        break;
    }
}

} // namespace vgc
