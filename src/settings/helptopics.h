#pragma once

#include <QString>
#include <QUrl>

namespace vgc {

// A place in the manual: a page of data/Help/<language>/ and an anchor on it (may be empty).
struct HelpTopic
{
    QString page;
    QString anchor;
};

// The topic of a window's help context; unknown contexts give the contents page.
HelpTopic HelpTopicOf(int context);
// Every context the table knows, in order.
QList<int> HelpContexts();

// The page for `context` in the manual of `language` (a language file's name without extension),
// falling back to English where that language has no page. `helpFolder` holds one folder per
// language. An invalid URL when not even the English page exists.
QUrl HelpUrl(const QString &helpFolder, const QString &language, int context);

} // namespace vgc
