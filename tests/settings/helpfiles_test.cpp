// The manual's pages by help context, in the chosen language with English behind it, and the
// file association written for the user's desktop.
#include "settings/fileassociation.h"
#include "settings/helptopics.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vgc;

namespace {

// Creates any missing parent folders, then writes the text. An ASSERT failure inside this void
// helper returns from the helper only, and the calling test goes on.
void touch(const QString &path, const QByteArray &text = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

} // namespace

TEST(HelpTopics, LanguagePageWithEnglishBehindItAndAnchors)
{
    QTemporaryDir dir;
    const QString help = dir.path();
    touch(help + QStringLiteral("/English/preferences.html"));
    touch(help + QStringLiteral("/English/index.html"));
    touch(help + QStringLiteral("/English/export.html"));
    touch(help + QStringLiteral("/French/preferences.html"));
    touch(help + QStringLiteral("/secret.html"));
    // Each row asks HelpUrl for a language and a help context, and gives the expected local file
    // relative to the help folder and the expected URL fragment. The rows cover a page in the
    // chosen language, an anchor, fallback to the English page, fallback to the English contents
    // page, and language names holding "..".
    const struct
    {
        const char *language;
        int context;
        const char *file; // relative to the help folder
        const char *anchor;
    } cases[] = {
        {"French", 1100, "French/preferences.html", ""},
        {"French", 1101, "French/preferences.html", "defaults"},
        {"French", 1022, "English/export.html", "csv"}, // no French page yet
        {"German", 1100, "English/preferences.html", ""}, // no German manual at all
        {"", 4242, "English/index.html", ""},             // unknown context: contents
        {"..", 1100, "English/preferences.html", ""},     // a name never leaves the folder
        {"../secret", 1000, "English/index.html", ""},
    };
    for (const auto &c : cases) {
        const QUrl url = HelpUrl(help, QString::fromLatin1(c.language), c.context);
        EXPECT_EQ(url.toLocalFile(), QDir(help).filePath(QLatin1String(c.file))) << c.language << ' ' << c.context;
        EXPECT_EQ(url.fragment(), QLatin1String(c.anchor)) << c.language << ' ' << c.context;
    }
    // A help folder that does not exist gives an invalid URL rather than a path.
    EXPECT_FALSE(HelpUrl(dir.filePath(QStringLiteral("none")), QString(), 1005).isValid());
}

TEST(HelpTopics, ShippedManualHasEveryTopicAndAnchor)
{
    const QString help = QStringLiteral(VGC_SOURCE_DIR "/data/Help");
    for (const char *language : {"English", "French", "German"}) {
        // Every context HelpContexts lists is checked in each of the three shipped languages. A
        // topic added without its page, or with an anchor the page lacks, fails here.
        for (int context : HelpContexts()) {
            const HelpTopic topic = HelpTopicOf(context);
            QFile page(help + u'/' + QLatin1String(language) + u'/' + topic.page);
            ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << language << ' ' << context;
            if (!topic.anchor.isEmpty()) {
                // The page text must hold id="anchor" literally, in double quotes.
                EXPECT_TRUE(page.readAll().contains(QByteArray("id=\"" + topic.anchor.toUtf8() + '"'))) << language << ' ' << context;
            }
        }
    }
}

TEST(FileAssociation, ExecLineQuotesThePath)
{
    EXPECT_EQ(DesktopExecLine(QStringLiteral("/opt/vel maris/velmaris")), QStringLiteral("\"/opt/vel maris/velmaris\" %f"));
    // Inside the quotes a backslash is put before '"', '$', '`' and '\', and '%' is doubled so the
    // desktop entry's field codes read it as a literal. The trailing %f passes the opened file.
    EXPECT_EQ(DesktopExecLine(QStringLiteral("/a\"b$c`d\\e%f")), QStringLiteral("\"/a\\\"b\\$c\\`d\\\\e%%f\" %f"));
}

TEST(FileAssociation, WritesTheTypeAndEntryAndReportsAMissingTool)
{
    QTemporaryDir dir;
    // Both variables are saved here and put back at the end, because the test points them into the
    // temporary folder.
    const QByteArray oldHome = qgetenv("XDG_DATA_HOME");
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
    // A stand-in xdg-mime records its arguments; update-mime-database is absent, which is allowed.
    const QString bin = dir.filePath(QStringLiteral("bin"));
    // The script writes its arguments to an args file, which shows how RepairFileAssociation
    // called xdg-mime.
    touch(bin + QStringLiteral("/xdg-mime"), "#!/bin/sh\necho \"$@\" > \"" + bin.toUtf8() + "/args\"\n");
    QFile::setPermissions(bin + QStringLiteral("/xdg-mime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // PATH holds only this folder, so update-mime-database cannot be found, and the repair must
    // still report success.
    qputenv("PATH", bin.toUtf8());
    const QString program = bin + QStringLiteral("/xdg-mime"); // any executable will do

    const AssociationResult ok = RepairFileAssociation(program);
    EXPECT_TRUE(ok.ok) << ok.details.toStdString();
    QFile args(bin + QStringLiteral("/args"));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    // xdg-mime is called as "default", then the desktop file name, then the MIME type.
    EXPECT_EQ(args.readAll().trimmed(), QByteArray("default org.velmaris.GameCatalog.desktop application/x-velmaris-catalog"));
    QFile entry(dir.filePath(QStringLiteral("data/applications/org.velmaris.GameCatalog.desktop")));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    // The entry's Exec line uses the same quoting as DesktopExecLine.
    EXPECT_TRUE(entry.readAll().contains(QByteArray("Exec=\"" + program.toUtf8() + "\" %f")));
    // The MIME type's package XML is written under data/mime/packages.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("data/mime/packages/org.velmaris.GameCatalog.xml"))));

    // Once xdg-mime is removed the repair fails, and its details name the missing tool.
    QFile::remove(bin + QStringLiteral("/xdg-mime"));
    touch(bin + QStringLiteral("/program"));
    QFile::setPermissions(bin + QStringLiteral("/program"), QFile::ReadOwner | QFile::ExeOwner);
    const AssociationResult missing = RepairFileAssociation(bin + QStringLiteral("/program"));
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.details.contains(QStringLiteral("xdg-mime"))) << missing.details.toStdString();

    // A program path that does not exist also fails.
    EXPECT_FALSE(RepairFileAssociation(dir.filePath(QStringLiteral("nothing"))).ok);
    qputenv("XDG_DATA_HOME", oldHome);
    qputenv("PATH", oldPath);
}
