/*
 * Supplies the program's fixed identity strings and the folder its data files are read from. The
 * folder is derived lazily from the running application and kept in a function-local static, and
 * SetProgramFolder can replace it.
 */
#include "catalog/appinfo.h"

#include "catalog/textutil.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QLocale>

namespace vgc {

namespace {

QString &programFolderValue()
{
    // Empty means not yet set; the static lives from first use to program end.
    static QString folder;
    return folder;
}

QString withSlash(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

} // namespace

QString ProgramPath()
{
    // Empty while no application object exists, since Qt needs one to know the path.
    return QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
}

QString ProgramFolder()
{
    QString &folder = programFolderValue();
    // Nothing is cached while no application exists, so a later call tries again.
    if (folder.isEmpty() && QCoreApplication::instance())
        folder = withSlash(QCoreApplication::applicationDirPath());
    return folder;
}

void SetProgramFolder(const QString &folder)
{
    // An empty folder clears the override, so the next ProgramFolder call derives it again from
    // the application.
    programFolderValue() = folder.isEmpty() ? QString() : withSlash(QDir::cleanPath(folder));
}

QString VersionFull()
{
    return QStringLiteral(VGC_VERSION_FULL);
}

QString Version()
{
    // Keeps what comes before the last dot, turning a four-part version into three parts.
    return BeforeLast(VersionFull(), QStringLiteral("."), true);
}

QString BuildDate()
{
    // __DATE__ is "Mmm dd yyyy" in the C locale.
    static const QString date = QLocale::c().toDate(QString::fromLatin1(__DATE__).simplified(), QStringLiteral("MMM d yyyy")).toString(Qt::ISODate);
    return date;
}

QString ProgramName()
{
    return QStringLiteral("Velmaris Game Catalog");
}

QString ApplicationId()
{
    return QStringLiteral("org.velmaris.GameCatalog");
}

QString MaintainerMail()
{
    return QStringLiteral(VGC_MAINTAINER_MAIL);
}

} // namespace vgc
