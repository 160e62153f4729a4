// Screenshots of the scripting window, the results review, the debugger and the game selection
// tree for docs/screenshots. Skipped unless VGC_SCREENSHOTS names the output folder; run it under
// xvfb-run with QT_QPA_PLATFORM=xcb so that real fonts draw:
//   VGC_SCREENSHOTS=docs/screenshots QT_QPA_PLATFORM=xcb xvfb-run -a build/bin/gui_scripting_screenshots_test
#include "guitest.h"
#include "screenshots.h"

#include "catalog/appinfo.h"
#include "catalog/fields.h"
#include "catalog/gamelist.h"
#include "gui/common/translation.h"
#include "gui/dialogs/messagewin.h"
#include "gui/scripting/scripteditor.h"
#include "gui/scripting/scriptresultswin.h"
#include "gui/scripting/scriptwin.h"
#include "scripting/testserver.h"
#include "settings/settings.h"
#include "settings/translator.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

using namespace vgc;

namespace {

// Runs pending events twenty times, so layout, painting and zero timers are done before a window
// is grabbed.
void settle()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

// ASSERT_TRUE in a void helper returns only from this helper, so a failed open does not stop the
// calling test.
void write(const QString &path, const QByteArray &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// A program folder of its own in `dir` with default preferences, every question answered with the
// second button, and the shipped script `shipped` in its scripts folder, which it returns.
QString freshProgram(const QTemporaryDir &dir, const QString &out, const QString &shipped)
{
    QDir().mkpath(out);
    QIcon::setThemeName(QStringLiteral("breeze"));
    QIcon::setFallbackThemeName(QStringLiteral("breeze"));
    // The settings and field names are reset after the program folder moves to the temporary dir,
    // so each screenshot starts from defaults there.
    SetProgramFolder(dir.path() + u'/');
    settings().Reset();
    ResetFieldNames();
    // While this hook is set, no message box waits for a user; each test clears it with an empty
    // hook at its end.
    MessageWin::setAnswerHook([](MessageWin &) { return 1; });
    const QString scripts = dir.path() + QStringLiteral("/Scripts");
    QDir().mkpath(scripts);
    QFile::copy(QStringLiteral(VGC_SOURCE_DIR "/data/Scripts/") + shipped, scripts + u'/' + shipped);
    return scripts;
}

TEST(Screenshots, ScriptingWindows)
{
    // An empty variable skips the test, so normal test runs write no pictures.
    const QString out = qEnvironmentVariable("VGC_SCREENSHOTS");
    if (out.isEmpty())
        GTEST_SKIP() << "VGC_SCREENSHOTS is not set";
    const QTemporaryDir dir;
    const QString scripts = freshProgram(dir, out, QStringLiteral("wikipedia.ifs"));
    // One header template for the generated scripts. %T, %D, %L and %G are replaced per script
    // with title, description, language and the GetInfo value. '|' separates the parts of a value:
    // the lines of Comments and License, and the value=label choices of each option.
    const QByteArray head = "(*\r\n[Infos]\r\nAuthors=Ann Example\r\nTitle=%T\r\nDescription=%D\r\nSite=games.example.org\r\n"
                            "Language=%L\r\nVersion=1.2\r\nComments=Fetches the cover and the publisher.|Needs a title.\r\n"
                            "License=Free to share|and change.\r\nGetInfo=%G\r\n\r\n[Options]\r\ncover=1|1|0=no picture|1=front cover\r\n"
                            "search=0|0|0=exact title|1=all words\r\n*)\r\n";
    // Writes one script from a copy of `head` with its four placeholders filled.
    // QByteArray::replace changes the copy in place and returns it, so the calls chain.
    const auto script = [&](const char *file, const char *title, const char *description, const char *lang, const char *getInfo,
                            const QByteArray &code) {
        QByteArray h = head;
        h.replace("%T", title).replace("%D", description).replace("%L", lang).replace("%G", getInfo);
        write(scripts + u'/' + QLatin1String(file), h + code);
    };
    // One body shared by all generated scripts. It reads the original title into title, stores its
    // length in count, then sets description, publisher and year.
    const QByteArray code = "program Describe;\nvar\n  title: string;\n  count: Integer;\nbegin\n  title := GetField(fieldOriginalTitle);\n"
                            "  count := Length(title);\n  SetField(fieldDescription, 'A game called ' + title);\n"
                            "  SetField(fieldPublisher, 'Example Games');\n  SetField(fieldYear, '2004');\nend.\n";
    // Three information scripts in different languages fill the list and the language menu.
    // tidy.ifs has GetInfo=0, so it is a scripting-only tool.
    script("describe.ifs", "Game Archive (EN)", "Descriptions and publishers from the archive", "English", "1", code);
    script("jeux.ifs", "Jeux Video (FR)", "Fiches de jeux en francais", "French", "1", code);
    script("spiele.ifs", "Spieledatenbank (DE)", "Spieldaten aus der Datenbank", "German", "1", code);
    script("tidy.ifs", "Tidy titles", "Cleans the titles of the selected games", "English", "0", code);
    // A file without the (* header block, which the list shows greyed as an old-format script.
    write(scripts + QStringLiteral("/old.ifs"), "program Old;\nbegin\nend.\n");

    // Three selected games with the same publisher. Count() already includes the game just added,
    // so the numbers run 1, 2, 3.
    GameList catalog;
    for (const char *t : {"Half-Life", "Portal", "Myst"}) {
        Game &g = catalog.AddNew();
        g.InitFields();
        g.setNumber(catalog.Count());
        g.SetFieldValue(OriginalTitle, QString::fromLatin1(t));
        g.SetFieldValue(Publisher, QStringLiteral("Sierra"));
        g.setSelected(true);
    }

    // No catalog path is given; the scripts folder and the ini file both lie in the temporary dir.
    ScriptWin win(&catalog, QString(), ScriptWindowMode::Scripting, nullptr, scripts, dir.path() + QStringLiteral("/scripts.ini"));
    win.resize(1000, 640);
    // The list style with a second column, which holds each script's first description line.
    win.SetListStyle(true);
    win.show();
    ASSERT_TRUE(win.SelectScript(QStringLiteral("describe.ifs")));
    settle();
    // grab() renders the window into a pixmap, and save picks the PNG format from the file suffix.
    win.grab().save(out + QStringLiteral("/scripting-list.png"));

    // The results review of the first game.
    win.findChild<QWidget *>(QStringLiteral("CBShowResults"))->setProperty("checked", true);
    // The run opens the review modally and waits inside it. A timer started before trigger() is
    // therefore the only code that gets to act on that window.
    bool shotResults = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        if (auto *r = qobject_cast<ScriptResultsWin *>(QApplication::activeModalWidget())) {
            r->resize(720, 600);
            settle();
            // The timer also fires for the reviews of the later games. The flag keeps the picture
            // of the first one.
            if (!shotResults)
                r->grab().save(out + QStringLiteral("/scripting-results.png"));
            shotResults = true;
            // Rejecting each review lets the run go on, so trigger() below can return.
            r->reject();
        }
    });
    poll.start(20);
    win.action(QStringLiteral("ActionDebugRun"))->trigger();
    poll.stop();

