/*
 * Tests for the XML catalog reader and writer and their XML helpers, each run under LocaleTest,
 * which pins the US English locale and resets catalog options, field names and locale afterwards.
 * The small helpers at the top move catalogs through in-memory QBuffers: saveXml returns the
 * written bytes, loadXml reads bytes back, loadError turns a thrown CatalogError into its message,
 * and doc wraps a fragment in the declaration and root element that the loader expects. Most tests
 * write a catalog, read it back and compare fields. The tests on reading in pieces compare
 * LoadXmlCatalogInChunks against the result of a whole-document read. That whole read is forced by
 * feeding the bytes through Pipe, a sequential device, and loadOutcome flattens either result to
 * text so the two can be compared line by line.
 */
#include "catalog/binarycatalog.h"
#include "catalog/gamelist.h"
#include "catalog/generator.h"
#include "catalog/xmlcatalog.h"
#include "catalog/xmlutil.h"
#include "testlocale.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <vector>

#include <pugixml.hpp>

using namespace vgc;

namespace vgc {
// In xmlcatalog.cpp, left out of the header: LoadXmlCatalog with the size of its reads.
LoadResult LoadXmlCatalogInChunks(GameList &list, QIODevice &device, const QString &fileName, XmlCatalogKind kind,
                                  const ProgressFn &progress, qint64 chunkSize, bool *readInPieces);
} // namespace vgc

namespace {

// Reads bytes as a catalog of the given kind, Own unless a test passes another; the name
// "test.xml" shows up in error messages.
LoadResult loadXml(GameList &list, const QByteArray &bytes, XmlCatalogKind kind = XmlCatalogKind::Own)
{
    // The buffer lives only for this call, so the load must finish before it returns.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return LoadXmlCatalog(list, buffer, QStringLiteral("test.xml"), kind);
}

// Saves into an in-memory buffer and returns the bytes it holds. The path is passed along with the
// device but is never opened here.
QByteArray saveXml(GameList &list, const XmlSaveOptions &options = {})
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    SaveXmlCatalog(list, buffer, QStringLiteral("/nonexistent/test.xml"), options);
    return buffer.data();
}

// An empty result means the load threw no CatalogError; Failures relies on this when it checks for
// a non-empty message.
QString loadError(const QByteArray &bytes)
{
    GameList list;
    try {
        loadXml(list, bytes);
    } catch (const CatalogError &e) {
        return e.message();
    }
    return QString();
}

// Wraps a Catalog fragment in an XML declaration with the given encoding, a CR LF, and the root
// element with Format 10010. Without a second argument the declaration names iso-8859-1.
QByteArray doc(const QByteArray &catalog, const QByteArray &encoding = "iso-8859-1")
{
    return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\r\n<VelmarisZizeDidorov Format=\"10010\">" + catalog
           + "</VelmarisZizeDidorov>";
}

} // namespace

using XmlCatalogTest = LocaleTest;

// Checks the exact bytes a save starts with, and how little a default game writes.
TEST_F(XmlCatalogTest, DocumentShape)
{
    GameList list;
    list.Properties().Owner = QStringLiteral("Me");
    Game &g = list.AddNew();
    g.InitFields();
    const QByteArray xml = saveXml(list);
    // Only the start of the root tag is fixed, because the Version value that follows is not
    // pinned by this test.
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<VelmarisZizeDidorov Format=\"10010\" Version=\""))
        << xml.toStdString();
    EXPECT_TRUE(xml.contains("<Properties Owner=\"Me\" />"));
    // A game with only default values writes Number and Checked, nothing else.
    EXPECT_TRUE(xml.contains("<Game Number=\"0\" Checked=\"True\" />")) << xml.toStdString();

    // With the encoding cleared, the declaration is written without an encoding attribute at all.
    list.Properties().Encoding.clear();
    EXPECT_TRUE(saveXml(list).startsWith("<?xml version=\"1.0\"?>\r\n"));
}

// Fields written in their fixed forms (ISO dates, tenths for ratings, character references for
// line breaks) must read back to the same values.
TEST_F(XmlCatalogTest, FieldsRoundTripInFixedForm)
{
    GameList list;
    // Fifty generated games, with seed 3, supply varied values for every field; game 0 is then
    // overwritten with hand-picked edge cases.
    GenerateCatalog(list, 50, 3, false);
    Game &g = list.GameAt(0);
    g.setText(Comments, QStringLiteral("First line\r\nSecond line"));
    g.setText(Hints, QStringLiteral("a|b"));
    g.setText(Cheats, QStringLiteral("<&\"'>\ttab"));
    g.setIntValue(Date, DaysFromDate(QDate(2003, 12, 24)));
    g.setIntValue(Rating, 75);
    g.setChecked(false);
    // A picture name with a path and no stored data is a linked picture, so it is written as is.
    g.setPictureName(QStringLiteral("covers/first.png")); // linked
    list.Properties().Description = QStringLiteral("Two\r\nlines");

    // Even with truncation switched on, a stored 75 is written as "7.5", so the file always
    // carries tenths.
    catalogOptions().ratingTrunc = true; // the file keeps the decimal anyway
    const QByteArray xml = saveXml(list);
    // In this form CR LF becomes the references &#13;&#10;, while a real "|" is kept as it is (see
    // the next checks).
    EXPECT_TRUE(xml.contains("Comments=\"First line&#13;&#10;Second line\""));
    EXPECT_TRUE(xml.contains("Hints=\"a|b\""));
    // This is the mark that lets the reader take "|" literally; UnmarkedFilesReadBarsAsLineBreaks
    // covers files without it.
    EXPECT_TRUE(xml.contains(" LiteralBars=\"True\">"));
    EXPECT_TRUE(xml.contains("Date=\"2003-12-24\""));
    EXPECT_TRUE(xml.contains("Rating=\"7.5\""));
    EXPECT_TRUE(xml.contains("Checked=\"False\""));
    EXPECT_TRUE(xml.contains("Picture=\"covers/first.png\""));

    GameList again;
    const LoadResult r = loadXml(again, xml);
    // The option is reset right after loading, before any check can end the test; TearDown would
    // also reset it.
    catalogOptions().ratingTrunc = false;
    EXPECT_EQ(r.gamesRead, 50);
    ASSERT_EQ(again.Count(), 50);
    // Starts at 1 because game 0 was changed by hand and is checked on its own below.
    // GetFieldValue with false compares the raw text of each field.
    for (int i = 1; i < 50; ++i)
        for (int f = 0; f < FieldCount; ++f)
            EXPECT_EQ(again.GameAt(i).GetFieldValue(f, false), list.GameAt(i).GetFieldValue(f, false)) << i << ' ' << f;
    const Game &h = again.GameAt(0);
    EXPECT_EQ(h.text(Comments), QStringLiteral("First line\r\nSecond line"));
    EXPECT_EQ(h.text(Hints), QStringLiteral("a|b"));
    EXPECT_EQ(h.text(Cheats), QStringLiteral("<&\"'>\ttab"));
    EXPECT_EQ(h.intValue(Date), DaysFromDate(QDate(2003, 12, 24)));
    EXPECT_EQ(h.intValue(Rating), 75);
    EXPECT_FALSE(h.checked());
    EXPECT_EQ(h.pictureName(), QStringLiteral("covers/first.png"));
    EXPECT_EQ(again.Properties().Description, QStringLiteral("Two\r\nlines"));
}

