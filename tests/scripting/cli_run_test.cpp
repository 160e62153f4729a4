// velmaris-cli script run against scripts and a web server of the test's own.

#include "catalog/binarycatalog.h"
#include "catalog/catalogfile.h"
#include "catalog/fields.h"
#include "catalog/gamelist.h"
#include "catalog/localeutil.h"
#include "clirun.h"
#include "scripttest.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <csignal>

using namespace vgc;
using namespace vgc::test;

namespace {

// Search script shared by the tests; BASE stands for the test server's address and is replaced
// before the file is written. It stops with Error when the original title is the third game's,
// searches with the URL-encoded title, adds each link of the result page to the pick tree under a
// Results node, and after PickTreeExec reads the chosen page's developer (HTML-decoded), year,
// description (tags removed) and cover. In the loop, p is where the nine-character marker <a
// href=" starts, so deleting p + 8 characters removes everything through that marker.
const char kSearchScript[] = R"((*
[Infos]
Title=Test site
GetInfo=1
*)
program Search;
var
  Page, Addr, Caption, Value: string;
  p: Integer;

function Between(S, A, B: string): string;
var
  p, q: Integer;
begin
  Result := '';
  p := Pos(A, S);
  if p = 0 then
    Exit;
  S := Copy(S, p + Length(A), Length(S));
  q := Pos(B, S);
  if q > 0 then
    Result := Copy(S, 1, q - 1);
end;

begin
  if GetField(fieldOriginalTitle) = 'Doom' then
    Error;
  Page := GetPage('BASE/search?q=' + URLEncode(GetField(fieldOriginalTitle)));
  PickTreeClear;
  PickTreeAdd('Results', '');
  p := Pos('<a href="', Page);
  while p > 0 do
  begin
    Delete(Page, 1, p + 8);
    Addr := Copy(Page, 1, Pos('"', Page) - 1);
    Caption := Between(Page, '>', '</a>');
    PickTreeAdd(Caption, 'BASE' + Addr);
    p := Pos('<a href="', Page);
  end;
  if not PickTreeExec(Addr) then
    Exit;
  Page := GetPage(Addr);
  Value := Between(Page, '<dd class="dev">', '</dd>');
  HTMLDecode(Value);
  SetField(fieldDeveloper, Value);
  SetField(fieldYear, Between(Page, '<dd class="year">', '</dd>'));
  Value := Between(Page, '<p>', '</p>');
  HTMLRemoveTags(Value);
  SetField(fieldDescription, Value);
  GetPicture('BASE' + Between(Page, '<img src="', '"'));
end.
)";

