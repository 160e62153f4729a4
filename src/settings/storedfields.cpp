/*
 * Converts field lists between the names the user sees and the internal attribute names kept in
 * preferences. FieldIdOfStoredName resolves a name in a fixed order: attribute name, then
 * FieldIdOfName, then a case-insensitive match on each field's default display name, then captions
 * collected from the language files. StoredFieldNames and DisplayFieldNames both resolve through
 * it and drop any name it cannot place. The caption table is built once for each Languages folder
 * path and shared behind a mutex.
 */
#include "settings/storedfields.h"

#include "catalog/appinfo.h"
#include "catalog/fields.h"
#include "settings/language.h"

#include <QDir>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>

namespace vgc {

namespace {

// Field captions of every language file in `folder`, lower-cased, to their field; the first
// file (by name) wins where two disagree.
QHash<QString, int> readCaptions(const QString &folder)
{
    QHash<QString, int> captions;
    // Matches lines like "Fields.Strings.Items[5] = text" in any letter case, capturing the
    // bracketed number and everything after "=".
    static const QRegularExpression item(QStringLiteral("^\\s*Fields\\.Strings\\.Items\\[(\\d+)\\]\\s*=(.*)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QDir dir(folder);
    for (const QString &file : dir.entryList({QStringLiteral("*.lng")}, QDir::Files, QDir::Name)) {
        // Only lines inside a [MainWindow] section count; any other header switches collection off
        // until the next [MainWindow] header.
        bool inMainWindow = false;
        for (const QString &line : ReadLanguageFile(dir.filePath(file)).lines) {
            const QString trimmed = line.trimmed();
            if (trimmed.startsWith(u'[')) {
                inMainWindow = trimmed.compare(QLatin1String("[MainWindow]"), Qt::CaseInsensitive) == 0;
                continue;
            }
            if (!inMainWindow)
                continue;
            const QRegularExpressionMatch m = item.match(line);
            // A line that does not match gives -1 and an empty caption, so the empty-caption test
            // rejects it whatever isValidField says about -1.
            const int field = m.hasMatch() ? m.captured(1).toInt() : -1;
            const QString caption = m.captured(2).trimmed().toLower();
            // Files are read in name order, so a caption already taken by an earlier file keeps
            // that file's field.
            if (isValidField(field) && !caption.isEmpty() && !captions.contains(caption))
                captions.insert(caption, field);
        }
    }
    return captions;
}

int captionField(const QString &name)
{
    // The cache lives across calls; `folder` starts empty, so the first call always reads, and a
    // changed program folder triggers a reread.
    static QMutex mutex;
    static QString folder;
    static QHash<QString, int> captions;
    const QMutexLocker lock(&mutex);
    const QString languages = ProgramFolder() + QLatin1String("Languages");
    if (folder != languages) {
        folder = languages;
        captions = readCaptions(languages);
    }
    // The key is trimmed and lower-cased the same way the table's captions were.
    return captions.value(name.trimmed().toLower(), -1);
}

} // namespace

QStringList StoredFieldNames(const QStringList &displayNames)
{
    QStringList stored;
    for (const QString &name : displayNames)
        if (const int f = FieldIdOfStoredName(name); f >= 0)
            stored << AttributeName(f);
    return stored;
}

int FieldIdOfStoredName(const QString &name)
{
    // Internal names are tried first, so an internal name that equals another field's caption
    // still resolves to its own field.
    if (const int f = FieldIdOfAttribute(name); f >= 0)
        return f;
    if (const int f = FieldIdOfName(name); f >= 0)
        return f;
    for (int f = 0; f < FieldCount; ++f)
        if (DefaultDisplayName(f).compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return captionField(name);
}

QStringList DisplayFieldNames(const QStringList &stored)
{
    QStringList names;
    for (const QString &name : stored)
        if (const int f = FieldIdOfStoredName(name); f >= 0)
            names << FieldNames().value(f);
    return names;
}

} // namespace vgc
