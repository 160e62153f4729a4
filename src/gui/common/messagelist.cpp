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

} // namespace vgc