TEST_F(CliScriptRun, SearchPickReadAndFetchACover)
{
    server.route("/search", [](const HttpRequest &r) {
        // Takes the q parameter after the question mark, lower-cased, and answers two links: for q
        // = t they are /game/t and /game/t-2.
        const QByteArray q = QUrlQuery(QString::fromUtf8(r.path.mid(r.path.indexOf('?') + 1))).queryItemValue(QStringLiteral("q")).toUtf8().toLower();
        return HttpResponse::text("<ul><li><a href=\"/game/" + q + "\">" + q + "</a></li><li><a href=\"/game/" + q + "-2\">" + q + " 2</a></li></ul>");
    });
    auto page = [](const HttpRequest &r) {
        // Drops the six characters of /game/ to get the name that the developer text and cover
        // address are built from.
        const QByteArray name = r.path.mid(6);
        return HttpResponse::text("<dl><dd class=\"dev\">" + name + " &amp; Co</dd><dd class=\"year\">2007</dd></dl><p>A <b>puzzle</b> game.</p>"
                                  "<img src=\"/cover/" + name + ".jpg\">");
    };
    // Only the plain game pages are served; the -2 links of the search results have no route.
    server.route("/game/portal", page);
    server.route("/game/myst", page);
    server.route("/cover/portal.jpg", [](const HttpRequest &) { return HttpResponse::text(kJpeg, "image/jpeg"); });
    // The second game's cover comes back as HTML, so its picture is rejected and that game gets
    // none.
    server.route("/cover/myst.jpg", [](const HttpRequest &) { return HttpResponse::text("<html>gone</html>"); });
    writeFile(path(QStringLiteral("Scripts/site.ifs")), QByteArray(kSearchScript).replace("BASE", server.url(QString()).toUtf8()));

    const QByteArray before = readFile(path(QStringLiteral("games.qvr")));
    // A dry run on games 1 and 2: it prints each change but must write neither catalog, backup nor
    // cache.
    CliRun dry = run(QStringLiteral("site.ifs"), {QStringLiteral("--games"), QStringLiteral("1-2"), QStringLiteral("--yes"), QStringLiteral("--dry-run")});
    ASSERT_EQ(dry.code, 0) << dry.err.toStdString();
    // Changes print as Field: "old" -> "new" in field-name order, with &amp; decoded to & and the
    // <b> tags removed; a fetched cover adds "picture".
    EXPECT_TRUE(dry.out.startsWith("1 Portal: Description: \"\" -> \"A puzzle game.\"; Developer: \"\" -> \"portal & Co\"; Year: \"\" -> \"2007\"; picture\n"))
        << dry.out.toStdString();
    EXPECT_EQ(readFile(path(QStringLiteral("games.qvr"))), before);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("games.bak"))));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("scripts.ini"))));

    // The real run, with changes reported as a JSON array of games.
    CliRun r = run(QStringLiteral("site.ifs"), {QStringLiteral("--games"), QStringLiteral("1-2"), QStringLiteral("--yes"), QStringLiteral("--json")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The rejected cover is only a warning on stderr; the exit code is still 0.
    EXPECT_TRUE(r.err.contains("not a PNG, JPEG, GIF or WebP picture")) << r.err.toStdString();
    const QJsonArray games = QJsonDocument::fromJson(r.out).array();
    ASSERT_EQ(games.size(), 2) << r.out.toStdString();
    const QJsonObject first = games[0].toObject();
    EXPECT_EQ(first[QStringLiteral("number")].toInt(), 1);
    // Each changed field maps to a pair of old and new value, the old one empty here.
    EXPECT_EQ(first[QStringLiteral("changed")].toObject()[QStringLiteral("Developer")].toArray(),
              (QJsonArray{QString(), QStringLiteral("portal & Co")}));
    EXPECT_TRUE(first[QStringLiteral("picture")].toBool());
    EXPECT_FALSE(games[1].toObject()[QStringLiteral("picture")].toBool());

    const auto after = load();
    // The catalog still has three games; the third was outside 1-2 and keeps an empty developer.
    ASSERT_EQ(after->Count(), 3);
    const Game &portal = after->GameAt(0);
    EXPECT_EQ(portal.GetFieldValue(Developer, false), QStringLiteral("portal & Co"));
    EXPECT_EQ(portal.GetFieldValue(Year, false), QStringLiteral("2007"));
    EXPECT_EQ(portal.GetFieldValue(Description, false), QStringLiteral("A puzzle game."));
    // The stored picture name is the extension alone, and the data is the served bytes unchanged.
    EXPECT_EQ(portal.pictureName(), QStringLiteral(".jpg"));
    EXPECT_EQ(portal.pictureData(), kJpeg);
    EXPECT_EQ(after->GameAt(1).GetFieldValue(Developer, false), QStringLiteral("myst & Co"));
    EXPECT_TRUE(after->GameAt(1).pictureName().isEmpty());
    EXPECT_TRUE(after->GameAt(2).GetFieldValue(Developer, false).isEmpty());
    // The backup written with the catalog holds the file as it was before this run.
    EXPECT_EQ(readFile(path(QStringLiteral("games.bak"))), before);
}

// Without --games all three games run. The script's Error on the third game makes the exit code 1,
// while the developer values of the two games before it are still saved.
TEST_F(CliScriptRun, ScriptErrorKeepsTheGamesBefore)
{
    server.route("/search", [](const HttpRequest &) { return HttpResponse::text("<a href=\"/game/x\">x</a>"); });
    server.route("/game/x", [](const HttpRequest &) { return HttpResponse::text("<dd class=\"dev\">X</dd>"); });
    writeFile(path(QStringLiteral("Scripts/site.ifs")), QByteArray(kSearchScript).replace("BASE", server.url(QString()).toUtf8()));
    const CliRun r = run(QStringLiteral("site.ifs"), {QStringLiteral("--yes")});
    EXPECT_EQ(r.code, 1);
    // The message names the main block and the script line where Error stands in kSearchScript.
    EXPECT_TRUE(r.err.contains("Script error in \"MAIN\":  at line 27")) << r.err.toStdString();
    const auto after = load();
    EXPECT_EQ(after->GameAt(0).GetFieldValue(Developer, false), QStringLiteral("X"));
    EXPECT_EQ(after->GameAt(1).GetFieldValue(Developer, false), QStringLiteral("X"));
}

// Interactive review read from stdin, with an option set on the command line and two fields
// excluded.
TEST_F(CliScriptRun, ReviewOnTheTerminalAndOptionsKept)
{
    server.route("/search", [](const HttpRequest &) { return HttpResponse::text("<a href=\"/game/x\">x</a><a href=\"/game/y\">y</a>"); });
    server.route("/game/x", [](const HttpRequest &) { return HttpResponse::text("<dd class=\"dev\">X</dd>"); });
    server.route("/game/y", [](const HttpRequest &) { return HttpResponse::text("<dd class=\"dev\">Y</dd>"); });
    writeFile(path(QStringLiteral("Scripts/site.ifs")),
              QByteArray(kSearchScript).replace("BASE", server.url(QString()).toUtf8()).replace("GetInfo=1", "GetInfo=1\r\n\r\n[Options]\r\nlimit=1|1|1=one|5=five"));
    // Game 1: entry 2 of the pick, then Skip; game 2: entry 1, then Save.
    const CliRun r = run(QStringLiteral("site.ifs"), {QStringLiteral("--games"), QStringLiteral("1,2"), QStringLiteral("--review"), QStringLiteral("--option"),
                                                      QStringLiteral("limit=5"), QStringLiteral("--exclude"), QStringLiteral("year,description")},
                         "2\n2\n1\n1\n");
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Results for script \"Test site\" for game 1 \"Portal\"")) << r.err.toStdString();
    // The review of game 1 shows the second pick's developer before it is skipped.
    EXPECT_TRUE(r.err.contains("Developer:  -> Y")) << r.err.toStdString();
    const auto after = load();
    // Game 1 was skipped, so nothing was written to it; game 2 saved the first pick's developer.
    EXPECT_TRUE(after->GameAt(0).GetFieldValue(Developer, false).isEmpty());
    EXPECT_EQ(after->GameAt(1).GetFieldValue(Developer, false), QStringLiteral("X"));

    // The option and the limits are kept for the next run.
    const QByteArray ini = readFile(path(QStringLiteral("scripts.ini")));
    // The option is stored with its new current value ahead of the header's default and values.
    // The excluded names, given lower-case on the command line, are stored as field names and in a
    // different order.
    EXPECT_TRUE(ini.contains("Options.limit=5|1|1=one|5=five")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("Fields.Excluded=Description|Year")) << ini.toStdString();
}

