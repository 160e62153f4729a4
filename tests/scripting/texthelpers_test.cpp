/*
 * Checks the byte-level text helpers used by scripts against a table of inputs and expected
 * outputs, then checks how product-service request addresses are built and signed. Each table row
 * pairs a helper function pointer with its input, so one loop drives every case and names the
 * failing row. The request tests pass a fixed UTC QDateTime, so the timestamp and the signed
 * address repeat from run to run. They check the query parameters, which appear in byte order of
 * their names, how user text is escaped or cut, and the shape and exact value of the Base64
 * signature. The last test reads the keys through Settings from a preferences file that lacks
 * them.
 */
#include "scripting/productrequest.h"
#include "scripting/texthelpers.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace vgc;

namespace {

// One table row: a label printed on failure, the helper under test as a plain function pointer,
// and the bytes in and out. Every helper in the table must therefore have the same
// QByteArray-to-QByteArray signature.
struct Case
{
    const char *name;
    QByteArray (*fn)(const QByteArray &);
    QByteArray input, expected;
};

TEST(TextHelpers, Table)
{
    // DecodeEntities decodes in one pass ("&amp;lt;" gives "&lt;"), turns &nbsp; into a plain
    // blank, and accepts decimal, x-hex and $-hex numbers. It writes code points above 255 as
    // multi-byte UTF-8 and keeps unknown names and an unterminated '&'. RemoveTags drops an
    // unclosed '<' and everything after it. UrlEncode keeps '=', '+', '?', '/', ':' and byte 128.
    // UrlDecode drops dangling, non-hex and %00 escapes. TextFromUtf8 gives empty text for
    // malformed or cut-off input.
    const Case cases[] = {
        {"entity", DecodeEntities, "Caf&eacute;", "Caf\xC3\xA9"},
        {"one pass", DecodeEntities, "&amp;lt;", "&lt;"},
        {"nbsp is a blank", DecodeEntities, "a&nbsp;b", "a b"},
        {"decimal and hex", DecodeEntities, "&#233; and &#xE9;", "\xC3\xA9 and \xC3\xA9"},
        {"dollar hex", DecodeEntities, "&#$E9;", "\xC3\xA9"},
        {"blank before ;", DecodeEntities, "AT&T rules; ok", "AT&T rules; ok"},
        {"second to last", DecodeEntities, "x&;", "x&;"},
        {"case matters", DecodeEntities, "&Eacute;&eacute;", "\xC3\x89\xC3\xA9"},
        {"above 255", DecodeEntities, "it&#8217;s", "it\xE2\x80\x99s"},
        {"unknown name kept", DecodeEntities, "a&bogus;b", "a&bogus;b"},
        {"tags", RemoveTags, "<b>bold</b> text", "bold text"},
        {"open tag to end", RemoveTags, "1 < 2", "1 "},
        {"entities stay", RemoveTags, "<i>&amp;</i>\r\n x", "&amp;\r\n x"},
        {"blank", UrlEncode, "a b&c", "a%20b&c"},
        {"percent", UrlEncode, "100%", "100%25"},
        {"utf-8 bytes", UrlEncode, "\xC3\xA9", "%C3%A9"},
        {"specials", UrlEncode, "#*<>[]=+?/:", "%23%2A%3C%3E%5B%5D=+?/:"},
        {"byte 128 stays", UrlEncode, "\x80", "\x80"},
        {"decode", UrlDecode, "a%20b", "a b"},
        {"dangling", UrlDecode, "50%", "50"},
        {"not hex", UrlDecode, "a%zzb", "ab"},
        {"zero", UrlDecode, "a%00b", "ab"},
        {"plus stays", UrlDecode, "a+b", "a+b"},
        {"utf-8 back", UrlDecode, "%C3%A9", "\xC3\xA9"},
        {"first letter", UpFirstLetter, "\xC3\xA9t\xC3\xA9", "\xC3\x89t\xC3\xA9"},
        {"empty", UpFirstLetter, "", ""},
        {"valid utf-8", TextFromUtf8, "caf\xC3\xA9", "caf\xC3\xA9"},
        {"malformed", TextFromUtf8, "caf\xE9x", ""},
        {"cut off", TextFromUtf8, "caf\xC3", ""},
        {"encode is identity", Utf8FromText, "caf\xC3\xA9", "caf\xC3\xA9"},
    };
    // The row's label is streamed after the check, so a failure names its row.
    for (const Case &c : cases)
        EXPECT_EQ(c.fn(c.input), c.expected) << c.name;
}

// The second argument lists the separators after which a letter is raised, and with none only the
// first letter is raised. The other letters are never lowered ("McDONALD" stays), and a two-byte
// UTF-8 letter is raised as well.
TEST(TextHelpers, MixedCase)
{
    EXPECT_EQ(MixedCase("jean-luc picard", " -"), "Jean-Luc Picard");
    EXPECT_EQ(MixedCase("McDONALD", " "), "McDONALD");
    EXPECT_EQ(MixedCase("a b", ""), "A b");
    EXPECT_EQ(MixedCase("\xC3\xA9mile \xC3\xA9tienne", " "), "\xC3\x89mile \xC3\x89tienne");
}

// Keys for the request tests, with a single associate tag filed under the ".com" site suffix.
ProductKeys testKeys()
{
    ProductKeys k;
    k.AccessKeyId = QStringLiteral("K3GH9YF6US5CCF5JAC9H");
    k.SigningKey = QStringLiteral("Tz8Qm/Hv41KdR93/WpXc6nLa3YeUj75oBfGs2/M");
    k.AssociateTags.insert(QStringLiteral(".com"), QStringLiteral("velmarisgc-20"));
    return k;
}

TEST(ProductRequest, SearchAddressShape)
{
    // A fixed UTC instant makes the Timestamp parameter, and with it the signature, the same on
    // every run.
    const QDateTime t(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
    // The site and the title both carry an '&', yet neither adds a parameter. The site reaches the
    // address as ".com" only, and the title is cut at the '&' to "Half " (written "Half%20"). The
    // keywords' comma and blanks are percent-escaped.
    const QString a = BuildItemSearch(testKeys(), QStringLiteral(".com&x=1"), QStringLiteral("Half & Half"), QStringLiteral("space game, new"), 2, t);
    EXPECT_TRUE(a.startsWith(QLatin1String("http://ecs.amazonaws.com/onca/xml?AWSAccessKeyId=K3GH9YF6US5CCF5JAC9H&AssociateTag=velmarisgc-20"
                                           "&ItemPage=2&Keywords=space%20game%2C%20new&Operation=ItemSearch&ResponseGroup=ItemAttributes"
                                           "&SearchIndex=VideoGames&Service=AWSECommerceService&Timestamp=2026-03-04T05%3A06%3A07Z"
                                           "&Title=Half%20&Version=2009-01-06&Signature=")))
        << a.toStdString();
    // 11 is the length of "&Signature=", so this takes everything after it.
    const QString sig = a.mid(a.indexOf(QLatin1String("&Signature=")) + 11);
    QString raw = sig;
    // Undoing the two escapes gives raw Base64 of a 32-byte HMAC-SHA256 digest: 44 characters, 43
    // from the alphabet and one '=' pad.
    raw.replace(QLatin1String("%2B"), QLatin1String("+")).replace(QLatin1String("%3D"), QLatin1String("="));
    EXPECT_EQ(raw.size(), 44);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9+/]{43}=$")).match(raw).hasMatch()) << raw.toStdString();
    // In the address '+' and '=' appear only as %2B and %3D, while '/' is left as it is.
    EXPECT_FALSE(sig.contains(u'+'));
    EXPECT_FALSE(sig.contains(u'='));

    // The same second and arguments give the same address; another second another signature.
    EXPECT_EQ(a, BuildItemSearch(testKeys(), QStringLiteral(".com&x=1"), QStringLiteral("Half & Half"), QStringLiteral("space game, new"), 2, t));
    // The site and title given here match what the first call kept, and only the second differs,
    // so the timestamp alone changes the address.
    EXPECT_NE(a, BuildItemSearch(testKeys(), QStringLiteral(".com"), QStringLiteral("Half "), QStringLiteral("space game, new"), 2, t.addSecs(1)));
}

TEST(ProductRequest, KnownSignature)
{
    // HMAC-SHA256 of the text the service signs, computed independently with openssl.
    ProductKeys k = testKeys();
    // With no associate tags the AssociateTag parameter is still written, empty.
    k.AssociateTags.clear();
    const QDateTime t(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    // The site's "%26a" and the item id's "&Operation=Evil" are both cut off, so ItemId is "B00X"
    // and the single Operation stays ItemLookup.
    const QString a = BuildItemLookup(k, QStringLiteral(".fr%26a"), QStringLiteral("B00X&Operation=Evil"), t);
    EXPECT_EQ(a.left(a.indexOf(QLatin1String("&Signature="))),
              QStringLiteral("http://ecs.amazonaws.fr/onca/xml?AWSAccessKeyId=K3GH9YF6US5CCF5JAC9H&AssociateTag=&ItemId=B00X"
                             "&Operation=ItemLookup&ResponseGroup=Large&Service=AWSECommerceService&Timestamp=2026-01-02T03%3A04%3A05Z"
                             "&Version=2009-01-06"));
    // An exact value, escaped as in the address, so any change to the signed text, its parameter
    // order or its encoding breaks it.
    EXPECT_EQ(a.mid(a.indexOf(QLatin1String("&Signature=")) + 11), QStringLiteral("H%2BI7hoiZvgBxcihK/Kw4fuZlVRuhGeBK%2BBKwp07%2Btcs%3D"));
}

} // namespace

#include "catalog/appinfo.h"
#include "settings/secretstore.h"
#include "settings/settings.h"

#include <QTemporaryDir>

namespace {

// The stored id stays empty after loading, yet fromSettings still returns an id, a 39-character
// signing key and per-site tags. Here ".co.uk" has a tag and ".co.jp" has none.
TEST(ProductRequest, KeysComeFromThePreferences)
{
    // An older preferences file without the keys takes them from the shipped defaults.
    QTemporaryDir dir;
    const QString prefs = dir.filePath(QStringLiteral("prefs.xml"));
    QFile f(prefs);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VelmarisZizeDidorov Format=\"10010\"><Settings/></VelmarisZizeDidorov>\n");
    f.close();
    // Load takes the program's argument list, here the /prefs switch followed by the file to read.
    Settings settings(std::make_unique<MemorySecretStore>());
    settings.Load({QStringLiteral("/prefs"), prefs});
    ASSERT_TRUE(settings.Options.Scripting.Product.AccessKeyId.isEmpty());
    const ProductKeys keys = ProductKeys::fromSettings(settings);
    EXPECT_EQ(keys.AccessKeyId, QStringLiteral("K3GH9YF6US5CCF5JAC9H"));
    EXPECT_EQ(keys.SigningKey.size(), 39);
    EXPECT_EQ(keys.AssociateTags.value(QStringLiteral(".co.uk")), QStringLiteral("velmarisgc-21"));
    EXPECT_TRUE(keys.AssociateTags.value(QStringLiteral(".co.jp")).isEmpty());

    // With the user's own id and signing key both set, fromSettings returns the user's id.
    settings.Options.Scripting.Product.AccessKeyId = QStringLiteral("MINE");
    settings.Options.Scripting.Product.SigningKey = QStringLiteral("k");
    EXPECT_EQ(ProductKeys::fromSettings(settings).AccessKeyId, QStringLiteral("MINE"));
}

} // namespace
