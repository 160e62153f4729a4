/*
 * Runs the command-line program's import command as a child process and checks its exit code, its
 * standard output and error, and the binary catalog it writes. Each test gets a fresh temporary
 * folder holding a three-row CSV, and a catalog path inside a subfolder that does not exist yet.
 * cli() prepends "import" to the arguments and waits in a local event loop, so a TestServer living
 * in this thread can answer the program's HTTP requests. The tests expect code 0 for success, 1
 * when reading or writing fails, and 2 for arguments the program rejects; after a failure the
 * catalog file is as it was.
 */
#include "libraryfixtures.h"
#include "scripting/testserver.h"
#include "testutil.h"

#include "catalog/binarycatalog.h"
#include "catalog/gamelist.h"

#include <QFile>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <QTemporaryDir>

using namespace vgc;

namespace {

// The default code of -1 is what cli() returns for a run that timed out or did not exit normally.
struct CliResult
{
    int code = -1;
    QString out, err;
};

// Runs in this thread's event loop, so that a server of the test answers it; `env` adds to the
// environment ("NAME=value").
CliResult cli(const QStringList &args, int waitMs = 60000, const QStringList &env = {})
{
    QProcess p;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The key variable is removed from the inherited environment, so a key set on the machine
    // running the tests never reaches the program. Only a test that passes it through env provides
    // one.
    environment.remove(QStringLiteral("VELMARIS_STEAM_KEY"));
    // Each entry splits at its first '=', because section(u'=', 1) keeps everything after it. For
    // example, "A=x=y" sets A to "x=y".
    for (const QString &e : env)
        environment.insert(e.section(u'=', 0, 0), e.section(u'=', 1));
    p.setProcessEnvironment(environment);
    p.start(QStringLiteral(VGC_CLI), QStringList{QStringLiteral("import")} + args);
    QEventLoop loop;
    // The loop ends on whichever comes first: the process finishing or the waitMs timer firing.
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
    // If the process is already not running, for example because it failed to start, finished may
    // never come and exec() would sit until the timer. So the loop is entered only while it runs.
    if (p.state() != QProcess::NotRunning)
        loop.exec();
    // If the process is still running after the wait, it is killed, and the default CliResult with
    // code -1 marks the timeout.
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    // A crash also yields -1, since the exit code only means something after a normal exit.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Returns empty bytes for a file that cannot be opened, so a missing file compares equal only to
// an empty array.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class CliImport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        csv = dir.filePath(QStringLiteral("games.csv"));
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The second row has no number and the third repeats 7. The "|" in Comments stands for a
        // line break, since csvArgs passes it as --linebreaks.
        f.write("Number,Original Title,Comments\n7,Doom,a|b\n,Quake,\n7,Heretic,\n");
        // The cat subfolder is not created here, so the program's first write has to make it.
        catalog = dir.filePath(QStringLiteral("cat/games.qvr"));
    }
    QStringList csvArgs(const QString &target) const
    {
        // The import runs share these arguments: a comma delimiter, the first line as headers, and
        // "|" as the line-break marker.
        return {QStringLiteral("csv"), csv, target, QStringLiteral("--delimiter"), QStringLiteral(","), QStringLiteral("--headers"),
                QStringLiteral("--linebreaks"), QStringLiteral("|")};
    }
    QTemporaryDir dir;
    QString csv, catalog;
};

