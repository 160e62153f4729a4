/*
 * Tests the binary catalog reader and writer. Helpers build files by hand from little-endian
 * 32-bit integers and length-prefixed strings behind the 65-byte header, or save a list into a
 * QBuffer and load it back under the name test.qvr. An unknown header or a cut inside the
 * properties throws CatalogError, whose message loadError returns. A cut inside a game record
 * instead keeps the games before it and puts a warning in LoadResult. Other tests read KFX and
 * sample files, save to disk, and check the clipboard block, the header line reader and the choice
 * of format.
 */
#include "catalog/binarycatalog.h"
#include "catalog/gamelist.h"
#include "catalog/generator.h"
#include "testlocale.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

using namespace vgc;

namespace {

// Writes v in little-endian order. For example, int32(1) gives the bytes 01 00 00 00, and
// int32(-1) gives four 0xff bytes.
QByteArray int32(qint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    return QByteArray(b, 4);
}

// A string as the format stores it: its length as int32, then its bytes. So str("abc") is 7 bytes
// and str("") is four zero bytes.
QByteArray str(const QByteArray &s)
{
    return int32(qint32(s.size())) + s;
}

QByteArray header(const char *tag, const char *banner)
{
    // A space, the tag, a space and the banner, padded with spaces or cut to BinaryHeaderSize. The
    // result has the right length whatever the banner.
    return QByteArray(QByteArray(" ") + tag + ' ' + banner).leftJustified(BinaryHeaderSize, ' ', true);
}

QByteArray emptyCatalog()
{
    // The header and four empty property strings, with no games after them: 65 + 4 × 4 = 81 bytes.
    // Records follow the properties with no count in front, so this file ends a valid catalog.
    return QvrHeader() + str("") + str("") + str("") + str("");
}

LoadResult load(GameList &list, const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // Loads under the name test.qvr, the name the expected error messages quote.
    return LoadBinaryCatalog(list, buffer, QStringLiteral("test.qvr"));
}

QByteArray save(const GameList &list)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    SaveBinaryCatalog(list, buffer);
    return buffer.data();
}

QString loadError(const QByteArray &bytes)
{
    GameList list;
    try {
        // Returns the message of a thrown CatalogError, or an empty string when loading succeeds.
        // This lets a test tell a refusal from a load that only warns.
        load(list, bytes);
    } catch (const CatalogError &e) {
        return e.message();
    }
    return QString();
}

// A game with every stored member set to something other than its default.
Game fullGame(int n)
{
    // Each text field gets text naming its attribute and game. The number n also sets the number,
    // date, year and picture bytes, and even numbers are checked, so every game differs from the
    // others.
    Game g;
    g.InitFields();
    g.setNumber(n);
    for (int f = 0; f < FieldCount; ++f)
        if (Game::isTextField(f))
            g.setText(f, QStringLiteral("%1 of game %2").arg(AttributeName(f)).arg(n));
    g.setText(Description, QStringLiteral("Line one\r\nLine two"));
    g.setIntValue(Date, 38000 + n);
    g.setIntValue(Year, 1990 + n);
    g.setIntValue(Disks, 2);
    g.setIntValue(LocalPlayers, 4);
    g.setIntValue(NetworkPlayers, 16);
    g.setIntValue(Rating, 75);
    g.setChecked(n % 2 == 0);
    g.setPictureName(QStringLiteral(".png"));
    // Eight fixed bytes, then 100 + n bytes of value n. For n = 3 the picture is 111 bytes.
    g.setPictureData(QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(100 + n, char(n)));
    return g;
}

void expectSameStored(const Game &a, const Game &b)
{
    // Every field is compared as GetFieldValue returns it with false, then the check mark and the
    // picture name and bytes.
    for (int f = 0; f < FieldCount; ++f)
        EXPECT_EQ(a.GetFieldValue(f, false), b.GetFieldValue(f, false)) << AttributeName(f).toStdString();
    EXPECT_EQ(a.checked(), b.checked());
    EXPECT_EQ(a.pictureName(), b.pictureName());
    EXPECT_EQ(a.hasPictureData(), b.hasPictureData());
    EXPECT_EQ(a.pictureData(), b.pictureData());
}

