#include "catalog/appinfo.h"
#include "catalog/fields.h"
#include "catalog/gamelist.h"
#include "catalog/localeutil.h"
#include "scripting/downloader.h"
#include "scripting/scriptinfo.h"
#include "scripting/scriptforms.h"
#include "scripting/scriptrunner.h"
#include "scripttest.h"
#include "testserver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vgc;
using namespace vgc::test;

namespace {

const QByteArray kHeader = "(*\r\n[Infos]\r\nTitle=Test\r\nLicense=Be|nice\r\n\r\n[Options]\r\nMode=2|0|0=a|2=b\r\n*)\r\n";

class Run : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    FakeUi ui;
    Downloader downloader;
    ScriptRunner runner{ui, downloader};
    GameList catalog;
    std::unique_ptr<ScriptList> list;

    QString scripts() const { return dir.path() + QStringLiteral("/Scripts"); }
    QString catalogFile() const { return dir.path() + QStringLiteral("/mygames.qvr"); }

    void SetUp() override
    {
        QDir(dir.path()).mkdir(QStringLiteral("Scripts"));
        downloader.setObserver(&ui);
        runner.setScriptsFolder(scripts());
    }
    Game &addGame(int number, const QString &title)
    {
        Game &g = catalog.AddNew();
        g.InitFields();
        g.setNumber(number);
        g.SetFieldValue(OriginalTitle, title);
        return g;
    }
    static void write(const QString &path, const QByteArray &text)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    ScriptInfo &script(const QByteArray &code, const QString &name = QStringLiteral("t.ifs"))
    {
        write(scripts() + u'/' + name, kHeader + code);
        list = std::make_unique<ScriptList>(scripts(), dir.path() + QStringLiteral("/scripts.ini"));
        return *list->FindByFileName(name);
    }
    RunResult run(ScriptInfo &s, RunOptions options = RunOptions())
    {
        QFile f(s.FullPath());
        f.open(QIODevice::ReadOnly);
        std::vector<Game *> games;
        for (const GamePtr &g : catalog)
            games.push_back(g.get());
        return runner.Run(s, f.readAll(), games, catalogFile(), options);
    }
};

TEST_F(Run, FieldsExclusionsAndClearing)
{
    Game &g = addGame(1, QStringLiteral("Portal"));
    g.SetFieldValue(Description, QStringLiteral("old"));
    g.SetFieldValue(Developer, QStringLiteral("Dev"));
    ScriptInfo &s = script("begin\r\n"
                           "  SetField(fieldDescription, 'new');\r\n"
                           "  SetField(fieldFormattedTitle, 'x');\r\n"
                           "  SetField(fieldPublisher, 'Pub');\r\n"
                           "  SetField(fieldDeveloper, '');\r\n"
                           "  SetField(99, 'x');\r\n"
                           "  if CanSetField(fieldDescription) then ShowMessage('can') else ShowMessage('cannot');\r\n"
                           "  if CanSetField(99) then ShowMessage('99 ok');\r\n"
                           "  ShowMessage(GetField(fieldDescription) + '|' + GetField(fieldPublisher) + '|' + GetField(99) + '|' + GetField(fieldFormattedTitle));\r\n"
                           "end.\r\n");
    s.Fields.SetExcludedText(QStringLiteral("Description"));
    RunResult r = run(s);
    ASSERT_TRUE(r.ok()) << r.errorMessage().toStdString();
    EXPECT_EQ(ui.messages, (QStringList{QStringLiteral("cannot"), QStringLiteral("99 ok"), QStringLiteral("old|Pub||Portal")}));
    EXPECT_EQ(g.GetFieldValue(Description, false), QStringLiteral("old"));
    EXPECT_EQ(g.GetFieldValue(Publisher, false), QStringLiteral("Pub"));
    EXPECT_EQ(g.GetFieldValue(Developer, false), QStringLiteral("Dev")); // an empty value clears only when allowed
    ASSERT_EQ(r.Games.size(), 1);
    ASSERT_EQ(r.Games[0].Changes.size(), 1);
    EXPECT_EQ(r.Games[0].Changes[0].Field, Publisher);

    RunOptions clear;
    clear.AllowClear = true;
    r = run(s, clear);
    EXPECT_TRUE(g.GetFieldValue(Developer, false).isEmpty());
}

