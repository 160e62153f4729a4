#pragma once

#include <QObject>
#include <QStringList>

namespace vgc {

// A window's user-visible messages, addressed by index. It is a child object named "Messages"
// so that language files reach it as "Messages.Strings".
class MessageList : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList strings READ strings WRITE setStrings)

public:
    MessageList(QObject *owner, const QStringList &defaults);

    QStringList strings() const { return m_strings; }
    void setStrings(const QStringList &strings);
    // The message at `index`, or the empty text beyond the list.
    QString at(int index) const { return index >= 0 && index < m_strings.size() ? m_strings[index] : QString(); }

private:
    QStringList m_strings;
};

// Puts `values` in place of the "%s", "%d" and "%0:s" markers of a message, in order, as language
// files write them. A value is never searched for markers itself.
QString FillMessage(QString text, const QStringList &values);

} // namespace vgc
