/*
 * Holds a window's message texts, which a language file overwrites entry by entry, and fills their
 * markers with values.
 */
#include "gui/common/messagelist.h"

namespace vgc {

MessageList::MessageList(QObject *owner, const QStringList &defaults)
    : QObject(owner)
    , m_strings(defaults)
{
    setObjectName(QStringLiteral("Messages"));
}

void MessageList::setStrings(const QStringList &strings)
{
    // A short translation keeps the built-in texts of the entries it lacks.
    for (qsizetype i = 0; i < strings.size(); ++i) {
        if (i < m_strings.size())
            m_strings[i] = strings[i];
        else
            m_strings.append(strings[i]);
    }
}

QString FillMessage(QString text, const QStringList &values)
{
    qsizetype from = 0;
    for (const QString &v : values) {
        qsizetype at = -1;
        // The earliest of the three markers after `from` wins, so mixed markers fill in text
        // order.
        for (const char *marker : {"%s", "%d", "%0:s"}) {
            const qsizetype p = text.indexOf(QLatin1String(marker), from);
            if (p >= 0 && (at < 0 || p < at))
                at = p;
        }
        if (at < 0)
            break;
        const qsizetype length = QStringView(text).mid(at, 4) == QLatin1String("%0:s") ? 4 : 2;
        text.replace(at, length, v);
        // Searching resumes after the inserted value: "Found %d of %s" with "3" and "7" gives
        // "Found 3 of 7". Extra values are dropped once no marker remains.
        from = at + v.size();
    }
    return text;
}

} // namespace vgc
