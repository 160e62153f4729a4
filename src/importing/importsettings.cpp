/*
 * Moves import preferences between Settings and ImportOptions and keeps two lists of "name=value"
 * entries in the settings: the last file used per import format, and the remembered column
 * assignments per source layout. A layout is stored under a name derived by SHA-1 from its layout
 * key, most recent first, and at most 20 are kept.
 */
#include "importing/importsettings.h"

#include "catalog/textutil.h"
#include "settings/settings.h"

#include <QCryptographicHash>
#include <QFileInfo>

namespace vgc {

// Fields not read here (partialXml, duplicates, the Steam API key and base address, pictureWord)
// keep their ImportOptions defaults, so the caller sets them.
ImportOptions ImportOptionsFromSettings(const Settings &settings)
{
    const ImportKeys &k = settings.Import;
    ImportOptions o;
    o.allowDup = k.AllowDup;
    o.autoAssign = k.AutoAssign;
    o.picImport = k.PicImport;
    o.delim = k.CSV.Delim;
    o.quote = k.CSV.Quote;
    o.firstLineHeaders = k.CSV.FirstLineHeaders;
    o.linebreaks = k.CSV.Linebreaks;
    o.from = k.Query.From;
    o.where = k.Query.Where;
    o.firstAvailable = settings.Options.GameInfo.FirstAvailable;
    o.picNaming = settings.Options.GameInfo.PicImport.Naming;
    o.catalogPrefix = settings.Options.GameInfo.PicImport.CatalogPrefix;
    o.steamId = k.Steam.SteamID;
    o.steamOwned = k.Steam.Owned;
    o.playTime = k.Steam.PlayTime;
    return o;
}

// Only Import keys are written: the GameInfo numbering and picture naming choices that
// ImportOptionsFromSettings reads stay as they are in the settings, and neither the API key nor
// duplicates is written.
void StoreImportOptions(Settings &settings, const ImportOptions &o)
{
    ImportKeys &k = settings.Import;
    k.AllowDup = o.allowDup;
    k.AutoAssign = o.autoAssign;
    k.PicImport = o.picImport;
    k.CSV.Delim = o.delim;
    k.CSV.Quote = o.quote;
    k.CSV.FirstLineHeaders = o.firstLineHeaders;
    k.CSV.Linebreaks = o.linebreaks;
    k.Query.From = o.from;
    k.Query.Where = o.where;
    k.Steam.SteamID = o.steamId;
    k.Steam.Owned = o.steamOwned;
    k.Steam.PlayTime = o.playTime;
}

// Only the name of the key is returned, never its value.
QString SteamApiKeySecret()
{
    return QStringLiteral("Import/Steam/ApiKey");
}

// The first entry for the format wins; a remembered file that no longer exists gives an empty
// string.
QString LastImportFile(const Settings &settings, ImportFormat format)
{
    const QString key = FormatKey(format);
    for (const QString &entry : settings.Import.LastFiles) {
        const auto [name, value] = SplitAt(entry, QStringLiteral("="), true);
        if (name == key)
            return QFileInfo::exists(value) ? value : QString();
    }
    return QString();
}

void SetLastImportFile(Settings &settings, ImportFormat format, const QString &fileName)
{
    const QString key = FormatKey(format);
    QStringList &files = settings.Import.LastFiles;
    const QString entry = key + u'=' + fileName;
    // An existing entry is replaced in place, keeping its position; a format seen for the first
    // time is appended.
    for (QString &e : files) {
        if (SplitAt(e, QStringLiteral("="), true).first == key) {
            e = entry;
            return;
        }
    }
    files << entry;
}

namespace {

constexpr int kMaxLayouts = 20;

// An element name of the preferences file.
QString layoutName(const QString &layoutKey)
{
    // A hex digest may begin with a digit, which an element name cannot, hence the leading letter;
    // the result is 'L' plus 40 hex characters whatever the key's length.
    return u'L' + QString::fromLatin1(QCryptographicHash::hash(layoutKey.toUtf8(), QCryptographicHash::Sha1).toHex());
}

} // namespace

QStringList RememberedLayoutFields(const Settings &settings, const QString &layoutKey)
{
    const QString name = layoutName(layoutKey);
    for (const QString &entry : settings.Import.CSV.Layouts) {
        const auto [key, value] = SplitAt(entry, QStringLiteral("="), true);
        if (key == name)
            return value.split(u'|');
    }
    return {};
}

// The entry for this layout is removed first and the new one put in front, so the list runs from
// most to least recently used and trimming from the end drops the oldest. An empty list of fields
// only forgets the layout.
void RememberLayoutFields(Settings &settings, const QString &layoutKey, const QStringList &fields)
{
    const QString name = layoutName(layoutKey);
    QStringList &layouts = settings.Import.CSV.Layouts;
    layouts.removeIf([&](const QString &entry) { return SplitAt(entry, QStringLiteral("="), true).first == name; });
    if (!fields.isEmpty())
        layouts.prepend(name + u'=' + fields.join(u'|'));
    while (layouts.size() > kMaxLayouts)
        layouts.removeLast();
}

} // namespace vgc