// Every printable ASCII character, "|" among them, and every kind of line break come back as
// they were from both formats; the XML reader reads either way (whole or in pieces).
TEST_F(XmlCatalogTest, TextsRoundTripThroughBothFormats)
{
    // Every code point from 0x20 up to 0x7E, so 95 characters, the space and "|" included.
    QString printable;
    for (char16_t c = 0x20; c < 0x7F; ++c)
        printable += QChar(c);
    // The texts cover bars at the edges and in runs, lone CR and LF, non-ASCII text and text that
    // looks like XML markup or entity references.
    const QString texts[] = {
        printable,
        QStringLiteral("Rock | Roll Racing"),
        QStringLiteral("|"),
        QStringLiteral("||a||"),
        QStringLiteral("one\r\ntwo|three\r\n"),
        QStringLiteral("lone\rCR and lone\nLF\r\n\r\nand\ttab"),
        QString::fromUtf8("\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 |"),
        QStringLiteral("&amp; &#13; <tag attr=\"x\"> 'q'"),
    };
    GameList list;
    // The properties go through the same bar and line-break handling as game fields.
    list.Properties().Owner = QStringLiteral("A | B\r\nC");
    for (const QString &t : texts) {
        Game &g = list.AddNew();
        g.InitFields();
        // Four fields of different kinds carry each text, so a rule that holds for only some
        // fields would show up.
        for (int f : {int(OriginalTitle), int(Description), int(Comments), int(CustomField3)})
            g.setText(f, t);
    }
    QTemporaryDir dir;
    const QString binary = dir.filePath(QStringLiteral("t.qvr"));
    SaveBinaryCatalog(list, binary);
    const QByteArray xml = saveXml(list);
    // One pass reads in chunks of 7 bytes, so values are split across reads; the other uses 256
    // KiB (262144 bytes), so the whole file fits in one read.
    for (qint64 chunk : {qint64(7), qint64(256 << 10)}) {
        GameList fromXml, fromBinary;
        QBuffer buffer;
        buffer.setData(xml);
        buffer.open(QIODevice::ReadOnly);
        // No progress callback is given, and nullptr means the caller does not ask whether the
        // file was read in pieces.
        LoadXmlCatalogInChunks(fromXml, buffer, QStringLiteral("t.xml"), XmlCatalogKind::Own, {}, chunk, nullptr);
        // The binary file is reloaded on each pass too, so both lists are checked against the same
        // texts in the inner loop.
        LoadBinaryCatalog(fromBinary, binary);
        for (const GameList *back : {&fromXml, &fromBinary}) {
            ASSERT_EQ(back->Count(), int(std::size(texts)));
            EXPECT_EQ(back->Properties().Owner, list.Properties().Owner);
            for (int i = 0; i < back->Count(); ++i)
                for (int f : {int(OriginalTitle), int(Description), int(Comments), int(CustomField3)})
                    EXPECT_EQ(back->GameAt(i).text(f), texts[i]) << (back == &fromXml ? "xml " : "binary ") << i << ' ' << f;
        }
    }
}

// Files without the mark (older ones, and other programs') keep the old rule: "|" is CR LF.
TEST_F(XmlCatalogTest, UnmarkedFilesReadBarsAsLineBreaks)
{
    // Each case pairs a root start tag with the title it should give. Only LiteralBars="True"
    // keeps "a|b"; a missing mark and "False" both turn the bar into CR LF.
    const struct {
        QByteArray root;
        QString title;
    } cases[] = {
        {"<VelmarisZizeDidorov Format=\"10010\">", QStringLiteral("a\r\nb")},
        {"<VelmarisZizeDidorov Format=\"10010\" LiteralBars=\"False\">", QStringLiteral("a\r\nb")},
        {"<VelmarisZizeDidorov Format=\"10010\" LiteralBars=\"True\">", QStringLiteral("a|b")},
    };
    for (const auto &c : cases) {
        const QByteArray bytes = "<?xml version=\"1.0\"?>" + c.root
                                 + "<Catalog><Properties Owner=\"o|p\"/><Contents><Game OriginalTitle=\"a|b\"/></Contents></Catalog>"
                                   "</VelmarisZizeDidorov>";
        GameList list;
        loadXml(list, bytes);
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(list.GameAt(0).text(OriginalTitle), c.title) << c.root.toStdString();
        // The Owner expectation is derived from the title by mapping a to o and b to p. For
        // example "a\r\nb" becomes "o\r\np", which matches the attribute "o|p" read under the same
        // rule.
        EXPECT_EQ(list.Properties().Owner, QString(c.title).replace(u'a', u'o').replace(u'b', u'p'));
    }
}

