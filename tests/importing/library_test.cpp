/*
 * Tests the key-value parser for Steam client files, the Steam store address helpers, and the
 * Steam and Lutris library import engines. Each engine is run through FillPreview into a
 * PreviewTable, and the rows, cells and column tags are compared with what the fixture folders and
 * database hold. The Steam fixture copies client folders into a temporary directory, and the
 * Lutris fixture builds a SQLite database there. Failures arrive as ImportError, whose message
 * must name the file, line or HTTP status and must not contain the Web API key.
 */
#include "libraryfixtures.h"
#include "testutil.h"

#include "importing/keyvalues.h"
#include "importing/lutrisengine.h"
#include "importing/steamengine.h"
#include "scripting/testserver.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace vgc;

namespace {

// Column 0 holds the title in both engines' tables, so this gives each row's title in table order.
QStringList titles(const PreviewTable &table)
{
    QStringList t;
    for (int r = 0; r < table.RowCount(); ++r)
        t << table.cell(r, 0);
    return t;
}

} // namespace

TEST(KeyValues, ReadsWhatTheClientWrites)
{
    // The input opens with a UTF-8 byte order mark and mixes quoted and bare tokens, escapes,
    // comments, a bracketed condition and nested blocks, one of them empty.
    const KeyValue root = ParseKeyValues("\xEF\xBB\xBF// comment\n"
                                         "\"AppState\"\n{\n"
                                         "  \"appid\" \"220\" // trailing comment\n"
                                         "  \"name\"\t\"Say \\\"hi\\\"\\\\C:\\\\x\\n\"\n"
                                         "  bare value_1\n"
                                         "  \"Cond\" \"yes\" [$LINUX]\n"
                                         "  \"User\" { \"language\" \"english\" \"Empty\" {} }\n"
                                         "}\n");
    // Lookups ignore case: the file writes "AppState" and "appid" but the test asks for "appstate"
    // and "APPID".
    const KeyValue *app = root.child(u"appstate");
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->text(u"APPID"), QStringLiteral("220"));
    // The escaped quote, backslash and \n in the file become the characters themselves.
    EXPECT_EQ(app->text(u"name"), QStringLiteral("Say \"hi\"\\C:\\x\n"));
    EXPECT_EQ(app->text(u"bare"), QStringLiteral("value_1"));
    EXPECT_EQ(app->text(u"Cond"), QStringLiteral("yes"));
    ASSERT_NE(app->child(u"User"), nullptr);
    EXPECT_EQ(app->child(u"User")->text(u"language"), QStringLiteral("english"));
    // block tells an empty block apart from an entry whose text is empty.
    EXPECT_TRUE(app->child(u"User")->child(u"Empty")->block);
    EXPECT_EQ(app->text(u"User"), QString()); // a block has no text
    EXPECT_EQ(app->text(u"missing"), QString());
    // Latin-1 bytes of an older file.
    EXPECT_EQ(ParseKeyValues("\"k\" \"Caf\xe9\"").text(u"k"), QStringLiteral("Café"));
}

