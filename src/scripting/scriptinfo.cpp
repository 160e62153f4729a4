/*
 * Builds the list of importation scripts found in the data folders and keeps what is known about
 * each in one shared IniCache, with one section per file name. A script's header is a "(*" ...
 * "*)" block at the top of the file holding [Infos] and [Options] lines. It is parsed only when
 * the file's modification time, as text, differs from the cached one; otherwise everything comes
 * from the cache. The user's own choices (option values, statics, license acceptance, excluded
 * fields) live only in the cache and are carried across a reparse. Load fills a ScriptInfo and
 * writes it back through SaveToCache, and ScriptList::Flush writes the cache to disk.
 */
#include "scripting/scriptinfo.h"

#include "catalog/appinfo.h"
#include "catalog/bytetext.h"
#include "catalog/fields.h"
#include "catalog/localeutil.h"
#include "settings/datafolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace vgc {

namespace {

// Key prefixes inside a script's cache section: "Options.Mode" holds option Mode's value text, and
// "Static.X" holds a static named X.
const QLatin1String kOptions("Options.");
const QLatin1String kStatic("Static.");

// Text that is not a whole integer gives the fallback: "12" gives 12, while "12a" or "" give
// fallback.
qint32 intOr(QStringView s, qint32 fallback)
{
    bool ok = false;
    const int v = s.toInt(&ok);
    return ok ? v : fallback;
}

// Blanks are trimmed and any nonzero integer is true: "1" and " 2" give true, "0" gives false and
// "yes" gives the fallback.
bool boolOf(const QString &s, bool fallback)
{
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? v != 0 : fallback;
}

QString boolText(bool b)
{
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

QStringList linesOf(const QString &text)
{
    QString t = text;
    // CRLF is replaced first so that it becomes one break, not two.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(u'\r', u'\n');
    return t.split(u'\n');
}

// The key=value lines under the first line that is exactly `heading`, up to the first line
// without "=".
QList<IniCache::Entry> headerSection(const QStringList &lines, const QString &heading)
{
    QList<IniCache::Entry> out;
    // The heading must match a whole line exactly, case and blanks included.
    const qsizetype at = lines.indexOf(heading);
    if (at < 0)
        return out;
    for (qsizetype i = at + 1; i < lines.size(); ++i) {
        const qsizetype eq = lines[i].indexOf(u'=');
        // The first line without "=" ends the section, so the blank line after a heading's entries
        // stops it before the next heading.
        if (eq < 0)
            break;
        out.append({lines[i].left(eq), lines[i].mid(eq + 1)});
    }
    return out;
}

QString entryValue(const QList<IniCache::Entry> &entries, const QString &key, const QString &fallback = QString())
{
    // Keys match without regard to case; the first match wins.
    for (const auto &e : entries)
        if (e.first.compare(key, Qt::CaseInsensitive) == 0)
            return e.second;
    return fallback;
}

QString orDefault(const QString &value, const QString &fallback)
{
    return value.isEmpty() ? fallback : value;
}

} // namespace

// ---- options

QString ScriptOption::ValueText() const
{
    // Example: current 2, default 1 and values 1 "Yes" and 2 "No" give "2|1|1=Yes|2=No".
    QString s = QString::number(CurrentValue) + u'|' + QString::number(DefaultValue);
    for (const ScriptValue &v : Values)
        s += u'|' + QString::number(v.Value) + u'=' + v.Description;
    return s;
}

QString ScriptOption::ToLine() const
{
    return Name + u'=' + ValueText();
}

bool ScriptOption::Parse(const QString &line, ScriptOption &out, QString *error)
{
    const qsizetype eq = line.indexOf(u'=');
    // A line with no "=" is all name with an empty rest, so it is refused.
    const QString name = eq < 0 ? line : line.left(eq);
    const QString rest = eq < 0 ? QString() : line.mid(eq + 1);
    if (name.isEmpty() || rest.isEmpty()) {
        if (error)
            *error = QStringLiteral("Emty name or value");
        return false;
    }
    out = ScriptOption();
    out.Name = name;
    const QStringList pieces = rest.split(u'|');
    // Missing marks an absent or non-numeric current or default value until the end of the method
    // resolves it.
    out.CurrentValue = intOr(pieces.value(0), Missing);
    out.DefaultValue = pieces.size() > 1 ? intOr(pieces[1], Missing) : Missing;
    for (qsizetype i = 2; i < pieces.size(); ++i) {
        const QString &p = pieces[i];
        // An empty piece ends the value list, so anything after "||" past the default is dropped.
        if (p.isEmpty())
            break;
        const qsizetype peq = p.indexOf(u'=');
        ScriptValue v;
        if (peq < 0) {
            // A piece without "=" serves as both the value (0 when not a number) and its
            // description: "5" gives value 5 described as "5".
            v.Value = intOr(p, 0);
            v.Description = p;
        } else {
            v.Value = intOr(QStringView(p).left(peq), 0);
            v.Description = p.mid(peq + 1);
        }
        out.Values.append(v);
    }
    // Example: "Mode=||3=A" has no valid current or default, so the default becomes the first
    // value, 3, and the current value becomes 3 too.
    if (out.DefaultValue == Missing)
        out.DefaultValue = out.Values.isEmpty() ? 0 : out.Values.first().Value;
    if (out.CurrentValue == Missing)
        out.CurrentValue = out.DefaultValue;
    return true;
}

QString ScriptOptions::ToText() const
{
    QString s;
    for (const ScriptOption &o : *this)
        s += o.ToLine() + QLatin1String("\r\n");
    return s;
}

void ScriptOptions::FromText(const QString &text)
{
    clear();
    for (const QString &line : linesOf(text)) {
        ScriptOption o;
        // Empty and unparsable lines are dropped without error.
        if (!line.isEmpty() && ScriptOption::Parse(line, o))
            append(o);
    }
}

ScriptOption *ScriptOptions::Find(const QString &name)
{
    for (ScriptOption &o : *this)
        if (o.Name == name)
            return &o;
    return nullptr;
}

const ScriptOption *ScriptOptions::Find(const QString &name) const
{
    return const_cast<ScriptOptions *>(this)->Find(name);
}

ScriptOption &ScriptOptions::AddNew()
{
    append(ScriptOption());
    // The returned reference stays valid only until the list next grows.
    return last();
}

// ---- fields

QString ScriptFields::ExcludedText() const
{
    QStringList names;
    // Walking the field numbers in order writes names in field order, whatever the set's order.
    for (int f = 0; f < FieldCount; ++f)
        if (Excluded.contains(f))
            names << AttributeName(f);
    return names.join(u'|');
}

void ScriptFields::SetExcludedText(const QString &text)
{
    Excluded.clear();
    for (const QString &piece : text.split(u'|')) {
        const int f = FieldIdOfAttribute(piece);
        // Names that FieldIdOfAttribute does not know (a result below 0) are skipped.
        if (f >= 0)
            Excluded.insert(f);
    }
}

// ---- one script

QString ScriptInfo::DateText(const QDateTime &modified)
{
    // Milliseconds: two saves within one second must still refresh the cache.
    const QDateTime local = modified.toLocalTime();
    // The user's short date format is part of the text, so a change of that format also makes Load
    // reread every script.
    return userLocale().locale.toString(local.date(), userLocale().shortDateFormat) + u' '
        + local.time().toString(QStringLiteral("HH:mm:ss.zzz"));
}

QByteArray ScriptInfo::CodeOf(const QByteArray &fileText)
{
    // A file without a header is all code.
    if (!fileText.startsWith("(*"))
        return fileText;
    const qsizetype end = fileText.indexOf("*)");
    // A header that is never closed yields no code.
    if (end < 0)
        return QByteArray();
    qsizetype i = end + 2;
    // Only CRLF pairs are skipped; a lone LF after the header stays with the code. Example:
    // "(*...*)\r\n\r\nbegin" gives "begin".
    while (fileText.mid(i, 2) == "\r\n")
        i += 2;
    return fileText.mid(i);
}

bool ScriptInfo::Load(const QDateTime &modified)
{
    // A copy of the cached section: the user's choices are read from it after the live section is
    // erased below.
    const QList<IniCache::Entry> old = IniFile->section(FileName);
    Date = DateText(modified);
    // A missing cached date falls back to a one-character text, and DateText always puts a space
    // between date and time, so that fallback cannot match and the file is read.
    if (entryValue(old, QStringLiteral("Infos.Date"), QStringLiteral("\x01")) == Date) {
        ReadFromCache(old);
    } else {
        QFile f(FullPath());
        // If the file cannot be opened, the script is skipped and its cache section is left as it
        // was.
        if (!f.open(QIODevice::ReadOnly))
            return false;
        QByteArray head = f.read(2);
        if (head == "(*") {
            // The header is small: read up to its end without loading a large code block twice.
            while (!f.atEnd() && !head.contains("*)"))
                head += f.read(4096);
            // "*)" may straddle two chunks, so the whole buffer is searched each time; it is then
            // cut just after the marker.
            const qsizetype end = head.indexOf("*)");
            if (end >= 0)
                head.truncate(end + 2);
        }
        Fields = ScriptFields();
        // Field choices come from the copy taken before the erase, since the header does not carry
        // them.
        Fields.SetExcludedText(entryValue(old, QStringLiteral("Fields.Excluded")));
        Fields.Picture = boolOf(entryValue(old, QStringLiteral("Fields.Picture")), true);
        // Erasing first drops stale keys, such as options the header no longer declares; the
        // section is then rebuilt with the new date first.
        IniFile->eraseSection(FileName);
        IniFile->setValue(FileName, QStringLiteral("Infos.Date"), Date);
        if (head.startsWith("(*")) {
            ParseHeader(DecodeByteText(head), old);
        } else {
            // A file without a header gets its file name as title and no options or statics.
            OldFormat = true;
            GetInfo = false;
            Title = FileName;
            Options.clear();
            Statics.clear();
        }
        SaveToCache();
    }
    // Language is never left empty, since ScriptList collects languages from it.
    if (Language.isEmpty())
        Language = QStringLiteral("?");
    return true;
}

void ScriptInfo::ParseHeader(const QString &header, const QList<IniCache::Entry> &old)
{
    const QStringList lines = linesOf(header);
    const QList<IniCache::Entry> infos = headerSection(lines, QStringLiteral("[Infos]"));
    Authors = entryValue(infos, QStringLiteral("Authors"));
    // An empty Title or Language falls back to the file name or "?", and an empty Requires falls
    // back to the program's own version.
    Title = orDefault(entryValue(infos, QStringLiteral("Title")), FileName);
    Description = entryValue(infos, QStringLiteral("Description"));
    Site = entryValue(infos, QStringLiteral("Site"));
    Language = orDefault(entryValue(infos, QStringLiteral("Language")), QStringLiteral("?"));
    Version = entryValue(infos, QStringLiteral("Version"));
    Requires = orDefault(entryValue(infos, QStringLiteral("Requires")), vgc::Version());
    Comments = entryValue(infos, QStringLiteral("Comments"));
    License = entryValue(infos, QStringLiteral("License"));
    // Any value but exactly "0", a missing key included, turns GetInfo on.
    GetInfo = entryValue(infos, QStringLiteral("GetInfo")) != QLatin1String("0");
    LicenseAccepted = intOr(entryValue(old, QStringLiteral("Infos.LicenseAccepted")), 0);
    OldFormat = false;

    Options.clear();
    for (const auto &e : headerSection(lines, QStringLiteral("[Options]"))) {
        ScriptOption o;
        if (!ScriptOption::Parse(e.first + u'=' + e.second, o))
            continue;
        // The header's current value is not used: the user's choice lives in the cache.
        const QString cached = entryValue(old, kOptions + o.Name, QStringLiteral("x"));
        // Only the part before the first "|" of the cached text is used, so cached "3|1|..." gives
        // 3. With no cached key the fallback "x" is not a number, and the header's default is
        // used.
        o.CurrentValue = intOr(QStringView(cached).left(cached.indexOf(u'|') < 0 ? cached.size() : cached.indexOf(u'|')), o.DefaultValue);
        Options.append(o);
    }
    Statics.clear();
    // Statics come only from the cache: "Static.Name" becomes "Name=value", cut at the first dot.
    for (const auto &e : old)
        if (e.first.startsWith(kStatic, Qt::CaseInsensitive))
            Statics << e.first.mid(e.first.indexOf(u'.') + 1) + u'=' + e.second;
}

void ScriptInfo::ReadFromCache(const QList<IniCache::Entry> &section)
{
    auto get = [&](const char *key, const QString &fallback = QString()) {
        return entryValue(section, QString::fromLatin1(key), fallback);
    };
    Authors = get("Infos.Authors");
    Title = get("Infos.Title", FileName);
    Description = get("Infos.Description");
    Site = get("Infos.Site");
    Language = get("Infos.Language", QStringLiteral("?"));
    Version = get("Infos.Version");
    Requires = get("Infos.Requires");
    Comments = get("Infos.Comments");
    License = get("Infos.License");
    LicenseAccepted = intOr(get("Infos.LicenseAccepted"), 0);
    GetInfo = boolOf(get("Infos.GetInfo"), false);
    OldFormat = boolOf(get("Infos.OldFormat"), false);
    Options.clear();
    Statics.clear();
    // Options come back in their order in the section, which is the order SaveToCache wrote them.
    for (const auto &e : section) {
        if (e.first.startsWith(kOptions, Qt::CaseInsensitive)) {
            ScriptOption o;
            if (ScriptOption::Parse(e.first.mid(kOptions.size()) + u'=' + e.second, o))
                Options.append(o);
        } else if (e.first.startsWith(kStatic, Qt::CaseInsensitive)) {
            Statics << e.first.mid(e.first.indexOf(u'.') + 1) + u'=' + e.second;
        }
    }
    Fields = ScriptFields();
    Fields.SetExcludedText(get("Fields.Excluded"));
    Fields.Picture = boolOf(get("Fields.Picture"), true);
}

void ScriptInfo::SaveToCache(const QString &newPath)
{
    // With a new path the script takes that folder and file name, so from then on its cache
    // section is the one for the new file name.
    if (!newPath.isEmpty()) {
        const QFileInfo fi(newPath);
        Path = fi.absolutePath() + u'/';
        FileName = fi.fileName();
    }
    if (FileName.isEmpty() || !IniFile)
        return;
    auto set = [&](const QString &key, const QString &value) { IniFile->setValue(FileName, key, value); };
    set(QStringLiteral("Infos.Date"), Date);
    set(QStringLiteral("Infos.Authors"), Authors);
    set(QStringLiteral("Infos.Title"), Title);
    set(QStringLiteral("Infos.Description"), Description);
    set(QStringLiteral("Infos.Site"), Site);
    set(QStringLiteral("Infos.Language"), Language);
    set(QStringLiteral("Infos.Version"), Version);
    set(QStringLiteral("Infos.Requires"), Requires);
    set(QStringLiteral("Infos.Comments"), Comments);
    set(QStringLiteral("Infos.License"), License);
    set(QStringLiteral("Infos.LicenseAccepted"), QString::number(LicenseAccepted));
    set(QStringLiteral("Infos.GetInfo"), boolText(GetInfo));
    set(QStringLiteral("Infos.OldFormat"), boolText(OldFormat));
    for (const ScriptOption &o : Options)
        set(kOptions + o.Name, o.ValueText());
    // A cleared static goes from the cache too, or the next scan would bring it back.
    for (const auto &e : IniFile->section(FileName))
        if (e.first.startsWith(kStatic, Qt::CaseInsensitive) && StaticValue(e.first.mid(kStatic.size())).isEmpty())
            IniFile->removeKey(FileName, e.first);
    for (const QString &s : Statics) {
        const qsizetype eq = s.indexOf(u'=');
        set(kStatic + s.left(eq), s.mid(eq + 1));
    }
    set(QStringLiteral("Fields.Excluded"), Fields.ExcludedText());
    set(QStringLiteral("Fields.Picture"), boolText(Fields.Picture));
}

QByteArray ScriptInfo::HeaderText() const
{
    QString s;
    auto line = [&](const QString &l) { s += l + QLatin1String("\r\n"); };
    // The first line starts with "(*" and the last ends with "*)", the markers that Load and
    // CodeOf look for.
    line(u'(' + QString(51, u'*'));
    line(QString());
    line(QStringLiteral("Velmaris Game Catalog importation script"));
    line(QStringLiteral("https://velmaris.app/"));
    line(QString());
    line(QStringLiteral("[Infos]"));
    line(QStringLiteral("Authors=") + Authors);
    line(QStringLiteral("Title=") + Title);
    line(QStringLiteral("Description=") + Description);
    line(QStringLiteral("Site=") + Site);
    line(QStringLiteral("Language=") + Language);
    line(QStringLiteral("Version=") + Version);
    line(QStringLiteral("Requires=") + Requires);
    line(QStringLiteral("Comments=") + Comments);
    line(QStringLiteral("License=") + License);
    line(QStringLiteral("GetInfo=") + boolText(GetInfo));
    // This blank line ends the [Infos] entries for headerSection, which stops at a line without
    // "=".
    line(QString());
    line(QStringLiteral("[Options]"));
    // Each option is written with its current value, but ParseHeader ignores that part and takes
    // the user's value from the cache.
    for (const ScriptOption &o : Options)
        line(o.ToLine());
    line(QString());
    line(QString(51, u'*') + u')');
    // The lines end in CRLF, so CodeOf skips this trailing blank line together with the break
    // after the last header line.
    line(QString());
    return s.toUtf8();
}

void ScriptInfo::WriteHeader(QIODevice &out) const
{
    out.write(HeaderText());
}

void ScriptInfo::SetLicenseAccepted(int version)
{
    // This reaches only the in-memory cache at once; the disk gets it with the next Flush.
    LicenseAccepted = version;
    SaveToCache();
}

QString ScriptInfo::StaticValue(const QString &name) const
{
    for (const QString &s : Statics) {
        const qsizetype eq = s.indexOf(u'=');
        // Entries without "=" are skipped; names match without regard to case.
        if (eq >= 0 && QStringView(s).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return s.mid(eq + 1);
    }
    return QString();
}

void ScriptInfo::SetStatic(const QString &name, const QString &value)
{
    for (qsizetype i = 0; i < Statics.size(); ++i) {
        const qsizetype eq = Statics[i].indexOf(u'=');
        if (eq >= 0 && QStringView(Statics[i]).left(eq).compare(name, Qt::CaseInsensitive) == 0) {
            // An empty value removes the static, in line with SaveToCache, which drops statics
            // with no value from the cache.
            if (value.isEmpty())
                Statics.removeAt(i);
            else
                Statics[i] = name + u'=' + value;
            return;
        }
    }
    if (!value.isEmpty())
        Statics << name + u'=' + value;
}

// ---- the list

ScriptList::ScriptList(const QString &folder, const QString &iniFile)
{
    // The user's scripts and the shipped ones; a user's script wins over a shipped one of its name.
    QStringList folders = folder.isEmpty() ? DataFolders(QStringLiteral("Scripts")) : QStringList{folder};
    for (QString &f : folders)
        if (!f.endsWith(u'/'))
            f += u'/';
    // m_folder is the first folder, already ending in "/".
    m_folder = folders.first();
    // With no file given, the cache lives in the configuration folder as "scripts.ini".
    m_ini.load(iniFile.isEmpty() ? ConfigFolder() + QLatin1String("scripts.ini") : iniFile);
    QFileInfoList files;
    QSet<QString> seen;
    for (const QString &f : folders)
        for (const QFileInfo &fi : QDir(f).entryInfoList({QStringLiteral("*.ifs")}, QDir::Files | QDir::Readable, QDir::Name))
            if (!seen.contains(fi.fileName())) {
                seen.insert(fi.fileName());
                files << fi;
            }
    // The merged list is sorted by file name, case-sensitively, across folders.
    std::sort(files.begin(), files.end(), [](const QFileInfo &a, const QFileInfo &b) { return a.fileName() < b.fileName(); });
    for (const QFileInfo &fi : files) {
        auto info = std::make_unique<ScriptInfo>(&m_ini);
        info->Path = fi.absolutePath() + u'/';
        info->FileName = fi.fileName();
        // Scripts that cannot be opened are left out.
        if (!info->Load(fi.lastModified()))
            continue;
        // Each language is collected once without regard to case, keeping the first spelling seen.
        if (!Languages.contains(info->Language, Qt::CaseInsensitive))
            Languages << info->Language;
        m_scripts.push_back(std::move(info));
    }
    std::sort(Languages.begin(), Languages.end(), [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
}

ScriptInfo *ScriptList::FindByPath(const QString &fullPath) const
{
    const QString wanted = QFileInfo(fullPath).absoluteFilePath();
    for (const auto &s : m_scripts)
        if (!s->FileName.isEmpty() && QFileInfo(s->FullPath()).absoluteFilePath() == wanted)
            return s.get();
    return nullptr;
}

ScriptInfo *ScriptList::FindByFileName(const QString &fileName) const
{
    for (const auto &s : m_scripts)
        if (s->FileName == fileName)
            return s.get();
    return nullptr;
}

ScriptInfo *ScriptList::AddFile(const QString &fullPath)
{
    auto info = std::make_unique<ScriptInfo>(&m_ini);
    // An empty path adds a blank script. Otherwise Load's result is not checked, so the entry is
    // added even when the file cannot be read.
    if (!fullPath.isEmpty()) {
        const QFileInfo fi(fullPath);
        info->Path = fi.absolutePath() + u'/';
        info->FileName = fi.fileName();
        info->Load(fi.lastModified());
    }
    m_scripts.push_back(std::move(info));
    // The list owns the object. The returned pointer stays valid while the list lives, since
    // growing the vector moves only the owning pointers.
    return m_scripts.back().get();
}

bool ScriptList::Flush()
{
    // Writes every script's section in one step; on false the file is left as it was.
    return m_ini.save();
}

} // namespace vgc
