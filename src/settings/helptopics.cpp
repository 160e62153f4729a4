/*
 * Maps a window's numeric help context to a page of the manual and an anchor on it, and builds the
 * file URL of that page for a given language. The lookup table is searched linearly by
 * HelpTopicOf. HelpUrl uses that lookup, then tries the language's folder before the English one.
 * HelpContexts lists every context in the table's order.
 */
#include "settings/helptopics.h"

#include <QDir>
#include <QFileInfo>

namespace vgc {

namespace {

// One row of the lookup table; an empty anchor means the top of the page.
struct Entry
{
    int context;
    const char *page;
    const char *anchor;
};

// Contexts are the windows' help numbers; families (import 1030+, export 1020+) share a page and
// each member has its anchor.
const Entry kTopics[] = {
    {1000, "index.html", ""},
    {1005, "mainwindow.html", ""},
    {1006, "catalogs.html", ""},
    {1007, "gameform.html", ""},
    {1010, "about.html", "credits"},
    {1020, "export.html", ""},
    {1021, "export.html", "html"},
    {1022, "export.html", "csv"},
    {1023, "export.html", "sql"},
    {1024, "export.html", "xml"},
    {1025, "export.html", "pictures"},
    {1030, "import.html", ""},
    {1031, "import.html", "csv"},
    {1032, "import.html", "access"},
    {1033, "import.html", "catalog"}, // the wizard's formats in its order: KFX,
    {1034, "import.html", "gcstar"},  // GCstar,
    {1035, "import.html", "catalog"}, // our own catalogs,
    {1036, "import.html", "steam"},   // the Steam
    {1037, "import.html", "lutris"},  // and Lutris libraries
    {1040, "loans.html", ""},
    {1050, "statistics.html", ""},
    {1060, "pictures.html", ""},
    {1062, "pictures.html", "import"},
    {1070, "scripts.html", ""},
    {1073, "scripts.html", "editor"},
    {1075, "scripts.html", "writing"},
    {1080, "scripts.html", "running"},
    {1090, "printing.html", ""},
    {1100, "preferences.html", ""},
    {1101, "preferences.html", "defaults"},
    {1110, "language.html", ""},
    {1120, "numbering.html", ""},
    {1121, "numbering.html", "renumber"},
    {1122, "numbering.html", "sort"},
    {1130, "properties.html", ""},
};

} // namespace

HelpTopic HelpTopicOf(int context)
{
    // Linear search where the first row with the context wins; no context appears twice in the
    // table.
    for (const Entry &e : kTopics)
        if (e.context == context)
            return {QString::fromLatin1(e.page), QString::fromLatin1(e.anchor)};
    // An unknown context, such as 1999, opens the contents page with no anchor.
    return {QStringLiteral("index.html"), QString()};
}

QList<int> HelpContexts()
{
    QList<int> list;
    // Keeps the table's order, which rises by context number.
    for (const Entry &e : kTopics)
        list.append(e.context);
    return list;
}

QUrl HelpUrl(const QString &helpFolder, const QString &language, int context)
{
    const HelpTopic topic = HelpTopicOf(context);
    const QDir folder(helpFolder);
    // Stays empty when the language is empty or rejected (for example "../x" or "a/b"), so the
    // English page is tried next.
    QString file;
    // A language name never leads out of the help folder.
    if (!language.isEmpty() && !language.contains(u'/') && !language.contains(u'\\') && !language.startsWith(u'.'))
        file = folder.filePath(language + u'/' + topic.page);
    // Example: language "German" without a German export.html falls back to English/export.html.
    if (file.isEmpty() || !QFileInfo::exists(file))
        file = folder.filePath(QStringLiteral("English/") + topic.page);
    if (!QFileInfo::exists(file))
        return {};
    // The folder may be given relative; the absolute path gives a file URL that does not depend on
    // the working folder.
    QUrl url = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath());
    // Context 1022, for example, gives export.html with the fragment "csv".
    if (!topic.anchor.isEmpty())
        url.setFragment(topic.anchor);
    return url;
}

} // namespace vgc
