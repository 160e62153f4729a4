/*
 * Runs the loans dialog: one list of every catalog game with its borrower, one of borrowers with
 * their game counts, and one of the games lent to the selected borrower. The lending rules live in
 * m_book; each command asks m_book to act, then rewrites the borrower column, refills the names
 * and lent lists and recomputes which actions are enabled, in that order. Each list keeps its sort
 * as a signed state, column + 1 for ascending and its negative for descending, read from settings
 * when the dialog is built and stored back in SaveOptions. Loans() builds the dialog under a busy
 * cursor, runs it modally and hands back the borrower list and whether anything changed.
 */
#include "gui/loans/loanwin.h"

#include "catalog/gamelist.h"
#include "gui/common/commandaction.h"
#include "gui/common/messagelist.h"
#include "gui/common/shell.h"
#include "gui/dialogs/inputwin.h"
#include "gui/dialogs/messagewin.h"
#include "gui/dialogs/progresswin.h"
#include "loans/historyreader.h"
#include "loans/loanhistory.h"
#include "settings/settings.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace vgc {

namespace {

// Indices into m_messages; the order must match the strings given to MessageList in the
// constructor, so a new message goes at the same position in both.
enum : int {
    MsgLentToOther = 0,
    MsgSomeLent,
    MsgNewBorrower,
    MsgEnterName,
    MsgPleaseName,
    MsgDeleteBorrower,
    MsgLoading,
    MsgNoHistory,
    MsgHistoryTitle,
    MsgHistoryEmpty,
    MsgHistoryUnreadable,
    MsgHistoryOff,
    MsgHistoryColumns, // seven captions separated by "|"
};

// Role that holds the Game pointer behind a row, in column 0; rows of m_games and m_lent carry it,
// rows of m_names do not.
constexpr int GameRole = Qt::UserRole + 1;

// Returns null for a null item, so gameOf(currentItem()) can be used when no row is current.
Game *gameOf(const QTreeWidgetItem *item)
{
    return item ? static_cast<Game *>(item->data(0, GameRole).value<void *>()) : nullptr;
}

// Column 3 is written only for the games list, which has four columns; m_lent has three.
// refreshGameRows and updateStates read column 3, and FindNext searches column 2.
void setGameRow(QTreeWidgetItem *item, const Game &g, bool withBorrower)
{
    item->setText(0, QString::number(g.number()));
    item->setText(1, g.text(MediaLabel));
    item->setText(2, LoanTitle(g));
    if (withBorrower)
        item->setText(3, g.text(Borrower));
}

} // namespace