QString dataFile(const char *name)
{
    // Sample files are looked up in the files folder under VGC_TEST_DATA.
    return QStringLiteral(VGC_TEST_DATA "/files/") + QLatin1String(name);
}

} // namespace

using BinaryCatalogTest = LocaleTest;

TEST_F(BinaryCatalogTest, HeaderIsSixtyFiveBytesAndRecognised)
{
    const QByteArray h = QvrHeader();
    ASSERT_EQ(h.size(), BinaryHeaderSize);
    // The header opens with a space and the format tag. A 64-byte prefix or 65 spaces give version
    // 0, which is how an unrecognised header is reported.
    EXPECT_EQ(h.mid(0, 9), QByteArray(" QVR_1.0 "));
    EXPECT_EQ(h.back(), ' ');
    EXPECT_EQ(BinaryVersionOfHeader(h), QvrFormatVersion);
    EXPECT_EQ(BinaryVersionOfHeader(h.left(64)), 0);
    EXPECT_EQ(BinaryVersionOfHeader(QByteArray(65, ' ')), 0);
}

TEST_F(BinaryCatalogTest, EmptyCatalogOf81Bytes)
{
    GameList list;
    // Owner is set before loading to show that a load replaces the properties rather than keeping
    // old ones.
    list.Properties().Owner = QStringLiteral("old");
    const QByteArray bytes = emptyCatalog();
    ASSERT_EQ(bytes.size(), 81);
    const LoadResult r = load(list, bytes);
    EXPECT_EQ(r.version, QvrFormatVersion);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(r.warning.isEmpty());
    EXPECT_EQ(list.Properties().Owner, QString());
}

TEST_F(BinaryCatalogTest, RefusesUnknownHeaders)
{
    const QString expected = QStringLiteral("Unable to load file \"test.qvr\": Cannot identify file type from header");
    // The right tag with another banner.
    EXPECT_EQ(loadError(header("QVR_1.0", "Some other program") + str("") + str("") + str("") + str("")), expected);
    // An XML opening and an empty file fail with the same message as a wrong banner.
    EXPECT_EQ(loadError(QByteArray("<?xml version=\"1.0\"?>")), expected);
    EXPECT_EQ(loadError(QByteArray()), expected);
}

TEST_F(BinaryCatalogTest, HeaderCutAtZeroByteIsStillCompared)
{
    QByteArray h = QvrHeader();
    // Byte 20 lies inside the banner. A zero there must not end the comparison early, so the
    // header is still refused.
    h[20] = '\0';
    EXPECT_FALSE(loadError(h + str("") + str("") + str("") + str("")).isEmpty());
}

TEST_F(BinaryCatalogTest, PropertiesCutIsAnError)
{
    // Owner is read whole, but Mail claims 50 bytes where only 3 follow. A cut in the properties
    // throws rather than warning.
    const QString msg = loadError(QvrHeader() + str("Owner") + int32(50) + "abc");
    EXPECT_TRUE(msg.startsWith(QStringLiteral("Unable to load file \"test.qvr\": "))) << msg.toStdString();
}

