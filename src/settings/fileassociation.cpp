/*
 * Registers the catalog file type with the desktop for the current user: writes a shared-mime-info
 * package and a .desktop entry under the user's data folder, then runs update-mime-database and
 * xdg-mime to make that entry the default handler. RepairFileAssociation returns an
 * AssociationResult whose details hold either the first error met or the list of steps done.
 * writeFile replaces files atomically, and run starts the external tools with a time limit.
 */
#include "settings/fileassociation.h"

#include "catalog/appinfo.h"

#include <QDir>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace vgc {

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and only commit() replaces the target, so a failed
    // write leaves any earlier file as it was.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// Runs a tool found on PATH; the error text is empty on success.
QString run(const QString &tool, const QStringList &args)
{
    // The tool is looked up on PATH first, so a missing tool gets its own message instead of a
    // failed start.
    const QString exe = QStandardPaths::findExecutable(tool);
    if (exe.isEmpty())
        return QStringLiteral("\"%1\" was not found").arg(tool);
    QProcess p;
    p.start(exe, args);
    // After 10 seconds the process is killed and waited for, so it does not outlive the call.
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
        return QStringLiteral("\"%1\" did not finish").arg(tool);
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        const QString err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        // A crash also lands here; the trimmed standard error is appended after a colon when it is
        // not empty.
        return QStringLiteral("\"%1\" failed (exit code %2)%3").arg(tool).arg(p.exitCode()).arg(err.isEmpty() ? QString() : QStringLiteral(": ") + err);
    }
    return {};
}

} // namespace

QString DesktopExecLine(const QString &program)
{
    QString quoted;
    for (QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    // A "%" in the path would read as a field code.
    quoted.replace(QLatin1String("%"), QLatin1String("%%"));
    return u'"' + quoted + QStringLiteral("\" %f");
}

AssociationResult RepairFileAssociation(const QString &program)
{
    AssociationResult r;
    // The checks run in order and stop at the first failure, leaving ok false with details naming
    // the problem.
    if (program.isEmpty() || !QFileInfo(program).isExecutable()) {
        r.details = QStringLiteral("the program \"%1\" cannot be run").arg(program);
        return r;
    }
    const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (home.isEmpty()) {
        r.details = QStringLiteral("no folder for user data was found");
        return r;
    }
    const QString mimeFolder = home + QStringLiteral("/mime");
    const QString mimeFile = mimeFolder + QStringLiteral("/packages/") + ApplicationId() + QStringLiteral(".xml");
    const QString desktopName = ApplicationId() + QStringLiteral(".desktop");
    const QString desktopFile = home + QStringLiteral("/applications/") + desktopName;
    const QByteArray mime = QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"application/x-velmaris-catalog\">\n"
        "    <comment>Velmaris Game Catalog</comment>\n"
        "    <icon name=\"application-x-velmaris-catalog\"/>\n"
        "    <generic-icon name=\"x-office-document\"/>\n"
        "    <magic priority=\"60\"><match type=\"string\" offset=\"0\" value=\" QVR_1.0\"/></magic>\n"
        "    <glob pattern=\"*.qvr\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n");
    const QByteArray desktop = QByteArrayLiteral("[Desktop Entry]\nType=Application\nName=Velmaris Game Catalog\n"
                                                 "Comment=Keep a catalog of your video games\nIcon=")
        + ApplicationId().toUtf8()
        + QByteArrayLiteral("\nTerminal=false\nCategories=Utility;Qt;\nMimeType=application/x-velmaris-catalog;\nExec=")
        + DesktopExecLine(program).toUtf8() + '\n';
    // The mime package is written before the desktop entry; if the second write fails, the first
    // file stays on disk.
    if (!writeFile(mimeFile, mime)) {
        r.details = QStringLiteral("unable to write \"%1\"").arg(mimeFile);
        return r;
    }
    if (!writeFile(desktopFile, desktop)) {
        r.details = QStringLiteral("unable to write \"%1\"").arg(desktopFile);
        return r;
    }
    QStringList done{QStringLiteral("File type written to %1").arg(mimeFile), QStringLiteral("Program entry written to %1").arg(desktopFile)};
    // Without the database the glob is still read by most desktops; a missing tool is no failure.
    if (run(QStringLiteral("update-mime-database"), {mimeFolder}).isEmpty())
        done << QStringLiteral("File type database updated");
    // Unlike update-mime-database, a failure of xdg-mime, its absence included, fails the whole
    // call, though both files are already written.
    const QString error = run(QStringLiteral("xdg-mime"), {QStringLiteral("default"), desktopName, QLatin1String(CatalogMimeType)});
    if (!error.isEmpty()) {
        r.details = error;
        return r;
    }
    done << QStringLiteral("Made the default program for %1").arg(QLatin1String(CatalogMimeType));
    r.ok = true;
    // On success details lists each step done, one per line.
    r.details = done.join(u'\n');
    return r;
}

} // namespace vgc
