#pragma once

// Installed scripts: the header block of a script file, its options, what it may change, and
// the "scripts.ini" cache that keeps all of it (and the user's choices) between runs.

#include "scripting/scriptcache.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QIODevice;

namespace vgc {

struct ScriptValue
{
    qint32 Value = 0;
    QString Description;
};

struct ScriptOption
{
    static constexpr qint32 Missing = 2147483647;

    QString Name;
    qint32 CurrentValue = 0;
    qint32 DefaultValue = 0;
    QList<ScriptValue> Values;

    // "cover=1|1|0=no|1=yes"
    QString ToLine() const;
    // Parses one header line; false (with `error` "Emty name or value") when rejected.
    static bool Parse(const QString &line, ScriptOption &out, QString *error = nullptr);
    // The text after "name=": current, default and the offered values.
    QString ValueText() const;
};

class ScriptOptions : public QList<ScriptOption>
{
public:
    QString ToText() const;                 // one line per option, each ending with CR LF
    void FromText(const QString &text);     // rejected lines are skipped
    ScriptOption *Find(const QString &name); // exact case
    const ScriptOption *Find(const QString &name) const;
    ScriptOption &AddNew();
};

struct ScriptFields
{
    QSet<int> Excluded; // FieldIds the script must not modify
    bool Picture = true;

    QString ExcludedText() const; // attribute names in FieldId order, joined with "|"
    void SetExcludedText(const QString &text);
};

class ScriptInfo
{
public:
    explicit ScriptInfo(IniCache *ini) : IniFile(ini) {}

    IniCache *IniFile;
    QString Path; // with trailing separator; empty for a new, unsaved script
    QString FileName;
    QString Authors, Title, Description, Site, Language, Version, Requires, Comments, License;
    int LicenseAccepted = 0;
    bool GetInfo = true;
    bool OldFormat = false;
    ScriptOptions Options;
    ScriptFields Fields;
    QStringList Statics; // "name=value"
    QString Date;

    QString FullPath() const { return Path + FileName; }

    // The cache rule: read from the cache when it is current for `modified`, else re-read the
    // file's header keeping the user's choices. False when the file could not be read.
    bool Load(const QDateTime &modified);
    // Writes every key of the script's section (after taking Path and FileName from `newPath`).
    void SaveToCache(const QString &newPath = QString());
    // Lines 1 to 14 of the header block, CR LF line ends.
    QByteArray HeaderText() const;
    void WriteHeader(QIODevice &out) const;
    void SetLicenseAccepted(int version);

    QString StaticValue(const QString &name) const;
    void SetStatic(const QString &name, const QString &value); // empty removes

    // The code after the header block of a script file's text.
    static QByteArray CodeOf(const QByteArray &fileText);
    // The text form of a file time that the cache compares.
    static QString DateText(const QDateTime &modified);

private:
    void ParseHeader(const QString &header, const QList<IniCache::Entry> &old);
    void ReadFromCache(const QList<IniCache::Entry> &section);
};

class ScriptList
{
public:
    // Scans `folder` (ProgramFolder()/Scripts/ when empty) for *.ifs files, with the cache
    // `iniFile` (ProgramFolder()/scripts.ini when empty).
    explicit ScriptList(const QString &folder = QString(), const QString &iniFile = QString());

    const std::vector<std::unique_ptr<ScriptInfo>> &Scripts() const { return m_scripts; }
    QStringList Languages; // sorted, case-insensitive, without duplicates
    IniCache &Ini() { return m_ini; }
    const QString &Folder() const { return m_folder; }

    ScriptInfo *FindByPath(const QString &fullPath) const;
    ScriptInfo *FindByFileName(const QString &fileName) const;
    // A script outside the scanned set; an empty path gives a new unsaved script.
    ScriptInfo *AddFile(const QString &fullPath);
    // Writes scripts.ini; failures are ignored (the result says whether it worked).
    bool Flush();

private:
    QString m_folder;
    IniCache m_ini;
    std::vector<std::unique_ptr<ScriptInfo>> m_scripts;
};

} // namespace vgc