// A NUL from a page or a script used to survive in the binary file and cut the text in XML:
// texts drop control characters (but TAB, CR and LF) when they are set, so both files agree.
TEST_F(XmlCatalogTest, ControlCharactersLeaveTextsAlikeInBothFormats)
{
    GameList list;
    Game &g = list.AddNew();
    g.InitFields();
    // SetFieldValue filters control characters just as setText does, so the NUL goes before
    // anything is saved.
    g.SetFieldValue(OriginalTitle, QStringLiteral("Half") + QChar(0) + QStringLiteral("-Life"));
    // The literal is split after "\x01" so that the hex escape does not swallow the "a" that
    // follows.
    g.setText(Comments, QStringLiteral("\x01" "a\tb\r\nc\x1f\x1b[0m"));
    list.Properties().Description = QStringLiteral("x") + QChar(0x1A) + QStringLiteral("y");
    EXPECT_EQ(g.text(OriginalTitle), QStringLiteral("Half-Life"));
    // 0x01, 0x1F and ESC (0x1B) are dropped while TAB, CR and LF stay, so only the "[0m" left from
    // the escape sequence remains.
    EXPECT_EQ(g.text(Comments), QStringLiteral("a\tb\r\nc[0m"));
    const QByteArray xml = saveXml(list);
    // 0x1A would have been written as the reference &#26;; its absence shows the property was
    // filtered when it was set.
    EXPECT_FALSE(xml.contains("&#26;")) << xml.toStdString();
    GameList back;
    loadXml(back, xml);
    EXPECT_EQ(back.GameAt(0).text(OriginalTitle), QStringLiteral("Half-Life"));
    EXPECT_EQ(back.GameAt(0).text(Comments), g.text(Comments));
    EXPECT_EQ(back.Properties().Description, QStringLiteral("xy"));
}

// An ISO date is tried first and then the user's locale format; a date that fits neither leaves 0.
TEST_F(XmlCatalogTest, DatesReadFixedFormFirstThenUserFormat)
{
    // Switched after SetUp, so the German form "24.12.2003" is the user format for this test only;
    // TearDown restores the C locale.
    useLocale(QLocale(QLocale::German, QLocale::Germany));
    GameList list;
    loadXml(list, doc("<Catalog><Contents><Game Date=\"2003-12-24\"/><Game Date=\"24.12.2003\"/><Game Date=\"nonsense\"/>"
                      "</Contents></Catalog>"));
    ASSERT_EQ(list.Count(), 3);
    const int day = DaysFromDate(QDate(2003, 12, 24));
    EXPECT_EQ(list.GameAt(0).intValue(Date), day);
    EXPECT_EQ(list.GameAt(1).intValue(Date), day);
    EXPECT_EQ(list.GameAt(2).intValue(Date), 0);
}

// Attributes the reader does not map are skipped, and elements other than Game inside Contents add
// no games.
TEST_F(XmlCatalogTest, MissingAttributesKeepDefaults)
{
    GameList list;
    // FormattedTitle in the file is ignored: the loaded value comes from OriginalTitle, as the
    // last check shows.
    loadXml(list, doc("<Catalog><Contents><Game OriginalTitle=\"Only\" FormattedTitle=\"ignored\" Unknown=\"x\"/><Other/>"
                      "</Contents></Catalog>"));
    ASSERT_EQ(list.Count(), 1);
    const Game &g = list.GameAt(0);
    EXPECT_EQ(g.text(OriginalTitle), QStringLiteral("Only"));
    // Year and Rating not given in the file stay at -1.
    EXPECT_EQ(g.intValue(Year), -1);
    EXPECT_EQ(g.intValue(Rating), -1);
    EXPECT_TRUE(g.checked());
    EXPECT_EQ(g.GetFieldValue(FormattedTitle, false), QStringLiteral("Only"));
}

TEST_F(XmlCatalogTest, NonAsciiTextSurvivesEveryEncoding)
{
    const QString text = QStringLiteral("Café – Pokémon ポケモン € \U0001F3AE");
    // Each encoding is saved and reloaded, including UTF-16 and a name the code cannot map. Text
    // must survive in every case, and the encoding name must come back unchanged.
    for (const char *encoding : {"iso-8859-1", "UTF-8", "windows-1252", "us-ascii", "ISO-8859-15", "UTF-16", "x-unknown-1"}) {
        GameList list;
        list.Properties().Encoding = QString::fromLatin1(encoding);
        Game &g = list.AddNew();
        g.InitFields();
        g.setText(OriginalTitle, text);
        list.Properties().Owner = text;
        const QByteArray xml = saveXml(list);
        GameList again;
        loadXml(again, xml);
        ASSERT_EQ(again.Count(), 1) << encoding;
        EXPECT_EQ(again.GameAt(0).text(OriginalTitle), text) << encoding;
        EXPECT_EQ(again.Properties().Owner, text) << encoding;
        EXPECT_EQ(again.Properties().Encoding, QString::fromLatin1(encoding));
    }
    // What each encoding cannot hold is a character reference; nothing becomes "?".
    GameList list;
    // AddNew without InitFields still takes a title, and the list's default encoding applies to
    // the save.
    list.AddNew().setText(OriginalTitle, QStringLiteral("é€ポ"));
    const QByteArray latin1 = saveXml(list);
    // Under the default iso-8859-1, é is the single byte 0xE9 while € and ポ become references 8364
    // and 12509.
    EXPECT_TRUE(latin1.contains("OriginalTitle=\"\xe9&#8364;&#12509;\"")) << latin1.toStdString();
    list.Properties().Encoding = QStringLiteral("windows-1252");
    // windows-1252 can hold € as byte 0x80, so only ポ still needs a reference.
    EXPECT_TRUE(saveXml(list).contains("OriginalTitle=\"\xe9\x80&#12509;\""));
    list.Properties().Encoding = QStringLiteral("utf-8");
    // In UTF-8 every character is written as its own bytes and no reference is needed.
    EXPECT_TRUE(saveXml(list).contains(QByteArray("OriginalTitle=\"" + QStringLiteral("é€ポ").toUtf8() + '"')));
}

