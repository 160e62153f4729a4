#pragma once

#include <QByteArray>
#include <QLocale>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QDate;

namespace vgc {

// The user's locale values the catalog needs, read once from QLocale() and kept until
// ResetUserLocale() (call it after QLocale::setDefault).
struct UserLocale
{
    QLocale locale;
    QChar decimal;           // decimal separator
    QString shortDateFormat; // the locale's short date format, always with a 4-digit year
    QString dateSeparators;  // the characters of that format that are not letters
};

const UserLocale &userLocale();
void ResetUserLocale();

// Day counts: whole days since 1899-12-30; 0 means "not set".
QDate DateFromDays(int days);
int DaysFromDate(const QDate &date);
QString FormatUserDate(int days);       // short user format; empty for days <= 0
QString FormatFixedDate(int days);      // "yyyy-mm-dd"; empty for days <= 0
int ParseUserDate(const QString &text); // user's short format; 0 when not a date
int ParseFixedDate(const QString &text);
// Files: the fixed form first, the user's short format second; 0 when neither fits.
int ParseFileDate(const QString &text);

// Locale-aware, case-insensitive text ordering. Sorting many texts should build keys once
// (TextSortKeys) rather than calling this per comparison.
int CompareText(const QString &a, const QString &b);

// Numbers the distinct texts among `count` texts in order of first appearance: returns each text's
// number and fills `distinct`. Runs of the same text (as in a sorted column) cost no look-up.
std::vector<qint32> NumberDistinctTexts(size_t count, const std::function<const QString &(size_t)> &text,
                                        std::vector<QString> &distinct);

// The rank of each of `count` items in the order `compare` gives (negative, zero, positive as
// for texts); items that compare equal share a rank.
std::vector<qint32> RanksInOrder(size_t count, const std::function<int(size_t, size_t)> &compare);

// Sort keys of many texts at once, ordered like CompareText. Plain ASCII texts get compact keys
// from a per-character rank table taken from the collator, which is much faster than collating
// each text; a column with any other text is ranked by the collator, each distinct text once.
class TextSortKeys
{
public:
    void build(const std::vector<QString> &texts);
    void build(size_t count, const std::function<const QString &(size_t)> &text);
    int compare(size_t a, size_t b) const
    {
        if (m_fast) {
            // Most texts differ within their first eight characters.
            if (m_heads[a] != m_heads[b])
                return m_heads[a] < m_heads[b] ? -1 : 1;
            return compareRanks(a, b);
        }
        return m_order[a] < m_order[b] ? -1 : (m_order[a] > m_order[b] ? 1 : 0);
    }

private:
    int compareRanks(size_t a, size_t b) const;

    bool m_fast = false;
    std::string m_pool;                // rank keys of all texts, one after another
    std::vector<quint32> m_offsets;    // start of text i's key in m_pool; one extra at the end
    std::vector<quint64> m_heads;      // the first eight ranks of each key, big-endian, zero-padded
    std::vector<qint32> m_order;       // otherwise: the collation order of each text, equal ones alike
};


} // namespace vgc
