/*
 * Drives the preview of an import: FillPreview empties the table, lets the engine's LoadRows fill
 * rows, logs the counts and any warning, makes as many columns as the widest row, lets
 * AssignColumns map them, then turns every tag into a picture, an importable field or NoTag and
 * captions it. The base ImportEngine methods are the defaults that engines fall back on.
 * CreateImportEngine maps each ImportFormat to its engine, named by FormatDisplayName. The other
 * helpers map header texts and tags to fields and captions.
 */
#include "importing/importengine.h"

#include "catalog/fields.h"
#include "catalog/logging.h"
#include "catalog/textutil.h"
#include "importing/catalogengine.h"
#include "importing/csvengine.h"
#include "importing/gcstarengine.h"
#include "importing/lutrisengine.h"
#include "importing/mdbengine.h"
#include "importing/steamengine.h"
#include "importing/previewtable.h"

#include <QDir>
#include <QFile>

namespace vgc {

// The signature sits at bytes 4 to 19, with its NUL included. A file shorter than 20 bytes gives a
// shorter slice and never matches, and a file that cannot be opened answers false.
bool LooksLikeAccessDatabase(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(20);
    return head.mid(4) == QByteArrayView("Standard Jet DB\0", 16) || head.mid(4) == QByteArrayView("Standard ACE DB\0", 16);
}

ImportError::ImportError(const QString &message, Kind kind) : m_message(message), m_utf8(message.toUtf8()), m_kind(kind)
{
}

void ImportEngine::LoadRows(const QString &, PreviewTable &)
{
}

void ImportEngine::AssignColumns(PreviewTable &)
{
}

QString ImportEngine::WebAddress() const
{
    return QString();
}

QString ImportEngine::FileFilter() const
{
    return QStringLiteral("*.*|*.*");
}

// One entry per column, in column order, each with source -1 and the tag the column now carries.
FieldCorresps ImportEngine::FieldCorrespondence(const PreviewTable &table) const
{
    FieldCorresps result;
    result.reserve(size_t(table.ColumnCount()));
    for (int k = 0; k < table.ColumnCount(); ++k)
        result.push_back({-1, table.column(k).tag});
    return result;
}

QString ImportEngine::ConvertValue(int, const QString &text) const
{
    return text;
}

namespace {

// Ends the table's update also when the engine fails half-way.
struct UpdateGuard
{
    PreviewTable &table;
    explicit UpdateGuard(PreviewTable &t) : table(t) { table.BeginUpdate(); }
    ~UpdateGuard() { table.EndUpdate(); }
};

} // namespace

// With no file name the table is left untouched, unless the engine reads without a source. The
// guard ends the update even when LoadRows throws. The warning is cleared first, so that one left
// from an earlier file is not logged again.
void FillPreview(ImportEngine &engine, const QString &fileName, PreviewTable &table)
{
    if (fileName.isEmpty() && !engine.ReadsWithoutSource())
        return;
    UpdateGuard guard(table);
    table.Clear();
    engine.m_warning.clear();
    engine.LoadRows(fileName, table);
    qCInfo(lcImport).noquote() << QStringLiteral("read %1 (%2 rows, at most %3 columns)%4")
                                    .arg(fileName, QString::number(table.RowCount()), QString::number(table.WidestRow()),
                                         engine.m_warning.isEmpty() ? QString() : QStringLiteral("; ") + engine.m_warning);
    // At least one column, even when no row was read.
    table.MakeColumns(std::max(1, table.WidestRow()));
    engine.AssignColumns(table);
    const ImportOptions &options = engine.options();
    // Engines may set any tag. Whatever is neither the picture nor importable becomes NoTag here,
    // and each column gets the caption of its final tag.
    for (int k = 0; k < table.ColumnCount(); ++k) {
        const int tag = table.column(k).tag;
        table.SetColumn(k, tag == PictureTag || IsImportable(tag) ? tag : NoTag, ColumnCaption(tag, options));
    }
}

// Tries the field's name first, then each field's attribute name compared with SameTextAscii. The
// answer is -1 when neither matches.
int FieldIdOfHeader(const QString &name)
{
    const int field = FieldIdOfName(name);
    if (field >= 0)
        return field;
    for (int f = 0; f < FieldCount; ++f)
        if (SameTextAscii(AttributeName(f), name))
            return f;
    return -1;
}

QString ColumnCaption(int tag, const ImportOptions &options)
{
    if (tag == PictureTag)
        return options.pictureWord;
    if (IsImportable(tag))
        return FieldNames().value(tag);
    // NoTag and any tag that cannot be imported get an empty caption.
    return QString();
}

void AssignColumn(PreviewTable &table, int k, int tag, const ImportOptions &options)
{
    if (tag != PictureTag && !IsImportable(tag))
        tag = NoTag;
    table.SetColumn(k, tag, ColumnCaption(tag, options));
}

QString ImportEngineLibrary::homeFolder() const
{
    // An empty home falls back to the user's home folder.
    return home.isEmpty() ? QDir::homePath() : home;
}

// Sources and tags are paired with columns by position from column 0, and entries past the last
// column are ignored. For example, with 3 columns and 5 sources, only the first 3 sources are set.
// Sources are set even when automatic assignment is off.
void ImportEngineLibrary::assignColumns(PreviewTable &table, std::initializer_list<const char *> sources, std::initializer_list<int> tags) const
{
    if (table.RowCount() == 0)
        return;
    int k = 0;
    for (const char *source : sources)
        if (k < table.ColumnCount())
            table.SetColumnSource(k++, QString::fromLatin1(source));
    if (!options().autoAssign)
        return;
    k = 0;
    for (const int tag : tags)
        if (k < table.ColumnCount())
            table.SetColumn(k++, tag, QString());
}

QString FormatDisplayName(ImportFormat format)
{
    switch (format) {
    case ImportFormat::Csv:
        return QStringLiteral("CSV Text / Excel");
    case ImportFormat::Mdb:
        return QStringLiteral("Microsoft Access Database");
    case ImportFormat::Kfx:
        return QStringLiteral("Orvane Movie Catalog");
    case ImportFormat::GCstar:
        return QStringLiteral("GCstar");
    case ImportFormat::Qvr:
        return QStringLiteral("Velmaris Game Catalog");
    case ImportFormat::Steam:
        return QStringLiteral("Steam");
    case ImportFormat::Lutris:
        return QStringLiteral("Lutris");
    }
    return QString();
}

QString FormatKey(ImportFormat format)
{
    switch (format) {
    case ImportFormat::Csv:
        return QStringLiteral("CSV");
    case ImportFormat::Mdb:
        return QStringLiteral("MDB");
    case ImportFormat::Kfx:
        return QStringLiteral("KFX");
    case ImportFormat::GCstar:
        return QStringLiteral("GCS");
    case ImportFormat::Qvr:
        return QStringLiteral("QVR");
    case ImportFormat::Steam:
        return QStringLiteral("STEAM");
    case ImportFormat::Lutris:
        return QStringLiteral("LUTRIS");
    }
    return QString();
}

// The answer is nullptr only for a value outside the enumeration.
std::unique_ptr<ImportEngine> CreateImportEngine(ImportFormat format)
{
    const QString name = FormatDisplayName(format);
    switch (format) {
    case ImportFormat::Csv:
        return std::make_unique<ImportEngineCsv>(name);
    case ImportFormat::Mdb:
        return std::make_unique<ImportEngineMdb>(name);
    case ImportFormat::Kfx:
        return std::make_unique<ImportEngineKfx>(name);
    case ImportFormat::GCstar:
        return std::make_unique<ImportEngineGCstar>(name);
    case ImportFormat::Qvr:
        return std::make_unique<ImportEngineQvr>(name);
    case ImportFormat::Steam:
        return std::make_unique<ImportEngineSteam>(name);
    case ImportFormat::Lutris:
        return std::make_unique<ImportEngineLutris>(name);
    }
    return nullptr;
}

} // namespace vgc
