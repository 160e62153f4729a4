#include "catalog/catalogfile.h"

#include "catalog/binarycatalog.h"
#include "catalog/gamelist.h"
#include "catalog/xmlcatalog.h"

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
    const QByteArray head = device.peek(256);
    qsizetype i = 0;
    if (head.startsWith("\xEF\xBB\xBF"))
        i = 3;
    else if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF"))
        return CatalogFormat::Xml; // UTF-16 text: only XML is written that way
    while (i < head.size() && (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n'))
        ++i;
    return i < head.size() && head[i] == '<' ? CatalogFormat::Xml : CatalogFormat::Binary;
}

LoadResult LoadCatalogFile(GameList &list, const QString &fileName, const ProgressFn &progress)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        list.Clear();
        throw CatalogError(QStringLiteral("Unable to load file \"%1\": %2").arg(fileName, file.errorString()));
    }
    if (SniffCatalogFormat(file) == CatalogFormat::Xml)
        return LoadXmlCatalog(list, file, fileName, XmlCatalogKind::Own, progress);
    return LoadBinaryCatalog(list, file, fileName, progress);
}

} // namespace vgc
