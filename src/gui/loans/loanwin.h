#pragma once

#include "gui/dialogs/basedlg.h"
#include "loans/loanbook.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QDialog;
class QLineEdit;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

namespace vgc {

class Game;
class GameList;
class LoanHistory;
class MessageList;

// The Loans window: every game, the borrowers with their counts and the games lent to the chosen
// borrower; games are checked out and in here. The rules live in LoanBook.
class LoanWin : public BaseDlg
{
    Q_OBJECT
public:
    // `catalogPath` names the catalog in the history (empty for an unnamed catalog). The history
    // of the preferences stays open for the life of the window.
    LoanWin(GameList *catalog, const QString &catalogPath, const QStringList &borrowerList, QWidget *parent = nullptr);
    ~LoanWin() override;

    // True once a game's borrower changed.
    bool Changed() const { return m_book.Changed(); }
    // The pick list brought in line with the borrowers list when the window closed.
    const QStringList &BorrowerList() const { return m_borrowerList; }

    // The commands.
    void AddBorrower();                      // asks for a name
    bool AddBorrowerNamed(const QString &name); // false (after the warning) for an empty name
    void DeleteBorrower();
    void CheckOut();
    void CheckIn();
    void GetBorrower();
    void FindNext();
    void SelectBorrower(const QString &name);
    // Opens the loan history (read from its file) over the window; the window owns it.
    QDialog *ShowHistory();

    QAction *command(const QString &name) const;

    // Tests answer the name question instead of a user.
    std::function<bool(QString &name)> askName;

protected:
    void TranslateWindow() override;
    void LoadOptions() override;
    void SaveOptions() override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAction *makeAction(const char *name, const QString &caption, const QString &key, const QString &hint);
    QTreeWidget *makeList(const char *name, const QStringList &columns, bool multi);
    void fillGames();
    void fillNames();
    void fillLent();
    void refreshGameRows();
    void updateStates();
    void sortClicked(QTreeWidget *list, int &state, int column);
    void showSortIndicator(QTreeWidget *list, int state, int columns);
    QString selectedBorrower() const;
    std::vector<Game *> selectedGames(QTreeWidget *list) const;
    std::vector<Game *> listedGames(QTreeWidget *list) const;
    Game *focusedGame() const;
    void warnHistory();
    QString message(int index) const;

    GameList *m_catalog;
    std::unique_ptr<LoanHistory> m_history;
    LoanBook m_book;
    QStringList m_borrowerList;
    bool m_historyWarned = false;
    int m_gamesSort = 0;
    int m_namesSort = 0;
    int m_lentSort = 0;

    MessageList *m_messages;
    QTreeWidget *m_games;
    QTreeWidget *m_names;
    QTreeWidget *m_lent;
    QLineEdit *m_find;
    QSplitter *m_vertical;
    QSplitter *m_bottom;
    QHash<QString, QAction *> m_actions;
    QHash<const Game *, QTreeWidgetItem *> m_gameItems;
    bool m_checkInFromGames = false; // the games list was chosen from last: Check in takes its lent games
};

// Shows the window on the catalog; true when a loan changed. `borrowerList` is the game form's
// borrower list and comes back brought in line with the borrowers.
bool Loans(GameList *catalog, const QString &catalogPath, QStringList &borrowerList, QWidget *parent);

} // namespace vgc