TEST(KeyValues, DamagedAndHostileInputIsAnErrorNamingItsLine)
{
    const QByteArray deep = QByteArray("\"a\" {").repeated(40) + QByteArray("}").repeated(40);
    const QByteArray wide = QByteArray("\"k\" \"v\"\n").repeated(2000);
    KeyValueLimits few;
    few.entries = 1000;
    const struct
    {
        const char *name;
        QByteArray text;
        KeyValueLimits limits;
        const char *message;
    } cases[] = {
        {"unclosed quote", "\"AppState\"\n{\n\"name\" \"Portal\n", {}, "line 3: unclosed quote"},
        {"unclosed block", "\"AppState\"\n{\n\"a\" \"b\"\n", {}, "line 4: a block is not closed"},
        {"stray brace", "\"a\" \"b\"\n}\n", {}, "line 2: \"}\" without a block"},
        {"key without value", "\"a\" \"b\"\n\"c\"", {}, "line 2: the key \"c\" has no value"},
        {"block without key", "{ }", {}, "line 1: a block without a key"},
        {"unclosed condition", "\"a\" \"b\" [$WIN32\n", {}, "line 1: unclosed condition"},
        {"too deep", deep, {}, "line 1: blocks nested deeper than 32"},
        {"too many entries", wide, few, "line 1001: more than 1000 entries"},
    };
    // SCOPED_TRACE names the case in any failure; the message must match exactly, line number
    // included.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ParseKeyValues(c.text, c.limits);
            ADD_FAILURE() << "no error";
        } catch (const ImportError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
    // A file larger than the limit is refused before it is parsed.
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("appmanifest_1.acf"));
    // wide is 2000 lines of 8 bytes, 16000 bytes in all, well over the 1000-byte limit, and the
    // message names the file without its folder.
    writeAll(big, wide);
    try {
        ReadKeyValueFile(big, 1000);
        ADD_FAILURE() << "no error";
    } catch (const ImportError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("appmanifest_1.acf: larger than 1000 bytes"));
    }
    // Binary junk never crashes: it is read as bare words or refused.
    QByteArray junk;
    // 4096 bytes of varied values; the test passes whether the parser returns or throws
    // ImportError, as long as nothing else happens.
    for (int i = 0; i < 4096; ++i)
        junk += char((i * 7919) % 256);
    try {
        ParseKeyValues(junk);
    } catch (const ImportError &) {
    }
}

TEST(SteamLibrary, StoreAddresses)
{
    // SteamStoreAddress builds a store page address from an app id, and SteamAppIdOfAddress goes
    // the other way, giving 0 for anything it does not accept.
    EXPECT_EQ(SteamStoreAddress(620), QStringLiteral("https://store.steampowered.com/app/620/"));
    const struct
    {
        const char *address;
        qint64 app;
    } cases[] = {
        {"https://store.steampowered.com/app/620/", 620},
        {"http://STORE.steampowered.com/app/220/Half_Life_2/?l=german", 220},
        {"https://steamcommunity.com/app/400/reviews", 400},
        {"store.steampowered.com/app/70", 70},
        {"https://store.steampowered.com/sub/620/", 0},
        {"https://example.com/store.steampowered.com/app/x/", 0},
        {"https://store.steampowered.com/app/99999999999/", 0}, // too long for an app id
        {"", 0},
    };
    // Accepted are the store or community host in any case, with or without a scheme, and with a
    // trailing name or query. A sub path, the host only inside the path, an over-long id and the
    // empty string give 0.
    for (const auto &c : cases)
        EXPECT_EQ(SteamAppIdOfAddress(QString::fromUtf8(c.address)), c.app) << c.address;
}

// Each test gets its own copy of the Steam fixture, so tests that rename or overwrite its files
// leave the others unaffected.
class SteamImport : public LocaleTest
{
protected:
    void SetUp() override
    {
        LocaleTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        copySteamFixture(dir.path());
        // client is the Steam folder that copySteamFixture fills under the temporary directory.
        client = dir.filePath(QStringLiteral("client"));
    }
    QTemporaryDir dir;
    QString client;
    ImportEngineSteam engine{QStringLiteral("Steam library")};
    PreviewTable table;
};