// An unknown script exits with 1; an option the script does not declare is a usage error with 2.
TEST_F(CliScriptRun, UnknownScriptAndOption)
{
    CliRun r = run(QStringLiteral("missing.ifs"), {});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("no script \"missing.ifs\"")) << r.err.toStdString();
    writeFile(path(QStringLiteral("Scripts/site.ifs")), kSearchScript);
    // site.ifs here has no Options section, so any --option name is unknown.
    r = run(QStringLiteral("site.ifs"), {QStringLiteral("--option"), QStringLiteral("nothing=1")});
    EXPECT_EQ(r.code, 2);
}

// A preferences file named on the command line is the one where the user stands, not one in the
// program's folder.
TEST_F(CliScriptRun, RelativePrefsNameFromTheCurrentFolder)
{
    writeFile(path(QStringLiteral("Scripts/site.ifs")), kSearchScript);
    writeFile(path(QStringLiteral("mine.xml")), "damaged <<");
    // The tool starts in the temporary folder, so the relative name mine.xml resolves there.
    workingFolder = dir.path();
    const CliRun r = run(QStringLiteral("site.ifs"), {QStringLiteral("--prefs"), QStringLiteral("mine.xml"), QStringLiteral("--games"), QStringLiteral("3")});
    EXPECT_TRUE(r.err.contains("mine.xml\" is damaged")) << r.err.toStdString();
    // The damaged file is set aside under a .damaged suffix with its content unchanged.
    EXPECT_EQ(readFile(path(QStringLiteral("mine.xml.damaged"))), QByteArray("damaged <<"));
}

