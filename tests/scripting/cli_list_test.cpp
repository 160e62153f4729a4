// velmaris-cli script list, run as a user would.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Creates or truncates the file. A failed open stops only this helper, since a fatal assertion
// returns from the function it is in, so the test itself goes on.
void write(const QString &path, const QByteArray &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

TEST(CliScriptList, JsonOfVariedHeaders)
{
    QTemporaryDir dir;
    const QString scripts = dir.path() + QStringLiteral("/Scripts");
    QDir().mkpath(scripts);
    // Header with CRLF line ends and every Infos key. Under Options, cover has current 0, default
    // 1 and two value=description pairs; mode has an empty current and default 2, and the test
    // expects it to come back as current 2.
    write(scripts + QStringLiteral("/full.ifs"),
          "(***\r\n\r\n[Infos]\r\nAuthors=Ann\r\nTitle=Full\r\nDescription=All keys\r\nSite=https://example.org\r\nLanguage=FR\r\n"
          "Version=1.2\r\nRequires=0.1.0\r\nComments=a|b\r\nLicense=Be nice\r\nGetInfo=1\r\n\r\n[Options]\r\n"
          "cover=0|1|0=no|1=yes\r\nmode=|2\r\n\r\n***)\r\nbegin end.\r\n");
    write(scripts + QStringLiteral("/tool.ifs"), "(*\n[Infos]\nTitle=Tool\nGetInfo=0\n*)\nbegin end.\n");
    write(scripts + QStringLiteral("/old.ifs"), "program old; begin end.");
    const QString cache = dir.path() + QStringLiteral("/scripts.ini");
    // Cached state for full.ifs only. Foo is not a field name and must drop out of the excluded
    // list. LicenseAccepted and the static pass through, and the option's cached value 0 is what
    // the listing reports as current.
    write(cache, "[full.ifs]\nFields.Excluded=Description|URL|Foo\nFields.Picture=0\nStatic.token=xyz\nInfos.LicenseAccepted=3\nOptions.cover=0|9\n");

    QProcess p;
    p.start(QStringLiteral(VGC_CLI), {QStringLiteral("script"), QStringLiteral("list"), QStringLiteral("--scripts"), scripts,
                                      QStringLiteral("--cache"), cache, QStringLiteral("--json")});
    // Waits up to 30 seconds; on a nonzero exit the tool's stderr is printed with the failure.
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QJsonArray all = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    ASSERT_EQ(all.size(), 3);
    QJsonObject full, tool, old;
    // Sorts the three objects by file name; whatever is neither full.ifs nor tool.ifs lands in
    // old.
    for (const auto &v : all) {
        const QJsonObject o = v.toObject();
        const QString f = o[QStringLiteral("file")].toString();
        (f == QLatin1String("full.ifs") ? full : f == QLatin1String("tool.ifs") ? tool : old) = o;
    }
    EXPECT_EQ(full[QStringLiteral("title")].toString(), QStringLiteral("Full"));
    EXPECT_EQ(full[QStringLiteral("authors")].toString(), QStringLiteral("Ann"));
    EXPECT_EQ(full[QStringLiteral("language")].toString(), QStringLiteral("FR"));
    EXPECT_EQ(full[QStringLiteral("comments")].toString(), QStringLiteral("a|b"));
    EXPECT_EQ(full[QStringLiteral("licenseAccepted")].toInt(), 3);
    EXPECT_TRUE(full[QStringLiteral("getInfo")].toBool());
    EXPECT_FALSE(full[QStringLiteral("picture")].toBool());
    EXPECT_EQ(full[QStringLiteral("excluded")].toArray(), (QJsonArray{QStringLiteral("Description"), QStringLiteral("URL")}));
    EXPECT_EQ(full[QStringLiteral("statics")].toObject()[QStringLiteral("token")].toString(), QStringLiteral("xyz"));
    const QJsonArray options = full[QStringLiteral("options")].toArray();
    ASSERT_EQ(options.size(), 2);
    const QJsonObject cover = options[0].toObject();
    EXPECT_EQ(cover[QStringLiteral("name")].toString(), QStringLiteral("cover"));
    EXPECT_EQ(cover[QStringLiteral("current")].toInt(), 0); // the user's choice from the cache
    EXPECT_EQ(cover[QStringLiteral("default")].toInt(), 1);
    EXPECT_EQ(cover[QStringLiteral("values")].toArray().size(), 2);
    EXPECT_EQ(cover[QStringLiteral("values")].toArray()[1].toObject()[QStringLiteral("description")].toString(), QStringLiteral("yes"));
    EXPECT_EQ(options[1].toObject()[QStringLiteral("current")].toInt(), 2);

    EXPECT_FALSE(tool[QStringLiteral("getInfo")].toBool());
    EXPECT_TRUE(old[QStringLiteral("oldFormat")].toBool());
    // A script without a header gets its file name as title and "?" as language.
    EXPECT_EQ(old[QStringLiteral("title")].toString(), QStringLiteral("old.ifs"));
    EXPECT_EQ(old[QStringLiteral("language")].toString(), QStringLiteral("?"));

    // The cache was refreshed and written back.
    QFile ini(cache);
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    // tool.ifs had no section in the cache and gains one. The title read from full.ifs's header is
    // stored alongside the static kept from before.
    EXPECT_TRUE(text.contains("[tool.ifs]"));
    EXPECT_TRUE(text.contains("Infos.Title=Full"));
    EXPECT_TRUE(text.contains("Static.token=xyz"));
}

} // namespace
