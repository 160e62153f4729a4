#include "catalog/game.h"

#include "catalog/catalogoptions.h"
#include "catalog/localeutil.h"
#include "catalog/xmlutil.h"

#include <QDir>
#include <QFileInfo>

#include <charconv>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vgc {

const QString &detail::emptyText()
{
    static const QString empty;
    return empty;
}

const QByteArray &detail::emptyBytes()
{
    static const QByteArray empty;
    return empty;
}

Game::Game(const Game &other)
{
    *this = other;
}

Game &Game::operator=(const Game &other)
{
    if (this != &other) {
        copyFrom(other, true);
        m_selected = other.m_selected;
        m_visible = other.m_visible;
    }
    return *this;
}

Game::~Game()
{
    destroyTexts();
}

namespace {

using detail::TextCell;

static_assert(sizeof(QString) == sizeof(QByteArray) && QTypeInfo<QString>::isRelocatable && QTypeInfo<QByteArray>::isRelocatable);

// The long texts, which are worth keeping packed.
constexpr quint32 packableSlots()
{
    quint32 mask = 0;
    for (int f : {Description, Comments, Awards, Reviews, Hints, Cheats, CustomField3})
        mask |= 1u << detail::kTextSlot[f];
    return mask;
}
constexpr quint32 kPackableSlots = packableSlots();

bool isLatin1(QStringView text)
{
    for (QChar c : text)
        if (c.unicode() > 0xff)
            return false;
    return true;
}

TextCell *allocateCells(int capacity)
{
    return capacity ? static_cast<TextCell *>(::operator new(sizeof(TextCell) * size_t(capacity))) : nullptr;
}

void freeCells(TextCell *cells)
{
    ::operator delete(cells);
}

// Calls `f(cellIndex, slotBit)` for every stored text in order.
template <typename F>
void forEachCell(quint32 mask, F f)
{
    for (int i = 0; mask; ++i) {
        const quint32 bit = mask & (0u - mask);
        f(i, bit);
        mask &= mask - 1;
    }
}

} // namespace

void Game::destroyCell(int index, quint32 bit)
{
    if (m_packedMask & bit)
        m_cells[index].latin1.~QByteArray();
    else
        m_cells[index].text.~QString();
    m_packedMask &= ~bit;
}

void Game::destroyTexts()
{
    forEachCell(m_textMask, [this](int i, quint32 bit) { destroyCell(i, bit); });
    freeCells(m_cells);
    m_cells = nullptr;
    m_textMask = m_packedMask = 0;
    m_textCapacity = 0;
}

void Game::moveCells(int capacity)
{
    TextCell *cells = allocateCells(capacity);
    if (m_cells && cells) // squeezed to no text, there is no room and nothing to move
        std::memcpy(static_cast<void *>(cells), static_cast<const void *>(m_cells), sizeof(TextCell) * size_t(detail::countBits(m_textMask)));
    freeCells(m_cells);
    m_cells = cells;
    m_textCapacity = quint8(capacity);
}

void Game::copyFrom(const Game &source, bool withNumber)
{
    const qint32 keep = number();
    destroyTexts();
    moveCells(detail::countBits(source.m_textMask));
    forEachCell(source.m_textMask, [&](int i, quint32 bit) {
        if (source.m_packedMask & bit)
            new (&m_cells[i].latin1) QByteArray(source.m_cells[i].latin1);
        else
            new (&m_cells[i].text) QString(source.m_cells[i].text);
    });
    m_textMask = source.m_textMask;
    m_packedMask = source.m_packedMask;
    std::copy(std::begin(source.m_int), std::end(source.m_int), std::begin(m_int));
    if (!withNumber)
        setNumber(keep);
    m_checked = source.m_checked;
    if (source.m_pictureData)
        setPictureData(*source.m_pictureData);
    else
        clearPictureData();
}