TEST_F(SteamImport, InstalledGamesOfEveryLibrary)
{
    // The client's library file names a second library, so the titles come from both, in
    // alphabetical order as the expected list shows.
    FillPreview(engine, client, table);
    // The redistributables are no game; the damaged manifest is left out and named.
    EXPECT_EQ(titles(table), (QStringList{QStringLiteral("Half-Life"), QStringLiteral("Half-Life 2"), QStringLiteral("Portal 2")}));
    // A row has seven cells: title, platform, media type, store address, comments, app id and
    // state, and the last two carry NoTag.
    EXPECT_EQ(table.row(1).cells, (QStringList{QStringLiteral("Half-Life 2"), QStringLiteral("PC"), QStringLiteral("Digital download"),
                                               QStringLiteral("https://store.steampowered.com/app/220/"), QString(),
                                               QStringLiteral("220"), QStringLiteral("installed")}));
    EXPECT_EQ(tagsOf(table), (std::vector<int>{OriginalTitle, Platform, MediaType, URL, Comments, NoTag, NoTag}));
    // A damaged manifest only skips its game: the problem goes into warning() and the other games
    // are still listed.
    EXPECT_TRUE(engine.warning().contains(QStringLiteral("appmanifest_400.acf: line 4: unclosed quote"))) << qPrintable(engine.warning());
    // The library file also names a folder that is missing; it is reported as a warning, not
    // thrown.
    EXPECT_TRUE(engine.warning().contains(QStringLiteral("/nowhere/unplugged drive"))) << qPrintable(engine.warning());

    // The steamapps folder itself, and a folder that is none.
    FillPreview(engine, QDir(client).filePath(QStringLiteral("steamapps")), table);
    // Naming the steamapps folder directly gives the same three games as naming the client.
    EXPECT_EQ(table.RowCount(), 3);
    // A single manifest file is neither a client nor a steamapps folder, so it throws.
    EXPECT_THROW(FillPreview(engine, dir.filePath(QStringLiteral("library2/steamapps/appmanifest_70.acf")), table), ImportError);

    // A damaged library file still leaves the main library.
    writeAll(QDir(client).filePath(QStringLiteral("steamapps/libraryfolders.vdf")), "\"libraryfolders\" { \"1\" {");
    FillPreview(engine, client, table);
    EXPECT_EQ(titles(table), QStringList{QStringLiteral("Half-Life 2")});
    EXPECT_TRUE(engine.warning().contains(QStringLiteral("libraryfolders.vdf: line 1: a block is not closed")));
}

TEST_F(SteamImport, UsualFoldersAreFoundWhenNoneIsNamed)
{
    QTemporaryDir home;
    // engine.home replaces the user's home folder for the search made when no folder is named, so
    // only the empty temporary folder is searched.
    engine.home = home.path();
    EXPECT_THROW(FillPreview(engine, QString(), table), ImportError); // none there
    const QString flatpak = QDir(home.path()).filePath(QStringLiteral(".var/app/com.valvesoftware.Steam/.local/share/Steam"));
    QDir().mkpath(QFileInfo(flatpak).absolutePath());
    // Moving the client to the Flatpak location under home checks that FindSteamFolder searches
    // there too.
    ASSERT_TRUE(QFile::rename(client, flatpak));
    EXPECT_EQ(FindSteamFolder(home.path()), flatpak);
    FillPreview(engine, QString(), table);
    EXPECT_EQ(titles(table), (QStringList{QStringLiteral("Half-Life"), QStringLiteral("Half-Life 2"), QStringLiteral("Portal 2")}));
}

