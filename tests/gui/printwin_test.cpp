// The print window offscreen: template list, refresh on selection, zoom box, the print command's
// state, the sort choice and the template editor. With VGC_SCREENSHOTS set it also saves a
// screenshot of the window (run under xvfb-run with QT_QPA_PLATFORM=xcb for real fonts).
#include "guitest.h"

#include "catalog/appinfo.h"
#include "catalog/binarycatalog.h"
#include "catalog/fields.h"
#include "catalog/gamelist.h"
#include "gui/dialogs/messagewin.h"
#include "gui/main/mainwindow.h"
#include "gui/numbering/includegamframe.h"
#include "gui/numbering/sortbyframe.h"
#include "gui/printing/printwin.h"
#include "settings/settings.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewWidget>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWheelEvent>

using namespace vgc;

namespace {

// A minimal template: a page header reading Header and one detail line per game with its number
// and original title, so a page reads Header, then lines such as 1 Myst.
const char kList[] = R"(<report version="1">
  <pageHeader height="6"><text width="50" height="6">Header</text></pageHeader>
  <detail height="6"><text width="80" height="6">[Number] [OriginalTitle]</text></detail>
</report>)";

// ASSERT_TRUE in a void helper ends only this function on failure. The file is closed and flushed
// when f goes out of scope, before anything reads it.
void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class PrintWinTest : public ::testing::Test
{
protected:
    // Each test gets an empty Templates folder under a temporary program folder and three games
    // whose numbers run opposite to their order in the catalog.
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        QDir(m_folder.path()).mkpath(QStringLiteral("Templates"));
        SetProgramFolder(m_folder.path() + u'/');
        settings().Reset();
        // Each message box is recorded by its text and answered with the next queued button, or 1
        // when the queue is empty.
        MessageWin::setAnswerHook([this](MessageWin &box) {
            m_messages << box.textLabel()->text();
            return m_answers.isEmpty() ? 1 : m_answers.takeFirst();
        });
        // The numbers count down from 3, so Zelda is 3, Asteroids 2 and Myst 1; a report by number
        // therefore lists Myst first.
        int n = 3;
        for (const char *title : {"Zelda", "Asteroids", "Myst"}) {
            GamePtr g = std::make_shared<Game>();
            g->InitFields();
            g->setNumber(n--);
            g->SetFieldValue(OriginalTitle, QString::fromUtf8(title));
            m_catalog.Add(g);
        }
    }
    void TearDown() override { MessageWin::setAnswerHook({}); }

    QString templatePath(const QString &name) const { return m_folder.path() + QStringLiteral("/Templates/") + name; }
    // Finds a list entry by its exact caption and returns nullptr when there is none.
    static QTreeWidgetItem *item(PrintWin &win, const QString &caption)
    {
        const auto found = win.Templates()->findItems(caption, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }
    static bool printEnabled(PrintWin &win) { return win.action(QStringLiteral("ActionPrint"))->isEnabled(); }
    QStringList catalogTitles() const
    {
        QStringList out;
        for (const GamePtr &g : m_catalog)
            out << g->text(OriginalTitle);
        return out;
    }

    QTemporaryDir m_folder;
    GameList m_catalog;
    QStringList m_messages;
    QList<int> m_answers; // message box buttons in order (1 Yes, 2 No, 3 Cancel); Yes when empty
};

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file gives an empty array, so checks on its content fail instead of
    // crashing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QsciScintilla *designer(PrintWin &win)
{
    return win.findChild<QsciScintilla *>(QStringLiteral("EditTemplate"));
}

QString selectedPath(PrintWin &win)
{
    const auto items = win.Templates()->selectedItems();
    // The full path of a template is kept in the user role of the first column, beside the caption
    // that is shown.
    return items.isEmpty() ? QString() : items.first()->data(0, Qt::UserRole).toString();
}

TEST_F(PrintWinTest, EmptyTemplatesFolderLeavesNothingToPrint)
{
    PrintWin win;
    // With no .vgr file the window opens with an empty list, a title naming no file, printing
    // disabled, no prepared layout and the zoom box at 100 %.
    win.Show(m_folder.filePath(QStringLiteral("games.qvr")), &m_catalog);
    EXPECT_EQ(win.Templates()->topLevelItemCount(), 0);
    EXPECT_EQ(win.windowTitle(), QStringLiteral("Print - <no file selected>"));
    EXPECT_FALSE(printEnabled(win));
    EXPECT_FALSE(win.Layout().isPrepared());
    EXPECT_EQ(win.findChild<QComboBox *>(QStringLiteral("CBZoom"))->currentText(), QStringLiteral("100 %"));
}

