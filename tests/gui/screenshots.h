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

// The bytes of a shipped language file ("German").
inline QByteArray ShippedLanguage(const QString &language)
{
    QFile f(QStringLiteral(VGC_SOURCE_DIR "/data/Languages/") + language + QStringLiteral(".lng"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The field names and the picture caption as the main window takes them from a language file.
inline void ApplyLanguageNames(const QByteArray &bytes)
{
    QStringList names = vgc::FieldNames();
    const QString fields = QStringLiteral("Fields.Strings.Items[");
    const QString picture = QStringLiteral("Messages.Strings.Items[7]=");
    bool inMain = false;
    for (const QString &line : QString::fromUtf8(bytes).split(u'\n')) {
        const QString l = line.trimmed();
        if (l.startsWith(u'['))
            inMain = l.compare(QLatin1String("[MainWindow]"), Qt::CaseInsensitive) == 0;
        else if (inMain && l.startsWith(fields)) {
            const int index = l.mid(fields.size()).section(u']', 0, 0).toInt();
            if (index >= 0 && index < names.size())
                names[index] = l.section(u'=', 1);
        } else if (inMain && l.startsWith(picture)) {
            vgc::SetPictureCaption(l.mid(picture.size()));
        }
    }
    vgc::SetFieldNames(names);
}