TEST_F(BinaryCatalogTest, EveryStoredMemberRoundTrips)
{
    GameList list;
    list.Properties().Owner = QStringLiteral("Owner");
    list.Properties().Mail = QStringLiteral("me@example.org");
    list.Properties().Site = QStringLiteral("https://example.org");
    list.Properties().Description = QStringLiteral("Two\r\nlines");
    for (int n = 1; n <= 3; ++n)
        list.Add(std::make_shared<Game>(fullGame(n)));
    // Picture bytes without a name, and a game with defaults only.
    list.GameAt(2).setPictureName(QString());
    list.AddNew().InitFields();

    GameList again;
    // Encoding is set on the target before the load. The file does not store it, so it must
    // survive as set.
    again.Properties().Encoding = QStringLiteral("windows-1252");
    const LoadResult r = load(again, save(list));
    EXPECT_TRUE(r.warning.isEmpty());
    ASSERT_EQ(again.Count(), 4);
    EXPECT_EQ(again.Properties().Owner, list.Properties().Owner);
    EXPECT_EQ(again.Properties().Mail, list.Properties().Mail);
    EXPECT_EQ(again.Properties().Site, list.Properties().Site);
    EXPECT_EQ(again.Properties().Description, list.Properties().Description);
    EXPECT_EQ(again.Properties().Encoding, QStringLiteral("windows-1252")); // not stored
    for (int i = 0; i < 4; ++i)
        expectSameStored(list.GameAt(i), again.GameAt(i));
    // fullGame(1) is unchecked because 1 is odd.
    EXPECT_FALSE(again.GameAt(0).checked());
    EXPECT_TRUE(again.GameAt(2).hasPictureData());
    EXPECT_FALSE(again.GameAt(3).hasPictureData());
}

TEST_F(BinaryCatalogTest, NonAsciiTextIsUtf8AndRoundTrips)
{
    GameList list;
    Game &g = list.AddNew();
    g.InitFields();
    const QString text = QStringLiteral("Pokémon – ポケモン ¼ € \U0001F3AE");
    g.setText(OriginalTitle, text);
    list.Properties().Owner = QStringLiteral("Zoë");
    const QByteArray bytes = save(list);
    // The saved bytes must contain the title's UTF-8 form unchanged.
    EXPECT_TRUE(bytes.contains(text.toUtf8()));
    GameList again;
    load(again, bytes);
    EXPECT_EQ(again.GameAt(0).text(OriginalTitle), text);
    EXPECT_EQ(again.Properties().Owner, QStringLiteral("Zoë"));
}

TEST_F(BinaryCatalogTest, OldWindows1252TextIsRead)
{
    // "Café" and "€5" written by an older program in its ANSI code page.
    const QByteArray bytes = QvrHeader() + str("Caf\xe9") + str("") + str("") + str("") + int32(1) + int32(0) + int32(-1)
                             + int32(-1) + int32(-1) + int32(-1) + int32(-1) + QByteArray(1, '\1') + str("") + str("\x80" "5")
                             + QByteArray().leftJustified(4 * 21, '\0') + int32(0);
    GameList list;
    const LoadResult r = load(list, bytes);
    // The owner and title here are bytes in an older single-byte code page. The reader must turn
    // them into the expected text without a warning.
    EXPECT_TRUE(r.warning.isEmpty()) << r.warning.toStdString();
    EXPECT_EQ(list.Properties().Owner, QStringLiteral("Café"));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GameAt(0).text(OriginalTitle), QStringLiteral("€5"));
}

TEST_F(BinaryCatalogTest, NegativeLengthIsEmptyAndTakesFourBytes)
{
    // A length of -5 reads as empty and takes just its four bytes. The next string, "mail",
    // therefore lands in Mail.
    const QByteArray bytes = QvrHeader() + int32(-5) + str("mail") + str("") + str("");
    GameList list;
    load(list, bytes);
    EXPECT_EQ(list.Properties().Owner, QString());
    EXPECT_EQ(list.Properties().Mail, QStringLiteral("mail"));
}

TEST_F(BinaryCatalogTest, CutPictureKeepsEarlierGamesWithAWarning)
{
    GameList list;
    for (int n = 1; n <= 3; ++n)
        list.Add(std::make_shared<Game>(fullGame(n)));
    const QByteArray bytes = save(list);
    GameList again;
    // The last game's picture has 103 bytes after the fixed 8, so cutting 10 bytes from the end
    // leaves games 1 and 2 whole.
    const LoadResult r = load(again, bytes.left(bytes.size() - 10)); // inside the last picture
    EXPECT_EQ(again.Count(), 2);
    EXPECT_EQ(r.gamesRead, 2);
    EXPECT_EQ(r.warning, QStringLiteral("2 games read; the rest of the file is damaged"));
    expectSameStored(list.GameAt(1), again.GameAt(1));
}

