#pragma once

// Everything a script run asks of the user. The program implements it with its windows, the
// command line with the terminal. The scripting library itself never shows anything.

#include "scripting/downloader.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vgc {

class Game;

// The game selection tree that scripts fill (PickTreeAdd ...): headings with entries under
// them, each entry standing for an address.
struct PickTreeNode
{
    QString Caption;
    QString Address; // empty for a heading
    QList<PickTreeNode> Children;
};

class PickTree
{
public:
    void Clear();
    void Add(const QString &caption, const QString &address);
    void SetMoreLink(const QString &address) { m_more = address; }
    void Sort();
    bool isEmpty() const { return m_nodes.isEmpty(); }
    bool hasEntries() const; // any node that stands for an address
    const QList<PickTreeNode> &Nodes() const { return m_nodes; }
    const QString &MoreLink() const { return m_more; }

private:
    QList<PickTreeNode> m_nodes;
    int m_heading = -1; // index of the current heading in m_nodes
    QString m_more;
};

enum class ResultsAnswer { Save = 0, SaveAll = 1, Skip = 2, Abort = 3 };

// One row of the results review: a field (or the picture, Field -1) with old and new value.
struct ReviewRow
{
    int Field = -1;
    QString Caption;
    QString Previous;
    QString New;
    bool Checked = false;
    bool Grey = false; // the script did not set it
    bool Fixed = false; // cannot be chosen (an empty value where clearing is not allowed)
};

struct ReviewRequest
{
    QString Caption; // "Results for script "T" for game 3 "Title""
    QList<ReviewRow> Rows; // fields in FieldId order without FormattedTitle, then the picture
    const Game *Original = nullptr; // for showing the pictures
    const Game *WorkCopy = nullptr;
};

struct ReviewReply
{
    ResultsAnswer Answer = ResultsAnswer::Abort;
    QList<bool> Checked;         // per row of the request, for Save and SaveAll
    bool RememberChoice = false; // SaveAll only: keep these choices for the following games
};

class ScriptUi : public DownloadObserver
{
public:
    enum class MessageKind { Plain, Error, Information, Warning };

    virtual void showMessage(MessageKind kind, const QString &text) = 0;
    // ShowWarning: OK (true) or Cancel.
    virtual bool askOkCancel(const QString &text) = 0;
    // ShowConfirmation and the batch question: Yes (true) or No.
    virtual bool askYesNo(const QString &text) = 0;
    // "Do you want to abort script batch process?" after a cancelled pick or input: Yes stops.
    virtual bool askAbortBatch(const QString &text) = 0;
    // OK (true, `value` changed) or Cancel (`value` unchanged).
    virtual bool input(const QString &caption, const QString &prompt, QString &value) = 0;
    // The script's licence (line breaks already made); "I agree" gives true.
    virtual bool acceptLicense(const QString &scriptTitle, const QString &license) = 0;
    // Called only with entries in the tree. OK: the entry's address; "Find more": tree.MoreLink().
    virtual bool pickTree(const PickTree &tree, QString &address) = 0;
    // Called only with two texts or more; the full text of the chosen one.
    virtual bool pickList(const QString &welcome, const QStringList &texts, QString &selected) = 0;
    virtual ReviewReply review(const ReviewRequest &request) = 0;
    // A run starts on the game (index from 0); for a progress display.
    virtual void gameStarted(int index, int count, const Game &game) = 0;
    // Once the script compiled, before `count` games (more than one) change without a review:
    // false ends the run before the first game.
    virtual bool confirmUnreviewed(int /*count*/) { return true; }
};

} // namespace vgc
