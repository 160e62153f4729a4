/*
 * Implements the exports that write pictures or whole catalogs: a folder of picture files, an XML
 * catalog and a binary catalog. The XML and binary exports build a separate GameList with the
 * catalog's properties and the chosen games. saveCatalogCopy then writes that list and turns a
 * CatalogError into the job's Failure, so Run reports it. Pictures are named by the export
 * options, and each is either written from data stored in the game or copied from its linked file.
 */
#include "exporting/exportjob.h"
#include "exporting/exportutil.h"

#include "catalog/binarycatalog.h"
#include "catalog/catalogoptions.h"
#include "catalog/fileutil.h"
#include "catalog/gamelist.h"
#include "catalog/xmlcatalog.h"

#include <QDir>
#include <QFileInfo>

namespace vgc {

void ExportJob::ExportPictures()
{
    const QFileInfo target(m_exportFileName);
    const QString folder = target.absolutePath() + u'/';
    const QString name = target.fileName();
    progress(FormatMessage(message(3), {QDir::toNativeSeparators(target.absolutePath())}), 1);
    for (const Game *g : includedGames()) {
        checkCancel();
        const QString &picture = g->pictureName();
        if (picture.isEmpty())
            continue;
        // For a stored picture, the picture name is taken as the extension itself, with a dot
        // added when missing. For a linked picture, the linked file's extension is used.
        QString suffix = g->hasPictureData() ? picture : FileExtension(picture);
        if (g->hasPictureData() && !suffix.startsWith(u'.'))
            suffix.prepend(u'.');
        QString file;
        switch (m_options.imgFileName) {
        case 1:
            file = QString::number(g->number());
            break;
        case 2:
            file = ValidFileName(g->FormattedTitle(catalogOptions().titleColumn, false));
            break;
        default:
            // Style 0 and unknown styles use the whole export file name, extension included,
            // followed by the number. Exporting to "shot.png" gives game 7 the file "shot.png7"
            // plus its suffix.
            file = name + QString::number(g->number());
            break;
        }
        const QString path = folder + file + suffix;
        if (g->hasPictureData())
            WritePageFile(path, g->pictureData());
        else
            CopyFileOver(ResolvePath(picture, catalogFolder()), path);
    }
    progress(QString(), 2);
}

namespace {

// Raises the progress maximum for a catalog format: one step per 25 games and one at the end.
int catalogSteps(size_t games)
{
    // Example: 60 games give (60+24)/25 = 3 steps, plus 1 for the end, so 4.
    return int((games + 24) / 25) + 1;
}

} // namespace

QString ExportJob::xmlPictureName(const Game &game)
{
    const ExportOptions &o = m_options;
    const QString &picture = game.pictureName();
    if (picture.isEmpty())
        return QString();
    const bool stored = game.hasPictureData();
    QString extension = stored ? picture : FileExtension(picture);
    if (stored && !extension.startsWith(u'.'))
        extension.prepend(u'.');
    QString name;
    if (o.xmlPicNamTitle)
        name = ValidFileName(game.GetFieldValue(FormattedTitle, false)) + extension;
    else if (o.xmlPicNamNum || stored)
        name = QString::number(game.number()) + extension;
    else
        name = FileNamePart(picture);
    if (o.xmlPicNamPrefix)
        name = StripExtension(QFileInfo(m_exportFileName).fileName()) + u'_' + name;

    const QDir folder(exportFolder());
    QString path = folder.filePath(name);
    // Without copyPicturesNew, the name goes through UniqueFileName with "_". With it, an existing
    // file keeps its name and is not replaced.
    if (!o.copyPicturesNew)
        path = UniqueFileName(path, QStringLiteral("_"));
    const bool place = o.copyPictures && !(o.copyPicturesNew && QFileInfo::exists(path));
    if (stored) {
        if (place && !WritePageFile(path, game.pictureData()))
            return QString();
    } else if (place) {
        CopyFileIfAbsent(ResolvePath(picture, catalogFolder()), path);
    }
    return QFileInfo(path).fileName();
}

void ExportJob::ExportXml()
{
    const std::vector<Game *> games = includedGames();
    // Copies of the games carry the exported picture names as links; the catalog's games keep theirs.
    GameList copy;
    copy.Properties() = m_catalog.Properties();
    copy.reserve(int(games.size()));
    for (const Game *g : games) {
        checkCancel();
        // The copy is edited, not the catalog's game: its picture data is dropped and its name
        // replaced.
        auto game = std::make_shared<Game>(*g);
        const QString picture = xmlPictureName(*g);
        game->clearPictureData();
        game->setPictureName(picture);
        copy.Add(std::move(game));
    }
    saveCatalogCopy(copy, ExportFormat::Xml);
}

void ExportJob::ExportBinary()
{
    GameList copy;
    copy.Properties() = m_catalog.Properties();
    // Adds the same shared game objects, not copies, so stored picture data goes into the binary
    // file with the records. This loop has no cancel check.
    for (const GamePtr &g : m_catalog)
        if (g->IsInState(m_options.gameState))
            copy.Add(g);
    saveCatalogCopy(copy, ExportFormat::Qvr);
    // Linked pictures go beside the new catalog under their own names; the records keep their links.
    const QDir folder(exportFolder());
    for (const GamePtr &g : copy)
        if (!g->pictureName().isEmpty() && !g->hasPictureData())
            CopyFileIfAbsent(ResolvePath(g->pictureName(), catalogFolder()), folder.filePath(FileNamePart(g->pictureName())));
}

void ExportJob::saveCatalogCopy(GameList &copy, ExportFormat format)
{
    m_progressMax += catalogSteps(size_t(copy.Count()));
    progress(FormatMessage(message(3), {QString::fromLatin1(FormatInfo(format).progressName)}), 1);
    const auto step = [this](qint64 done, qint64 total) {
        // Maps saved games to positions after the starting 1. With 60 games, 30 done gives 1+2 = 3
        // and all 60 done gives 1+3+1 = 5. The closing call then sets 6, which is Run's base of 2
        // plus catalogSteps(60).
        progress(QString(), 1 + int((done + 24) / 25) + (done >= total ? 1 : 0));
    };
    try {
        if (format == ExportFormat::Xml)
            SaveXmlCatalog(copy, m_exportFileName, XmlSaveOptions{}, step);
        else
            SaveBinaryCatalog(copy, m_exportFileName, step);
    } catch (const CatalogError &e) {
        throw Failure{e.message()};
    }
    progress(QString(), m_progressMax);
}

} // namespace vgc
