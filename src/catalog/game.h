#pragma once

#include "catalog/fields.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace vgc {

namespace detail {
// Where each field lives in a game: its slot in the text or the integer array, -1 for none.
// Only stored fields get a slot, which keeps a game small in large catalogs.
inline constexpr signed char kTextSlot[FieldCount] = {-1, -1, 0,  1,  2,  -1, 3,  4,  -1, 5,  6,  7,  8,  9,  10, 11,
                                                      12, -1, -1, -1, -1, 13, -1, 14, 15, 16, 17, 18, 19, 20, 21};
inline constexpr signed char kIntSlot[FieldCount] = {0,  -1, -1, -1, -1, -1, -1, -1, 1,  -1, -1, -1, -1, -1, -1, -1,
                                                     -1, 2,  3,  4,  5,  -1, 6,  -1, -1, -1, -1, -1, -1, -1, -1};
inline constexpr int kTextSlots = 22;
inline constexpr int kIntSlots = 7;
inline constexpr int kPictureSlot = kTextSlots; // the picture's name shares the text storage
const QString &emptyText();
const QByteArray &emptyBytes();

// Bits set in a mask. std::popcount becomes a library call on the x86-64 baseline, which
// lacks the instruction; this stays inline on the paths that read a text.
constexpr int countBits(quint32 x)
{
    x = x - ((x >> 1) & 0x55555555u);
    x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
    x = (x + (x >> 4)) & 0x0f0f0f0fu;
    return int((x * 0x01010101u) >> 24);
}

// Asks the memory system early for the line at `p`. GCC 12 drops a __builtin_prefetch whose
// address hangs on a table look-up and a branch, as most of ours do, so x86 gets the instruction.
inline void prefetch(const void *p)
{
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char *>(p)));
#else
    __builtin_prefetch(p);
#endif
}

// One stored text: a QString, or the Latin-1 bytes of a long text. The game knows which from
// its masks and constructs and destroys the member in use; both types move as plain bytes.
union TextCell {
    QString text;
    QByteArray latin1;
    TextCell() = delete;
    ~TextCell() = delete;
};
} // namespace detail

// The games-to-include choice used by export, printing, scripting and statistics.
enum GameState : int { StateAll = 0, StateSelected = 1, StateChecked = 2, StateVisible = 3 };

// One catalog entry. Other code reads and writes fields through GetFieldValue, GetFieldInt and
// SetFieldValue; the typed accessors are for readers, writers and views that know the field.
class Game
{
public:
    Game() = default; // every member zero, empty or false; call InitFields for the defaults

    void InitFields();

    QString GetFieldValue(int field, bool localized) const;
    qint32 GetFieldInt(int field) const;
    void SetFieldValue(int field, const QString &text);

    // Copies every stored member (not Selected/Visible); Number only when `withNumber`.
    void Assign(const Game &source, bool withNumber);

    // format 0..3 as in the title display choice; 4 or more takes the title-column preference,
    // whose value 4 means the media label.
    QString FormattedTitle(int format, bool moveArticles) const;
    bool IsInState(int state) const;
    bool Matches(const QString &text, int field, bool wholeField) const;
    // 0 without a picture, the stored byte count, the linked file's size, or -1 when missing.
    qint64 PictureSize(const QString &catalogFolder) const;

