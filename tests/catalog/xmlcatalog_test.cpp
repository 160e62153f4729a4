#include "catalog/gamelist.h"
#include "catalog/generator.h"
#include "catalog/xmlcatalog.h"
#include "catalog/xmlutil.h"
#include "testlocale.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <pugixml.hpp>

using namespace vgc;

namespace {

LoadResult loadXml(GameList &list, const QByteArray &bytes, XmlCatalogKind kind = XmlCatalogKind::Own)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return LoadXmlCatalog(list, buffer, QStringLiteral("test.xml"), kind);
}

QByteArray saveXml(GameList &list, const XmlSaveOptions &options = {})
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    SaveXmlCatalog(list, buffer, QStringLiteral("/nonexistent/test.xml"), options);
    return buffer.data();
}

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

QByteArray doc(const QByteArray &catalog, const QByteArray &encoding = "iso-8859-1")
{
    return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\r\n<VelmarisZizeDidorov Format=\"10010\">" + catalog
           + "</VelmarisZizeDidorov>";
}

} // namespace

using XmlCatalogTest = LocaleTest;

TEST_F(XmlCatalogTest, DocumentShape)
{
    GameList list;
    list.Properties().Owner = QStringLiteral("Me");
    Game &g = list.AddNew();
    g.InitFields();
    const QByteArray xml = saveXml(list);
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<VelmarisZizeDidorov Format=\"10010\" Version=\""))
        << xml.toStdString();
    EXPECT_TRUE(xml.contains("<Properties Owner=\"Me\" />"));
    // A game with only default values writes Number and Checked, nothing else.
    EXPECT_TRUE(xml.contains("<Game Number=\"0\" Checked=\"True\" />")) << xml.toStdString();

    list.Properties().Encoding.clear();
    EXPECT_TRUE(saveXml(list).startsWith("<?xml version=\"1.0\"?>\r\n"));
}

TEST_F(XmlCatalogTest, FieldsRoundTripInFixedForm)
{
    GameList list;
    GenerateCatalog(list, 50, 3, false);
    Game &g = list.GameAt(0);
    g.setText(Comments, QStringLiteral("First line\r\nSecond line"));
    g.setText(Hints, QStringLiteral("a|b"));
    g.setText(Cheats, QStringLiteral("<&\"'>\ttab"));
    g.setIntValue(Date, DaysFromDate(QDate(2003, 12, 24)));
    g.setIntValue(Rating, 75);
    g.setChecked(false);
    g.setPictureName(QStringLiteral("covers/first.png")); // linked
    list.Properties().Description = QStringLiteral("Two\r\nlines");

    catalogOptions().ratingTrunc = true; // the file keeps the decimal anyway
    const QByteArray xml = saveXml(list);
    EXPECT_TRUE(xml.contains("Comments=\"First line|Second line\""));
    EXPECT_TRUE(xml.contains("Date=\"2003-12-24\""));
    EXPECT_TRUE(xml.contains("Rating=\"7.5\""));
    EXPECT_TRUE(xml.contains("Checked=\"False\""));
    EXPECT_TRUE(xml.contains("Picture=\"covers/first.png\""));

    GameList again;
    const LoadResult r = loadXml(again, xml);
    catalogOptions().ratingTrunc = false;
    EXPECT_EQ(r.gamesRead, 50);
    ASSERT_EQ(again.Count(), 50);
    for (int i = 1; i < 50; ++i)
        for (int f = 0; f < FieldCount; ++f)
            EXPECT_EQ(again.GameAt(i).GetFieldValue(f, false), list.GameAt(i).GetFieldValue(f, false)) << i << ' ' << f;
    const Game &h = again.GameAt(0);
    EXPECT_EQ(h.text(Comments), QStringLiteral("First line\r\nSecond line"));
    EXPECT_EQ(h.text(Hints), QStringLiteral("a\r\nb")); // "|" always reads as a line break
    EXPECT_EQ(h.text(Cheats), QStringLiteral("<&\"'>\ttab"));
    EXPECT_EQ(h.intValue(Date), DaysFromDate(QDate(2003, 12, 24)));
    EXPECT_EQ(h.intValue(Rating), 75);
    EXPECT_FALSE(h.checked());
    EXPECT_EQ(h.pictureName(), QStringLiteral("covers/first.png"));
    EXPECT_EQ(again.Properties().Description, QStringLiteral("Two\r\nlines"));
}

