#include "exporting/exportjob.h"
#include "exporting/exportutil.h"

#include "catalog/catalogoptions.h"
#include "catalog/fileutil.h"
#include "catalog/gamelist.h"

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
        const QString &picture = g->pictureName();
        if (picture.isEmpty())
            continue;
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
            file = name + QString::number(g->number());
            break;
        }
        const QString path = folder + file + suffix;
        if (g->hasPictureData())
            WriteWholeFile(path, g->pictureData());
        else
            CopyFileOver(ResolvePath(picture, catalogFolder()), path);
    }
    progress(QString(), 2);
}

void ExportJob::ExportXml()
{
    fail(m_exportFileName, QStringLiteral("XML export is not available yet"));
}

void ExportJob::ExportBinary()
{
    fail(m_exportFileName, QStringLiteral("QVR export is not available yet"));
}

} // namespace vgc
