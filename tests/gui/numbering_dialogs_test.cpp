/*
 * Tests game numbering: the free-number proposal and duplicate handling on a GameList, the
 * NumberWin dialog that asks how to treat a number already in use, the field, inclusion and
 * sort-order selection frames, and RenumberWin, which sorts a list and numbers it from one. Each
 * test builds its own GameList through addGame. Dialogs are driven by setting widgets found by
 * object name through child<>, or by simulated typing and key presses. Results are then read back
 * through the dialogs' accessors or through the list's sorted numbers.
 */
#include "guitest.h"

#include "catalog/fields.h"
#include "catalog/gamelist.h"
#include "game_testutil.h"
#include "gui/numbering/fieldsframe.h"
#include "gui/numbering/includegamframe.h"
#include "browse/numbering.h"
#include "gui/numbering/numberwin.h"
#include "gui/numbering/renumberwin.h"
#include "gui/numbering/sortbyframe.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>

using namespace vgc;
using namespace vgc::test;

namespace {

// Adds a game with initialised fields, the given number and translated title, and returns the
// list's own entry so callers can change it further, as the duplicate cases do with the added
// game.
Game &addGame(GameList &list, qint32 number, const char *translated = "")
{
    Game &g = list.AddNew();
    g.InitFields();
    g.setNumber(number);
    g.setText(TranslatedTitle, QLatin1String(translated));
    return g;
}

// Collects every game's number and sorts the result, so comparisons ignore list order but keep
// duplicates: games 3, 1, 3 give {1, 3, 3}.
std::vector<qint32> numbers(const GameList &list)
{
    std::vector<qint32> r;
    for (const GamePtr &g : list)
        r.push_back(g->number());
    std::sort(r.begin(), r.end());
    return r;
}

TEST(Numbering, ProposalFollowsFirstAvailable)
{
    GameList list;
    for (int n : {5, 1, 3, 2})
        addGame(list, n);
    // With numbers 5, 1, 3, 2 the highest-plus-one proposal is 6, while first-available picks the
    // lowest gap, 4; an empty list proposes 1.
    EXPECT_EQ(ProposeNumber(list, false), 6);
    EXPECT_EQ(ProposeNumber(list, true), 4);
    GameList empty;
    EXPECT_EQ(ProposeNumber(empty, false), 1);
}

TEST(Numbering, DuplicateChoices)
{
    // Each case gives the numbers before, the number n given to a newly added game, the choice,
    // whether gaps are filled first, whether ResolveDuplicate reports a rebuild, and the expected
    // sorted numbers afterwards.
    const struct
    {
        const char *name;
        std::vector<qint32> before;
        qint32 n;
        DuplicateChoice choice;
        bool firstAvailable;
        bool rebuilt;
        std::vector<qint32> after; // sorted numbers, the new game included
    } cases[] = {
        {"accept", {1, 2, 3}, 3, DuplicateChoice::Accept, false, false, {1, 2, 3, 3}},
        {"another, highest", {1, 2, 3}, 3, DuplicateChoice::GiveAnother, false, true, {1, 2, 3, 4}},
        {"another, first free", {1, 2, 3, 5}, 3, DuplicateChoice::GiveAnother, true, true, {1, 2, 3, 4, 5}},
        {"another, nobody holds it", {1, 2}, 7, DuplicateChoice::GiveAnother, false, false, {1, 2, 7}},
        {"shift", {1, 2, 3, 5}, 2, DuplicateChoice::Shift, false, true, {1, 2, 3, 4, 5}},
    };
    for (const auto &c : cases) {
        GameList list;
        for (qint32 n : c.before)
            addGame(list, n);
        // The new game is added with n before resolving, so the list already holds the duplicate,
        // and the added game must keep n afterwards.
        Game &added = addGame(list, c.n);
        // The earlier holder is the one that moves: with GiveAnother the old 3 becomes 4, either
        // as highest plus one or as the first gap before 5; with Shift and n = 2, the old 2 and 3
        // move to 3 and 4 and stop at the gap before 5; an unused 7 needs no rebuild.
        EXPECT_EQ(ResolveDuplicate(list, c.choice, c.n, &added, c.firstAvailable), c.rebuilt) << c.name;
        EXPECT_EQ(added.number(), c.n) << c.name;
        EXPECT_EQ(numbers(list), c.after) << c.name;
    }

    // Change mode: game 5 becomes 2; its old number is a gap, so 2 and 3 move up only.
    GameList list;
    for (int n : {1, 2, 3, 5})
        addGame(list, n);
    Game *moved = list.FindByNumber(5);
    // The moved game still holds 5 while resolving and only gets 2 afterwards, so the shifted 2
    // and 3 end at 3 and 4 and exactly one game holds 2.
    ResolveDuplicate(list, DuplicateChoice::Shift, 2, moved, false);
    moved->setNumber(2);
    EXPECT_EQ(numbers(list), (std::vector<qint32>{1, 2, 3, 4}));
    EXPECT_EQ(list.CountWithNumber(2), 1);
}

TEST(NumberWin, AsksOnlyWhenExactlyOneGameHoldsTheNumber)
{
    GameList list;
    for (int n : {1, 2, 3, 5, 5})
        addGame(list, n);
    NumberWin win;
    // The -1 marks no existing game, unlike the change mode below, which passes the game's own
    // number.
    win.Prepare(&list, true, -1, false, false);
    auto *number = child<QSpinBox>(win, "ENumber");
    auto *ok = child<QPushButton>(win, "btn1");
    auto *group = child<QGroupBox>(win, "grpNotUnique");
    // List 1, 2, 3, 5, 5 proposes 6, one past the highest, and a free number leaves the duplicate
    // group disabled and untitled.
    EXPECT_EQ(number->value(), 6);
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_FALSE(group->isEnabled());
    EXPECT_TRUE(group->title().isEmpty());

    // Exactly one game holds 3, so the group becomes active with a title, and OK stays off until a
    // choice is made; the second radio button gives Shift.
    typeInto(number, QStringLiteral("3"));
    EXPECT_TRUE(group->isEnabled());
    EXPECT_FALSE(group->title().isEmpty());
    EXPECT_FALSE(ok->isEnabled());
    child<QRadioButton>(win, "grpNotUnique2")->click();
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_EQ(win.Choice(), DuplicateChoice::Shift);

    // Two holders: a third duplicate without a question.
    typeInto(number, QStringLiteral("5"));
    EXPECT_FALSE(group->isEnabled());
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_EQ(win.Choice(), DuplicateChoice::None);

    // Find puts the proposal back; with first-available on, the first gap.
    win.Prepare(&list, false, -1, true, true);
    EXPECT_EQ(number->value(), 4);
    EXPECT_FALSE(child<QWidget>(win, "CBDoNotAsk")->isEnabled());
    EXPECT_TRUE(win.DoNotAsk());
    typeInto(number, QStringLiteral("9"));
    // The Find button is clicked through a meta-object call, and it replaces the typed 9 with the
    // first gap, 4.
    child<QWidget>(win, "btnFindNum")->metaObject()->invokeMethod(child<QWidget>(win, "btnFindNum"), "click");
    EXPECT_EQ(number->value(), 4);

    // Change mode: the game's own number asks nothing.
    win.Prepare(&list, false, 2, false, false);
    EXPECT_EQ(number->value(), 2);
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_FALSE(group->isEnabled());

    // Without showing, the proposal is accepted at once.
    EXPECT_TRUE(win.Execute(&list, true, -1, false, false, false));
    // The number is the proposal, 6, because the dialog is never shown.
    EXPECT_EQ(win.Number(), 6);
}

TEST(SelectionFrames, FieldsFrameFillsMovesAndKeys)
{
    FieldsFrame frame;
    // The unknown name and the lowercase 'year' add nothing, so Year then Number are selected. The
    // second argument keeps Awards out of both lists, so the available list holds FieldCount minus
    // three entries, starting with Checked.
    frame.SetSelectedNames({QStringLiteral("Year"), QStringLiteral("no such field"), QStringLiteral("Number"), QStringLiteral("year")},
                           {Awards});
    EXPECT_EQ(frame.SelectedNames(), (QStringList{FieldNames()[Year], FieldNames()[Number]}));
    QListWidget *available = frame.Available();
    EXPECT_EQ(available->count(), FieldCount - 3);
    EXPECT_EQ(available->item(0)->text(), FieldNames()[Checked]);
    for (int i = 0; i < available->count(); ++i)
        EXPECT_NE(available->item(i)->text(), FieldNames()[Awards]);

    // Moving the last available field keeps the highlight on the new last item.
    const int last = available->count() - 1;
    available->setCurrentRow(last);
    frame.Add();
    EXPECT_EQ(available->currentRow(), last - 1);
    // CustomField3 is the last available field, so it is appended at the end of the selection.
    EXPECT_EQ(frame.SelectedNames().last(), FieldNames()[CustomField3]);

    QListWidget *selected = frame.Selected();
    selected->setCurrentRow(2);
    // Keypad plus on row 2 moves CustomField3 up one place, keypad minus moves it back down, and
    // Delete returns it to the end of the available list.
    sendKey(selected, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(frame.SelectedNames(), (QStringList{FieldNames()[Year], FieldNames()[CustomField3], FieldNames()[Number]}));
    sendKey(selected, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(frame.SelectedNames().last(), FieldNames()[CustomField3]);
    sendKey(selected, Qt::Key_Delete);
    EXPECT_EQ(frame.SelectedNames().size(), 2);
    EXPECT_EQ(available->item(available->count() - 1)->text(), FieldNames()[CustomField3]);

    // AddAll empties the available list, and RemoveAll then empties the selection.
    frame.AddAll();
    EXPECT_EQ(available->count(), 0);
    frame.RemoveAll();
    EXPECT_TRUE(frame.SelectedNames().isEmpty());
}

TEST(SelectionFrames, IncludeFrameShowsCounts)
{
    GameList list;
    for (int n : {1, 2, 3}) {
        Game &g = addGame(list, n);
        // Only game 2 is selected, games 1 and 2 are checked, and all are visible, so the radio
        // captions carry the counts 3, 1 and 2.
        g.setSelected(n == 2);
        g.setChecked(n != 3);
        g.setVisible(true);
    }
    IncludegamFrame frame;
    frame.SetCatalog(&list);
    EXPECT_EQ(child<QRadioButton>(frame, "rbtAll")->text(), QStringLiteral("&All (3)"));
    EXPECT_EQ(child<QRadioButton>(frame, "rbtSelected")->text(), QStringLiteral("&Selected (1)"));
    EXPECT_EQ(child<QRadioButton>(frame, "rbtChecked")->text(), QStringLiteral("&Checked (2)"));
    frame.SetState(StateVisible);
    EXPECT_EQ(frame.State(), StateVisible);
    child<QRadioButton>(frame, "rbtChecked")->click();
    EXPECT_EQ(frame.State(), StateChecked);
}

TEST(SelectionFrames, AdvancedSortSwitchesTheOrderOnlyWithFields)
{
    SortByFrame frame;
    frame.SetOrderIndex(SortByFrame::ByOriginalTitle);
    // Schedules, for the next turn of the event loop, the handling of the modal SortWin that the
    // frame is about to open: it adds a field or clears all fields, then accepts. It must be set
    // up before the call that opens the dialog, because that call blocks until the dialog closes.
    auto answer = [](bool addField) {
        QTimer::singleShot(0, [addField] {
            auto *win = qobject_cast<SortWin *>(QApplication::activeModalWidget());
            ASSERT_NE(win, nullptr);
            if (addField)
                win->Fields()->Add();
            else
                win->Fields()->RemoveAll();
            win->accept();
        });
    };
    answer(false);
    // Choosing Advanced in the combo opens the dialog; accepted with no fields, the order falls
    // back to the earlier ByOriginalTitle.
    emit child<QComboBox>(frame, "EOrderBy")->activated(SortByFrame::Advanced);
    EXPECT_EQ(frame.OrderIndex(), int(SortByFrame::ByOriginalTitle));
    answer(true);
    // With one field added, the order becomes Advanced and the field list ends up as Number.
    child<QPushButton>(frame, "BtnAdvSort")->click();
    EXPECT_EQ(frame.OrderIndex(), int(SortByFrame::Advanced));
    EXPECT_EQ(frame.AdvancedFields(), QStringList{FieldNames()[Number]});
}

TEST(Renumber, SortsByTheChosenOrderAndNumbersFromOne)
{
    GameList list;
    addGame(list, 10, "Delta");
    addGame(list, 4, "alpha");
    // Two games share number 4 and the titles mix letter case, so the result shows that
    // renumbering ignores old numbers and that sorting ignores case.
    addGame(list, 4, "Charlie");
    addGame(list, 99, "bravo");
    RenumberWin win(&list);
    win.SetChoice(SortByFrame::ByTranslatedTitle, {});
    // Accepting sorts by translated title and numbers from 1: alpha, bravo, Charlie, Delta get 1
    // to 4.
    win.accept();
    QStringList order;
    for (const GamePtr &g : list)
        order << QStringLiteral("%1 %2").arg(g->number()).arg(g->text(TranslatedTitle));
    EXPECT_EQ(order, (QStringList{QStringLiteral("1 alpha"), QStringLiteral("2 bravo"), QStringLiteral("3 Charlie"), QStringLiteral("4 Delta")}));

    // The advanced order sorts by the listed fields; long texts are not offered.
    win.SetChoice(SortByFrame::Advanced, {FieldNames()[Number], FieldNames()[Comments]});
    // Comments is dropped from the advanced fields, leaving only Number.
    EXPECT_EQ(win.Fields(), QStringList{FieldNames()[Number]});
    EXPECT_EQ(win.SortOrder(), int(SortByFrame::Advanced));
    // After renumbering, alpha holds 1 and bravo 2; giving alpha 3 makes bravo, with 2, the first
    // game once Apply orders by Number.
    list.GameAt(0).setNumber(3);
    win.SortBy()->Apply(&list);
    EXPECT_EQ(list.GameAt(0).text(TranslatedTitle), QStringLiteral("bravo"));
    win.SortBy()->Apply(nullptr); // nothing to sort: no crash
}

} // namespace
