#include "gui/common/shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QCursor>
#include <QGuiApplication>
#include <QUrl>

namespace vgc {

namespace {
QString &helpFile()
{
    static QString file;
    return file;
}
} // namespace

void BeginBusy()
{
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void EndBusy()
{
    if (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

void OpenWithShell(const QString &target, const QString &parameters, const QString &folder)
{
    Q_UNUSED(parameters) // desktop handlers take no parameters
    if (target.isEmpty())
        return;
    const QUrl url = QUrl::fromUserInput(target, folder.isEmpty() ? QDir::currentPath() : folder, QUrl::AssumeLocalFile);
    if (url.isValid())
        QDesktopServices::openUrl(url);
}

void SetHelpFile(const QString &path)
{
    helpFile() = path;
}

QString HelpFile()
{
    return helpFile();
}

void ShowHelp(int context)
{
    // Compiled help has no viewer of its own on this desktop: the file goes to whatever handles
    // it, which cannot take the context number.
    Q_UNUSED(context)
    if (QFileInfo::exists(helpFile()))
        OpenWithShell(helpFile());
}

} // namespace vgc
