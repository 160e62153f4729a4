// F1 in every window opens its page of the manual.
#include "guitest.h"

#include "catalog/appinfo.h"
#include "catalog/gamelist.h"
#include "gui/about/aboutwin.h"
#include "gui/common/shell.h"
#include "gui/exporting/exportwin.h"
#include "gui/game/gamecontroller.h"
#include "gui/importing/importwin.h"
#include "gui/loans/loanwin.h"
#include "gui/main/mainwindow.h"
#include "gui/numbering/numberwin.h"
#include "gui/numbering/renumberwin.h"
#include "gui/numbering/sortbyframe.h"
#include "gui/options/defaultvalueswin.h"
#include "gui/options/languagewin.h"
#include "gui/options/optionswin.h"
#include "gui/pictures/pictureselection.h"
#include "gui/printing/printwin.h"
#include "gui/properties/propertieswin.h"
#include "gui/scripting/scriptpropertieswin.h"
#include "gui/scripting/scriptresultswin.h"
#include "gui/scripting/scriptwin.h"
#include "gui/statistics/statswin.h"
#include "scripting/scriptinfo.h"
#include "settings/settings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace vgc;

namespace {

// One window under test: the name streamed into a failed check, a factory that builds the window
// fresh on each call, and the page F1 must open, written in the same "file#anchor" form the help
// opener hook records.
struct Case
{
    const char *window;
    std::function<std::unique_ptr<QWidget>()> make;
    const char *page; // the page with its anchor, as the address ends
};

// A single catalog created on first call and kept for the whole program, so windows built from a
// GameList pointer get a pointer that stays valid after each window is destroyed.
GameList &games()
{
    static GameList list;
    return list;
}

// The lambda captures the arguments by value, so each call of the factory builds a new W from
// copies of the same arguments and hands it back upcast to a QWidget owner.
template <class W, class... Args>
std::function<std::unique_ptr<QWidget>()> make(Args... args)
{
    return [=] { return std::unique_ptr<QWidget>(std::make_unique<W>(args...)); };
}

class HelpKeys : public ::testing::Test
{
protected:
    // Copies the shipped HTML pages into a temporary program folder before SetProgramFolder points
    // there. Settings are reset so each test starts from defaults, and the help opener is replaced
    // by a hook that only records what would be opened.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The English manual as it ships, in a program folder of our own.
        const QDir shipped(QStringLiteral(VGC_SOURCE_DIR "/data/Help/English"));
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("Help/English"))));
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("Scripts"))));
        for (const QString &page : shipped.entryList({QStringLiteral("*.html")}, QDir::Files))
            ASSERT_TRUE(QFile::copy(shipped.filePath(page), m_dir.filePath(QStringLiteral("Help/English/") + page)));
        SetProgramFolder(m_dir.path() + u'/');
        settings().Reset();
        settings().Options.Display.Logo = false;
        // The hook records the file name plus '#' and the fragment when there is one. A URL ending
        // in numbering.html#sort is recorded as "numbering.html#sort", and one without a fragment
        // as "numbering.html".
        SetHelpOpener([this](const QUrl &url) { m_opened << url.fileName() + (url.hasFragment() ? u'#' + url.fragment() : QString()); });
    }
    // The hook captures this, so it is removed before the fixture and its m_opened list are
    // destroyed.
    void TearDown() override { SetHelpOpener(nullptr); }

    // Presses F1 where the keyboard focus is, as a user does.
    QString pressF1(QWidget &w)
    {
        // Cleared so only the pages opened by this press are counted.
        m_opened.clear();
        w.show();
        w.activateWindow();
        // The key goes to the focus widget, so the window must be active before the focus is read.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        QWidget *focus = QApplication::focusWidget();
        // If the focus sits in some other window, the key is sent to w itself so F1 still reaches
        // the window under test.
        QTest::keyClick(focus && focus->window() == &w ? focus : &w, Qt::Key_F1);
        // value(0) gives an empty string when nothing was opened, so a window without help fails
        // the comparison instead of indexing past the end.
        return m_opened.value(0);
    }

    // Removed with the fixture. It serves as the program folder, holding the manual and the
    // Scripts folder.
    QTemporaryDir m_dir;
    QStringList m_opened;
};

