#pragma once

#include "scripting/scriptui.h"

#include <QDialog>
#include <QString>

#include <functional>

class QColor;
class QLabel;
class QAbstractItemView;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vgc {

class MessageList;

// The text colour of rows that stand for nothing to do (old scripts, values a script did not set).
QColor GreyText();

// The context menu of a check-box list: check or uncheck the selected rows, or all rows.
// `setChecks(selectedOnly, on)` does the work. The menu is a named pop-up of `owner`, so that
// language files reach its entries.
void AddCheckMenu(QWidget *owner, QAbstractItemView *list, std::function<void(bool selectedOnly, bool on)> setChecks);

// The review of one game's results: old and new values side by side, the rows to keep checked.
class ScriptResultsWin : public QDialog
{
    Q_OBJECT

public:
    explicit ScriptResultsWin(const QString &catalogFolder, QWidget *parent = nullptr);
    ~ScriptResultsWin() override;

    // Shows the window modally and gives the user's answer with the rows' checks.
    ReviewReply Execute(const ReviewRequest &request);
    QTreeWidget *values() const { return m_values; }

    // Answers Save all's question instead of a user in tests: 1 Yes, 2 No, 3 Cancel.
    std::function<int()> AskRemember;

    void reject() override; // Abort

private:
    void finish(ResultsAnswer answer);
    void showPicture(QTreeWidgetItem *item, int column);

    MessageList *m_messages;
    QTreeWidget *m_values;
    QString m_catalogFolder;
    const ReviewRequest *m_request = nullptr;
    ReviewReply m_reply;
};

// The game selection tree of PickTreeExec.
class PickTreeWin : public QDialog
{
    Q_OBJECT

public:
    explicit PickTreeWin(QWidget *parent = nullptr);
    ~PickTreeWin() override;
    bool Execute(const PickTree &tree, QString &address);
    QTreeWidget *tree() const { return m_tree; }

private:
    void updateButtons();
    QString selectedAddress() const;

    QTreeWidget *m_tree;
    QPushButton *m_ok, *m_more, *m_view;
    QString m_moreLink;
    bool m_moreChosen = false;
};

// The description list of PickListExec.
class PickListWin : public QDialog
{
    Q_OBJECT

public:
    explicit PickListWin(QWidget *parent = nullptr);
    ~PickListWin() override;
    bool Execute(const QString &welcome, const QStringList &texts, QString &selected);
    QListWidget *list() const { return m_list; }

private:
    QListWidget *m_list;
    QPlainTextEdit *m_memo;
    QPushButton *m_ok;
    QStringList m_texts;
};

} // namespace vgc