TEST_F(SteamImport, OwnedGamesFromTheWebApi)
{
    test::TestServer server;
    // One named game with play time, one with zero play time, one entry whose appid is not a
    // number, and one without a name.
    QByteArray answer = R"({"response":{"game_count":3,"games":[
        {"appid":220,"name":"Half-Life 2","playtime_forever":725,"img_icon_url":"fcfb366051782b8ebf2aa297f3b746395858cb62"},
        {"appid":4000,"name":"Garry's Mod","playtime_forever":0},
        {"appid":"bad"},
        {"appid":8930,"playtime_forever":61}]}})";
    int status = 200;
    // The handler reads answer and status by reference, so the failure cases below change the
    // reply without registering a new route.
    server.route("/api/IPlayerService/GetOwnedGames/v1/", [&](const test::HttpRequest &) {
        test::HttpResponse r = test::HttpResponse::text(answer, "application/json");
        r.status = status;
        return r;
    });
    const QString key = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    ImportOptions &o = engine.options();
    o.steamOwned = true;
    o.steamApiKey = key;
    o.steamId = QStringLiteral("76561197960287930");
    o.steamApiBase = server.url(QStringLiteral("/api"));
    FillPreview(engine, client, table);
    // The key, the id and include_appinfo travel as query items, so the check is made on the raw
    // request path.
    const QByteArray path = server.last().path;
    for (const char *part : {"key=0123456789ABCDEF0123456789ABCDEF", "steamid=76561197960287930", "include_appinfo=1"})
        EXPECT_TRUE(path.contains(part)) << path.constData();
    // Owned and installed games are merged by app id, so Half-Life 2 appears once. The "bad" entry
    // is dropped, and app 8930, which has no name, is titled by its id.
    EXPECT_EQ(titles(table), (QStringList{QStringLiteral("Garry's Mod"), QStringLiteral("Half-Life"), QStringLiteral("Half-Life 2"),
                                          QStringLiteral("Portal 2"), QStringLiteral("Steam app 8930")}));
    // 725 minutes divided by 60 gives 12 with 5 left over, so the text reads 12 h 05 min, with the
    // minutes padded to two digits.
    EXPECT_EQ(table.cell(2, 4), QStringLiteral("Steam play time: 12 h 05 min"));
    EXPECT_EQ(table.cell(2, 6), QStringLiteral("installed, owned"));
    EXPECT_EQ(table.cell(0, 4), QStringLiteral("Steam play time: 0 h 00 min"));
    EXPECT_EQ(table.cell(0, 6), QStringLiteral("owned"));

    // Owned games alone, without a client; the play time left out of the comments.
    o.playTime = false;
    // No client is named and home points to a folder that does not exist, so only the three usable
    // owned games are listed.
    engine.home = dir.filePath(QStringLiteral("empty home"));
    FillPreview(engine, QString(), table);
    EXPECT_EQ(table.RowCount(), 3);
    // With playTime off, the comments column is left without a tag.
    EXPECT_EQ(table.column(4).tag, NoTag);

    const struct
    {
        const char *name;
        int status;
        QByteArray body;
        QString steamId;
        const char *message;
    } failures[] = {
        {"refused key", 403, "<html>Forbidden</html>", o.steamId, "Steam refused the Web API key (HTTP 403)"},
        {"rate limit", 429, "", o.steamId, "HTTP 429"},
        {"server error", 500, "", o.steamId, "answered HTTP 500"},
        {"private profile", 200, R"({"response":{}})", o.steamId, "may be private"},
        {"not JSON", 200, "<html>", o.steamId, "not the expected JSON"},
        {"vanity name", 200, answer, QStringLiteral("gaben"), "17-digit number"},
    };
    // Each case must fail with a message naming its cause and without the key that the request
    // address carried. A steamId that is not a 17-digit number is refused even with a valid
    // answer.
    for (const auto &f : failures) {
        SCOPED_TRACE(f.name);
        status = f.status;
        answer = f.body;
        o.steamId = f.steamId;
        try {
            FillPreview(engine, QString(), table);
            ADD_FAILURE() << "no error";
        } catch (const ImportError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(f.message))) << qPrintable(e.message());
            EXPECT_FALSE(e.message().contains(key));
        }
    }
    // Nobody listening: the reason without the address that holds the key.
    o.steamId = QStringLiteral("76561197960287930");
    // Nothing listens on port 1 of the loopback address, so the connection fails before any reply.
    o.steamApiBase = QStringLiteral("http://127.0.0.1:1");
    try {
        FillPreview(engine, QString(), table);
        ADD_FAILURE() << "no error";
    } catch (const ImportError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("could not reach the Steam Web API"))) << qPrintable(e.message());
        EXPECT_FALSE(e.message().contains(key));
    }
}

class LutrisImport : public LocaleTest
{
protected:
    void SetUp() override
    {
        LocaleTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        // The database sits under home/.local/share/lutris, the place the engine searches when no
        // file is named.
        database = dir.filePath(QStringLiteral("home/.local/share/lutris/pga.db"));
        makeLutrisDatabase(database);
    }
    QTemporaryDir dir;
    QString database;
    ImportEngineLutris engine{QStringLiteral("Lutris library")};
    PreviewTable table;
};

