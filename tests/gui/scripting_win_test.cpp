/*
 * Drives the scripting window through whole runs on a catalog of three games: choosing scripts
 * from the Scripts folder of a temporary program folder, running them with or without the results
 * review, stopping, debugging with breakpoints and watches, editing script properties and saving.
 * Modal windows that a run opens are handled by ModalDriver from a timer. Message boxes go through
 * MessageWin's answer hook, which records each text in `asked` and takes replies from `answers`.
 * Network scripts talk to a local TestServer. ScriptRunMainTest runs scripts from the main window
 * to check undo, the modified state and the picture panel.
 */
#include "guitest.h"

#include "catalog/appinfo.h"
#include "catalog/fields.h"
#include "catalog/gamelist.h"
#include "game_testutil.h"
#include "gui/common/filemanager.h"
#include "gui/dialogs/inputwin.h"
#include "gui/game/gamecontroller.h"
#include "gui/list/gamelistview.h"
#include "gui/main/mainwindow.h"
#include "gui/pictures/picturepanel.h"
#include "gui/dialogs/messagewin.h"
#include "gui/dialogs/progresswin.h"
#include "gui/scripting/scripteditor.h"
#include "gui/scripting/scriptpropertieswin.h"
#include "gui/scripting/scriptresultswin.h"
#include "gui/scripting/scriptwin.h"
#include "scripting/testserver.h"
#include "settings/settings.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QDockWidget>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTableWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>

using namespace vgc;
using namespace vgc::test;

namespace {

// Acts on the modal window that a run opens (results, pick lists, script forms), from a timer,
// since the run itself waits in that window's loop.
class ModalDriver
{
public:
    // `act` returns true when it handled the window.
    explicit ModalDriver(std::function<bool(QWidget *)> act) : m_act(std::move(act))
    {
        // A 5 ms interval keeps polling while the run blocks inside a nested event loop.
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            // m_busy stops `act` from being called again for a window it is still handling. `act`
            // may spin the event loop itself (clicks, accept), and the timer can fire inside that.
            if (QWidget *w = QApplication::activeModalWidget(); w && w != m_busy) {
                m_busy = w;
                // A declined window is offered again on the next tick. A handled one stays blocked
                // until a zero timer clears m_busy, so a window still reported as modal right
                // after its accept is not handled twice.
                if (!m_act(w))
                    m_busy = nullptr;
                else
                    QTimer::singleShot(0, &m_timer, [this] { m_busy = nullptr; });
            }
        });
        m_timer.start();
    }

private:
    std::function<bool(QWidget *)> m_act;
    // The driver owns the timer, so leaving the driver's scope stops the polling.
    QTimer m_timer;
    // Compared by address only and never dereferenced.
    QWidget *m_busy = nullptr;
};

// Builds a script header: `infos` become the [Infos] lines and `options` the [Options] lines,
// wrapped in (* and *) with CRLF ends. For example, header("Title=X") gives
// "(*\r\n[Infos]\r\nTitle=X\r\n\r\n[Options]\r\n\r\n*)\r\n".
QByteArray header(const QByteArray &infos, const QByteArray &options = QByteArray())
{
    return "(*\r\n[Infos]\r\n" + infos + "\r\n\r\n[Options]\r\n" + options + "\r\n*)\r\n";
}

