// The manual and the script API stay together: the reference on the scripts page is the API as
// registered, and every script in the manual and in docs/ compiles.
#include "scripting/downloader.h"
#include "scripting/scriptinfo.h"
#include "scripting/scriptrunner.h"
#include "scripttest.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>

using namespace vgc;
using namespace vgc::test;

namespace {

// Checks that the help pages and docs agree with the script API as the runner reports it. The
// generated reference blocks in each language's scripts page must match what the runner lists,
// every program in a help page must compile, and every pascal fence in the markdown docs must
// compile. The fixture builds one runner over a fake UI and a downloader, and compileError runs a
// program through it. Reference blocks are found with kBlock and spliced in place, so a page can
// be rewritten when the update variable is set. All paths start from the source tree given by
// VGC_SOURCE_DIR at build time.
const QString kSource = QStringLiteral(VGC_SOURCE_DIR);

// Returns an empty string when the file cannot be opened, so a missing page reads as a page with
// no blocks and no snippets rather than failing here.
QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// &amp; is replaced last so that a doubly escaped entity survives once: "&amp;lt;" becomes "&lt;"
// and not "<".
QString unescapeHtml(QString text)
{
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&#39;"), QLatin1String("'"));
    return text.replace(QLatin1String("&amp;"), QLatin1String("&"));
}

// Qt's toHtmlEscaped turns <, >, & and the double quote into entities, which is how the generated
// blocks are stored in the pages.
QString escapeHtml(const QString &text)
{
    return text.toHtmlEscaped();
}

// The generated blocks of the scripts page, by name.
QMap<QString, QString> generatedBlocks(ScriptRunner &runner)
{
    const ScriptApiReference api = runner.ApiReference();
    // The class attribute keeps these reference blocks out of EverySnippetCompiles, whose pattern
    // matches only a bare <pre> tag.
    const auto pre = [](const QStringList &lines) -> QString { return QStringLiteral("<pre class=\"api\">") + escapeHtml(lines.join(u'\n')) + QStringLiteral("</pre>"); };
    return {{QStringLiteral("routines"), pre(api.Routines)},
            {QStringLiteral("constants"), pre(api.Constants)},
            {QStringLiteral("classes"), pre(api.Classes)}};
}

// Capture 2 is the block name and capture 3 the body. Only capture 3 is replaced, so the opening
// and closing markers survive regeneration. The lazy body makes each block end at its own closing
// marker.
const QRegularExpression kBlock(QStringLiteral("(<!-- api:(\\w+) -->\\n)(.*?)(\\n<!-- /api -->)"), QRegularExpression::DotMatchesEverythingOption);

class Manual : public ::testing::Test
{
protected:
    FakeUi ui;
    Downloader downloader;
    // Declared after ui and downloader because members are built in declaration order, so both
    // exist when the runner receives them.
    ScriptRunner runner{ui, downloader};
    ScriptInfo info{nullptr};