void Game::setSlotText(int slot, const QString &value)
{
    // Texts drop control characters other than TAB, CR and LF, so that every file format holds
    // the same. Every reader and editor comes through here: a clean text costs one scan, no copy.
    if (HasStrayControls(value)) [[unlikely]] {
        setSlotText(slot, WithoutStrayControls(value));
        return;
    }
    const quint32 bit = 1u << slot;
    const int count = detail::countBits(m_textMask);
    const int index = detail::countBits(m_textMask & (bit - 1));
    const bool present = m_textMask & bit;
    if (present && !value.isEmpty() && !((m_packedMask | kPackableSlots) & bit)) {
        m_cells[index].text = value; // the common case: a short text replaced
        return;
    }
    if (!present && value.isEmpty())
        return;
    // The new text is made first: `value` may be one of our own texts, which moves or goes below.
    // A text shared with other games (the readers share values that repeat) stays shared.
    const bool pack = (kPackableSlots & bit) && value.isDetached() && isLatin1(value);
    QByteArray packed;
    QString copy;
    if (pack)
        packed = value.toLatin1();
    else
        copy = value;
    if (present) {
        destroyCell(index, bit);
        if (value.isEmpty()) {
            std::memmove(static_cast<void *>(m_cells + index), static_cast<const void *>(m_cells + index + 1),
                         sizeof(TextCell) * size_t(count - index - 1));
            m_textMask &= ~bit;
            return;
        }
    } else {
        if (count == m_textCapacity) // room for a few more: a game being read gets its texts one by one
            moveCells(std::min(count + 8, detail::kTextSlots + 1));
        std::memmove(static_cast<void *>(m_cells + index + 1), static_cast<const void *>(m_cells + index),
                     sizeof(TextCell) * size_t(count - index));
        m_textMask |= bit;
    }
    if (pack) {
        new (&m_cells[index].latin1) QByteArray(std::move(packed));
        m_packedMask |= bit;
    } else {
        new (&m_cells[index].text) QString(std::move(copy));
    }
}

void Game::squeeze()
{
    const int count = detail::countBits(m_textMask);
    if (count != m_textCapacity)
        moveCells(count);
}

QStringView Game::textView(int field, QString &scratch) const
{
    const int slot = isValidField(field) ? detail::kTextSlot[field] : -1;
    if (slot < 0 || !(m_textMask & (1u << slot)))
        return {};
    const TextCell &c = cell(slot);
    if (!(m_packedMask & (1u << slot)))
        return c.text;
    const qsizetype n = c.latin1.size();
    scratch.resize(n); // keeps its room from the last call
    char16_t *out = reinterpret_cast<char16_t *>(scratch.data());
    const auto *in = reinterpret_cast<const uchar *>(c.latin1.constData());
    for (qsizetype i = 0; i < n; ++i)
        out[i] = in[i];
    return scratch;
}

void Game::setPictureData(const QByteArray &data)
{
    if (m_pictureData)
        *m_pictureData = data;
    else
        m_pictureData = std::make_unique<QByteArray>(data);
}

void Game::InitFields()
{
    m_selected = true;
    m_visible = true;
    m_checked = true;
    destroyTexts();
    for (qint32 &i : m_int)
        i = 0;
    for (int f : {Year, Disks, LocalPlayers, NetworkPlayers, Rating})
        setIntValue(f, -1);
}

QString RatingText(qint32 tenths, bool localized)
{
    if (tenths == -1)
        return QString();
    if (catalogOptions().ratingTrunc)
        return QString::number(tenths / 10);
    QString s = QString::number(tenths / 10.0, 'f', 1);
    if (localized) {
        const QChar dec = userLocale().decimal;
        if (dec != u'.')
            s.replace(u'.', dec);
    }
    return s;
}

qint32 ParseRating(const QString &text)
{
    QString t = text.trimmed();
    const QChar dec = userLocale().decimal;
    if (dec != u'.')
        t.replace(dec, u'.');
    bool ok = false;
    double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        v = -0.1;
    // A tiny nudge so that "8.2" gives 82 although 8.2 * 10 is 81.999... in binary.
    const double scaled = v * 10.0 + (v >= 0 ? 1e-9 : -1e-9);
    if (scaled >= 2147483647.0 || scaled <= -2147483648.0)
        return -1;
    return qint32(std::trunc(scaled));
}