TEST_F(CliImport, PreviewImportAndRowChoice)
{
    CliResult r = cli({QStringLiteral("csv"), csv, QStringLiteral("--preview"), QStringLiteral("--delimiter"), QStringLiteral(","),
                 QStringLiteral("--headers")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The preview prints each column as its field index and name, then the rows joined by tabs.
    // The "|" stays as it is because no --linebreaks is passed.
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("0:Number\t3:Original Title\t21:Comments\n7\tDoom\ta|b\n"))) << r.out.toStdString();

    r = cli(csvArgs(catalog) << QStringLiteral("--no-allow-dup"));
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    GameList list;
    LoadBinaryCatalog(list, catalog);
    // Numbers after the import: Doom keeps 7, Quake had none and gets 8, and Heretic's 7 is taken,
    // so it gets 9.
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.GameAt(0).text(OriginalTitle), QStringLiteral("Doom"));
    EXPECT_EQ(list.GameAt(0).text(Comments), QStringLiteral("a\r\nb"));
    EXPECT_EQ(list.GameAt(2).number(), 9); // Heretic's 7 was taken: after Quake's 8

    // --rows 2 picks only the second data row, Quake. In the column list, "-" leaves the Number
    // column without a field and the Original Title column feeds Translated Title.
    r = cli(csvArgs(catalog) << QStringLiteral("--rows") << QStringLiteral("2") << QStringLiteral("--columns")
                             << QStringLiteral("-,translatedtitle"));
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    LoadBinaryCatalog(list, catalog);
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.GameAt(3).text(TranslatedTitle), QStringLiteral("Quake"));
    // With no number column assigned, the new game gets 10, after the 9 already in the catalog.
    EXPECT_EQ(list.GameAt(3).number(), 10);
}

TEST_F(CliImport, FailureLeavesTheCatalogFileUntouched)
{
    // The first run creates the catalog, so there are bytes to compare against.
    ASSERT_EQ(cli(csvArgs(catalog)).code, 0);
    const QByteArray before = bytesOf(catalog);
    // A column list that assigns no field at all ends with code 1 and this message, not with code
    // 2.
    CliResult r = cli(csvArgs(catalog) << QStringLiteral("--columns") << QStringLiteral("-"));
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("You did not assign a field to any column"))) << r.err.toStdString();
    EXPECT_EQ(bytesOf(catalog), before);

    // A file that is no catalog is not written over.
    const QString notCatalog = dir.filePath(QStringLiteral("notes.qvr"));
    QFile f(notCatalog);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("just some notes");
    f.close();
    // The target exists but is not a catalog, so the run fails and the file's bytes stay the same.
    r = cli(csvArgs(notCatalog));
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(bytesOf(notCatalog), QByteArray("just some notes"));
}

TEST_F(CliImport, BadArguments)
{
    // Each of these runs ends with code 2: an unknown source name, the row range 3-9 on a file
    // with three data rows, a column name that matches no field, and a --pictures value of 5. None
    // of them creates the catalog.
    EXPECT_EQ(cli({QStringLiteral("dbase"), csv, catalog}).code, 2);
    EXPECT_EQ(cli(csvArgs(catalog) << QStringLiteral("--rows") << QStringLiteral("3-9")).code, 2);
    EXPECT_EQ(cli(csvArgs(catalog) << QStringLiteral("--columns") << QStringLiteral("Formatted Title")).code, 2);
    EXPECT_EQ(cli(csvArgs(catalog) << QStringLiteral("--pictures") << QStringLiteral("5")).code, 2);
    EXPECT_FALSE(QFile::exists(catalog));
}

TEST_F(CliImport, SpreadsheetCsvAndUnmatchedHeaders)
{
    const QString sheet = dir.filePath(QStringLiteral("sheet.csv"));
    QFile f(sheet);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Rows end with CR LF, and one quoted cell holds a bare LF. "Title" matches no field name,
    // while Platform and Comments do.
    f.write("Title,Platform,Comments\r\nDoom,PC,\"first line\nsecond line\"\r\nQuake,PC,\r\n");
    f.close();
    const CliResult r = cli({QStringLiteral("csv"), sheet, catalog, QStringLiteral("--delimiter"), QStringLiteral(","),
                             QStringLiteral("--quote"), QStringLiteral("\""), QStringLiteral("--headers")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The unmatched header only draws a warning on stderr, with exit code 0. Headers that match a
    // field are not mentioned.
    EXPECT_TRUE(r.err.contains(QStringLiteral("warning")) && r.err.contains(QStringLiteral("\"Title\""))) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("Platform")));
    GameList list;
    LoadBinaryCatalog(list, catalog);
    ASSERT_EQ(list.Count(), 2); // the line break inside the quoted cell makes no game
    // The bare LF inside the quoted cell comes back as CR LF.
    EXPECT_EQ(list.GameAt(0).text(Comments), QStringLiteral("first line\r\nsecond line"));
    EXPECT_EQ(list.GameAt(1).text(Platform), QStringLiteral("PC"));
}