// m_book is given m_history.get(), so m_history must be declared before m_book in the class for
// the pointer to be set when m_book is built. m_history may be null; later code checks it before
// use.
LoanWin::LoanWin(GameList *catalog, const QString &catalogPath, const QStringList &borrowerList, QWidget *parent)
    : BaseDlg(parent)
    , m_catalog(catalog)
    , m_history(LoanHistory::Open(settings(), catalogPath))
    , m_book(*catalog, borrowerList, m_history.get())
    , m_borrowerList(borrowerList)
    , m_messages(new MessageList(this, {tr("This game is already lent to somebody else"),
                                        tr("The following games are already lent to somebody else:"), tr("New borrower"),
                                        tr("Enter a name"), tr("Please enter a name"),
                                        tr("This will delete \"%s\" from the borrowers list, and check in all the games lent to this person."),
                                        tr("Loading list..."),
                                        tr("The loan history file \"%s\" cannot be written; loans are not being recorded in it."),
                                        tr("Loan history"), tr("No loan has been recorded in \"%s\" yet."),
                                        tr("The loan history \"%s\" cannot be read: %s"),
                                        tr("The loan history is switched off in the preferences (Options, Files)."),
                                        tr("Date & Time|Catalog|In/Out|Nr|Label|Title|Borrower")}))
{
    setObjectName(QStringLiteral("LoanWin"));
    setWindowTitle(tr("Loans"));
    setHelpContext(1040);
    setMinimumSize(550, 400);

    // Games and lent lists allow extended selection; the names list allows a single one, so
    // selectedBorrower sees at most one row.
    m_games = makeList("LvGames", {tr("Nr"), tr("Label"), tr("Title"), tr("Loaned to")}, true);
    m_names = makeList("LvNames", {tr("Name"), tr("Quantity")}, false);
    m_lent = makeList("LvLent", {tr("Nr"), tr("Label"), tr("Title")}, true);

    // makeAction stores each action under its object name in m_actions; updateStates and command()
    // look actions up by these names, so renaming one here means renaming every lookup.
    QAction *add = makeAction("ActionAdd", tr("&Add..."), QStringLiteral("Alt+Ins"), tr("Add|Add a new borrower"));
    QAction *del = makeAction("ActionDelete", tr("&Delete"), QStringLiteral("Alt+Del"), tr("Delete|Delete the selected borrower"));
    QAction *in = makeAction("ActionCheckIn", tr("Check &in"), QStringLiteral("Ctrl+I"), tr("Check in|Check in the selected games"));
    QAction *out = makeAction("ActionCheckOut", tr("Check &out"), QStringLiteral("Ctrl+O"),
                              tr("Check out|Lend the selected games to the selected borrower"));
    QAction *sameNum = makeAction("ActionSameNum", tr("Include games with same &number"), QString(),
                                  tr("|Check in and out also the games with the same number"));
    QAction *sameLabel = makeAction("ActionSameLabel", tr("Include games with same &label"), QString(),
                                    tr("|Check in and out also the games with the same media label"));
    // Their checked states are read as LoanSwitches by CheckOut and CheckIn, and are loaded and
    // saved with the other loan options.
    sameNum->setCheckable(true);
    sameLabel->setCheckable(true);
    QAction *find = makeAction("ActionFind", tr("Find"), QStringLiteral("Ctrl+F"), tr("Find|Type a part of a title to find"));
    QAction *findNext = makeAction("ActionFindNext", tr("Find next"), QStringLiteral("F3"), tr("Find next|Find the next game whose title holds the text"));
    QAction *history = makeAction("ActionHistory", tr("Hi&story..."), QStringLiteral("Ctrl+H"),
                                  tr("History|Show every loan and return recorded in the loan history"));
    history->setIcon(QIcon::fromTheme(QStringLiteral("document-open-recent")));
    QAction *getBorrower = makeAction("ActionGetBorrower", tr("Get borrower"), QStringLiteral("Ctrl+G"),
                                      tr("Get borrower|Select the borrower of the focused game"));
    in->setIcon(QIcon::fromTheme(QStringLiteral("go-previous")));
    out->setIcon(QIcon::fromTheme(QStringLiteral("go-next")));
    add->setIcon(QIcon::fromTheme(QStringLiteral("list-add-user")));
    del->setIcon(QIcon::fromTheme(QStringLiteral("list-remove-user")));
    findNext->setIcon(QIcon::fromTheme(QStringLiteral("go-down-search")));
    getBorrower->setIcon(QIcon::fromTheme(QStringLiteral("im-user")));

    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->setIconSize(QSize(16, 16));
    bar->addActions({add, del});
    bar->addSeparator();
    bar->addActions({out, in});
    auto *options = new QToolButton(bar);
    options->setObjectName(QStringLiteral("BtnOptions"));
    options->setText(tr("&Options"));
    options->setPopupMode(QToolButton::InstantPopup);
    auto *optionsMenu = new QMenu(options);
    optionsMenu->setObjectName(QStringLiteral("PopupOptions"));
    optionsMenu->addActions({sameNum, sameLabel});
    options->setMenu(optionsMenu);
    bar->addWidget(options);
    bar->addAction(history);
    bar->addSeparator();
    m_find = new QLineEdit(bar);
    m_find->setObjectName(QStringLiteral("EFindValue"));
    m_find->setPlaceholderText(tr("Find a title"));
    m_find->setMaximumWidth(130);
    m_find->setClearButtonEnabled(true);
    bar->addWidget(m_find);
    // Icons only for these two, so that the bar fits the window's smallest width.
    for (QAction *a : {findNext, getBorrower}) {
        auto *b = new QToolButton(bar);
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setAutoRaise(true);
        // The button name drops the first six characters of the action name, so "ActionFindNext"
        // gives "BtnFindNext".
        b->setObjectName(QStringLiteral("Btn") + a->objectName().mid(6));
        bar->addWidget(b);
    }

    m_vertical = new QSplitter(Qt::Vertical, this);
    m_vertical->setObjectName(QStringLiteral("SplitterGames"));
    m_bottom = new QSplitter(Qt::Horizontal, m_vertical);
    m_bottom->setObjectName(QStringLiteral("SplitterNames"));
    m_vertical->addWidget(m_games);
    m_vertical->addWidget(m_bottom);
    m_bottom->addWidget(m_names);
    m_bottom->addWidget(m_lent);
    // The games list takes extra height and the lent list extra width; non-collapsible children
    // keep every pane from being dragged to nothing.
    m_vertical->setStretchFactor(0, 1);
    m_bottom->setStretchFactor(1, 1);
    for (QSplitter *s : {m_vertical, m_bottom})
        s->setChildrenCollapsible(false);

    auto *layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addWidget(m_vertical, 1);

    QPushButton *help = setupButton(1, tr("&Help"));
    // Button 2's caption is reused by the history window's close button.
    setupButton(2, tr("Close"), QDialog::Accepted, true);
    connect(help, &QPushButton::clicked, this, [this] { ShowHelp(helpContext()); });

    connect(add, &QAction::triggered, this, &LoanWin::AddBorrower);
    connect(del, &QAction::triggered, this, &LoanWin::DeleteBorrower);
    connect(in, &QAction::triggered, this, &LoanWin::CheckIn);
    connect(history, &QAction::triggered, this, [this] { ShowHistory(); });
    connect(out, &QAction::triggered, this, &LoanWin::CheckOut);
    connect(getBorrower, &QAction::triggered, this, &LoanWin::GetBorrower);
    connect(findNext, &QAction::triggered, this, &LoanWin::FindNext);
    connect(find, &QAction::triggered, this, [this] {
        m_find->setFocus();
        m_find->selectAll();
    });
    m_find->installEventFilter(this);
    // CheckIn works on the selection, so it is narrowed to the clicked row first; selecting that
    // row also sets m_checkInFromGames to false, so CheckIn takes the lent-list path.
    connect(m_lent, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        m_lent->clearSelection();
        item->setSelected(true);
        CheckIn();
    });
    // A new borrower choice refills the lent list before states are updated, since Check in
    // depends on it.
    connect(m_names, &QTreeWidget::itemSelectionChanged, this, [this] {
        fillLent();
        updateStates();
    });
    // m_checkInFromGames records which game list last had a non-empty selection; clearing a
    // selection leaves it as it was. CheckIn picks its path from it.
    for (QTreeWidget *list : {m_games, m_lent})
        connect(list, &QTreeWidget::itemSelectionChanged, this, [this, list] {
            if (!list->selectedItems().isEmpty())
                m_checkInFromGames = list == m_games;
            updateStates();
        });
    // Get borrower follows the focused row, which can move without the selection changing.
    connect(m_games, &QTreeWidget::currentItemChanged, this, &LoanWin::updateStates);
    // Each list's sort state is passed by reference, so sortClicked updates the member itself.
    connect(m_games->header(), &QHeaderView::sectionClicked, this, [this](int c) { sortClicked(m_games, m_gamesSort, c); });
    connect(m_names->header(), &QHeaderView::sectionClicked, this, [this](int c) { sortClicked(m_names, m_namesSort, c); });
    connect(m_lent->header(), &QHeaderView::sectionClicked, this, [this](int c) { sortClicked(m_lent, m_lentSort, c); });

    // Pop-up menus: each list offers the commands that work on it.
    const auto popup = [this](QTreeWidget *list, QList<QAction *> actions) {
        list->setContextMenuPolicy(Qt::ActionsContextMenu);
        list->addActions(actions);
    };
    auto *sep = new QAction(this);
    sep->setSeparator(true);
    popup(m_games, {out, in, getBorrower, sep, findNext});
    popup(m_names, {add, del});
    popup(m_lent, {in});

    resize(650, 550);
    // Filled here, not when showing: the progress window lets events run, and the first show of a
    // modal window is no place for that.
    const LoanKeys &k = settings().Loan;
    // Sort states are read before filling so the lists open in the stored order.
    m_gamesSort = k.GamesSort;
    m_namesSort = k.NamesSort;
    m_lentSort = k.LentSort;
    {
        // The progress scope ends before updateStates, covering only the three fills.
        ProgressScope progress(parent, 0, message(MsgLoading));
        fillGames();
        fillNames();
        fillLent();
    }
    updateStates();
    // Queued, so the warning appears once the event loop runs, after the dialog is shown;
    // warnHistory itself makes sure it appears only once.
    if (m_history && !m_history->ok())
        QMetaObject::invokeMethod(this, &LoanWin::warnHistory, Qt::QueuedConnection);
}