    // Typed access. text() is meaningful for text fields, intValue() for Number, Date, Year,
    // Disks, LocalPlayers, NetworkPlayers and Rating.
    // Other fields read as empty / -1 and ignore writes.
    QString text(int field) const
    {
        const int slot = isValidField(field) ? detail::kTextSlot[field] : -1;
        if (slot < 0 || !(m_textMask & (1u << slot)))
            return QString();
        const detail::TextCell &c = cell(slot);
        return (m_packedMask & (1u << slot)) ? QString::fromLatin1(c.latin1) : c.text;
    }
    // The stored text itself, for fields other than the long texts (which may be kept packed and
    // read as empty here). Valid until the game's texts next change.
    const QString &shortText(int field) const
    {
        const int slot = isValidField(field) ? detail::kTextSlot[field] : -1;
        if (slot < 0 || !(m_textMask & (1u << slot)) || (m_packedMask & (1u << slot)))
            return detail::emptyText();
        return cell(slot).text;
    }
    // The text without a copy where it can be: the stored text itself, or `scratch` holding it
    // when it is kept packed. Valid until the game's texts or `scratch` change.
    QStringView textView(int field, QString &scratch) const;
    // The Latin-1 bytes of a text kept packed, which a search can read without unpacking them;
    // false for a text kept as it is (or none).
    bool packedText(int field, QByteArrayView &bytes) const
    {
        const int slot = isValidField(field) ? detail::kTextSlot[field] : -1;
        if (slot < 0 || !(m_packedMask & (1u << slot)))
            return false;
        bytes = cell(slot).latin1;
        return true;
    }
    void setText(int field, const QString &value)
    {
        const int slot = isValidField(field) ? detail::kTextSlot[field] : -1;
        if (slot >= 0)
            setSlotText(slot, value);
    }
    qint32 intValue(int field) const
    {
        const int slot = isValidField(field) ? detail::kIntSlot[field] : -1;
        return slot >= 0 ? m_int[slot] : -1;
    }
    void setIntValue(int field, qint32 value)
    {
        const int slot = isValidField(field) ? detail::kIntSlot[field] : -1;
        if (slot >= 0)
            m_int[slot] = value;
    }
    qint32 number() const { return m_int[0]; }
    void setNumber(qint32 n) { m_int[0] = n; }

    bool checked() const { return m_checked; }
    void setChecked(bool c) { m_checked = c; }
    bool selected() const { return m_selected; }
    void setSelected(bool s) { m_selected = s; }
    bool visible() const { return m_visible; }
    void setVisible(bool v) { m_visible = v; }

    // With stored bytes, PictureName holds only the extension (".png"); without, it is a path
    // (absolute or relative to the catalog's folder); empty means no picture.
    const QString &pictureName() const
    {
        return (m_textMask & (1u << detail::kPictureSlot)) ? cell(detail::kPictureSlot).text : detail::emptyText();
    }
    void setPictureName(const QString &name) { setSlotText(detail::kPictureSlot, name); }
    bool hasPictureData() const { return m_pictureData != nullptr; }
    const QByteArray &pictureData() const { return m_pictureData ? *m_pictureData : detail::emptyBytes(); }
    void setPictureData(const QByteArray &data);
    void clearPictureData() { m_pictureData.reset(); }

    // Gives back the room kept for texts yet to come; readers call it once a game is complete.
    void squeeze();

    // Asks the memory system early for the object's first `bytes` bytes, or for one stored text.
    // Walks over many games, which lie scattered over the heap, otherwise wait for each load.
    void prefetchObject(size_t bytes = sizeof(Game)) const
    {
        const char *p = reinterpret_cast<const char *>(this);
        for (size_t o = 0; o < bytes; o += 64)
            detail::prefetch(p + o);
    }
    void prefetchSlot(int field) const
    {
        if (isTextField(field))
            detail::prefetch(this); // where the text lies is only known from the game itself
        else if (isIntField(field))
            detail::prefetch(&m_int[detail::kIntSlot[field]]);
    }
    // The second step, once the object has arrived: where the field's text (all texts for
    // AllFields) is kept. prefetchText is the third: the characters themselves.
    void prefetchCells(int field) const
    {
        if (field == AllFields) {
            const char *p = reinterpret_cast<const char *>(m_cells);
            const size_t bytes = sizeof(detail::TextCell) * size_t(detail::countBits(m_textMask));
            for (size_t o = 0; o < bytes; o += 64)
                detail::prefetch(p + o);
            return;
        }
        const int slot = isValidField(field) ? detail::kTextSlot[field] : -1;
        if (slot >= 0 && (m_textMask & (1u << slot)))
            detail::prefetch(&cell(slot));
    }
    void prefetchText(int field) const
    {
        const int slot = isValidField(field) ? detail::kTextSlot[field] : -1;
        if (slot < 0 || !(m_textMask & (1u << slot)))
            return;
        const detail::TextCell &c = cell(slot);
        detail::prefetch((m_packedMask & (1u << slot)) ? static_cast<const void *>(c.latin1.constData())
                                                          : static_cast<const void *>(c.text.constData()));
    }