TEST_F(XmlCatalogTest, Iso88591FilesFromOlderProgramsReadAsWindows1252)
{
    GameList list;
    // The declaration says iso-8859-1, yet 0x80 is read as €, so the bytes are decoded as
    // windows-1252.
    loadXml(list, doc("<Catalog><Properties Owner=\"Caf\xe9 \x80\"/></Catalog>"));
    EXPECT_EQ(list.Properties().Owner, QStringLiteral("Café €"));
}

TEST_F(XmlCatalogTest, CatalogWithoutContentsKeepsItsProperties)
{
    GameList list;
    // The game added here is gone after the load, so a load replaces the game list even when the
    // file holds no Contents.
    list.AddNew();
    const LoadResult r = loadXml(list, doc("<Catalog><Properties Owner=\"O\" Site=\"S\"/></Catalog>", "UTF-8"));
    EXPECT_EQ(r.gamesRead, 0);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Properties().Owner, QStringLiteral("O"));
    EXPECT_EQ(list.Properties().Site, QStringLiteral("S"));
    // The Encoding property takes the declared name as written, "UTF-8" here.
    EXPECT_EQ(list.Properties().Encoding, QStringLiteral("UTF-8"));
}

TEST_F(XmlCatalogTest, EncodingComesFromTheDeclaration)
{
    GameList list;
    list.Properties().Encoding = QStringLiteral("windows-1252");
    loadXml(list, "<VelmarisZizeDidorov><Catalog/></VelmarisZizeDidorov>");
    EXPECT_EQ(list.Properties().Encoding, QStringLiteral("windows-1252")); // no declaration: kept
    loadXml(list, "<?xml version=\"1.0\"?><VelmarisZizeDidorov><Catalog/></VelmarisZizeDidorov>");
    EXPECT_EQ(list.Properties().Encoding, QString()); // a declaration without one: empty
}

// Each kind of failure raises a CatalogError whose message starts with "Unable to load file" and
// the file name.
TEST_F(XmlCatalogTest, Failures)
{
    // A root element other than the expected one fails with the header message even though a
    // Catalog is present.
    EXPECT_EQ(loadError("<?xml version=\"1.0\"?><Other><Catalog/></Other>"),
              QStringLiteral("Unable to load file \"test.xml\": Cannot identify file type from header"));
    EXPECT_EQ(loadError(doc("<Contents/>")), QStringLiteral("Unable to load file \"test.xml\": No catalog found in this file"));
    // The mismatched end tag sits on the third line counted by "\n", and the message must give
    // that line.
    const QString syntax = loadError("<?xml version=\"1.0\"?>\n<VelmarisZizeDidorov>\n<Catalog></Catalo>");
    EXPECT_TRUE(syntax.startsWith(QStringLiteral("Unable to load file \"test.xml\": "))) << syntax.toStdString();
    EXPECT_TRUE(syntax.contains(QStringLiteral("line 3"))) << syntax.toStdString();
    // Only a non-empty message is required for an encoding name that cannot be resolved.
    EXPECT_FALSE(loadError(doc("<Catalog/>", "bad name!")).isEmpty());

    GameList list;
    try {
        // The path overload fails when it cannot open the file, and the message quotes the path it
        // was given.
        LoadXmlCatalog(list, QStringLiteral("/nonexistent/x.xml"));
        FAIL();
    } catch (const CatalogError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Unable to load file \"/nonexistent/x.xml\": ")));
    }
}

TEST_F(XmlCatalogTest, MovieCatalogKeepsMatchingAttributes)
{
    GameList list;
    const QByteArray xml = "<?xml version=\"1.0\"?><OrvaneMovieCatalog><Catalog><Contents>"
                           "<Movie Number=\"3\" OriginalTitle=\"Film\" Director=\"X\" Year=\"1999\"/><Game Number=\"9\"/>"
                           "</Contents></Catalog></OrvaneMovieCatalog>";
    // With the MovieCatalog kind, Movie elements become games, keeping the attributes that match
    // catalog fields. The Game element (Number 9) is not read.
    loadXml(list, xml, XmlCatalogKind::MovieCatalog);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GameAt(0).number(), 3);
    EXPECT_EQ(list.GameAt(0).text(OriginalTitle), QStringLiteral("Film"));
    EXPECT_EQ(list.GameAt(0).intValue(Year), 1999);
    // The same bytes read as the Own kind fail, because the root does not match.
    EXPECT_EQ(loadError(xml), QStringLiteral("Unable to load file \"test.xml\": Cannot identify file type from header"));
}