// Runs the script shipped with the program against recorded API answers.
class Wikipedia : public CliScriptRun
{
protected:
    // Recorded answers: search.xml for searches and one article file per test.
    const QString fixtures = QStringLiteral(VGC_SOURCE_DIR) + QStringLiteral("/tests/data/scripting/wikipedia/");

    // The shipped script in the test's folder, its API pointed at the test server.
    void serve(const QString &article)
    {
        // Copies the shipped script and writes a cache whose Server static points at the test
        // server.
        installShipped(QStringLiteral("wikipedia.ifs"));
        const QByteArray base = server.url(QString()).toUtf8();
        server.route("/w/api.php", [this, article, base](const HttpRequest &r) {
            // A search request gets the recorded result list. Any other API call gets the article,
            // with SERVER replaced so image addresses lead back to the test server.
            if (r.path.contains("list=search"))
                return HttpResponse::text(readFile(fixtures + QStringLiteral("search.xml")), "text/xml; charset=utf-8");
            return HttpResponse::text(readFile(fixtures + article).replace("SERVER", base), "text/xml; charset=utf-8");
        });
        // The one image the article can lead to, served as the test JPEG bytes.
        server.route("/upload/Portal_standalonebox.jpg", [](const HttpRequest &) { return HttpResponse::text(kJpeg, "image/jpeg"); });
    }
};

