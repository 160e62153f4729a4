/*
 * Tests small helpers: finding and splitting substrings, encoding line breaks, and reading a
 * leading number in different locales. It also covers making valid and unique file names,
 * resolving relative paths, telling picture types apart by content and by extension, the version
 * and build-date strings, and fast text sort keys compared against the locale collator.
 */
#include "catalog/appinfo.h"
#include "catalog/fileutil.h"
#include "catalog/textutil.h"
#include "testlocale.h"

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace vgc;

using HelpersTest = LocaleTest;

TEST_F(HelpersTest, TextSplitting)
{
    // LastPos gives a position counted from 1, and 0 when there is no match: the last "ab" in
    // "xxabyyab" starts at the seventh character.
    EXPECT_EQ(LastPos(QStringLiteral("ab"), QStringLiteral("xxabyyab")), 7);
    EXPECT_EQ(LastPos(QStringLiteral("q"), QStringLiteral("xxab")), 0);
    // The flag decides the result when the separator is absent: true gives the whole text, false
    // an empty string. For SplitAt with false, the text goes to the second half.
    EXPECT_EQ(BeforeLast(QStringLiteral("a.b.c"), QStringLiteral("."), false), QStringLiteral("a.b"));
    EXPECT_EQ(BeforeLast(QStringLiteral("abc"), QStringLiteral("."), true), QStringLiteral("abc"));
    EXPECT_EQ(BeforeLast(QStringLiteral("abc"), QStringLiteral("."), false), QString());
    using P = std::pair<QString, QString>;
    EXPECT_EQ(SplitAt(QStringLiteral("key=value=x"), QStringLiteral("="), false), P(QStringLiteral("key"), QStringLiteral("value=x")));
    EXPECT_EQ(SplitAt(QStringLiteral("abc"), QStringLiteral("="), true), P(QStringLiteral("abc"), QString()));
    EXPECT_EQ(SplitAt(QStringLiteral("abc"), QStringLiteral("="), false), P(QString(), QStringLiteral("abc")));
    EXPECT_EQ(SplitAt(QStringLiteral("abcdef"), QStringLiteral("::"), false), P(QString(), QStringLiteral("bcdef")));
    EXPECT_EQ(AfterFirst(QStringLiteral("a:b:c"), QStringLiteral(":")), QStringLiteral("b:c"));
    EXPECT_EQ(AfterFirst(QStringLiteral("abc"), QStringLiteral(":")), QString());
    EXPECT_EQ(BeforeChar(QStringLiteral("abc"), u':'), QStringLiteral("abc"));
    EXPECT_EQ(AfterChar(QStringLiteral("a:b"), u':'), QStringLiteral("b"));
    EXPECT_EQ(DropLast(QStringLiteral("abc"), 5), QString());
    // IndexOfText ignores case and IndexOfExact does not.
    EXPECT_EQ(IndexOfText(QStringLiteral("PC"), {QStringLiteral("wii"), QStringLiteral("pc")}), 1);
    EXPECT_EQ(IndexOfExact(QStringLiteral("PC"), {QStringLiteral("wii"), QStringLiteral("pc")}), -1);
    // IsBlank treats spaces, CR and LF as blank but not a tab.
    EXPECT_TRUE(IsBlank(QStringLiteral(" \r\n ")));
    EXPECT_FALSE(IsBlank(QStringLiteral(" \t")));
    EXPECT_TRUE(StartsWithText(QStringLiteral("éd"), QStringLiteral("Édition")));
    // An empty text gives a NUL character, "[tab]" gives a tab, and any other text gives its first
    // character.
    EXPECT_EQ(SeparatorFromText(QString()), QChar(0));
    EXPECT_EQ(SeparatorFromText(QStringLiteral("[tab]")), QChar(u'\t'));
    EXPECT_EQ(SeparatorFromText(QStringLiteral(";x")), QChar(u';'));
}

TEST_F(HelpersTest, LineBreakEncoding)
{
    const QString plain = QStringLiteral("one\r\ntwo\r\n");
    // Each CRLF becomes "|". A text that already contains "|" does not come back unchanged from
    // the round trip.
    EXPECT_EQ(EncodeLineBreaks(plain), QStringLiteral("one|two|"));
    EXPECT_EQ(DecodeLineBreaks(EncodeLineBreaks(plain)), plain);
    const QString withBar = QStringLiteral("a|b\r\nc");
    EXPECT_NE(DecodeLineBreaks(EncodeLineBreaks(withBar)), withBar);
}

TEST_F(HelpersTest, LeadingNumbers)
{
    // LeadingInt and LeadingFloat read the number at the start of the text and return the given
    // default when there is none. LeadingFloat also returns the default for "-3". In a German
    // locale, both "." and "," are read as the decimal separator.
    EXPECT_EQ(LeadingInt(QStringLiteral("12abc"), -1), 12);
    EXPECT_EQ(LeadingInt(QStringLiteral("abc"), -1), -1);
    EXPECT_DOUBLE_EQ(LeadingFloat(QStringLiteral("7.5 stars"), -1), 7.5);
    EXPECT_DOUBLE_EQ(LeadingFloat(QStringLiteral("-3"), -1), -1);
    useLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_DOUBLE_EQ(LeadingFloat(QStringLiteral("7.5 stars"), -1), 7.5);
    EXPECT_DOUBLE_EQ(LeadingFloat(QStringLiteral("7,25"), -1), 7.25);
}

