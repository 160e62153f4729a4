/*
 * Shared fixture for the export tests. A test fills list and options, exports through run or its
 * own ExportJob aimed at catalogFile, and checks the written files with read and readBytes.
 */
#pragma once

#include "../catalog/testlocale.h"

#include "catalog/gamelist.h"
#include "exporting/exportjob.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// A temporary folder with a catalog in it, and small helpers to build games and read results.
class ExportTest : public LocaleTest
{
protected:
    QTemporaryDir dir;
    vgc::GameList list;
    vgc::ExportOptions options;

    QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }
    // Only a path; nothing here creates the file, but relative picture links are resolved against
    // its folder.
    QString catalogFile() const { return path(QStringLiteral("games.qvr")); }

    vgc::Game &add(int number, const QString &title, const QString &translated = QString())
    {
        auto g = std::make_shared<vgc::Game>();
        g->InitFields();
        g->setNumber(number);
        g->setText(vgc::OriginalTitle, title);
        g->setText(vgc::TranslatedTitle, translated);
        // The list shares ownership of the game, so the returned reference stays valid while the
        // list holds it.
        list.Add(g);
        return *g;
    }

    static QString read(const QString &file)
    {
        QFile f(file);
        // The "<missing>" marker makes a missing file fail an equality check with a visible value
        // instead of comparing as empty.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<missing>");
    }
    static QByteArray readBytes(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void write(const QString &file, const QByteArray &bytes)
    {
        // Parent folders are created so tests can write straight into paths such as pics/box.png.
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        // Inside a void helper a failed ASSERT returns only from write, not from the calling test.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Runs one export of `list` and returns the job's error (empty on success).
    QString run(vgc::ExportFormat format, const QString &target)
    {
        vgc::ExportJob job(list, catalogFile(), options);
        return job.Run(format, target) ? QString() : job.errorString();
    }
};