QString Game::GetFieldValue(int field, bool localized) const
{
    switch (field) {
    case Number:
        return QString::number(number());
    case Checked:
        return m_checked ? QStringLiteral("True") : QStringLiteral("False");
    case vgc::FormattedTitle:
        return FormattedTitle(catalogOptions().titleColumn, catalogOptions().prefixesUse);
    case Date:
        return FormatUserDate(intValue(Date));
    case Year:
    case Disks:
    case LocalPlayers:
    case NetworkPlayers:
        return intValue(field) == -1 ? QString() : QString::number(intValue(field));
    case Rating:
        return RatingText(intValue(Rating), localized);
    default:
        return text(field);
    }
}

qint32 Game::GetFieldInt(int field) const
{
    return intValue(field);
}

void Game::SetFieldValue(int field, const QString &text)
{
    switch (field) {
    case Number: {
        bool ok = false;
        const int v = text.trimmed().toInt(&ok);
        setNumber(ok ? v : 0);
        break;
    }
    case Checked:
        m_checked = !(text.isEmpty() || text == QLatin1String("0") || text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0);
        break;
    case vgc::FormattedTitle:
        break;
    case Date: {
        int days = ParseUserDate(text);
        if (days == 0)
            days = ParseFixedDate(text);
        setIntValue(Date, days);
        break;
    }
    case Year:
    case Disks:
    case LocalPlayers:
    case NetworkPlayers: {
        bool ok = false;
        const int v = text.trimmed().toInt(&ok);
        setIntValue(field, ok ? v : -1);
        break;
    }
    case Rating:
        setIntValue(Rating, ParseRating(text));
        break;
    default:
        setText(field, text);
        break;
    }
}

void Game::Assign(const Game &source, bool withNumber)
{
    if (this != &source)
        copyFrom(source, withNumber);
}

QString MoveArticle(const QString &title, const QStringList &prefixes)
{
    qsizetype p = -1;
    for (qsizetype i = 0; i < title.size(); ++i) {
        if (title[i] == u' ' || title[i] == u'\'') {
            p = i;
            break;
        }
    }
    if (p <= 0)
        return title;
    const QString word = title.left(p);
    bool found = false;
    for (const QString &prefix : prefixes) {
        if (prefix.compare(word, Qt::CaseInsensitive) == 0) {
            found = true;
            break;
        }
    }
    if (!found)
        return title;
    QString result;
    if (p + 1 < title.size()) {
        QChar first = title[p + 1];
        if (first >= u'a' && first <= u'z')
            first = QChar(first.unicode() - 32);
        result += first;
        result += QStringView(title).mid(p + 2);
    }
    result += QLatin1String(", ") + word + title[p];
    qsizetype end = result.size();
    while (end > 0 && result[end - 1].unicode() <= 32)
        --end;
    result.truncate(end);
    return result;
}

QString Game::FormattedTitle(int format, bool moveArticles) const
{
    const CatalogOptions &opts = catalogOptions();
    if (format >= 4 || format < 0)
        format = opts.titleColumn;
    QString o = text(OriginalTitle);
    QString t = text(TranslatedTitle);
    if (moveArticles && format != 4) {
        o = MoveArticle(o, opts.prefixes);
        t = MoveArticle(t, opts.prefixes);
    }
    switch (format) {
    case 0:
        return o;
    case 1:
        return t.isEmpty() ? o : t;
    case 2:
        if (!o.isEmpty() && !t.isEmpty())
            return o + QLatin1String(" (") + t + u')';
        return o.isEmpty() ? t : o;
    case 3:
        if (!o.isEmpty() && !t.isEmpty())
            return t + QLatin1String(" (") + o + u')';
        return t.isEmpty() ? o : t;
    default:
        return text(MediaLabel);
    }
}

bool Game::IsInState(int state) const
{
    switch (state) {
    case StateSelected:
        return m_selected;
    case StateChecked:
        return m_checked;
    case StateVisible:
        return m_visible;
    default:
        return true;
    }
}