// Fixture: a temporary program folder with a Scripts folder, default settings with the review off,
// and three selected games numbered 1 to 3 and titled A, B and C.
class ScriptWinTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    GameList catalog;
    // The text of every message box, in the order shown.
    QStringList asked;
    // Replies for the coming boxes, taken from the front; once the list is empty, every box gets
    // 1.
    QList<int> answers;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SetProgramFolder(dir.path() + u'/');
        settings().Reset();
        // Most tests run as a user who turned the review off.
        settings().Scripts.ShowResScripting = false;
        ResetFieldNames();
        QDir(dir.path()).mkdir(QStringLiteral("Scripts"));
        // The hook returns a button number without showing the box, so each test sees exactly
        // which questions a run asked.
        MessageWin::setAnswerHook([this](MessageWin &box) {
            asked << box.textLabel()->text();
            return answers.isEmpty() ? 1 : answers.takeFirst();
        });
        for (int i = 1; i <= 3; ++i) {
            Game &g = catalog.AddNew();
            g.InitFields();
            g.setNumber(i);
            // 'A' + i - 1 gives the titles A, B and C, which expected values such as "got A" rely
            // on.
            g.SetFieldValue(OriginalTitle, QString(QChar(u'A' + i - 1)));
            g.setSelected(true);
        }
    }
    // Clears the hook, whose lambda captures this fixture, before the fixture is destroyed.
    void TearDown() override { MessageWin::setAnswerHook({}); }

    QString scripts() const { return dir.path() + QStringLiteral("/Scripts"); }
    void write(const QString &name, const QByteArray &text) const
    {
        QFile f(scripts() + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Each call builds a new window reading the same scripts.ini, so choices kept by one window
    // are seen by the next.
    std::unique_ptr<ScriptWin> open(ScriptWindowMode mode = ScriptWindowMode::Scripting)
    {
        auto w = std::make_unique<ScriptWin>(&catalog, dir.path() + QStringLiteral("/games.qvr"), mode, nullptr, scripts(),
                                             dir.path() + QStringLiteral("/scripts.ini"));
        w->show();
        return w;
    }
    // The texts of the script list's top-level rows, in display order.
    static QStringList rows(const ScriptWin &w)
    {
        QStringList out;
        auto *list = child<QTreeWidget>(w, "lstScripts");
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(0);
        return out;
    }
    static void trigger(const ScriptWin &w, const char *name) { w.action(QLatin1String(name))->trigger(); }
    // The index counts from 0, so description(0) belongs to game A.
    QString description(int index) const { return catalog.GameAt(index).GetFieldValue(Description, false); }
    // The debug script on the editor page, run on the first game with a breakpoint on line 5.
    std::unique_ptr<ScriptWin> openDebugger();
};

// A fixed byte string used wherever picture data must come back unchanged; tests compare it byte
// for byte.
const QByteArray kJpeg = QByteArray("\xFF\xD8\xFF\xE1\x00\x18" "Exif\x00\x00", 12) + QByteArray(64, 'j');

// Sets each game's description to "got " followed by its original title, so game A ends with "got
// A".
const QByteArray kSetDescription = "begin\r\n  SetField(fieldDescription, 'got ' + GetField(fieldOriginalTitle));\r\nend.\r\n";

TEST_F(ScriptWinTest, SaveAllOnTheFirstGameAsksNoMore)
{
    write(QStringLiteral("d.ifs"), header("Title=Describe") + kSetDescription);
    auto w = open();
    ASSERT_TRUE(w->SelectScript(QStringLiteral("d.ifs")));
    child<QCheckBox>(*w, "CBShowResults")->setChecked(true);
    int reviews = 0;
    QStringList captions;
    // With AskRemember returning 2, Save all on the first game covers the remaining games, so the
    // review opens only once and no message box appears.
    w->resultsWin()->AskRemember = [] { return 2; };
    ModalDriver driver([&](QWidget *m) {
        auto *results = qobject_cast<ScriptResultsWin *>(m);
        if (!results)
            return false;
        ++reviews;
        captions << results->windowTitle();
        // The value row the script set is checked and carries old and new values.
        auto *values = results->values();
        // Value rows follow field numbers offset by one, so the Description field sits at row
        // Description - 1.
        const QTreeWidgetItem *row = values->topLevelItem(Description - 1);
        EXPECT_EQ(row->checkState(0), Qt::Checked);
        EXPECT_EQ(row->text(2), QStringLiteral("got A"));
        EXPECT_EQ(values->topLevelItem(Publisher - 1)->checkState(0), Qt::Unchecked);
        child<QPushButton>(*results, "btnSaveAll")->click();
        return true;
    });
    trigger(*w, "ActionDebugRun");
    EXPECT_EQ(reviews, 1);
    EXPECT_EQ(captions.value(0), QStringLiteral("Results for script \"Describe\" for game 1 \"A\""));
    EXPECT_EQ(description(0), QStringLiteral("got A"));
    // Game C was never reviewed, yet it got its value through Save all.
    EXPECT_EQ(description(2), QStringLiteral("got C"));
    EXPECT_TRUE(w->changed());
    EXPECT_TRUE(asked.isEmpty()) << asked.join(u'\n');
}

TEST_F(ScriptWinTest, StopDuringTheSecondGameKeepsTheWindowOpen)
{
    // The script sets the description and then loops forever on game B, so this run can only end
    // through Stop while it is on the second game.
    write(QStringLiteral("s.ifs"), header("Title=Slow") +
                                       "var i: Integer;\r\nbegin\r\n  SetField(fieldDescription, 'done');\r\n"
                                       "  if GetField(fieldOriginalTitle) = 'B' then\r\n"
                                       "    while True do begin i := i + 1; if i > 1000 then i := 0; end;\r\nend.\r\n");
    auto w = open();
    ASSERT_TRUE(w->SelectScript(QStringLiteral("s.ifs")));
    // CBCloseThis closes the window after a run. The checks below show that a stopped run leaves
    // the window open.
    child<QCheckBox>(*w, "CBCloseThis")->setChecked(true);
    QTimer stopper;
    QObject::connect(&stopper, &QTimer::timeout, &stopper, [&] {
        // The status label is the only sign that the run has reached game 2. This timer checks it
        // every 10 ms while trigger() is blocked.
        if (child<QLabel>(*w, "lblRunStatus")->text().startsWith(QLatin1String("Game 2 of 3"))) {
            EXPECT_TRUE(w->action(QStringLiteral("ActionDebugStop"))->isEnabled());
            EXPECT_FALSE(w->action(QStringLiteral("ActionDebugRun"))->isEnabled());
            EXPECT_TRUE(w->editor()->isReadOnly());
            // Stops from inside the blocked run, which lets trigger() below return.
            trigger(*w, "ActionDebugStop");
        }
    });
    stopper.start(10);
    trigger(*w, "ActionDebugRun");
    stopper.stop();
    // Processes the events queued at the end of the run before checking.
    QApplication::processEvents();
    EXPECT_EQ(description(0), QStringLiteral("done"));
    // Game B had already called SetField before looping, yet its value was not kept, and game C
    // never ran.
    EXPECT_TRUE(description(1).isEmpty());
    EXPECT_TRUE(description(2).isEmpty());
    EXPECT_TRUE(w->lastRun().Stopped);
    // With the review off, a run over 3 games asks first, and the hook's default 1 answers yes.
    EXPECT_EQ(asked, QStringList{QStringLiteral("Change 3 games without review?")});
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->editor()->isReadOnly());
    EXPECT_EQ(w->runState(), RunState::Idle);
}

TEST_F(ScriptWinTest, CompileErrorMovesTheCaretAndProcessesNoGame)
{
    // The third body line, "x := ;", does not compile.
    write(QStringLiteral("e.ifs"), header("Title=Broken") + "begin\r\n  SetField(fieldDescription, 'x');\r\n  x := ;\r\nend.\r\n");
    auto w = open();
    ASSERT_TRUE(w->SelectScript(QStringLiteral("e.ifs")));
    trigger(*w, "ActionDebugRun");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith(QLatin1String("Script error in \"MAIN\": "))) << asked[0];
    EXPECT_TRUE(asked[0].endsWith(QLatin1String(" at line 3, column 3"))) << asked[0];
    EXPECT_EQ(child<QStackedWidget>(*w, "Pages")->currentIndex(), 1);
    EXPECT_EQ(w->editor()->caretLine(), 2);
    int line = 0, index = 0;
    w->editor()->getCursorPosition(&line, &index);
    EXPECT_EQ(index, 2); // on the "x" the message names
    EXPECT_EQ(w->editor()->errorLine(), 2);
    EXPECT_FALSE(w->changed());
    EXPECT_TRUE(description(0).isEmpty());
    // Moving the caret clears the error line.
    w->editor()->setCursorPosition(0, 0);
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    // The error mark is cleared when the cursor move is handled through events, hence the loop.
    EXPECT_EQ(w->editor()->errorLine(), -1);
}

TEST_F(ScriptWinTest, NoGameInTheChosenStateWarns)
{
    write(QStringLiteral("d.ifs"), header("Title=Describe") + kSetDescription);
    auto w = open();
    ASSERT_TRUE(w->SelectScript(QStringLiteral("d.ifs")));
    // All games stay selected but none is checked, so only the Checked choice finds nothing.
    for (const GamePtr &g : catalog)
        g->setChecked(false);
    child<QRadioButton>(*w, "rbtChecked")->click();
    trigger(*w, "ActionDebugRun");
    EXPECT_EQ(asked, QStringList{QStringLiteral("No game found for current script limitation settings (Games to include: Checked)")});
    EXPECT_FALSE(w->changed());
}

