/*
 * Opens files, addresses and the help manual through the desktop handler, or through replaceable
 * openers that tests set to capture the address. Help is reached by F1 or ShowHelp. Also sets the
 * program-wide wait cursor and keeps the chosen help file. The openers and the help file live in
 * function-local statics shared by all callers.
 */
#include "gui/common/shell.h"

#include "catalog/appinfo.h"
#include "settings/helptopics.h"
#include "settings/settings.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QCursor>
#include <QGuiApplication>
#include <QShortcut>
#include <QWidget>
#include <QUrl>

namespace vgc {

namespace {
QString &helpFile()
{
    static QString file;
    return file;
}

std::function<void(const QUrl &)> &helpOpener()
{
    static std::function<void(const QUrl &)> opener;
    return opener;
}
std::function<void(const QUrl &)> &shellOpener()
{
    static std::function<void(const QUrl &)> opener;
    return opener;
}
} // namespace

void BeginBusy()
{
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void EndBusy()
{
    // Popping only when an override exists makes an unmatched EndBusy do nothing.
    if (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

void OpenWithShell(const QString &target, const QString &parameters, const QString &folder)
{
    Q_UNUSED(parameters) // desktop handlers take no parameters
    if (target.isEmpty())
        return;
    // A relative target resolves against `folder`, or the current directory when none is given. A
    // bare name is taken as a local file rather than a web address.
    const QUrl url = QUrl::fromUserInput(target, folder.isEmpty() ? QDir::currentPath() : folder, QUrl::AssumeLocalFile);
    if (!url.isValid())
        return;
    if (shellOpener())
        shellOpener()(url);
    else
        QDesktopServices::openUrl(url);
}

void SetShellOpener(std::function<void(const QUrl &)> opener)
{
    shellOpener() = std::move(opener);
}

void SetHelpFile(const QString &path)
{
    helpFile() = path;
}

QString HelpFile()
{
    return helpFile();
}

QUrl HelpAddress(int context)
{
    // Built from ProgramFolder() joined with "Help", the language file of the current settings and
    // the context; HelpUrl chooses the page.
    return HelpUrl(ProgramFolder() + QStringLiteral("Help"), settings().Options.Language.File, context);
}

void SetHelpOpener(std::function<void(const QUrl &)> opener)
{
    helpOpener() = std::move(opener);
}

void AddHelpKey(QWidget *window, std::function<int()> context)
{
    auto *key = new QShortcut(QKeySequence(Qt::Key_F1), window);
    QObject::connect(key, &QShortcut::activated, window, [context = std::move(context)] {
        // context() is asked at each press; a result of 0 opens nothing.
        if (const int c = context(); c != 0)
            ShowHelp(c);
    });
}

void ShowHelp(int context)
{
    const QUrl url = HelpAddress(context);
    if (!url.isValid())
        return;
    if (helpOpener())
        helpOpener()(url);
    else
        QDesktopServices::openUrl(url);
}

} // namespace vgc
