/*
 * Three modal dialogs that a running script uses to ask the user things: a review of one game's
 * old and new field values with checkable rows, a tree of candidate games whose items carry
 * addresses, and a list of long descriptions with a read-only preview. Each dialog is built once
 * in its constructor, then filled and shown by its Execute, which blocks in exec() and returns
 * what the button handlers left in member state (the reply, the "more" flag, the current row).
 * Every dialog restores its size from settings when it is built and writes it back in its
 * destructor. Two shared helpers supply the grey text colour and a check/uncheck context menu for
 * checkable lists.
 */
#include "gui/scripting/scriptresultswin.h"

#include "gui/common/messagelist.h"
#include "gui/common/shell.h"
#include "gui/common/translation.h"
#include "gui/dialogs/messagewin.h"
#include "gui/pictures/picturewin.h"
#include "settings/settings.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vgc {

namespace {

// A stored size is applied only when both sides are positive, so a zero width or height in
// settings keeps the default size the constructor set just before.
void restoreSize(QWidget *w, const WindowSize &size)
{
    if (size.WindowWidth > 0 && size.WindowHeight > 0)
        w->resize(size.WindowWidth, size.WindowHeight);
}

// Called from the destructors, so the next construction of the same dialog reopens at the size the
// user left it.
void storeSize(const QWidget *w, WindowSize &size)
{
    size.WindowWidth = w->width();
    size.WindowHeight = w->height();
}

// Buttons get the action role, so each button's own clicked handler decides how the dialog closes.
// The object name lets translation and tests find a button whatever its caption.
QPushButton *addButton(QDialogButtonBox *box, const char *name, const QString &caption, const QString &hint)
{
    auto *b = box->addButton(caption, QDialogButtonBox::ActionRole);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    return b;
}

} // namespace

QColor GreyText()
{
    return QColor(Qt::gray);
}

// Adds four entries, each calling setChecks with a fixed pair (selectedOnly, on): (true, true),
// (true, false), (false, true) and (false, false). The menu is parented to owner, so it lives as
// long as the window, not as long as this call.
void AddCheckMenu(QWidget *owner, QAbstractItemView *list, std::function<void(bool selectedOnly, bool on)> setChecks)
{
    auto *menu = new QMenu(owner);
    menu->setObjectName(QStringLiteral("PopupChecks"));
    // Capturing by reference is fine here because the helper runs only during this call. The slot
    // it connects copies setChecks, selectedOnly and on, so it stays valid after AddCheckMenu has
    // returned and its parameter is gone.
    const auto entry = [&](const char *name, const QString &caption, bool selectedOnly, bool on) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        QObject::connect(a, &QAction::triggered, owner, [setChecks, selectedOnly, on] { setChecks(selectedOnly, on); });
    };
    entry("MnuCheckSelected", QObject::tr("&Check selected"), true, true);
    entry("MnuUncheckSelected", QObject::tr("&Uncheck selected"), true, false);
    entry("MnuCheckAll", QObject::tr("Check &all"), false, true);
    entry("MnuCheckNone", QObject::tr("Check &none"), false, false);
    // With a custom policy the view emits customContextMenuRequested with a point in viewport
    // coordinates. The slot below maps that point to the screen before popping up the menu.
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(list, &QWidget::customContextMenuRequested, menu,
                     [menu, list](const QPoint &p) { menu->popup(list->viewport()->mapToGlobal(p)); });
}

// ---- results

