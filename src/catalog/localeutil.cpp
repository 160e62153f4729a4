/*
 * Holds the user's locale settings, date conversions and text collation for the catalog. One
 * LocaleState is created on first use from the current QLocale and dropped by ResetUserLocale, so
 * the next use rebuilds it. Dates are day counts from kDayZero, with 0 or less meaning no date; a
 * mutex guards the shared cache of formatted dates. For sorting, texts are first numbered by
 * NumberDistinctTexts. TextSortKeys::build then either packs them into byte strings of
 * per-character ranks, when every text is printable ASCII and the rank table agrees with the
 * collator, or falls back to collator sort keys ranked by RanksInOrder.
 */
#include "catalog/localeutil.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QDate>
#include <QHash>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <numeric>

namespace vgc {

namespace {

// DaysFromDate of this date is 0, and of the next day is 1.
const QDate kDayZero(1899, 12, 30);

// "dd/MM/yy" becomes "dd/MM/yyyy"; a format that already has "yyyy" is returned unchanged.
QString fourDigitYear(QString format)
{
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

struct LocaleState
{
    UserLocale user;
    QCollator collator;
    bool ranksReady = false;
    bool ranksUsable = false;
    char ranks[128] = {}; // collation rank of each printable ASCII character, 0 = not plain
    QHash<int, QString> dateTexts; // formatted user dates, few distinct values per catalog
    std::mutex dateTextsLock;      // the list filter formats dates on several threads
};

std::unique_ptr<LocaleState> &stateHolder()
{
    static std::unique_ptr<LocaleState> state;
    return state;
}

// Created lazily, so every accessor below shares this one instance until ResetUserLocale drops it.
LocaleState &state()
{
    auto &s = stateHolder();
    if (!s) {
        s = std::make_unique<LocaleState>();
        s->user.locale = QLocale();
        // Only the first character of the decimal point is kept, with '.' used when the locale
        // gives none.
        s->user.decimal = s->user.locale.decimalPoint().isEmpty() ? QChar(u'.') : s->user.locale.decimalPoint().front();
        s->user.shortDateFormat = fourDigitYear(s->user.locale.dateFormat(QLocale::ShortFormat));
        // Each non-letter of the short format is recorded once, so "dd.MM.yyyy" gives ".".
        for (QChar c : s->user.shortDateFormat)
            if (!c.isLetter() && !s->user.dateSeparators.contains(c))
                s->user.dateSeparators += c;
        // The C locale has no collation of its own (Qt then compares code points, "Ōkami" after
        // "Zelda"); take the root order, which English uses untailored.
        const bool plainC = s->user.locale.language() == QLocale::C;
        s->collator = QCollator(plainC ? QLocale(QLocale::English, QLocale::UnitedStates) : s->user.locale);
        s->collator.setCaseSensitivity(Qt::CaseInsensitive);
        s->collator.setNumericMode(false);
    }
    return *s;
}

} // namespace

const UserLocale &userLocale()
{
    return state().user;
}

void ResetUserLocale()
{
    stateHolder().reset();
}

QDate DateFromDays(int days)
{
    return kDayZero.addDays(days);
}

int DaysFromDate(const QDate &date)
{
    // An invalid date maps to 0, the same value the formatters treat as no date.
    return date.isValid() ? int(kDayZero.daysTo(date)) : 0;
}

QString FormatUserDate(int days)
{
    // Zero and negative counts format as an empty text.
    if (days <= 0)
        return QString();
    LocaleState &s = state();
    const std::lock_guard<std::mutex> lock(s.dateTextsLock);
    auto it = s.dateTexts.constFind(days);
    if (it != s.dateTexts.cend())
        return *it;
    const QString text = s.user.locale.toString(DateFromDays(days), s.user.shortDateFormat);
    // The cache is emptied as a whole once it passes 100000 entries, which keeps it bounded
    // without tracking use.
    if (s.dateTexts.size() > 100000)
        s.dateTexts.clear();
    s.dateTexts.insert(days, text);
    return text;
}

QString FormatFixedDate(int days)
{
    return days <= 0 ? QString() : DateFromDays(days).toString(Qt::ISODate);
}

int ParseUserDate(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    const UserLocale &u = userLocale();
    QDate d = u.locale.toDate(t, u.shortDateFormat);
    if (!d.isValid())
        d = u.locale.toDate(t, u.locale.dateFormat(QLocale::ShortFormat));
    // A year below 50 moves into the 2000s and 50 to 99 into the 1900s: year 7 becomes 2007 and
    // year 85 becomes 1985.
    if (d.isValid() && d.year() < 100) // a two-digit year from the locale's own pattern
        d = d.addYears(d.year() < 50 ? 2000 : 1900);
    return DaysFromDate(d);
}

int ParseFixedDate(const QString &text)
{
    // Only the first ten characters are parsed, so "2005-06-01T12:00" reads as 2005-06-01.
    const QString t = text.trimmed();
    // Accept an optional time part after the date, as some files carry one.
    return DaysFromDate(QDate::fromString(t.left(10), Qt::ISODate));
}

int ParseFileDate(const QString &text)
{
    const int days = ParseFixedDate(text);
    // The fixed ISO form is tried first; a result of 0 means it failed, and the user's format is
    // tried next.
    return days != 0 ? days : ParseUserDate(text);
}

int CompareText(const QString &a, const QString &b)
{
    return state().collator.compare(a, b);
}

namespace {

// Ranks of printable ASCII characters under the collator: characters the collator holds equal
// (such as "a" and "A") share a rank. The table is used only when two-character texts order
// the same by ranks as by the collator, which rules out locales with contractions like "ch".
void prepareRanks(LocaleState &s)
{
    // Set before the checks, so a locale that fails them is not tested again until the state is
    // rebuilt.
    s.ranksReady = true;
    std::vector<QString> chars;
    for (char16_t c = 32; c < 127; ++c)
        chars.push_back(QString(QChar(c)));
    std::stable_sort(chars.begin(), chars.end(), [&s](const QString &a, const QString &b) { return s.collator.compare(a, b) < 0; });
    int rank = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
        // Ranks start at 1, so 0 in the table keeps meaning that a character has no rank.
        if (i == 0 || s.collator.compare(chars[i - 1], chars[i]) != 0)
            ++rank;
        s.ranks[chars[i].front().unicode()] = char(rank);
    }
    std::vector<QString> pairs;
    // Every two-character pair of these samples is compared against short probes, including
    // digraphs such as "ch" and "ll", that a tailored collation may treat as one letter.
    const QString sample = QStringLiteral("abcdeghlnrsyzACDHLNSZ019 -'.");
    for (QChar a : sample)
        for (QChar b : sample)
            pairs.push_back(QString(a) + b);
    for (const QString &a : pairs) {
        for (const QString &b : {QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("h"), QStringLiteral("z"),
                                 QStringLiteral("ch"), QStringLiteral("aa"), QStringLiteral("ll"), QStringLiteral("dz")}) {
            const int byCollator = s.collator.compare(a, b);
            QByteArray ka, kb;
            for (QChar c : a)
                ka += s.ranks[c.unicode()];
            for (QChar c : b)
                kb += s.ranks[c.unicode()];
            const int byRanks = ka.compare(kb);
            // Any disagreement in sign or equality leaves ranksUsable false, and build then uses
            // collator keys.
            if ((byCollator < 0) != (byRanks < 0) || (byCollator == 0) != (byRanks == 0))
                return;
        }
    }
    s.ranksUsable = true;
}

bool appendRanks(const QString &text, const char *ranks, std::string &pool)
{
    const size_t start = pool.size();
    // The pool grows first and is written in place. On failure it keeps a partly written tail,
    // which build discards.
    pool.resize(start + size_t(text.size()));
    char *out = pool.data() + start;
    const char16_t *in = reinterpret_cast<const char16_t *>(text.constData());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = in[i];
        // Control characters and anything outside printable ASCII have no rank, so the text cannot
        // use the fast path.
        if (u < 32 || u >= 127)
            return false;
        out[i] = ranks[u];
    }
    return true;
}

} // namespace

