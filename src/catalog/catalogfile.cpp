/*
 * Shared entry points for the catalog formats: the error type, the choice of format by file name
 * for writing and by content for reading, and the loader that hands the open file to the XML or
 * binary reader. RebasePictureLinks rewrites relative picture links when a catalog moves to
 * another folder.
 */
#include "catalog/catalogfile.h"

#include "catalog/binarycatalog.h"
#include "catalog/fileutil.h"
#include "catalog/game.h"
#include "catalog/gamelist.h"
#include "catalog/xmlcatalog.h"

#include <QDir>
#include <QFile>

namespace vgc {

CatalogError::CatalogError(const QString &message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

QString DamagedWarning(int gamesRead)
{
    return QStringLiteral("%1 games read; the rest of the file is damaged").arg(gamesRead);
}

CatalogFormat FormatForFileName(const QString &fileName)
{
    return fileName.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive) ? CatalogFormat::Xml : CatalogFormat::Binary;
}

CatalogFormat SniffCatalogFormat(QIODevice &device)
{
    // peek leaves the device at its start, so the chosen reader still sees the header.
    const QByteArray head = device.peek(256);
    qsizetype i = 0;
    // A UTF-8 byte order mark is skipped before the search for '<'.
    if (head.startsWith("\xEF\xBB\xBF"))
        i = 3;
    else if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF"))
        return CatalogFormat::Xml; // UTF-16 text: only XML is written that way
    while (i < head.size() && (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n'))
        ++i;
    // The first non-blank byte being '<' means XML; anything else, an empty file included, goes to
    // the binary reader.
    return i < head.size() && head[i] == '<' ? CatalogFormat::Xml : CatalogFormat::Binary;
}

LoadResult LoadCatalogFile(GameList &list, const QString &fileName, const ProgressFn &progress)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        // The list is cleared here too, so after this failure it holds none of an earlier
        // catalog's games.
        list.Clear();
        throw CatalogError(QStringLiteral("Unable to load file \"%1\": %2").arg(fileName, file.errorString()));
    }
    if (SniffCatalogFormat(file) == CatalogFormat::Xml)
        return LoadXmlCatalog(list, file, fileName, XmlCatalogKind::Own, progress);
    return LoadBinaryCatalog(list, file, fileName, progress);
}

namespace {

QString firstComponent(const QString &absolutePath)
{
    // For "/home/a/b", section 1 is "home".
    return absolutePath.section(u'/', 1, 1);
}

} // namespace

int RebasePictureLinks(GameList &list, const QString &fromFolder, const QString &toFolder)
{
    int changes = 0;
    if (fromFolder.isEmpty() || toFolder.isEmpty())
        return changes;
    const QString from = QDir::cleanPath(QDir(fromFolder).absolutePath());
    const QString to = QDir::cleanPath(QDir(toFolder).absolutePath());
    // The same folder after cleaning means no link needs to change.
    if (from == to)
        return changes;
    const QDir target(to);
    for (const GamePtr &g : list) {
        const QString &name = g->pictureName();
        if (name.isEmpty() || g->hasPictureData())
            continue;
        QString path = name;
        // Backslashes become slashes, so a Windows-style link is rewritten with slashes when it
        // changes.
        path.replace(u'\\', u'/');
        // Absolute links, including drive-letter forms such as "C:/x.png", already point to a
        // fixed place and are kept.
        if (QDir::isAbsolutePath(path) || (path.size() >= 2 && path[1] == u':' && path[0].isLetter()))
            continue;
        const QString absolute = ResolvePath(path, from);
        // Folders that meet only at the root are unrelated places; a "../../.." chain between them
        // would break as soon as either moves.
        const QString rebased =
            firstComponent(absolute) == firstComponent(to) ? target.relativeFilePath(absolute) : absolute;
        // Links already in their rebased form are neither rewritten nor counted.
        if (rebased == name)
            continue;
        g->setPictureName(rebased);
        ++changes;
    }
    return changes;
}

} // namespace vgc
