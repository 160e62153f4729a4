/*
 * Tests GameFrame, the game editing form. Each test loads a Game with LoadGame, changes controls
 * through the test helpers, and commits with SaveGame, which writes the controls back and clears
 * FormModified. The tests also check the rating stars, the pick-list combo boxes and the
 * custom-field captions. They share global state: catalogOptions().ratingTrunc is reset around
 * every test, and the custom field display names are restored with ResetFieldNames.
 */
#include "guitest.h"

#include "catalog/catalogoptions.h"
#include "catalog/fields.h"
#include "catalog/game.h"
#include "catalog/gamelist.h"
#include "catalog/localeutil.h"
#include "gui/game/formwidgets.h"
#include "gui/game/gameframe.h"
#include "game_testutil.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace vgc;
using namespace vgc::test;

namespace {

// Counts the labels named prefix plus 0 to 9 that are not hidden. findChild matches the whole
// name, so "Star" counts Star0..Star9 and never StarHalf or StarGrey labels.
int visibleCount(GameFrame &f, const char *prefix)
{
    int n = 0;
    for (int k = 0; k < 10; ++k)
        if (!f.findChild<QLabel *>(QLatin1String(prefix) + QString::number(k))->isHidden())
            ++n;
    return n;
}

// Builds a filled-in game used by several tests: number 7, rating 75 (seven and a half stars),
// year 2019, an empty borrower and comments that already use CRLF line breaks.
Game sampleGame()
{
    Game g;
    g.InitFields();
    g.setNumber(7);
    g.setText(OriginalTitle, QStringLiteral("Outer Wilds"));
    g.setText(Borrower, QString());
    g.setIntValue(Rating, 75);
    g.setIntValue(Year, 2019);
    // Dates are stored as a day count, so they go through DaysFromDate both here and in the
    // checks.
    g.setIntValue(Date, DaysFromDate(QDate(2021, 3, 4)));
    g.setText(Comments, QStringLiteral("line one\r\nline two"));
    return g;
}

class GameFormTest : public ::testing::Test
{
protected:
    // One test switches rating truncation on, and it is a global option, so both hooks force it
    // off to keep the tests independent.
    void SetUp() override { catalogOptions().ratingTrunc = false; }
    void TearDown() override { catalogOptions().ratingTrunc = false; }
};

// Types a value into every editable control, commits, and then checks that the commit round-trips
// through a fresh game.
TEST_F(GameFormTest, EveryKindOfFieldIsEditedAndCommitted)
{
    GameFrame form;
    Game g = sampleGame();
    form.LoadGame(g);
    // Loading alone must not mark the form modified, or every game would look edited.
    EXPECT_FALSE(form.FormModified());

    const struct
    {
        const char *control;
        int field;
        QString typed;
        // Differs from typed only for the multi-line fields, where a bare "\n" is stored as
        // "\r\n", e.g. "a\nb" becomes "a\r\nb".
        QString stored; // GetFieldValue(field, false) after the commit
    } cases[] = {
        {"EMedia", MediaLabel, QStringLiteral("BX-12"), QStringLiteral("BX-12")},
        {"EOriginalTitle", OriginalTitle, QStringLiteral("Tunic"), QStringLiteral("Tunic")},
        {"ETranslatedTitle", TranslatedTitle, QStringLiteral("Tunique"), QStringLiteral("Tunique")},
        {"EPlatform", Platform, QStringLiteral("Switch"), QStringLiteral("Switch")},
        {"EMediaType", MediaType, QStringLiteral("Cartridge"), QStringLiteral("Cartridge")},
        {"EDescription", Description, QStringLiteral("a\nb"), QStringLiteral("a\r\nb")},
        {"EURL", URL, QStringLiteral("https://example.org"), QStringLiteral("https://example.org")},
        {"EGameSeries", Series, QStringLiteral("Fox"), QStringLiteral("Fox")},
        {"ECategory", Category, QStringLiteral("Adventure"), QStringLiteral("Adventure")},
        {"EClassification", Classification, QStringLiteral("PEGI 7"), QStringLiteral("PEGI 7")},
        {"ELanguages", Languages, QStringLiteral("EN, FR"), QStringLiteral("EN, FR")},
        {"EDeveloper", Developer, QStringLiteral("Andrew Shouldice"), QStringLiteral("Andrew Shouldice")},
        {"EPublisher", Publisher, QStringLiteral("Finji"), QStringLiteral("Finji")},
        {"EYear", Year, QString(), QString()},
        {"EDisks", Disks, QStringLiteral("2"), QStringLiteral("2")},
        {"ELocalPlayers", LocalPlayers, QStringLiteral("4"), QStringLiteral("4")},
        {"ENetworkPlayers", NetworkPlayers, QStringLiteral("0"), QStringLiteral("0")},
        {"EComments", Comments, QStringLiteral("x\ny\nz"), QStringLiteral("x\r\ny\r\nz")},
        {"ERating", Rating, QStringLiteral("8.2"), QStringLiteral("8.2")},
        {"EAwards", Awards, QStringLiteral("Best"), QStringLiteral("Best")},
        {"EReviews", Reviews, QStringLiteral("Great"), QStringLiteral("Great")},
        {"EHints", Hints, QStringLiteral("Look up"), QStringLiteral("Look up")},
        {"ECheats", Cheats, QStringLiteral("none"), QStringLiteral("none")},
        {"EBorrower", Borrower, QStringLiteral("Ann"), QStringLiteral("Ann")},
        {"ECustomize1", CustomField1, QStringLiteral("c1"), QStringLiteral("c1")},
        {"ECustomize2", CustomField2, QStringLiteral("c2"), QStringLiteral("c2")},
        {"ECustomize3", CustomField3, QStringLiteral("c3\nmore"), QStringLiteral("c3\r\nmore")},
    };
    // typeInto takes a plain QWidget, so one loop covers line edits, combo boxes, spin boxes and
    // plain-text edits.
    for (const auto &c : cases)
        typeInto(child<QWidget>(form, c.control), c.typed);
    // The date box is set through its API rather than by typing, and that still counts as a
    // change.
    auto *date = child<CheckedDateBox>(form, "EDate");
    date->setDate(QDate(2024, 12, 31));
    EXPECT_TRUE(form.FormModified());

    // The second argument false commits only because the form was modified; the commit then clears
    // the flag.
    form.SaveGame(g, false);
    EXPECT_FALSE(form.FormModified());
    for (const auto &c : cases)
        EXPECT_EQ(g.GetFieldValue(c.field, false), c.stored) << c.control;
    EXPECT_EQ(g.intValue(Date), DaysFromDate(QDate(2024, 12, 31)));
    // Year was typed as empty, and an empty number box commits as -1.
    EXPECT_EQ(g.intValue(Year), -1);
    // The record number is not one of the form's fields, so a commit leaves it at 7.
    EXPECT_EQ(g.number(), 7);

    // The committed game loads back into the same controls.
    Game copy;
    // The copy starts from initialised fields, so any field the form fails to write would show up
    // as a mismatch.
    copy.InitFields();
    form.LoadGame(g);
    // No edit happens between the load and this commit, so passing true is what makes it write
    // every field.
    form.SaveGame(copy, true);
    for (int f = 0; f < FieldCount; ++f) {
        // Number is skipped because the form never writes it, and the copy keeps its own.
        if (f == Number)
            continue;
        EXPECT_EQ(copy.GetFieldValue(f, false), g.GetFieldValue(f, false)) << AttributeName(f);
    }
}

// An empty game shows blank rating and year boxes, an unchecked date box set to today, and ten
// grey stars with none lit.
TEST_F(GameFormTest, LoadingShowsEmptyValuesAndCommitKeepsThem)
{
    GameFrame form;
    Game g;
    g.InitFields();
    form.LoadGame(g);
    EXPECT_TRUE(child<QAbstractSpinBox>(form, "ERating")->text().isEmpty());
    EXPECT_TRUE(child<QAbstractSpinBox>(form, "EYear")->text().isEmpty());
    auto *date = child<CheckedDateBox>(form, "EDate");
    EXPECT_FALSE(date->isChecked());
    EXPECT_EQ(date->date(), QDate::currentDate());
    EXPECT_EQ(visibleCount(form, "Star"), 0);
    EXPECT_EQ(visibleCount(form, "StarHalf"), 0);
    EXPECT_EQ(visibleCount(form, "StarGrey"), 10);

    // Editing another field and committing keeps the unset date, numbers and rating.
    typeInto(child<QWidget>(form, "EPublisher"), QStringLiteral("Someone"));
    form.SaveGame(g, false);
    // Committing after an unrelated edit writes the unset markers back unchanged: 0 for the date
    // and -1 for rating and year.
    EXPECT_EQ(g.intValue(Date), 0);
    EXPECT_EQ(g.intValue(Rating), -1);
    EXPECT_EQ(g.intValue(Year), -1);

    // Without an edit, a commit writes nothing.
    Game other = sampleGame();
    form.LoadGame(other);
    Game target;
    form.SaveGame(target, false);
    EXPECT_TRUE(target.text(OriginalTitle).isEmpty());
}

// Each typed rating lights whole and half stars and is stored times ten, e.g. "3.5" gives 3 full
// stars, 1 half star and 35.
TEST_F(GameFormTest, StarsFollowTheRatingBoxAsTyped)
{
    GameFrame form;
    Game g;
    g.InitFields();
    form.LoadGame(g);
    auto *rating = child<QAbstractSpinBox>(form, "ERating");
    const struct
    {
        QString typed;
        int full, half;
        qint32 stored;
    } cases[] = {
        {QStringLiteral("0"), 0, 0, 0},
        {QStringLiteral("0.5"), 0, 1, 5},
        {QStringLiteral("3.5"), 3, 1, 35},
        {QStringLiteral("7.5"), 7, 1, 75},
        {QStringLiteral("10"), 10, 0, 100},
        {QString(), 0, 0, -1},
    };
    for (const auto &c : cases) {
        typeInto(rating, c.typed);
        EXPECT_EQ(visibleCount(form, "Star"), c.full) << c.typed.toStdString();
        EXPECT_EQ(visibleCount(form, "StarHalf"), c.half) << c.typed.toStdString();
        // Typing marks the form modified, so each case commits and its stored value can be
        // checked.
        form.SaveGame(g, false);
        EXPECT_EQ(g.intValue(Rating), c.stored) << c.typed.toStdString();
    }

    // No single game selected: the lit stars and indicators go away.
    typeInto(rating, QStringLiteral("5"));
    typeInto(child<QWidget>(form, "EBorrower"), QStringLiteral("Bob"));
    // Disabling the game controls hides the lit stars and the loan indicator and disables the edit
    // boxes.
    form.SetGameControlsEnabled(false);
    EXPECT_EQ(visibleCount(form, "Star"), 0);
    EXPECT_TRUE(child<QLabel>(form, "LedLoanedGreen")->isHidden());
    EXPECT_FALSE(child<QWidget>(form, "EOriginalTitle")->isEnabled());
}

// With truncation on, 75 shows as "8" (rounded half up), and a commit triggered by another field
// writes the rounded whole value 80.
TEST_F(GameFormTest, TruncatedRatingsRoundForDisplayAndCommitWhole)
{
    catalogOptions().ratingTrunc = true;
    GameFrame form;
    Game g = sampleGame(); // rating 75
    form.LoadGame(g);
    EXPECT_EQ(child<QAbstractSpinBox>(form, "ERating")->text(), QStringLiteral("8"));
    typeInto(child<QWidget>(form, "EDeveloper"), QStringLiteral("x"));
    form.SaveGame(g, false);
    EXPECT_EQ(g.intValue(Rating), 80);
}

// fieldChanged reports the control that was edited by the user; loading a game must not emit it.
TEST_F(GameFormTest, ChangeCallbackRunsForEditsOnlyAndLoanedFollowsBorrower)
{
    GameFrame form;
    std::vector<QWidget *> spy;
    QObject::connect(&form, &GameFrame::fieldChanged, &form, [&spy](QWidget *c) { spy.push_back(c); });
    Game g = sampleGame();
    g.setText(Borrower, QStringLiteral("Carl"));
    form.LoadGame(g);
    EXPECT_EQ(int(spy.size()), 0);
    // A non-empty borrower lights the green loan LED; the sample game leaves the news LED dark.
    EXPECT_FALSE(child<QLabel>(form, "LedLoanedGreen")->isHidden());
    EXPECT_TRUE(child<QLabel>(form, "LedNewsGreen")->isHidden());

    auto *title = child<QLineEdit>(form, "EOriginalTitle");
    // Only at least one signal is asserted, so the test does not depend on how many signals one
    // key click produces.
    keyClicks(title, QStringLiteral("!"));
    ASSERT_GE(int(spy.size()), 1);
    EXPECT_EQ(spy.back(), title);

    typeInto(child<QWidget>(form, "EBorrower"), QString());
    // The combo's edit text is also cleared directly, so the borrower ends up empty whichever path
    // typeInto took.
    child<QComboBox>(form, "EBorrower")->setEditText(QString());
    EXPECT_TRUE(child<QLabel>(form, "LedLoanedGreen")->isHidden());
    EXPECT_EQ(spy.back(), child<QWidget>(form, "EBorrower"));
}

// The catalog holds "PC", "Switch", "pc", "Amiga" and "". The catalog-valued list 0 shows them
// sorted, drops "pc" as a case-insensitive duplicate of "PC" and drops the empty value.
TEST_F(GameFormTest, PickListsFollowTheirFourSwitches)
{
    GameList catalog;
    for (const char *p : {"PC", "Switch", "pc", "Amiga", ""}) {
        Game &g = catalog.AddNew();
        g.InitFields();
        g.setText(Platform, QLatin1String(p));
    }
    // Entries left at their defaults act as catalog-valued, sorted lists; list 3 gets no catalog
    // values because only Platform is filled.
    std::array<PickList, PickListCount> lists;
    lists[1].UseCatalogValues = false; // media: predefined, unsorted, keeps additions
    lists[1].Sorted = false;
    lists[1].AutoAdd = true;
    lists[1].Items = {QStringLiteral("DVD"), QStringLiteral("CD")};
    lists[2].UseCatalogValues = false; // series: predefined, no additions
    lists[2].Items = {QStringLiteral("Zelda"), QStringLiteral("Mario")};

    GameFrame form;
    form.FillPickLists(&catalog, lists);
    auto items = [](QComboBox *b) {
        QStringList r;
        for (int i = 0; i < b->count(); ++i)
            r << b->itemText(i);
        return r;
    };
    EXPECT_EQ(items(form.PickListBox(0)), (QStringList{QStringLiteral("Amiga"), QStringLiteral("PC"), QStringLiteral("Switch")}));
    // Unsorted, so the predefined order DVD, CD is kept; list 2 is sorted into Mario, Zelda.
    EXPECT_EQ(items(form.PickListBox(1)), (QStringList{QStringLiteral("DVD"), QStringLiteral("CD")}));
    EXPECT_EQ(items(form.PickListBox(2)), (QStringList{QStringLiteral("Mario"), QStringLiteral("Zelda")}));

    form.PickListBox(0)->setEditText(QStringLiteral("Dreamcast"));
    form.PickListBox(1)->setEditText(QStringLiteral("Blu-ray"));
    form.PickListBox(2)->setEditText(QStringLiteral("Metroid"));
    form.PickListBox(3)->setEditText(QStringLiteral("switch")); // empty catalog list: added
    // Typed values join a list where allowed. "Dreamcast" goes to its sorted place at index 1
    // after Amiga, "Blu-ray" is appended to the unsorted list, and list 2, without AutoAdd, keeps
    // "Metroid" out.
    form.AddTypedValues(lists);
    EXPECT_EQ(items(form.PickListBox(0)).indexOf(QStringLiteral("Dreamcast")), 1);
    EXPECT_EQ(items(form.PickListBox(1)).last(), QStringLiteral("Blu-ray"));
    EXPECT_FALSE(items(form.PickListBox(2)).contains(QStringLiteral("Metroid")));
    EXPECT_EQ(form.PickListBox(1)->currentText(), QStringLiteral("Blu-ray"));

    // "amiga" matches "Amiga" case-insensitively, so the count stays at 4 (Amiga, Dreamcast, PC,
    // Switch).
    form.PickListBox(0)->setEditText(QStringLiteral("amiga")); // already listed in another case
    form.AddTypedValues(lists);
    EXPECT_EQ(form.PickListBox(0)->count(), 4);

    // Copies the user's additions back into Items after the predefined entries: list 1 gains
    // Blu-ray, and list 2 is unchanged.
    form.StoreUserAdditions(lists);
    EXPECT_EQ(lists[1].Items, (QStringList{QStringLiteral("DVD"), QStringLiteral("CD"), QStringLiteral("Blu-ray")}));
    EXPECT_EQ(lists[2].Items, (QStringList{QStringLiteral("Zelda"), QStringLiteral("Mario")}));

    // AutoComplete completes typed text from the list, added values included.
    lists[1].AutoComplete = true;
    // The lists are refilled so that the AutoComplete switch takes effect; list 1 still offers the
    // Blu-ray stored into its Items.
    form.FillPickLists(&catalog, lists);
    form.show();
    QApplication::setActiveWindow(&form); // completion runs in the focused box
    QLineEdit *media = form.PickListBox(1)->lineEdit();
    media->setFocus();
    media->clear();
    // "bl" completes to "blu-ray" with the untyped rest, "u-ray", selected; the typed prefix keeps
    // its case.
    keyClicks(media, QStringLiteral("bl"));
    EXPECT_EQ(media->text(), QStringLiteral("blu-ray"));
    EXPECT_EQ(media->selectedText(), QStringLiteral("u-ray"));
    QLineEdit *platform = form.PickListBox(0)->lineEdit();
    platform->setFocus();
    platform->clear();
    keyClicks(platform, QStringLiteral("am"));
    EXPECT_EQ(platform->text(), QStringLiteral("am")); // no completion without the switch

    // Without a catalog, catalog-valued lists are empty.
    form.FillPickLists(nullptr, lists);
    EXPECT_EQ(form.PickListBox(0)->count(), 0);
}

// The given names become captions with a colon, and an empty name falls back to "Custom Field 2:".
// The names also change the global field names and the name lookup, and hideCheats hides both the
// cheats control and its label.
TEST_F(GameFormTest, CustomFieldCaptionsVisibilityAndDisplayNames)
{
    GameFrame form;
    form.show();
    CustomFieldOptions o;
    o.names = {QStringLiteral("Shelf"), QString(), QStringLiteral("Notes")};
    o.visible = {true, false, true};
    o.hideCheats = true;
    form.ApplyCustomFields(o);
    EXPECT_EQ(child<QLabel>(form, "LCustomize1")->text(), QStringLiteral("Shelf:"));
    EXPECT_EQ(child<QLabel>(form, "LCustomize2")->text(), QStringLiteral("Custom Field 2:"));
    EXPECT_EQ(FieldNames()[CustomField3], QStringLiteral("Notes"));
    EXPECT_EQ(FieldIdOfName(QStringLiteral("Shelf")), CustomField1);
    EXPECT_TRUE(child<QWidget>(form, "ECustomize2")->isHidden());
    EXPECT_TRUE(child<QWidget>(form, "ECheats")->isHidden());
    EXPECT_TRUE(child<QWidget>(form, "LCheats")->isHidden());

    // Default options restore the default captions and show the cheats control again.
    form.ApplyCustomFields(CustomFieldOptions{});
    EXPECT_EQ(child<QLabel>(form, "LCustomize1")->text(), QStringLiteral("Custom Field 1:"));
    EXPECT_EQ(FieldNames()[CustomField1], DefaultDisplayName(CustomField1));
    EXPECT_FALSE(child<QWidget>(form, "ECheats")->isHidden());
    // The field names are global, so they are reset for later tests.
    ResetFieldNames();
}

} // namespace

