#pragma once

#include "gui/dialogs/basedlg.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;

namespace vgc {

// One line of text with a prompt: "OK" gives true and the edited text.
class InputWin : public BaseDlg
{
    Q_OBJECT

public:
    explicit InputWin(QWidget *parent = nullptr);
    bool Execute(const QString &caption, const QString &prompt, QString &text);
    QLineEdit *edit() const { return m_edit; }
    // The one input window of the program, which Input uses.
    static InputWin *instance();

private:
    QLabel *m_prompt;
    QLineEdit *m_edit;
};

// A list to choose one item from: "OK" is enabled only while an item is chosen, and a double
// click chooses and closes.
class ListWin : public BaseDlg
{
    Q_OBJECT

public:
    explicit ListWin(QWidget *parent = nullptr);
    QListWidget *list() const { return m_list; }
    // Widens the window to the widest item (at least 200 pixels), at most 90% of the screen.
    void FitWidth();
    bool Execute(const QString &caption);

private:
    QListWidget *m_list;
};

// A multi-line text: "OK" gives true and the edited text.
class MemoWin : public BaseDlg
{
    Q_OBJECT

public:
    explicit MemoWin(QWidget *parent = nullptr);
    bool Execute(const QString &caption, QString &text);
    QPlainTextEdit *memo() const { return m_memo; }

private:
    QPlainTextEdit *m_memo;
};

// The one input window of the program.
bool Input(const QString &caption, const QString &prompt, QString &text);

} // namespace vgc
