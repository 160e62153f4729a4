/*
 * Helpers shared by the library import tests: reading and writing whole files, copying the Steam
 * client fixture with its path placeholders filled in, and building a Lutris games database. The
 * database is built through Qt's SQLite driver, with or without service columns. The SQL part is
 * compiled only when the Qt SQL module is linked.
 */
#pragma once

// The Steam client folders and the Lutris database that the library import tests read.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file gives an empty array rather than an error.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeAll(const QString &path, const QByteArray &data)
{
    // Parent folders are made first, so a path deep inside the temporary folder can be written in
    // one call.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A fatal assertion here returns from this helper only, and the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// The fixture's Steam client and second library under `root`, the library file naming both.
inline void copySteamFixture(const QString &root)
{
    const QString from = QStringLiteral(VGC_SOURCE_DIR "/tests/data/importing/steam");
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QByteArray data = readAll(file);
        // Placeholders in the fixture files become absolute paths under root, so the library file
        // points at the copied client and second library.
        data.replace("@CLIENT@", QDir(root).filePath(QStringLiteral("client")).toUtf8());
        data.replace("@LIBRARY2@", QDir(root).filePath(QStringLiteral("library2")).toUtf8());
        // The path relative to the fixture folder is kept under root.
        writeAll(QDir(root).filePath(QDir(from).relativeFilePath(file)), data);
    }
}

#ifdef QT_SQL_LIB
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

// pga.db as Lutris writes it (the columns the import reads, and a few others).
inline void makeLutrisDatabase(const QString &file, bool withServices = true)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    {
        // A named connection keeps this setup apart from the default connection and from any
        // connection the engine opens.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make"));
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // withServices adds the service and service_id columns, and each row then appends its two
        // values before the closing parenthesis.
        const QString services = withServices ? QStringLiteral(", service TEXT, service_id TEXT") : QString();
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE games (id INTEGER PRIMARY KEY, name TEXT, slug TEXT, platform TEXT, runner TEXT, "
                                          "directory TEXT, installed INTEGER, year INTEGER, playtime REAL, hidden INTEGER%1)")
                               .arg(services)))
            << q.lastError().text().toStdString();
        // The second row has year 0 and a NULL play time, and the fourth has an empty name, so the
        // tests can check how such rows are shown or dropped.
        const struct
        {
            const char *values, *services;
        } rows[] = {
            {"(1, 'The Witcher 3', 'the-witcher-3', 'Windows', 'wine', '/games/w3', 1, 2015, 12.25, 0", ", 'gog', '1207664643'"},
            {"(2, 'SuperTuxKart', 'supertuxkart', 'Linux', 'linux', '', 0, 0, NULL, 0", ", NULL, NULL"},
            {"(3, 'Portal 2', 'portal-2', 'Linux', 'steam', '', 1, 2011, 3.5, 0", ", 'steam', '620'"},
            {"(4, '', 'nameless', 'Linux', 'linux', '', 0, 2000, 0, 0", ", NULL, NULL"},
        };
        for (const auto &r : rows)
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO games VALUES ") + QString::fromUtf8(r.values)
                               + (withServices ? QString::fromUtf8(r.services) : QString()) + u')'))
                << q.lastError().text().toStdString();
        db.close();
    }
    // The block has ended, so the QSqlDatabase and QSqlQuery objects are gone before the
    // connection is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("make"));
}
#endif