TEST_F(Run, OptionsStaticsVersionAndLicence)
{
    addGame(1, QStringLiteral("A"));
    addGame(2, QStringLiteral("B"));
    ScriptInfo &s = script("begin\r\n"
                           "  ShowMessage(IntToStr(GetOption('Mode')) + ' ' + IntToStr(GetOption('mode')) + ' ' + IntToStr(GetOption('none')));\r\n"
                           "  SetStatic('count', IntToStr(StrToIntDef(GetStatic('count'), 0) + 1));\r\n"
                           "  if CheckVersion(0, 1, 0) and CheckVersion(0, 0, 9) and not CheckVersion(0, 1, 1) and not CheckVersion(1, 0, 0) then\r\n"
                           "    ShowMessage('version ok');\r\n"
                           "  if AcceptLicense(2) then ShowMessage('agreed');\r\n"
                           "end.\r\n");
    ASSERT_EQ(Version(), QStringLiteral("0.1.0"));
    s.Options[0].CurrentValue = 2;
    ASSERT_TRUE(run(s).ok());
    EXPECT_EQ(ui.messages.count(QStringLiteral("2 -1 -1")), 2);
    EXPECT_EQ(ui.messages.count(QStringLiteral("version ok")), 2);
    EXPECT_EQ(ui.messages.count(QStringLiteral("agreed")), 2);
    EXPECT_EQ(ui.licenseQuestions, 1);
    EXPECT_EQ(s.StaticValue(QStringLiteral("count")), QStringLiteral("2"));
    ASSERT_TRUE(list->Flush());

    // Statics, the option and the licence come back from the cache.
    list = std::make_unique<ScriptList>(scripts(), dir.path() + QStringLiteral("/scripts.ini"));
    ScriptInfo *reloaded = list->FindByFileName(QStringLiteral("t.ifs"));
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(reloaded->LicenseAccepted, 2);
    EXPECT_EQ(reloaded->StaticValue(QStringLiteral("count")), QStringLiteral("2"));
}

TEST_F(Run, LicenceRefusedIsAskedAgain)
{
    addGame(1, QStringLiteral("A"));
    addGame(2, QStringLiteral("B"));
    ScriptInfo &s = script("begin if not AcceptLicense(1) then ShowMessage('refused'); end.\r\n");
    ui.agree = false;
    ASSERT_TRUE(run(s).ok());
    EXPECT_EQ(ui.licenseQuestions, 2);
    EXPECT_EQ(ui.messages.count(QStringLiteral("refused")), 2);
    EXPECT_EQ(s.LicenseAccepted, 0);
}

TEST_F(Run, ErrorEndsTheRunWithAnEmptyText)
{
    addGame(1, QStringLiteral("A"));
    addGame(2, QStringLiteral("B"));
    ScriptInfo &s = script("begin\r\n  SetField(fieldPublisher, 'P');\r\n  Error;\r\nend.\r\n");
    const RunResult r = run(s);
    EXPECT_TRUE(r.ScriptError);
    EXPECT_EQ(r.Processed, 1);
    EXPECT_TRUE(r.Games.isEmpty());
    EXPECT_EQ(r.errorMessage(), QStringLiteral("Script error in \"MAIN\":  at line 11"));
    EXPECT_TRUE(catalog.GameAt(0).GetFieldValue(Publisher, false).isEmpty());
}

TEST_F(Run, CompileErrorProcessesNoGame)
{
    addGame(1, QStringLiteral("A"));
    ScriptInfo &s = script("begin\r\n  x := ;\r\nend.\r\n");
    const RunResult r = run(s);
    EXPECT_TRUE(r.ScriptError);
    EXPECT_FALSE(r.ReachedLoop);
    EXPECT_EQ(r.Processed, 0);
    EXPECT_EQ(r.ErrorModule, QStringLiteral("MAIN"));
    EXPECT_EQ(r.ErrorLine, 10);
}

TEST_F(Run, ErrorReportsKeepTheMessageAsItIsAndNameTheColumnOfACompileError)
{
    addGame(1, QStringLiteral("A"));
    ScriptInfo &bad = script("begin\r\n  raise Exception.Create('half%20life%3A%202 %1');\r\nend.\r\n");
    RunResult r = run(bad);
    EXPECT_EQ(r.ErrorColumn, 0); // a run-time error points at its statement
    EXPECT_EQ(r.errorMessage(), QStringLiteral("Script error in \"MAIN\": half%20life%3A%202 %1 at line 10"));

    ScriptInfo &typo = script("begin\r\n  SetField(fieldPublisher, Nme);\r\nend.\r\n", QStringLiteral("u.ifs"));
    r = run(typo);
    EXPECT_EQ(r.ErrorLine, 10);
    EXPECT_EQ(r.ErrorColumn, 28);
    EXPECT_EQ(r.errorMessage(), QStringLiteral("Script error in \"MAIN\": Unknown identifier 'Nme' at line 10, column 28"));
}