    // Paused at a breakpoint with a watch.
    win.ShowPage(1);
    // Editor lines count from 0 and the header is not shown, so 7 is the
    // SetField(fieldDescription, ...) line of `code`. By then both watched variables hold values.
    win.editor()->ToggleBreakpoint(7);
    win.AddWatch(QStringLiteral("title"));
    win.AddWatch(QStringLiteral("count"));
    // paused is emitted while the debugger waits. The grab is deferred with a zero timer so it
    // runs from the event loop once the pause is set up, and Stop then ends the run started below.
    QObject::connect(&win, &ScriptWin::paused, &win, [&] {
        QTimer::singleShot(0, &win, [&] {
            settle();
            win.grab().save(out + QStringLiteral("/scripting-debugger.png"));
            win.action(QStringLiteral("ActionDebugStop"))->trigger();
        });
    });
    // With the review off, the run goes straight to the breakpoint with no results window on the
    // way.
    win.findChild<QWidget *>(QStringLiteral("CBShowResults"))->setProperty("checked", false);
    // Returns only after ActionDebugStop has ended the paused run.
    win.action(QStringLiteral("ActionDebugRun"))->trigger();

    // The game selection tree as a search script fills it.
    PickTree tree;
    tree.Add(QStringLiteral("Exact matches"), QString());
    tree.Add(QStringLiteral("Portal (2007), Windows"), QStringLiteral("http://example.org/1"));
    tree.Add(QStringLiteral("Portal 2 (2011), Windows"), QStringLiteral("http://example.org/2"));
    tree.Add(QStringLiteral("Other titles"), QString());
    tree.Add(QStringLiteral("Portal Stories: Mel (2015)"), QStringLiteral("http://example.org/3"));
    tree.Add(QStringLiteral("Portal Knights (2016)"), QStringLiteral("http://example.org/4"));
    tree.SetMoreLink(QStringLiteral("http://example.org/more"));
    PickTreeWin *pick = win.pickTreeWin();
    // Execute runs modally, so the selection, the grab and the reject are queued ahead of it on a
    // single-shot timer owned by the picker.
    QTimer::singleShot(50, pick, [&] {
        pick->tree()->setCurrentItem(pick->tree()->topLevelItem(0)->child(0));
        settle();
        pick->grab().save(out + QStringLiteral("/scripting-picktree.png"));
        pick->reject();
    });
    QString address;
    // `address` would receive the chosen entry's address. It stays unused here because the picker
    // is rejected.
    pick->Execute(tree, address);
    win.reject();