// Stored pictures are written out as files when extraction is on, or dropped when it is off;
// linked pictures are kept either way.
TEST_F(XmlCatalogTest, StoredPicturesAreExtractedOrDropped)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("games.xml"));
    // Builds two games with number 5, each holding picture data under a name that is only an
    // extension, plus one game with a linked picture.
    auto make = [](GameList &list) {
        for (int i = 0; i < 2; ++i) {
            Game &g = list.AddNew();
            g.InitFields();
            g.setNumber(5); // same number: the second picture gets another name
            g.setText(OriginalTitle, QStringLiteral("Title %1").arg(i));
            g.setPictureName(QStringLiteral(".jpg"));
            g.setPictureData(QByteArray("JFIF") + char('a' + i));
        }
        Game &linked = list.AddNew();
        linked.InitFields();
        linked.setPictureName(QStringLiteral("elsewhere/cover.gif"));
    };
    GameList list;
    make(list);
    XmlSaveOptions extract;
    extract.extractPictures = true;
    // Extraction names each file from the catalog's base name "games" and the game number, so the
    // first game becomes "games_5.jpg".
    SaveXmlCatalog(list, path, extract);
    const Game &a = list.GameAt(0);
    const Game &b = list.GameAt(1);
    EXPECT_EQ(a.pictureName(), QStringLiteral("games_5.jpg"));
    // The second game has the same number, so its name gets a further suffix after "games_5_"
    // rather than overwriting the first file.
    EXPECT_TRUE(b.pictureName().startsWith(QStringLiteral("games_5_"))) << b.pictureName().toStdString();
    // After extraction, a game keeps only the file name and no longer holds the picture bytes.
    EXPECT_FALSE(a.hasPictureData());
    EXPECT_EQ(list.GameAt(2).pictureName(), QStringLiteral("elsewhere/cover.gif"));
    QFile fa(dir.filePath(a.pictureName()));
    ASSERT_TRUE(fa.open(QIODevice::ReadOnly));
    EXPECT_EQ(fa.readAll(), QByteArray("JFIFa"));
    GameList again;
    LoadXmlCatalog(again, path);
    // The new picture names were written into the saved catalog, not only set in memory.
    EXPECT_EQ(again.GameAt(1).pictureName(), b.pictureName());

    GameList titled;
    make(titled);
    // Naming by title without the catalog prefix turns "Title 1" into "Title 1.jpg".
    extract.nameByTitle = true;
    extract.catalogPrefix = false;
    SaveXmlCatalog(titled, dir.filePath(QStringLiteral("t.xml")), extract);
    EXPECT_EQ(titled.GameAt(1).pictureName(), QStringLiteral("Title 1.jpg"));

    GameList dropped;
    make(dropped);
    // With default options the stored pictures are dropped: name and data are both cleared, while
    // the linked name is kept.
    SaveXmlCatalog(dropped, dir.filePath(QStringLiteral("d.xml")));
    EXPECT_EQ(dropped.GameAt(0).pictureName(), QString());
    EXPECT_FALSE(dropped.GameAt(0).hasPictureData());
    EXPECT_EQ(dropped.GameAt(2).pictureName(), QStringLiteral("elsewhere/cover.gif"));
}

TEST_F(XmlCatalogTest, FailedSaveLeavesTheCatalogAsItWas)
{
    GameList list;
    Game &g = list.AddNew();
    g.setPictureName(QStringLiteral(".png"));
    g.setPictureData(QByteArray("PNG"));
    XmlSaveOptions extract;
    extract.extractPictures = true;
    // The save throws because the directory does not exist, and the checks after it show that
    // extraction left the game untouched.
    EXPECT_THROW(SaveXmlCatalog(list, QStringLiteral("/nonexistent/dir/c.xml"), extract), CatalogError);
    EXPECT_TRUE(g.hasPictureData());
    EXPECT_EQ(g.pictureName(), QStringLiteral(".png"));
}

TEST_F(XmlCatalogTest, CommittedCatalogStillReads)
{
    GameList list;
    // VGC_TEST_DATA gives the directory of committed test files; this one holds three games
    // declared as iso-8859-1.
    const LoadResult r = LoadXmlCatalog(list, QStringLiteral(VGC_TEST_DATA "/files/small.xml"));
    EXPECT_EQ(r.gamesRead, 3);
    EXPECT_EQ(list.Properties().Encoding, QStringLiteral("iso-8859-1"));
}

TEST_F(XmlCatalogTest, GameElementHelpers)
{
    pugi::xml_document d;
    // A null node is rejected with a CatalogError when saving and when loading.
    EXPECT_THROW(SaveGameToXml(pugi::xml_node(), Game()), CatalogError);
    Game g;
    EXPECT_THROW(LoadGameFromXml(g, pugi::xml_node()), CatalogError);
    g.InitFields();
    g.setText(OriginalTitle, QStringLiteral("T"));
    g.setPictureName(QStringLiteral("p.png"));
    pugi::xml_node e = d.append_child("Game");
    SaveGameToXml(e, g);
    // The game element gets FormattedTitle computed from OriginalTitle, and the Picture attribute
    // carries the linked name.
    EXPECT_STREQ(e.attribute("FormattedTitle").value(), "T");
    EXPECT_STREQ(e.attribute("Picture").value(), "p.png");
    // SaveGameToXml marks the element it writes with literal bars, so LoadGameFromXml reads a "|"
    // as it is.
    EXPECT_TRUE(HasLiteralBars(e));
    Game back;
    back.InitFields();
    LoadGameFromXml(back, e);
    EXPECT_EQ(back.text(OriginalTitle), QStringLiteral("T"));
    EXPECT_EQ(back.pictureName(), QStringLiteral("p.png"));
}