TEST_F(PrintWinTest, ListsTemplatesAndSelectingOneBuildsThePreview)
{
    write(templatePath(QStringLiteral("b list.vgr")), kList);
    write(templatePath(QStringLiteral("A list.vgr")), kList);
    // Broken is listed even though its detail height is not a number, and its error shows only
    // once it is selected; notes.txt is left out because it is not a .vgr file.
    write(templatePath(QStringLiteral("Broken.vgr")), "<report version=\"1\">\n<detail height=\"x\"/></report>");
    write(templatePath(QStringLiteral("notes.txt")), "not a template");
    PrintWin win;
    win.Show(m_folder.filePath(QStringLiteral("games.qvr")), &m_catalog);
    QTreeWidget *list = win.Templates();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    // Captions drop the extension and sort without regard to case: A list, b list, then Broken,
    // because the space after b sorts before r.
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("A list"));
    EXPECT_EQ(list->topLevelItem(1)->text(0), QStringLiteral("b list"));
    EXPECT_EQ(list->topLevelItem(2)->text(0), QStringLiteral("Broken"));
    // Nothing is selected at first, so nothing is prepared or printable.
    EXPECT_TRUE(list->selectedItems().isEmpty());
    EXPECT_FALSE(printEnabled(win));

    list->setCurrentItem(item(win, QStringLiteral("b list")));
    EXPECT_EQ(win.windowTitle(), QStringLiteral("Print - ") + templatePath(QStringLiteral("b list.vgr")));
    ASSERT_TRUE(win.Layout().isPrepared());
    // The page lists the games by number, not in catalog order: Myst 1, Asteroids 2, Zelda 3.
    EXPECT_EQ(win.Layout().PageTexts(0),
              (QStringList{QStringLiteral("Header"), QStringLiteral("1 Myst"), QStringLiteral("2 Asteroids"), QStringLiteral("3 Zelda")}));
    EXPECT_TRUE(printEnabled(win));
    // The job title joins the program's name, the catalog's file name without its folder, and the
    // template's caption.
    EXPECT_EQ(win.JobTitle(), QStringLiteral("Velmaris Game Catalog - games.qvr - b list"));

    // A template that cannot be read: its error, no selection, nothing to print.
    list->setCurrentItem(item(win, QStringLiteral("Broken")));
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_messages[0].startsWith(QStringLiteral("Unable to load template for preview: line 2: ")));
    EXPECT_TRUE(list->selectedItems().isEmpty());
    EXPECT_EQ(win.windowTitle(), QStringLiteral("Print - <no file selected>"));
    EXPECT_FALSE(printEnabled(win));
    EXPECT_FALSE(win.Layout().isPrepared());
}

TEST_F(PrintWinTest, GamesToIncludeAndSortOnlyChangeThePrintList)
{
    write(templatePath(QStringLiteral("List.vgr")), kList);
    PrintWin win;
    win.Show(QString(), &m_catalog);
    win.Templates()->setCurrentItem(item(win, QStringLiteral("List")));
    const QStringList before = catalogTitles();

    QComboBox *order = win.findChild<QComboBox *>(QStringLiteral("EOrderBy"));
    ASSERT_TRUE(order);
    // setCurrentIndex alone does not emit activated, which Qt sends only for a user's choice, so
    // the signal is emitted by hand as a click would.
    order->setCurrentIndex(SortByFrame::ByOriginalTitle);
    emit order->activated(SortByFrame::ByOriginalTitle);
    ASSERT_EQ(win.PrintList().Count(), 3);
    EXPECT_EQ(win.PrintList().GameAt(0).text(OriginalTitle), QStringLiteral("Asteroids"));
    EXPECT_EQ(win.PrintList().GameAt(2).text(OriginalTitle), QStringLiteral("Zelda"));
    // Sorting changes only the print list; the catalog's own order is untouched.
    EXPECT_EQ(catalogTitles(), before) << "the catalog keeps its order";

    // "Checked" with no checked game: a report without records, still printable.
    for (const GamePtr &g : m_catalog)
        g->setChecked(false);
    // With every game unchecked, including only checked games leaves none, yet the header still
    // makes one page.
    win.findChild<IncludegamFrame *>()->SetState(StateChecked);
    EXPECT_EQ(win.PrintList().Count(), 0);
    EXPECT_EQ(win.Layout().PageTexts(0), QStringList{QStringLiteral("Header")});
    EXPECT_TRUE(printEnabled(win));
}