TEST_F(Wikipedia, FrenchEdition)
{
    serve(QStringLiteral("article-fr.xml"));
    // language=2 selects the French edition, whose search adds French words to the title, UTF-8
    // percent-encoded.
    const CliRun r = run(QStringLiteral("wikipedia.ifs"),
                         {QStringLiteral("--games"), QStringLiteral("1"), QStringLiteral("--yes"), QStringLiteral("--option"), QStringLiteral("language=2")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(server.requests()[0].path.contains("srsearch=Portal%20jeu%20vid%C3%A9o")) << server.requests()[0].path.toStdString();
    const auto catalog = load();
    const Game &g = catalog->GameAt(0);
    EXPECT_EQ(g.GetFieldValue(Developer, false), QStringLiteral("Valve"));
    EXPECT_EQ(g.GetFieldValue(Publisher, false), QStringLiteral("Valve"));
    EXPECT_EQ(g.GetFieldValue(Year, false), QStringLiteral("2007"));
    // Date holds the full release date as parsed by ParseFixedDate, not only the year.
    EXPECT_EQ(g.intValue(Date), ParseFixedDate(QStringLiteral("2007-10-10")));
    EXPECT_EQ(g.GetFieldValue(Category, false), QStringLiteral("Jeu de réflexion"));
    EXPECT_EQ(g.GetFieldValue(Platform, false), QStringLiteral("Windows, Xbox 360"));
    EXPECT_EQ(g.GetFieldValue(LocalPlayers, false), QStringLiteral("1"));
    // No picture is stored from the French article.
    EXPECT_TRUE(g.pictureName().isEmpty());
}

TEST_F(Wikipedia, EnglishEditionFillsAGame)
{
    serve(QStringLiteral("article.xml"));
    const CliRun r = run(QStringLiteral("wikipedia.ifs"), {QStringLiteral("--games"), QStringLiteral("1"), QStringLiteral("--yes")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString() << r.out.toStdString();
    // At least a search, an article request and an image request.
    ASSERT_GE(server.requests().size(), 3);
    EXPECT_TRUE(server.requests()[0].path.contains("srsearch=Portal%20video%20game")) << server.requests()[0].path.toStdString();
    // The second request asks for the article by the title found in the search results.
    EXPECT_TRUE(server.requests()[1].path.contains("titles=Portal%20(video%20game)")) << server.requests()[1].path.toStdString();

    const auto catalog = load();
    const Game &g = catalog->GameAt(0);
    EXPECT_EQ(g.GetFieldValue(Developer, false), QStringLiteral("Valve"));
    EXPECT_EQ(g.GetFieldValue(Publisher, false), QStringLiteral("Valve"));
    EXPECT_EQ(g.GetFieldValue(Series, false), QStringLiteral("Portal"));
    EXPECT_EQ(g.GetFieldValue(Platform, false), QStringLiteral("Windows, Xbox 360, PlayStation 3"));
    EXPECT_EQ(g.GetFieldValue(Category, false), QStringLiteral("Puzzle-platform"));
    EXPECT_EQ(g.GetFieldValue(Year, false), QStringLiteral("2007"));
    EXPECT_EQ(g.intValue(Date), ParseFixedDate(QStringLiteral("2007-10-10")));
    EXPECT_EQ(g.GetFieldValue(LocalPlayers, false), QStringLiteral("1"));
    // The URL field points at the public article, not at the test server that served it.
    EXPECT_EQ(g.GetFieldValue(URL, false), QStringLiteral("https://en.wikipedia.org/wiki/Portal_(video_game)"));
    EXPECT_EQ(g.GetFieldValue(Description, false),
              QStringLiteral("Portal is a 2007 puzzle-platform game developed and published by Valve. It was released in a bundle, The Orange Box, "
                             "for Windows, Xbox 360 and PlayStation 3."));
    EXPECT_EQ(g.pictureData(), kJpeg);
}

} // namespace

// Dry run of a script that writes, copies and deletes files in the scripts folder and sets a
// static, next to a damaged preferences file. The snapshot of the whole folder taken before must
// match the one after.
TEST_F(CliScriptRun, DryRunLeavesEveryFileAsItWas)
{
    // A damaged preferences file is neither set aside nor replaced, and a missing cache is not made.
    writeFile(path(QStringLiteral("prefs.xml")), "<?xml version=\"1.0\"?><VelmarisZizeDidorov><Settings");
    // notes.txt exists so the script has a file to overwrite, copy and delete.
    writeFile(path(QStringLiteral("Scripts/notes.txt")), "notes");
    writeFile(path(QStringLiteral("Scripts/writer.ifs")),
              "(*\n[Infos]\nTitle=Writer\nGetInfo=1\n*)\nvar L: TStringList;\nbegin\n  L := TStringList.Create;\n  L.Add('x');\n"
              "  L.SaveToFile(dirScripts + 'notes.txt');\n  L.SaveToFile(dirScripts + 'new.txt');\n"
              "  CopyFile(dirScripts + 'notes.txt', dirScripts + 'copy.txt', False);\n  DeleteFile(dirScripts + 'notes.txt');\n"
              "  SetStatic('runs', '1');\n  SetField(fieldPublisher, 'P');\n  L.Free;\nend.\n");
    const auto before = snapshot(dir.path());
    const CliRun r = run(QStringLiteral("writer.ifs"), {QStringLiteral("--yes"), QStringLiteral("--dry-run")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The field change is still reported on stdout.
    EXPECT_TRUE(r.out.contains("Publisher: \"\" -> \"P\"")) << r.out.toStdString();
    EXPECT_EQ(snapshot(dir.path()), before);
}

// A script that saves over the catalog's own path is stopped with "not allowed", with and without
// --dry-run. Its field change is not written either.
TEST_F(CliScriptRun, AScriptCannotWriteOverTheCatalog)
{
    const QByteArray before = readFile(path(QStringLiteral("games.qvr")));
    writeFile(path(QStringLiteral("Scripts/wiper.ifs")),
              "(*\n[Infos]\nTitle=Wiper\nGetInfo=1\n*)\nvar L: TStringList;\nbegin\n  SetField(fieldPublisher, 'P');\n"
              "  L := TStringList.Create;\n  L.Add('junk');\n  L.SaveToFile('" + path(QStringLiteral("games.qvr")).toUtf8() + "');\nend.\n");
    // The two argument sets run in turn against the same folder; each must leave the catalog, and
    // the lack of a backup, as they were.
    for (const QStringList &extra : {QStringList{QStringLiteral("--yes")}, QStringList{QStringLiteral("--yes"), QStringLiteral("--dry-run")}}) {
        const CliRun r = run(QStringLiteral("wiper.ifs"), extra);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.contains("not allowed")) << r.err.toStdString();
        EXPECT_EQ(readFile(path(QStringLiteral("games.qvr"))), before);
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("games.bak"))));
    }
}

TEST_F(CliScriptRun, CtrlCDuringAStalledDownloadStopsWithoutWriting)
{
    // The server sends part of the page and then nothing: the read timeout is a minute away.
    server.route("/stall", [](const HttpRequest &) {
        // Declares 100000 bytes, sends six, and keeps the connection open, so the tool waits
        // inside GetPage.
        HttpResponse r = HttpResponse::text("<html>");
        r.header("Content-Length", "100000");
        r.hang = true;
        return r;
    });
    writeFile(path(QStringLiteral("Scripts/slow.ifs")), "(*\n[Infos]\nTitle=Slow\nGetInfo=1\n*)\nbegin\n  SetField(fieldPublisher, 'P');\n  GetPage('"
                                                            + server.url(QStringLiteral("/stall")).toUtf8() + "');\nend.\n");
    const QByteArray before = readFile(path(QStringLiteral("games.qvr")));
    // Started by hand rather than through run(), which blocks until the tool ends; here the test
    // must signal the tool while it is still fetching.
    QProcess p;
    p.start(QStringLiteral(VGC_CLI), {QStringLiteral("script"), QStringLiteral("run"), QStringLiteral("slow.ifs"), path(QStringLiteral("games.qvr")),
                                      QStringLiteral("--scripts"), path(QStringLiteral("Scripts")), QStringLiteral("--cache"),
                                      path(QStringLiteral("scripts.ini")), QStringLiteral("--prefs"), path(QStringLiteral("prefs.xml")),
                                      QStringLiteral("--yes")});
    QEventLoop loop;
    QTimer poll;
    // Polls every 20 ms until the server has logged a request or the tool has ended, with 30
    // seconds at most. The server answers only while this loop runs.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!server.requests().isEmpty() || p.state() == QProcess::NotRunning)
            loop.quit();
    });
    poll.start(20);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    poll.stop();
    ASSERT_FALSE(server.requests().isEmpty()) << p.readAllStandardError().toStdString();
    ::kill(pid_t(p.processId()), SIGINT);
    // Waits up to 30 seconds more for the tool to end.
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    if (p.state() != QProcess::NotRunning)
        loop.exec();
    ASSERT_EQ(p.state(), QProcess::NotRunning) << "still running after Ctrl+C";
    // A normal exit with code 1 shows the tool handled the signal and ended itself instead of
    // being killed by it.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 1);
    // The message, the unchanged catalog and the missing backup show the Publisher change was
    // dropped.
    EXPECT_TRUE(p.readAllStandardError().contains("the catalog was not written"));
    EXPECT_EQ(readFile(path(QStringLiteral("games.qvr"))), before);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("games.bak"))));
}