TEST_F(CliImport, MdbConditionTheLibraryCannotApplyIsAnError)
{
    REQUIRE_FIXTURE(nwind, "mdb/nwind.mdb");
    const QStringList products = {QStringLiteral("mdb"), nwind, QStringLiteral("--preview"), QStringLiteral("--table"),
                                  QStringLiteral("Products"), QStringLiteral("--where")};
    // A --where condition on UnitPrice cannot be applied, so the run fails with code 1 and prints
    // nothing on stdout. The ProductID condition below can be applied: code 0, and the preview
    // shows a header line plus 7 rows.
    CliResult r = cli(QStringList(products) << QStringLiteral("UnitPrice > 50"));
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("\"UnitPrice > 50\" cannot be applied"))) << r.err.toStdString();
    EXPECT_EQ(r.err.count(u'\n'), 1) << r.err.toStdString(); // the message alone, no library chatter
    EXPECT_TRUE(r.out.isEmpty());

    r = cli(QStringList(products) << QStringLiteral("ProductID > 70"));
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 1 + 7);
    // Every column shows a name: its field, or the database's own name when it feeds none.
    EXPECT_TRUE(lines.value(0).startsWith(QStringLiteral("-1:ProductID\t-1:ProductName\t"))) << lines.value(0).toStdString();
}

// The library printed a hex dump of its pages before the header; a damaged file ran for ever.
TEST_F(CliImport, MdbOutputIsOursAloneAndDamageEnds)
{
    REQUIRE_FIXTURE(accdb, "mdb/ASampleDatabase.accdb");
    REQUIRE_FIXTURE(nwind, "mdb/nwind.mdb");
    CliResult r = cli({QStringLiteral("mdb"), accdb, QStringLiteral("--preview"), QStringLiteral("--table"), QStringLiteral("Asset Items")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    // The header plus 65 rows, and every line has as many tabs as the header, so no cell adds or
    // loses a column.
    ASSERT_EQ(lines.size(), 1 + 65);
    for (const QString &line : lines)
        EXPECT_EQ(line.count(u'\t'), lines[0].count(u'\t')) << line.toStdString();

    // A truncated copy of a valid database serves as the damaged input. This run waits 600000 ms
    // instead of the default 60000, because it only stops when the read reaches its memory limit.
    QByteArray bytes = bytesOf(nwind);
    bytes.truncate(1724416); // the library allocates without end on this cut
    const QString cut = dir.filePath(QStringLiteral("cut.mdb"));
    QFile f(cut);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    // It ends at the memory limit of the read (1 GiB): seconds on a quiet machine.
    r = cli({QStringLiteral("mdb"), cut, catalog, QStringLiteral("--table"), QStringLiteral("Products")}, 600000);
    // Code 1, one line on stderr starting with the program's name, nothing on stdout, and no
    // catalog written.
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("velmaris-cli import: Unable to read the database"))) << r.err.toStdString();
    EXPECT_EQ(r.err.count(u'\n'), 1) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_FALSE(QFile::exists(catalog));
}