TEST_F(Run, FormWithoutWindowsEndsWithAnError)
{
    // The command line has no windows: the script compiles, and creating the form says why it fails.
    addGame(1, QStringLiteral("A"));
    ScriptInfo &s = script("var F: TForm;\r\nbegin\r\n  F := TForm.Create(nil);\r\n  F.ShowModal;\r\nend.\r\n");
    const RunResult r = run(s);
    EXPECT_TRUE(r.ScriptError);
    EXPECT_TRUE(r.ReachedLoop);
    EXPECT_EQ(r.ErrorText, QString::fromLatin1(kFormsUnavailable));
    EXPECT_EQ(r.ErrorLine, 11);
}

TEST_F(Run, RunTimeErrorInAUnitNamesTheUnit)
{
    addGame(1, QStringLiteral("A"));
    write(scripts() + QStringLiteral("/Helper.pas"), "unit Helper;\r\n\r\ninterface\r\n\r\nprocedure Boom;\r\n\r\nimplementation\r\n\r\n"
                                                     "procedure Boom;\r\nvar\r\n  a: Integer;\r\nbegin\r\n  a := 0;\r\n  a := 10 div a;\r\nend;\r\n\r\nend.\r\n");
    ScriptInfo &s = script("uses Helper;\r\nbegin\r\n  Boom;\r\nend.\r\n");
    const RunResult r = run(s);
    ASSERT_TRUE(r.ScriptError);
    EXPECT_EQ(r.ErrorModule, QStringLiteral("HELPER"));
    EXPECT_EQ(r.ErrorLine, 14);
    EXPECT_EQ(r.Processed, 1);
}

// Included texts come from the scripts folder, relative to the text that names them, and never
// from outside it; an error in one names that file.
TEST_F(Run, IncludesStayInTheScriptsFolder)
{
    Game &g = addGame(1, QStringLiteral("A"));
    QDir(scripts()).mkdir(QStringLiteral("inc"));
    write(scripts() + QStringLiteral("/inc/first.inc"), "{$I second.inc}\r\nprocedure SetIt;\r\nbegin\r\n  SetField(fieldPublisher, Name2);\r\nend;\r\n");
    write(scripts() + QStringLiteral("/inc/second.inc"), "function Name2: string;\r\nbegin\r\n  Result := 'Included';\r\nend;\r\n");
    write(dir.path() + QStringLiteral("/outside.inc"), "procedure Outside;\r\nbegin\r\nend;\r\n");
    RunResult r = run(script("{$I inc/first.inc}\r\nbegin\r\n  SetIt;\r\nend.\r\n"));
    ASSERT_TRUE(r.ok()) << r.errorMessage().toStdString();
    EXPECT_EQ(g.GetFieldValue(Publisher, false), QStringLiteral("Included"));

    r = run(script("{$I ../outside.inc}\r\nbegin\r\n  Outside;\r\nend.\r\n", QStringLiteral("u.ifs")));
    EXPECT_TRUE(r.ScriptError);
    EXPECT_FALSE(r.ReachedLoop);

    write(scripts() + QStringLiteral("/inc/boom.inc"), "procedure Boom;\r\nvar a: Integer;\r\nbegin\r\n  a := 0;\r\n  a := 10 div a;\r\nend;\r\n");
    r = run(script("{$I inc/boom.inc}\r\nbegin\r\n  Boom;\r\nend.\r\n", QStringLiteral("v.ifs")));
    ASSERT_TRUE(r.ScriptError);
    EXPECT_TRUE(r.ErrorModule.endsWith(QStringLiteral("boom.inc"))) << r.ErrorModule.toStdString();
    EXPECT_EQ(r.ErrorLine, 5);
}

TEST_F(Run, BatchQuestionCanStopTheRun)
{
    for (int i = 1; i <= 3; ++i)
        addGame(i, QStringLiteral("G%1").arg(i));
    ScriptInfo &s = script("var t: string;\r\nbegin\r\n  PickListClear;\r\n  if not PickListExec('w', t) then Exit;\r\n"
                           "  SetField(fieldPublisher, 'P');\r\nend.\r\n");
    ui.abortBatch = false;
    RunResult r = run(s);
    EXPECT_EQ(ui.batchQuestions, 2); // not after the last game: no more games are left
    EXPECT_EQ(r.Processed, 3);

    ui.batchQuestions = 0;
    ui.abortBatch = true;
    r = run(s);
    EXPECT_EQ(ui.batchQuestions, 1);
    EXPECT_EQ(r.Processed, 1);
    EXPECT_TRUE(r.Stopped);
    EXPECT_FALSE(r.ScriptError);
}