TEST_F(PrintWinTest, ZoomBoxCommands)
{
    const struct
    {
        const char *text;
        int expected;
    } parsed[] = {{"250 %", 250}, {"abc", 100}, {"", 100}, {"0", 1}, {"75%", 75}, {" 50", 100}, {"12abc", 12}};
    for (const auto &c : parsed)
        EXPECT_EQ(PrintWin::ParseZoom(QString::fromUtf8(c.text)), c.expected) << c.text;

    PrintWin win;
    win.Show(QString(), &m_catalog);
    QComboBox *zoom = win.findChild<QComboBox *>(QStringLiteral("CBZoom"));
    const struct
    {
        const char *typed;
        const char *command; // empty: the typed text is confirmed with Enter
        const char *shown;
    } steps[] = {
        {"250 %", "ActionZoomIn", "260 %"}, {"abc", "", "100 %"}, {"5 %", "ActionZoomOut", "1 %"}, {"40", "ActionZoomOut", "30 %"},
    };
    for (const auto &s : steps) {
        zoom->setEditText(QString::fromUtf8(s.typed));
        if (*s.command)
            win.action(QString::fromUtf8(s.command))->trigger();
        else
            emit zoom->lineEdit()->returnPressed();
        EXPECT_EQ(zoom->currentText(), QString::fromUtf8(s.shown)) << s.typed << " " << s.command;
        // The box and the window's zoom value must agree after every step.
        EXPECT_EQ(win.Zoom(), PrintWin::ParseZoom(QString::fromUtf8(s.shown)));
    }
    win.action(QStringLiteral("ActionPageWidth"))->trigger();
    EXPECT_EQ(zoom->currentText(), QStringLiteral("%1 %").arg(win.Zoom())) << "a preview mode shows its zoom";

    // Ctrl and the wheel zoom by 10 a notch.
    win.SetZoom(100);
    QWidget *viewport = win.Preview()->findChild<QGraphicsView *>()->viewport();
    const auto wheel = [viewport](int delta, Qt::KeyboardModifiers modifiers) {
        // The event carries only a vertical angle delta, and 120 is one notch of a standard wheel:
        // 240 is two notches, +20 to 120, then -120 is one notch back to 110.
        QWheelEvent event(QPointF(10, 10), viewport->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
    };
    wheel(240, Qt::ControlModifier);
    EXPECT_EQ(zoom->currentText(), QStringLiteral("120 %"));
    wheel(-120, Qt::ControlModifier);
    EXPECT_EQ(zoom->currentText(), QStringLiteral("110 %"));
    wheel(-120, Qt::NoModifier);
    EXPECT_EQ(zoom->currentText(), QStringLiteral("110 %")) << "without Ctrl the wheel scrolls";
}

TEST_F(PrintWinTest, DesignerSavesAndRefreshesAndLoadedTemplatesStayWithTheWindow)
{
    QTemporaryDir elsewhere;
    const QString other = elsewhere.filePath(QStringLiteral("Mine.vgr"));
    write(other, kList);
    {
        PrintWin win;
        win.Show(QString(), &m_catalog);
        // A template from outside the Templates folder is added to this window's list, selected,
        // and its preview built.
        win.SelectTemplateFile(other);
        ASSERT_EQ(win.Templates()->topLevelItemCount(), 1);
        EXPECT_EQ(win.Templates()->selectedItems().value(0)->text(0), QStringLiteral("Mine"));
        EXPECT_TRUE(win.Layout().isPrepared());

        win.OpenDesigner();
        auto *editor = win.findChild<QsciScintilla *>(QStringLiteral("EditTemplate"));
        ASSERT_TRUE(editor);
        EXPECT_FALSE(win.findChild<QWidget *>(QStringLiteral("PanelDesigner"))->isHidden());
        EXPECT_EQ(editor->text(), QString::fromUtf8(kList));
        // The editor shows the file's text exactly; changing the header and saving must rebuild
        // the preview from the saved text.
        editor->setText(editor->text().replace(QStringLiteral(">Header<"), QStringLiteral(">Changed<")));
        ASSERT_TRUE(win.SaveDesigner());
        EXPECT_EQ(win.Layout().PageTexts(0).value(0), QStringLiteral("Changed")) << "saving refreshes the preview";
        EXPECT_EQ(win.Templates()->topLevelItemCount(), 1) << "the same file is not listed twice";
    }
    // A new window starts from the Templates folder alone, so the file picked in the earlier
    // window does not come back.
    PrintWin next;
    next.Show(QString(), &m_catalog);
    EXPECT_EQ(next.Templates()->topLevelItemCount(), 0) << "the next window lists the Templates folder only";
}

TEST_F(PrintWinTest, CtrlPOfTheMainWindowOpensItOnTheOpenCatalog)
{
    write(templatePath(QStringLiteral("List.vgr")), kList);
    const QString file = m_folder.filePath(QStringLiteral("shelf.qvr"));
    SaveBinaryCatalog(m_catalog, file);
    settings().Options.Display.Logo = false;
    MainWindow main;
    main.show();
    main.Start({file});
    QString title;
    int templates = -1;
    // The timer fires inside the modal loop that the print command starts. It picks the first
    // template, reads the title and the count, and rejects so that trigger returns. If the active
    // modal widget is not a print window, the values keep their initial settings and the checks
    // below fail.
    QTimer::singleShot(0, &main, [&] {
        auto *win = qobject_cast<PrintWin *>(QApplication::activeModalWidget());
        if (!win)
            return;
        win->Templates()->setCurrentItem(win->Templates()->topLevelItem(0));
        title = win->JobTitle();
        templates = win->Templates()->topLevelItemCount();
        win->reject();
    });
    QAction *print = main.findChild<QAction *>(QStringLiteral("ActionFilePrint"));
    ASSERT_TRUE(print);
    EXPECT_EQ(print->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));
    print->trigger();
    EXPECT_EQ(templates, 1);
    // The title shows shelf.qvr, the file the main window opened.
    EXPECT_EQ(title, QStringLiteral("Velmaris Game Catalog - shelf.qvr - List"));
}

