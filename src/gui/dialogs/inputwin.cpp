/*
 * Three modal dialogs built on BaseDlg: a one-line input with a prompt, a list to choose one item
 * from, and a multi-line text. Each one puts its control in the base content area and uses button
 * 3 as the default OK (Accepted) and button 4 as Cancel (Rejected), taking both captions from the
 * message box's list. Each Execute sets the title and the starting text, runs exec, and copies the
 * text back only when OK closed the window. InputWin keeps one instance, registered as a shared
 * window so that a change of language retranslates it; Input reaches that instance.
 */
#include "gui/dialogs/inputwin.h"

#include "gui/dialogs/messagewin.h"
#include "gui/common/messagelist.h"
#include "gui/common/translation.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace vgc {

namespace {
// Button captions follow the message box, which the language changes.
QString caption(int code)
{
    // Button codes are offset by 4 in the list because its first four entries are the kind
    // captions. So BtnOk (2) reads entry 6, which is "&OK" among the default captions.
    return MessageWin::instance()->messages()->at(code + 4);
}
} // namespace

InputWin::InputWin(QWidget *parent)
    : BaseDlg(parent)
    , m_prompt(new QLabel(content()))
    , m_edit(new QLineEdit(content()))
{
    setObjectName(QStringLiteral("InputWin"));
    m_prompt->setObjectName(QStringLiteral("lblPrompt"));
    m_edit->setObjectName(QStringLiteral("edtInput"));
    m_prompt->setBuddy(m_edit);
    auto *layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_prompt);
    layout->addWidget(m_edit);
    layout->addStretch(1);
    setupButton(3, caption(BtnOk), QDialog::Accepted, true);
    setupButton(4, caption(BtnCancel), QDialog::Rejected);
    resize(380, sizeHint().height());
}

InputWin *InputWin::instance()
{
    // The QPointer turns null if the window is deleted, so the next call builds a new one instead
    // of returning a dangling pointer. The parent is whichever window is active at the first call.
    static QPointer<InputWin> win;
    if (!win) {
        win = new InputWin(QApplication::activeWindow());
        AddSharedWindow(win);
    }
    return win;
}

bool InputWin::Execute(const QString &caption, const QString &prompt, QString &text)
{
    // The window outlives changes of language; the message box holds the current captions.
    button(3)->setText(::vgc::caption(BtnOk));
    button(4)->setText(::vgc::caption(BtnCancel));
    setWindowTitle(caption);
    m_prompt->setText(prompt);
    m_edit->setText(text);
    m_edit->selectAll();
    m_edit->setFocus();
    // Cancel, Esc or the close button return false and leave text as it was.
    if (exec() != QDialog::Accepted)
        return false;
    text = m_edit->text();
    return true;
}

ListWin::ListWin(QWidget *parent)
    : BaseDlg(parent)
    , m_list(new QListWidget(content()))
{
    setObjectName(QStringLiteral("ListWin"));
    m_list->setObjectName(QStringLiteral("lst"));
    auto *layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    QPushButton *ok = setupButton(3, caption(BtnOk), QDialog::Accepted, true);
    setupButton(4, caption(BtnCancel), QDialog::Rejected);
    // OK stays enabled only while currentRow is 0 or more. Emptying the list moves the row to -1
    // and disables OK again.
    ok->setEnabled(false);
    connect(m_list, &QListWidget::currentRowChanged, ok, [ok](int row) { ok->setEnabled(row >= 0); });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { done(QDialog::Accepted); });
    resize(300, 300);
}

void ListWin::FitWidth()
{
    int widest = 200;
    const QFontMetrics fm(m_list->font());
    for (int i = 0; i < m_list->count(); ++i)
        widest = qMax(widest, fm.horizontalAdvance(m_list->item(i)->text()));
    // The window grows by the gap between the widest text and the viewport. Example: a window 300
    // wide, a viewport 280 wide and a widest item of 350 give 300 + 350 - 280 + 10 = 380.
    int w = width() + widest - m_list->viewport()->width() + 10;
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen)
        w = qMin(w, screen->availableGeometry().width() * 9 / 10);
    resize(w, height());
    if (parentWidget())
        move(parentWidget()->window()->geometry().center() - rect().center());
}

bool ListWin::Execute(const QString &caption)
{
    setWindowTitle(caption);
    // Accepted is not enough on its own, because the caller reads the choice from
    // list()->currentRow(), so a row must also be current.
    return exec() == QDialog::Accepted && m_list->currentRow() >= 0;
}

MemoWin::MemoWin(QWidget *parent)
    : BaseDlg(parent)
    , m_memo(new QPlainTextEdit(content()))
{
    setObjectName(QStringLiteral("MemoWin"));
    m_memo->setObjectName(QStringLiteral("edtMemo"));
    // Long lines stay whole and scroll sideways, so edited text keeps its line breaks.
    m_memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto *layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_memo);
    setupButton(3, caption(BtnOk), QDialog::Accepted, true);
    setupButton(4, caption(BtnCancel), QDialog::Rejected);
    resize(450, 350);
}

bool MemoWin::Execute(const QString &caption, QString &text)
{
    setWindowTitle(caption);
    m_memo->setPlainText(text);
    m_memo->setFocus();
    if (exec() != QDialog::Accepted)
        return false;
    text = m_memo->toPlainText();
    return true;
}

bool Input(const QString &caption, const QString &prompt, QString &text)
{
    return InputWin::instance()->Execute(caption, prompt, text);
}

} // namespace vgc
