/*
 * Keeps an INI file in memory as an ordered list of sections, each an ordered list of key/value
 * pairs, and writes it back as a whole. load and parse rebuild the list from text. The accessors
 * look sections and keys up without regard to case, and toText and save turn the list back into
 * bytes. Section names stay unique under that comparison because parse and setValue both reuse a
 * section found through find before adding one.
 */
#include "scripting/scriptcache.h"

#include "catalog/bytetext.h"

#include <QFile>
#include <QSaveFile>

namespace vgc {

void IniCache::load(const QString &fileName)
{
    // The name is kept even when the file cannot be opened, so a later save creates the file.
    m_fileName = fileName;
    m_sections.clear();
    QFile f(fileName);
    if (f.open(QIODevice::ReadOnly))
        parse(f.readAll());
}

void IniCache::parse(const QByteArray &text)
{
    // Parsing replaces everything; text with no sections leaves the cache empty.
    m_sections.clear();
    Section *current = nullptr;
    const QString all = DecodeByteText(text);
    for (QStringView line : QStringView(all).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u';'))
            continue;
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            const QString name = trimmed.mid(1, trimmed.size() - 2).toString();
            // A repeated header, in any case, adds to the section already read instead of making a
            // second one.
            current = find(name);
            if (!current) {
                m_sections.append({name, {}});
                current = &m_sections.last();
            }
            continue;
        }
        // The equals sign is found in the untrimmed line and neither side is trimmed, so keys and
        // values keep their surrounding blanks.
        const qsizetype eq = line.indexOf(u'=');
        // Lines before the first header, and lines with no "=" or with "=" first, are dropped.
        if (!current || eq <= 0)
            continue;
        // A key repeated in one section is stored twice; value and hasKey only ever see the first.
        current->entries.append({line.left(eq).toString(), line.mid(eq + 1).toString()});
    }
}

// A line break inside a value (a static a script stored) would end the line and could start a
// section of its own: it is written as a blank.
static QByteArray oneLine(const QString &s)
{
    QByteArray b = s.toUtf8();
    b.replace("\r\n", " ").replace('\r', ' ').replace('\n', ' ');
    return b;
}

QByteArray IniCache::toText() const
{
    QByteArray out;
    for (const Section &s : m_sections) {
        out += '[' + oneLine(s.name) + "]\n";
        for (const Entry &e : s.entries)
            out += oneLine(e.first) + '=' + oneLine(e.second) + '\n';
        // A blank line separates sections; parse skips it.
        out += '\n';
    }
    return out;
}

bool IniCache::save() const
{
    QSaveFile f(m_fileName);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // A short write (disk full) sets no error on the file: check the count, or a cut cache would
    // replace the whole one.
    const QByteArray text = toText();
    if (f.write(text) != text.size()) {
        f.cancelWriting();
        return false;
    }
    // Only commit puts the new text in place of the target file; until then the old file stays.
    return f.commit();
}

IniCache::Section *IniCache::find(const QString &name)
{
    for (Section &s : m_sections)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

const IniCache::Section *IniCache::find(const QString &name) const
{
    // Shares the search with the non-const overload; the cast only allows the call, and nothing is
    // changed.
    return const_cast<IniCache *>(this)->find(name);
}

QList<IniCache::Entry> IniCache::section(const QString &name) const
{
    const Section *s = find(name);
    // Returns a copy, so callers may change the cache while walking it.
    return s ? s->entries : QList<Entry>();
}

void IniCache::eraseSection(const QString &name)
{
    for (qsizetype i = 0; i < m_sections.size(); ++i)
        if (m_sections[i].name.compare(name, Qt::CaseInsensitive) == 0) {
            // Only the first match is removed; section names are unique, so that is the whole
            // section.
            m_sections.removeAt(i);
            return;
        }
}

QString IniCache::value(const QString &section, const QString &key, const QString &defaultValue) const
{
    if (const Section *s = find(section))
        for (const Entry &e : s->entries)
            if (e.first.compare(key, Qt::CaseInsensitive) == 0)
                return e.second;
    return defaultValue;
}

bool IniCache::hasKey(const QString &section, const QString &key) const
{
    if (const Section *s = find(section))
        for (const Entry &e : s->entries)
            if (e.first.compare(key, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

void IniCache::setValue(const QString &section, const QString &key, const QString &value)
{
    // A new section keeps the spelling given here; an existing key keeps its own spelling and only
    // its value changes.
    Section *s = find(section);
    if (!s) {
        m_sections.append({section, {}});
        s = &m_sections.last();
    }
    for (Entry &e : s->entries)
        if (e.first.compare(key, Qt::CaseInsensitive) == 0) {
            e.second = value;
            return;
        }
    s->entries.append({key, value});
}

void IniCache::removeKey(const QString &section, const QString &key)
{
    if (Section *s = find(section))
        s->entries.removeIf([&](const Entry &e) { return e.first.compare(key, Qt::CaseInsensitive) == 0; });
}

QStringList IniCache::sections() const
{
    QStringList names;
    for (const Section &s : m_sections)
        names << s.name;
    return names;
}

} // namespace vgc