ScriptResultsWin::ScriptResultsWin(const QString &catalogFolder, QWidget *parent) : QDialog(parent), m_catalogFolder(catalogFolder)
{
    setObjectName(QStringLiteral("ScriptResultsWin"));
    AddHelpKey(this, [] { return 1080; });
    setWindowTitle(tr("Script execution results"));
    // The texts are addressed by index; this file reads only index 2, the question asked by Save
    // all.
    m_messages = new MessageList(this, {QStringLiteral("Results for script \"%s\" for game %d"), QStringLiteral("Size: %.0n KB, click here to view"),
                                        QStringLiteral("Do you want to remember which fields to keep for next games of this script execution? (If "
                                                       "you answer No, all the fields modified by the script will be used)")});
    m_values = new QTreeWidget(this);
    m_values->setObjectName(QStringLiteral("lstValues"));
    m_values->setHeaderLabels({tr("Field"), tr("Previous value"), tr("New value")});
    m_values->setRootIsDecorated(false);
    m_values->setUniformRowHeights(true);
    m_values->header()->setSectionResizeMode(QHeaderView::Interactive);
    m_values->setColumnWidth(0, 150);
    m_values->setColumnWidth(1, 260);
    // Only rows that still carry the user-checkable flag toggle. Fixed rows lose that flag in
    // Execute, so they keep the check state the request gave them.
    connect(m_values, &QTreeWidget::itemDoubleClicked, this, [](QTreeWidgetItem *item, int) {
        if (item->flags() & Qt::ItemIsUserCheckable)
            item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    // A single click may open a picture viewer; showPicture decides which rows and columns
    // qualify.
    connect(m_values, &QTreeWidget::itemClicked, this, &ScriptResultsWin::showPicture);
    m_values->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The handler skips rows without the user-checkable flag, so even "Check all" leaves Fixed
    // rows as the request set them.
    AddCheckMenu(this, m_values, [this](bool selectedOnly, bool on) {
        for (int i = 0; i < m_values->topLevelItemCount(); ++i)
            if (QTreeWidgetItem *item = m_values->topLevelItem(i);
                (item->flags() & Qt::ItemIsUserCheckable) && (!selectedOnly || item->isSelected()))
                item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    });

    auto *box = new QDialogButtonBox(this);
    auto *save = addButton(box, "btnSave", tr("&Save"), tr("Save information for this game"));
    save->setDefault(true);
    auto *all = addButton(box, "btnSaveAll", tr("Save a&ll"), tr("Save this game and all the following ones"));
    auto *skip = addButton(box, "btnSkip", tr("S&kip"), tr("Skip this game only"));
    auto *abort = addButton(box, "btnAbort", tr("&Abort"), tr("Abort scripting process"));
    // Save, Skip and Abort all go through finish, which records every row's check before the
    // dialog closes.
    connect(save, &QPushButton::clicked, this, [this] { finish(ResultsAnswer::Save); });
    connect(skip, &QPushButton::clicked, this, [this] { finish(ResultsAnswer::Skip); });
    connect(abort, &QPushButton::clicked, this, [this] { finish(ResultsAnswer::Abort); });
    connect(all, &QPushButton::clicked, this, [this] {
        // AskRemember, when set, answers instead of the message box. For example, 1 (Yes) sets
        // RememberChoice to true and 2 (No) sets it to false. 3 (Cancel), or any other value,
        // returns below with the dialog still open and nothing recorded.
        const int answer = AskRemember ? AskRemember() : MessageBox(m_messages->at(2), MsgConfirmation, {BtnYes, BtnNo, BtnCancel});
        if (answer != 1 && answer != 2)
            return;
        m_reply.RememberChoice = answer == 1;
        finish(ResultsAnswer::SaveAll);
    });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_values);
    layout->addWidget(box);
    // This default holds unless restoreSize finds a positive stored size on the next line.
    resize(680, 560);
    restoreSize(this, settings().Scripts.Results);
    TranslateForm(this);
}

ScriptResultsWin::~ScriptResultsWin()
{
    storeSize(this, settings().Scripts.Results);
}

// The request pointer is kept only while exec runs, so showPicture can reach the request's games.
// It is reset to null afterwards, so a later click does nothing. The reply is reset, so no answer
// from an earlier game carries over.
ReviewReply ScriptResultsWin::Execute(const ReviewRequest &request)
{
    m_request = &request;
    m_reply = ReviewReply();
    setWindowTitle(request.Caption);
    m_values->clear();
    const QColor grey = GreyText();
    for (const ReviewRow &r : request.Rows) {
        // Rows are added in request order and sorting is never enabled here, so a row's index
        // matches its index in request.Rows and in reply.Checked.
        auto *item = new QTreeWidgetItem(m_values, {r.Caption, r.Previous, r.New});
        // A Fixed row still shows its check box and state, but the user can no longer change it.
        item->setFlags(r.Fixed ? item->flags() & ~Qt::ItemIsUserCheckable : item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, r.Checked ? Qt::Checked : Qt::Unchecked);
        // The Field value stored here is how showPicture recognises the picture row, whose Field
        // is -1.
        item->setData(0, Qt::UserRole, r.Field);
        if (r.Grey)
            for (int c = 0; c < 3; ++c)
                item->setForeground(c, grey);
        // Tooltips on the two value columns hold the full text, which a narrow column may cut off.
        for (int c = 1; c < 3; ++c)
            item->setToolTip(c, item->text(c));
    }
    // Abort is preset, so a close that never reaches finish still answers Abort. In that case
    // Checked stays empty.
    m_reply.Answer = ResultsAnswer::Abort;
    // Blocks in a nested event loop until finish accepts or reject closes the dialog.
    exec();
    m_request = nullptr;
    return m_reply;
}

void ScriptResultsWin::finish(ResultsAnswer answer)
{
    m_reply.Answer = answer;
    // Cleared first, so the list has exactly one entry per top-level row, in row order.
    m_reply.Checked.clear();
    for (int i = 0; i < m_values->topLevelItemCount(); ++i)
        m_reply.Checked << (m_values->topLevelItem(i)->checkState(0) == Qt::Checked);
    accept();
}

// Checked is left untouched here, so after the reset in Execute an Escape gives Abort with an
// empty list.
void ScriptResultsWin::reject()
{
    // Escape and the close button abort, as the Abort button does.
    m_reply.Answer = ResultsAnswer::Abort;
    QDialog::reject();
}

void ScriptResultsWin::showPicture(QTreeWidgetItem *item, int column)
{
    // A picture opens only from the row whose Field is -1, only from column 1 or 2, and only when
    // that cell has text. A null m_request means no Execute is running.
    if (!m_request || item->data(0, Qt::UserRole).toInt() != -1 || column == 0 || item->text(column).isEmpty())
        return;
    // Column 1 shows the game as it was (Original); column 2 shows the script's working copy
    // (WorkCopy).
    const Game *game = column == 1 ? m_request->Original : m_request->WorkCopy;
    if (!game)
        return;
    PictureWin win(*game, m_catalogFolder, false, this);
    win.exec();
}

// ---- pick tree

PickTreeWin::PickTreeWin(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PickTreeWin"));
    AddHelpKey(this, [] { return 1080; });
    setWindowTitle(tr("Game selection"));
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("TreeView1"));
    m_tree->setHeaderHidden(true);
    auto *box = new QDialogButtonBox(this);
    m_ok = addButton(box, "btnOK", tr("OK"), QString());
    m_ok->setDefault(true);
    m_more = addButton(box, "btnMore", tr("Find &more"), QString());
    auto *cancel = addButton(box, "btnCancel", tr("Cancel"), QString());
    m_view = addButton(box, "btnView", tr("&View Page"), QString());
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The flag makes Execute return the tree's more link instead of the selected item's address.
    connect(m_more, &QPushButton::clicked, this, [this] {
        m_moreChosen = true;
        accept();
    });
    connect(m_view, &QPushButton::clicked, this, [this] { OpenWithShell(selectedAddress()); });
    // Whenever the current item changes, OK and View follow whether it carries a non-empty
    // address. Nodes without an address, which group other nodes, cannot be chosen.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &PickTreeWin::updateButtons);
    // A double-click accepts only when OK is enabled, so a node without an address cannot be taken
    // this way.
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (m_ok->isEnabled())
            accept();
    });
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tree);
    layout->addWidget(box);
    resize(480, 420);
    restoreSize(this, settings().Scripts.PickTree);
    TranslateForm(this);
}

