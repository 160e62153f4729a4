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

QList<QByteArray> labelRequests(const TestServer &server)
{
    QList<QByteArray> ids;
    for (const HttpRequest &r : server.requests())
        if (queryValue(r, "props") == "labels")
            ids << queryValue(r, "ids");
    return ids;
}

// Each shipped script with its API's answers; a test may replace a route after.
class ShippedScript : public CliScriptRun
{
public:
    void serveSteam()
    {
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
    void serveWikidata()
    {
        installShipped(QStringLiteral("wikidata.ifs"));
        server.route("/w/api.php", [this](const HttpRequest &r) {
            if (queryValue(r, "action") == "wbsearchentities")
                return json(fixture(QStringLiteral("wikidata"), QStringLiteral("search.json")));
            if (queryValue(r, "props") == "labels")
                return json(fixture(QStringLiteral("wikidata"), QStringLiteral("labels-%1.json").arg(QString::fromUtf8(queryValue(r, "languages")))));
            if (queryValue(r, "ids") == "Q274934")
                return json(fixture(QStringLiteral("wikidata"), QStringLiteral("item-full.json")));
            return json(fixture(QStringLiteral("wikidata"), QStringLiteral("item-sparse.json")));
        });
        server.route("/wiki/Special:FilePath/Portal_standalonebox.jpg", [](const HttpRequest &) { return HttpResponse::text(kJpeg, "image/jpeg"); });
    }
    // `expiresIn`: the token's lifetime in seconds.
    void serveIgdb(int expiresIn = 5184000)
    {
        installShipped(QStringLiteral("igdb.ifs"));
        server.route("/oauth2/token", [this, expiresIn](const HttpRequest &) {
            return json(fixture(QStringLiteral("igdb"), QStringLiteral("token.json")).replace("EXPIRES", QByteArray::number(expiresIn)));
        });
        server.route("/v4/games", [this](const HttpRequest &r) {
            if (r.body.startsWith("search "))
                return json(fixture(QStringLiteral("igdb"), QStringLiteral("search.json")));
            return json(fixture(QStringLiteral("igdb"), r.body.contains("where id = 71;") ? QStringLiteral("game-full.json") : QStringLiteral("game-sparse.json")));
        });
        server.route("/igdb/image/upload/t_cover_big/co1x7d.jpg", [](const HttpRequest &) { return HttpResponse::text(kJpeg, "image/jpeg"); });
    }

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
        serveSteam();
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

// The store writes its dates in the language asked for.
TEST_F(Steam, ReleaseDatesInEachLanguage)
{
    const struct
    {
        const char *language, *lang, *date, *expected;
    } cases[] = {
        {"language=0", "english", "10 Oct, 2007", "2007-10-10"},
        {"language=0", "english", "Mar 3, 2011", "2011-03-03"},
        {"language=1", "german", "10. Okt. 2007", "2007-10-10"},
        {"language=1", "german", "3. März 2011", "2011-03-03"},
        {"language=2", "french", "10 oct. 2007", "2007-10-10"},
        {"language=2", "french", "1 juil. 2015", "2015-07-01"},
        {"language=2", "french", "17 déc. 2019", "2019-12-17"},
        {"language=0", "english", "Q4 2026", ""},
    };
    const QByteArray before = readFile(path(QStringLiteral("games.qvr")));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.date);
        writeFile(path(QStringLiteral("games.qvr")), before);
        QByteArray details = fixture(QStringLiteral("steam"), QStringLiteral("app-full.json")).replace("10 Oct, 2007", c.date);
        server.route("/api/appdetails", [details, c](const HttpRequest &r) {
            EXPECT_EQ(queryValue(r, "l"), c.lang);
            return json(details);
        });
        const CliRun r = run(QStringLiteral("steam.ifs"),
                             {QStringLiteral("--games"), QStringLiteral("1"), QStringLiteral("--yes"), QStringLiteral("--option"), QString::fromLatin1(c.language)});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        const auto catalog = load();
        EXPECT_EQ(catalog->GameAt(0).intValue(Date), *c.expected ? ParseFixedDate(QString::fromLatin1(c.expected)) : 0);
        EXPECT_EQ(catalog->GameAt(0).GetFieldValue(Year, false), QString::fromLatin1(c.date).right(4).toInt() ? QString::fromLatin1(c.date).right(4) : QString());
    }
}

// ---- Wikidata

