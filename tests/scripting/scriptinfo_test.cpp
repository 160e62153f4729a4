/*
 * Tests the script metadata layer: parsing and writing of option lines, the excluded-field text,
 * the exact header a script is written with, and how a folder of scripts is listed and cached in
 * an ini file. The ScriptFolder fixture gives each test a fresh temporary directory holding a
 * Scripts folder and a scripts.ini beside it. Its write helper stamps a fixed modification time,
 * so the cache can tell an untouched file from a changed one. Cache tests open a ScriptList,
 * change a script's settings, call SaveToCache and then Flush, and open a new list on the same
 * files to see what survived.
 */
#include "catalog/appinfo.h"
#include "catalog/fields.h"
#include "scripting/scriptinfo.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vgc;

namespace {

TEST(ScriptOption, Parsing)
{
    struct Case
    {
        const char *line;
        bool ok;
        // current, def and values are the expected current value, default value and number of
        // listed values after parsing line.
        int current, def, values;
    } cases[] = {
        {"cover=|2|0=no|1=yes", true, 2, 2, 2},
        {"cover=||0=no|1=yes", true, 0, 0, 2},
        {"cover=5", true, 5, 0, 0},
        {"mode=0|0|1=a||2=b", true, 0, 0, 1},
        {"size=x|7", true, 7, 7, 0},
        {"=1|1", false, 0, 0, 0},
        {"cover=", false, 0, 0, 0},
    };
    for (const Case &c : cases) {
        ScriptOption o;
        QString error;
        ASSERT_EQ(ScriptOption::Parse(QString::fromLatin1(c.line), o, &error), c.ok) << c.line;
        if (!c.ok) {
            EXPECT_EQ(error, QStringLiteral("Emty name or value"));
            continue;
        }
        EXPECT_EQ(o.CurrentValue, c.current) << c.line;
        EXPECT_EQ(o.DefaultValue, c.def) << c.line;
        EXPECT_EQ(o.Values.size(), c.values) << c.line;
    }

    ScriptOption o;
    // Parse reuses o across calls, so each check below also shows that the old Values are replaced
    // and not appended to.
    ASSERT_TRUE(ScriptOption::Parse(QStringLiteral("mode=0|0|1=a||2=b"), o));
    EXPECT_EQ(o.Values[0].Value, 1);
    EXPECT_EQ(o.Values[0].Description, QStringLiteral("a"));
    // An entry without '=' takes its whole text as the description and its number as the value
    // when it reads as one: "3" gives 3, "x" gives 0.
    ASSERT_TRUE(ScriptOption::Parse(QStringLiteral("n=1|1|3|x"), o));
    EXPECT_EQ(o.Values[0].Value, 3);
    EXPECT_EQ(o.Values[0].Description, QStringLiteral("3"));
    EXPECT_EQ(o.Values[1].Value, 0);
    EXPECT_EQ(o.Values[1].Description, QStringLiteral("x"));

    ASSERT_TRUE(ScriptOption::Parse(QStringLiteral("cover=1|1|0=no|1=yes"), o));
    EXPECT_EQ(o.ToLine(), QStringLiteral("cover=1|1|0=no|1=yes"));

    ScriptOptions list;
    // Lines may end in CRLF or LF; the blank line and the line with an empty name are skipped,
    // leaving two options.
    list.FromText(QStringLiteral("a=1|2\r\n\r\n=bad\nb=3|4|4=four\n"));
    ASSERT_EQ(list.size(), 2);
    // ToText ends every line with CRLF, including the last.
    EXPECT_EQ(list.ToText(), QStringLiteral("a=1|2\r\nb=3|4|4=four\r\n"));
    EXPECT_NE(list.Find(QStringLiteral("b")), nullptr);
    // Find matches the name case-sensitively.
    EXPECT_EQ(list.Find(QStringLiteral("B")), nullptr);
}

TEST(ScriptFields, ExcludedText)
{
    ScriptFields f;
    // The unknown name Foo and the lower-case description add nothing to the set.
    f.SetExcludedText(QStringLiteral("Description|URL|Foo|description"));
    EXPECT_EQ(f.Excluded, (QSet<int>{Description, URL}));
    EXPECT_EQ(f.ExcludedText(), QStringLiteral("Description|URL"));
    // Empty text clears the set instead of keeping the old fields.
    f.SetExcludedText(QString());
    EXPECT_TRUE(f.Excluded.isEmpty());
}

TEST(ScriptInfo, WrittenHeaderIsExact)
{
    ScriptInfo s(nullptr);
    s.Authors = QStringLiteral("Ann");
    s.Title = QStringLiteral("T");
    s.Language = QStringLiteral("EN");
    s.GetInfo = false;
    ScriptOption o;
    ScriptOption::Parse(QStringLiteral("cover=1|1|0=no|1=yes"), o);
    s.Options.append(o);
    // Every line ends in CRLF, the block is framed by two rows of 51 stars, each Infos key is
    // written even when empty, GetInfo is written as 0, and options appear as their ToLine text.
    const QByteArray expected = "(" + QByteArray(51, '*') + "\r\n\r\nVelmaris Game Catalog importation script\r\nhttps://velmaris.app/\r\n\r\n"
                                "[Infos]\r\nAuthors=Ann\r\nTitle=T\r\nDescription=\r\nSite=\r\nLanguage=EN\r\nVersion=\r\nRequires=\r\n"
                                "Comments=\r\nLicense=\r\nGetInfo=0\r\n\r\n[Options]\r\ncover=1|1|0=no|1=yes\r\n\r\n"
                                + QByteArray(51, '*') + ")\r\n\r\n";
    EXPECT_EQ(s.HeaderText(), expected);
    // What is written reads back as the same header, and the code follows it.
    EXPECT_EQ(ScriptInfo::CodeOf(expected + "\r\nbegin end."), "begin end.");
}

class ScriptFolder : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString scripts() const { return dir.path() + QStringLiteral("/Scripts"); }
    // The cache file lies beside the Scripts folder, not inside it, so it is never listed as a
    // script.
    QString ini() const { return dir.path() + QStringLiteral("/scripts.ini"); }