    // Empty when the program compiles, else the error with its line.
    QString compileError(const QString &program)
    {
        // Only a result flagged ScriptError counts as a failure; any other result yields the empty
        // string the tests compare against.
        const RunResult r = runner.Run(info, program.toUtf8(), {}, QString(), RunOptions());
        return r.ScriptError ? r.errorMessage() : QString();
    }
};

// Set VGC_UPDATE_MANUAL=1 to write the generated blocks into the pages after a change of the API.
TEST_F(Manual, ScriptPagesListTheApiAsRegistered)
{
    const QMap<QString, QString> blocks = generatedBlocks(runner);
    ASSERT_FALSE(blocks.value(QStringLiteral("routines")).isEmpty());
    const bool update = qEnvironmentVariableIntValue("VGC_UPDATE_MANUAL") == 1;
    for (const char *language : {"English", "French", "German"}) {
        const QString path = kSource + QStringLiteral("/data/Help/%1/scripts.html").arg(QLatin1String(language));
        const QString page = readText(path);
        QString wanted = page;
        QStringList seen;
        QRegularExpressionMatchIterator it = kBlock.globalMatch(page);
        // Match offsets refer to the original page, while wanted grows or shrinks with each
        // splice. For example, replacing a 10-character body with 25 characters moves every later
        // block by +15.
        qsizetype shift = 0;
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const QString name = m.captured(2);
            seen << name;
            // A block name that is not generated gets an empty body, and the order check below
            // then fails as well.
            const QString body = blocks.value(name);
            wanted.replace(m.capturedStart(3) + shift, m.capturedLength(3), body);
            shift += body.size() - m.capturedLength(3);
        }
        // Each page must hold exactly these three blocks, each once and in this order.
        EXPECT_EQ(seen, (QStringList{QStringLiteral("routines"), QStringLiteral("constants"), QStringLiteral("classes")})) << path.toStdString();
        // A page is rewritten only when its text differs, so unchanged pages keep their file
        // times.
        if (update && wanted != page) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(wanted.toUtf8());
        }
        // With the update variable set this check passes, so the regenerating run itself does not
        // fail.
        EXPECT_TRUE(update || wanted == page) << path.toStdString()
                                              << " lists another API than the program registers; run test_scripting with "
                                                 "VGC_UPDATE_MANUAL=1 to regenerate its reference";
    }
}

TEST_F(Manual, ApiReferenceNamesTheKindsOfDeclarations)
{
    const ScriptApiReference api = runner.ApiReference();
    // The procedure that takes a var parameter is listed as such (the old example used it as a
    // function), and classes come with their members.
    EXPECT_TRUE(api.Routines.contains(QStringLiteral("procedure HTMLRemoveTags(var Value: string);"))) << api.Routines.join(u'\n').toStdString();
    EXPECT_TRUE(api.Constants.contains(QStringLiteral("fieldOriginalTitle = 3;")));
    EXPECT_TRUE(std::any_of(api.Classes.begin(), api.Classes.end(),
                            [](const QString &c) { return c.startsWith(QLatin1String("TStringList = class(TStrings)")) && c.contains(QLatin1String("procedure Sort;")); }));
}

// Every program in the manual's pages and every Pascal block in docs/ compiles against the API.
TEST_F(Manual, EverySnippetCompiles)
{
    struct Snippet
    {
        QString where, code;
    };
    QList<Snippet> snippets;
    // Lazy, so each snippet stops at its first closing tag.
    static const QRegularExpression pre(QStringLiteral("<pre>(.*?)</pre>"), QRegularExpression::DotMatchesEverythingOption);
    QDirIterator pages(kSource + QStringLiteral("/data/Help"), {QStringLiteral("*.html")}, QDir::Files, QDirIterator::Subdirectories);
    while (pages.hasNext()) {
        const QString path = pages.next();
        QRegularExpressionMatchIterator it = pre.globalMatch(readText(path));
        while (it.hasNext()) {
            const QString code = unescapeHtml(it.next().captured(1));
            // Only blocks that begin with the keyword program count, ignoring case and leading
            // whitespace; other pre blocks are fragments that cannot compile alone.
            if (code.trimmed().startsWith(QLatin1String("program"), Qt::CaseInsensitive))
                snippets.append({path, code});
        }
    }
    // Markdown fences are all taken whole, without the program check used for the pages.
    static const QRegularExpression fenced(QStringLiteral("```pascal\\n(.*?)```"), QRegularExpression::DotMatchesEverythingOption);
    QDirIterator docs(kSource + QStringLiteral("/docs"), {QStringLiteral("*.md")}, QDir::Files, QDirIterator::Subdirectories);
    while (docs.hasNext()) {
        const QString path = docs.next();
        QRegularExpressionMatchIterator it = fenced.globalMatch(readText(path));
        while (it.hasNext())
            snippets.append({path, it.next().captured(1)});
    }
    ASSERT_GE(snippets.size(), 3) << "the manual's example in each language";
    for (const Snippet &s : snippets)
        EXPECT_EQ(compileError(s.code), QString()) << s.where.toStdString() << ":\n" << s.code.toStdString();
}

} // namespace
