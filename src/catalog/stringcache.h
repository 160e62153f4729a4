#pragma once

#include "catalog/fields.h"

#include <QString>

#include <string>
#include <string_view>
#include <unordered_map>

namespace vgc {

// Shares the text of short values that repeat across games (platforms, publishers, media types,
// ...) while a catalog is read, so that 100,000 games hold one copy of "PlayStation 2" rather than
// thousands. Keys are the bytes as stored in the file; each field keeps a bounded table, and a
// field whose values rarely repeat (titles, descriptions) stops being looked up after a while.
class StringCache
{
public:
    static constexpr qsizetype MaxKeyBytes = 64;
    static constexpr size_t MaxEntriesPerField = 2048;
    static constexpr int TrialMisses = 256;

    // The cached text for `bytes`, or `decode(bytes)` (remembered when there is room).
    template <typename Decode>
    QString get(int field, std::string_view bytes, Decode decode)
    {
        if (bytes.empty())
            return QString();
        if (!isValidField(field) || qsizetype(bytes.size()) > MaxKeyBytes || m_off[field])
            return decode(bytes);
        auto &table = m_tables[field];
        auto it = table.find(bytes);
        if (it != table.end()) {
            ++m_hits[field];
            return it->second;
        }
        if (++m_misses[field] == TrialMisses && m_hits[field] < TrialMisses) {
            m_off[field] = true; // mostly distinct values: not worth the look-ups
            table.clear();
        }
        QString text = decode(bytes);
        if (table.size() < MaxEntriesPerField)
            table.emplace(std::string(bytes), text);
        return text;
    }

private:
    struct Hash
    {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    std::unordered_map<std::string, QString, Hash, std::equal_to<>> m_tables[FieldCount];
    int m_hits[FieldCount] = {};
    int m_misses[FieldCount] = {};
    bool m_off[FieldCount] = {};
};

} // namespace vgc