TEST_F(PrintWinTest, DesignerNeverWritesOverAShippedTemplateNorSavesABrokenOne)
{
    const QString shipped = templatePath(QStringLiteral("List.vgr"));
    // Edits to a template in the Templates folder are written under the same name in
    // Templates/User.
    const QString copy = templatePath(QStringLiteral("User/List.vgr"));
    write(shipped, kList);
    PrintWin win;
    win.Show(QString(), &m_catalog);
    win.Templates()->setCurrentItem(item(win, QStringLiteral("List")));
    win.OpenDesigner();
    QsciScintilla *editor = designer(win);
    ASSERT_TRUE(editor);

    // Replacing the closing tag with an opening one makes the XML invalid, so nothing is written
    // anywhere and one message gives the reason.
    editor->setText(QString::fromUtf8(kList).replace(QStringLiteral("</report>"), QStringLiteral("<report>")));
    EXPECT_FALSE(win.SaveDesigner());
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_messages[0].startsWith(QLatin1String("The template was not saved, it is not valid: "))) << m_messages[0].toStdString();
    EXPECT_EQ(readFile(shipped), kList);
    EXPECT_FALSE(QFileInfo::exists(copy));

    editor->setText(QString::fromUtf8(kList).replace(QStringLiteral(">Header<"), QStringLiteral(">Changed<")));
    ASSERT_TRUE(win.SaveDesigner());
    EXPECT_EQ(readFile(shipped), kList) << "the shipped template stays as it came";
    EXPECT_TRUE(readFile(copy).contains(">Changed<"));
    // The list still has one entry: the user's copy replaces the shipped one there and becomes the
    // selection.
    EXPECT_EQ(win.Templates()->topLevelItemCount(), 1) << "the user's copy takes the shipped one's place";
    EXPECT_EQ(QFileInfo(selectedPath(win)), QFileInfo(copy));
    EXPECT_EQ(win.Layout().PageTexts(0).value(0), QStringLiteral("Changed"));

    QString suggested;
    // ChooseSaveName is asked for the name instead of a dialog. It receives the suggested path,
    // here the current user copy, and returns the chosen one; the .vgr extension is added when
    // missing, so User/Other becomes User/Other.vgr.
    win.ChooseSaveName = [&](const QString &s) {
        suggested = s;
        return templatePath(QStringLiteral("User/Other"));
    };
    ASSERT_TRUE(win.SaveDesignerAs());
    EXPECT_EQ(QFileInfo(suggested), QFileInfo(copy));
    EXPECT_TRUE(readFile(templatePath(QStringLiteral("User/Other.vgr"))).contains(">Changed<"));
    EXPECT_EQ(win.Templates()->topLevelItemCount(), 2);
    EXPECT_EQ(win.Templates()->selectedItems().value(0)->text(0), QStringLiteral("Other"));

    // A name in the shipped folder still lands in the user's.
    win.ChooseSaveName = [&](const QString &) { return shipped; };
    ASSERT_TRUE(win.SaveDesignerAs());
    EXPECT_EQ(readFile(shipped), kList);
}