PickTreeWin::~PickTreeWin()
{
    storeSize(this, settings().Scripts.PickTree);
}

QString PickTreeWin::selectedAddress() const
{
    const QTreeWidgetItem *item = m_tree->currentItem();
    // Gives an empty string when there is no current item, which disables OK and View.
    return item ? item->data(0, Qt::UserRole).toString() : QString();
}

void PickTreeWin::updateButtons()
{
    const bool entry = !selectedAddress().isEmpty();
    m_ok->setEnabled(entry);
    m_view->setEnabled(entry);
}

// Builds the tree depth-first. A null parent puts the item at the top level of tree. Each item
// keeps its node's Address, which may be empty, in the UserRole of column 0.
static void addNodes(QTreeWidgetItem *parent, QTreeWidget *tree, const QList<PickTreeNode> &nodes)
{
    for (const PickTreeNode &n : nodes) {
        auto *item = parent ? new QTreeWidgetItem(parent, {n.Caption}) : new QTreeWidgetItem(tree, {n.Caption});
        item->setData(0, Qt::UserRole, n.Address);
        addNodes(item, tree, n.Children);
    }
}

bool PickTreeWin::Execute(const PickTree &tree, QString &address)
{
    m_tree->clear();
    addNodes(nullptr, m_tree, tree.Nodes());
    m_tree->expandAll();
    m_moreLink = tree.MoreLink();
    // Find more is offered only when the tree brought a link to follow.
    m_more->setEnabled(!m_moreLink.isEmpty());
    // Reset on each call, so a More pressed for an earlier tree does not redirect this one.
    m_moreChosen = false;
    if (m_tree->topLevelItemCount() > 0) {
        // Making the first item current fires currentItemChanged, and updateButtons may enable OK.
        // The next step disables OK again.
        m_tree->setCurrentItem(m_tree->topLevelItem(0));
        m_tree->scrollToItem(m_tree->topLevelItem(0));
    }
    // OK waits for the user's own choice.
    m_ok->setEnabled(false);
    // View still follows the first item, so its page can be opened before anything is picked.
    m_view->setEnabled(!selectedAddress().isEmpty());
    if (exec() != QDialog::Accepted)
        return false;
    // When More was pressed, the more link is returned. Otherwise the address of the current item
    // is returned, which OK and double-click only allow when it is non-empty.
    address = m_moreChosen ? m_moreLink : selectedAddress();
    return true;
}