int TextSortKeys::compareRanks(size_t a, size_t b) const
{
    // Equal heads: both keys agree on their first eight ranks (ranks are never 0, so a
    // shorter key's padding cannot equal a rank).
    const quint32 la = m_offsets[a + 1] - m_offsets[a], lb = m_offsets[b + 1] - m_offsets[b];
    // With equal heads, a key of eight ranks or fewer can only match one of the same length, so
    // length alone decides.
    if (la <= 8 || lb <= 8)
        return la < lb ? -1 : (la > lb ? 1 : 0);
    // The first eight ranks are already known equal, so the comparison starts at byte 8 and covers
    // the shorter key's remaining bytes.
    const int r = std::memcmp(m_pool.data() + m_offsets[a] + 8, m_pool.data() + m_offsets[b] + 8, qMin(la, lb) - 8);
    if (r != 0)
        return r;
    return la < lb ? -1 : (la > lb ? 1 : 0);
}

// Gives each text the index of its first occurrence in `distinct`. For example, "X", "X", "Y", "X"
// gives 0, 0, 1, 0 with distinct holding X and Y.
std::vector<qint32> NumberDistinctTexts(size_t count, const std::function<const QString &(size_t)> &text,
                                        std::vector<QString> &distinct)
{
    std::vector<qint32> ids(count);
    QHash<QString, qint32> index;
    for (size_t i = 0; i < count; ++i) {
        const QString &value = text(i);
        // The previous text is read from `distinct`, because the reference returned by `text` may
        // point to a buffer that the next call overwrites.
        if (i > 0) {
            const QString &previous = distinct[size_t(ids[i - 1])];
            if (value.isSharedWith(previous) || value == previous) {
                ids[i] = ids[i - 1];
                continue;
            }
        }
        auto it = index.constFind(value);
        if (it == index.cend()) {
            // A copy of the value goes into both the hash and `distinct` before `text` is called
            // again.
            it = index.insert(value, qint32(distinct.size()));
            distinct.push_back(value);
        }
        ids[i] = it.value();
    }
    return ids;
}