TEST_F(PrintWinTest, DesignerAsksBeforeDroppingEditsOnSwitchingAndClosing)
{
    write(templatePath(QStringLiteral("A.vgr")), kList);
    // B differs from A only in its header, Bee, so the editor's text shows which template it
    // holds.
    write(templatePath(QStringLiteral("B.vgr")), QByteArray(kList).replace(">Header<", ">Bee<"));
    PrintWin win;
    win.Show(QString(), &m_catalog);
    // The window is shown so that reject and isVisible below act on a visible window.
    win.show();
    win.Templates()->setCurrentItem(item(win, QStringLiteral("A")));
    win.OpenDesigner();
    QsciScintilla *editor = designer(win);
    // Appending a comment leaves the editor with unsaved edits, which makes switching templates
    // ask first.
    editor->append(QStringLiteral("<!-- edited -->\n"));

    m_answers = {3}; // Cancel: the list goes back to the template being edited
    win.Templates()->setCurrentItem(item(win, QStringLiteral("B")));
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("The template \"A\" has been modified. Do you want to save it?")});
    EXPECT_EQ(win.Templates()->selectedItems().value(0)->text(0), QStringLiteral("A"));
    EXPECT_TRUE(editor->text().contains(QLatin1String("edited")));

    m_answers = {2}; // No: the edits go, the editor shows the template clicked
    win.Templates()->setCurrentItem(item(win, QStringLiteral("B")));
    EXPECT_EQ(win.Templates()->selectedItems().value(0)->text(0), QStringLiteral("B"));
    EXPECT_TRUE(editor->text().contains(QLatin1String(">Bee<")));
    EXPECT_FALSE(readFile(templatePath(QStringLiteral("A.vgr"))).contains("edited"));

    m_messages.clear();
    editor->append(QStringLiteral("<!-- edited -->\n"));
    m_answers = {3};
    // Cancel on closing the designer keeps its panel open, and Cancel on closing the window keeps
    // it visible; each asks once, hence the two messages.
    win.findChild<QAction *>(QStringLiteral("ActionDesignerClose"))->trigger();
    EXPECT_FALSE(win.findChild<QWidget *>(QStringLiteral("PanelDesigner"))->isHidden());
    m_answers = {3};
    win.reject();
    EXPECT_TRUE(win.isVisible());
    EXPECT_EQ(m_messages.size(), 2);
    m_answers = {1}; // Yes saves, as the user's copy
    win.reject();
    EXPECT_FALSE(win.isVisible());
    // Yes saves B's edits to Templates/User/B.vgr, leaves the shipped B.vgr untouched, and lets
    // the window close.
    EXPECT_TRUE(readFile(templatePath(QStringLiteral("User/B.vgr"))).contains("edited"));
    EXPECT_FALSE(readFile(templatePath(QStringLiteral("B.vgr"))).contains("edited"));
}