TEST_F(CliImport, GCstarNotWellFormedNeedsPartial)
{
    const QString gcs = dir.filePath(QStringLiteral("broken.gcs"));
    QFile f(gcs);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<?xml version=\"1.0\"?>\n<collection type=\"GCgames\">\n<item id=\"1\" name=\"Alpha\"/>\n<item id=\"2\" name=\"Beta\"></itme>\n"
            "<item id=\"3\" name=\"Gamma\"/>\n</collection>\n");
    f.close();
    CliResult r = cli({QStringLiteral("gcstar"), gcs, catalog});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("line 4"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("--partial"))) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(catalog));

    // With --partial, the error becomes a warning and only the item before the fault is imported:
    // Alpha, but not Beta or Gamma.
    r = cli({QStringLiteral("gcstar"), gcs, catalog, QStringLiteral("--partial")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("warning: ")) && r.err.contains(QStringLiteral("line 4"))) << r.err.toStdString();
    GameList list;
    LoadBinaryCatalog(list, catalog);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GameAt(0).text(OriginalTitle), QStringLiteral("Alpha"));
}

// Libraries found in their usual places, imported again without repeating a game.
TEST_F(CliImport, LibrariesImportEachGameOnce)
{
    // HOME points into the temporary folder, so the lutris source finds the database created under
    // it and not the user's own.
    const QString home = dir.filePath(QStringLiteral("home"));
    const QStringList atHome{QStringLiteral("HOME=") + home};
    copySteamFixture(dir.filePath(QStringLiteral("steam")));
    makeLutrisDatabase(QDir(home).filePath(QStringLiteral(".local/share/lutris/pga.db")));
    const QString client = dir.filePath(QStringLiteral("steam/client"));
    const QString steam = QStringLiteral("steam"), lutris = QStringLiteral("lutris");

    // The first steam run imports 3 games and names appmanifest_400.acf in a message on stderr.
    CliResult r = cli({steam, client, catalog});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("Imported 3 games into %1 (0 games before)\n").arg(catalog));
    EXPECT_TRUE(r.err.contains(QStringLiteral("appmanifest_400.acf"))) << r.err.toStdString();

    // Each expected output follows "Imported ", with %1 filled in by the catalog path. The runs
    // share one catalog in order, so each count builds on the last: steam again skips its 3 games,
    // lutris adds 2 and skips the shared one, update touches 3, and add with --no-play-time adds 3
    // more, for 8 in all.
    const struct
    {
        QStringList args;
        const char *out; // after "Imported "
    } runs[] = {
        {{steam, client, catalog}, "0 games into %1 (3 games before); 3 already there, skipped\n"},
        // Portal 2 of Lutris' Steam service is Steam's Portal 2.
        {{lutris, catalog}, "2 games into %1 (3 games before); 1 already there, skipped\n"},
        {{lutris, catalog, QStringLiteral("--duplicates"), QStringLiteral("update")}, "0 games into %1 (5 games before); 3 already there, updated\n"},
        {{lutris, catalog, QStringLiteral("--duplicates=add"), QStringLiteral("--no-play-time")}, "3 games into %1 (5 games before)\n"},
    };
    for (const auto &run : runs) {
        r = cli(run.args, 60000, atHome);
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, QStringLiteral("Imported ") + QString::fromUtf8(run.out).arg(catalog));
    }
    GameList list;
    LoadBinaryCatalog(list, catalog);
    ASSERT_EQ(list.Count(), 8);
    // After the update run, this game's Comments is the text built from the lutris data: runner,
    // state, play time and service.
    const Game &portal = list.GameAt(2); // Steam's, updated by Lutris
    EXPECT_EQ(portal.text(OriginalTitle), QStringLiteral("Portal 2"));
    EXPECT_EQ(portal.text(Platform), QStringLiteral("Linux"));
    EXPECT_EQ(portal.text(MediaType), QStringLiteral("Digital download"));
    EXPECT_EQ(portal.text(URL), QStringLiteral("https://store.steampowered.com/app/620/"));
    EXPECT_EQ(portal.text(Comments), QStringLiteral("Lutris: runner steam, installed, play time 3 h 30 min, service steam (620)"));
    EXPECT_EQ(list.GameAt(7).text(Comments), QString()); // --no-play-time

    // A preview needs no catalog path. A column that feeds no field shows -1 before its name, and
    // with --no-play-time the play time cell stays empty.
    r = cli({steam, client, QStringLiteral("--preview"), QStringLiteral("--no-play-time")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("3:Original Title\t6:Platform\t7:Media Type\t10:URL\t-1:play time\t-1:app id\t-1:found\n"
                                                "Half-Life\tPC\tDigital download\thttps://store.steampowered.com/app/70/\t\t70\tinstalled\n")))
        << r.out.toStdString();

    // Each of these runs is rejected with code 2: an unknown --duplicates mode, the key "abc", an
    // empty key given with an id, and steam with no other argument.
    const QStringList bad[] = {
        {lutris, catalog, QStringLiteral("--duplicates"), QStringLiteral("maybe")},
        {steam, client, catalog, QStringLiteral("--steam-key"), QStringLiteral("abc")},
        {steam, catalog, QStringLiteral("--steam-id"), QStringLiteral("76561197960287930"), QStringLiteral("--steam-key"), QString()},
        {steam},
    };
    for (const QStringList &args : bad)
        EXPECT_EQ(cli(args, 60000, atHome).code, 2) << args.join(u' ').toStdString();
    // Neither the folder named nor one in the usual places.
    r = cli({steam, catalog}, 60000, atHome);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("no Steam folder found"))) << r.err.toStdString();
}