bool Game::Matches(const QString &text, int field, bool wholeField) const
{
    const FieldMatcher matcher(text, wholeField);
    matcher.prefetch(*this, field);
    return matcher.matches(*this, field);
}

namespace {

inline char16_t asciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

} // namespace

// Dates and ratings take few distinct values in a catalog, and their text form is costly to
// make, so each value is formatted and tested once.
struct FieldMatcher::Memo
{
    static constexpr qint32 Span = 1 << 16; // dates up to the year 2079, every rating
    static constexpr int Direct = 64;       // a matcher used for a few games needs no tables
    int lookups = 0;
    std::vector<signed char> date, rating; // per value: 0 not tested yet, 1 no match, 2 match
};

FieldMatcher::~FieldMatcher() = default;

FieldMatcher::FieldMatcher(const QString &text, bool wholeField)
    : m_memo(std::make_unique<Memo>())
    , m_text(text)
    , m_whole(wholeField)
{
    m_ascii = true;
    for (QChar c : text)
        if (c.unicode() >= 128)
            m_ascii = false;
    if (m_ascii) {
        m_folded = text;
        for (QChar &c : m_folded)
            c = QChar(asciiLower(c.unicode()));
    }
    // Numbers, ratings, dates and the checked flag have a small alphabet; a search text with
    // other characters can never occur in them, which spares formatting them for every game.
    m_possible = ~0u;
    m_titleByParts = !wholeField && !text.isEmpty() && !text.contains(u'(') && !text.contains(u')') && !text.endsWith(u' ');
    if (text.isEmpty())
        return;
    // Which small alphabets the search text stays within.
    bool integer = true, rating = true, date = true, flag = true;
    const UserLocale &ul = userLocale();
    const QStringView dateSeparators(ul.dateSeparators);
    for (QChar qc : text) {
        const char16_t c = qc.unicode();
        const bool digit = c >= u'0' && c <= u'9';
        integer = integer && (digit || c == u'-');
        rating = rating && (digit || c == u'.' || c == u'-');
        date = date && (digit || dateSeparators.contains(qc));
        flag = flag && c < 128 && std::strchr("truefalsTRUEFALS", char(c)) && c != 0;
    }
    if (!integer)
        for (int f : {Number, Year, Disks, LocalPlayers, NetworkPlayers})
            m_possible &= ~(1u << f);
    if (!rating)
        m_possible &= ~(1u << Rating);
    if (!date && !ul.shortDateFormat.contains(QLatin1String("MMM")))
        m_possible &= ~(1u << Date);
    if (!flag)
        m_possible &= ~(1u << Checked);
}

bool FieldMatcher::couldMatchField(int field) const
{
    return m_possible & (1u << field);
}

bool FieldMatcher::matchesText(QStringView value) const
{
    if (m_whole)
        return value.size() == m_text.size() && value.compare(m_text, Qt::CaseInsensitive) == 0;
    if (m_text.isEmpty() || value.size() < m_text.size())
        return false;
    if (!m_ascii)
        return value.contains(m_text, Qt::CaseInsensitive);
    return matchesAsciiFolded(value);
}

namespace {

// A search character and the bit that folds ASCII letter case: (c | fold) == want holds for
// both cases of a letter and only for the character itself otherwise.
struct FoldedChar
{
    char16_t want;
    char16_t fold;
};

FoldedChar foldedChar(char16_t lower)
{
    return {lower, char16_t(lower >= u'a' && lower <= u'z' ? 0x20 : 0)};
}

bool restMatches(const char16_t *h, const char16_t *n, qsizetype from, qsizetype nn)
{
    for (qsizetype j = from; j < nn; ++j)
        if (asciiLower(h[j]) != n[j])
            return false;
    return true;
}

} // namespace