// At a width of 420 the long platform and series values do not fit, and their cursor at 0 keeps
// the start of the text in view.
TEST_F(GameFormTest, NarrowDropDownsShowTheStartOfLongValues)
{
    GameFrame form;
    form.resize(420, 600);
    form.show();
    Game g = sampleGame();
    g.setText(Platform, QStringLiteral("The Elder Scrolls Anthology Collector's Edition Platform"));
    g.setText(Series, QStringLiteral("The Elder Scrolls"));
    form.LoadGame(g);
    for (const char *name : {"EPlatform", "EGameSeries"}) {
        auto *box = child<QComboBox>(form, name);
        EXPECT_EQ(box->lineEdit()->cursorPosition(), 0) << name;
    }
    // Filling the lists again (a new catalog, preferences) keeps the start in view.
    PickList lists[PickListCount];
    // Refilling the pick lists replaces the items but must not move the cursor back to the end of
    // the text.
    form.FillPickLists(nullptr, lists);
    EXPECT_EQ(child<QComboBox>(form, "EPlatform")->lineEdit()->cursorPosition(), 0);
}

TEST_F(GameFormTest, StarsSetTheRatingByClickAndKey)
{
    GameFrame form;
    form.resize(800, 700);
    form.show();
    Game g;
    g.InitFields();
    form.LoadGame(g);
    QWidget *stars = child<QWidget>(form, "Stars");
    auto *rating = child<QAbstractSpinBox>(form, "ERating");
    const auto clickHalf = [&](int k, bool left) {
        // The click goes 2 px inside the left or right edge of grey star k, at its vertical
        // centre, in the Stars widget's coordinates.
        const QRect cell = child<QLabel>(form, qPrintable(QStringLiteral("StarGrey%1").arg(k)))->geometry();
        QTest::mouseClick(stars, Qt::LeftButton, {}, QPoint(left ? cell.left() + 2 : cell.right() - 2, cell.center().y()));
    };
    int changes = 0;
    QObject::connect(&form, &GameFrame::fieldChanged, &form, [&changes] { ++changes; });

    clickHalf(6, true); // the left half of the seventh star
    EXPECT_EQ(rating->text(), QStringLiteral("6.5"));
    EXPECT_EQ(visibleCount(form, "Star"), 6);
    EXPECT_EQ(visibleCount(form, "StarHalf"), 1);
    EXPECT_TRUE(form.FormModified());
    // One click gives exactly one fieldChanged signal.
    EXPECT_EQ(changes, 1);
    clickHalf(9, false);
    EXPECT_EQ(rating->text(), QStringLiteral("10.0"));
    // Clicking the star half that matches the current value clears the rating instead of setting
    // it again.
    clickHalf(9, false); // the current value again: cleared
    EXPECT_TRUE(rating->text().isEmpty());
    EXPECT_EQ(visibleCount(form, "Star"), 0);

    const struct
    {
        Qt::Key key;
        const char *expected;
    } keys[] = {{Qt::Key_Right, "0.5"}, {Qt::Key_Right, "1.0"}, {Qt::Key_Left, "0.5"}, {Qt::Key_End, "10.0"},
                {Qt::Key_Right, "10.0"}, {Qt::Key_Delete, ""},   {Qt::Key_Left, ""}};
    for (const auto &k : keys) {
        QTest::keyClick(stars, k.key);
        EXPECT_EQ(rating->text(), QLatin1String(k.expected)) << int(k.key);
    }
    form.SaveGame(g, false);
    EXPECT_EQ(g.intValue(Rating), -1);

    // Whole ratings: a half star counts as the whole star.
    form.SetRatingTrunc(true);
    clickHalf(2, true);
    EXPECT_EQ(rating->text(), QStringLiteral("3"));
    form.SaveGame(g, false);
    EXPECT_EQ(g.intValue(Rating), 30);

    // Without a game the stars take no clicks.
    form.SetGameControlsEnabled(false);
    // Disabled controls ignore the click, so the rating stays "3".
    clickHalf(5, true);
    EXPECT_EQ(rating->text(), QStringLiteral("3"));
}
