#include "gui/common/filefilter.h"

#include <QStringList>

namespace vgc {

QString DialogFilter(const QString &pipeFilter)
{
    const qsizetype bar = pipeFilter.indexOf(u'|');
    if (bar < 0)
        return pipeFilter;
    QString description = pipeFilter.left(bar).trimmed();
    // The dialog reads the patterns from the last parentheses, so a described list must go.
    if (description.endsWith(u')')) {
        const qsizetype open = description.lastIndexOf(u'(');
        if (open > 0)
            description = description.left(open).trimmed();
    }
    const QStringList patterns = pipeFilter.mid(bar + 1).split(u';', Qt::SkipEmptyParts);
    return description + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

} // namespace vgc