// Ranks are start positions in the sorted order, not dense numbers: sorted "a", "A", "b" with "a"
// equal to "A" gives 0, 0, 2.
std::vector<qint32> RanksInOrder(size_t count, const std::function<int(size_t, size_t)> &compare)
{
    std::vector<size_t> sorted(count);
    std::iota(sorted.begin(), sorted.end(), size_t(0));
    std::sort(sorted.begin(), sorted.end(), [&compare](size_t a, size_t b) { return compare(a, b) < 0; });
    std::vector<qint32> rank(count);
    for (size_t k = 0; k < count; ++k) {
        // Tied items end up adjacent after the sort, so comparing neighbours is enough to make
        // them share a rank.
        const bool tie = k > 0 && compare(sorted[k - 1], sorted[k]) == 0;
        rank[sorted[k]] = tie ? rank[sorted[k - 1]] : qint32(k);
    }
    return rank;
}

void TextSortKeys::build(const std::vector<QString> &texts)
{
    build(texts.size(), [&texts](size_t i) -> const QString & { return texts[i]; });
}

void TextSortKeys::build(size_t count, const std::function<const QString &(size_t)> &text)
{
    LocaleState &s = state();
    if (!s.ranksReady)
        prepareRanks(s);
    m_pool.clear();
    m_offsets.clear();
    m_heads.clear();
    m_order.clear();
    // The fast path is taken only when the rank table proved usable; appendRanks can still turn it
    // off for any text that is not printable ASCII.
    m_fast = s.ranksUsable;
    if (m_fast) {
        m_offsets.reserve(count + 1);
        m_heads.reserve(count);
        m_pool.reserve(count * 24);
        for (size_t i = 0; i < count && m_fast; ++i) {
            const size_t start = m_pool.size();
            m_offsets.push_back(quint32(start));
            m_fast = appendRanks(text(i), s.ranks, m_pool);
            quint64 head = 0;
            const size_t end = m_pool.size();
            // The first eight ranks are packed big-endian into one integer, with zero padding for
            // shorter keys. This lets equal prefixes compare as equal numbers.
            for (size_t k = 0; k < 8; ++k)
                head = (head << 8) | (start + k < end ? quint8(m_pool[start + k]) : 0u);
            m_heads.push_back(head);
        }
        // The closing offset lets every key's length be computed as the difference of two
        // neighbouring offsets.
        m_offsets.push_back(quint32(m_pool.size()));
        if (m_fast)
            return;
        // A single unranked text sends the whole set to the collator path, so keys of both kinds
        // are never mixed.
        m_pool.clear();
        m_offsets.clear();
        m_heads.clear();
    }
    // Columns repeat their values (developers, platforms), and a collator key is costly to make.
    std::vector<QString> distinct;
    // Each text's entry in m_order becomes its distinct index and then its rank, so equal texts
    // share one value.
    m_order = NumberDistinctTexts(count, text, distinct);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(distinct.size());
    for (const QString &t : distinct)
        keys.push_back(s.collator.sortKey(t));
    const std::vector<qint32> rank = RanksInOrder(keys.size(), [&keys](size_t a, size_t b) { return keys[a].compare(keys[b]); });
    for (qint32 &o : m_order)
        o = rank[size_t(o)];
}

} // namespace vgc