TEST_F(BinaryCatalogTest, ImpossibleSizesAreDamageNotAllocations)
{
    // A record start like the hand-built one above: number 1, a zero, five -1 values and a flag
    // byte. Each tail then claims a length near 2^31 that the data cannot hold.
    const QByteArray record = int32(1) + int32(0) + QByteArray(4 * 5, '\xff') + QByteArray(1, '\1');
    for (const QByteArray &tail : {QByteArray(str("") + int32(0x7fffffff)), QByteArray(int32(0x7ffffff0) + "abc")}) {
        GameList list;
        const LoadResult r = load(list, emptyCatalog() + record + tail);
        EXPECT_EQ(list.Count(), 0);
        // The loader must report damage with no game read, rather than trying to reserve the
        // claimed size.
        EXPECT_EQ(r.warning, DamagedWarning(0));
    }
}

TEST_F(BinaryCatalogTest, LargeCatalogReadsAcrossBufferRefills)
{
    GameList list;
    // Builds 3000 generated games with a 3 << 20 = 3,145,728-byte picture in the middle. The games
    // on both sides of it, and the first and last, are compared after the round trip.
    GenerateCatalog(list, 3000, 5, true);
    list.GameAt(1500).setPictureName(QStringLiteral(".jpg"));
    list.GameAt(1500).setPictureData(QByteArray(3 << 20, 'x')); // larger than one read
    GameList again;
    const LoadResult r = load(again, save(list));
    EXPECT_TRUE(r.warning.isEmpty());
    ASSERT_EQ(again.Count(), 3000);
    for (int i : {0, 1499, 1500, 1501, 2999})
        expectSameStored(list.GameAt(i), again.GameAt(i));
}

TEST_F(BinaryCatalogTest, KfxCatalogsMapTheirRecords)
{
    for (const char *name : {"movies33.kfx", "movies35.kfx"}) {
        GameList list;
        // Both KFX files load through the path-taking overload, and each reports its own format
        // version.
        const LoadResult r = LoadBinaryCatalog(list, dataFile(name));
        EXPECT_EQ(r.version, QByteArray(name).contains("33") ? Kfx33FormatVersion : Kfx35FormatVersion);
        EXPECT_TRUE(r.warning.isEmpty());
        // KFX 3.3 has an extra property string between Mail and Site; it is dropped.
        EXPECT_EQ(list.Properties().Owner, QStringLiteral("Owner"));
        EXPECT_EQ(list.Properties().Mail, QStringLiteral("m@x"));
        EXPECT_EQ(list.Properties().Site, QStringLiteral("site"));
        EXPECT_EQ(list.Properties().Description, QStringLiteral("desc"));
        ASSERT_EQ(list.Count(), 1);
        const Game &g = list.GameAt(0);
        EXPECT_EQ(g.number(), 7);
        EXPECT_EQ(g.intValue(Date), 40000);
        EXPECT_EQ(g.intValue(Rating), 85);
        EXPECT_EQ(g.intValue(Year), 1999);
        EXPECT_EQ(g.intValue(LocalPlayers), 2);
        EXPECT_EQ(g.intValue(NetworkPlayers), 4);
        EXPECT_EQ(g.intValue(Disks), 1);
        EXPECT_TRUE(g.checked());
        EXPECT_EQ(g.text(MediaLabel), QStringLiteral("s0"));
        EXPECT_EQ(g.text(MediaType), QStringLiteral("s1"));
        EXPECT_EQ(g.text(Platform), QStringLiteral("s2"));
        EXPECT_EQ(g.text(Borrower), QStringLiteral("s3é")); // Windows-1252 byte
        EXPECT_EQ(g.text(OriginalTitle), QStringLiteral("s4"));
        EXPECT_EQ(g.text(Reviews), QStringLiteral("s19"));
        EXPECT_EQ(g.text(CustomField2), QStringLiteral("s20"));
        EXPECT_EQ(g.text(CustomField3), QString());
        EXPECT_EQ(g.pictureName(), QStringLiteral(".gif"));
        EXPECT_EQ(g.pictureData(), QByteArray("GIF"));
    }
}