TEST_F(ScriptWinTest, GamesWithoutAPictureNarrowTheChoice)
{
    write(QStringLiteral("d.ifs"), header("Title=Describe") + kSetDescription);
    // Game B gets picture data, so two of the three games lack a picture and the checkbox counts
    // 2.
    catalog.GameAt(1).setPictureName(QStringLiteral(".jpg"));
    catalog.GameAt(1).setPictureData(kJpeg);
    auto w = open();
    ASSERT_TRUE(w->SelectScript(QStringLiteral("d.ifs")));
    child<QRadioButton>(*w, "rbtAll")->click();
    auto *withoutPicture = child<QCheckBox>(*w, "CBNoPicture");
    EXPECT_EQ(withoutPicture->text(), QStringLiteral("Games without a &picture (2)"));
    withoutPicture->setChecked(true);
    trigger(*w, "ActionDebugRun");
    EXPECT_EQ(description(0), QStringLiteral("got A"));
    EXPECT_TRUE(description(1).isEmpty());
    EXPECT_EQ(description(2), QStringLiteral("got C"));

    // Nothing left to fill: the warning names both limits.
    for (int i : {0, 2})
        catalog.GameAt(i).setPictureName(QStringLiteral("cover.jpg"));
    asked.clear();
    trigger(*w, "ActionDebugRun");
    EXPECT_EQ(asked, QStringList{QStringLiteral("No game found for current script limitation settings (Games to include: All, Games without a picture)")});
}

TEST_F(ScriptWinTest, OptionChangesAreKeptOnlyAfterARun)
{
    // The option cover offers 0 = no and 1 = yes, and its value starts as 1, which the window
    // shows by its label yes.
    write(QStringLiteral("o.ifs"), header("Title=Opt", "cover=1|1|0=no|1=yes") + "begin\r\nend.\r\n");
    const auto chooseNo = [](QWidget *m) {
        auto *list = qobject_cast<ListWin *>(m);
        if (!list)
            return false;
        EXPECT_EQ(list->windowTitle(), QStringLiteral("Value for option \"cover\""));
        EXPECT_EQ(list->list()->currentRow(), 1); // the current value is preselected
        list->list()->setCurrentRow(0);
        list->accept();
        return true;
    };
    const auto currentValue = [](const ScriptWin &w) { return child<QTreeWidget>(w, "lstScriptOptions")->topLevelItem(0)->text(1); };
    {
        auto w = open();
        ASSERT_TRUE(w->SelectScript(QStringLiteral("o.ifs")));
        child<QTreeWidget>(*w, "lstScriptOptions")->setCurrentItem(child<QTreeWidget>(*w, "lstScriptOptions")->topLevelItem(0));
        ModalDriver driver(chooseNo);
        trigger(*w, "ActionOptionsEdit");
        EXPECT_EQ(currentValue(*w), QStringLiteral("no")); // the value's description, not its number
        // Closed without a run, so the next window starts with the old value.
        w->reject();
    }
    {
        auto w = open();
        ASSERT_EQ(w->CurrentScript()->FileName, QStringLiteral("o.ifs")); // remembered
        EXPECT_EQ(currentValue(*w), QStringLiteral("yes"));
        child<QTreeWidget>(*w, "lstScriptOptions")->setCurrentItem(child<QTreeWidget>(*w, "lstScriptOptions")->topLevelItem(0));
        ModalDriver driver(chooseNo);
        trigger(*w, "ActionOptionsEdit");
        // The change is followed by a run, so it is kept in scripts.ini for the window opened
        // below.
        trigger(*w, "ActionDebugRun");
        w->reject();
    }
    auto w = open();
    EXPECT_EQ(currentValue(*w), QStringLiteral("no"));
}

TEST_F(ScriptWinTest, LanguageFilterAndGetInfoMode)
{
    write(QStringLiteral("en.ifs"), header("Title=English site\r\nLanguage=English\r\nDescription=First line|second"));
    write(QStringLiteral("fr.ifs"), header("Title=French site\r\nLanguage=French"));
    write(QStringLiteral("tool.ifs"), header("Title=Tool\r\nLanguage=English\r\nGetInfo=0"));
    write(QStringLiteral("old.ifs"), "program Old;\r\nbegin\r\nend.\r\n");
    {
        auto w = open(ScriptWindowMode::Scripting);
        // Rows are in alphabetical order ignoring case. old.ifs has no header and is listed by its
        // file name.
        EXPECT_EQ(rows(*w), (QStringList{QStringLiteral("English site"), QStringLiteral("French site"), QStringLiteral("old.ifs"),
                                         QStringLiteral("Tool")}));
        auto *list = child<QTreeWidget>(*w, "lstScripts");
        EXPECT_NE(list->topLevelItem(2)->foreground(0).color(), list->topLevelItem(0)->foreground(0).color()); // old format greyed
        w->SetListStyle(true);
        // Only the text before the first | of the description appears in the second column.
        EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("First line"));
        QAction *french = nullptr;
        for (QAction *a : w->languageMenu()->actions())
            if (a->text() == QLatin1String("French"))
                french = a;
        ASSERT_NE(french, nullptr);
        // Unchecking French hides its script; the others stay listed.
        french->trigger();
        EXPECT_EQ(rows(*w), (QStringList{QStringLiteral("English site"), QStringLiteral("old.ifs"), QStringLiteral("Tool")}));
        w->reject();
    }
    auto w = open(ScriptWindowMode::GetInfo);
    // The excluded language is remembered; scripts not meant for game information are hidden.
    EXPECT_EQ(rows(*w), QStringList{QStringLiteral("English site")});
    // Check all turns every language back on, which brings French back. Tool and old.ifs stay out
    // of the GetInfo list.
    for (QAction *a : w->languageMenu()->actions())
        if (a->text() == QLatin1String("Check &all"))
            a->trigger();
    EXPECT_EQ(rows(*w), (QStringList{QStringLiteral("English site"), QStringLiteral("French site")}));
    // Still, the editor can open and run a hidden script.
    ASSERT_TRUE(w->OpenScriptFile(scripts() + QStringLiteral("/tool.ifs")));
    EXPECT_EQ(w->CurrentScript()->Title, QStringLiteral("Tool"));
}