TEST_F(XmlCatalogTest, DatesReadFixedFormFirstThenUserFormat)
{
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

TEST_F(XmlCatalogTest, MissingAttributesKeepDefaults)
{
    GameList list;
    loadXml(list, doc("<Catalog><Contents><Game OriginalTitle=\"Only\" FormattedTitle=\"ignored\" Unknown=\"x\"/><Other/>"
                      "</Contents></Catalog>"));
    ASSERT_EQ(list.Count(), 1);
    const Game &g = list.GameAt(0);
    EXPECT_EQ(g.text(OriginalTitle), QStringLiteral("Only"));
    EXPECT_EQ(g.intValue(Year), -1);
    EXPECT_EQ(g.intValue(Rating), -1);
    EXPECT_TRUE(g.checked());
    EXPECT_EQ(g.GetFieldValue(FormattedTitle, false), QStringLiteral("Only"));
}

TEST_F(XmlCatalogTest, NonAsciiTextSurvivesEveryEncoding)
{
    const QString text = QStringLiteral("Café – Pokémon ポケモン € \U0001F3AE");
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
    list.AddNew().setText(OriginalTitle, QStringLiteral("é€ポ"));
    const QByteArray latin1 = saveXml(list);
    EXPECT_TRUE(latin1.contains("OriginalTitle=\"\xe9&#8364;&#12509;\"")) << latin1.toStdString();
    list.Properties().Encoding = QStringLiteral("windows-1252");
    EXPECT_TRUE(saveXml(list).contains("OriginalTitle=\"\xe9\x80&#12509;\""));
    list.Properties().Encoding = QStringLiteral("utf-8");
    EXPECT_TRUE(saveXml(list).contains(QByteArray("OriginalTitle=\"" + QStringLiteral("é€ポ").toUtf8() + '"')));
}

TEST_F(XmlCatalogTest, Iso88591FilesFromOlderProgramsReadAsWindows1252)
{
    GameList list;
    loadXml(list, doc("<Catalog><Properties Owner=\"Caf\xe9 \x80\"/></Catalog>"));
    EXPECT_EQ(list.Properties().Owner, QStringLiteral("Café €"));
}

TEST_F(XmlCatalogTest, CatalogWithoutContentsKeepsItsProperties)
{
    GameList list;
    list.AddNew();
    const LoadResult r = loadXml(list, doc("<Catalog><Properties Owner=\"O\" Site=\"S\"/></Catalog>", "UTF-8"));
    EXPECT_EQ(r.gamesRead, 0);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Properties().Owner, QStringLiteral("O"));
    EXPECT_EQ(list.Properties().Site, QStringLiteral("S"));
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

TEST_F(XmlCatalogTest, Failures)
{
    EXPECT_EQ(loadError("<?xml version=\"1.0\"?><Other><Catalog/></Other>"),
              QStringLiteral("Unable to load file \"test.xml\": Cannot identify file type from header"));
    EXPECT_EQ(loadError(doc("<Contents/>")), QStringLiteral("Unable to load file \"test.xml\": No catalog found in this file"));
    const QString syntax = loadError("<?xml version=\"1.0\"?>\n<VelmarisZizeDidorov>\n<Catalog></Catalo>");
    EXPECT_TRUE(syntax.startsWith(QStringLiteral("Unable to load file \"test.xml\": "))) << syntax.toStdString();
    EXPECT_TRUE(syntax.contains(QStringLiteral("line 3"))) << syntax.toStdString();
    EXPECT_FALSE(loadError(doc("<Catalog/>", "bad name!")).isEmpty());

    GameList list;
    try {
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
    loadXml(list, xml, XmlCatalogKind::MovieCatalog);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GameAt(0).number(), 3);
    EXPECT_EQ(list.GameAt(0).text(OriginalTitle), QStringLiteral("Film"));
    EXPECT_EQ(list.GameAt(0).intValue(Year), 1999);
    EXPECT_EQ(loadError(xml), QStringLiteral("Unable to load file \"test.xml\": Cannot identify file type from header"));
}

TEST_F(XmlCatalogTest, StoredPicturesAreExtractedOrDropped)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("games.xml"));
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
    SaveXmlCatalog(list, path, extract);
    const Game &a = list.GameAt(0);
    const Game &b = list.GameAt(1);
    EXPECT_EQ(a.pictureName(), QStringLiteral("games_5.jpg"));
    EXPECT_TRUE(b.pictureName().startsWith(QStringLiteral("games_5_"))) << b.pictureName().toStdString();
    EXPECT_FALSE(a.hasPictureData());
    EXPECT_EQ(list.GameAt(2).pictureName(), QStringLiteral("elsewhere/cover.gif"));
    QFile fa(dir.filePath(a.pictureName()));
    ASSERT_TRUE(fa.open(QIODevice::ReadOnly));
    EXPECT_EQ(fa.readAll(), QByteArray("JFIFa"));
    GameList again;
    LoadXmlCatalog(again, path);
    EXPECT_EQ(again.GameAt(1).pictureName(), b.pictureName());

    GameList titled;
    make(titled);
    extract.nameByTitle = true;
    extract.catalogPrefix = false;
    SaveXmlCatalog(titled, dir.filePath(QStringLiteral("t.xml")), extract);
    EXPECT_EQ(titled.GameAt(1).pictureName(), QStringLiteral("Title 1.jpg"));

    GameList dropped;
    make(dropped);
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
    EXPECT_THROW(SaveXmlCatalog(list, QStringLiteral("/nonexistent/dir/c.xml"), extract), CatalogError);
    EXPECT_TRUE(g.hasPictureData());
    EXPECT_EQ(g.pictureName(), QStringLiteral(".png"));
}

