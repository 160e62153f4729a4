#pragma once

// Shared by the screenshot programs: the output folder, letting a window draw, and a
// delimited-text source to import from.

#include "catalog/fields.h"
#include "catalog/gamelist.h"

#include <QCoreApplication>
#include <QFile>
#include <QIcon>
#include <QStringList>

// The folder VGC_SCREENSHOTS names (empty: the program skips), with the icon theme the
// pictures show.
inline QString ScreenshotFolder()
{
    const QString out = qEnvironmentVariable("VGC_SCREENSHOTS");
    if (!out.isEmpty()) {
        QIcon::setThemeName(QStringLiteral("breeze"));
        QIcon::setFallbackThemeName(QStringLiteral("breeze"));
    }
    return out;
}

inline void Settle()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

// A ";"-separated file of some fields of `games`, with a header row; with `covers` a last
// column names a picture per game.
inline bool WriteGamesCsv(const vgc::GameList &games, const QString &path, bool covers)
{
    const int fields[] = {vgc::Number, vgc::OriginalTitle, vgc::Platform, vgc::Year, vgc::Developer, vgc::Publisher};
    QStringList header;
    for (int f : fields)
        header << vgc::FieldNames()[f];
    if (covers)
        header << QStringLiteral("Cover");
    QStringList lines{header.join(u';')};
    for (const vgc::GamePtr &g : games) {
        QStringList cells;
        for (int f : fields)
            cells << g->GetFieldValue(f, false);
        if (covers)
            cells << QStringLiteral("covers/%1.jpg").arg(g->number());
        lines << cells.join(u';');
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(lines.join(QStringLiteral("\r\n")).toUtf8()) >= 0;
}
