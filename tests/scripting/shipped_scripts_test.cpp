// The shipped scripts for the big game databases, run end to end by velmaris-cli against answers
// in each API's documented format, served by the test's own server.

#include "catalog/localeutil.h"
#include "clirun.h"
#include "scripttest.h"

#include <QUrlQuery>

using namespace vgc;
using namespace vgc::test;

namespace {

const QByteArray kPng = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, 'p');

QByteArray queryValue(const HttpRequest &r, const char *name)
{
    return QUrlQuery(QString::fromUtf8(r.path.mid(r.path.indexOf('?') + 1))).queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded).toUtf8();
}

int countPath(const TestServer &server, const QByteArray &prefix)
{
    int n = 0;
    for (const HttpRequest &r : server.requests())
        n += r.path.startsWith(prefix) ? 1 : 0;
    return n;
}

class ShippedScript : public CliScriptRun
{
protected:
    QByteArray fixture(const QString &script, const QString &name) const
    {
        return readFile(QStringLiteral(VGC_SOURCE_DIR "/tests/data/scripting/") + script + u'/' + name).replace("SERVER", server.url(QString()).toUtf8());
    }
    void setUrl(int index, const QString &url)
    {
        auto list = load();
        list->GameAt(index).SetFieldValue(URL, url);
        SaveBinaryCatalog(*list, path(QStringLiteral("games.qvr")));
    }
    static HttpResponse json(const QByteArray &body) { return HttpResponse::text(body, "application/json; charset=utf-8"); }
};

// ---- Steam store

class Steam : public ShippedScript
{
protected:
    void SetUp() override
    {
        ShippedScript::SetUp();
        installShipped(QStringLiteral("steam.ifs"));
        server.route("/api/storesearch/", [this](const HttpRequest &) { return json(fixture(QStringLiteral("steam"), QStringLiteral("search.json"))); });
        server.route("/api/appdetails", [this](const HttpRequest &r) {
            const QByteArray id = queryValue(r, "appids");
            if (id == "400")
                return json(fixture(QStringLiteral("steam"), QStringLiteral("app-full.json")));
            if (id == "317400")
                return json(fixture(QStringLiteral("steam"), QStringLiteral("app-sparse.json")));
            return json("{\"" + id + "\":{\"success\":false}}");
        });
        server.route("/store_item_assets/steam/apps/400/library_600x900.jpg", [](const HttpRequest &) { return HttpResponse::text(kJpeg, "image/jpeg"); });
        server.route("/store_item_assets/steam/apps/400/header.jpg", [](const HttpRequest &) { return HttpResponse::text(kPng, "image/png"); });
    }
};

TEST_F(Steam, SearchPickAndEveryField)
{
    const CliRun r = run(QStringLiteral("steam.ifs"), {QStringLiteral("--games"), QStringLiteral("1"), QStringLiteral("--option"), QStringLiteral("title=1")}, "1\n");
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("1) Portal\n2) Portal 2\n3) Portal Stories: Mel")) << r.err.toStdString();
    EXPECT_EQ(queryValue(server.requests()[0], "term"), "Portal");
    EXPECT_EQ(queryValue(server.requests()[1], "appids"), "400");

    const auto catalog = load();
    const Game &g = catalog->GameAt(0);
    const QList<std::pair<int, QString>> expected = {
        {OriginalTitle, QStringLiteral("Portal")},
        {Developer, QStringLiteral("Valve")},
        {Publisher, QStringLiteral("Valve, Electronic Arts")},
        {Category, QStringLiteral("Action, Adventure")},
        {Platform, QStringLiteral("PC, Mac, Linux")},
        {LocalPlayers, QStringLiteral("2")},
        {NetworkPlayers, QStringLiteral("2")},
        {Classification, QStringLiteral("PEGI 12, Teen")},
        {Languages, QStringLiteral("English, French, German, Russian")},
        {Year, QStringLiteral("2007")},
        {Rating, QStringLiteral("9.0")},
        {URL, QStringLiteral("https://store.steampowered.com/app/400/")},
        {Description, QStringLiteral("Portal™ is a new single player game from Valve. Set in the mysterious Aperture Science Laboratories, Portal has "
                                     "been called one of the most innovative new games on the horizon.")},
    };
    for (const auto &[field, value] : expected)
        EXPECT_EQ(g.GetFieldValue(field, false), value) << AttributeName(field).toStdString();
    EXPECT_EQ(g.intValue(Date), ParseFixedDate(QStringLiteral("2007-10-10")));
    EXPECT_EQ(g.pictureData(), kJpeg); // the library capsule, not the header
}

