#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace vgc {

// An INI file held in memory: sections of key=value lines, names compared without regard to
// case, order kept as read or written. Nothing reaches the disk before save().
class IniCache
{
public:
    using Entry = QPair<QString, QString>;

    IniCache() = default;
    explicit IniCache(const QString &fileName) { load(fileName); }

    // Replaces the contents with the file's; a missing or unreadable file gives an empty cache.
    void load(const QString &fileName);
    void parse(const QByteArray &text);
    // Writes the whole cache in one step (temporary file renamed into place); false on failure.
    bool save() const;
    QByteArray toText() const;

    const QString &fileName() const { return m_fileName; }
    void setFileName(const QString &f) { m_fileName = f; }

    QList<Entry> section(const QString &name) const;
    void eraseSection(const QString &name);
    QString value(const QString &section, const QString &key, const QString &defaultValue = QString()) const;
    bool hasKey(const QString &section, const QString &key) const;
    void setValue(const QString &section, const QString &key, const QString &value);
    void removeKey(const QString &section, const QString &key);
    QStringList sections() const;

private:
    struct Section
    {
        QString name;
        QList<Entry> entries;
    };
    Section *find(const QString &name);
    const Section *find(const QString &name) const;

    QString m_fileName;
    QList<Section> m_sections;
};

} // namespace vgc