class Wikidata : public ShippedScript
{
protected:
    void SetUp() override
    {
        ShippedScript::SetUp();
        serveWikidata();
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
        EXPECT_EQ(labelRequests(server).mid(labelRequests(server).size() - 1),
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
    EXPECT_TRUE(labelRequests(server).isEmpty());
    const auto catalog = load();
    const Game &g = catalog->GameAt(0);
    EXPECT_EQ(g.GetFieldValue(Year, false), QStringLiteral("2011"));
    EXPECT_EQ(g.intValue(Date), 0); // a year is no day
    EXPECT_EQ(g.GetFieldValue(URL, false), QStringLiteral("https://www.wikidata.org/wiki/Q279744"));
    for (int field : {Developer, Publisher, Category, Platform, Series, Classification, LocalPlayers})
        EXPECT_TRUE(g.GetFieldValue(field, false).isEmpty()) << AttributeName(field).toStdString();
    EXPECT_TRUE(g.pictureName().isEmpty());
}

// ---- IGDB

TEST_F(ShippedScript, IgdbAsksForTheTwitchApplicationAndFillsEveryField)
{
    serveIgdb();
    const CliRun r = run(QStringLiteral("igdb.ifs"), {QStringLiteral("--games"), QStringLiteral("1")}, "my-id\nmy-secret\n1\n");
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("1) Portal (2007, PC (Microsoft Windows), Xbox 360)\n2) Portal 2 (2011, PC (Microsoft Windows), PlayStation 3)\n"
                               "3) Portal: Still Alive\n"))
        << r.err.toStdString();
    ASSERT_EQ(server.requests().size(), 4);
    const HttpRequest &token = server.requests()[0], &search = server.requests()[1], &game = server.requests()[2];
    EXPECT_EQ(token.method, "POST");
    EXPECT_EQ(token.body, "client_id=my-id&client_secret=my-secret&grant_type=client_credentials");
    EXPECT_FALSE(token.path.contains("secret"));
    for (const HttpRequest *q : {&search, &game}) {
        EXPECT_EQ(q->headers.value("client-id"), "my-id");
        EXPECT_EQ(q->headers.value("authorization"), "Bearer jostpf5q0uzmxmkba9iyug38kjtgh");
    }
    EXPECT_EQ(search.body, "search \"Portal\"; fields name,first_release_date,platforms.name; limit 20;");
    EXPECT_TRUE(game.body.endsWith("where id = 71;")) << game.body.toStdString();
    // A header set by a script never reaches the cover's server.
    EXPECT_FALSE(server.requests()[3].headers.contains("authorization"));

    const auto catalog = load();
    const Game &g = catalog->GameAt(0);
    const QList<std::pair<int, QString>> expected = {
        {Developer, QStringLiteral("Valve Corporation")},
        {Publisher, QStringLiteral("Valve Corporation, Electronic Arts")},
        {Category, QStringLiteral("Shooter, Puzzle, Adventure")},
        {Platform, QStringLiteral("PC (Microsoft Windows), Xbox 360, PlayStation 3")},
        {Series, QStringLiteral("Portal")},
        {LocalPlayers, QStringLiteral("1")},
        {Classification, QStringLiteral("PEGI 12, Teen")},
        {Year, QStringLiteral("2007")},
        {Rating, QStringLiteral("9.0")},
        {URL, QStringLiteral("http://www.thinkwithportals.com/")},
        {Description, QStringLiteral("Waking up in a seemingly empty laboratory, the player is made to complete various physics-based puzzle "
                                     "challenges through numerous test chambers.")},
    };
    for (const auto &[field, value] : expected)
        EXPECT_EQ(g.GetFieldValue(field, false), value) << AttributeName(field).toStdString();
    EXPECT_EQ(g.intValue(Date), ParseFixedDate(QStringLiteral("2007-10-15")));
    EXPECT_EQ(g.pictureData(), kJpeg);

    // Neither the secret nor the token is written in clear to a file.
    for (const QString &file : {QStringLiteral("scripts.ini"), QStringLiteral("prefs.xml")}) {
        const QByteArray text = readFile(path(file));
        EXPECT_FALSE(text.contains("my-secret") || text.contains("jostpf5q0uzmxmkba9iyug38kjtgh")) << file.toStdString();
    }
}

// The token serves every game until shortly before it expires; the second game here has most
// fields missing.
TEST_F(ShippedScript, IgdbTokenKeptUntilItExpires)
{
    const struct
    {
        int expiresIn, tokenRequests;
    } cases[] = {{5184000, 1}, {60, 2}};
    const QByteArray before = readFile(path(QStringLiteral("games.qvr")));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expiresIn);
        writeFile(path(QStringLiteral("games.qvr")), before);
        serveIgdb(c.expiresIn);
        const int first = int(server.requests().size());
        const CliRun r = run(QStringLiteral("igdb.ifs"), {QStringLiteral("--games"), QStringLiteral("1,2")}, "my-id\nmy-secret\n1\n3\n");
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(countPath(server, "/oauth2/token") - (first ? cases[0].tokenRequests : 0), c.tokenRequests);
        const auto catalog = load();
        const Game &sparse = catalog->GameAt(1);
        EXPECT_EQ(sparse.GetFieldValue(URL, false), QStringLiteral("https://www.igdb.com/games/portal-still-alive"));
        for (int field : {Developer, Publisher, Category, Platform, Year, Rating, Classification, Description, LocalPlayers})
            EXPECT_TRUE(sparse.GetFieldValue(field, false).isEmpty()) << AttributeName(field).toStdString();
        EXPECT_EQ(sparse.intValue(Date), 0);
        EXPECT_TRUE(sparse.pictureName().isEmpty());
    }
}