TEST_F(Steam, StoreAddressSkipsTheSearchAndMissingFieldsStayEmpty)
{
    setUrl(0, QStringLiteral("https://store.steampowered.com/app/317400/Portal_Stories_Mel/"));
    const CliRun r = run(QStringLiteral("steam.ifs"), {QStringLiteral("--games"), QStringLiteral("1"), QStringLiteral("--yes"), QStringLiteral("--option"),
                                                       QStringLiteral("description=2")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(countPath(server, "/api/storesearch/"), 0);
    const auto catalog = load();
    const Game &g = catalog->GameAt(0);
    EXPECT_EQ(g.GetFieldValue(Platform, false), QStringLiteral("PC, Linux"));
    EXPECT_EQ(g.GetFieldValue(URL, false), QStringLiteral("https://store.steampowered.com/app/317400/"));
    for (int field : {Developer, Publisher, Category, Year, Rating, Classification, Languages, Description, LocalPlayers})
        EXPECT_TRUE(g.GetFieldValue(field, false).isEmpty()) << AttributeName(field).toStdString();
    EXPECT_EQ(g.intValue(Date), 0);
    EXPECT_TRUE(g.pictureName().isEmpty());
}

TEST_F(Steam, HeaderImageWithoutACapsuleAndFieldsTheUserKeeps)
{
    server.route("/store_item_assets/steam/apps/400/library_600x900.jpg", [](const HttpRequest &) { return HttpResponse::notFound(); });
    const CliRun r = run(QStringLiteral("steam.ifs"), {QStringLiteral("--games"), QStringLiteral("1"), QStringLiteral("--yes"), QStringLiteral("--exclude"),
                                                       QStringLiteral("Developer,Rating")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("Error")) << r.err.toStdString(); // a missing capsule is no error
    const auto catalog = load();
    const Game &g = catalog->GameAt(0);
    EXPECT_EQ(g.pictureData(), kPng);
    EXPECT_TRUE(g.GetFieldValue(Developer, false).isEmpty());
    EXPECT_TRUE(g.GetFieldValue(Rating, false).isEmpty());
    EXPECT_EQ(g.GetFieldValue(Publisher, false), QStringLiteral("Valve, Electronic Arts"));
}

// ---- Wikidata

class Wikidata : public ShippedScript
{
protected:
    void SetUp() override
    {
        ShippedScript::SetUp();
        installShipped(QStringLiteral("wikidata.ifs"));
        server.route("/w/api.php", [this](const HttpRequest &r) {
            const QByteArray action = queryValue(r, "action");
            if (action == "wbsearchentities")
                return json(fixture(QStringLiteral("wikidata"), QStringLiteral("search.json")));
            if (queryValue(r, "props") == "labels")
                return json(fixture(QStringLiteral("wikidata"), QStringLiteral("labels-%1.json").arg(QString::fromUtf8(queryValue(r, "languages")))));
            if (queryValue(r, "ids") == "Q274934")
                return json(fixture(QStringLiteral("wikidata"), QStringLiteral("item-full.json")));
            return json(fixture(QStringLiteral("wikidata"), QStringLiteral("item-sparse.json")));
        });
        server.route("/wiki/Special:FilePath/Portal_standalonebox.jpg", [](const HttpRequest &) { return HttpResponse::text(kJpeg, "image/jpeg"); });
    }
    QList<QByteArray> labelRequests() const
    {
        QList<QByteArray> ids;
        for (const HttpRequest &r : server.requests())
            if (queryValue(r, "props") == "labels")
                ids << queryValue(r, "ids");
        return ids;
    }
};

TEST_F(Wikidata, GamesOfTheSearchAndEveryFieldInEachLanguage)
{
    struct Case
    {
        const char *option, *language;
        QString category, localPlayers;
    };
    const Case cases[] = {
        {"language=0", "en", QStringLiteral("puzzle video game"), QStringLiteral("1")},
        {"language=1", "de", QStringLiteral("Puzzle-Computerspiel"), QStringLiteral("1")},
        {"language=2", "fr", QStringLiteral("jeu vidéo de réflexion"), QStringLiteral("1")},
    };
    const QByteArray before = readFile(path(QStringLiteral("games.qvr")));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        writeFile(path(QStringLiteral("games.qvr")), before);
        const int first = int(server.requests().size());
        const CliRun r = run(QStringLiteral("wikidata.ifs"), {QStringLiteral("--games"), QStringLiteral("1"), QStringLiteral("--option"),
                                                              QString::fromLatin1(c.option)}, "1\n");
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        // The architectural portal is no game.
        EXPECT_TRUE(r.err.contains("1) Portal (2007 video game)\n2) Portal 2 (2011 video game)\nNumber")) << r.err.toStdString();
        EXPECT_EQ(queryValue(server.requests()[first], "search"), "Portal");
        EXPECT_EQ(queryValue(server.requests()[first], "language"), c.language);
        // Every referenced item in one request, deprecated statements left out.
        EXPECT_EQ(labelRequests().mid(labelRequests().size() - 1),
                  QList<QByteArray>{"Q193559|Q173941|Q1148793|Q1406|Q48263|Q10683|Q208850|Q1418620|Q14915365|Q14864329"});

        const auto catalog = load();
        const Game &g = catalog->GameAt(0);
        const QList<std::pair<int, QString>> expected = {
            {Developer, QStringLiteral("Valve")},
            {Publisher, QStringLiteral("Valve, Electronic Arts")},
            {Category, c.category},
            {Platform, QStringLiteral("Microsoft Windows, Xbox 360, PlayStation 3")},
            {Series, QStringLiteral("Portal")}, // the English label where the language has none
            {LocalPlayers, c.localPlayers},
            {Classification, QStringLiteral("PEGI 12, ESRB Teen")},
            {Year, QStringLiteral("2007")},
            {URL, QStringLiteral("http://www.whatistheorangebox.com/portal")},
        };
        for (const auto &[field, value] : expected)
            EXPECT_EQ(g.GetFieldValue(field, false), value) << AttributeName(field).toStdString();
        EXPECT_TRUE(g.GetFieldValue(NetworkPlayers, false).isEmpty());
        EXPECT_EQ(g.intValue(Date), ParseFixedDate(QStringLiteral("2007-10-10"))); // the earliest date
        EXPECT_EQ(g.pictureData(), kJpeg);
    }
}

TEST_F(Wikidata, AnItemWithAYearOnly)
{
    const CliRun r = run(QStringLiteral("wikidata.ifs"), {QStringLiteral("--games"), QStringLiteral("1")}, "2\n");
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(labelRequests().isEmpty());
    const auto catalog = load();
    const Game &g = catalog->GameAt(0);
    EXPECT_EQ(g.GetFieldValue(Year, false), QStringLiteral("2011"));
    EXPECT_EQ(g.intValue(Date), 0); // a year is no day
    EXPECT_EQ(g.GetFieldValue(URL, false), QStringLiteral("https://www.wikidata.org/wiki/Q279744"));
    for (int field : {Developer, Publisher, Category, Platform, Series, Classification, LocalPlayers})
        EXPECT_TRUE(g.GetFieldValue(field, false).isEmpty()) << AttributeName(field).toStdString();
    EXPECT_TRUE(g.pictureName().isEmpty());
}

} // namespace