// The owned games through the Web API of the test's own server; the key only in the environment.
TEST_F(CliImport, SteamOwnedGamesWithTheKeyFromTheEnvironment)
{
    // The server answers the owned-games request with two games, and --steam-api points the
    // program at this server.
    test::TestServer server;
    server.route("/IPlayerService/GetOwnedGames/v1/", [](const test::HttpRequest &) {
        return test::HttpResponse::text(R"({"response":{"game_count":2,"games":[{"appid":620,"name":"Portal 2","playtime_forever":90},)"
                                        R"({"appid":4000,"name":"Garry's Mod","playtime_forever":5}]}})",
                                        "application/json");
    });
    // The key reaches the program only through the environment variable. QT_LOGGING_RULES turns on
    // every vgc logging category, so the test can check that the request is logged and the key is
    // not.
    const QString key = QStringLiteral("FEDCBA9876543210FEDCBA9876543210");
    const QStringList args{QStringLiteral("steam"), catalog, QStringLiteral("--steam-id"), QStringLiteral("76561197960287930"),
                           QStringLiteral("--steam-api"), server.url(QString())};
    const QStringList env{QStringLiteral("HOME=") + dir.filePath(QStringLiteral("no steam here")), QStringLiteral("VELMARIS_STEAM_KEY=") + key,
                            QStringLiteral("QT_LOGGING_RULES=vgc.*=true")};
    CliResult r = cli(args, 60000, env);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The request path carries the key as a query parameter, which shows the environment value was
    // used.
    EXPECT_TRUE(server.last().path.contains(QByteArray(QByteArray("key=") + key.toLatin1())));
    EXPECT_TRUE(r.err.contains(QStringLiteral("GetOwnedGames for 76561197960287930: HTTP 200"))) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(key)) << "the key in the log"; // logged with every category on
    GameList list;
    LoadBinaryCatalog(list, catalog);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GameAt(1).text(OriginalTitle), QStringLiteral("Portal 2"));
    // A playtime_forever of 90 in the response appears as "1 h 30 min", so the value is read as
    // minutes.
    EXPECT_EQ(list.GameAt(1).text(Comments), QStringLiteral("Steam play time: 1 h 30 min"));
    // A second identical run imports nothing and reports both games as already there and skipped.
    EXPECT_EQ(cli(args, 60000, env).out, QStringLiteral("Imported 0 games into %1 (2 games before); 2 already there, skipped\n").arg(catalog));
}