TEST_F(HelpKeys, EveryWindowOpensItsPage)
{
    // Static so the capture-less factory below can name it and it outlives each window built from
    // it.
    static ScriptInfo script(nullptr);
    const QString scripts = m_dir.filePath(QStringLiteral("Scripts"));
    const QString ini = m_dir.filePath(QStringLiteral("scripts.ini"));
    // One entry per window. Several windows share a page and differ only in the anchor they must
    // add.
    const Case cases[] = {
        {"MainWindow", [] {
             // Built by hand instead of with make, because a GameController is constructed on the
             // window and Start is called with an empty list before F1 is pressed.
             auto w = std::make_unique<MainWindow>();
             new GameController(w.get());
             w->Start({});
             return std::unique_ptr<QWidget>(std::move(w));
         }, "mainwindow.html"},
        {"NumberWin", make<NumberWin>(), "numbering.html"},
        {"RenumberWin", make<RenumberWin>(&games()), "numbering.html#renumber"},
        {"SortWin", make<SortWin>(), "numbering.html#sort"},
        {"PropertiesWin", make<PropertiesWin>(QString(), nullptr), "properties.html"},
        {"PictureDragDropWin", make<PictureDragDropWin>(), "pictures.html#import"},
        {"OptionsWin", make<OptionsWin>(), "preferences.html"},
        {"DefaultValuesWin", make<DefaultValuesWin>(), "preferences.html#defaults"},
        {"LanguageWin", make<LanguageWin>(), "language.html"},
        {"AboutWin", make<AboutWin>(), "about.html#credits"},
        {"PrintWin", make<PrintWin>(), "printing.html"},
        {"ExportWin", make<ExportWin>(&games(), QString()), "export.html"},
        {"ImportWin2", make<ImportWin2>(), "import.html"},
        {"LoanWin", make<LoanWin>(&games(), QString(), QStringList()), "loans.html"},
        {"StatsWin", make<StatsWin>(&games(), QString()), "statistics.html"},
        {"ScriptWin", [=] {
             // [=] copies the two paths into the factory, so it does not depend on the test's
             // locals at call time.
             return std::unique_ptr<QWidget>(std::make_unique<ScriptWin>(&games(), QString(), ScriptWindowMode::Scripting, nullptr, scripts, ini));
         }, "scripts.html#running"},
        {"ScriptWin/editor", [=] {
             auto w = std::make_unique<ScriptWin>(&games(), QString(), ScriptWindowMode::Scripting, nullptr, scripts, ini);
             // Shows the second page before F1, which must then open the editor anchor instead of
             // the running one.
             w->ShowPage(1);
             return std::unique_ptr<QWidget>(std::move(w));
         }, "scripts.html#editor"},
        {"ScriptResultsWin", make<ScriptResultsWin>(QString()), "scripts.html#running"},
        {"PickTreeWin", make<PickTreeWin>(), "scripts.html#running"},
        {"PickListWin", make<PickListWin>(), "scripts.html#running"},
        {"ScriptPropertiesWin", [] { return std::unique_ptr<QWidget>(std::make_unique<ScriptPropertiesWin>(script, QStringList())); },
         "scripts.html#editor"},
    };
    // Each window is destroyed when its owner leaves scope at the end of the iteration. The main
    // window is closed first.
    for (const Case &c : cases) {
        std::unique_ptr<QWidget> w = c.make();
        EXPECT_EQ(pressF1(*w), QString::fromLatin1(c.page)) << c.window;
        if (auto *main = qobject_cast<MainWindow *>(w.get()))
            main->close();
    }
}

TEST_F(HelpKeys, StatisticsHasAHelpButton)
{
    // The statistics window offers help through a button too. Clicking button 1 must record
    // exactly one page, with no anchor.
    StatsWin w(&games(), QString());
    w.show();
    QPushButton *help = w.button(1);
    ASSERT_TRUE(help && help->isVisible());
    help->click();
    EXPECT_EQ(m_opened, QStringList{QStringLiteral("statistics.html")});
}

} // namespace