    static bool isTextField(int field) { return isValidField(field) && detail::kTextSlot[field] >= 0; }
    static bool isIntField(int field) { return isValidField(field) && detail::kIntSlot[field] >= 0; }

    Game(const Game &other);
    Game &operator=(const Game &other);
    ~Game();

private:
    // The cell of a slot that holds a text.
    const detail::TextCell &cell(int slot) const { return m_cells[detail::countBits(m_textMask & ((1u << slot) - 1))]; }
    void setSlotText(int slot, const QString &value);
    void copyFrom(const Game &other, bool withNumber);
    void destroyCell(int index, quint32 bit);
    void destroyTexts();
    void moveCells(int capacity);

    // Only the texts that are not empty are kept, in slot order, one bit per slot in the mask:
    // most games leave most fields empty, and a large catalog is mostly these texts. Long texts
    // of Latin-1 characters (descriptions, comments, ...) are kept packed, a byte per character.
    detail::TextCell *m_cells = nullptr;
    std::unique_ptr<QByteArray> m_pictureData; // set when the picture is stored in the catalog
    quint32 m_textMask = 0;
    quint32 m_packedMask = 0; // the cells that hold Latin-1 bytes rather than a QString
    qint32 m_int[detail::kIntSlots] = {};
    quint8 m_textCapacity = 0;
    bool m_checked = false;
    bool m_selected = false;
    bool m_visible = false;
};

using GamePtr = std::shared_ptr<Game>;

// How many games ahead a walk over a list asks for the memory it will read (the games
// themselves this far ahead, their texts half as far).
inline constexpr size_t PrefetchDistance = 8;

// A search text prepared once for many games: the list filter and searches over whole catalogs
// use it instead of Game::Matches, which prepares the text on every call.
// Not for use from several threads at once: it remembers the outcome for each date and rating.
class FieldMatcher
{
public:
    FieldMatcher(const QString &text, bool wholeField);
    ~FieldMatcher();
    bool matches(const Game &game, int field) const; // field 0..30 or AllFields
    // Asks early for the texts `matches` will read: the games of a list lie scattered over the
    // heap, and a walk over them should ask a few games ahead.
    void prefetch(const Game &game, int field) const;

private:
    bool matchesText(QStringView value) const;
    bool matchesAsciiFolded(QStringView value) const;
    bool matchesAsciiFolded(QByteArrayView latin1) const;
    bool matchesTextOf(const Game &game, int field) const;
    bool matchesInt(qint32 value) const;
    bool matchesRemembered(const Game &game, int field) const;
    bool formattedTitleRepeats() const;
    bool couldMatchField(int field) const;

    struct Memo;
    std::unique_ptr<Memo> m_memo;
    QString m_text;
    QString m_folded; // the text case-folded, for the ASCII fast path
    bool m_whole;
    bool m_ascii;
    bool m_titleByParts; // the formatted title can be matched on its parts
    quint32 m_possible = 0; // bit per field whose text form can hold the search text at all
};

// The article rule: "the lost world" -> "Lost world, the" when "the" is one of `prefixes`.
QString MoveArticle(const QString &title, const QStringList &prefixes);

// Rating text: tenths as "7.5" (decimal separator of the locale when `localized`), or a whole
// number when ratings are truncated; empty for -1.
QString RatingText(qint32 tenths, bool localized);
qint32 ParseRating(const QString &text);

} // namespace vgc