TEST_F(ShippedScript, IgdbRenewsATokenTheServerNoLongerTakes)
{
    serveIgdb();
    auto rejected = std::make_shared<bool>(false);
    server.route("/v4/games", [rejected, normal = server.handler("/v4/games")](const HttpRequest &r) {
        if (!*rejected) {
            *rejected = true;
            HttpResponse refused = HttpResponse::text("{\"message\":\"Authorization Failure\"}", "application/json");
            refused.status = 401;
            refused.reason = "Unauthorized";
            return refused;
        }
        return normal(r);
    });
    const CliRun r = run(QStringLiteral("igdb.ifs"), {QStringLiteral("--games"), QStringLiteral("1")}, "my-id\nmy-secret\n1\n");
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(countPath(server, "/oauth2/token"), 2);
    EXPECT_EQ(countPath(server, "/v4/games"), 3); // the refused search, again, then the game
    EXPECT_EQ(load()->GameAt(0).GetFieldValue(Developer, false), QStringLiteral("Valve Corporation"));
}

TEST_F(ShippedScript, IgdbWithoutAnApplicationSaysWhatItNeeds)
{
    serveIgdb();
    const CliRun r = run(QStringLiteral("igdb.ifs"), {QStringLiteral("--games"), QStringLiteral("1"), QStringLiteral("--yes")});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.err.contains("IGDB needs the client id and secret of a Twitch application")) << r.err.toStdString();
    EXPECT_TRUE(server.requests().isEmpty());
}

// ---- failures every script meets: the server fails, or limits the rate once or twice

TEST_F(ShippedScript, ServerErrorsAndRateLimits)
{
    struct Script
    {
        const char *file, *route, *input;
        std::function<void(ShippedScript &)> serve;
        QString developer;
    };
    const Script scripts[] = {
        {"steam.ifs", "/api/storesearch/", "1\n", &ShippedScript::serveSteam, QStringLiteral("Valve")},
        {"wikidata.ifs", "/w/api.php", "1\n", &ShippedScript::serveWikidata, QStringLiteral("Valve")},
        {"igdb.ifs", "/v4/games", "id\nsecret\n1\n", [](ShippedScript &t) { t.serveIgdb(); }, QStringLiteral("Valve Corporation")},
    };
    struct Failure
    {
        const char *name;
        QList<int> statuses; // answers before the normal ones
        bool filled;
        const char *message; // on standard error
        int requests;        // to the route when the script gives up; 0: not counted
    };
    const Failure failures[] = {
        {"server error", {500}, false, "Internal Server Error", 1},
        {"rate limit twice", {429, 429}, false, "(HTTP 429) again after a wait of 1 s; try again later", 2},
        {"rate limit once", {429}, true, "", 0},
    };
    const QByteArray before = readFile(path(QStringLiteral("games.qvr")));
    for (const Script &script : scripts) {
        for (const Failure &f : failures) {
            SCOPED_TRACE(std::string(script.file) + ", " + f.name);
            writeFile(path(QStringLiteral("games.qvr")), before);
            script.serve(*this);
            auto left = std::make_shared<QList<int>>(f.statuses);
            const int first = countPath(server, script.route);
            // The route fails first, then answers as before.
            server.route(script.route, [left, normal = server.handler(script.route)](const HttpRequest &r) {
                if (left->isEmpty())
                    return normal(r);
                HttpResponse fail = HttpResponse::text("{\"message\":\"failure\"}", "application/json");
                fail.status = left->takeFirst();
                fail.reason = fail.status == 429 ? "Too Many Requests" : "Internal Server Error";
                if (fail.status == 429)
                    fail.header("Retry-After", "1");
                return fail;
            });
            const CliRun r = run(QString::fromLatin1(script.file), {QStringLiteral("--games"), QStringLiteral("1")}, script.input);
            EXPECT_EQ(r.code, 0) << r.err.toStdString();
            if (*f.message) {
                EXPECT_TRUE(r.err.contains(f.message)) << r.err.toStdString();
            }
            EXPECT_TRUE(left->isEmpty());
            if (f.requests > 0) {
                EXPECT_EQ(countPath(server, script.route) - first, f.requests); // no third try
            }
            const auto catalog = load();
            EXPECT_EQ(catalog->GameAt(0).GetFieldValue(Developer, false), f.filled ? script.developer : QString());
        }
    }
}

} // namespace