namespace {

// Bytes read as from a pipe: the loader cannot go back, so it must read them as one document.
// (QBuffer keeps its position through pos(), which a sequential device does not have.)
class Pipe : public QIODevice
{
public:
    // The device opens itself read-only, so it can be handed to the loader straight after
    // construction.
    explicit Pipe(const QByteArray &bytes)
        : m_bytes(bytes)
    {
        open(QIODevice::ReadOnly);
    }
    // Declared sequential, so the loader cannot seek back and must take the path that reads the
    // document whole.
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // Copies as much as is asked for or as much as is left. At the end n is 0, which QIODevice
        // treats as no more data for now.
        const qint64 n = qMin(maxSize, m_bytes.size() - m_at);
        std::memcpy(data, m_bytes.constData() + m_at, size_t(n));
        m_at += n;
        return n;
    }
    // Writing always fails with -1; the device is only ever read.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_at = 0;
};

// Everything a load leaves behind, as text: the games field by field, the properties, the result
// or the error message.
QStringList loadOutcome(QIODevice &device, XmlCatalogKind kind, qint64 chunkSize, bool *readInPieces,
                        const ProgressFn &progress = {})
{
    // The list starts with "before" in two properties and one game, so the outcome shows which
    // values a load or a failed load replaced.
    GameList list;
    list.Properties().Owner = QStringLiteral("before");
    list.Properties().Encoding = QStringLiteral("before");
    list.AddNew();
    QStringList out;
    try {
        const LoadResult r = LoadXmlCatalogInChunks(list, device, QStringLiteral("test.xml"), kind, progress, chunkSize, readInPieces);
        // On success the first line holds the version and count, with the warning after it. On
        // failure the first line is the error message, which the tests use to tell the two apart.
        out << QStringLiteral("version %1, %2 read").arg(r.version).arg(r.gamesRead) << r.warning;
    } catch (const CatalogError &e) {
        out << e.message();
    }
    const GameProperties &p = list.Properties();
    out << p.Encoding << p.Owner << p.Mail << p.Site << p.Description;
    for (const GamePtr &g : list) {
        QStringList fields;
        for (int f = 0; f < FieldCount; ++f)
            fields << g->GetFieldValue(f, false) << QString::number(g->intValue(f));
        fields << QString::number(g->checked()) << g->pictureName();
        // Joined with "|" into one line per game, so a whole game compares as a single string.
        out << fields.join(u'|');
    }
    return out;
}

// Same as above, over an in-memory buffer, which is a random-access device the loader may read in
// pieces.
QStringList loadOutcome(const QByteArray &bytes, XmlCatalogKind kind, qint64 chunkSize, bool *readInPieces,
                        const ProgressFn &progress = {})
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return loadOutcome(buffer, kind, chunkSize, readInPieces, progress);
}

// The reference outcome for a byte string: through Pipe with a chunk size of 1, the loader has to
// read the document whole.
QStringList wholeOutcome(const QByteArray &bytes, XmlCatalogKind kind = XmlCatalogKind::Own)
{
    Pipe pipe(bytes);
    // Starts at true so the check below proves the loader set it to false, rather than just
    // leaving it alone.
    bool readInPieces = true;
    const QStringList out = loadOutcome(pipe, kind, 1, &readInPieces);
    EXPECT_FALSE(readInPieces);
    return out;
}

// A realistic saved file in a given encoding: 40 generated games from seed 7, with non-ASCII
// properties and a first game whose comment mixes scripts, CR LF, markup characters and a tab.
QByteArray savedCatalog(const char *encoding)
{
    GameList list;
    GenerateCatalog(list, 40, 7, false);
    list.Properties().Encoding = QString::fromLatin1(encoding);
    list.Properties().Owner = QStringLiteral("Zoë €");
    list.Properties().Description = QStringLiteral("Two\r\nlines");
    Game &g = list.GameAt(0);
    g.setText(Comments, QStringLiteral("Café – ポケモン \U0001F3AE\r\n<&\"'>\ttab"));
    g.setPictureName(QStringLiteral("covers/first.png"));
    return saveXml(list);
}

} // namespace