bool FieldMatcher::matchesAsciiFolded(QStringView value) const
{
    // Candidates are positions where the first two characters of the search text match in
    // either letter case; the rest is compared with ASCII folding.
    const char16_t *h = reinterpret_cast<const char16_t *>(value.data());
    const char16_t *n = reinterpret_cast<const char16_t *>(m_folded.constData());
    const qsizetype hn = value.size(), nn = m_folded.size();
    const FoldedChar c0 = foldedChar(n[0]);
    if (nn == 1) {
        for (qsizetype i = 0; i < hn; ++i)
            if (char16_t(h[i] | c0.fold) == c0.want)
                return true;
        return false;
    }
    const FoldedChar c1 = foldedChar(n[1]);
    const qsizetype last = hn - nn; // the last position a match can start at
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i want0 = _mm_set1_epi16(short(c0.want)), fold0 = _mm_set1_epi16(short(c0.fold));
    const __m128i want1 = _mm_set1_epi16(short(c1.want)), fold1 = _mm_set1_epi16(short(c1.fold));
    for (; i + 8 <= last + 1; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h + i + 1));
        const __m128i hit = _mm_and_si128(_mm_cmpeq_epi16(_mm_or_si128(a, fold0), want0),
                                          _mm_cmpeq_epi16(_mm_or_si128(b, fold1), want1));
        unsigned mask = unsigned(_mm_movemask_epi8(hit));
        while (mask) {
            const int bit = __builtin_ctz(mask);
            if (restMatches(h + i + bit / 2, n, 2, nn))
                return true;
            mask &= ~(3u << bit);
        }
    }
#endif
    for (; i <= last; ++i)
        if (char16_t(h[i] | c0.fold) == c0.want && char16_t(h[i + 1] | c1.fold) == c1.want && restMatches(h + i, n, 2, nn))
            return true;
    return false;
}

bool FieldMatcher::matchesAsciiFolded(QByteArrayView latin1) const
{
    // As for UTF-16 texts, sixteen characters at a time: no Latin-1 character beyond ASCII
    // folds onto an ASCII one.
    const auto *h = reinterpret_cast<const uchar *>(latin1.data());
    const char16_t *n = reinterpret_cast<const char16_t *>(m_folded.constData());
    const qsizetype hn = latin1.size(), nn = m_folded.size();
    if (nn == 0 || hn < nn)
        return false;
    const auto rest = [h, n, nn](qsizetype at) {
        for (qsizetype j = 2; j < nn; ++j)
            if (asciiLower(h[at + j]) != n[j])
                return false;
        return true;
    };
    const FoldedChar c0 = foldedChar(n[0]);
    const FoldedChar c1 = nn > 1 ? foldedChar(n[1]) : c0;
    const qsizetype last = hn - nn;
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i want0 = _mm_set1_epi8(char(c0.want)), fold0 = _mm_set1_epi8(char(c0.fold));
    const __m128i want1 = _mm_set1_epi8(char(c1.want)), fold1 = _mm_set1_epi8(char(c1.fold));
    // The second load reads one byte further, which must stay within the text.
    for (; i + 16 <= last + 1 && i + 17 <= hn; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h + i));
        __m128i hit = _mm_cmpeq_epi8(_mm_or_si128(a, fold0), want0);
        if (nn > 1) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h + i + 1));
            hit = _mm_and_si128(hit, _mm_cmpeq_epi8(_mm_or_si128(b, fold1), want1));
        }
        unsigned mask = unsigned(_mm_movemask_epi8(hit));
        while (mask) {
            const int bit = __builtin_ctz(mask);
            if (nn <= 2 || rest(i + bit))
                return true;
            mask &= mask - 1;
        }
    }
#endif
    for (; i <= last; ++i)
        if (char16_t(h[i] | c0.fold) == c0.want && (nn == 1 || char16_t(h[i + 1] | c1.fold) == c1.want) && (nn <= 2 || rest(i)))
            return true;
    return false;
}

// A stored text of the game: packed Latin-1 bytes are searched as they are where the folding
// allows, other texts as UTF-16.
bool FieldMatcher::matchesTextOf(const Game &game, int field) const
{
    QByteArrayView bytes;
    if (m_ascii && !m_whole && game.packedText(field, bytes))
        return matchesAsciiFolded(bytes);
    // Other packed texts are unpacked; one buffer per thread keeps its room from game to game
    // and from matcher to matcher (Game::Matches makes one per call).
    static thread_local QString scratch;
    return matchesText(game.textView(field, scratch));
}