    void SetUp() override { QDir(dir.path()).mkdir(QStringLiteral("Scripts")); }

    // Every write gets the same default time, so two files written apart still look equally old to
    // the cache unless a test passes another time.
    void write(const QString &name, const QByteArray &text, const QDateTime &modified = QDateTime(QDate(2025, 1, 1), QTime(10, 0)))
    {
        QFile f(scripts() + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        setTime(name, modified);
    }
    void setTime(const QString &name, const QDateTime &t)
    {
        QFile f(scripts() + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The file is opened read-write without truncation so its contents stay while the time is
        // set.
        ASSERT_TRUE(f.setFileTime(t, QFileDevice::FileModificationTime));
    }
    static QByteArray header(const QByteArray &infos, const QByteArray &options = QByteArray())
    {
        // A minimal header framed by stars, with the given Infos and Options lines, followed by a
        // trivial program.
        return "(****\r\n[Infos]\r\n" + infos + "\r\n\r\n[Options]\r\n" + options + "\r\n\r\n****)\r\n\r\nbegin end.\r\n";
    }
};

TEST_F(ScriptFolder, HeaderKeys)
{
    write(QStringLiteral("none.ifs"), header("Title=No key\r\nLanguage=EN"));
    write(QStringLiteral("zero.ifs"), header("GetInfo=0"));
    write(QStringLiteral("no.ifs"), header("GetInfo=no"));
    write(QStringLiteral("blank.ifs"), "(*\r\n[Infos]\r\nTitle=Kept\r\n\r\nSite=lost\r\nGetInfo=0\r\n*)\r\n");
    write(QStringLiteral("old.ifs"), "program x; begin end.");
    write(QStringLiteral("notascript.txt"), "x");
    ScriptList list(scripts(), ini());
    // Six files are written but only the five .ifs files are listed.
    ASSERT_EQ(list.Scripts().size(), 5u);

    const ScriptInfo *none = list.FindByFileName(QStringLiteral("none.ifs"));
    EXPECT_TRUE(none->GetInfo);
    EXPECT_EQ(none->Title, QStringLiteral("No key"));
    EXPECT_EQ(none->Requires, Version());
    EXPECT_FALSE(list.FindByFileName(QStringLiteral("zero.ifs"))->GetInfo);
    // Only the value 0 turns GetInfo off; "no" leaves it on.
    EXPECT_TRUE(list.FindByFileName(QStringLiteral("no.ifs"))->GetInfo);
    EXPECT_EQ(list.FindByFileName(QStringLiteral("zero.ifs"))->Title, QStringLiteral("zero.ifs"));
    // With no Title or Language key, the title falls back to the file name and the language to
    // "?".
    EXPECT_EQ(list.FindByFileName(QStringLiteral("zero.ifs"))->Language, QStringLiteral("?"));

    const ScriptInfo *blank = list.FindByFileName(QStringLiteral("blank.ifs"));
    EXPECT_EQ(blank->Title, QStringLiteral("Kept"));
    EXPECT_TRUE(blank->Site.isEmpty());
    // The blank line ends the Infos section, so Site and GetInfo=0 after it are not read and
    // GetInfo stays on.
    EXPECT_TRUE(blank->GetInfo);

    const ScriptInfo *old = list.FindByFileName(QStringLiteral("old.ifs"));
    // A file without a header is listed in the old format with GetInfo off.
    EXPECT_TRUE(old->OldFormat);
    EXPECT_FALSE(old->GetInfo);
    EXPECT_EQ(old->Title, QStringLiteral("old.ifs"));

    // Each language appears once; "?" sorts before "EN".
    EXPECT_EQ(list.Languages, (QStringList{QStringLiteral("?"), QStringLiteral("EN")}));
    // The path is normalised, so the /./ segment finds the same entry.
    EXPECT_EQ(list.FindByPath(scripts() + QStringLiteral("/./zero.ifs")), list.FindByFileName(QStringLiteral("zero.ifs")));
}

TEST_F(ScriptFolder, CacheSurvivesTouchAndIsRebuiltOnChange)
{
    const QByteArray v1 = header("Title=One\r\nLicense=Be nice", "cover=0|1|0=no|1=yes\r\nsize=0|2|1=small|2=big");
    write(QStringLiteral("s.ifs"), v1);
    {
        ScriptList list(scripts(), ini());
        ScriptInfo *s = list.FindByFileName(QStringLiteral("s.ifs"));
        ASSERT_EQ(s->Options.size(), 2);
        EXPECT_EQ(s->Options[0].CurrentValue, 1); // the header's first number is not used
        s->Options[0].CurrentValue = 0;
        s->Fields.SetExcludedText(QStringLiteral("Description"));
        s->Fields.Picture = false;
        s->SetStatic(QStringLiteral("token"), QStringLiteral("abc"));
        s->SetLicenseAccepted(2);
        s->SaveToCache();
        // Asserted so the later blocks read a cache that was really written.
        ASSERT_TRUE(list.Flush());
    }
    {
        // Same time: read from the cache alone (the file itself is not needed).
        QFile::rename(scripts() + QStringLiteral("/s.ifs"), scripts() + QStringLiteral("/s.bak"));
        // Garbage with the old time still reports the cached title and options, so a matching time
        // means the header is not parsed again.
        write(QStringLiteral("s.ifs"), "garbage", QDateTime(QDate(2025, 1, 1), QTime(10, 0)));
        ScriptList list(scripts(), ini());
        const ScriptInfo *s = list.FindByFileName(QStringLiteral("s.ifs"));
        EXPECT_EQ(s->Title, QStringLiteral("One"));
        EXPECT_EQ(s->Options.size(), 2);
        QFile::remove(scripts() + QStringLiteral("/s.ifs"));
        QFile::rename(scripts() + QStringLiteral("/s.bak"), scripts() + QStringLiteral("/s.ifs"));
    }
    // Only the time moves, by 5 ms, and the content is unchanged; the user's settings must still
    // come back from the cache.
    setTime(QStringLiteral("s.ifs"), QDateTime(QDate(2025, 1, 1), QTime(10, 0, 0, 5)));
    {
        ScriptList list(scripts(), ini());
        const ScriptInfo *s = list.FindByFileName(QStringLiteral("s.ifs"));
        EXPECT_EQ(s->Options[0].CurrentValue, 0);
        EXPECT_EQ(s->Options[1].CurrentValue, 2);
        EXPECT_EQ(s->Fields.Excluded, QSet<int>{Description});
        EXPECT_FALSE(s->Fields.Picture);
        EXPECT_EQ(s->LicenseAccepted, 2);
        EXPECT_EQ(s->StaticValue(QStringLiteral("token")), QStringLiteral("abc"));
        list.Flush();
    }
    // New content and a later date: the header is read again, the dropped size option disappears,
    // and the saved cover value 0 is kept over the header's default 1.
    write(QStringLiteral("s.ifs"), header("Title=Two", "cover=0|1|0=no|1=yes"), QDateTime(QDate(2025, 2, 1), QTime(9, 0)));
    {
        ScriptList list(scripts(), ini());
        const ScriptInfo *s = list.FindByFileName(QStringLiteral("s.ifs"));
        EXPECT_EQ(s->Title, QStringLiteral("Two"));
        EXPECT_EQ(s->Options.size(), 1);
        EXPECT_EQ(s->Options[0].CurrentValue, 0);
        EXPECT_TRUE(s->License.isEmpty());
        // The license text comes from the new header and is empty, yet the recorded acceptance is
        // kept.
        EXPECT_EQ(s->LicenseAccepted, 2);
        EXPECT_FALSE(list.Ini().hasKey(QStringLiteral("s.ifs"), QStringLiteral("Options.size")));
        // Section lookup ignores case, and statics stay after the header is re-read.
        EXPECT_TRUE(list.Ini().hasKey(QStringLiteral("S.IFS"), QStringLiteral("static.token")));
    }
}

TEST_F(ScriptFolder, ClearedStaticLeavesTheCache)
{
    write(QStringLiteral("s.ifs"), header("Title=S"));
    ScriptList list(scripts(), ini());
    ScriptInfo *s = list.FindByFileName(QStringLiteral("s.ifs"));
    s->SetStatic(QStringLiteral("a"), QStringLiteral("1"));
    s->SaveToCache();
    // Setting an empty value removes the static, so the reopened list has none.
    s->SetStatic(QStringLiteral("a"), QString());
    s->SaveToCache();
    list.Flush();
    ScriptList again(scripts(), ini());
    EXPECT_TRUE(again.FindByFileName(QStringLiteral("s.ifs"))->Statics.isEmpty());
}

TEST_F(ScriptFolder, LineBreaksInAStaticCannotBreakTheCache)
{
    write(QStringLiteral("s.ifs"), header("Title=S"));
    write(QStringLiteral("t.ifs"), header("Title=T"));
    {
        ScriptList list(scripts(), ini());
        ScriptInfo *s = list.FindByFileName(QStringLiteral("s.ifs"));
        // The value holds line breaks and a section header for t.ifs, which must not reach the ini
        // as separate lines.
        s->SetStatic(QStringLiteral("a"), QStringLiteral("x\r\n[t.ifs]\nInfos.Title=Hijacked"));
        s->SaveToCache();
        list.Flush();
    }
    ScriptList again(scripts(), ini());
    EXPECT_EQ(again.FindByFileName(QStringLiteral("t.ifs"))->Title, QStringLiteral("T"));
    // Each CRLF or LF becomes one space, so the value stays on one line and t.ifs keeps its own
    // title.
    EXPECT_EQ(again.FindByFileName(QStringLiteral("s.ifs"))->StaticValue(QStringLiteral("a")), QStringLiteral("x [t.ifs] Infos.Title=Hijacked"));
}

} // namespace