TEST_F(Run, PickListAndTree)
{
    addGame(1, QStringLiteral("A"));
    ScriptInfo &s = script("var t: string;\r\nbegin\r\n"
                           "  PickListClear; PickListAdd('only');\r\n"
                           "  if PickListExec('w', t) then ShowMessage('list ' + t);\r\n"
                           "  PickListAdd('second');\r\n"
                           "  if PickListExec('w', t) then ShowMessage('list ' + t);\r\n"
                           "  PickTreeClear;\r\n"
                           "  if not PickTreeExec(t) then ShowMessage('empty tree');\r\n"
                           "  PickTreeAdd('loose', 'addr0');\r\n"
                           "  PickTreeAdd('Heading', '');\r\n"
                           "  PickTreeAdd('zeta', 'addr2');\r\n"
                           "  PickTreeAdd('alpha', 'addr1');\r\n"
                           "  PickTreeSort;\r\n"
                           "  if PickTreeExec(t) then ShowMessage('tree ' + t);\r\n"
                           "end.\r\n");
    ui.pickIndex = 1;
    ASSERT_TRUE(run(s).ok());
    EXPECT_EQ(ui.messages, (QStringList{QStringLiteral("list only"), QStringLiteral("list second"), QStringLiteral("empty tree"),
                                        QStringLiteral("tree addr2")})); // sorted: Heading (alpha, zeta), then loose
    EXPECT_EQ(ui.warnings, QStringList{QStringLiteral("No game found")});
}

TEST_F(Run, ThreeGamesWithSaveAllAskOnce)
{
    for (int i = 1; i <= 3; ++i)
        addGame(i, QStringLiteral("G%1").arg(i));
    ScriptInfo &s = script("begin SetField(fieldPublisher, 'P' + GetField(fieldNumber)); end.\r\n");
    RunOptions show;
    show.ShowResults = true;
    ui.answers = {ResultsAnswer::SaveAll};
    const RunResult r = run(s, show);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(ui.reviews, 1);
    EXPECT_EQ(ui.reviewCaptions[0], QStringLiteral("Results for script \"Test\" for game 1 \"G1\""));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(catalog.GameAt(i).GetFieldValue(Publisher, false), QStringLiteral("P%1").arg(i + 1));
}

TEST_F(Run, SkipAndAbortAnswers)
{
    for (int i = 1; i <= 3; ++i)
        addGame(i, QStringLiteral("G%1").arg(i));
    ScriptInfo &s = script("begin SetField(fieldPublisher, 'P'); end.\r\n");
    RunOptions show;
    show.ShowResults = true;
    ui.answers = {ResultsAnswer::Skip, ResultsAnswer::Save, ResultsAnswer::Abort};
    const RunResult r = run(s, show);
    EXPECT_TRUE(r.Aborted);
    EXPECT_EQ(r.Games.size(), 1);
    EXPECT_TRUE(catalog.GameAt(0).GetFieldValue(Publisher, false).isEmpty());
    EXPECT_EQ(catalog.GameAt(1).GetFieldValue(Publisher, false), QStringLiteral("P"));
    EXPECT_TRUE(catalog.GameAt(2).GetFieldValue(Publisher, false).isEmpty());
}

TEST_F(Run, StopDuringTheSecondGame)
{
    for (int i = 1; i <= 3; ++i)
        addGame(i, QStringLiteral("G%1").arg(i));
    // Stop while the second game sleeps: the sleep ends and no error is reported.
    ui.onGame = [&](int index) {
        if (index == 1)
            QTimer::singleShot(50, [&] { runner.Stop(); });
    };
    ScriptInfo &quick = script("begin\r\n  SetField(fieldPublisher, 'P');\r\n  if GetField(fieldNumber) = '2' then Sleep(5000);\r\nend.\r\n",
                               QStringLiteral("q.ifs"));
    const RunResult r = run(quick);
    EXPECT_TRUE(r.Stopped);
    EXPECT_FALSE(r.ScriptError);
    EXPECT_EQ(r.Processed, 2);
    EXPECT_EQ(catalog.GameAt(0).GetFieldValue(Publisher, false), QStringLiteral("P"));
    EXPECT_TRUE(catalog.GameAt(1).GetFieldValue(Publisher, false).isEmpty());
    EXPECT_TRUE(catalog.GameAt(2).GetFieldValue(Publisher, false).isEmpty());
    EXPECT_EQ(runner.State(), RunState::Idle);
}