// The reader in pieces gives exactly what the whole-document reader gives, result or message,
// wherever the chunks end; it leaves to the whole parse only what it does not take on.
TEST_F(XmlCatalogTest, ReadingInPiecesMatchesTheWholeDocument)
{
    const QByteArray games = "<Game Number=\"1\" OriginalTitle=\"One\"/><Game Number=\"2\" Year=\"1999\" Rating=\"7.5\"/>";
    auto catalog = [&](const QByteArray &contents) { return doc("<Catalog><Properties Owner=\"O\"/>" + contents + "</Catalog>"); };
    struct Case
    {
        const char *name;
        QByteArray bytes;
        // Marks well-formed cases that the loader leaves to the whole parse; for these
        // readInPieces must come back false.
        bool wholeOnly = false; // well formed, but read as one document
        XmlCatalogKind kind = XmlCatalogKind::Own;
    };
    // The cases cover markup that looks like game tags inside comments, PIs, CDATA and values;
    // encodings and byte-order marks; odd nesting and text after the root; then faults, and
    // finally well-formed files that are left to the whole parse.
    std::vector<Case> cases = {
        {"plain", catalog("<Contents>" + games + "</Contents>")},
        {"empty contents", catalog("<Contents></Contents>")},
        {"comments, PIs and CDATA between games",
         catalog("<Contents>\n<!-- <Game Number=\"7\"/> -- > -->" + games + "<?pi <Game/> ?>text<![CDATA[<Game Number=\"8\"/>]]>"
                 + games + "</Contents >")},
        {"markup inside values",
         catalog("<Contents><Game OriginalTitle=\"a > b\" Comments=\"x/>\" Hints='q\"/></Contents>'/><Game\nNumber = '3' /></Contents>")},
        {"entities and character references",
         catalog("<Contents><Game OriginalTitle=\"&lt;&amp;&gt;&quot;&apos;&#233;&#x20AC;&#128512;|x\"/></Contents>")},
        {"CRLF", catalog("<Contents>\r\n<Game Number=\"4\"\r\n OriginalTitle=\"a\r\nb\"/>\r\n</Contents>\r\n").replace("><", ">\r\n<")},
        {"Windows-1252 bytes", doc("<Catalog><Properties Owner=\"Caf\xe9 \x80\"/><Contents><Game OriginalTitle=\"\x93q\x94 \xe9\xff\"/>"
                                   "</Contents></Catalog>")},
        {"UTF-8", doc("<Catalog><Contents><Game OriginalTitle=\"" + QStringLiteral("é€ポ").toUtf8() + "\"/></Contents></Catalog>", "UTF-8")},
        {"no declaration, a byte-order mark",
         "\xEF\xBB\xBF<VelmarisZizeDidorov><Catalog><Contents>" + games + "</Contents></Catalog></VelmarisZizeDidorov>"},
        {"other children, nested",
         catalog("<Contents><Group><Game Number=\"5\"/><Inner><X/></Inner></Group>" + games
                 + "<Other a=\"1\">t<Game/></Other><Contents><Game Number=\"9\"/></Contents></Contents>")},
        {"properties after contents",
         doc("<Catalog><Contents>" + games + "</Contents><Properties Owner=\"late\" Site=\"s\"/><Properties Owner=\"x\"/></Catalog>")},
        {"declaration inside contents", catalog("<Contents><?xml version=\"1.0\"?>" + games + "</Contents>")},
        {"after the root", catalog("<Contents>" + games + "</Contents>") + "\r\n<!-- end --> <?pi?>\n"},
        {"garbage after the root", catalog("<Contents>" + games + "</Contents>") + "garbage"},
        {"element after the root", catalog("<Contents>" + games + "</Contents>") + "<More/>"},
        {"movie catalog",
         "<?xml version=\"1.0\"?><OrvaneMovieCatalog Format=\"35\"><Catalog><Contents><Movie Number=\"3\" Director=\"X\"/><Game/>"
         "</Contents></Catalog></OrvaneMovieCatalog>",
         false, XmlCatalogKind::MovieCatalog},
        // Faults: the whole parse gives the message.
        {"truncated in a game", catalog("<Contents>" + games + "<Game Number=\"3\" Origin")},
        {"truncated in the tail", catalog("<Contents>" + games + "</Contents>").chopped(12)},
        {"mismatched end tag in the tail", catalog("<Contents>" + games + "</Contents></Catalo>")},
        {"mismatched end tag in a game", catalog("<Contents><Game><A></B></Game></Contents>")},
        {"zero byte between games", catalog("<Contents>" + games + QByteArray(1, '\0') + games + "</Contents>")},
        {"stray <", catalog("<Contents>" + games + "< Game/></Contents>")},
        {"another root", "<?xml version=\"1.0\"?><Other><Catalog><Contents/></Catalog></Other>"},
        {"movie catalog as our own", "<OrvaneMovieCatalog><Catalog><Contents><Movie/></Contents></Catalog></OrvaneMovieCatalog>"},
        {"no catalog", doc("<Contents>" + games + "</Contents>")},
        {"bad encoding name", doc("<Catalog><Contents/></Catalog>", "bad name!")},
        // Well formed, but left to the whole parse.
        {"self-closing contents", catalog("<Contents/>"), true},
        {"contents in a second catalog", doc("<Catalog/><Catalog><Contents>" + games + "</Contents></Catalog>"), true},
        {"DOCTYPE", "<?xml version=\"1.0\"?><!DOCTYPE VelmarisZizeDidorov><VelmarisZizeDidorov><Catalog><Contents>" + games
                        + "</Contents></Catalog></VelmarisZizeDidorov>",
         true},
        {"UTF-16", savedCatalog("UTF-16"), true},
        {"another code page", savedCatalog("ISO-8859-15"), true},
        {"an unknown encoding", savedCatalog("x-unknown-1"), true},
    };
    // Saved catalogs in these four encodings are expected to be read in pieces.
    for (const char *encoding : {"iso-8859-1", "windows-1252", "UTF-8", "us-ascii"})
        cases.push_back({encoding, savedCatalog(encoding)});
    // Every committed XML test file joins the cases, with default settings.
    for (const QFileInfo &file : QDir(QStringLiteral(VGC_TEST_DATA "/files")).entryInfoList({QStringLiteral("*.xml")})) {
        QFile f(file.filePath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        cases.push_back({"committed file", f.readAll()});
    }

    for (const Case &c : cases) {
        // The whole read is the reference: its games, properties and result or message are what
        // every chunk size must reproduce.
        const QStringList whole = wholeOutcome(c.bytes, c.kind);
        // A case loads when its first outcome line is the version line rather than an error
        // message.
        const bool loads = whole.front().startsWith(u"version");
        // Chunk sizes from 1 byte up to 1 MiB, so chunks end inside names, values, references and
        // multi-byte characters, or not at all.
        for (const qint64 chunk : {1, 2, 3, 7, 64, 1 << 20}) {
            bool readInPieces = false;
            std::vector<std::pair<qint64, qint64>> steps;
            const QStringList pieces = loadOutcome(c.bytes, c.kind, chunk, &readInPieces,
                                                   [&](qint64 done, qint64 total) { steps.emplace_back(done, total); });
            EXPECT_EQ(pieces, whole) << c.name << ", chunks of " << chunk;
            // Reading in pieces is expected exactly for documents that load and are not marked
            // wholeOnly. A fault found while reading in pieces must end in the whole parse and its
            // message.
            EXPECT_EQ(readInPieces, loads && !c.wholeOnly) << c.name << ", chunks of " << chunk;
            if (readInPieces) {
                // Progress pairs of done and total never go backwards, and the last one reports
                // every byte of the input as done out of the full size.
                EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end())) << c.name;
                EXPECT_EQ(steps.back(), std::make_pair(qint64(c.bytes.size()), qint64(c.bytes.size()))) << c.name;
            }
        }
    }
}