TEST_F(ScriptWinTest, InformationPanelShowsLinksAndText)
{
    // Authors holds < and >, which the rich-text label must escape, and the | in Comments becomes
    // a line break.
    write(QStringLiteral("i.ifs"), header("Title=Info\r\nAuthors=Ann <ann>\r\nSite=example.org\r\nComments=one|two"));
    auto w = open();
    ASSERT_TRUE(w->SelectScript(QStringLiteral("i.ifs")));
    const QString general = child<QLabel>(*w, "lblScriptInfo")->text();
    EXPECT_TRUE(general.contains(QLatin1String("Script author(s): Ann &lt;ann&gt;<br>"))) << general;
    EXPECT_TRUE(general.contains(QLatin1String("<a href=\"example.org\">example.org</a>"))) << general;
    // Tab 1 shows the Comments in place of the general information.
    child<QTabBar>(*w, "tabScriptInfo")->setCurrentIndex(1);
    EXPECT_EQ(child<QLabel>(*w, "lblScriptInfo")->text(), QStringLiteral("one<br>two"));
}

const QByteArray kDebugScript = "program T;\nvar n: Integer;\nbegin\n  n := 41;\n  n := n + 1;\n  SetField(fieldDescription, IntToStr(n));\nend.\n";

std::unique_ptr<ScriptWin> ScriptWinTest::openDebugger()
{
    write(QStringLiteral("dbg.ifs"), header("Title=Debug") + kDebugScript);
    // Only game A stays selected, so each breakpoint is hit once.
    catalog.GameAt(1).setSelected(false);
    catalog.GameAt(2).setSelected(false);
    auto w = open(ScriptWindowMode::GetInfo);
    EXPECT_TRUE(w->SelectScript(QStringLiteral("dbg.ifs")));
    // With the review off, no results window waits at the end of the run.
    child<QCheckBox>(*w, "CBShowResults")->setChecked(false);
    w->ShowPage(1);
    w->editor()->setCursorPosition(4, 2);
    trigger(*w, "ActionDebugBreakpoint"); // F5 on the editor page
    return w;
}

TEST_F(ScriptWinTest, BreakpointWatchEvaluateStepAndRun)
{
    auto w = openDebugger();
    ASSERT_EQ(w->editor()->Breakpoints(), QList<int>{4});

    QList<int> pauses;
    QStringList watched;
    // paused carries the 0-based line. The handler defers its work with a zero timer, so it runs
    // in the paused window's event loop and not inside the signal.
    QObject::connect(w.get(), &ScriptWin::paused, w.get(), [&](int line) {
        pauses << line;
        QTimer::singleShot(0, w.get(), [&, line] {
            EXPECT_TRUE(w->action(QStringLiteral("ActionDebugStep"))->isEnabled());
            EXPECT_EQ(w->editor()->pausedLine(), line);
            if (pauses.size() == 1) {
                w->editor()->setCursorPosition(3, 2); // on "n"
                trigger(*w, "ActionDebugWatchAdd");
                trigger(*w, "ActionDebugEval");
                watched << child<QListWidget>(*w, "lstWatch")->item(0)->text();
                trigger(*w, "ActionDebugStep");
            } else {
                watched << child<QListWidget>(*w, "lstWatch")->item(0)->text();
                trigger(*w, "ActionDebugRun");
            }
        });
    });
    trigger(*w, "ActionDebugRun");
    EXPECT_EQ(pauses, (QList<int>{4, 5}));
    EXPECT_EQ(watched, (QStringList{QStringLiteral("n = 41"), QStringLiteral("n = 42")}));
    EXPECT_EQ(asked, QStringList{QStringLiteral("41")}); // Evaluate
    EXPECT_EQ(description(0), QStringLiteral("42"));
    EXPECT_EQ(w->editor()->pausedLine(), -1);
    EXPECT_EQ(w->ValueText(QStringLiteral("n")), QStringLiteral("?")); // no run, no variables
}

TEST_F(ScriptWinTest, BreakpointsFollowEdits)
{
    auto w = open();
    w->editor()->setText(QString::fromLatin1(kDebugScript));
    // Breakpoints come from ToggleBreakpoint or from a click in margin 0, and both add to the same
    // list.
    w->editor()->ToggleBreakpoint(4);
    emit w->editor()->marginClicked(0, 5, Qt::NoModifier); // a click in the gutter
    ASSERT_EQ(w->editor()->Breakpoints(), (QList<int>{4, 5}));
    // Inserting a line above moves both marks down by one, so 4 and 5 become 5 and 6.
    w->editor()->insertAt(QStringLiteral("// added\n"), 2, 0);
    EXPECT_EQ(w->editor()->Breakpoints(), (QList<int>{5, 6}));
    w->editor()->setSelection(0, 0, 2, 0);
    w->editor()->removeSelectedText();
    EXPECT_EQ(w->editor()->Breakpoints(), (QList<int>{3, 4}));
    // Answers 2 to the question about saving the edited text.
    answers << 2; // do not save the changes
    trigger(*w, "ActionFileNew"); // another file: no breakpoints
    EXPECT_TRUE(w->editor()->Breakpoints().isEmpty());
}