TEST(PrintWinScreenshot, ShippedTemplateOverTheSample)
{
    const QString out = qEnvironmentVariable("VGC_SCREENSHOTS");
    if (out.isEmpty())
        GTEST_SKIP() << "VGC_SCREENSHOTS not set";
    // A fixed icon theme keeps the toolbar icons the same from one run to the next.
    QIcon::setThemeName(QStringLiteral("breeze"));
    // The application folder serves as the program folder, where the sample catalog and the
    // templates named Cards and By platform must be found.
    const QString bin = QCoreApplication::applicationDirPath() + u'/';
    SetProgramFolder(bin);
    settings().Reset();
    settings().Print.WindowWidth = 1180;
    settings().Print.WindowHeight = 760;
    settings().Print.ReportsListWidth = 230;
    GameList catalog;
    const QString sample = bin + QStringLiteral("sample.qvr");
    LoadBinaryCatalog(catalog, sample);
    PrintWin win;
    win.Show(sample, &catalog);
    win.show();
    win.Templates()->setCurrentItem(win.Templates()->findItems(QStringLiteral("Cards"), Qt::MatchExactly).value(0));
    win.action(QStringLiteral("ActionPageWidth"))->trigger();
    // Twenty rounds of event processing let the preview lay out and draw before the grab.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(win.grab().save(QDir(out).filePath(QStringLiteral("print-window.png"))));

    win.Templates()->setCurrentItem(win.Templates()->findItems(QStringLiteral("By platform"), Qt::MatchExactly).value(0));
    win.OpenDesigner();
    win.action(QStringLiteral("ActionFullPage"))->trigger();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(win.grab().save(QDir(out).filePath(QStringLiteral("print-designer.png"))));
}

// A new layout shows the top of the first page, not where the view was left or the last page.
TEST_F(PrintWinTest, PreviewOpensAtTheTop)
{
    // 147 more games, numbered 4 to 150, give enough pages for the preview to scroll at 200 %.
    for (int i = 4; i <= 150; ++i) {
        GamePtr g = std::make_shared<Game>();
        g->InitFields();
        g->setNumber(i);
        m_catalog.Add(g);
    }
    write(templatePath(QStringLiteral("A list.vgr")), kList);
    write(templatePath(QStringLiteral("B list.vgr")), kList);
    PrintWin win;
    win.Show(QString(), &m_catalog);
    win.SetZoom(200);
    win.Templates()->setCurrentItem(item(win, QStringLiteral("A list")));
    QScrollBar *bar = win.Preview()->findChild<QGraphicsView *>()->verticalScrollBar();
    // The wait lets the preview lay out, so the scroll bar has its range.
    QTest::qWait(50);
    ASSERT_GT(bar->maximum(), bar->minimum());
    EXPECT_EQ(bar->value(), bar->minimum());
    // The view is moved to the bottom; choosing another template must bring it back to the top.
    bar->setValue(bar->maximum());
    win.Templates()->setCurrentItem(item(win, QStringLiteral("B list")));
    QTest::qWait(50);
    EXPECT_EQ(bar->value(), bar->minimum());
}

} // namespace