bool FieldMatcher::matchesInt(qint32 value) const
{
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    char16_t wide[16];
    qsizetype len = 0;
    for (const char *p = digits; p != end; ++p)
        wide[len++] = char16_t(*p);
    return matchesText(QStringView(wide, len));
}

bool FieldMatcher::matchesRemembered(const Game &game, int field) const
{
    const qint32 value = game.intValue(field);
    // -1 (no value) is kept in the last entry.
    const qint32 index = value == -1 ? Memo::Span - 1 : value;
    if (index < 0 || index >= Memo::Span || ++m_memo->lookups <= Memo::Direct)
        return matchesText(game.GetFieldValue(field, false));
    std::vector<signed char> &memo = field == Date ? m_memo->date : m_memo->rating;
    if (memo.empty())
        memo.resize(size_t(Memo::Span));
    signed char &known = memo[size_t(index)];
    if (known == 0)
        known = matchesText(game.GetFieldValue(field, false)) ? 2 : 1;
    return known == 2;
}

// Whether the formatted title is made only of other fields' texts joined so that no match can
// span a joint; a search over all fields then need not build it.
bool FieldMatcher::formattedTitleRepeats() const
{
    const CatalogOptions &opts = catalogOptions();
    return m_titleByParts && !opts.prefixesUse;
}

void FieldMatcher::prefetch(const Game &game, int field) const
{
    if (field == AllFields) {
        for (int f = 0; f < FieldCount; ++f)
            if (Game::isTextField(f))
                game.prefetchText(f);
    } else if (Game::isTextField(field)) {
        game.prefetchText(field);
    }
}

bool FieldMatcher::matches(const Game &game, int field) const
{
    if (field == AllFields) {
        const bool skipTitle = formattedTitleRepeats();
        for (int f = 0; f < FieldCount; ++f)
            if (Game::isTextField(f) && matchesTextOf(game, f))
                return true;
        for (int f = 0; f < FieldCount; ++f)
            if (!Game::isTextField(f) && !(f == vgc::FormattedTitle && skipTitle) && matches(game, f))
                return true;
        return false;
    }
    if (!isValidField(field))
        return false;
    if (Game::isTextField(field))
        return matchesTextOf(game, field);
    if (field == vgc::FormattedTitle && m_titleByParts) {
        // Without moved articles the formatted title is the titles joined by " (" and ")", and a
        // text free of brackets that does not end in a space cannot span the joint.
        const CatalogOptions &opts = catalogOptions();
        if (!opts.prefixesUse && opts.titleColumn >= 0 && opts.titleColumn <= 3) {
            const QString &o = game.shortText(OriginalTitle);
            const QString &t = game.shortText(TranslatedTitle);
            switch (opts.titleColumn) {
            case 0:
                return matchesText(o);
            case 1:
                return matchesText(t.isEmpty() ? o : t);
            default:
                return matchesText(o) || matchesText(t);
            }
        }
    }
    if (!m_whole && !couldMatchField(field))
        return false;
    switch (field) {
    case Number:
        return matchesInt(game.number());
    case Year:
    case Disks:
    case LocalPlayers:
    case NetworkPlayers:
        return game.intValue(field) == -1 ? matchesText(QStringView()) : matchesInt(game.intValue(field));
    case Date:
    case Rating:
        return matchesRemembered(game, field);
    default:
        return matchesText(game.GetFieldValue(field, false));
    }
}

qint64 Game::PictureSize(const QString &catalogFolder) const
{
    const QString &name = pictureName();
    if (name.isEmpty())
        return 0;
    if (m_pictureData)
        return m_pictureData->size();
    const QString path = catalogFolder.isEmpty() ? name : QDir(catalogFolder).filePath(name);
    const QFileInfo info(path);
    return info.exists() && info.isFile() ? info.size() : -1;
}

} // namespace vgc