TEST_F(ScriptWinTest, PropertiesCleanOptionNamesAndCancelRestores)
{
    // keep is an existing option for the test to delete; the reject at the end must bring it back.
    write(QStringLiteral("p.ifs"), header("Title=Props", "keep=1|1|0=no|1=yes") + "begin\r\nend.\r\n");
    auto w = open();
    ASSERT_TRUE(w->SelectScript(QStringLiteral("p.ifs")));
    ScriptInfo &script = *w->CurrentScript();
    {
        // The dialog edits `script` in place, so its changes are visible at once and reject
        // restores the earlier state.
        ScriptPropertiesWin props(script, w->Scripts().Languages, w.get());
        // Row 1, column 1 holds the title; row 0 holds the authors, as the accept below shows.
        EXPECT_EQ(props.properties()->item(1, 1)->text(), QStringLiteral("Props"));
        ModalDriver driver([](QWidget *m) {
            auto *input = qobject_cast<InputWin *>(m);
            if (!input)
                return false;
            // Spaces and ! are dropped from the typed name, which gives myoption.
            input->edit()->setText(QStringLiteral("  my option! "));
            input->accept();
            return true;
        });
        child<QPushButton>(props, "btnAdd")->click();
        ASSERT_NE(script.Options.Find(QStringLiteral("myoption")), nullptr);
        EXPECT_EQ(props.options()->currentItem()->text(), QStringLiteral("myoption"));
        // Typing a value keeps one empty row at the end.
        props.values()->setItem(0, 0, new QTableWidgetItem(QStringLiteral("5")));
        props.values()->setItem(0, 1, new QTableWidgetItem(QStringLiteral("five")));
        EXPECT_EQ(props.values()->rowCount(), 2);
        ASSERT_EQ(script.Options.Find(QStringLiteral("myoption"))->Values.size(), 1);
        props.SelectOption(QStringLiteral("keep"));
        props.DeleteOption();
        EXPECT_EQ(script.Options.Find(QStringLiteral("keep")), nullptr);
        props.reject();
    }
    EXPECT_NE(script.Options.Find(QStringLiteral("keep")), nullptr);
    EXPECT_EQ(script.Options.Find(QStringLiteral("myoption")), nullptr);
    EXPECT_EQ(ScriptPropertiesWin::CleanOptionName(QStringLiteral("my option!")), QStringLiteral("myoption"));

    // Save stores the header values and marks the script modified for the next save.
    ScriptPropertiesWin props(script, w->Scripts().Languages, w.get());
    props.properties()->item(0, 1)->setText(QStringLiteral("Bea"));
    props.accept();
    EXPECT_EQ(script.Authors, QStringLiteral("Bea"));
}

TEST_F(ScriptWinTest, SaveWritesTheHeaderAndAFailedSaveStaysModified)
{
    write(QStringLiteral("h.ifs"), header("Title=Head") + "\r\n\r\nbegin\r\nend.\r\n");
    auto w = open();
    ASSERT_TRUE(w->SelectScript(QStringLiteral("h.ifs")));
    // The editor shows only the body: the header and the blank lines after it are gone, and CRLF
    // is shown as \n.
    EXPECT_EQ(w->editor()->text(), QStringLiteral("begin\nend.\n")); // no header, no blank lines after it
    w->editor()->insertAt(QStringLiteral("  \n"), 1, 0);
    // Saving writes a header starting with (***, one blank line after it, CRLF line ends, and the
    // line of spaces as an empty line.
    ASSERT_TRUE(w->SaveScript());
    QFile f(scripts() + QStringLiteral("/h.ifs"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray saved = f.readAll();
    f.close();
    EXPECT_TRUE(saved.startsWith("(***")) << saved.left(20).constData();
    EXPECT_TRUE(saved.contains("Title=Head\r\n"));
    EXPECT_TRUE(saved.endsWith("*)\r\n\r\nbegin\r\n\r\nend.\r\n\r\n")) << saved.constData();

    // A file that cannot be written: the error is shown and the script stays modified.
    w->editor()->insertAt(QStringLiteral("// more\n"), 0, 0);
    // A path inside a folder that does not exist makes the write fail.
    w->editorFiles()->FileName = dir.path() + QStringLiteral("/missing/h.ifs");
    EXPECT_FALSE(w->SaveScript());
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith(QLatin1String("Unable to save"))) << asked[0];
    // The file record and the editor both stay modified, so the edits are not lost.
    EXPECT_TRUE(w->editorFiles()->modified());
    EXPECT_TRUE(w->editor()->isModified());
}

TEST_F(ScriptWinTest, ScriptFormButtonChangesALabel)
{
    // The script builds a form with a label and a button whose click changes the label. When
    // ShowModal returns mrCancel, it stores the label's caption as the description.
    write(QStringLiteral("f.ifs"), header("Title=Form") +
                                       "var Form: TForm; Btn: TButton; Lbl: TLabel;\r\n"
                                       "procedure BtnClick(Sender: TObject);\r\nbegin\r\n  Lbl.Caption := 'clicked';\r\nend;\r\n"
                                       "begin\r\n  Form := TForm.Create(nil);\r\n  Form.Caption := 'Hello';\r\n"
                                       "  Lbl := TLabel.Create(Form);\r\n  Lbl.Parent := Form;\r\n  Lbl.Caption := 'before';\r\n"
                                       "  Btn := TButton.Create(Form);\r\n  Btn.Parent := Form;\r\n  Btn.Caption := 'Go';\r\n"
                                       "  Btn.Top := 40;\r\n  Btn.OnClick := BtnClick;\r\n"
                                       "  if Form.ShowModal = mrCancel then\r\n    SetField(fieldDescription, Lbl.Caption);\r\n"
                                       "  Form.Free;\r\nend.\r\n");
    catalog.GameAt(1).setSelected(false);
    catalog.GameAt(2).setSelected(false);
    auto w = open(ScriptWindowMode::GetInfo);
    ASSERT_TRUE(w->SelectScript(QStringLiteral("f.ifs")));
    child<QCheckBox>(*w, "CBShowResults")->setChecked(false);
    QString before, after;
    ModalDriver driver([&](QWidget *m) {
        // Only the script's form, titled Hello, is handled; other modal windows are left alone.
        if (m->windowTitle() != QLatin1String("Hello"))
            return false;
        auto *label = m->findChild<QLabel *>();
        before = label->text();
        for (QPushButton *b : m->findChildren<QPushButton *>())
            if (b->text() == QLatin1String("Go"))
                b->click();
        after = label->text();
        // Closing rather than accepting makes ShowModal return mrCancel, so the script writes the
        // label text into the description.
        m->close();
        return true;
    });
    trigger(*w, "ActionDebugRun");
    EXPECT_EQ(before, QStringLiteral("before"));
    EXPECT_EQ(after, QStringLiteral("clicked"));
    EXPECT_EQ(description(0), QStringLiteral("clicked"));
    EXPECT_TRUE(asked.isEmpty()) << asked.join(u'\n');
}

TEST_F(ScriptWinTest, StopDuringADownloadWhileTheProgressWindowShows)
{
    TestServer server;
    // The route sends part of the body under a larger Content-Length and then hangs, so the
    // download never finishes and only Stop can end it.
    server.route("/slow", [](const HttpRequest &) {
        HttpResponse r = HttpResponse::text("partial");
        r.header("Content-Length", "100000"); // promises more than it sends
        r.hang = true;
        return r;
    });
    write(QStringLiteral("g.ifs"), header("Title=Get") + "begin\r\n  SetField(fieldDescription, GetPage('" + server.url(QStringLiteral("/slow")).toUtf8() +
                                       "'));\r\nend.\r\n");
    auto w = open();
    ASSERT_TRUE(w->SelectScript(QStringLiteral("g.ifs")));
    child<QCheckBox>(*w, "CBShowResults")->setChecked(false);
    bool sawProgress = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        auto *progress = w->findChild<ProgressWin *>();
        // Stop once the request is on its way, as a user would see it.
        if (sawProgress || !progress || !progress->isVisible() || server.requests().isEmpty())
            return;
        sawProgress = true;
        EXPECT_TRUE(progress->cancelButton()->isVisible()); // a page request can be cancelled
        EXPECT_TRUE(w->isEnabled());
        trigger(*w, "ActionDebugStop");
    });
    poll.start(10);
    trigger(*w, "ActionDebugRun");
    EXPECT_TRUE(sawProgress);
    EXPECT_TRUE(w->lastRun().Stopped);
    EXPECT_TRUE(description(0).isEmpty());
    // After Stop the progress window is hidden again.
    EXPECT_FALSE(w->findChild<ProgressWin *>()->isVisible());
    // The only question is the one asked before changing 3 games without review.
    EXPECT_EQ(asked, QStringList{QStringLiteral("Change 3 games without review?")});
}

