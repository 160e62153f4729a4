// The message box, the progress window, the document state and the catalog save rule.
#include "guitest.h"

#include "catalog/binarycatalog.h"
#include "catalog/gamelist.h"
#include "gui/common/filemanager.h"
#include "gui/common/messagelist.h"
#include "gui/common/screenfit.h"
#include "gui/dialogs/inputwin.h"
#include "gui/dialogs/messagewin.h"
#include "gui/dialogs/progresswin.h"
#include "gui/main/iconstrip.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStatusTipEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace vgc;

TEST(ScreenFit, SavedWindowsFitTheScreenTheyOpenOn)
{
    // The smallest size FitToScreen may give a window; a saved size below it is grown to it.
    const QSize minimum(640, 420);
    struct Case
    {
        const char *what;
        QRect saved, available, expected;
    };
    // Worked cases: a window that fits stays where it is. One larger than the area is cut to the
    // area. One whose top is above the area is moved down to y 0 and keeps x. One lying entirely
    // outside is centred: (1280-900)/2 = 190 and (690-600)/2 = 45. A 200x100 window keeps its
    // position but grows to 640x420.
    const Case cases[] = {
        {"fits as it is", {100, 80, 1000, 700}, {0, 0, 1920, 1050}, {100, 80, 1000, 700}},
        // A 1440x900 window saved at 1x reopened at 2x on a 1600x1000 screen (800x500 logical).
        {"larger than the screen", {0, 0, 2880, 1800}, {0, 0, 800, 470}, {0, 0, 800, 470}},
        {"title bar above the screen", {200, -300, 900, 600}, {0, 0, 1280, 690}, {200, 0, 900, 600}},
        {"off to the right", {3000, 100, 900, 600}, {0, 0, 1280, 690}, {190, 45, 900, 600}},
        {"on a second screen", {2000, 100, 900, 600}, {1920, 0, 1280, 1000}, {2000, 100, 900, 600}},
        {"below the minimum", {10, 10, 200, 100}, {0, 0, 1280, 690}, {10, 10, 640, 420}},
        // 1280x720 at 1.5x leaves about 853x450 for a window: the minimum still fits.
        {"small screen", {0, 0, 1000, 700}, {0, 30, 853, 450}, {0, 30, 853, 450}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FitToScreen(c.saved, c.available, minimum), c.expected) << c.what;
}

TEST(MessageWin, ReturnsThePositionOfThePressedButtonOrZero)
{
    // The timer fires only once Execute has started the box's own event loop, so the click happens
    // inside the running dialog.
    MessageWin box;
    const MessageButtons four{BtnYes, BtnYesToAll, BtnNo, BtnNoToAll};
    bool firstIsDefault = false;
    QTimer::singleShot(0, &box, [&] {
        firstIsDefault = box.buttons().front()->isDefault();
        box.buttons().at(3)->click();
    });
    // The result counts buttons from 1: the click on index 3 returns 4.
    EXPECT_EQ(box.Execute(QStringLiteral("Delete?"), MsgConfirmation, four), 4);
    EXPECT_EQ(box.buttons().at(3)->text(), QStringLiteral("No to all"));
    EXPECT_TRUE(firstIsDefault);

    // Escape presses no button, so Execute returns 0.
    QTimer::singleShot(0, &box, [&box] { QTest::keyClick(&box, Qt::Key_Escape); });
    EXPECT_EQ(box.Execute(QStringLiteral("Delete?"), MsgConfirmation, four), 0);

    QTimer::singleShot(0, &box, [&box] { box.buttons().at(0)->click(); });
    // This overload takes a caption and the buttons' own texts in place of a message kind and
    // button codes.
    EXPECT_EQ(box.Execute(QStringLiteral("Own"), QStringLiteral("Caption"), {QStringLiteral("Go")}), 1);
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Caption"));
    EXPECT_EQ(box.buttons().at(0)->text(), QStringLiteral("Go"));
}

// Markers are filled in order, whatever their kind; a value holding a marker stays as it is.
TEST(MessageList, FillMessageTakesMarkersInOrder)
{
    // Each kind of marker (%s, %d, %0:s) takes the next value. A value that holds %s is not
    // scanned again, and values beyond the last marker are dropped.
    const struct
    {
        const char *text;
        QStringList values;
        const char *expected;
    } cases[] = {
        {"Delete game %s: \"%s\"?", {QStringLiteral("7"), QStringLiteral("Braid")}, "Delete game 7: \"Braid\"?"},
        {"%d games (%s)", {QStringLiteral("3"), QStringLiteral("x")}, "3 games (x)"},
        {"File %0:s", {QStringLiteral("a.qvr")}, "File a.qvr"},
        {"%s and %s", {QStringLiteral("100%s"), QStringLiteral("b")}, "100%s and b"},
        {"only %s", {QStringLiteral("a"), QStringLiteral("b")}, "only a"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FillMessage(QString::fromUtf8(c.text), c.values), QString::fromUtf8(c.expected)) << c.text;
}

TEST(MessageWin, CopyTextAndCheckBox)
{
    MessageWin box;
    bool checked = false;
    // Checks the box, presses Ctrl+C and then Yes, all within the running dialog.
    QTimer::singleShot(0, &box, [&box] {
        box.checkBox()->setChecked(true);
        QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
        box.buttons().at(0)->click();
    });
    EXPECT_EQ(box.Execute(QStringLiteral("Sure?"), MsgConfirmation, {BtnYes, BtnNo}, QStringLiteral("Do not ask confirmation again"),
                          checked),
              1);
    // The check box state comes back through the reference argument.
    EXPECT_TRUE(checked);
    const QString dashes = QString(27, u'-');
    // The text layout: 27-dash rules around the title and the message, then each button caption
    // followed by three spaces, then the check box as [x] with its text.
    EXPECT_EQ(box.ClipboardText(), dashes + QStringLiteral("\nConfirmation\n") + dashes + QStringLiteral("\nSure?\n") + dashes
                                       + QStringLiteral("\nYes   No   \n") + dashes + QStringLiteral("\n[x] Do not ask confirmation again"));
}

TEST(ProgressWin, PositionsFollowTheMaximum)
{
    ProgressWin win;
    win.SetMaximum(3);
    // With a maximum of 3, position 1 shows 1/3, rounded to 33 %.
    win.SetPosition(1);
    EXPECT_EQ(win.position()->text(), QStringLiteral("33 %"));
    // Position 4 lies past the maximum, so the text stays at 33 %.
    win.SetPosition(4);
    EXPECT_EQ(win.position()->text(), QStringLiteral("33 %"));
    // Step moves the position from 1 to 2, and 2/3 rounds up to 67 %.
    win.Step();
    EXPECT_EQ(win.position()->text(), QStringLiteral("67 %"));
    win.SetMaximum(0);
    win.SetDetail(QString());
    win.SetPosition(0);
    // With a maximum of 0 there is no percentage, and the text is empty.
    EXPECT_TRUE(win.position()->text().isEmpty());

    QWidget owner;
    // Start disables the owner while the work runs, and Finish enables it again.
    win.Start(&owner);
    EXPECT_FALSE(owner.isEnabled());
    bool cancelled = false;
    // Setting a cancel action makes the cancel button visible; Finish hides it again.
    win.SetCancel([&cancelled] { cancelled = true; });
    EXPECT_FALSE(win.cancelButton()->isHidden());
    win.cancelButton()->click();
    EXPECT_TRUE(cancelled);
    win.Finish();
    EXPECT_TRUE(owner.isEnabled());
    EXPECT_TRUE(win.cancelButton()->isHidden());
}

namespace {

// A FileManager whose dialogs and question are scripted.
struct ScriptedFiles
{
    QWidget owner;
    FileManager files{&owner};
    QStringList events;
    // Each entry is answered once, in order. When the list is empty the answer is 0, the same as
    // closing the question.
    QList<int> answers; // to the save question, in turn
    // The name the save dialog returns; an empty name stands for a cancelled dialog.
    QString saveAsName;
    // What OnSave reports through its ok argument.
    bool saveSucceeds = true;

    ScriptedFiles()
    {
        files.AskSave = [this](const QString &text) {
            // Only the text after the last line break is kept, which here is the catalog's name.
            events << QStringLiteral("ask:") + text.section(u'\n', -1);
            return answers.isEmpty() ? 0 : answers.takeFirst();
        };
        files.ChooseSaveFile = [this](const QString &) { return saveAsName; };
        // The open dialog always picks the same name, so a test can tell when Open went through
        // it.
        files.ChooseOpenFile = [] { return QStringLiteral("/picked.qvr"); };
        files.OnNew = [this](const QString &, bool &) { events << QStringLiteral("new"); };
        files.OnOpen = [this](const QString &name, bool &) { events << QStringLiteral("open:") + name; };
        files.OnSave = [this](const QString &name, bool &ok) {
            events << QStringLiteral("save:") + name;
            ok = saveSucceeds;
        };
    }
};

} // namespace

TEST(FileManager, AsksOnlyForModifiedCatalogs)
{
    struct Case
    {
        bool modified;
        int answer;
        bool expectedResult;
        QStringList expectedEvents;
    };
    // Answer 1 saves the catalog and then goes on, 2 goes on without saving, and 3 or 0 stops. An
    // unmodified catalog is never asked about.
    const Case cases[] = {
        {false, 0, true, {QStringLiteral("new")}},
        {true, 1, true, {QStringLiteral("ask:/a.qvr"), QStringLiteral("save:/a.qvr"), QStringLiteral("new")}},
        {true, 2, true, {QStringLiteral("ask:/a.qvr"), QStringLiteral("new")}},
        {true, 3, false, {QStringLiteral("ask:/a.qvr")}},
        {true, 0, false, {QStringLiteral("ask:/a.qvr")}},
    };
    for (const Case &c : cases) {
        ScriptedFiles s;
        s.files.FileName = QStringLiteral("/a.qvr");
        s.files.SetModified(c.modified);
        s.answers = {c.answer};
        EXPECT_EQ(s.files.New(), c.expectedResult) << c.answer;
        EXPECT_EQ(s.events, c.expectedEvents) << c.answer;
        // After a New that went through, the catalog is unmodified and unnamed; a stopped New
        // leaves both as they were.
        EXPECT_EQ(s.files.modified(), c.modified && !c.expectedResult);
        EXPECT_EQ(s.files.FileName.isEmpty(), c.expectedResult);
    }
}

TEST(FileManager, SaveAsFailureKeepsTheNameAndTheChange)
{
    ScriptedFiles s;
    int modifiedSignals = 0;
    QObject::connect(&s.files, &FileManager::modifiedChanged, &s.owner, [&] { ++modifiedSignals; });
    s.files.SetModified(true);
    s.files.SetModified(true);
    // The signal fires only on a real change, so setting the same state twice signals once.
    EXPECT_EQ(modifiedSignals, 1);

    s.saveAsName = QStringLiteral("/new.xml");
    s.saveSucceeds = false;
    EXPECT_FALSE(s.files.Save()); // unnamed: Save goes through Save as
    // A failed save keeps the name chosen in the dialog, so a later Save goes straight to that
    // file.
    EXPECT_EQ(s.files.FileName, QStringLiteral("/new.xml"));
    EXPECT_TRUE(s.files.modified());

    s.saveSucceeds = true;
    EXPECT_TRUE(s.files.Save());
    EXPECT_FALSE(s.files.modified());

    s.saveAsName.clear(); // a cancelled dialog
    // An empty name from the dialog makes SaveAs fail and leaves the earlier name in place.
    EXPECT_FALSE(s.files.SaveAs());
    EXPECT_EQ(s.files.FileName, QStringLiteral("/new.xml"));

    // Close clears the name without telling the modified listeners.
    s.files.SetModified(true);
    const int before = modifiedSignals;
    // Answer 2 closes without saving.
    s.answers = {2};
    EXPECT_TRUE(s.files.Close());
    EXPECT_TRUE(s.files.FileName.isEmpty());
    EXPECT_FALSE(s.files.modified());
    EXPECT_EQ(modifiedSignals, before);

    s.events.clear();
    EXPECT_TRUE(s.files.Open(QString())); // no name: the dialog picks one
    EXPECT_EQ(s.events, QStringList{QStringLiteral("open:/picked.qvr")});
    // The index counts filters from 1 and takes the extension from the filter's pattern; with no
    // filters it gives an empty string, and index 2 of the two filters gives ".xml".
    EXPECT_EQ(s.files.FilterExtension(2), QString());
    s.files.SaveFilters = {QStringLiteral("Catalog (*.qvr)"), QStringLiteral("XML (*.xml)")};
    EXPECT_EQ(s.files.FilterExtension(2), QStringLiteral(".xml"));
}

TEST(IconStrip, RecolouringByColorType)
{
    // A strip 32 wide and 16 high splits into two square icons. The colour of the top-left pixel
    // becomes transparent, which is why the whole strip is filled with it first.
    QImage strip(32, 16, QImage::Format_ARGB32);
    strip.fill(qRgb(0, 255, 0)); // the transparent colour (top-left pixel)
    strip.setPixel(5, 5, qRgb(255, 0, 0));
    strip.setPixel(20, 5, qRgb(0, 0, 200));
    const QList<QImage> icons = SplitIconStrip(strip);
    ASSERT_EQ(icons.size(), 2);
    EXPECT_EQ(qAlpha(icons[0].pixel(0, 0)), 0);
    // Type 1 turns a pixel grey by averaging its channels: (255 + 0 + 0) / 3 = 85.
    const QRgb grey = RecolourIcon(icons[0], 1).pixel(5, 5);
    EXPECT_EQ(qRed(grey), 85);
    EXPECT_EQ(qGreen(grey), 85);
    EXPECT_EQ(qBlue(grey), 85);
    // RecolourIcon returns a new image, so the source icon keeps its red.
    EXPECT_EQ(icons[0].pixel(5, 5), qRgb(255, 0, 0)); // the hot copy keeps its colour
    // Type 2 blends each channel by these weights: a red of 255 gives (19125 + 45900) / 256 = 254.
    EXPECT_EQ(qRed(RecolourIcon(icons[0], 2).pixel(5, 5)), (75 * 255 + 180 * 255) / 256);
    // Pixel (20, 5) of the strip is (4, 5) in the second icon; type 3 gives its blue channel of
    // 200 as (9600 + 36000) / 256 = 178.
    EXPECT_EQ(qBlue(RecolourIcon(icons[1], 3).pixel(4, 5)), (75 * 128 + 180 * 200) / 256);
    EXPECT_EQ(RecolourIcon(icons[0], 4), icons[0]);
}

TEST(Dialogs, ListChoiceInputAndHints)
{
    QWidget owner;
    ListWin list(&owner);
    list.list()->addItems({QStringLiteral("short"), QString(80, u'w')});
    // Button 3 is OK, and it stays disabled until a row is current.
    QPushButton *ok = list.button(3);
    EXPECT_FALSE(ok->isEnabled());
    const int before = list.width();
    list.FitWidth();
    EXPECT_GT(list.width(), before); // widened to the long item
    QTimer::singleShot(0, &list, [&list, ok] {
        list.list()->setCurrentRow(0);
        EXPECT_TRUE(ok->isEnabled());
        list.list()->setCurrentRow(1);
        // A double-click on an item accepts the list window, which ends Execute with true.
        emit list.list()->itemDoubleClicked(list.list()->item(1));
    });
    EXPECT_TRUE(list.Execute(QStringLiteral("Pick")));
    EXPECT_EQ(list.list()->currentRow(), 1);

    InputWin input(&owner);
    QString text = QStringLiteral("old");
    QTimer::singleShot(0, &input, [&input] {
        // The old text starts selected, so typing replaces it.
        EXPECT_EQ(input.edit()->selectedText(), QStringLiteral("old"));
        QTest::keyClicks(input.edit(), QStringLiteral("new"));
        input.button(3)->click();
    });
    EXPECT_TRUE(input.Execute(QStringLiteral("Caption"), QStringLiteral("Prompt"), text));
    EXPECT_EQ(text, QStringLiteral("new"));
    // Button 4 cancels, and the text keeps the value the previous Execute gave it.
    QTimer::singleShot(0, &input, [&input] { input.button(4)->click(); });
    EXPECT_FALSE(input.Execute(QStringLiteral("Caption"), QStringLiteral("Prompt"), text));
    EXPECT_EQ(text, QStringLiteral("new"));

    // The bottom line shows the long hint of the control under the pointer.
    input.show();
    QStatusTipEvent tip(QStringLiteral("Long hint"));
    QCoreApplication::sendEvent(&input, &tip);
    EXPECT_EQ(input.hintLabel()->text(), QStringLiteral("Long hint"));
    // Button 1 of the input window is not shown.
    EXPECT_TRUE(input.button(1)->isHidden());
}
