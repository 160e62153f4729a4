#pragma once

#include <QDialog>
#include <QList>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace vgc {

class MessageList;

// Kinds of message: the caption and the icon follow the kind.
enum MessageKind : int { MsgWarning = 0, MsgError = 1, MsgInformation = 2, MsgConfirmation = 3 };

// Button codes; a button given by code takes the caption of its code.
enum MessageButton : int {
    BtnYes = 0,
    BtnNo,
    BtnOk,
    BtnCancel,
    BtnAbort,
    BtnRetry,
    BtnIgnore,
    BtnAll,
    BtnNoToAll,
    BtnYesToAll,
    BtnHelp
};

// A button by code or by a caption of its own.
struct MessageButtonSpec
{
    MessageButtonSpec(int buttonCode) : code(buttonCode) {}
    MessageButtonSpec(const QString &caption) : text(caption) {}
    int code = -1;
    QString text;
};
using MessageButtons = QList<MessageButtonSpec>;

// The program's message box. Every question and error goes through it. Execute returns the
// position (1-4) of the pressed button, or 0 when the box was closed with Esc or its close button.
class MessageWin : public QDialog
{
    Q_OBJECT

public:
    explicit MessageWin(QWidget *parent = nullptr);

    int Execute(const QString &text, int kind, const MessageButtons &buttons);
    int Execute(const QString &text, int kind, const MessageButtons &buttons, const QString &checkText, bool &checked);
    int Execute(const QString &text, const QString &caption, const MessageButtons &buttons);

    // The text Ctrl+C puts on the clipboard.
    QString ClipboardText() const;
    MessageList *messages() const { return m_messages; }

    // The one box of the program (created on first use when start-up did not).
    static MessageWin *instance();
    static void setInstance(MessageWin *box);

    // Tests answer the box instead of a user: the hook sees the prepared box (it may tick the
    // check box) and returns the result Execute should give.
    using Answer = std::function<int(MessageWin &)>;
    static void setAnswerHook(Answer hook);

    QLabel *textLabel() const { return m_text; }
    QCheckBox *checkBox() const { return m_check; }
    QList<QPushButton *> buttons() const { return m_buttons; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    int run(const QString &text, const QString &caption, int kind, const MessageButtons &buttons, const QString &checkText,
            bool *checked);

    MessageList *m_messages;
    QLabel *m_icon;
    QLabel *m_text;
    QCheckBox *m_check;
    QWidget *m_buttonRow;
    QList<QPushButton *> m_buttons;
};

// Shortcuts to the one box.
int MessageBox(const QString &text, int kind, const MessageButtons &buttons);
int MessageBox(const QString &text, int kind, const MessageButtons &buttons, const QString &checkText, bool &checked);
int MessageBox(const QString &text, const QString &caption, const MessageButtons &buttons);
void ShowError(const QString &text); // kind Error, one OK button

} // namespace vgc