// A device read from the middle: a fault sends the loader back to where it started, not to 0.
TEST_F(XmlCatalogTest, ReadingInPiecesStartsWhereTheDeviceStands)
{
    // The first body is well formed. The second ends with a mismatched end tag, so the loader has
    // to fall back to a whole parse.
    for (const QByteArray &body : {doc("<Catalog><Contents><Game Number=\"3\"/></Contents></Catalog>"),
                                   doc("<Catalog><Contents><Game Number=\"3\"/></Contents></Catalo>")}) {
        QBuffer buffer;
        // The seven-byte prefix "skipped" is not part of the document; seek(7) places the device
        // just past it.
        buffer.setData("skipped" + body);
        buffer.open(QIODevice::ReadOnly);
        buffer.seek(7);
        bool readInPieces = false;
        // Chunks of 5 bytes, compared with a whole read of the body alone, which would fail if any
        // fallback restarted from position 0.
        EXPECT_EQ(loadOutcome(buffer, XmlCatalogKind::Own, 5, &readInPieces), wholeOutcome(body));
    }
}

using XmlUtilTest = LocaleTest;

TEST_F(XmlUtilTest, AttributesEncodeLineBreaks)
{
    pugi::xml_document d;
    pugi::xml_node e = d.append_child("E");
    WriteAttr(e, "A", QStringLiteral("one\r\ntwo"));
    // Plain attribute helpers write CR LF as "|" and turn it back when reading, unlike catalog
    // fields under the literal-bars mark.
    EXPECT_STREQ(e.attribute("A").value(), "one|two");
    EXPECT_EQ(ReadAttr(e, "A"), QStringLiteral("one\r\ntwo"));
    WriteAttr(e, "A", QStringLiteral("x"));
    EXPECT_STREQ(e.attribute("A").value(), "x");
    // Writing an empty value removes the attribute rather than leaving an empty one.
    WriteAttr(e, "A", QString());
    EXPECT_FALSE(e.attribute("A"));
    EXPECT_EQ(ReadAttr(e, "Missing", QStringLiteral("def")), QStringLiteral("def"));
}

TEST_F(XmlUtilTest, ChildAttributes)
{
    pugi::xml_document d;
    pugi::xml_node e = d.append_child("Options");
    // The default comes back while the Window child does not yet exist.
    EXPECT_EQ(ReadChildInt(e, "Window", "Width", 640), 640);
    WriteChildInt(e, "Window", "Width", 800);
    WriteChildText(e, "Window", "Title", QStringLiteral("a\r\nb"));
    EXPECT_EQ(ReadChildInt(e, "Window", "Width", 640), 800);
    EXPECT_EQ(ReadChildText(e, "Window", "Title", QString()), QStringLiteral("a\r\nb"));
    EXPECT_EQ(ReadChildText(e, "Window", "None", QStringLiteral("d")), QStringLiteral("d"));
    WriteChildText(e, "Window", "Title", QStringLiteral("c"));
    // Writing again reuses the existing Window child, so there is still exactly one.
    EXPECT_EQ(std::distance(e.children("Window").begin(), e.children("Window").end()), 1);
    e.child("Window").append_attribute("Bad").set_value("12x");
    // "12x" is not a whole number, so the default is returned rather than the 12 at the start.
    EXPECT_EQ(ReadChildInt(e, "Window", "Bad", 3), 3);
}

TEST_F(XmlUtilTest, RootHeaderAndDocumentRoundTrip)
{
    pugi::xml_document d;
    pugi::xml_node root = d.append_child("x");
    // This attribute is set before the header is written, so the check below shows that writing
    // the header removes it.
    root.append_attribute("Stale").set_value("1");
    // Writing the header renames the root and sets Format, Version and Date.
    WriteRootHeader(root, 10010, QStringLiteral("Prefs"), QStringLiteral("1.0.0"), QStringLiteral("2009-08-16"));
    EXPECT_STREQ(root.name(), "Prefs");
    EXPECT_FALSE(root.attribute("Stale"));
    EXPECT_STREQ(root.attribute("Format").value(), "10010");
    // Version joins the two strings passed in, with the second in parentheses.
    EXPECT_STREQ(root.attribute("Version").value(), "1.0.0 (2009-08-16)");
    EXPECT_NE(std::string(root.attribute("Date").value()), std::string());
    WriteAttr(root, "Name", QStringLiteral("Zoë €"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.xml"));
    // The document is saved as iso-8859-1, which cannot hold €, yet the value below reads back
    // whole.
    SaveXmlDocument(d, path, QStringLiteral("iso-8859-1"));
    pugi::xml_document back;
    // The returned info reports whether the file had a declaration and which encoding it named.
    const XmlDocumentInfo info = LoadXmlDocument(back, path);
    EXPECT_TRUE(info.hasDeclaration);
    EXPECT_EQ(info.encoding, QStringLiteral("iso-8859-1"));
    EXPECT_EQ(ReadAttr(back.child("Prefs"), "Name"), QStringLiteral("Zoë €"));
}