// ---- pick list

PickListWin::PickListWin(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PickListWin"));
    AddHelpKey(this, [] { return 1080; });
    setWindowTitle(tr("Description selection"));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("ListBox1"));
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("Memo1"));
    m_memo->setReadOnly(true);
    auto *box = new QDialogButtonBox(this);
    m_ok = addButton(box, "btnOK", tr("OK"), QString());
    m_ok->setDefault(true);
    auto *cancel = addButton(box, "btnCancel", tr("Cancel"), QString());
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A change of row shows the full text in the memo and enables OK. Rows outside m_texts, such
    // as -1 while the list is cleared, are ignored.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row < 0 || row >= m_texts.size())
            return;
        m_memo->setPlainText(m_texts[row]);
        m_ok->setEnabled(true);
    });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] {
        if (m_ok->isEnabled())
            accept();
    });
    auto *layout = new QVBoxLayout(this);
    // List and memo share the spare height equally.
    layout->addWidget(m_list, 1);
    layout->addWidget(m_memo, 1);
    layout->addWidget(box);
    resize(520, 420);
    restoreSize(this, settings().Scripts.PickList);
    TranslateForm(this);
}

PickListWin::~PickListWin()
{
    storeSize(this, settings().Scripts.PickList);
}

bool PickListWin::Execute(const QString &welcome, const QStringList &texts, QString &selected)
{
    // Assigned before the list is filled, because the row handler indexes m_texts.
    m_texts = texts;
    m_list->clear();
    for (const QString &t : texts)
        m_list->addItem(t.left(128) + QStringLiteral(" (...)"));
    // The memo shows the welcome text until a row is chosen, and OK stays disabled until then.
    m_memo->setPlainText(welcome);
    m_ok->setEnabled(false);
    // Returns false for Cancel or Escape, and also when no row is current.
    if (exec() != QDialog::Accepted || m_list->currentRow() < 0)
        return false;
    // The full text is returned, not the shortened list caption.
    selected = m_texts[m_list->currentRow()];
    return true;
}

} // namespace vgc