TEST_F(ScriptWinTest, F6WithoutASelectionAddsAGameAndRunsOnIt)
{
    write(QStringLiteral("d.ifs"), header("Title=Describe") + kSetDescription);
    // No game-number question and no logo, so nothing modal appears besides the script window.
    settings().Options.GameInfo.AskNumber = false;
    settings().Options.Display.Logo = false;
    MainWindow main;
    new GameController(&main);
    main.show();
    // Starts with an empty catalog.
    main.Start({});
    ASSERT_EQ(main.catalog()->Count(), 0);
    bool ran = false;
    ModalDriver driver([&](QWidget *m) {
        if (auto *win = qobject_cast<ScriptWin *>(m); win && !ran) {
            ran = true;
            EXPECT_EQ(child<QRadioButton>(*win, "rbtSelected")->isChecked(), true);
            EXPECT_TRUE(win->SelectScript(QStringLiteral("d.ifs")));
            child<QCheckBox>(*win, "CBShowResults")->setChecked(false);
            trigger(*win, "ActionDebugRun"); // closes the window at the end, by default in this mode
            return true;
        }
        return false;
    });
    // With nothing selected, this action adds a game and opens the script window for it with
    // Selected chosen.
    main.action(QStringLiteral("ActionGameImportScript"))->trigger();
    EXPECT_TRUE(ran);
    ASSERT_EQ(main.catalog()->Count(), 1);
    // The new game has no title, so the description is just "got ".
    EXPECT_EQ(main.catalog()->GameAt(0).GetFieldValue(Description, false), QStringLiteral("got "));
    EXPECT_TRUE(main.fileManager()->modified());
    main.fileManager()->SetModified(false);
}