TEST_F(LutrisImport, GamesOfTheDatabaseWhichStaysUntouched)
{
    const QByteArray before = readAll(database);
    engine.home = dir.filePath(QStringLiteral("home"));
    FillPreview(engine, QString(), table); // found in its usual place
    // The row with an empty name is left out, so four database rows give three titles.
    EXPECT_EQ(titles(table), (QStringList{QStringLiteral("Portal 2"), QStringLiteral("SuperTuxKart"), QStringLiteral("The Witcher 3")}));
    // The comments join runner, installed state, play time and service; a play time of 12.25 hours
    // becomes 12 h 15 min.
    EXPECT_EQ(table.row(2).cells,
              (QStringList{QStringLiteral("The Witcher 3"), QStringLiteral("Windows"), QStringLiteral("2015"), QString(),
                           QStringLiteral("Lutris: runner wine, installed, play time 12 h 15 min, service gog (1207664643)"),
                           QStringLiteral("Digital download"), QStringLiteral("wine"), QStringLiteral("yes"), QStringLiteral("12.3"),
                           QStringLiteral("gog"), QStringLiteral("1207664643")}));
    EXPECT_EQ(table.cell(0, 3), QStringLiteral("https://store.steampowered.com/app/620/")); // its Steam service
    // SuperTuxKart's year 0 gives an empty cell.
    EXPECT_EQ(table.cell(1, 2), QString());                                              // no year
    EXPECT_EQ(table.cell(1, 4), QStringLiteral("Lutris: runner linux, not installed"));
    EXPECT_EQ(tagsOf(table), (std::vector<int>{OriginalTitle, Platform, Year, URL, Comments, MediaType, NoTag, NoTag, NoTag, NoTag, NoTag}));
    // The byte compare and the folder listing check that reading neither changed pga.db nor left
    // journal or other files beside it.
    EXPECT_EQ(readAll(database), before);
    EXPECT_EQ(QDir(QFileInfo(database).absolutePath()).entryList(QDir::Files), QStringList{QStringLiteral("pga.db")});

    // An older database without the service columns.
    const QString old = dir.filePath(QStringLiteral("old.db"));
    // Without the service columns the table is still read, but the store address and service cells
    // stay empty.
    makeLutrisDatabase(old, false);
    FillPreview(engine, old, table);
    EXPECT_EQ(table.cell(0, 3), QString());
    EXPECT_EQ(table.cell(2, 9), QString());
}

TEST_F(LutrisImport, DamagedMissingOrLockedDatabaseIsAClearError)
{
    const QString damaged = dir.filePath(QStringLiteral("damaged.db"));
    QByteArray bytes = readAll(database);
    // From byte 100 on, every third byte is overwritten, so SQLite reports the file as malformed.
    for (qsizetype i = 100; i < bytes.size(); i += 3)
        bytes[i] = char(0xA5);
    writeAll(damaged, bytes);
    writeAll(dir.filePath(QStringLiteral("text.db")), "not a database at all");
    const QString other = dir.filePath(QStringLiteral("other.db"));
    {
        // A valid SQLite file whose only table is not the games table; it is closed inside this
        // block before its connection is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        db.setDatabaseName(other);
        ASSERT_TRUE(db.open());
        QSqlQuery(db).exec(QStringLiteral("CREATE TABLE films (title TEXT)"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    const struct
    {
        const char *name;
        QString file;
        const char *message;
    } cases[] = {
        {"damaged", damaged, "malformed"},
        {"not SQLite", dir.filePath(QStringLiteral("text.db")), "is not a Lutris database (not an SQLite file)"},
        {"no games table", other, "has no table of games"},
        {"missing", dir.filePath(QStringLiteral("gone.db")), "cannot open"},
        {"folder", dir.path(), "it is a folder"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            FillPreview(engine, c.file, table);
            ADD_FAILURE() << "no error";
        } catch (const ImportError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << qPrintable(e.message());
        }
    }
    // Opening a missing file must not create it, which a default read-write SQLite open would do.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("gone.db")))); // not created

    // Lutris writing at the same moment: an error once the wait is over, nothing read.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
        db.setDatabaseName(database);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // BEGIN EXCLUSIVE plus an uncommitted update keeps the file locked until ROLLBACK, as a
        // program writing at that moment would.
        ASSERT_TRUE(q.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        ASSERT_TRUE(q.exec(QStringLiteral("UPDATE games SET name = 'x'")));
        try {
            FillPreview(engine, database, table);
            ADD_FAILURE() << "no error";
        } catch (const ImportError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("locked"))) << qPrintable(e.message());
        }
        // Rolling back leaves the fixture database unchanged for later tests.
        q.exec(QStringLiteral("ROLLBACK"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("writer"));
}
