#pragma once

#include "browse/numbering.h"

#include "gui/dialogs/basedlg.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace vgc {

class GameList;

// Asks for a game number, and what to do when exactly one other game already carries it.
class NumberWin : public BaseDlg
{
    Q_OBJECT
public:
    explicit NumberWin(QWidget *parent = nullptr);

    // `currentNumber` is -1 for a new game. Without `show` the proposal is accepted at once.
    // Returns true for OK.
    bool Execute(GameList *catalog, bool allowDoNotAsk, qint32 currentNumber, bool show, bool doNotAskTicked, bool firstAvailable);

    qint32 Number() const;
    DuplicateChoice Choice() const;
    bool DoNotAsk() const;

    // Sets up the dialog as Execute does, without running it (tests and callers that show it
    // themselves).
    void Prepare(GameList *catalog, bool allowDoNotAsk, qint32 currentNumber, bool doNotAskTicked, bool firstAvailable);
    // The dialog lives as long as the main window, so a new language reaches it here.
    void Translate() { TranslateWindow(); }

protected:
    void TranslateWindow() override;
    void showEvent(QShowEvent *event) override;

private:
    void numberCheck();
    void choiceCheck();
    void findNumber();
    void accept() override;

    QSpinBox *m_number;
    QToolButton *m_find;
    QGroupBox *m_group;
    QButtonGroup *m_choices;
    QCheckBox *m_doNotAsk;
    QPushButton *m_ok;
    QString m_groupCaption;
    GameList *m_catalog = nullptr;
    qint32 m_current = -1;
    qint32 m_proposal = 1;
    bool m_firstAvailable = false;
};

} // namespace vgc