TEST_F(HelpersTest, FileNames)
{
    // Characters a file name cannot hold are replaced: "?" by ".", ":", "/", "\\" and similar
    // characters by "-", and a double quote by an apostrophe. An empty name still gives a
    // non-empty result.
    EXPECT_EQ(ValidFileName(QStringLiteral("Who? Me: 1/2")), QStringLiteral("Who. Me- 1-2"));
    EXPECT_EQ(ValidFileName(QStringLiteral("a\\b|c<d>e*f\"g\u00A6h")), QStringLiteral("a-b-c-d-e-f'g-h"));
    EXPECT_FALSE(ValidFileName(QString()).isEmpty());

    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("12.jpg"));
    // The name comes back unchanged while no file has it. Once the file exists, the separator and
    // digits are placed before the extension.
    EXPECT_EQ(UniqueFileName(name, QStringLiteral("_")), name);
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString unique = UniqueFileName(name, QStringLiteral("_"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/12_\\d+\\.jpg$")).match(unique).hasMatch()) << unique.toStdString();
    // FileSizeOf gives -1 for a missing file. ResolvePath joins a relative path to the base,
    // turning backslashes into slashes, and leaves an absolute path as it is.
    EXPECT_EQ(FileSizeOf(name), 0);
    EXPECT_EQ(FileSizeOf(dir.filePath(QStringLiteral("missing"))), -1);
    EXPECT_EQ(ResolvePath(QStringLiteral("pics\\a.jpg"), QStringLiteral("/cat")), QStringLiteral("/cat/pics/a.jpg"));
    EXPECT_EQ(ResolvePath(QStringLiteral("/abs/a.jpg"), QStringLiteral("/cat")), QStringLiteral("/abs/a.jpg"));
}

TEST_F(HelpersTest, PictureKindContentWins)
{
    // The buffer starts with the PNG signature, so the content overrides the ".jpg" extension.
    // Content that is not recognised falls back to the extension, compared without case, and then
    // to the default given.
    QByteArray png("\x89PNG\r\n\x1a\n\0\0", 10);
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    EXPECT_EQ(PictureKind(buffer, QStringLiteral(".jpg")), PictureType::Png);
    EXPECT_EQ(PictureKind(QByteArray("\xff\xd8\xff\xe0\0\x10JFIF", 10), QStringLiteral(".gif")), PictureType::Jpeg);
    EXPECT_EQ(PictureKind(QByteArray("GIF89a"), QString()), PictureType::Gif);
    EXPECT_EQ(PictureKind(QByteArray("????"), QStringLiteral(".JPE")), PictureType::Jpeg);
    EXPECT_EQ(PictureKind(QByteArray("????"), QStringLiteral(".bmp"), PictureType::Gif), PictureType::Gif);
}

TEST_F(HelpersTest, IdentityValues)
{
    // Version has three parts separated by dots, and VersionFull begins with it followed by a dot.
    EXPECT_EQ(Version().count(u'.'), 2);
    EXPECT_TRUE(VersionFull().startsWith(Version() + u'.'));
    // BuildDate is written as year-month-day.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$")).match(BuildDate()).hasMatch());
}

// The fast keys for plain ASCII texts must order exactly like the collator.
TEST_F(HelpersTest, SortKeysAgreeWithCollator)
{
    for (const QLocale &locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::Czech, QLocale::CzechRepublic),
                                  QLocale(QLocale::Danish, QLocale::Denmark)}) {
        useLocale(locale);
        // A fixed-seed generator draws 400 printable ASCII texts of 0 to 12 characters.
        quint32 seed = 12345;
        auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
        std::vector<QString> texts;
        for (int i = 0; i < 400; ++i) {
            QString t;
            const int len = int(next() >> 16) % 13;
            for (int j = 0; j < len; ++j)
                t += QChar(char16_t(32 + (next() >> 16) % 95));
            texts.push_back(t);
        }
        // Texts alike in their first eight characters and differing after them, or in length.
        for (const char *t : {"Monkey Island", "monkey islanD 2", "Monkey I", "MONKEY I", "Monkey Is", "Monkey", "Monkey Isl"})
            texts.push_back(QString::fromLatin1(t));
        // These are words whose order depends on how the Czech and Danish locales treat pairs of
        // letters.
        texts.push_back(QStringLiteral("chata"));
        texts.push_back(QStringLiteral("hrad"));
        texts.push_back(QStringLiteral("aarhus"));
        texts.push_back(QStringLiteral("zebra"));
        // The second pass adds a non-ASCII text, and the keys must still agree when not every text
        // is plain ASCII.
        for (bool withAccent : {false, true}) {
            if (withAccent)
                texts.push_back(QStringLiteral("Éclair"));
            TextSortKeys keys;
            keys.build(texts);
            for (size_t a = 0; a < texts.size(); ++a) {
                // Each text is compared with itself and with every seventh text after it. Only the
                // sign of each result must match the collator's.
                for (size_t b = a; b < texts.size(); b += 7) {
                    const int byKeys = keys.compare(a, b);
                    const int byCollator = CompareText(texts[a], texts[b]);
                    ASSERT_EQ(byKeys < 0, byCollator < 0) << texts[a].toStdString() << " / " << texts[b].toStdString();
                    ASSERT_EQ(byKeys == 0, byCollator == 0) << texts[a].toStdString() << " / " << texts[b].toStdString();
                }
            }
        }
    }
}