TEST_F(Run, ListDirectoryAndFilesInADryRun)
{
    addGame(1, QStringLiteral("A"));
    const QString files = dir.path() + QStringLiteral("/files");
    QDir().mkpath(files + QStringLiteral("/sub.txt"));
    write(files + QStringLiteral("/a.txt"), "12345");
    write(files + QStringLiteral("/b.dat"), "x");
    {
        QFile f(files + QStringLiteral("/a.txt"));
        f.open(QIODevice::ReadWrite);
        f.setFileTime(QDateTime(QDate(2024, 2, 3), QTime(4, 5, 6)), QFileDevice::FileModificationTime);
    }
    const QString subTime = QFileInfo(files + QStringLiteral("/sub.txt")).lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    ScriptInfo &s = script(QByteArray("begin\r\n  ShowMessage(ListDirectory('") + files.toUtf8() + "', '*.txt'));\r\n"
                           "  ShowMessage(ListDirectory(dirScripts, '*.ifs'));\r\n"
                           "  if not DeleteFile('" + files.toUtf8() + "/a.txt') then ShowMessage('kept');\r\n"
                           "end.\r\n");
    RunOptions dry;
    dry.DryRun = true;
    ASSERT_TRUE(run(s, dry).ok());
    ASSERT_EQ(ui.messages.size(), 3);
    EXPECT_EQ(ui.messages[0], QStringLiteral("a.txt\t5\t2024-02-03 04:05:06\t\r\nsub.txt\t0\t%1\tD\r\n").arg(subTime));
    EXPECT_TRUE(ui.messages[1].startsWith(QLatin1String("t.ifs\t")));
    EXPECT_TRUE(ui.messages[1].endsWith(QLatin1String("\r\n")));
    EXPECT_EQ(ui.messages[2], QStringLiteral("kept"));
    EXPECT_TRUE(QFile::exists(files + QStringLiteral("/a.txt")));
}

TEST_F(Run, PicturesFromTheServer)
{
    TestServer server;
    const QByteArray png = QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
    server.route("/cover.PNG", [&](const HttpRequest &) { return HttpResponse::text(png, "image/png"); });
    server.route("/broken.jpg", [](const HttpRequest &) { return HttpResponse::text("<html>not found</html>"); });
    Game &g = addGame(7, QStringLiteral("A"));
    ScriptInfo &s = script(QByteArray("begin\r\n  GetPicture('") + server.url(QStringLiteral("/broken.jpg")).toUtf8() + "');\r\n  GetPicture('"
                           + server.url(QStringLiteral("/cover.PNG")).toUtf8() + "');\r\nend.\r\n");
    s.Fields.Picture = false;
    ASSERT_TRUE(run(s).ok());
    EXPECT_TRUE(server.requests().isEmpty());

    s.Fields.Picture = true;
    RunOptions toFile;
    toFile.Pictures.Method = 2;
    toFile.Pictures.Naming = 0;
    toFile.Pictures.CatalogPrefix = true;
    ASSERT_TRUE(run(s, toFile).ok());
    EXPECT_EQ(ui.errors.size(), 1); // the HTML page is no picture
    EXPECT_EQ(g.pictureName(), QStringLiteral("mygames_cover.png"));
    QFile f(dir.path() + QStringLiteral("/mygames_cover.png"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), png);

    ASSERT_TRUE(run(s).ok()); // stored inside the catalog; the file copied before goes
    EXPECT_EQ(g.pictureName(), QStringLiteral(".png"));
    EXPECT_EQ(g.pictureData(), png);
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/mygames_cover.png")));
}

} // namespace

namespace {

TEST_F(Run, DatesInTheUserFormat)
{
    addGame(1, QStringLiteral("A"));
    ScriptInfo &s = script("var d: TDateTime;\r\nbegin\r\n  d := EncodeDate(2024, 2, 3) + EncodeTime(4, 5, 6, 0);\r\n"
                           "  ShowMessage(DateToStr(d));\r\n  ShowMessage(DateTimeToStr(d));\r\n"
                           "  if StrToDateTime(DateTimeToStr(d)) = d then ShowMessage('round trip');\r\nend.\r\n");
    ASSERT_TRUE(run(s).ok());
    const QString date = FormatUserDate(DaysFromDate(QDate(2024, 2, 3)));
    EXPECT_EQ(ui.messages, (QStringList{date, date + QStringLiteral(" 04:05:06"), QStringLiteral("round trip")}));
}

} // namespace