TEST_F(ScriptWinTest, WikipediaScriptFromTheWindow)
{
    const QString fixtures = QStringLiteral(VGC_SOURCE_DIR "/tests/data/scripting/wikipedia/");
    // Copies the shipped script and points its Static.Server at the local server through
    // scripts.ini.
    ASSERT_TRUE(QFile::copy(QStringLiteral(VGC_SOURCE_DIR "/data/Scripts/wikipedia.ifs"), scripts() + QStringLiteral("/wikipedia.ifs")));
    TestServer server;
    const QByteArray base = server.url(QString()).toUtf8();
    {
        QFile ini(dir.path() + QStringLiteral("/scripts.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[wikipedia.ifs]\nStatic.Server=" + base + "\n");
    }
    const auto read = [](const QString &path) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    // One route serves both API calls: a path containing list=search gets the search answer, and
    // anything else gets the article with SERVER replaced by the server's base.
    server.route("/w/api.php", [&](const HttpRequest &r) {
        if (r.path.contains("list=search"))
            return HttpResponse::text(read(fixtures + QStringLiteral("search.xml")), "text/xml; charset=utf-8");
        return HttpResponse::text(read(fixtures + QStringLiteral("article.xml")).replace("SERVER", base), "text/xml; charset=utf-8");
    });
    // Serves kJpeg as the picture, which is compared byte for byte after the run.
    server.route("/upload/Portal_standalonebox.jpg", [](const HttpRequest &) { return HttpResponse::text(kJpeg, "image/jpeg"); });
    Game &g = catalog.GameAt(0);
    g.SetFieldValue(OriginalTitle, QStringLiteral("Portal"));
    catalog.GameAt(1).setSelected(false);
    catalog.GameAt(2).setSelected(false);

    auto w = open(ScriptWindowMode::GetInfo);
    ASSERT_TRUE(w->SelectScript(QStringLiteral("wikipedia.ifs")));
    child<QCheckBox>(*w, "CBShowResults")->setChecked(false);
    ModalDriver picks([](QWidget *m) {
        // Should the script ask for a choice, take the first entry.
        if (auto *tree = qobject_cast<PickTreeWin *>(m)) {
            tree->tree()->setCurrentItem(tree->tree()->topLevelItem(0));
            tree->accept();
            return true;
        }
        return false;
    });
    trigger(*w, "ActionDebugRun");
    // The run raised no error box and asked no question.
    EXPECT_TRUE(asked.isEmpty()) << asked.join(u'\n');
    EXPECT_EQ(g.GetFieldValue(Developer, false), QStringLiteral("Valve"));
    EXPECT_EQ(g.GetFieldValue(Year, false), QStringLiteral("2007"));
    EXPECT_EQ(g.GetFieldValue(URL, false), QStringLiteral("https://en.wikipedia.org/wiki/Portal_(video_game)"));
    EXPECT_EQ(g.pictureData(), kJpeg);
    EXPECT_TRUE(w->changed());
}

TEST_F(ScriptWinTest, ScriptingStartsWithSafeChoicesAndAsksBeforeUnreviewedChanges)
{
    write(QStringLiteral("d.ifs"), header("Title=Describe") + kSetDescription);
    catalog.GameAt(2).setSelected(false);
    // Undoes the review setting that SetUp turned off, so the window shows first-start defaults.
    settings().Reset(); // a first start
    {
        auto w = open();
        EXPECT_TRUE(child<QRadioButton>(*w, "rbtSelected")->isChecked());
        EXPECT_TRUE(child<QCheckBox>(*w, "CBShowResults")->isChecked());
        EXPECT_FALSE(child<QCheckBox>(*w, "CBAllowClear")->isChecked());
        ASSERT_TRUE(w->SelectScript(QStringLiteral("d.ifs")));
        child<QRadioButton>(*w, "rbtAll")->click();
        child<QCheckBox>(*w, "CBShowResults")->setChecked(false);
        // Answering No to the question leaves every game and the catalog unchanged.
        answers = {2}; // No
        trigger(*w, "ActionDebugRun");
        EXPECT_EQ(asked, QStringList{QStringLiteral("Change 3 games without review?")});
        EXPECT_TRUE(description(0).isEmpty());
        EXPECT_FALSE(w->changed());
        asked.clear();
        // `answers` is empty again, so the hook's default 1 answers yes.
        trigger(*w, "ActionDebugRun"); // Yes
        EXPECT_EQ(asked, QStringList{QStringLiteral("Change 3 games without review?")});
        EXPECT_EQ(description(2), QStringLiteral("got C"));
        // All three games count, since All was chosen even though game C is unselected.
        EXPECT_EQ(child<QLabel>(*w, "lblRunStatus")->text(), QStringLiteral("Games changed: 3"));
        EXPECT_TRUE(w->changed());
        w->reject();
    }
    // What the user chose is what the next window starts with.
    auto w = open();
    EXPECT_TRUE(child<QRadioButton>(*w, "rbtAll")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(*w, "CBShowResults")->isChecked());
}

TEST_F(ScriptWinTest, OfflineRunShowsTheFirstErrorAndCountsTheOthers)
{
    // A port nobody listens on: every request fails at once, as without a connection.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    // The port comes from a listen that is closed right after, so connections to it are refused.
    const QByteArray address = "http://127.0.0.1:" + QByteArray::number(probe.serverPort()) + "/page";
    probe.close();
    write(QStringLiteral("g.ifs"), header("Title=Get") + "var p: string;\r\nbegin\r\n  p := GetPage('" + address + "');\r\n"
                                   "  if p <> '' then SetField(fieldDescription, p);\r\nend.\r\n");
    auto w = open();
    ASSERT_TRUE(w->SelectScript(QStringLiteral("g.ifs")));
    trigger(*w, "ActionDebugRun");
    ASSERT_EQ(asked.size(), 2) << asked.join(u'\n').toStdString(); // the batch question and the first error
    EXPECT_EQ(asked[0], QStringLiteral("Change 3 games without review?"));
    const QString status = child<QLabel>(*w, "lblRunStatus")->text();
    // Three games give three failures: the first is shown in a box and the other two are only
    // counted in the status line.
    EXPECT_TRUE(status.startsWith(QLatin1String("Games changed: 0; 2 more errors, the last one: "))) << status.toStdString();
    EXPECT_FALSE(w->changed()) << "nothing changed, so the catalog is not modified";
}

TEST_F(ScriptWinTest, WithoutClearingTheReviewDoesNotOfferEmptyValues)
{
    write(QStringLiteral("c.ifs"), header("Title=Clear") +
                                       "begin\r\n  SetField(fieldDescription, '');\r\n  SetField(fieldPublisher, 'P');\r\nend.\r\n");
    catalog.GameAt(0).SetFieldValue(Description, QStringLiteral("keep"));
    catalog.GameAt(1).setSelected(false);
    catalog.GameAt(2).setSelected(false);
    auto w = open();
    ASSERT_TRUE(w->SelectScript(QStringLiteral("c.ifs")));
    child<QCheckBox>(*w, "CBShowResults")->setChecked(true);
    // With clearing not allowed, the review shows the empty Description row unchecked and not
    // checkable.
    child<QCheckBox>(*w, "CBAllowClear")->setChecked(false);
    ModalDriver driver([&](QWidget *m) {
        auto *results = qobject_cast<ScriptResultsWin *>(m);
        if (!results)
            return false;
        QTreeWidgetItem *cleared = results->values()->topLevelItem(Description - 1);
        EXPECT_EQ(cleared->checkState(0), Qt::Unchecked);
        EXPECT_FALSE(cleared->flags() & Qt::ItemIsUserCheckable);
        // A double click does not check the row either.
        emit results->values()->itemDoubleClicked(cleared, 0);
        EXPECT_EQ(cleared->checkState(0), Qt::Unchecked);
        EXPECT_EQ(results->values()->topLevelItem(Publisher - 1)->checkState(0), Qt::Checked);
        // Save applies only the checked Publisher row, so the old description stays.
        child<QPushButton>(*results, "btnSave")->click();
        return true;
    });
    trigger(*w, "ActionDebugRun");
    EXPECT_EQ(description(0), QStringLiteral("keep"));
    EXPECT_EQ(catalog.GameAt(0).GetFieldValue(Publisher, false), QStringLiteral("P"));
}

TEST_F(ScriptWinTest, ScriptsSharingATitleShowTheirFilesAndToolTipsShowKeys)
{
    write(QStringLiteral("one.ifs"), header("Title=Same site"));
    write(QStringLiteral("two.ifs"), header("Title=Same site"));
    write(QStringLiteral("other.ifs"), header("Title=Other"));
    auto w = open();
    // Scripts whose titles are the same get their file name added in parentheses.
    EXPECT_EQ(rows(*w), (QStringList{QStringLiteral("Other"), QStringLiteral("Same site (one.ifs)"), QStringLiteral("Same site (two.ifs)")}));
    // Tool tips carry the shortcut in parentheses.
    EXPECT_EQ(w->action(QStringLiteral("ActionDebugRun"))->toolTip(), QStringLiteral("Run (F9)"));
    EXPECT_EQ(w->action(QStringLiteral("ActionDebugWatchAdd"))->toolTip(), QStringLiteral("Add watch (Ctrl+F5)"));
}

TEST_F(ScriptWinTest, WatchAndEvaluateTakeTheSelectionOrAsk)
{
    auto w = openDebugger();
    QStringList prompts;
    ModalDriver typist([&](QWidget *m) {
        auto *input = qobject_cast<InputWin *>(m);
        if (!input)
            return false;
        prompts << input->windowTitle();
        input->edit()->setText(QStringLiteral("n"));
        input->accept();
        return true;
    });
    QObject::connect(w.get(), &ScriptWin::paused, w.get(), [&](int) {
        QTimer::singleShot(0, w.get(), [&] {
            // For Evaluate, the selection is used in place of the word at the caret, so no input
            // window is needed.
            w->editor()->setSelection(3, 2, 3, 3); // "n" of "n := 41" selected, the caret after it
            trigger(*w, "ActionDebugEval");
            // Column 0 lies before the indent, so there is no word at the caret: Add watch asks
            // through an input window, and the typist enters n.
            w->editor()->setCursorPosition(3, 0); // before the indent: no word under the caret
            trigger(*w, "ActionDebugWatchAdd");
            trigger(*w, "ActionDebugRun");
        });
    });
    trigger(*w, "ActionDebugRun");
    EXPECT_EQ(asked, QStringList{QStringLiteral("41")});
    EXPECT_EQ(prompts, QStringList{QStringLiteral("Add watch")});
    EXPECT_EQ(w->watches().keys(), QStringList{QStringLiteral("n")});
}

// Main window: a run and what it leaves behind.
class ScriptRunMainTest : public ScriptWinTest
{
protected:
    // Builds a main window with its own catalog of two games, T1 and T2, each described "before",
    // marks it unmodified and selects both games in the list.
    void SetUp() override
    {
        ScriptWinTest::SetUp();
        settings().Options.Display.Logo = false;
        main = std::make_unique<MainWindow>();
        controller = new GameController(main.get());
        main->show();
        main->Start({});
        GameList *list = main->catalog();
        for (int i = 1; i <= 2; ++i) {
            Game &g = list->AddNew();
            g.InitFields();
            g.setNumber(i);
            g.SetFieldValue(OriginalTitle, QStringLiteral("T%1").arg(i));
            g.SetFieldValue(Description, QStringLiteral("before"));
        }
        main->RefreshList(false);
        // Clearing the flag here means any modified state found later comes from the run.
        main->fileManager()->SetModified(false);
        main->listView()->selectAll();
        main->listView()->settleSelectionNow();
    }
    void TearDown() override
    {
        // The main window is destroyed while the answer hook is still set, and the base TearDown
        // clears the hook afterwards.
        main->fileManager()->SetModified(false);
        main.reset();
        ScriptWinTest::TearDown();
    }
    // Runs the script from Tools > Scripting with the review off.
    void runFromMain(const QString &file)
    {
        // The driver lives only for this call. The script window is rejected after its run, so the
        // action returns.
        ModalDriver driver([&](QWidget *m) {
            auto *win = qobject_cast<ScriptWin *>(m);
            if (!win)
                return false;
            EXPECT_TRUE(win->SelectScript(file));
            child<QCheckBox>(*win, "CBShowResults")->setChecked(false);
            trigger(*win, "ActionDebugRun");
            win->reject();
            return true;
        });
        main->action(QStringLiteral("ActionToolsScripting"))->trigger();
    }
    // Makes the first row current and the only selected one, so the controller shows that game.
    void selectFirstOnly()
    {
        GameListView *view = main->listView();
        view->clearSelection();
        view->setCurrentIndex(view->model()->index(0, 0));
        view->settleSelectionNow();
    }
    std::unique_ptr<MainWindow> main;
    GameController *controller = nullptr;
};

TEST_F(ScriptRunMainTest, UndoChangesBringsBackTheGameFromBeforeTheRun)
{
    write(QStringLiteral("d.ifs"), header("Title=Describe") + kSetDescription);
    runFromMain(QStringLiteral("d.ifs"));
    GameList *list = main->catalog();
    ASSERT_EQ(list->GameAt(0).GetFieldValue(Description, false), QStringLiteral("got T1"));
    EXPECT_TRUE(main->fileManager()->modified());
    EXPECT_EQ(main->statusBar()->currentMessage(), QStringLiteral("Games changed: 2"));
    selectFirstOnly();
    Game *shown = controller->ShownGame();
    ASSERT_NE(shown, nullptr);
    // Undo brings back the value from before the run for the shown game only, both in the game and
    // in its edit field.
    main->action(QStringLiteral("ActionGameUndo"))->trigger();
    EXPECT_EQ(shown->GetFieldValue(Description, false), QStringLiteral("before"));
    EXPECT_EQ(child<QPlainTextEdit>(*main, "EDescription")->toPlainText(), QStringLiteral("before"));
    // The other game keeps the run's value until its own Undo.
    const int other = list->IndexOf(shown) == 0 ? 1 : 0;
    EXPECT_EQ(list->GameAt(other).GetFieldValue(Description, false), QStringLiteral("got T%1").arg(other + 1));
}

TEST_F(ScriptRunMainTest, ARunThatChangesNothingLeavesTheCatalogUnmodified)
{
    // Writes back the same value, which the run does not count as a change.
    write(QStringLiteral("n.ifs"), header("Title=Nothing") + "begin\r\n  SetField(fieldDescription, GetField(fieldDescription));\r\nend.\r\n");
    runFromMain(QStringLiteral("n.ifs"));
    EXPECT_FALSE(main->fileManager()->modified());
    EXPECT_EQ(main->statusBar()->currentMessage(), QStringLiteral("Games changed: 0"));
}

TEST_F(ScriptRunMainTest, ThePicturePanelShowsTheRunsPicture)
{
    TestServer server;
    // Each request gets a freshly made red 8 by 8 PNG.
    server.route("/cover.png", [](const HttpRequest &) {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return HttpResponse::text(png, "image/png");
    });
    write(QStringLiteral("p.ifs"), header("Title=Picture") + "begin\r\n  GetPicture('" + server.url(QStringLiteral("/cover.png")).toUtf8() + "');\r\nend.\r\n");
    // The dock is shown and T1 selected before the run, so the panel is on screen and starts
    // empty.
    main->pictureDock()->show();
    selectFirstOnly();
    EXPECT_FALSE(controller->Pictures()->HasImage());
    runFromMain(QStringLiteral("p.ifs"));
    ASSERT_TRUE(controller->ShownGame() && controller->ShownGame()->hasPictureData());
    EXPECT_TRUE(controller->Pictures()->HasImage());
}

} // namespace