namespace {

// The preview draws the pages in view only; its commands, page box and keys move through them,
// and the whole report still goes to a PDF.
TEST_F(PrintWinTest, PreviewDrawsOnlyThePagesInViewAndPagesThrough)
{
    // 1997 more games, numbered 4 to 2000, make far more than 40 pages, too many for the layout to
    // be complete right after selection.
    for (int i = 4; i <= 2000; ++i) {
        GamePtr g = std::make_shared<Game>();
        g->InitFields();
        g->setNumber(i);
        m_catalog.Add(g);
    }
    write(templatePath(QStringLiteral("List.vgr")), kList);
    PrintWin win;
    win.Show(QString(), &m_catalog);
    win.show();
    win.activateWindow();
    // Key clicks reach the view only in an active window, so the test waits for activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&win));
    auto *preview = win.findChild<ReportPreview *>(QStringLiteral("Preview"));
    auto *box = win.findChild<QSpinBox *>(QStringLiteral("SEPage"));
    auto *count = win.findChild<QLabel *>(QStringLiteral("LPages"));
    ASSERT_TRUE(preview && box && count);
    // Before a template is chosen, the preview holds one blank page and there is nothing to
    // export.
    EXPECT_EQ(count->text().trimmed(), QStringLiteral("/ 1")) << "no template: one blank page";
    EXPECT_FALSE(win.action(QStringLiteral("ActionExportPdf"))->isEnabled());

    // The first pages show at once; the others are laid out while the window runs, their count
    // shown as "…" until known.
    win.Templates()->setCurrentItem(item(win, QStringLiteral("List")));
    EXPECT_FALSE(win.Layout().isComplete());
    EXPECT_GE(preview->pageCount(), 2);
    EXPECT_EQ(count->text().trimmed(), QStringLiteral("/ …"));
    // qWaitFor runs events until the layout is complete and fails if its timeout passes first.
    ASSERT_TRUE(QTest::qWaitFor([&win] { return win.Layout().isComplete(); }));
    QTest::qWait(20);
    const int pages = win.Layout().PageCount();
    ASSERT_GT(pages, 40);
    EXPECT_EQ(preview->pageCount(), pages);
    EXPECT_EQ(count->text().trimmed(), QStringLiteral("/ %1").arg(pages));
    EXPECT_EQ(box->value(), 1);
    EXPECT_GE(preview->drawnPages(), 1) << "the first page is on screen";
    // At the start only the first page, or the first two, have been drawn.
    EXPECT_LE(preview->drawnPages(), 2);

    QWidget *view = preview->findChild<QGraphicsView *>();
    const auto trigger = [&win](const char *name) { win.action(QString::fromLatin1(name))->trigger(); };
    // Each step is a command, a page typed into the box or a key on the view, paired with the page
    // it must reach. Next on the last page and Prev on the first stay where they are.
    const struct
    {
        std::function<void()> step;
        int page;
    } steps[] = {
        {[&] { trigger("ActionNext"); }, 2},
        {[&] { trigger("ActionLast"); }, pages},
        {[&] { trigger("ActionNext"); }, pages},
        {[&] { trigger("ActionPrev"); }, pages - 1},
        {[&] { trigger("ActionFirst"); }, 1},
        {[&] { trigger("ActionPrev"); }, 1},
        {[&] { box->setValue(5); }, 5},
        {[&] { QTest::keyClick(view, Qt::Key_End); }, pages},
        {[&] { QTest::keyClick(view, Qt::Key_Home); }, 1},
        {[&] { QTest::keyClick(view, Qt::Key_PageDown); }, 2},
        {[&] { QTest::keyClick(view, Qt::Key_PageUp); }, 1},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        steps[i].step();
        QCoreApplication::processEvents();
        EXPECT_EQ(preview->currentPage(), steps[i].page) << "step " << i;
        EXPECT_EQ(box->value(), steps[i].page) << "step " << i;
    }
    // Jumping to the last page and back draws only the pages landed on, so fewer than half have
    // been drawn.
    EXPECT_LT(preview->drawnPages(), pages / 2) << "pages passed over are never drawn";

    // Scrolling by hand moves the page number along.
    QScrollBar *bar = preview->view()->verticalScrollBar();
    // Scrolling to the bottom by hand sets the page box to the last page.
    bar->setValue(bar->maximum());
    EXPECT_EQ(box->value(), pages);

    // Ctrl with plus or minus zooms; the two-page and whole-page modes show their zoom.
    QComboBox *zoom = win.findChild<QComboBox *>(QStringLiteral("CBZoom"));
    win.SetZoom(100);
    // Ctrl with plus and then minus steps the zoom from 100 to 110 and back.
    QTest::keyClick(view, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(zoom->currentText(), QStringLiteral("110 %"));
    QTest::keyClick(view, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(zoom->currentText(), QStringLiteral("100 %"));
    trigger("ActionTwoPages");
    const int twoPages = win.Zoom();
    trigger("ActionFullPage");
    // The whole-page mode gives a larger zoom than the two-page mode.
    EXPECT_GT(win.Zoom(), twoPages);
    EXPECT_EQ(zoom->currentText(), QStringLiteral("%1 %").arg(win.Zoom()));

    // The whole report goes to the PDF, not only the pages that were drawn.
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("list"));
    // ChooseExportName receives a suggested path ending in the template's name with .pdf and
    // returns a name without an extension, to which .pdf is added.
    win.ChooseExportName = [&pdf](const QString &suggested) {
        EXPECT_TRUE(suggested.endsWith(QStringLiteral("/List.pdf"))) << qPrintable(suggested);
        return pdf;
    };
    trigger("ActionExportPdf");
    const QByteArray written = readFile(pdf + QStringLiteral(".pdf"));
    ASSERT_TRUE(written.startsWith("%PDF"));
    // Each page object is counted by /Type /Page followed by a newline, a carriage return, a slash
    // or a space; the page tree's /Type /Pages has an s next and is left out. The count must equal
    // the laid-out pages.
    EXPECT_EQ(written.count("/Type /Page\n") + written.count("/Type /Page\r") + written.count("/Type /Page/") + written.count("/Type /Page "), pages);
    // Writing the PDF draws no pages in the preview.
    EXPECT_LT(preview->drawnPages(), pages / 2);
}

} // namespace