    // The scripts page in German, for a look at texts that do not fit.
    OrvaneTranslator translator;
    SetTranslator(&translator);
    const QByteArray german = ShippedLanguage(QStringLiteral("German"));
    translator.SetText(german);
    ApplyLanguageNames(german);
    {
        // This window lives in its own scope, so it is destroyed before the translator and the
        // field names are reset below.
        ScriptWin de(&catalog, QString(), ScriptWindowMode::Scripting, nullptr, scripts, dir.path() + QStringLiteral("/scripts.ini"));
        de.resize(1000, 640);
        de.SetListStyle(true);
        de.show();
        de.ShowPage(0);
        ASSERT_TRUE(de.SelectScript(QStringLiteral("spiele.ifs")));
        settle();
        de.grab().save(out + QStringLiteral("/scripting-german.png"));
        de.reject();
    }
    // Restores the untranslated state for later tests in the same process: no translator, default
    // field names and no answer hook.
    SetTranslator(nullptr);
    ResetFieldNames();
    MessageWin::setAnswerHook({});
}

// The review after the shipped Steam script read a game, its answers served locally.
TEST(Screenshots, SteamScriptResults)
{
    // An empty variable skips the test, as in ScriptingWindows.
    const QString out = qEnvironmentVariable("VGC_SCREENSHOTS");
    if (out.isEmpty())
        GTEST_SKIP() << "VGC_SCREENSHOTS is not set";
    const QTemporaryDir dir;
    freshProgram(dir, out, QStringLiteral("steam.ifs"));

    // A local HTTP server. Its base URL is written under the script's section as Static.Server,
    // and SERVER in the fixture answers is replaced by the same base, so links inside the answers
    // also lead back to this server.
    test::TestServer server;
    const QByteArray base = server.url(QString()).toUtf8();
    write(dir.path() + QStringLiteral("/scripts.ini"), "[steam.ifs]\nStatic.Server=" + base + "\n");
    // Reads a stored answer from the test data and puts the server's base wherever the file says
    // SERVER.
    const auto fixture = [base](const char *name) {
        QFile f(QStringLiteral(VGC_SOURCE_DIR "/tests/data/scripting/steam/") + QLatin1String(name));
        f.open(QIODevice::ReadOnly);
        return f.readAll().replace("SERVER", base);
    };
    server.route("/api/storesearch/", [&](const test::HttpRequest &) { return test::HttpResponse::text(fixture("search.json"), "application/json"); });
    server.route("/api/appdetails", [&](const test::HttpRequest &) { return test::HttpResponse::text(fixture("app-full.json"), "application/json"); });
    // A tall cover, as the library capsule is.
    QImage cover(300, 450, QImage::Format_RGB32);
    {
        // The painter lives in its own scope, so it has finished with the image before the image
        // is encoded.
        QPainter p(&cover);
        QLinearGradient g(0, 0, 0, 450);
        g.setColorAt(0, QColor(30, 40, 60));
        g.setColorAt(1, QColor(230, 120, 40));
        p.fillRect(cover.rect(), g);
        p.setPen(Qt::white);
        p.setFont(QFont(QStringLiteral("DejaVu Sans"), 28, QFont::Bold));
        p.drawText(cover.rect(), Qt::AlignCenter, QStringLiteral("PORTAL"));
    }
    // The cover is encoded as JPEG into memory and served at the asset path the script requests.
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    cover.save(&buffer, "JPEG");
    server.route("/store_item_assets/steam/apps/400/library_600x900.jpg",
                 [&](const test::HttpRequest &) { return test::HttpResponse::text(jpeg, "image/jpeg"); });

    GameList catalog;
    Game &g = catalog.AddNew();
    g.InitFields();
    g.setNumber(1);
    g.SetFieldValue(OriginalTitle, QStringLiteral("Portal"));
    g.SetFieldValue(Platform, QStringLiteral("PC"));
    g.setSelected(true);

    ScriptWin win(&catalog, QString(), ScriptWindowMode::GetInfo, nullptr, scripts, dir.path() + QStringLiteral("/scripts.ini"));
    win.resize(1000, 640);
    win.show();
    ASSERT_TRUE(win.SelectScript(QStringLiteral("steam.ifs")));
    win.findChild<QWidget *>(QStringLiteral("CBShowResults"))->setProperty("checked", true);
    bool shot = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        // The script may first ask the user to pick a search hit. Accepting the first top-level
        // entry lets the run reach the review.
        if (auto *pick = qobject_cast<PickTreeWin *>(modal)) {
            pick->tree()->setCurrentItem(pick->tree()->topLevelItem(0));
            pick->accept();
        } else if (auto *r = qobject_cast<ScriptResultsWin *>(modal)) {
            r->resize(760, 640);
            settle();
            if (!shot)
                r->grab().save(out + QStringLiteral("/scripting-results-steam.png"));
            shot = true;
            r->reject();
        }
    });
    poll.start(20);
    win.action(QStringLiteral("ActionDebugRun"))->trigger();
    poll.stop();
    // Confirms that a review window opened during the run.
    EXPECT_TRUE(shot);
    win.reject();
    // Clears the hook that freshProgram set.
    MessageWin::setAnswerHook({});
}

} // namespace
