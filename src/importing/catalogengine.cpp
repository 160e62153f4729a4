/*
 * Imports from catalog files: the file is read whole into the engine's own game list, then shown
 * as preview rows. Each row has the importable fields in order with the picture last.
 * FieldCorrespondence maps those column positions back to fields, and each engine's AssignColumns
 * can pre-assign column tags when auto-assign is on. Both engines read through one helper, which
 * picks the loader by file content and turns load errors into import errors.
 */
#include "importing/catalogengine.h"

#include "catalog/binarycatalog.h"
#include "catalog/catalogfile.h"
#include "catalog/gamelist.h"
#include "catalog/xmlcatalog.h"
#include "importing/previewtable.h"

#include <QFile>
#include <QFileInfo>

namespace vgc {

ImportEngineCatalog::ImportEngineCatalog(const QString &name) : ImportEngine(name), m_games(std::make_unique<GameList>())
{
}

ImportEngineCatalog::~ImportEngineCatalog() = default;

void ImportEngineCatalog::LoadRows(const QString &fileName, PreviewTable &table)
{
    // Clears the games of any earlier load, so the preview holds only this file's games.
    m_games->Clear();
    ReadCatalog(fileName, *m_games);
    const QString stored = QStringLiteral("<%1>").arg(options().pictureWord);
    table.reserveRows(m_games->Count());
    for (const GamePtr &game : *m_games) {
        // The row is keyed by the game's Number value; the cells below go on from field 1 and keep
        // the importable field order.
        PreviewRow &row = table.AddRow(game->GetFieldValue(Number, false));
        row.source = game;
        row.cells.reserve(ImportableCount + 1);
        for (int k = 1; k < ImportableCount; ++k)
            row.cells << game->GetFieldValue(ImportableField(k), false);
        if (game->hasPictureData())
            row.cells << stored;
        else
            row.cells << QFileInfo(QString(game->pictureName()).replace(u'\\', u'/')).fileName();
    }
}

FieldCorresps ImportEngineCatalog::FieldCorrespondence(const PreviewTable &table) const
{
    FieldCorresps result;
    for (int k = 0; k < table.ColumnCount(); ++k) {
        // Column k below ImportableCount is importable field k. The column just after them is the
        // picture. Any later column maps to -1.
        const int source = k < ImportableCount ? ImportableField(k) : (k == ImportableCount ? PictureTag : -1);
        result.push_back({source, table.column(k).tag});
    }
    return result;
}

void ImportEngineKfx::AssignColumns(PreviewTable &table)
{
    if (!options().autoAssign)
        return;
    // Pairs of column position and field for the KFX layout. Positions that are not listed, such
    // as 12 or 18, are left unassigned.
    static constexpr std::pair<int, int> kColumns[] = {
        {0, Number},     {1, Checked},        {2, Platform},  {3, OriginalTitle},  {4, TranslatedTitle},
        {5, MediaLabel}, {6, MediaType},      {7, Date},      {8, Description},    {9, URL},
        {10, Series},    {11, Category},      {13, Languages}, {14, Developer},    {15, Publisher},
        {16, Year},      {17, Disks},         {20, Comments}, {21, Rating},        {22, CustomField3},
        {23, Classification}, {26, Borrower}, {30, PictureTag},
    };
    for (const auto &[k, tag] : kColumns)
        table.SetColumn(k, tag, QString());
}

QString ImportEngineKfx::FileFilter() const
{
    return QStringLiteral("Orvane Movie Catalog Files (*.kfx, *.xml)|*.kfx;*.xml");
}

void ImportEngineQvr::AssignColumns(PreviewTable &table)
{
    if (!options().autoAssign)
        return;
    // Assigns columns in the same order LoadRows fills them, with the picture column last.
    for (int k = 0; k < ImportableCount; ++k)
        table.SetColumn(k, ImportableField(k), QString());
    table.SetColumn(ImportableCount, PictureTag, QString());
}

QString ImportEngineQvr::FileFilter() const
{
    return QStringLiteral("Velmaris Game Catalog Files (*.qvr, *.xml)|*.qvr;*.xml");
}

namespace {

// Told by content, whatever the name: binary files by their header (both our own and KFX), XML
// by its markup.
void readCatalog(const QString &fileName, GameList &list, XmlCatalogKind xmlKind, bool partialXml, QString &warning)
{
    bool xml = false;
    try {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            throw CatalogError(QStringLiteral("Unable to load file \"%1\": %2").arg(fileName, file.errorString()));
        // Only the content decides the loader; the extension is ignored.
        xml = SniffCatalogFormat(file) == CatalogFormat::Xml;
        const LoadResult result = !xml       ? LoadBinaryCatalog(list, file, fileName)
                                  : partialXml ? LoadXmlCatalogPartly(list, fileName, xmlKind)
                                             : LoadXmlCatalog(list, file, fileName, xmlKind);
        warning = result.warning;
    } catch (const CatalogError &e) {
        // Whether the document is well-formed is the parser's say; check it alone.
        bool wellFormed = true;
        // An XML file that fails a full load is parsed again, partially. A warning from that pass
        // marks the file as not well-formed. If the partial pass throws, wellFormed stays true.
        // Open failures, binary files and partial reads are always reported as Source errors.
        if (xml && !partialXml) {
            GameList partial;
            try {
                wellFormed = LoadXmlCatalogPartly(partial, fileName, xmlKind).warning.isEmpty();
            } catch (const CatalogError &) {
            }
        }
        throw ImportError(e.message(), wellFormed ? ImportError::Source : ImportError::NotWellFormed);
    }
}

} // namespace

void ImportEngineKfx::ReadCatalog(const QString &fileName, GameList &list)
{
    // On failure m_warning keeps its earlier value, because the warning is assigned only after a
    // successful load.
    readCatalog(fileName, list, XmlCatalogKind::MovieCatalog, options().partialXml, m_warning);
}

void ImportEngineQvr::ReadCatalog(const QString &fileName, GameList &list)
{
    readCatalog(fileName, list, XmlCatalogKind::Own, options().partialXml, m_warning);
}

} // namespace vgc
