/*
 * Turns grid-mode column entries into stored text and back. Writing appends
 * "i<section>:w<width>:v<t|f>," for each entry; reading splits on "," or ";", then on ":", and
 * skips any entry whose first two parts are not "i" and "w" followed by integers.
 */
#include "browse/columnlayout.h"

#include <QRegularExpression>
#include <QStringList>

namespace vgc {

QString FormatColumnSettings(const std::vector<ColumnEntry> &entries)
{
    QString text;
    for (const ColumnEntry &e : entries)
        text += QStringLiteral("i%1:w%2:v%3,").arg(e.section).arg(e.width).arg(e.visible ? QLatin1String("t") : QLatin1String("f"));
    return text;
}

std::vector<ColumnEntry> ParseColumnSettings(const QString &text)
{
    std::vector<ColumnEntry> entries;
    // Entries end with "," (older files used ";").
    for (const QString &entry : text.split(QRegularExpression(QStringLiteral("[,;]")), Qt::SkipEmptyParts)) {
        const QStringList parts = entry.split(u':');
        if (parts.size() < 2 || !parts[0].startsWith(u'i') || !parts[1].startsWith(u'w'))
            continue;
        bool okSection = false, okWidth = false;
        ColumnEntry e;
        e.section = parts[0].mid(1).toInt(&okSection);
        e.width = parts[1].mid(1).toInt(&okWidth);
        if (!okSection || !okWidth)
            continue;
        // Only an explicit "vf" hides a section: "i3:w50" with no third part, or any other third
        // part, stays visible.
        e.visible = !(parts.size() > 2 && parts[2] == QLatin1String("vf"));
        entries.push_back(e);
    }
    return entries;
}

} // namespace vgc