LoanWin::~LoanWin() = default;

bool LoanWin::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in the find box finds; the dialog must not take it for its default button.
    if (watched == m_find && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            FindNext();
            // Consuming the key keeps it from reaching the dialog.
            return true;
        }
    }
    return BaseDlg::eventFilter(watched, event);
}

QString LoanWin::message(int index) const
{
    return m_messages->at(index);
}

QAction *LoanWin::command(const QString &name) const
{
    return m_actions.value(name);
}

QAction *LoanWin::makeAction(const char *name, const QString &caption, const QString &key, const QString &hint)
{
    QAction *a = MakeCommandAction(this, QLatin1String(name), caption, QKeySequence(key), hint);
    m_actions.insert(a->objectName(), a);
    return a;
}

QTreeWidget *LoanWin::makeList(const char *name, const QStringList &columns, bool multi)
{
    auto *list = new QTreeWidget(this);
    list->setObjectName(QLatin1String(name));
    list->setColumnCount(int(columns.size()));
    list->setHeaderLabels(columns);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    list->header()->setSectionsClickable(true);
    list->header()->setSortIndicatorShown(true);
    list->header()->setStretchLastSection(true);
    return list;
}

// The state is first passed through NormalSortState for this column count, then decoded: for
// example -3 shows a descending indicator on column 2, and 2 an ascending one on column 1.
void LoanWin::showSortIndicator(QTreeWidget *list, int state, int columns)
{
    state = LoanBook::NormalSortState(state, columns);
    list->header()->setSortIndicator(std::abs(state) - 1, state < 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// Sorts Game pointers over the whole catalog, then rebuilds the rows and m_gameItems, which maps
// each Game to its row for refreshGameRows and for restoring the selection. The list's signals are
// not blocked here, so the selection handlers run during the rebuild.
void LoanWin::fillGames()
{
    std::vector<Game *> games;
    games.reserve(size_t(m_catalog->Count()));
    for (const GamePtr &g : *m_catalog)
        games.push_back(g.get());
    m_book.SortGames(games, m_gamesSort, 4);
    // Selection and current row are kept as Game pointers, because clear() deletes the items.
    const QList<QTreeWidgetItem *> keep = m_games->selectedItems();
    std::vector<const Game *> selected;
    for (const QTreeWidgetItem *i : keep)
        selected.push_back(gameOf(i));
    const Game *current = gameOf(m_games->currentItem());
    m_games->clear();
    m_gameItems.clear();
    QList<QTreeWidgetItem *> items;
    items.reserve(qsizetype(games.size()));
    for (Game *g : games) {
        auto *item = new QTreeWidgetItem;
        setGameRow(item, *g, true);
        item->setData(0, GameRole, QVariant::fromValue(static_cast<void *>(g)));
        m_gameItems.insert(g, item);
        items << item;
    }
    m_games->addTopLevelItems(items);
    for (const Game *g : selected)
        if (QTreeWidgetItem *i = m_gameItems.value(g))
            i->setSelected(true);
    // With no current game, value(nullptr) finds nothing and the current row stays unset. NoUpdate
    // restores focus without touching the restored selection.
    if (QTreeWidgetItem *i = m_gameItems.value(current))
        m_games->setCurrentItem(i, 0, QItemSelectionModel::NoUpdate);
    showSortIndicator(m_games, m_gamesSort, 4);
}

// Signals are blocked so clearing and reselecting do not trigger fillLent and updateStates through
// itemSelectionChanged; callers run those themselves afterwards. The selection is restored by
// exact name.
void LoanWin::fillNames()
{
    const QString current = selectedBorrower();
    std::vector<BorrowerEntry> names = m_book.Borrowers();
    LoanBook::SortBorrowers(names, m_namesSort);
    const QSignalBlocker block(m_names);
    m_names->clear();
    for (const BorrowerEntry &b : names) {
        auto *item = new QTreeWidgetItem(m_names, {b.name, QString::number(b.quantity)});
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        if (b.name == current) {
            item->setSelected(true);
            m_names->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
        }
    }
    showSortIndicator(m_names, m_namesSort, 2);
}

void LoanWin::fillLent()
{
    std::vector<Game *> games = m_book.LentTo(selectedBorrower());
    m_book.SortGames(games, m_lentSort, 3);
    m_lent->clear();
    for (Game *g : games) {
        auto *item = new QTreeWidgetItem(m_lent);
        setGameRow(item, *g, false);
        item->setData(0, GameRole, QVariant::fromValue(static_cast<void *>(g)));
    }
    showSortIndicator(m_lent, m_lentSort, 3);
}

// Only column 3 is rewritten, from each game's Borrower text, so rows keep their place and
// selection; the list is not re-sorted, even when sorted by borrower.
void LoanWin::refreshGameRows()
{
    for (auto it = m_gameItems.cbegin(); it != m_gameItems.cend(); ++it)
        it.value()->setText(3, it.key()->text(Borrower));
}

// Clicking the column already sorted ascending flips it to descending; any other click sorts that
// column ascending. For example, state 3 and a click on column 2 give -3; then a click on column 1
// gives 2.
void LoanWin::sortClicked(QTreeWidget *list, int &state, int column)
{
    const int columns = list->columnCount();
    const int normal = LoanBook::NormalSortState(state, columns);
    state = normal == column + 1 ? -(column + 1) : column + 1;
    if (list == m_games)
        fillGames();
    else if (list == m_names)
        fillNames();
    else
        fillLent();
    updateStates();
}

QString LoanWin::selectedBorrower() const
{
    const QList<QTreeWidgetItem *> items = m_names->selectedItems();
    return items.isEmpty() ? QString() : items.first()->text(0);
}

// Walking the rows rather than selectedItems() is what gives list order instead of click order.
std::vector<Game *> LoanWin::selectedGames(QTreeWidget *list) const
{
    // In list order, as the rules walk them.
    std::vector<Game *> games;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (const QTreeWidgetItem *item = list->topLevelItem(i); item->isSelected())
            games.push_back(gameOf(item));
    return games;
}

// Every row of the list in its displayed order, selected or not.
std::vector<Game *> LoanWin::listedGames(QTreeWidget *list) const
{
    std::vector<Game *> games;
    games.reserve(size_t(list->topLevelItemCount()));
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        games.push_back(gameOf(list->topLevelItem(i)));
    return games;
}

Game *LoanWin::focusedGame() const
{
    return gameOf(m_games->currentItem());
}

// Check in is enabled when the lent list has a selection or any selected games row shows a
// borrower; Check out needs both a borrower and chosen games.
void LoanWin::updateStates()
{
    const bool hasBorrower = !selectedBorrower().isEmpty();
    const bool gamesChosen = !m_games->selectedItems().isEmpty();
    m_actions.value(QStringLiteral("ActionDelete"))->setEnabled(hasBorrower);
    m_actions.value(QStringLiteral("ActionCheckOut"))->setEnabled(hasBorrower && gamesChosen);
    bool lentChosen = !m_lent->selectedItems().isEmpty();
    for (const QTreeWidgetItem *item : m_games->selectedItems())
        lentChosen = lentChosen || !item->text(3).isEmpty();
    m_actions.value(QStringLiteral("ActionCheckIn"))->setEnabled(lentChosen);
    const Game *focused = focusedGame();
    m_actions.value(QStringLiteral("ActionGetBorrower"))->setEnabled(focused && !focused->text(Borrower).isEmpty());
}

// The history path replaces %s in the message; m_historyWarned limits the warning to once per
// dialog.
void LoanWin::warnHistory()
{
    if (m_historyWarned || !m_history)
        return;
    m_historyWarned = true;
    MessageBox(message(MsgNoHistory).replace(QLatin1String("%s"), m_history->path()), MsgWarning, {BtnOk});
}

// The first case-insensitive match becomes current and selected, which through
// itemSelectionChanged refills the lent list; an unknown name changes nothing.
void LoanWin::SelectBorrower(const QString &name)
{
    for (int i = 0; i < m_names->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_names->topLevelItem(i);
        if (item->text(0).compare(name, Qt::CaseInsensitive) == 0) {
            m_names->setCurrentItem(item);
            item->setSelected(true);
            m_names->scrollToItem(item);
            return;
        }
    }
}

// Asks until the user cancels or a name is accepted; an empty name warns and asks again. When
// askName is set it is called in place of the Input prompt.
void LoanWin::AddBorrower()
{
    for (;;) {
        QString name;
        const bool answered = askName ? askName(name) : Input(message(MsgNewBorrower), message(MsgEnterName), name);
        if (!answered || AddBorrowerNamed(name))
            return;
    }
}

// The names list is refilled only when the borrower count grew; the borrower is then selected by
// the name m_book stores at index at, not by the typed text.
bool LoanWin::AddBorrowerNamed(const QString &name)
{
    if (name.isEmpty()) {
        MessageBox(message(MsgPleaseName), MsgWarning, {BtnOk});
        return false;
    }
    const int before = int(m_book.Borrowers().size());
    const int at = m_book.AddBorrower(name);
    if (int(m_book.Borrowers().size()) != before)
        fillNames();
    SelectBorrower(m_book.Borrowers()[size_t(at)].name);
    return true;
}

// Proceeds only when MessageBox returns 1. Games go back before the lists are refilled, so
// refreshGameRows runs first to clear their borrower column.
void LoanWin::DeleteBorrower()
{
    const QString name = selectedBorrower();
    if (name.isEmpty())
        return;
    QString text = message(MsgDeleteBorrower);
    text.replace(QLatin1String("%s"), name);
    if (MessageBox(text, MsgWarning, {BtnOk, BtnCancel}) != 1)
        return;
    m_book.DeleteBorrower(name);
    refreshGameRows();
    fillNames();
    fillLent();
    updateStates();
}

// Works from the games list selection, in list order, for the selected borrower. When the focused
// game is refused, the error is shown and the method returns before any list is refreshed; other
// refused games are listed after the refresh.
void LoanWin::CheckOut()
{
    const QString name = selectedBorrower();
    const std::vector<Game *> selected = selectedGames(m_games);
    if (name.isEmpty() || selected.empty())
        return;
    const LoanSwitches switches{command(QStringLiteral("ActionSameNum"))->isChecked(), command(QStringLiteral("ActionSameLabel"))->isChecked()};
    const CheckOutResult r = m_book.CheckOut(selected, listedGames(m_games), focusedGame(), name, switches);
    if (r.focusedRefused) {
        MessageBox(message(MsgLentToOther), MsgError, {BtnOk});
        return;
    }
    refreshGameRows();
    fillNames();
    fillLent();
    updateStates();
    if (m_history && !m_history->ok())
        warnHistory();
    if (!r.refused.isEmpty())
        MessageBox(message(MsgSomeLent) + u'\n' + r.refused.join(u'\n'), MsgWarning, {BtnOk});
}

// Lent-list selection goes back from the selected borrower, unless the games list had the latest
// selection. Example from the games list: A and C lent to Ann, B to Bob, D not lent give borrowers
// [Ann, Bob] with Ann:[A, C] and Bob:[B]; D is skipped. The separate borrowers list keeps
// first-seen order, which the QHash does not.
void LoanWin::CheckIn()
{
    const LoanSwitches switches{command(QStringLiteral("ActionSameNum"))->isChecked(), command(QStringLiteral("ActionSameLabel"))->isChecked()};
    std::vector<Game *> freed;
    const std::vector<Game *> selected = selectedGames(m_lent);
    if (!selected.empty() && !m_checkInFromGames) {
        freed = m_book.CheckIn(selected, listedGames(m_lent), selectedBorrower(), switches);
    } else {
        // Lent games chosen in the games list go back from whoever holds them.
        QStringList borrowers;
        QHash<QString, std::vector<Game *>> byBorrower;
        for (Game *g : selectedGames(m_games)) {
            const QString &name = g->text(Borrower);
            if (name.isEmpty())
                continue;
            if (!byBorrower.contains(name))
                borrowers << name;
            byBorrower[name].push_back(g);
        }
        for (const QString &name : std::as_const(borrowers)) {
            const std::vector<Game *> back = m_book.CheckIn(byBorrower.value(name), m_book.LentTo(name), name, switches);
            freed.insert(freed.end(), back.begin(), back.end());
        }
    }
    // When nothing came back, the lists are left untouched.
    if (freed.empty())
        return;
    refreshGameRows();
    fillNames();
    fillLent();
    updateStates();
    if (!freed.empty() && m_history && !m_history->ok())
        warnHistory();
}

void LoanWin::GetBorrower()
{
    if (const Game *g = focusedGame(); g && !g->text(Borrower).isEmpty())
        SelectBorrower(g->text(Borrower));
}

// Searches the title column starting after the current row, or from -1 when there is none; a
// negative result means no match and nothing changes. ClearAndSelect | Rows makes the hit the only
// selected row.
void LoanWin::FindNext()
{
    const int n = m_games->topLevelItemCount();
    QStringList titles;
    titles.reserve(n);
    for (int i = 0; i < n; ++i)
        titles << m_games->topLevelItem(i)->text(2);
    QTreeWidgetItem *current = m_games->currentItem();
    const int at = LoanBook::FindNext(titles, current ? m_games->indexOfTopLevelItem(current) : -1, m_find->text());
    if (at < 0)
        return;
    QTreeWidgetItem *hit = m_games->topLevelItem(at);
    m_games->setCurrentItem(hit, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_games->scrollToItem(hit);
}

void LoanWin::TranslateWindow()
{
    BaseDlg::TranslateWindow();
    // The find box shows its whole prompt in every language, beside the clear button.
    const int prompt = m_find->fontMetrics().horizontalAdvance(m_find->placeholderText()) + m_find->height() + 16;
    m_find->setMinimumWidth(std::min(prompt, 240));
    m_find->setMaximumWidth(std::max(prompt, 130));
    // Longer captions must not push the find box out of the tool bar.
    if (auto *bar = findChild<QToolBar *>(QStringLiteral("ToolBar"))) {
        const QMargins margins = layout()->contentsMargins();
        // The dialog grows to the tool bar's preferred width plus the layout margins; for example
        // a 600 px bar with 9 px margins needs 618 px.
        const int needed = bar->sizeHint().width() + margins.left() + margins.right();
        setMinimumWidth(std::max(minimumWidth(), needed));
        if (width() < needed)
            resize(needed, height());
    }
}

void LoanWin::LoadOptions()
{
    const LoanKeys &k = settings().Loan;
    restoreSize(k.WindowWidth, k.WindowHeight, k.WindowState);
    // Stored sizes below 1 fall back to 175 for the lower pane and 210 for the names list.
    const int bottom = k.GamesHeight < 1 ? 175 : k.GamesHeight;
    const int namesWidth = k.NamesWidth < 1 ? 210 : k.NamesWidth;
    // With a 550 px window and a 400 px splitter, total is 450, giving 275 to the games list and
    // 175 below; the upper pane never goes below 100.
    const int total = std::max(m_vertical->height(), height() - 100);
    m_vertical->setSizes({std::max(100, total - bottom), bottom});
    m_bottom->setSizes({namesWidth, std::max(100, width() - namesWidth)});
    // The label column uses the stored width, else a third of the stored window width, capped at
    // half the current width; the title column gets the rest less 220, at least 150. At width 650
    // with label 200 the title column is 230.
    const int labelWidth = k.GamesColWidth > 0 ? k.GamesColWidth : std::max(k.WindowWidth, 1) / 3;
    m_games->setColumnWidth(0, 60);
    m_games->setColumnWidth(1, std::min(labelWidth, width() / 2));
    m_games->setColumnWidth(2, std::max(150, width() - std::min(labelWidth, width() / 2) - 220));
    m_lent->setColumnWidth(0, 60);
    m_lent->setColumnWidth(1, 100);
    m_names->header()->setStretchLastSection(false);
    m_names->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_names->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    command(QStringLiteral("ActionSameNum"))->setChecked(k.IncludeSameNum);
    command(QStringLiteral("ActionSameLabel"))->setChecked(k.IncludeSameLabel);
    updateStates();
}

// value() supplies the same defaults LoadOptions uses when a splitter reports fewer sizes.
void LoanWin::SaveOptions()
{
    LoanKeys &k = settings().Loan;
    storeSize(k.WindowWidth, k.WindowHeight, k.WindowState);
    k.GamesHeight = m_vertical->sizes().value(1, 175);
    k.NamesWidth = m_bottom->sizes().value(0, 210);
    k.GamesColWidth = m_games->columnWidth(1);
    k.GamesSort = m_gamesSort;
    k.NamesSort = m_namesSort;
    k.LentSort = m_lentSort;
    k.IncludeSameNum = command(QStringLiteral("ActionSameNum"))->isChecked();
    k.IncludeSameLabel = command(QStringLiteral("ActionSameLabel"))->isChecked();
}

// The list is synced before the dialog closes because Loans reads BorrowerList() after exec
// returns.
void LoanWin::done(int result)
{
    // Borrowers without games live only in this list, whatever the form's pick list shows.
    m_borrowerList = m_book.SyncBorrowerList(m_borrowerList);
    BaseDlg::done(result);
}

// Opens a non-modal window that deletes itself on close and returns it. The path is read from
// settings each time, not taken from m_history; an empty path shows the switched-off note.
QDialog *LoanWin::ShowHistory()
{
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("LoanHistoryWin"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(message(MsgHistoryTitle));
    dialog->resize(std::max(560, width()), std::max(360, height() * 2 / 3));
    auto *note = new QLabel(dialog);
    note->setObjectName(QStringLiteral("LHistoryNote"));
    note->setWordWrap(true);
    auto *list = new QTreeWidget(dialog);
    list->setObjectName(QStringLiteral("LvHistory"));
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    // The seven header captions come from one translated message split on "|".
    const QStringList captions = message(MsgHistoryColumns).split(u'|');
    list->setColumnCount(7);
    list->setHeaderLabels(captions);
    auto *buttons = new QDialogButtonBox(dialog);
    // Reuses the dialog's own Close caption so the translation matches.
    QPushButton *close = buttons->addButton(button(2)->text(), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("btnClose"));
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(note);
    layout->addWidget(list, 1);
    layout->addWidget(buttons);

    const QString path = LoanHistory::PathFromSettings(settings());
    if (path.isEmpty()) {
        note->setText(message(MsgHistoryOff));
    } else {
        const LoanHistoryTable table = ReadLoanHistory(path);
        QList<QTreeWidgetItem *> items;
        items.reserve(qsizetype(table.events.size()));
        for (const QStringList &fields : table.events)
            items << new QTreeWidgetItem(fields.mid(0, 7));
        list->addTopLevelItems(items);
        if (!table.error.isEmpty()) {
            QString text = message(MsgHistoryUnreadable);
            // Each argument fills the first remaining %s: the path first, then the reader's error
            // text.
            for (const QString &arg : {QDir::toNativeSeparators(path), table.error})
                if (const qsizetype at = text.indexOf(QLatin1String("%s")); at >= 0)
                    text.replace(at, 2, arg);
            note->setText(text);
        } else if (items.isEmpty()) {
            note->setText(message(MsgHistoryEmpty).replace(QLatin1String("%s"), QDir::toNativeSeparators(path)));
        } else {
            note->setText(QDir::toNativeSeparators(path));
        }
        // The first six columns fit their contents; the last is left to the header.
        for (int c = 0; c < 6; ++c)
            list->resizeColumnToContents(c);
    }
    dialog->open();
    return dialog;
}

// A null catalog returns false without showing anything. The busy cursor covers only construction,
// where all three lists are filled.
bool Loans(GameList *catalog, const QString &catalogPath, QStringList &borrowerList, QWidget *parent)
{
    if (!catalog)
        return false;
    LoanWin *win = nullptr;
    {
        BusyCursor busy;
        win = new LoanWin(catalog, catalogPath, borrowerList, parent);
    }
    win->exec();
    const bool changed = win->Changed();
    borrowerList = win->BorrowerList();
    delete win; // closes the history
    return changed;
}

} // namespace vgc