TEST_F(BinaryCatalogTest, CommittedCatalogStillReads)
{
    GameList list;
    // A sample file kept with the tests checks that files saved earlier still load.
    const LoadResult r = LoadBinaryCatalog(list, dataFile("small.qvr"));
    EXPECT_TRUE(r.warning.isEmpty());
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Properties().Owner, QStringLiteral("Ånne"));
    EXPECT_TRUE(list.GameAt(0).text(Comments).contains(QStringLiteral("Zoë & <Ω>")));
}

TEST_F(BinaryCatalogTest, FileSaveReplacesWholeFileAndReportsFailures)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("c.qvr"));
    GameList list;
    GenerateCatalog(list, 10, 1, true);
    // Saving to disk and loading back must return all 10 generated games.
    SaveBinaryCatalog(list, path);
    GameList again;
    EXPECT_EQ(LoadBinaryCatalog(again, path).gamesRead, 10);

    const QString bad = dir.filePath(QStringLiteral("missing/c.qvr"));
    try {
        // A folder that does not exist makes the save throw, with a message that starts with the
        // quoted path.
        SaveBinaryCatalog(list, bad);
        FAIL() << "saving into a missing folder succeeded";
    } catch (const CatalogError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Unable to save file \"%1\": ").arg(bad))) << e.what();
    }
    try {
        // Loading the same missing path throws with the load prefix instead.
        LoadBinaryCatalog(again, bad);
        FAIL();
    } catch (const CatalogError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Unable to load file \"%1\": ").arg(bad))) << e.what();
    }
}

TEST_F(BinaryCatalogTest, ClipboardBlockHoldsOneRecord)
{
    const Game g = fullGame(4);
    const QByteArray block = ToClipboardBlock(g);
    Game pasted;
    // Bytes after the record are ignored. One byte short, or no bytes at all, fail.
    ASSERT_TRUE(FromClipboardBlock(pasted, QByteArray(block + "trailing bytes")));
    expectSameStored(g, pasted);
    EXPECT_FALSE(FromClipboardBlock(pasted, block.left(block.size() - 1)));
    EXPECT_FALSE(FromClipboardBlock(pasted, QByteArray()));
    // ReadGameRecord returns how many bytes the record took, which here is the whole block.
    EXPECT_EQ(ReadGameRecord(pasted, block), block.size());
}

TEST_F(BinaryCatalogTest, FileHeaderForTheProperties)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("h.qvr"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(" QVR_1.0 first line\r\nsecond");
    f.close();
    // The header text is the first line without its CR LF, and size is the whole file: 19 + 2 + 6
    // = 27 bytes. A missing file gives -1.
    const FileHeaderInfo info = ReadFileHeader(path);
    EXPECT_EQ(info.text, QStringLiteral(" QVR_1.0 first line"));
    EXPECT_EQ(info.size, 27);
    EXPECT_EQ(ReadFileHeader(dir.filePath(QStringLiteral("none"))).size, -1);
}

TEST_F(BinaryCatalogTest, LoadCatalogFileChoosesByContent)
{
    GameList list;
    // LoadCatalogFile picks the reader by content. FormatForFileName goes by extension, ignoring
    // case, and treats a name that is not XML, such as .bak, as binary.
    EXPECT_EQ(LoadCatalogFile(list, dataFile("small.xml")).gamesRead, 3);
    EXPECT_EQ(LoadCatalogFile(list, dataFile("small.qvr")).gamesRead, 4);
    EXPECT_EQ(FormatForFileName(QStringLiteral("a.XML")), CatalogFormat::Xml);
    EXPECT_EQ(FormatForFileName(QStringLiteral("a.bak")), CatalogFormat::Binary);
}
