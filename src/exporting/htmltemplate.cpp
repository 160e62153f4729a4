/*
 * Reads and writes HTML template files as text with CR LF line ends, and builds the caption and
 * tag pairs of the "Insert Tag" menu. Loading and saving both pass the text through lineList(), so
 * any mix of LF, CR and CR LF, in a file or in edited text, comes out as CR LF. GameTags() follows
 * the field order and takes its captions from FieldNames(), while GeneralTags() and CatalogTags()
 * return fixed lists.
 */
#include "exporting/htmltemplate.h"

#include "exporting/exportutil.h"

#include "catalog/bytetext.h"
#include "catalog/fields.h"

#include <QFile>
#include <QSaveFile>

namespace vgc {

namespace {

QStringList lineList(QString text)
{
    // Files from other systems may end lines with LF or CR alone.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    return text.split(u'\n');
}

} // namespace

bool LoadTemplateFile(const QString &fileName, QString &text, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QStringList lines = lineList(DecodeByteText(file.readAll()));
    // The break that ends the file's last line would otherwise add an empty last line; an empty
    // file splits into one empty string and so loads as empty text.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    text = lines.join(QLatin1String("\r\n"));
    return true;
}

bool SaveTemplateFile(const QString &fileName, const QString &text, QString *error)
{
    // Every line, the last one included, is followed by CR LF, so empty text saves as a single CR
    // LF.
    const QString out = lineList(text).join(QLatin1String("\r\n")) + QLatin1String("\r\n");
    QSaveFile file(fileName);
    const QByteArray bytes = out.toUtf8();
    // QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed
    // or short write leaves an existing template as it was.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

QList<TemplateTag> GeneralTags()
{
    return {{QStringLiteral("Current Date"), QStringLiteral("$$DATE")}, {QStringLiteral("Current Time"), QStringLiteral("$$TIME")}};
}

QList<TemplateTag> CatalogTags()
{
    return {
        {QStringLiteral("File Name"), QStringLiteral("$$FILENAME")},
        {QStringLiteral("File Name with full path"), QStringLiteral("$$FILEPATH")},
        {QStringLiteral("Number of games"), QStringLiteral("$$TOTALGAMES")},
        {QStringLiteral("Number of disks"), QStringLiteral("$$TOTALDISKS")},
        {QStringLiteral("Owner Name"), QStringLiteral("$$OWNER_NAME")},
        {QStringLiteral("Owner E-mail"), QStringLiteral("$$OWNER_MAIL")},
        {QStringLiteral("Owner website address"), QStringLiteral("$$OWNER_SITE")},
        {QStringLiteral("Description"), QStringLiteral("$$DESCRIPTION")},
        {QStringLiteral("-"), QString()},
        {QStringLiteral("Begin List"), QStringLiteral("$$ITEM_BEGIN")},
        {QStringLiteral("End List"), QStringLiteral("$$ITEM_END")},
        {QStringLiteral("Record number"), QStringLiteral("$$ITEM_RECNR")},
        {QStringLiteral("Filename of individual game page"), QStringLiteral("$$ITEM_FILEINDIV")},
    };
}

QList<TemplateTag> GameTags()
{
    // Tags by field, in field order; the two formatted-title variants are not offered.
    static const char *const tags[FieldCount] = {
        "NUMBER", "CHECKED", "MEDIA", "ORIGINALTITLE", "TRANSLATEDTITLE", "FORMATTEDTITLE", "PLATFORM", "TYPE",
        "DATEADD", "DESCRIPTION", "URL", "GAMESERIES", "CATEGORY", "CLASSIFICATION", "LANGUAGES", "DEVELOPER",
        "PUBLISHER", "YEAR", "DISKS", "LOCALPLAYERS", "NETWORKPLAYERS", "COMMENTS", "RATING", "AWARDS", "REVIEWS",
        "HINTS", "CHEATS", "BORROWER", "CUSTOMFIELD1", "CUSTOMFIELD2", "CUSTOMFIELD3"};
    QList<TemplateTag> list;
    const QStringList &names = FieldNames();
    for (int f = 0; f < FieldCount; ++f) {
        // The tags array is indexed by field id; a field without a display name gets an empty
        // caption from value().
        list.append({names.value(f), QLatin1String("$$ITEM_") + QLatin1String(tags[f])});
        if (f == Rating)
            list.append({QStringLiteral("Appreciation"), QStringLiteral("$$ITEM_APPRECIATION")});
    }
    list.append({QStringLiteral("Picture"), QStringLiteral("$$ITEM_PICTURE")});
    list.append({QStringLiteral("Picture filename"), QStringLiteral("$$ITEM_PICTUREFILENAME")});
    return list;
}

} // namespace vgc