TEST_F(XmlCatalogTest, CommittedCatalogStillReads)
{
    GameList list;
    const LoadResult r = LoadXmlCatalog(list, QStringLiteral(VGC_TEST_DATA "/files/small.xml"));
    EXPECT_EQ(r.gamesRead, 3);
    EXPECT_EQ(list.Properties().Encoding, QStringLiteral("iso-8859-1"));
}

TEST_F(XmlCatalogTest, GameElementHelpers)
{
    pugi::xml_document d;
    EXPECT_THROW(SaveGameToXml(pugi::xml_node(), Game()), CatalogError);
    Game g;
    EXPECT_THROW(LoadGameFromXml(g, pugi::xml_node()), CatalogError);
    g.InitFields();
    g.setText(OriginalTitle, QStringLiteral("T"));
    g.setPictureName(QStringLiteral("p.png"));
    pugi::xml_node e = d.append_child("Game");
    SaveGameToXml(e, g);
    EXPECT_STREQ(e.attribute("FormattedTitle").value(), "T");
    EXPECT_STREQ(e.attribute("Picture").value(), "p.png");
    Game back;
    back.InitFields();
    LoadGameFromXml(back, e);
    EXPECT_EQ(back.text(OriginalTitle), QStringLiteral("T"));
    EXPECT_EQ(back.pictureName(), QStringLiteral("p.png"));
}

using XmlUtilTest = LocaleTest;

TEST_F(XmlUtilTest, AttributesEncodeLineBreaks)
{
    pugi::xml_document d;
    pugi::xml_node e = d.append_child("E");
    WriteAttr(e, "A", QStringLiteral("one\r\ntwo"));
    EXPECT_STREQ(e.attribute("A").value(), "one|two");
    EXPECT_EQ(ReadAttr(e, "A"), QStringLiteral("one\r\ntwo"));
    WriteAttr(e, "A", QStringLiteral("x"));
    EXPECT_STREQ(e.attribute("A").value(), "x");
    WriteAttr(e, "A", QString());
    EXPECT_FALSE(e.attribute("A"));
    EXPECT_EQ(ReadAttr(e, "Missing", QStringLiteral("def")), QStringLiteral("def"));
}

TEST_F(XmlUtilTest, ChildAttributes)
{
    pugi::xml_document d;
    pugi::xml_node e = d.append_child("Options");
    EXPECT_EQ(ReadChildInt(e, "Window", "Width", 640), 640);
    WriteChildInt(e, "Window", "Width", 800);
    WriteChildText(e, "Window", "Title", QStringLiteral("a\r\nb"));
    EXPECT_EQ(ReadChildInt(e, "Window", "Width", 640), 800);
    EXPECT_EQ(ReadChildText(e, "Window", "Title", QString()), QStringLiteral("a\r\nb"));
    EXPECT_EQ(ReadChildText(e, "Window", "None", QStringLiteral("d")), QStringLiteral("d"));
    WriteChildText(e, "Window", "Title", QStringLiteral("c"));
    EXPECT_EQ(std::distance(e.children("Window").begin(), e.children("Window").end()), 1);
    e.child("Window").append_attribute("Bad").set_value("12x");
    EXPECT_EQ(ReadChildInt(e, "Window", "Bad", 3), 3);
}

TEST_F(XmlUtilTest, RootHeaderAndDocumentRoundTrip)
{
    pugi::xml_document d;
    pugi::xml_node root = d.append_child("x");
    root.append_attribute("Stale").set_value("1");
    WriteRootHeader(root, 10010, QStringLiteral("Prefs"), QStringLiteral("1.0.0"), QStringLiteral("2009-08-16"));
    EXPECT_STREQ(root.name(), "Prefs");
    EXPECT_FALSE(root.attribute("Stale"));
    EXPECT_STREQ(root.attribute("Format").value(), "10010");
    EXPECT_STREQ(root.attribute("Version").value(), "1.0.0 (2009-08-16)");
    EXPECT_NE(std::string(root.attribute("Date").value()), std::string());
    WriteAttr(root, "Name", QStringLiteral("Zoë €"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.xml"));
    SaveXmlDocument(d, path, QStringLiteral("iso-8859-1"));
    pugi::xml_document back;
    const XmlDocumentInfo info = LoadXmlDocument(back, path);
    EXPECT_TRUE(info.hasDeclaration);
    EXPECT_EQ(info.encoding, QStringLiteral("iso-8859-1"));
    EXPECT_EQ(ReadAttr(back.child("Prefs"), "Name"), QStringLiteral("Zoë €"));
}
